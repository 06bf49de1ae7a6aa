#pragma once
// The choreographer: every animated character owns one, plays authored states on the character's
// skeleton through trees of pooled tasks (task.h) and hands what the trees report (opcodes, pose
// changes, rotations, cycle ends, animation durations, messages) to the character, which it sees
// only through its `ChoreographerClient` and an `Opcode::Handler`.
//
// Tasks, operators and operands reach their character only through `Choreographer::Current()`:
// the top of `ChoreoContext`, a process-wide stack of 32 choreographers that a choreographer pushes
// itself on while it evaluates or sets a state. A push onto a full stack is refused with a message
// (and its pop does nothing); `ChoreoContext::Scope` pushes for the life of an object (tests).
// While a choreographer evaluates a partition it names it with `Skeleton::Partition::SetCurrent`;
// `GetBoneMask` then answers the mask tasks must write under (null: every bone).
//
// States per partition. `SetState("state:substate", ...)` ("::" works as ':') gives a partition
// (null: the whole skeleton) a state: the partition's context is made on the first call (its task
// a state iterator, its message object the task given, enabled, weight 1, or 0 for a partition that
// fades in) and later calls switch its iterator over the blend time, keeping the context's message
// object, flag and weight. An unknown state (or a name over 255 characters) is reported with two
// lines and plays nothing. Contexts are evaluated in `PartitionCompare` order: priority (null counts
// 0), then the partitions' creation serial (in place of their addresses), so a partition of higher
// priority is laid over those below it. `Enable`/`Disable` fade a context in or out (8 a second);
// a context at weight 0 is not evaluated, one between 0 and 1 is blended with the pose under it
// along the shorter arc.
//
// `EvalPose(dt)` (seconds) evaluates every context into `PoseBuffer::Output()`, then, when any
// context produced a pose, runs the pose modifiers (newest first), hands the root motion to the
// client (`ApplyMotion`) and stores the pose into the client's skeleton; the client's
// `UpdateAnimCallback` runs at the end of every call. No allocation happens there. Main thread.

#include "platform/types.h"
#include "source/Character/choreographerclient.h"
#include "source/Character/resource.h"
#include "source/Character/skeleton.h"

#include <map>
#include <vector>

namespace Norv {

// What a choreographer tells when a state it was given raises a message.
class Task {
public:
    virtual void OnMessage() = 0;

protected:
    ~Task() = default;
};

namespace Character {

class State;
class StateIterator;
class Task;

// An instruction carried by an animation at an authored frame (12 bytes in the stored graph).
struct Opcode {
    static constexpr u16 kPoseChange = 0xC811; // argument low half: the core pose

    u16 frame; // at 30 frames per second
    u16 code;
    u16 argLow;
    u16 argHigh;
    u16 arg2;
    u16 pad;

    u32 GetArgument() const { return u32(argHigh) * 65536u + argLow; }

    // The game object's side: true when it handled the opcode.
    class Handler {
    public:
        virtual bool Execute(Opcode& op) = 0;

    protected:
        ~Handler() = default;
    };
};
static_assert(sizeof(Opcode) == 12);

class Choreographer : public Resource {
public:
    // Adjusts the evaluated pose before root motion is taken out. Modifiers run in the reverse
    // order of their addition; the choreographer neither owns nor frees them.
    class PoseModifier {
    public:
        virtual ~PoseModifier() = default;
        virtual void ModifyPose(float dt, float* pose) = 0;

        PoseModifier* m_pNext = nullptr;
    };

    // The names of states and substates are cut at this length (longer ones are not found).
    static constexpr unsigned int kMaxStateName = 255;
    // A full fade takes 1 / kFadeRate seconds.
    static constexpr float kFadeRate = 8.0f;

    struct Context {
        Resource::Pointer<StateIterator> task;
        Norv::Task* messageTask = nullptr;
        int enabled = 1;
        float weight = 1.0f;
    };
    // Priority (a null partition counts 0), then creation serial (null first).
    struct PartitionCompare {
        bool operator()(const Skeleton::Partition* a, const Skeleton::Partition* b) const;
    };

    explicit Choreographer(ChoreographerClient* client);
    ~Choreographer() override;

    virtual void EvalPose(float dt);
    virtual void SetState(const char* name, Norv::Task* task, float blend, const Skeleton::Partition* partition);
    virtual void SetAuthoredTransitionState(const char* name);
    virtual void SetAuthoredTransitionState(Resource::Pointer<State>& state);
    virtual Resource::Pointer<State> GetAuthoredTransitionState();
    virtual ChoreographerClient* GetClient();
    virtual void SetOpcodeHandler(Opcode::Handler* handler);
    virtual void AddPoseModifier(PoseModifier* modifier);
    // Null when no partition is current or the current one is the whole body; else its mask.
    virtual const PrismAnim::BoneMask* GetBoneMask();
    virtual void Enable(Skeleton::Partition* partition);
    virtual void Disable(Skeleton::Partition* partition);

    // The choreographer being evaluated (top of the context stack), or null.
    static Choreographer* Current();

    // Hands the root's translation and heading in the output pose to the client and clears them
    // from the pose (the root keeps its tilt).
    void ApplyMotion();
    void HandleMessage();
    void HandleOpcode(Opcode& op);
    void HandleRotation(float angle);
    void HandleCycleEnd();
    void HandleAnimDuration(float duration);

    Opcode::Handler* GetOpcodeHandler() const { return m_pHandler; }
    PoseModifier* GetPoseModifiers() const { return m_pModifiers; }
    // The context of a partition (null: the whole skeleton's), or null when it has none.
    const Context* GetContext(const Skeleton::Partition* partition) const;
    // The partitions with contexts, in evaluation order.
    std::vector<const Skeleton::Partition*> GetPartitions() const;

private:
    using ContextMap = std::map<const Skeleton::Partition*, Context, PartitionCompare>;

    ChoreographerClient* m_pClient;
    Opcode::Handler* m_pHandler = nullptr;
    PoseModifier* m_pModifiers = nullptr;
    Resource::Pointer<State> m_authoredTransition;
    ContextMap m_contexts;
    Resource::Pointer<Task> m_evaluating;
};

class ChoreoContext {
public:
    static constexpr int kEntries = 32;

    // False (with a message, nothing pushed) when the stack is full.
    static bool Push(Choreographer* choreographer);
    static void Pop();
    static Choreographer* Top();
    static int Depth();

    // Pushes for the life of the object.
    class Scope {
    public:
        explicit Scope(Choreographer* choreographer) : m_pushed(Push(choreographer)) {}
        ~Scope() {
            if (m_pushed) Pop();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        bool m_pushed;
    };
};

} // namespace Character
} // namespace Norv
