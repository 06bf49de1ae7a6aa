// Collision records, their contacts and the contact pool.
#include "source/volume/collision.h"

#include "source/system/debugmsg.h"
#include "source/volume/volume.h"

#include <cstdio>

// Tests the bounding volumes of two scene nodes against each other and keeps the contacts in
// linked lists drawn from one fixed pool. A test grows both volumes by the skin below, lets node
// A's volume run the pair routine against node B's, then restores the radii. Reporting a contact
// raises the recorded state and moves a pool entry onto the record's list, adding the depth offset
// on the way. An entry is either on the free list or on one record's list, so copying a record
// duplicates its contacts and never shares them.
float LARGEST_MOVE_PER_TICK = 0.15f;

// The array is defined before the pool, so its records are constructed (fourth components 1) before
// the pool links them.
SClsnContact g_aClsnContacts[CCollision::CONTACT_POOL_SIZE];
CCollision::SContactPool CCollision::ms_contactPool(g_aClsnContacts, CCollision::CONTACT_POOL_SIZE);

CCollision::SContactPool::SContactPool(SClsnContact* records, int capacity)
    : m_pFree(nullptr), m_inUse(0), m_capacity(capacity), m_dropped(0) {
    // Linking from the last entry down leaves entry 0 at the head, so a fresh pool hands entries
    // out in array order.
    for (int i = capacity - 1; i >= 0; --i) {
        records[i].m_normal.w = 1.0f;
        records[i].m_point.w = 1.0f;
        records[i].m_pNext = m_pFree;
        m_pFree = &records[i];
    }
}

int CCollision::GetContactsInUse() {
    return ms_contactPool.m_inUse;
}

u32 CCollision::GetDroppedContacts() {
    return ms_contactPool.m_dropped;
}

// --- copying -----------------------------------------------------------------------------------------

CCollision::CCollision(const CCollision& other) {
    // This clears the record's own list first, which works here only because the member defaults
    // have already made that list empty.
    CopyWithoutContacts(other);
    AddContactsOf(other);
}

CCollision& CCollision::operator=(const CCollision& other) {
    // Without this check the copy step would return early and the contacts would then be appended
    // to themselves, doubling the list.
    if (this == &other) return *this;
    CopyWithoutContacts(other);
    AddContactsOf(other);
    return *this;
}

CCollision::~CCollision() {
    ClearContacts();
}

void CCollision::CopyWithoutContacts(const CCollision& other) {
    if (this == &other) return;
    ClearContacts();
    m_pNodeA = other.m_pNodeA;
    m_pNodeB = other.m_pNodeB;
    m_time = other.m_time;
    m_fraction = other.m_fraction;
    m_flags = other.m_flags & FLAG_FIELDS;
    m_recordedState = other.m_recordedState;
    m_depthOffset = other.m_depthOffset;
}

void CCollision::AddContactsOf(const CCollision& other) {
    // The source's depths already include the offset that applied when they were added. Adding it
    // again would turn a depth of -0.1 into 0.2 with an offset of 0.3, so it is held at zero
    // during the copy and then put back for later contacts.
    const float offset = m_depthOffset;
    m_depthOffset = 0.0f;
    // Walk only the contacts the other had on entry: when it is this record, the copies go in front.
    const SClsnContact* contact = other.m_pContacts;
    for (int n = other.m_numContacts; n > 0 && contact; --n, contact = contact->m_pNext)
        AddContact(*contact);
    m_depthOffset = offset;
}

CCollision& CCollision::operator+=(const CCollision& other) {
    m_recordedState = other.m_recordedState;
    if (other.m_time < m_time) m_time = other.m_time;
    if (other.m_fraction < m_fraction) m_fraction = other.m_fraction;
    AddContactsOf(other);
    return *this;
}

// --- contacts ----------------------------------------------------------------------------------------

void CCollision::AddContact(const SClsnContact& contact) {
    SContactPool& pool = ms_contactPool;
    if (pool.m_inUse >= pool.m_capacity || !pool.m_pFree) {
        ++pool.m_dropped;
        return;
    }
    // One link field serves both the free list and the record's list, so the free head must move
    // on before the link is overwritten below.
    SClsnContact* record = pool.m_pFree;
    pool.m_pFree = record->m_pNext;
    ++pool.m_inUse;
    record->m_normal = contact.m_normal;
    record->m_normal.w = 1.0f;
    record->m_point = contact.m_point;
    record->m_point.w = 1.0f;
    record->m_userData = contact.m_userData;
    record->m_userData2 = contact.m_userData2;
    record->m_depth = contact.m_depth + m_depthOffset;
    record->m_pNext = m_pContacts;
    m_pContacts = record;
    ++m_numContacts;
}

void CCollision::RemoveNewestContact() {
    SClsnContact* record = m_pContacts;
    if (!record) return;
    SContactPool& pool = ms_contactPool;
    // The record's head moves to the next older contact before the link is reused for the free
    // list; otherwise the rest of the contacts would be lost.
    m_pContacts = record->m_pNext;
    record->m_pNext = pool.m_pFree;
    pool.m_pFree = record;
    --pool.m_inUse;
    --m_numContacts;
}

