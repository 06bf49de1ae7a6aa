// The state iterator at the root of every task tree.
#include "source/Character/stateiterator.h"

#include "source/Character/choreographer.h"
#include "source/Character/sequence.h"
#include "source/Character/state.h"
#include "source/Character/taskpool.h"
#include "source/Character/transition.h"
#include "source/system/debugmsg.h"

#include <new>

namespace Norv {
namespace Character {

// Keeps one tree of tasks playing and swaps it for another on request. EvalPose rebuilds the held
// tree through Build until it is busy, then evaluates it; Set lays a transition, or a sequence of
// two, over the old and the new tree. Notifications from below pass to a parent or to the current
// choreographer, and through Promote a finished transition gives its place to the task it led to.
// These paths share m_current, which can therefore change while its tree is running.
void* StateIterator::operator new(std::size_t size) noexcept {
    return g_StateIteratorPool.AllocObject(size);
}

void StateIterator::operator delete(void* p, std::size_t) noexcept {
    g_StateIteratorPool.Free(p);
}

Resource::Pointer<StateIterator> StateIterator::Alloc(Resource::Pointer<State>& state, unsigned int substate,
                                                      Task* parent) {
    Resource::Pointer<StateIterator> iterator(new StateIterator(state.Get(), substate, parent));
    if (iterator) iterator->m_current = iterator->Build(state.Get(), substate);
    return iterator;
}

StateIterator::~StateIterator() {
    m_current.Reset();
}

Resource::Pointer<Task> StateIterator::Build(State* state, unsigned int substate) {
    return state ? state->EvalSubstate(substate, this) : Resource::Pointer<Task>();
}

void StateIterator::Set(Resource::Pointer<State>& state, unsigned int substate, float blend) {
    SetState(state.Get());
    Set(substate, blend);
}

void StateIterator::Set(unsigned int substate, float blend) {
    Resource::Pointer<Task> hold(this);
    SetSubstate(substate);
    // Read before Build, so that a pose reported while the new tree is made cannot replace the one
    // the old tree left.
    const unsigned a = GetCorePose();
    Resource::Pointer<Task> next = Build(GetState(), substate);
    const unsigned b = next ? next->GetCorePose() : kNoCorePose;
    Choreographer* choreographer = Choreographer::Current();
    Resource::Pointer<State> authored = choreographer ? choreographer->GetAuthoredTransitionState()
                                                      : Resource::Pointer<State>();
    // With poses 3 and 7 an authored transition is looked for; with 3 and 3, or with kNoCorePose
    // on either side, the plain cross-fade at the end is used.
    if (authored && a != b && a != kNoCorePose && b != kNoCorePose) {
        Resource::Pointer<State> state(GetState());
        Resource::Pointer<Sequence> sequence = Sequence::Create(state, substate, this);
        Resource::Pointer<Task> middle =
            sequence ? authored->FindAuthoredTransition(sequence.Get(), a, b) : Resource::Pointer<Task>();
        if (middle) {
            Resource::Pointer<Transition> into = Transition::Create(sequence.Get(), m_current, middle, blend);
            // Both constructors make themselves the parent of middle, and the later one wins. The
            // link must be set back to the first transition below, or what middle reports while
            // that one plays would climb to the second.
            Resource::Pointer<Transition> outOf = Transition::Create(sequence.Get(), middle, next, blend);
            sequence->AddTask(into);
            sequence->AddTask(outOf);
            // The authored tree plays first, under the first transition.
            middle->Reparent(into.Get());
            m_current = sequence;
            return;
        }
    }
    // Should Create give nothing, m_current is left empty and the next EvalPose builds the new
    // substate directly, without a blend.
    m_current = Transition::Create(this, m_current, next, blend);
}

void StateIterator::EvalPose(float dt, float* pose) {
    Resource::Pointer<Task> hold(m_current);
    // Passes 0 to 10 can each build a tree. Pass 11 still tests the last of them, and only if that
    // one is not busy either does the sentinel take its place.
    for (int rebuilds = 0;; ++rebuilds) {
        if (m_current && m_current->Busy()) break;
        if (rebuilds >= kMaxRebuilds) {
            Resource::Pointer<State> state(GetState());
            m_current = Sentinel::Create(state, GetSubstate(), this);
            break;
        }
        // A finished tree is rebuilt from the substate its root was built for.
        State* state = m_current ? m_current->GetState() : GetState();
        const unsigned substate = m_current ? m_current->GetSubstate() : GetSubstate();
        m_current = Build(state, substate);
    }
    if (m_current) m_current->Evaluate(dt, pose);
}

void StateIterator::Dump(unsigned int depth) {
    DumpPrefix(depth);
    DebugMsg("StateIterator\n");
    if (m_current) m_current->Dump(depth + 1);
}

void StateIterator::HandleMessage() {
    if (Task* parent = GetParent())
        parent->HandleMessage();
    else if (Choreographer* choreographer = Choreographer::Current())
        choreographer->HandleMessage();
}

void StateIterator::HandleOpcode(Opcode& op) {
    if (Task* parent = GetParent())
        parent->HandleOpcode(op);
    else if (Choreographer* choreographer = Choreographer::Current())
        choreographer->HandleOpcode(op);
}

void StateIterator::HandlePose(unsigned int pose) {
    // The pose kept here is the one the next Set compares with that of its new tree.
    SetCorePose(pose);
    if (Task* parent = GetParent()) parent->HandlePose(pose);
}

void StateIterator::HandleRotation(float angle) {
    if (Task* parent = GetParent())
        parent->HandleRotation(angle);
    else if (Choreographer* choreographer = Choreographer::Current())
        choreographer->HandleRotation(angle);
}

void StateIterator::HandleCycleEnd() {
    if (Task* parent = GetParent())
        parent->HandleCycleEnd();
    else if (Choreographer* choreographer = Choreographer::Current())
        choreographer->HandleCycleEnd();
}

void StateIterator::HandleAnimDuration(float duration) {
    if (Task* parent = GetParent())
        parent->HandleAnimDuration(duration);
    else if (Choreographer* choreographer = Choreographer::Current())
        choreographer->HandleAnimDuration(duration);
}

void StateIterator::Promote(Resource::Pointer<Task>& task) {
    // A copy, since the caller's pointer may belong to the tree that the assignment to m_current
    // releases. Reparenting is needed because the task still points at the parent it is leaving.
    Resource::Pointer<Task> promoted = task;
    if (promoted) promoted->Reparent(this);
    m_current = promoted;
}

} // namespace Character
} // namespace Norv
