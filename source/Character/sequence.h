#pragma once
// Two task kinds the rest of the layer builds on.
//
// `Sequence` plays up to 16 child tasks one after another. Its children advance only when its
// `Busy()` is asked (the state iterator asks once a frame before it evaluates): a finished first
// child is popped there, and the next starts in the same frame's evaluation. When only one child is
// left (the last one popping, or the last one replaced by a promotion) the sequence hands that child
// its own place in the parent (`Promote`); once the last child is popped it is not busy. A
// seventeenth child is refused with a message.
//
// `Sentinel` holds the skeleton's still pose for ever (always busy).
//
// From the pools "Task Pool (Sequence)" and "Task Pool (Sentinel)". Main thread.

#include "source/Character/task.h"

#include <cstddef>

namespace Norv {
namespace Character {

class Sequence : public Task {
public:
    static constexpr unsigned int kSlots = 16;

    static Resource::Pointer<Sequence> Create(Resource::Pointer<State>& state, unsigned int substate, Task* parent);
    Sequence(State* state, unsigned int substate, Task* parent) : Task(state, substate, parent) {}
    ~Sequence() override;

    void AddTask(Resource::Pointer<Task> task);
    // Promotes when one child is left, then drops the first child.
    void Pop();
    // With one child (or none) left: hands it to the parent's Promote.
    void AttemptPromotion();

    bool Busy() override;
    void EvalPose(float dt, float* pose) override;
    void Promote(Resource::Pointer<Task>& task) override;
    void Dump(unsigned int depth) override;

    unsigned int GetCount() const { return m_count; }
    Task* GetTask(unsigned int i) const { return i < m_count ? m_tasks[i].Get() : nullptr; }
    Task* GetHeld() const { return m_held.Get(); }

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p, std::size_t size) noexcept;

private:
    Resource::Pointer<Task> m_tasks[kSlots];
    unsigned int m_count = 0;
    Resource::Pointer<Task> m_held;
};

class Sentinel : public Task {
public:
    static Resource::Pointer<Sentinel> Create(Resource::Pointer<State>& state, unsigned int substate, Task* parent);
    Sentinel(State* state, unsigned int substate, Task* parent) : Task(state, substate, parent) {}

    bool Busy() override { return true; }
    void EvalPose(float dt, float* pose) override;
    void Dump(unsigned int depth) override;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p, std::size_t size) noexcept;
};

} // namespace Character
} // namespace Norv
