// The choreographer: its links to the character, the context stack, states per partition, the
// evaluation and blending of the partitions, the bone mask, root motion and the notifications from
// the task trees.
#include "source/Character/choreographer.h"

#include "lib/prismanim/quaternion.h"
#include "lib/prismanim/skeleton.h"
#include "source/Character/posebuffer.h"
#include "source/Character/state.h"
#include "source/Character/stateiterator.h"
#include "source/system/debugmsg.h"

#include <cmath>
#include <cstring>

namespace Norv {
namespace Character {

namespace {

struct ContextStack {
    Choreographer* entries[ChoreoContext::kEntries];
    int count = 0;
};
ContextStack g_choreoContext;

// One bone of the pose under a fading partition.
struct SavedBone {
    int bone;
    float sqt[12];
};

// The pose under a partition whose weight lies between 0 and 1 (every bone a pose holds).
struct PartitionSaveArea {
    SavedBone bones[PoseBuffer::kFloats / 12];
    int count = 0;
};

void SaveMaskedBones(PartitionSaveArea& area, const float* pose, const PrismAnim::BoneMask* mask, int boneCount) {
    area.count = 0;
    const int limit = boneCount < int(std::size(area.bones)) ? boneCount : int(std::size(area.bones));
    for (int bone = 0; bone < limit; ++bone) {
        if (!PrismAnim::InMask(mask, bone)) continue;
        SavedBone& saved = area.bones[area.count++];
        saved.bone = bone;
        std::memcpy(saved.sqt, pose + 12 * bone, sizeof saved.sqt);
    }
}

// Every saved bone from its saved record S toward the new record N by w: the rotation along the
// shorter arc, normalised; the translation linearly; the scale stays N's.
void BlendSavedBones(const PartitionSaveArea& area, float* pose, float w) {
    for (int i = 0; i < area.count; ++i) {
        const float* s = area.bones[i].sqt;
        float* n = pose + 12 * area.bones[i].bone;
        const float dot = s[4] * n[4] + s[5] * n[5] + s[6] * n[6] + s[7] * n[7];
        float q[4];
        for (int k = 0; k < 4; ++k)
            q[k] = dot > 0.0f ? s[4 + k] + w * (n[4 + k] - s[4 + k]) : s[4 + k] - w * (n[4 + k] + s[4 + k]);
        const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        const float scale = length > 0.0f ? 1.0f / length : 0.0f;
        for (int k = 0; k < 4; ++k)
            n[4 + k] = length > 0.0f ? q[k] * scale : s[4 + k];
        for (int k = 8; k < 11; ++k)
            n[k] = s[k] + w * (n[k] - s[k]);
    }
}

} // namespace

// --- ChoreoContext -------------------------------------------------------------------------------

bool ChoreoContext::Push(Choreographer* choreographer) {
    if (g_choreoContext.count < kEntries) {
        g_choreoContext.entries[g_choreoContext.count++] = choreographer;
        return true;
    }
    DebugMsg("ChoreoContext: more than %d choreographers nested; not pushed\n", kEntries);
    return false;
}

void ChoreoContext::Pop() {
    if (g_choreoContext.count > 0) --g_choreoContext.count;
}

Choreographer* ChoreoContext::Top() {
    return g_choreoContext.count > 0 ? g_choreoContext.entries[g_choreoContext.count - 1] : nullptr;
}

int ChoreoContext::Depth() {
    return g_choreoContext.count;
}

// --- Choreographer -------------------------------------------------------------------------------

bool Choreographer::PartitionCompare::operator()(const Skeleton::Partition* a, const Skeleton::Partition* b) const {
    const int pa = a ? a->GetPriority() : 0, pb = b ? b->GetPriority() : 0;
    if (pa != pb) return pa < pb;
    return (a ? a->GetSerial() : 0u) < (b ? b->GetSerial() : 0u);
}

Choreographer::Choreographer(ChoreographerClient* client) : m_pClient(client) {}

Choreographer::~Choreographer() {
    m_evaluating.Reset();
    m_contexts.clear();
    m_authoredTransition.Reset();
}

Choreographer* Choreographer::Current() {
    return ChoreoContext::Top();
}

void Choreographer::SetState(const char* name, Norv::Task* task, float blend, const Skeleton::Partition* partition) {
    ChoreoContext::Scope scope(this);
    char copy[kMaxStateName + 1] = "";
    const char* substateName = nullptr;
    const size_t length = name ? strnlen(name, kMaxStateName + 1) : 0;
    Resource::Pointer<State> state;
    if (length <= kMaxStateName) {
        std::memcpy(copy, name, length);
        copy[length] = '\0';
        if (char* colon = std::strchr(copy, ':')) {
            *colon = '\0';
            substateName = colon[1] == ':' ? colon + 2 : colon + 1;
        }
        state = State::Load(copy);
    }
    unsigned substate = 0;
    if (!state) {
        DebugMsg("Choreographer could not find the following state:\n");
        if (length <= kMaxStateName)
            DebugMsg("\t%s\n", copy);
        else
            DebugMsg("\t%.64s... (more than %u characters)\n", name, kMaxStateName);
    } else {
        substate = state->GetSubstateIndex(substateName);
    }

    auto found = m_contexts.find(partition);
    if (found != m_contexts.end()) {
        if (found->second.task) found->second.task->Set(state, substate, blend);
        return;
    }
    Context context;
    context.task = StateIterator::Alloc(state, substate, nullptr);
    context.messageTask = task;
    context.enabled = 1;
    // A partition that fades in starts at weight 0 and reaches 1 in 1 / kFadeRate seconds.
    context.weight = !partition || !partition->GetFadeIn() ? 1.0f : 0.0f;
    m_contexts.emplace(partition, std::move(context));
}

void Choreographer::EvalPose(float dt) {
    ChoreoContext::Scope scope(this);
    const Skeleton::Partition* outer = Skeleton::Partition::GetCurrent();
    ChoreographerClient* client = GetClient();
    Skeleton* skeleton = client ? client->GetSkeleton() : nullptr;
    const PrismAnim::Skeleton* bones = skeleton ? skeleton->GetAnimSkeleton() : nullptr;
    const int boneCount = bones ? bones->GetNumBones() : 0;
    float* pose = PoseBuffer::Output();
    bool produced = false;
    PartitionSaveArea saved;
    for (auto& [key, context] : m_contexts) {
        const Skeleton::Partition* partition = key ? key : skeleton ? &skeleton->GetWholeBody() : nullptr;
        if (context.enabled && context.weight < 1.0f) context.weight += kFadeRate * dt;
        if (!context.enabled && context.weight > 0.0f) context.weight -= kFadeRate * dt;
        if (!(context.weight > 0.0f)) context.weight = 0.0f; // also NaN
        if (context.weight > 1.0f) context.weight = 1.0f;
        if (context.weight == 0.0f || !context.task) continue;
        const bool fading = context.weight < 1.0f;
        if (fading) SaveMaskedBones(saved, pose, partition ? partition->GetMask() : nullptr, boneCount);
        produced = true;
        Skeleton::Partition::SetCurrent(partition);
        m_evaluating = context.task;
        Resource::Pointer<Task> task = m_evaluating;
        task->Evaluate(dt, pose);
        m_evaluating.Reset();
        if (fading) BlendSavedBones(saved, pose, context.weight);
    }
    Skeleton::Partition::SetCurrent(outer);
    if (produced) {
        for (PoseModifier* modifier = m_pModifiers; modifier; modifier = modifier->m_pNext)
            modifier->ModifyPose(dt, pose);
        ApplyMotion();
        if (skeleton) skeleton->StorePose(pose);
    }
    if (client) client->UpdateAnimCallback(dt);
}

void Choreographer::SetAuthoredTransitionState(const char* name) {
    ChoreoContext::Scope scope(this);
    if (!name || !*name) {
        m_authoredTransition.Reset();
        return;
    }
    m_authoredTransition = State::Load(name);
}

void Choreographer::SetAuthoredTransitionState(Resource::Pointer<State>& state) {
    m_authoredTransition = state;
}

Resource::Pointer<State> Choreographer::GetAuthoredTransitionState() {
    return m_authoredTransition;
}

ChoreographerClient* Choreographer::GetClient() {
    return m_pClient;
}

void Choreographer::SetOpcodeHandler(Opcode::Handler* handler) {
    m_pHandler = handler;
}

void Choreographer::AddPoseModifier(PoseModifier* modifier) {
    if (!modifier) return;
    modifier->m_pNext = m_pModifiers;
    m_pModifiers = modifier;
}

const PrismAnim::BoneMask* Choreographer::GetBoneMask() {
    const Skeleton::Partition* current = Skeleton::Partition::GetCurrent();
    if (!current) return nullptr;
    ChoreographerClient* client = GetClient();
    const Skeleton* skeleton = client ? client->GetSkeleton() : nullptr;
    if (skeleton && *current == skeleton->GetWholeBody()) return nullptr;
    return current->GetMask();
}

void Choreographer::Enable(Skeleton::Partition* partition) {
    auto found = m_contexts.find(partition);
    if (found != m_contexts.end()) found->second.enabled = 1;
}

void Choreographer::Disable(Skeleton::Partition* partition) {
    auto found = m_contexts.find(partition);
    if (found != m_contexts.end()) found->second.enabled = 0;
}

const Choreographer::Context* Choreographer::GetContext(const Skeleton::Partition* partition) const {
    auto found = m_contexts.find(partition);
    return found == m_contexts.end() ? nullptr : &found->second;
}

std::vector<const Skeleton::Partition*> Choreographer::GetPartitions() const {
    std::vector<const Skeleton::Partition*> partitions;
    for (const auto& entry : m_contexts)
        partitions.push_back(entry.first);
    return partitions;
}

void Choreographer::ApplyMotion() {
    ChoreographerClient* client = GetClient();
    if (!client) return;
    const Skeleton* skeleton = client->GetSkeleton();
    const int root = skeleton ? skeleton->GetJointIndex(Skeleton::JOINT_ROOT) : 0;
    float* sqt = PoseBuffer::Output() + 12 * root;
    const PrismAnim::COORD4 q = {sqt[4], sqt[5], sqt[6], sqt[7]};
    // The unit x axis rotated by q: its first column of the rotation matrix.
    const float vx = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    const float vy = 2.0f * (q.x * q.y + q.w * q.z);
    const float heading = atan2f(vy, vx);
    client->MoveTo(COORD3{sqt[8], sqt[9], sqt[10]}, heading);
    sqt[8] = sqt[9] = sqt[10] = 0.0f;
    const PrismAnim::COORD4 r = {0.0f, 0.0f, sinf(-heading * 0.5f), cosf(-heading * 0.5f)};
    const PrismAnim::COORD4 out = PrismAnim::QuatMul(q, r);
    sqt[4] = out.x;
    sqt[5] = out.y;
    sqt[6] = out.z;
    sqt[7] = out.w;
}

void Choreographer::HandleMessage() {
    for (auto& entry : m_contexts)
        if (entry.second.task && entry.second.task.Get() == m_evaluating.Get() && entry.second.messageTask)
            entry.second.messageTask->OnMessage();
}

void Choreographer::HandleOpcode(Opcode& op) {
    if (m_pHandler) m_pHandler->Execute(op);
}

void Choreographer::HandleRotation(float angle) {
    if (ChoreographerClient* client = GetClient()) client->SetRotation(angle);
}

void Choreographer::HandleCycleEnd() {
    if (ChoreographerClient* client = GetClient()) client->OnCycleEnd();
}

void Choreographer::HandleAnimDuration(float duration) {
    if (ChoreographerClient* client = GetClient()) client->StartAnimCallback(duration);
}

} // namespace Character
} // namespace Norv
