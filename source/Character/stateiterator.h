#pragma once
// The state iterator: the task at the root of every task tree of a choreographer (one per skeleton
// partition). It holds the tree built from its current substate (`current`) and
//   - rebuilds it from the substate its root was built for when it is no longer busy, at most 11
//     times in one evaluation; a substate that never becomes busy (or builds nothing) is then
//     replaced by a sentinel holding the still pose until the next `Set`;
//   - on `Set` cross-fades from the whole current tree to a fresh tree of the new substate (also
//     when it is the same substate). When the current choreographer holds an authored-transition
//     state and both trees have core poses that differ (99 is none), the first substate of that
//     state that is an authored transition between them is played in between: a sequence of two
//     transitions, current to it and it to the new tree;
//   - passes its tree's notifications to its parent, or without one to the current choreographer
//     (`HandlePose` only sets its core pose and goes no further than a parent);
//   - takes a task promoted from below as its whole tree.
// An iterator over an empty state (a state that could not be loaded) builds nothing and settles on
// the sentinel.
//
// From the pool "StateIterator Pool". Main thread, inside a choreographer's evaluation or set-up.

#include "source/Character/task.h"

#include <cstddef>

namespace Norv {
namespace Character {

class StateIterator : public Task {
public:
    // Rebuilds of a finished tree in one evaluation before the sentinel takes over.
    static constexpr int kMaxRebuilds = 11;

    static Resource::Pointer<StateIterator> Alloc(Resource::Pointer<State>& state, unsigned int substate,
                                                  Task* parent);
    StateIterator(State* state, unsigned int substate, Task* parent) : Task(state, substate, parent) {}
    ~StateIterator() override;

    // Holds the state, then switches to its substate over `blend` seconds.
    void Set(Resource::Pointer<State>& state, unsigned int substate, float blend);
    void Set(unsigned int substate, float blend);

    void EvalPose(float dt, float* pose) override;
    void Dump(unsigned int depth) override;
    void HandleMessage() override;
    void HandleOpcode(Opcode& op) override;
    void HandlePose(unsigned int pose) override;
    void HandleRotation(float angle) override;
    void HandleCycleEnd() override;
    void HandleAnimDuration(float duration) override;
    void Promote(Resource::Pointer<Task>& task) override;
    StateIterator* AsIterator() override { return this; }

    Task* GetCurrent() const { return m_current.Get(); }

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p, std::size_t size) noexcept;

private:
    // A new tree of `substate` of `state` under this iterator (empty for an empty state).
    Resource::Pointer<Task> Build(State* state, unsigned int substate);

    Resource::Pointer<Task> m_current;
};

} // namespace Character
} // namespace Norv
