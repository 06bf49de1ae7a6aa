// Transitions and turns.
#include "source/Character/transition.h"

#include "source/Character/choreographer.h"
#include "source/Character/posebuffer.h"
#include "source/Character/quatmath.h"
#include "source/Character/taskpool.h"
#include "source/system/debugmsg.h"

#include <cmath>
#include <cstdint>
#include <new>

namespace Norv {
namespace Character {

// --- Transition ----------------------------------------------------------------------------------

void* Transition::operator new(std::size_t size) noexcept {
    return g_TransitionPool.AllocObject(size);
}

void Transition::operator delete(void* p, std::size_t) noexcept {
    g_TransitionPool.Free(p);
}

Resource::Pointer<Transition> Transition::Create(Task* parent, Resource::Pointer<Task> previous,
                                                 Resource::Pointer<Task> next, float duration) {
    return Resource::Pointer<Transition>(new Transition(parent, previous, next, duration));
}

// State and substate come from the next task, so when StateIterator rebuilds from a root that is a
// transition, it builds the substate being entered, not the one being left.
Transition::Transition(Task* parent, Resource::Pointer<Task> previous, Resource::Pointer<Task> next, float duration)
    : Task(next ? next->GetState() : nullptr, next ? next->GetSubstate() : 0, parent), m_previous(previous),
      m_next(next), m_remaining(duration), m_duration(duration) {
    if (m_previous) m_previous->Reparent(this);
    if (m_next) m_next->Reparent(this);
}

Transition::~Transition() {
    m_next.Reset();
    m_previous.Reset();
}

void Transition::EvalPose(float dt, float* pose) {
    const float old = m_remaining;
    m_remaining = old - dt;
    // Less than a millisecond left counts as finished, and so does the negative rest after a step
    // longer than the blend.
    if (m_remaining < 0.001f) m_remaining = 0.0f;
    if (m_remaining != 0.0f) {
        // The weight is the previous task's share, averaged over the start and end of the step.
        // With a duration of 0.5, 0.5 remaining and a dt of 0.1, it is (0.8 + 1.0) * 0.5 = 0.9.
        PerformBlend((m_remaining / m_duration + old / m_duration) * 0.5f, dt, pose);
        return;
    }
    m_previous.Reset();
    // This reference keeps the task through its evaluation and the promotion below, in which the
    // parent may let go of this transition.
    Resource::Pointer<Task> next = m_next;
    if (next) {
        m_evaluatingNext = 1;
        next->Evaluate(dt, pose);
        m_evaluatingNext = 0;
    }
    if (Task* parent = GetParent()) parent->Promote(next);
}

void Transition::PerformBlend(float weight, float dt, float* pose) {
    if (m_previous) {
        // The previous task can also be the next task of an earlier transition, as in
        // StateIterator::Set, so its parent link is claimed again before each evaluation.
        m_previous->Reparent(this);
        m_previous->Evaluate(dt, pose);
    }
    PoseBuffer scratch;
    // Without a scratch buffer or a next task, the pose stays as the previous task wrote it.
    if (!scratch.Get() || !m_next) return;
    m_evaluatingNext = 1;
    m_next->Evaluate(dt, scratch.Get());
    m_evaluatingNext = 0;
    if (!pose) return;
    const PrismAnim::BoneMask* mask = CurrentMask();
    const float* n = scratch.Get();
    for (int bone = CurrentBoneCount() - 1; bone >= 0; --bone) {
        if (!PrismAnim::InMask(mask, bone)) continue;
        // Each bone takes 12 floats: for bone 2 they start at 24, with the rotation at 28 to 31
        // and three linearly blended values at 32 to 34. The others stay as the previous task left
        // them.
        float* p = pose + 12 * bone;
        const float* q = n + 12 * bone;
        // The result starts at the next pose and moves toward the previous one by the weight.
        float rotation[4] = {q[4], q[5], q[6], q[7]};
        BlendRotationToward(rotation, p + 4, weight);
        for (int k = 0; k < 4; ++k)
            p[4 + k] = rotation[k];
        for (int k = 8; k < 11; ++k)
            p[k] = q[k] + weight * (p[k] - q[k]);
    }
}

void Transition::Dump(unsigned int depth) {
    DumpPrefix(depth);
    DebugMsg("Transition (0x%08x)\n", unsigned(reinterpret_cast<uintptr_t>(this)));
    if (m_previous) {
        DumpPrefix(depth);
        DebugMsg("PREV:\n");
        m_previous->Dump(depth + 1);
    }
    if (m_next) {
        DumpPrefix(depth);
        DebugMsg("NEXT:\n");
        m_next->Dump(depth + 1);
    }
}

// Only the next task is heard through this and the similar overrides below. The previous task runs
// with m_evaluatingNext at 0, so what it reports stops here and the outgoing tree no longer
// affects those above.
void Transition::HandleMessage() {
    if (m_evaluatingNext) Task::HandleMessage();
}

void Transition::HandlePose(unsigned int pose) {
    if (m_evaluatingNext) Task::HandlePose(pose);
}

void Transition::HandleRotation(float angle) {
    if (m_evaluatingNext) Task::HandleRotation(angle);
}

void Transition::HandleCycleEnd() {
    if (m_evaluatingNext) Task::HandleCycleEnd();
}

void Transition::HandleAnimDuration(float duration) {
    if (m_evaluatingNext) Task::HandleAnimDuration(duration);
}

void Transition::Promote(Resource::Pointer<Task>& task) {
    Resource::Pointer<Task> promoted = task;
    // The flag tells which child is being evaluated, and so whose place the promoted task takes.
    if (m_evaluatingNext)
        m_next = promoted;
    else
        m_previous = promoted;
    if (promoted) promoted->Reparent(this);
}

// --- Turn ----------------------------------------------------------------------------------------

void* Turn::operator new(std::size_t size) noexcept {
    return g_TurnPool.AllocObject(size);
}

void Turn::operator delete(void* p, std::size_t) noexcept {
    g_TurnPool.Free(p);
}

Resource::Pointer<Turn> Turn::Create(Resource::Pointer<State>& state, unsigned int substate, Task* parent) {
    return Resource::Pointer<Turn>(new Turn(state.Get(), substate, parent));
}

Turn::~Turn() {
    m_child.Reset();
}

void Turn::Assign(Resource::Pointer<Task>& task, float desired, float animation, float duration) {
    constexpr float kPi = 3.1415927f, kTwoPi = 6.2831855f;
    m_child = task;
    float d = desired - animation;
    if (!std::isfinite(d)) {
        DebugMsg("Turn: the correction %f is no angle; no correction\n", double(d));
        d = 0.0f;
    }
    // Whole turns first, so that no angle makes the loops below run long.
    if (std::fabs(d) > 2.0f * kTwoPi) d = std::fmod(d, kTwoPi);
    // Brings the correction within half a turn, so the character turns the shorter way: desired
    // 3.0 and animation -3.0 differ by 6.0, which becomes about -0.28.
    while (d > kPi)
        d -= kTwoPi;
    while (d < -kPi)
        d += kTwoPi;
    // Radians per second: a correction of 1.2 over 0.5 seconds gives 2.4. For durations up to
    // 0.001 the correction itself serves as the rate, which avoids dividing by almost nothing.
    m_rate = duration > 0.001f ? d / duration : d;
}

bool Turn::Busy() {
    if (!m_child) return false;
    // Busy until its first step, or a state iterator would rebuild the tree before the turn had
    // played at all.
    if (!m_started) return true;
    return m_child->Busy();
}

void Turn::EvalPose(float dt, float* pose) {
    if (!pose) return;
    m_started = 1;
    if (m_child) m_child->Evaluate(dt, pose);
    ChoreographerClient* client = CurrentClient();
    // Adds this step's share to the client's rotation as it stands after the child has run: a rate
    // of 2.4 and a dt of 0.1 add 0.24. Going through the parent lets a transition drop it while
    // this turn is the outgoing task.
    const float heading = (client ? client->GetRotation() : 0.0f) + m_rate * dt;
    if (Task* parent = GetParent()) parent->HandleRotation(heading);
}

void Turn::Dump(unsigned int depth) {
    DumpPrefix(depth);
    DebugMsg("Turn\n");
}

} // namespace Character
} // namespace Norv
