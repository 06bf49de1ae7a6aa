// The choreographer's links to its character, the context stack, the bone mask, root motion and
// the notifications from the task trees.
#include "source/Character/choreographer.h"

#include "lib/prismanim/quaternion.h"
#include "source/Character/posebuffer.h"
#include "source/Character/state.h"
#include "source/system/debugmsg.h"

#include <cmath>

namespace Norv {
namespace Character {

namespace {

// Connects the animation code to the character it is working for. A global stack names the
// choreographer at work, so code deep in a task tree can find it without being handed a pointer.
// Reports from the trees are passed on to the client or the opcode handler, and are dropped when
// that link is null. Root motion goes the same way: it is read from the output pose, given to the
// client and removed from the pose.
struct ContextStack {
    Choreographer* entries[ChoreoContext::kEntries];
    int count = 0;
};
ContextStack g_choreoContext;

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
    // An extra pop on an empty stack does nothing, so the count cannot become negative.
    if (g_choreoContext.count > 0) --g_choreoContext.count;
}

Choreographer* ChoreoContext::Top() {
    return g_choreoContext.count > 0 ? g_choreoContext.entries[g_choreoContext.count - 1] : nullptr;
}

int ChoreoContext::Depth() {
    return g_choreoContext.count;
}

// --- Choreographer -------------------------------------------------------------------------------

Choreographer::Choreographer(ChoreographerClient* client) : m_pClient(client) {}

Choreographer::~Choreographer() = default;

Choreographer* Choreographer::Current() {
    return ChoreoContext::Top();
}

void Choreographer::EvalPose(float dt) {
    // Makes this choreographer the current one during the callback; the scope's destructor
    // restores the previous one on return.
    ChoreoContext::Scope scope(this);
    if (ChoreographerClient* client = GetClient()) client->UpdateAnimCallback(dt);
}

// Reports the name as not found and changes nothing; the other arguments are ignored.
void Choreographer::SetState(const char* name, Norv::Task*, float, const Skeleton::Partition*) {
    DebugMsg("Choreographer could not find the following state:\n");
    DebugMsg("\t%s\n", name ? name : "");
}

// Whatever name is passed, the stored transition state is released and none is set.
void Choreographer::SetAuthoredTransitionState(const char*) {
    m_authoredTransition.Reset();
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
    // Inserts at the head: adding A and then B gives the list B, A. The link sits in the modifier
    // itself, so a modifier can be on one list at a time, and it must outlive its use here.
    modifier->m_pNext = m_pModifiers;
    m_pModifiers = modifier;
}

const PrismAnim::BoneMask* Choreographer::GetBoneMask() {
    const Skeleton::Partition* current = Skeleton::Partition::GetCurrent();
    if (!current) return nullptr;
    ChoreographerClient* client = GetClient();
    const Skeleton* skeleton = client ? client->GetSkeleton() : nullptr;
    // The whole body is answered with null rather than a mask, so callers treat both cases without
    // a partition limit alike.
    if (skeleton && *current == skeleton->GetWholeBody()) return nullptr;
    return current->GetMask();
}

void Choreographer::Enable(Skeleton::Partition*) {}

void Choreographer::Disable(Skeleton::Partition*) {}

void Choreographer::ApplyMotion() {
    ChoreographerClient* client = GetClient();
    if (!client) return;
    const Skeleton* skeleton = client->GetSkeleton();
    // Without a skeleton, bone 0 is taken as the root.
    const int root = skeleton ? skeleton->GetJointIndex(Skeleton::JOINT_ROOT) : 0;
    float* sqt = PoseBuffer::Output() + 12 * root;
    const PrismAnim::COORD4 q = {sqt[4], sqt[5], sqt[6], sqt[7]};
    // The unit x axis rotated by q: its first column of the rotation matrix.
    const float vx = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    const float vy = 2.0f * (q.x * q.y + q.w * q.z);
    // Heading is the direction of the rotated x axis in the xy plane. For q = (0, 0, 0.7071,
    // 0.7071), vx is 0 and vy is 1, giving a quarter turn.
    const float heading = atan2f(vy, vx);
    // The client must receive the translation before the next line zeroes it; otherwise the
    // movement would be lost.
    client->MoveTo(COORD3{sqt[8], sqt[9], sqt[10]}, heading);
    sqt[8] = sqt[9] = sqt[10] = 0.0f;
    // A turn by -heading about z, built from the half angle as quaternions require. For the
    // quarter turn above it is (0, 0, -0.7071, 0.7071), and the product with q is the identity.
    const PrismAnim::COORD4 r = {0.0f, 0.0f, sinf(-heading * 0.5f), cosf(-heading * 0.5f)};
    const PrismAnim::COORD4 out = PrismAnim::QuatMul(q, r);
    sqt[4] = out.x;
    sqt[5] = out.y;
    sqt[6] = out.z;
    sqt[7] = out.w;
}

void Choreographer::HandleMessage() {}

void Choreographer::HandleOpcode(Opcode& op) {
    // With no handler set the opcode is discarded, and the handler's answer is not passed back.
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
