// The task base: state, parent link, core pose, evaluation and the notifications up the tree.
#include "source/Character/task.h"

#include "lib/prismanim/skeleton.h"
#include "source/Character/choreographer.h"
#include "source/Character/state.h"
#include "source/system/debugmsg.h"

#include <cstring>

namespace Norv {
namespace Character {

// Supplies the defaults that task kinds override: a plain task is never busy, writes no pose,
// answers zero for its durations and movement, and hands notifications to its parent. Evaluate is
// the fixed entry around the overridable EvalPose. The static helpers reach the character through
// the current choreographer at the moment of the call, so they answer null or zero when there is
// none.
Task::Task(State* state, unsigned int substate, Task* parent) : m_state(state), m_substate(substate) {
    if (parent) m_parent = parent;
}

Task::~Task() = default;

bool Task::Busy() {
    return false;
}

void Task::Evaluate(float dt, float* pose) {
    Resource::Pointer<Task> hold(this);
    EvalPose(dt, pose);
}

void Task::EvalPose(float, float*) {}

float Task::GetAnimDuration() {
    return 0.0f;
}

COORD3 Task::GetAnimTranslation() {
    return COORD3{0.0f, 0.0f, 0.0f};
}

float Task::GetTotalRootZAxisRotation() {
    return 0.0f;
}

void Task::HandleMessage() {
    if (Task* parent = GetParent()) parent->HandleMessage();
}

void Task::HandleOpcode(Opcode& op) {
    if (Task* parent = GetParent()) parent->HandleOpcode(op);
}

void Task::HandlePose(unsigned int pose) {
    // Stored before the climb, so each task that lets the pose through remembers the last one
    // reported from below it.
    m_corePose = pose;
    if (Task* parent = GetParent()) parent->HandlePose(pose);
}

void Task::HandleRotation(float angle) {
    if (Task* parent = GetParent()) parent->HandleRotation(angle);
}

void Task::HandleCycleEnd() {
    if (Task* parent = GetParent()) parent->HandleCycleEnd();
}

void Task::HandleAnimDuration(float duration) {
    if (Task* parent = GetParent()) parent->HandleAnimDuration(duration);
}

// A kind that keeps this default leaves its children in place; a finished transition under it
// stays and goes on playing its next task.
void Task::Promote(Resource::Pointer<Task>&) {}

StateIterator* Task::AsIterator() {
    return nullptr;
}

Message* Task::AsMessage() {
    return nullptr;
}

Jump* Task::AsJump() {
    return nullptr;
}

void Task::SetState(State* state) {
    if (state != m_state.Get()) m_state = state;
}

void Task::Reparent(Task* parent) {
    m_parent = parent;
}

StateIterator* Task::ParentIterator() const {
    // The walk starts at the parent, so a state iterator asking this gets the one above it, not
    // itself.
    for (Task* t = GetParent(); t; t = t->GetParent())
        if (StateIterator* iterator = t->AsIterator()) return iterator;
    return nullptr;
}

ChoreographerClient* Task::CurrentClient() {
    Choreographer* choreographer = Choreographer::Current();
    return choreographer ? choreographer->GetClient() : nullptr;
}

Skeleton* Task::CurrentSkeleton() {
    ChoreographerClient* client = CurrentClient();
    return client ? client->GetSkeleton() : nullptr;
}

int Task::CurrentBoneCount() {
    const Skeleton* skeleton = CurrentSkeleton();
    const PrismAnim::Skeleton* bones = skeleton ? skeleton->GetAnimSkeleton() : nullptr;
    // Zero lets callers loop over the bones without testing for a skeleton first.
    return bones ? bones->GetNumBones() : 0;
}

const PrismAnim::BoneMask* Task::CurrentMask() {
    Choreographer* choreographer = Choreographer::Current();
    return choreographer ? choreographer->GetBoneMask() : nullptr;
}

void Task::WriteStillPose(float* pose) {
    const Skeleton* skeleton = CurrentSkeleton();
    const PrismAnim::Skeleton* bones = skeleton ? skeleton->GetAnimSkeleton() : nullptr;
    if (bones && pose) bones->GetStillPose(pose, CurrentMask());
}

void Task::DumpPrefix(unsigned int depth) {
    char line[512];
    // The 5 covers the prefix and the terminator: (512 - 5) / 4 gives 126 levels, which puts the
    // terminator at index 508, inside the line.
    constexpr unsigned kMaxDepth = (sizeof line - 5) / 4;
    if (depth > kMaxDepth) depth = kMaxDepth;
    std::memcpy(line, "<!> ", 4);
    std::memset(line + 4, ' ', 4 * size_t(depth));
    line[4 + 4 * depth] = '\0';
    DebugMsg("%s", line);
}

} // namespace Character
} // namespace Norv
