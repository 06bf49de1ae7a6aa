#pragma once
// Two task kinds that end what an authored substate plays; both are busy for ever and end only when
// their tree is replaced. Placed after another task in a sequence, both keep that task (their
// keeper) and hold its pose while they act.
//
// `Jump` moves the state iterator to another substate of the same state. On its first evaluation a
// jump of 0 blend frames builds its target's tree, promotes it into its own place in the tree and
// evaluates it in the same call; a jump of n frames asks the state iterator above it to cross-fade
// to the target over n / 30 s, the old tree (with the jump holding its keeper's pose) fading out. A
// blended jump with no iterator above it acts as an immediate one. A target whose tree starts with
// another immediate jump is evaluated in the same call too, at most 10 deep: the eleventh target
// takes its place but is first evaluated in the next frame (a substate that jumps to itself at once
// would otherwise never end); and an immediate jump with more than `kMaxDepth` tasks above it is not
// taken (targets put in place of a jump that is not the last of its sequence nest one inside the
// other). The jump takes over its keeper's core pose every evaluation.
//
// `Message` raises one message through its parent (up to the choreographer, which tells the
// message object given with the partition's state) on its first evaluation, with or without a
// pose; then it holds its keeper's pose (the keeper evaluated over 0 s) or, without a keeper, the
// skeleton's still pose.
//
// From the pools "Task Pool (Jump)" and "Task Pool (Message)". Main thread.

#include "source/Character/task.h"

#include <cstddef>

namespace Norv {
namespace Character {

class Jump : public Task {
public:
    // Seconds per blend frame.
    static constexpr float PERIOD = 0.033333335f;
    // The deepest place in a tree from which an immediate jump is taken.
    static constexpr int kMaxDepth = 64;

    static Resource::Pointer<Jump> Create(Resource::Pointer<State>& state, unsigned int substate, Task* parent,
                                          unsigned int target, unsigned int blendFrames);
    Jump(State* state, unsigned int substate, Task* parent, unsigned int target, unsigned int blendFrames)
        : Task(state, substate, parent), m_target(target), m_blendFrames(blendFrames) {}
    ~Jump() override;

    // Holds the task played before the jump (releasing an earlier one).
    void Assign(Resource::Pointer<Task>& keeper);

    bool Busy() override { return true; }
    void EvalPose(float dt, float* pose) override;
    void Dump(unsigned int depth) override;
    Jump* AsJump() override { return this; }

    unsigned int GetTarget() const { return m_target; }
    unsigned int GetBlendFrames() const { return m_blendFrames; }
    bool HasFired() const { return m_fired != 0; }
    Task* GetKeeper() const { return m_keeper.Get(); }

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p, std::size_t size) noexcept;

private:
    unsigned int m_target;
    unsigned int m_blendFrames;
    int m_fired = 0;
    Resource::Pointer<Task> m_keeper;
};

class Message : public Task {
public:
    static Resource::Pointer<Message> Create(Resource::Pointer<State>& state, unsigned int substate, Task* parent);
    Message(State* state, unsigned int substate, Task* parent) : Task(state, substate, parent) {}
    ~Message() override;

    void Assign(Resource::Pointer<Task>& keeper);

    bool Busy() override { return true; }
    void EvalPose(float dt, float* pose) override;
    void Dump(unsigned int depth) override;
    Message* AsMessage() override { return this; }

    bool HasFired() const { return m_fired != 0; }
    Task* GetKeeper() const { return m_keeper.Get(); }

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p, std::size_t size) noexcept;

private:
    int m_fired = 0;
    Resource::Pointer<Task> m_keeper;
};

} // namespace Character
} // namespace Norv
