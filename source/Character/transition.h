#pragma once
// Two task kinds.
//
// `Transition` cross-fades from a previous task tree to a next one over a time, then hands its place
// to the next tree (`Promote` to its parent). Both trees are its children while it fades. Each
// evaluation weighs the previous pose by the mean of the remaining share at the start and at the end
// of the step; rotations blend along the shorter arc and are normalised, translations blend
// linearly, scales stay the previous pose's. When less than 1 ms remains the previous tree is
// dropped and the next is evaluated alone and promoted. Only the next tree's notifications pass
// (and only while the transition evaluates it); the previous tree's are dropped, except opcodes,
// which both trees send on. A transition that gets no scratch pose for the next tree (all three are
// in use) writes the previous tree alone for that call.
//
// `Turn` plays a turn animation (its child) and adds the heading correction that makes the
// character end up facing the requested angle: every evaluation with a pose reports the heading
// (the client's, plus rate x dt) to its parent.
//
// From the pools "Task Pool (Transition)" and "Task Pool (Turn)". Main thread.

#include "source/Character/task.h"

#include <cstddef>

namespace Norv {
namespace Character {

class Transition : public Task {
public:
    static Resource::Pointer<Transition> Create(Task* parent, Resource::Pointer<Task> previous,
                                                Resource::Pointer<Task> next, float duration);
    Transition(Task* parent, Resource::Pointer<Task> previous, Resource::Pointer<Task> next, float duration);
    ~Transition() override;

    bool Busy() override { return m_remaining > 0.0f; }
    void EvalPose(float dt, float* pose) override;
    // The previous tree into `pose`, the next into a scratch pose, then the previous weighed by w.
    void PerformBlend(float weight, float dt, float* pose);
    void Dump(unsigned int depth) override;
    void HandleMessage() override;
    void HandlePose(unsigned int pose) override;
    void HandleRotation(float angle) override;
    void HandleCycleEnd() override;
    void HandleAnimDuration(float duration) override;
    // Replaces the tree being evaluated: next while it is, else previous.
    void Promote(Resource::Pointer<Task>& task) override;

    Task* GetPrevious() const { return m_previous.Get(); }
    Task* GetNext() const { return m_next.Get(); }
    float GetRemaining() const { return m_remaining; }

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p, std::size_t size) noexcept;

private:
    Resource::Pointer<Task> m_previous;
    Resource::Pointer<Task> m_next;
    float m_remaining;
    float m_duration;
    int m_evaluatingNext = 0;
};

class Turn : public Task {
public:
    static Resource::Pointer<Turn> Create(Resource::Pointer<State>& state, unsigned int substate, Task* parent);
    Turn(State* state, unsigned int substate, Task* parent) : Task(state, substate, parent) {}
    ~Turn() override;

    // Holds the child; the correction `desired - animation` (brought into [-pi, pi]) is spread over
    // `duration` seconds (all at once, per second, for 1 ms or less).
    void Assign(Resource::Pointer<Task>& task, float desired, float animation, float duration);

    bool Busy() override;
    void EvalPose(float dt, float* pose) override;
    void Dump(unsigned int depth) override;

    float GetRate() const { return m_rate; }

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p, std::size_t size) noexcept;

private:
    Resource::Pointer<Task> m_child;
    int m_started = 0;
    float m_rate = 0.0f;
};

} // namespace Character
} // namespace Norv
