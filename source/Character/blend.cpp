// Linear and matrix blends.
#include "source/Character/blend.h"

#include "source/Character/choreographer.h"
#include "source/Character/posebuffer.h"
#include "source/Character/quatmath.h"
#include "source/Character/taskpool.h"
#include "source/system/debugmsg.h"

#include <cmath>
#include <new>

namespace Norv {
namespace Character {

namespace {

// Mixes the poses of several sub-tasks into one, steered by values asked of the current character
// by name on each evaluation. Each blend first chooses which sub-tasks take part, by range on one
// axis or by triangle in a plane, records the choice in its members, and then lets PerformBlend
// evaluate and mix them. The first participant is written straight into the caller's pose; further
// ones go through a scratch pose and are blended in place. When nothing can be chosen, the still
// pose is written instead.
float ClientValue(ChoreographerClient* client, const char* name) {
    return client ? client->GetValue(name) : 0.0f;
}

// The number of infos a blend keeps, reporting those refused.
unsigned KeptInfos(const char* kind, int count, int slots) {
    // A negative count becomes 0, so the unsigned result cannot wrap to a huge loop bound; with 4
    // slots, -1 gives 0 and 6 gives 4.
    if (count < 0) count = 0;
    if (count > slots) {
        DebugMsg("%s: %d sub-tasks given, %d kept\n", kind, count, slots);
        count = slots;
    }
    return unsigned(count);
}

// An empty slot is passed over without touching the pose, so the buffer keeps whatever it held
// before.
void EvaluateInto(const Resource::Pointer<Task>& task, float dt, float* pose) {
    if (task) task->Evaluate(dt, pose);
}

// cross(u, v) = u.x v.y - u.y v.x of the differences of points.
float Cross(float ux, float uy, float vx, float vy) {
    // Positive when v turns counterclockwise from u, negative when clockwise, 0 when parallel:
    // (1,0) and (0,1) give 1.
    return ux * vy - uy * vx;
}

} // namespace

// --- LinearBlend ---------------------------------------------------------------------------------

void* LinearBlend::operator new(std::size_t size) noexcept {
    // Because this operator is noexcept, a null result makes the new expression yield null without
    // running the constructor, and Create then returns an empty pointer.
    return g_LinearBlendPool.AllocObject(size);
}

void LinearBlend::operator delete(void* p, std::size_t) noexcept {
    g_LinearBlendPool.Free(p);
}

Resource::Pointer<LinearBlend> LinearBlend::Create(Resource::Pointer<State>& state, unsigned int substate,
                                                   Task* parent, const char* name, int count, SubTaskInfo* infos) {
    return Resource::Pointer<LinearBlend>(new LinearBlend(state.Get(), substate, parent, name, count, infos));
}

LinearBlend::LinearBlend(State* state, unsigned int substate, Task* parent, const char* name, int count,
                         SubTaskInfo* infos)
    : Task(state, substate, parent), m_name(name) {
    // A null array counts as no sub-tasks, which makes EvalPose fall through to the still pose.
    // The name is kept as a bare pointer, so its text must outlive the blend.
    m_count = infos ? KeptInfos("LinearBlend", count, kSlots) : 0;
    for (unsigned i = 0; i < m_count; ++i)
        m_infos[i] = infos[i];
}

LinearBlend::~LinearBlend() {
    for (SubTaskInfo& info : m_infos)
        info.task.Reset();
}

bool LinearBlend::Busy() {
    // The lower index stays -1 until EvalPose has met a value lying in a gap.
    if (m_lower < 0) return true;
    return m_count > 0 && m_infos[0].task && m_infos[0].task->Busy();
}

void LinearBlend::EvalPose(float dt, float* pose) {
    if (!pose) return;
    const float v = ClientValue(CurrentClient(), m_name);
    for (unsigned i = 0; i < m_count; ++i) {
        // Skipping every range that ends below v leaves the first one that can hold it, which is
        // why the ranges must be in increasing order. With [0,1], [2,3], [4,5] and v = 3.5, slots
        // 0 and 1 are skipped, and 3.5 < 4 selects lower 1 and upper 2.
        if (v > m_infos[i].high) continue;
        if (v >= m_infos[i].low || i == 0) {
            EvaluateInto(m_infos[i].task, dt, pose);
        } else {
            m_lower = int(i) - 1;
            m_upper = int(i);
            PerformBlend(v, dt, pose);
        }
        return;
    }
    WriteStillPose(pose);
}

void LinearBlend::PerformBlend(float f, float dt, float* pose) {
    // The indices are tested for negatives before the unsigned comparison with the count; the
    // method is public and can be called before any pair was chosen.
    if (m_lower < 0 || m_upper < 0 || unsigned(m_lower) >= m_count || unsigned(m_upper) >= m_count) return;
    // The null pose lets the idle sub-tasks take the same time step without writing into the
    // result.
    for (unsigned i = 0; i < m_count; ++i)
        if (int(i) != m_lower && int(i) != m_upper) EvaluateInto(m_infos[i].task, dt, nullptr);
    EvaluateInto(m_infos[m_lower].task, dt, pose);
    // Requested after the lower sub-task has filled the pose, so an early return still leaves a
    // usable result; the upper sub-task is then not evaluated in this call.
    PoseBuffer scratch;
    if (!scratch.Get()) return;
    EvaluateInto(m_infos[m_upper].task, dt, scratch.Get());
    const PrismAnim::BoneMask* mask = CurrentMask();
    // A bone takes 12 floats, with the rotation from float 4 and the translation in floats 8 to
    // 10. Bones outside the mask keep what the caller's pose holds.
    for (int bone = CurrentBoneCount() - 1; bone >= 0; --bone) {
        if (!PrismAnim::InMask(mask, bone)) continue;
        float* p = pose + 12 * bone;
        const float* r = scratch.Get() + 12 * bone;
        BlendRotationToward(p + 4, r + 4, f);
        // Moves each component by the fraction f of the difference: from 2 toward 6 with f = 0.25
        // gives 3.
        for (int k = 8; k < 11; ++k)
            p[k] += f * (r[k] - p[k]);
    }
}

void LinearBlend::Dump(unsigned int depth) {
    DumpPrefix(depth);
    DebugMsg("LinearBlend\n");
}

// --- MatrixBlend ---------------------------------------------------------------------------------

void* MatrixBlend::operator new(std::size_t size) noexcept {
    return g_MatrixBlendPool.AllocObject(size);
}

void MatrixBlend::operator delete(void* p, std::size_t) noexcept {
    g_MatrixBlendPool.Free(p);
}

Resource::Pointer<MatrixBlend> MatrixBlend::Create(Resource::Pointer<State>& state, unsigned int substate,
                                                   Task* parent, const char* xName, const char* yName,
                                                   const MatrixBlendRegions* regions, int count, SubTaskInfo* infos) {
    return Resource::Pointer<MatrixBlend>(
        new MatrixBlend(state.Get(), substate, parent, xName, yName, regions, count, infos));
}

// The region table and both names are stored as pointers and read again on each evaluation, so
// they must live as long as the blend.
MatrixBlend::MatrixBlend(State* state, unsigned int substate, Task* parent, const char* xName, const char* yName,
                         const MatrixBlendRegions* regions, int count, SubTaskInfo* infos)
    : Task(state, substate, parent), m_pRegions(regions), m_xName(xName), m_yName(yName) {
    m_count = infos ? KeptInfos("MatrixBlend", count, kSlots) : 0;
    for (unsigned i = 0; i < m_count; ++i)
        m_infos[i] = infos[i];
}

MatrixBlend::~MatrixBlend() {
    for (SubTaskInfo& info : m_infos)
        info.task.Reset();
}

bool MatrixBlend::Busy() {
    if (m_a < 0) return true;
    return m_count > 0 && m_infos[0].task && m_infos[0].task->Busy();
}

void MatrixBlend::EvalPose(float dt, float* pose) {
    if (!pose) return;
    ChoreographerClient* client = CurrentClient();
    const float px = ClientValue(client, m_xName), py = ClientValue(client, m_yName);
    const unsigned regions = m_pRegions ? m_pRegions->GetRegionCount() : 0;
    for (unsigned r = 0; r < regions; ++r) {
        const MatrixBlendRegions::Region region = m_pRegions->GetRegion(r);
        // Region data is checked here because its numbers index m_infos directly; a bad region is
        // passed over and the search goes on.
        if (region.a < 0 || region.b < 0 || region.c < 0 || unsigned(region.a) >= m_count ||
            unsigned(region.b) >= m_count || unsigned(region.c) >= m_count)
            continue;
        const SubTaskInfo &A = m_infos[region.a], &B = m_infos[region.b], &C = m_infos[region.c];
        // Twice the signed area of the triangle, its sign depending on the winding. Zero means the
        // corners lie on one line, and the weights below would divide by it.
        const float area = Cross(B.x - A.x, B.y - A.y, C.x - B.x, C.y - B.y);
        if (area == 0.0f) continue;
        const float c1 = Cross(px - A.x, py - A.y, B.x - A.x, B.y - A.y);
        const float c2 = Cross(px - B.x, py - B.y, C.x - B.x, C.y - B.y);
        const float c3 = Cross(px - C.x, py - C.y, A.x - C.x, A.y - C.y);
        // The point is inside when it lies on the same side of all three edges, so either winding
        // works. For A(0,0), B(1,0), C(0,1) and the point (0.25,0.25), the values are -0.25, -0.5
        // and -0.25.
        const bool inside = (c1 >= 0.0f && c2 >= 0.0f && c3 >= 0.0f) || (c1 < 0.0f && c2 < 0.0f && c3 < 0.0f);
        if (!inside) continue;
        // Each weight is the area of the triangle facing its corner over the whole area. The same
        // example gives wa = 0.5 and wb = 0.25; wc takes the remaining 0.25, which keeps the sum
        // at 1.
        const float wa = std::fabs(Cross(C.x - B.x, C.y - B.y, px - C.x, py - C.y) / area);
        const float wb = std::fabs(Cross(A.x - C.x, A.y - C.y, px - A.x, py - A.y) / area);
        const float wc = (1.0f - wa) - wb;
        m_a = region.a;
        m_b = region.b;
        m_c = region.c;
        PerformBlend(wa, wb, wc, dt, pose);
        return;
    }
    WriteStillPose(pose);
    DebugMsg("MATRIX BLEND: Did not find a valid region! ");
    DebugMsg("(coords: %.4f, %.4f. Locking still pose!)\n", double(px), double(py));
}

void MatrixBlend::PerformBlend(float wa, float wb, float wc, float dt, float* pose) {
    for (int corner : {m_a, m_b, m_c})
        if (corner < 0 || unsigned(corner) >= m_count) return;
    for (unsigned i = 0; i < m_count; ++i)
        if (int(i) != m_a && int(i) != m_b && int(i) != m_c) EvaluateInto(m_infos[i].task, dt, nullptr);
    // At corner c both weights are 0: the first step stays at corner a and the second reaches c.
    const float f = wa + wb != 0.0f ? wb / (wa + wb) : 0.0f;
    EvaluateInto(m_infos[m_a].task, dt, pose);
    PoseBuffer scratch;
    if (!scratch.Get()) return;
    const PrismAnim::BoneMask* mask = CurrentMask();
    const int bones = CurrentBoneCount();
    const struct {
        int corner;
        float fraction;
    } steps[] = {{m_b, f}, {m_c, wc}};
    // Two successive blends reproduce the three weights, so one scratch pose serves both corners.
    // With 0.5, 0.25, 0.25 the first step goes 1/3 of the way to b, giving a and b the ratio 2:1,
    // and the second goes 1/4 of the way to c. Swapping the steps would need different fractions.
    for (const auto& step : steps) {
        EvaluateInto(m_infos[step.corner].task, dt, scratch.Get());
        for (int bone = bones - 1; bone >= 0; --bone)
            if (PrismAnim::InMask(mask, bone))
                BlendRotationToward(pose + 12 * bone + 4, scratch.Get() + 12 * bone + 4, step.fraction);
    }
}

void MatrixBlend::Dump(unsigned int depth) {
    DumpPrefix(depth);
    DebugMsg("MatrixBlend\n");
}

} // namespace Character
} // namespace Norv
