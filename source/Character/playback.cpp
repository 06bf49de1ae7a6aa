// The playback task: time and cycles, the pose, root motion and opcodes.
#include "source/Character/playback.h"

#include "source/Character/choreographer.h"
#include "source/Character/posebuffer.h"
#include "source/Character/quatmath.h"
#include "source/Character/state.h"
#include "source/Character/taskpool.h"
#include "source/system/debugmsg.h"

#include <cmath>
#include <new>

namespace Norv {
namespace Character {

namespace {

// Advances one animation's clock and turns it into a pose, a root motion step and opcode calls.
// The constructor fixes the duration and the root transforms at both ends of the cycle. EvalPose
// then moves two clocks, m_time over all loops and m_cycleTime inside one, samples the pose,
// replaces its root by the movement since the previous evaluation and ends with HandleOpcodes,
// which passes opcodes up to the parent task.
constexpr float kOpcodeSlack = 0.001f;

COORD3 Minus(const COORD3& a, const COORD3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

COORD3 Plus(const COORD3& a, const COORD3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// The animation frame (30 a second) of a time inside a cycle of `duration`.
int OpcodeFrame(float time, float duration) {
    // The slack lets a time that rounding left just short of a frame count as that frame: 0.4999
    // in a cycle of 1 s gives 0.5009 * 30 = 15.03, so 15 rather than 14. It also maps the exact
    // end of a cycle to frame 0. The duration must be above 0.
    return int(std::floor(std::fmod(time + kOpcodeSlack, duration) * Animation::ms_fPlaybackRate));
}

} // namespace

void* Playback::operator new(std::size_t size) noexcept {
    return g_PlaybackPool.AllocObject(size);
}

void Playback::operator delete(void* p, std::size_t) noexcept {
    g_PlaybackPool.Free(p);
}

Resource::Pointer<Playback> Playback::Create(Resource::Pointer<State>& state, unsigned int substate, Task* parent,
                                             unsigned int slot, const char* name, float start, unsigned int loops) {
    return Resource::Pointer<Playback>(new Playback(state.Get(), substate, parent, slot, name, start, loops));
}

Playback::Playback(State* state, unsigned int substate, Task* parent, unsigned int slot, const char* name,
                   float start, unsigned int loops)
    : Task(state, substate, parent), m_time(start), m_loops(loops), m_slot(slot), m_name(name),
      m_lastOpcodeTime(start) {
    if (state) m_animation = state->Cache(slot);
    if (m_animation) m_duration = m_animation->GetDuration();
    if (m_duration <= 0.0f) {
        m_duration = 0.0f;
        DebugMsg("Playback %s: animation slot %u gives no animation; the still pose is held\n", name ? name : "",
                 slot);
    }
    // Zero loops and zero duration both give an end time of 0, which Busy reads as playing for
    // ever.
    m_endTime = float(m_loops) * m_duration;
    HandleAnimDuration(m_endTime);

    Skeleton* skeleton = CurrentSkeleton();
    PoseBuffer scratch;
    if (skeleton && scratch.Get()) {
        if (m_animation) {
            m_animation->GetRootTransform(scratch.Get(), skeleton, 0.0f, m_t0, m_q0);
            m_animation->GetRootTransform(scratch.Get(), skeleton, m_duration, m_t1, m_q1);
        } else if (skeleton->GetAnimSkeleton()) {
            // No animation: the still root, which the held pose keeps.
            skeleton->GetStillPose(scratch.Get());
            Animation::GetRootTransform(scratch.Get(), skeleton, m_t0, m_q0);
            m_t1 = m_t0;
            m_q1 = m_q0;
        }
    }
    m_tp = m_t0;
    m_qp = m_q0;
    m_q0Inverse = QuatInverse(m_q0);
    m_qpInverse = QuatInverse(m_qp);
}

Playback::~Playback() = default;

void Playback::AssignOpcodes(unsigned int count, Opcode* opcodes) {
    m_opcodeCount = opcodes ? count : 0;
    m_pOpcodes = opcodes;
    // Stops at the first opcode past frame 0, so the array must have its frame 0 entries in front.
    // Only pose changes are applied here; the opcodes themselves still wait for HandleOpcodes.
    for (unsigned i = 0; i < m_opcodeCount && m_pOpcodes[i].frame == 0; ++i)
        CheckForPoseChange(m_pOpcodes[i]);
}

bool Playback::Busy() {
    return m_endTime == 0.0f || m_time + kOpcodeSlack < m_endTime;
}

float Playback::GetAnimDuration() {
    return m_endTime;
}

COORD3 Playback::GetAnimTranslation() {
    return Minus(m_t1, m_t0);
}

float Playback::GetTotalRootZAxisRotation() {
    if (!m_animation) return 0.0f;
    PoseBuffer scratch;
    if (!scratch.Get()) return 0.0f;
    Skeleton* skeleton = CurrentSkeleton();
    COORD3 t0, t1;
    COORD4 q0, q1;
    m_animation->GetRootTransform(scratch.Get(), skeleton, 0.0f, t0, q0);
    m_animation->GetRootTransform(scratch.Get(), skeleton, m_endTime, t1, q1);
    Prism::Transform start, end;
    const COORD4 origin = {t0.x, t0.y, t0.z, 1.0f}, moved = {t1.x, t1.y, t1.z, 1.0f};
    start.BuildQuatTrans(&q0, &origin);
    end.BuildQuatTrans(&q1, &moved);
    const float ux = start.m[0][0], uy = start.m[0][1];
    const float vx = end.m[0][0], vy = end.m[0][1];
    const float cross = ux * vy - uy * vx;
    // The absolute cross product gives an angle from 0 to pi, and the sign is put back below: from
    // (1, 0) to (0, -1) cross is -1 and the dot product 0, so the result is -pi/2.
    const float angle = atan2f(std::fabs(cross), ux * vx + uy * vy);
    return cross < 0.0f ? -angle : angle;
}

void Playback::Dump(unsigned int depth) {
    DumpPrefix(depth);
    DebugMsg("Playback\n");
}

void Playback::EvalPose(float dt, float* pose) {
    Skeleton* skeleton = CurrentSkeleton();
    m_time += dt;
    float cycle = m_cycleTime + dt;
    if (m_time >= m_endTime) {
        m_time = m_endTime;
        cycle = m_duration;
    } else if (cycle > m_duration && m_time + kOpcodeSlack >= m_endTime) {
        // The time and the cycle position are summed apart and may drift by a rounding: a cycle
        // that passes its end while the time is finishing the last loop stays at the end, so that
        // the last loop does not start over and hand out a whole loop's motion once more.
        cycle = m_duration;
    }
    // Whole cycles are dropped at once; a position equal to the duration stays.
    if (cycle > m_duration) {
        // With a duration of 1, position 1.2 becomes 0.2, while exactly 2 becomes 1 and shows the
        // last frame instead of the first.
        const float rest = m_duration > 0.0f ? std::fmod(cycle, m_duration) : 0.0f;
        cycle = rest == 0.0f ? m_duration : rest;
    }

    if (pose) {
        const PrismAnim::BoneMask* mask = CurrentMask();
        WriteStillPose(pose);
        if (m_animation) m_animation->EvalSQT(skeleton, cycle, pose, mask);
        COORD3 t;
        COORD4 q;
        Animation::GetRootTransform(pose, skeleton, t, q);
        if (!mask || mask->Test(0)) {
            COORD3 d;
            COORD4 m;
            COORD4 cycleRotation;
            // m_cycleTime still holds the previous position, so a smaller new one means that the
            // cycle wrapped.
            if (cycle >= m_cycleTime) {
                d = Minus(t, m_tp);
                m = QuatProduct(q, m_qpInverse);
                cycleRotation = QuatProduct(m, m_cycleRotation);
            } else {
                Task::HandleCycleEnd();
                // The rest of the old cycle plus the beginning of the new one: with a root going
                // from x = 0 to 2, a step from 1.8 to 0.2 gives (2 - 1.8) + (0.2 - 0) = 0.4, where
                // a plain difference would give -1.6.
                d = Plus(Minus(m_t1, m_tp), Minus(t, m_t0));
                m = QuatProduct(QuatProduct(q, m_q0Inverse), QuatProduct(m_q1, m_qpInverse));
                cycleRotation = QuatProduct(q, m_q0Inverse);
            }
            // m_cycleRotation is still the turn up to the previous evaluation, where d begins, so
            // it is replaced only after this line.
            const COORD3 local = QuatRotate(QuatInverse(QuatProduct(m_q0, m_cycleRotation)), d);
            Animation::SetRootTransform(pose, skeleton, local, m);
            m_cycleRotation = cycleRotation;
            m_tp = t;
            m_qp = q;
            m_qpInverse = QuatInverse(q);
        }
    }
    HandleOpcodes();
    m_cycleTime = cycle;
}

void Playback::CheckForPoseChange(Opcode& op) {
    if (op.code != Opcode::kPoseChange) return;
    SetCorePose(op.argLow);
    if (Task* parent = GetParent()) parent->HandlePose(GetCorePose());
}

void Playback::FireOpcode(Opcode& op) {
    CheckForPoseChange(op);
    if (Task* parent = GetParent()) parent->HandleOpcode(op);
}

void Playback::HandleOpcodes() {
    // Without a duration there are no frames to fire at.
    if (!m_pOpcodes || m_opcodeCount == 0 || m_duration <= 0.0f) return;
    if (m_time == m_lastOpcodeTime && m_opcodesStarted) return;
    const int previous = OpcodeFrame(m_lastOpcodeTime, m_duration);
    const int current = OpcodeFrame(m_time, m_duration);
    if (previous == current && m_opcodesStarted) return;
    // The handler may drop the tree that holds this playback: hold it while firing.
    Resource::Pointer<Task> hold(this);
    const bool started = m_opcodesStarted != 0;
    if (previous < current) {
        for (unsigned i = 0; i < m_opcodeCount; ++i) {
            const int f = m_pOpcodes[i].frame;
            // Frames after previous up to current fire: going from 3 to 5 fires 4 and 5, as 3 has
            // had its turn. On the first pass earlier frames fire too, so that frame 0 is not
            // lost.
            if ((f > previous || !started) && f <= current) FireOpcode(m_pOpcodes[i]);
        }
    } else {
        // The cycle wrapped or ended, so the frames left in the old one go first. With loop count
        // 0 the time is clamped to 0, so the first pass comes here and fires every opcode once.
        for (unsigned i = 0; i < m_opcodeCount; ++i)
            if (m_pOpcodes[i].frame > previous || !started) FireOpcode(m_pOpcodes[i]);
        // From frame 28 to 1 of a 30-frame cycle, 29 fires above, then 0 and 1 here. At the end of
        // the last loop the time maps to frame 0 but no new cycle starts, so nothing more fires.
        if (m_time < m_endTime && m_loops > 1)
            for (unsigned i = 0; i < m_opcodeCount; ++i)
                if (m_pOpcodes[i].frame <= current) FireOpcode(m_pOpcodes[i]);
    }
    m_lastOpcodeTime = m_time;
    m_opcodesStarted = 1;
}

} // namespace Character
} // namespace Norv
