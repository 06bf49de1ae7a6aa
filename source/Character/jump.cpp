// Jumps and messages.
#include "source/Character/jump.h"

#include "source/Character/skeleton.h"
#include "source/Character/state.h"
#include "source/Character/stateiterator.h"
#include "source/Character/taskpool.h"
#include "source/system/debugmsg.h"

#include <new>

namespace Norv {
namespace Character {

namespace {

// Immediate jumps being evaluated inside one another: a target whose tree starts with another
// immediate jump is evaluated in the same frame, so a substate that jumps to itself this way would
// never end.
int g_immediateJumpDepth = 0;

// Tasks above a task, counted up to `limit` + 1.
int TasksAboveJump(const Task* task, int limit) {
    int depth = 0;
    for (const Task* t = task->GetParent(); t && depth <= limit; t = t->GetParent())
        ++depth;
    return depth;
}

} // namespace

// --- Jump ----------------------------------------------------------------------------------------

void* Jump::operator new(std::size_t size) noexcept {
    return g_JumpPool.AllocObject(size);
}

void Jump::operator delete(void* p, std::size_t) noexcept {
    g_JumpPool.Free(p);
}

Resource::Pointer<Jump> Jump::Create(Resource::Pointer<State>& state, unsigned int substate, Task* parent,
                                     unsigned int target, unsigned int blendFrames) {
    return Resource::Pointer<Jump>(new Jump(state.Get(), substate, parent, target, blendFrames));
}

Jump::~Jump() {
    m_keeper.Reset();
}

void Jump::Assign(Resource::Pointer<Task>& keeper) {
    m_keeper = keeper;
}

void Jump::EvalPose(float dt, float* pose) {
    if (m_keeper) SetCorePose(m_keeper->GetCorePose());
    if (!m_fired) {
        m_fired = 1;
        StateIterator* iterator = m_blendFrames > 0 ? ParentIterator() : nullptr;
        if (iterator) {
            // The iterator fades from its whole tree, which still holds this jump, to the target.
            iterator->Set(m_target, float(m_blendFrames) * PERIOD);
        } else if (TasksAboveJump(this, kMaxDepth) > kMaxDepth) {
            DebugMsg("Jump: more than %d tasks above the jump to substate %u; it is not taken\n", kMaxDepth, m_target);
        } else if (State* state = GetState()) {
            Task* parent = GetParent();
            Resource::Pointer<Task> next = state->EvalSubstate(m_target, parent);
            if (next) {
                if (parent) parent->Promote(next);
                // Past 10 immediate jumps in a row the target takes over, evaluated from the next frame.
                if (g_immediateJumpDepth < int(State::kMaxJumps)) {
                    ++g_immediateJumpDepth;
                    next->Evaluate(dt, pose);
                    --g_immediateJumpDepth;
                }
                return;
            }
        }
    }
    if (m_keeper) m_keeper->Evaluate(dt, pose);
}

void Jump::Dump(unsigned int depth) {
    DumpPrefix(depth);
    DebugMsg("Jump (to %d)\n", int(m_target));
    if (m_keeper) {
        DumpPrefix(depth);
        DebugMsg("KEEPER:\n");
        m_keeper->Dump(depth + 1);
    }
}

// --- Message -------------------------------------------------------------------------------------

void* Message::operator new(std::size_t size) noexcept {
    return g_MessagePool.AllocObject(size);
}

void Message::operator delete(void* p, std::size_t) noexcept {
    g_MessagePool.Free(p);
}

Resource::Pointer<Message> Message::Create(Resource::Pointer<State>& state, unsigned int substate, Task* parent) {
    return Resource::Pointer<Message>(new Message(state.Get(), substate, parent));
}

Message::~Message() {
    m_keeper.Reset();
}

void Message::Assign(Resource::Pointer<Task>& keeper) {
    m_keeper = keeper;
}

void Message::EvalPose(float, float* pose) {
    if (!m_fired) {
        m_fired = 1;
        if (Task* parent = GetParent()) parent->HandleMessage();
    }
    if (!pose) return;
    if (m_keeper) {
        m_keeper->Evaluate(0.0f, pose);
    } else if (const Skeleton* skeleton = CurrentSkeleton()) {
        skeleton->GetStillPose(pose);
    }
}

void Message::Dump(unsigned int depth) {
    DumpPrefix(depth);
    DebugMsg("Message\n");
    if (m_keeper) m_keeper->Dump(depth + 1);
}

} // namespace Character
} // namespace Norv
