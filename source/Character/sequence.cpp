// Sequences and sentinels.
#include "source/Character/sequence.h"

#include "source/Character/taskpool.h"
#include "source/system/debugmsg.h"

#include <new>

namespace Norv {
namespace Character {

// --- Sequence ------------------------------------------------------------------------------------

void* Sequence::operator new(std::size_t size) noexcept {
    return g_SequencePool.AllocObject(size);
}

void Sequence::operator delete(void* p, std::size_t) noexcept {
    g_SequencePool.Free(p);
}

Resource::Pointer<Sequence> Sequence::Create(Resource::Pointer<State>& state, unsigned int substate, Task* parent) {
    return Resource::Pointer<Sequence>(new Sequence(state.Get(), substate, parent));
}

Sequence::~Sequence() = default;

void Sequence::AddTask(Resource::Pointer<Task> task) {
    if (m_count >= kSlots) {
        DebugMsg("Sequence: more than %u tasks; the task is refused\n", kSlots);
        return;
    }
    m_tasks[m_count++] = task;
}

void Sequence::Pop() {
    Resource::Pointer<Task> hold(this);
    // Promotion comes before the shift because it reads the first slot as the last child. With
    // three children the first two pops only move the queue; the third offers the finished child
    // to the parent and empties the list.
    AttemptPromotion();
    if (m_count == 0) return;
    for (unsigned i = 1; i < m_count; ++i)
        m_tasks[i - 1] = m_tasks[i];
    --m_count;
    // After a shift this slot still holds a second reference to the last child.
    m_tasks[m_count].Reset();
}

void Sequence::AttemptPromotion() {
    if (m_count > 1) return;
    // m_held keeps the child past the pop, so EvalPose still has a task to evaluate once the list
    // is empty.
    m_held = m_tasks[0];
    if (Task* parent = GetParent()) parent->Promote(m_held);
}

bool Sequence::Busy() {
    if (m_count == 0) return false;
    // Popping the last child promotes it into the parent, which then lets go of this sequence: it
    // must live until its count is read.
    Resource::Pointer<Task> hold(this);
    // An empty slot counts as finished. At most one child is popped per call, so a next child that
    // is finished too waits for the next call.
    if (!m_tasks[0] || !m_tasks[0]->Busy()) Pop();
    return m_count != 0;
}

void Sequence::EvalPose(float dt, float* pose) {
    if (m_count != 0) {
        if (m_tasks[0]) m_tasks[0]->Evaluate(dt, pose);
    } else if (m_held) {
        m_held->Evaluate(dt, pose);
    }
}

void Sequence::Promote(Resource::Pointer<Task>& task) {
    Resource::Pointer<Task> hold(this);
    // The caller may pass the m_held of the child sequence that the next line lets go of, so a
    // reference of its own keeps the task.
    Resource::Pointer<Task> promoted = task;
    m_tasks[0] = promoted;
    if (promoted) promoted->Reparent(this);
    // If this was the only child left, the task moves on up to the parent of this sequence as
    // well.
    AttemptPromotion();
}

void Sequence::Dump(unsigned int depth) {
    DumpPrefix(depth);
    DebugMsg("Sequence\n");
    for (unsigned i = 0; i < m_count; ++i)
        if (m_tasks[i]) m_tasks[i]->Dump(depth + 1);
}

// --- Sentinel ------------------------------------------------------------------------------------

void* Sentinel::operator new(std::size_t size) noexcept {
    return g_SentinelPool.AllocObject(size);
}

void Sentinel::operator delete(void* p, std::size_t) noexcept {
    g_SentinelPool.Free(p);
}

Resource::Pointer<Sentinel> Sentinel::Create(Resource::Pointer<State>& state, unsigned int substate, Task* parent) {
    return Resource::Pointer<Sentinel>(new Sentinel(state.Get(), substate, parent));
}

void Sentinel::EvalPose(float, float* pose) {
    // The elapsed time is ignored, and a null pose is left alone.
    if (pose) WriteStillPose(pose);
}

void Sentinel::Dump(unsigned int depth) {
    DumpPrefix(depth);
    DebugMsg("Sentinel\n");
}

} // namespace Character
} // namespace Norv