void CCollision::ClearContacts() {
    while (m_pContacts)
        RemoveNewestContact();
    m_numContacts = 0;
}

// Without `findContacts` the record is left untouched and the return value is the only result.
// Otherwise the state can only rise: apart, contact, apart reported in turn leaves contact
// recorded.
EClsnState CCollision::Report(EClsnState state, bool findContacts, const CVector3& normal, const CVector3& point,
                              float depth, u32 userData, u32 userData2) {
    if (!findContacts) return state;
    RaiseRecordedState(state);
    if (state == CLSN_STATE_CONTACT) {
        SClsnContact contact;
        contact.m_normal = normal;
        contact.m_point = point;
        contact.m_depth = depth;
        contact.m_userData = userData;
        contact.m_userData2 = userData2;
        AddContact(contact);
    }
    return state;
}

// Contacts already in the list keep their normals, which run from node A to node B, so the
// exchange belongs before any contact is added.
void CCollision::SwapOrder() {
    ISceneNode* a = m_pNodeA;
    m_pNodeA = m_pNodeB;
    m_pNodeB = a;
}

// --- the narrow phase --------------------------------------------------------------------------------

namespace {

// A node for a debug line: its name when it has one, else its address; and its collision id.
void DescribeNode(ISceneNode* node, char* out, size_t size) {
    if (!node) {
        std::snprintf(out, size, "(none)");
        return;
    }
    IMovingSceneNode* moving = node->AsMovingNode();
    const char* name = moving ? moving->GetName() : nullptr;
    if (name)
        std::snprintf(out, size, "\"%s\" (id %d)", name, static_cast<int>(node->GetCollisionId()));
    else
        std::snprintf(out, size, "%p (id %d)", static_cast<void*>(node), static_cast<int>(node->GetCollisionId()));
}

// Grows a volume by the skin; true when it has a radius, so that the skin counts.
bool Inflate(IVolume& volume, float radius) {
    volume.SetRadius(radius + LARGEST_MOVE_PER_TICK);
    return volume.GetRadius() > LARGEST_MOVE_PER_TICK;
}

} // namespace

EClsnState CCollision::Test() {
    const ISceneNode::EVolumeType type = GetVolumeType();
    IVolume* volA = m_pNodeA ? m_pNodeA->GetWorldBoundingVolume(type) : nullptr;
    IVolume* volB = m_pNodeB ? m_pNodeB->GetWorldBoundingVolume(type) : nullptr;
    if (!volA || !volB) {
        // The response table asks for a volume the node does not have: nothing to test.
        char a[96];
        char b[96];
        DescribeNode(m_pNodeA, a, sizeof a);
        DescribeNode(m_pNodeB, b, sizeof b);
        DebugMsg("WARNING: collision of %s and %s not tested: %s has no bounding volume of type %d\n", a, b,
                 volA ? "the second" : (volB ? "the first" : "neither"), static_cast<int>(type));
        // Leaves before either volume has been grown, so there are no radii to restore.
        return CLSN_STATE_NOT_HANDLED;
    }

    // `Reset` keeps the offset, so it must start from zero here or repeated tests would pile up
    // skins.
    m_depthOffset = 0.0f;
    // Both radii are read before either volume grows. If the nodes share one volume of radius 1,
    // it is set to 1.15 twice rather than growing to 1.3, and 1 is what gets restored.
    const float radiusA = volA->GetRadius();
    const float radiusB = volB->GetRadius();
    // A radius of 0 grows to 0.15, which is not above the skin, so that volume adds nothing to the
    // depth offset.
    const bool inflatedA = Inflate(*volA, radiusA);
    const bool inflatedB = Inflate(*volB, radiusB);
    SetFlag(FLAG_A_INFLATED, inflatedA);
    SetFlag(FLAG_B_INFLATED, inflatedB);
    // The offset undoes the growth in reported depths: with both volumes grown it is 0.3, so a
    // measured overlap of -0.25 is stored as 0.05, a gap between the real surfaces.
    if (inflatedA) m_depthOffset += LARGEST_MOVE_PER_TICK;
    if (inflatedB) m_depthOffset += LARGEST_MOVE_PER_TICK;

    EClsnState result;
    if (IsTestOnly()) {
        result = volA->TestCollision(*volB, *this, false);
    } else {
        const EClsnState state = volA->TestCollision(*volB, *this, true);
        // A fiber test sets the swept bit before it knows whether it hits, so a miss has to clear
        // it again.
        if (state == CLSN_STATE_APART) SetSwept(false);
        // Shortens the step to the moment of the hit: 1 tick with a fraction of 0.25 becomes 0.25.
        // The full step is overwritten, and `Reset` does not bring it back.
        if (state == CLSN_STATE_CONTACT && IsSwept()) m_time *= m_fraction;
        result = state < CLSN_STATE_APART ? CLSN_STATE_NOT_HANDLED : state;
    }

    // In reverse order, so that a volume shared by both nodes gets its own radius back.
    volB->SetRadius(radiusB);
    volA->SetRadius(radiusA);
    return result;
}
