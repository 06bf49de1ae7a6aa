#pragma once
// Tasks: the nodes of a character's task trees. A choreographer evaluates, per skeleton partition,
// a tree with a state iterator at its root and below it playbacks, sequences, sentinels,
// transitions, turns, blends, jumps and messages. Every kind derives from `Task`.
//
// Ownership: a task is reference counted (`Resource`); parents hold their children through
// `Resource::Pointer`, and a child's link to its parent is weak (`WeakPtr<Task, 8>`, observing the
// parent's `ISubject` part), so a tree lives as long as its root is held and a child that outlives
// its parent finds its parent link empty. Each kind comes from its own fixed pool (taskpool.h)
// through a class-specific `operator new`/`operator delete`; `Create` functions answer a
// `Resource::Pointer`, empty when no memory could be had.
//
// Evaluation: `Evaluate(dt, pose)` holds a reference on the task while its `EvalPose` writes the
// bones it drives into `pose` (under `Choreographer::Current()->GetBoneMask()`), so a task that
// drops its last outside reference during its own evaluation goes only after it returns. dt is in
// seconds; a null pose advances a task without writing.
//
// Notifications (messages, opcodes, pose changes, rotations, cycle ends, animation durations) climb
// the tree through the parent links to the root, a state iterator, which hands them to the current
// choreographer. A task without a parent drops them.
//
// `Dump` prints a kind and its children for debugging: each line starts with `DumpPrefix`, "<!> "
// and four blanks per level (at most one 512-byte line).
//
// Main thread only.

#include "lib/prism/prism_types.h"
#include "lib/prismanim/bonemask.h"
#include "source/Character/resource.h"
#include "source/scene/observer.h"

namespace Norv {
namespace Character {

class State;
class Skeleton;
class ChoreographerClient;
struct Opcode;
class StateIterator;
class Message;
class Jump;

class Task : public Resource, public ISubject {
public:
    static constexpr unsigned int kNoCorePose = 99;

    Task(State* state, unsigned int substate, Task* parent);
    ~Task() override;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // True while the task must not be cut short.
    virtual bool Busy();
    // EvalPose with a reference held for its length.
    virtual void Evaluate(float dt, float* pose) final;
    virtual void EvalPose(float dt, float* pose);
    virtual float GetAnimDuration();
    virtual COORD3 GetAnimTranslation();
    virtual float GetTotalRootZAxisRotation();
    virtual void Dump(unsigned int depth) = 0;
    virtual void HandleMessage();
    virtual void HandleOpcode(Opcode& op);
    // Sets this task's core pose, then tells the parent.
    virtual void HandlePose(unsigned int pose);
    virtual void HandleRotation(float angle);
    virtual void HandleCycleEnd();
    virtual void HandleAnimDuration(float duration);
    // A child hands its place in this task over to `task` (kinds that hold children).
    virtual void Promote(Resource::Pointer<Task>& task);
    virtual StateIterator* AsIterator();
    virtual Message* AsMessage();
    virtual Jump* AsJump();

    State* GetState() const { return m_state.Get(); }
    // Holds the new state and releases the old; nothing when they are the same.
    void SetState(State* state);
    unsigned int GetSubstate() const { return m_substate; }
    void SetSubstate(unsigned int substate) { m_substate = substate; }
    unsigned int GetCorePose() const { return m_corePose; }
    void SetCorePose(unsigned int pose) { m_corePose = pose; }

    Task* GetParent() const { return m_parent.Get(); }
    // Observes the new parent (none for null).
    void Reparent(Task* parent);
    // The first state iterator above this task, or null.
    StateIterator* ParentIterator() const;

    static void DumpPrefix(unsigned int depth);

protected:
    // The character being evaluated, as the current choreographer gives it (null when there is
    // none): its client, its skeleton, the bone count of its skeleton, and the mask tasks write under.
    static ChoreographerClient* CurrentClient();
    static Skeleton* CurrentSkeleton();
    static int CurrentBoneCount();
    static const PrismAnim::BoneMask* CurrentMask();
    // The skeleton's still pose into the masked bones of `pose` (nothing without a skeleton).
    static void WriteStillPose(float* pose);

private:
    Resource::Pointer<State> m_state;
    unsigned int m_substate;
    WeakPtr<Task, SUBJECT_EVENT_DESTROYED> m_parent;
    unsigned int m_corePose = kNoCorePose;
};

} // namespace Character
} // namespace Norv
