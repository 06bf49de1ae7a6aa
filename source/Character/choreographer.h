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
// What is built so far: the client and handler links, the context stack, the bone mask, pose
// modifiers, root motion and the handing on of notifications. States, contexts per partition and
// the evaluation of task trees come with the authored states; until then `EvalPose` produces no
// pose and only reports the elapsed time to the client. Main thread.

#include "platform/types.h"
#include "source/Character/choreographerclient.h"
#include "source/Character/resource.h"
#include "source/Character/skeleton.h"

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

private:
    ChoreographerClient* m_pClient;
    Opcode::Handler* m_pHandler = nullptr;
    PoseModifier* m_pModifiers = nullptr;
    Resource::Pointer<State> m_authoredTransition;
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
