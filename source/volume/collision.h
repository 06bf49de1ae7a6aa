#pragma once
// Collision records: the result of testing the bounding volumes of two scene nodes, with the contact
// points the test found.
//
// The scene's broad phase fills in a record's two nodes, the step time and the bounding-volume type
// (from the response table, collisiontable.h), calls `Test()`, keeps the records that found contact
// and hands them to both nodes' `OnCollision` and to the constraint solver. The volume pair tests
// (volume.h) write the contacts. After a test, node A is the node whose volume ran the routine that
// made the contacts: a routine that hands a test over to the other volume exchanges the two nodes
// first (`SwapOrder`).
//
// A contact: unit normal from node A's volume toward node B's, world point, signed depth (negative
// when the shapes overlap) to which the record's depth offset is added when the contact is added,
// and two user words (what the test knows of the surface it hit).
//
// `Test()` grows both volumes by the skin `LARGEST_MOVE_PER_TICK` and adds the skin to the depth
// offset for each volume that has a radius, so contacts carry the distance between the real
// surfaces: negative for overlap, positive (up to the skin) for surfaces that are near but apart.
// A node with a table entry but no volume of the record's type is reported and the test answers 0.
//
// Contacts come from one pool of 300 (`g_aClsnContacts`); a record returns its contacts when it is
// destroyed, assigned or cleared. When the pool is exhausted `AddContact` drops the contact silently
// (the record's state and time are still set); the drops are counted for tests and debug output.
// Nothing here allocates. Main thread only: the pool is one global.

#include "lib/system/vmath.h"
#include "platform/types.h"
#include "source/scene/scenenode.h"

class IVolume;

// What a volume pair test found.
enum EClsnState : s32 {
    CLSN_STATE_NOT_HANDLED = 0, // the pair of volume kinds is not handled: nothing was tested
    CLSN_STATE_APART = 1,       // no contact
    CLSN_STATE_CONTACT = 2,     // touching or overlapping
};

// The skin by which `Test()` grows both volumes: the largest distance a node is expected to move in
// one tick, in world units.
extern float LARGEST_MOVE_PER_TICK;

struct SClsnContact {
    CVector3 m_normal; // unit vector from node A's volume toward node B's (zero when unknown)
    CVector3 m_point;  // world space
    float m_depth = 0.0f;
    // What the test knows of the surface: the address of a collision-database triangle record, or a
    // small number (a hit location); 0 when nothing. Addresses fit 32 bits in this program.
    u32 m_userData = 0;
    // A collision-database object's address or the index of a hierarchy part; 0 when nothing.
    u32 m_userData2 = 0;
    SClsnContact* m_pNext = nullptr; // the next older contact of the record, or the next free one

    // A user word holding an address, and the address a user word holds.
    static u32 UserWord(const void* p) { return ptr32<const void>(p).word(); }
    template <typename T> static T* UserPointer(u32 word) { return ptr32<T>::from_word(word).get(); }
};

class CCollision {
public:
    static constexpr int CONTACT_POOL_SIZE = 300;

    // The flag word's fields; bits 0 to 25 are not used.
    static constexpr u32 FLAG_SWEPT = 1u << 31;     // a swept path (segment, fiber) and its fraction
    static constexpr u32 FLAG_TEST_ONLY = 1u << 30; // `Test()` asks for no contacts
    static constexpr int VOLUME_TYPE_SHIFT = 28;    // bits 28-29: the bounding-volume type tested
    static constexpr u32 VOLUME_TYPE_MASK = 3u << VOLUME_TYPE_SHIFT;
    static constexpr u32 FLAG_A_INFLATED = 1u << 27; // `Test()` grew node A's volume by the skin
    static constexpr u32 FLAG_B_INFLATED = 1u << 26;
    static constexpr u32 FLAG_FIELDS = 0xFC000000u;

    // No nodes, time -1, fraction 1, flags clear, depth offset 0, recorded state 0, no contacts.
    CCollision() = default;
    // Nodes, time, fraction, the flag fields and the recorded state; then copies of the other's
    // contacts with their depths unchanged (the copied list is in the reverse order of the other's);
    // then the other's depth offset.
    CCollision(const CCollision& other);
    // The same after returning this record's contacts to the pool; assigning a record to itself
    // does nothing.
    CCollision& operator=(const CCollision& other);
    ~CCollision();

    // Merges another test's result: its recorded state, the smaller time and the smaller fraction,
    // and copies of its contacts with their depths unchanged.
    CCollision& operator+=(const CCollision& other);

    // Adds a contact at the head of the list with the depth offset added, when the pool has a free
    // record; otherwise the contact is dropped (and counted).
    void AddContact(const SClsnContact& contact);
    void ClearContacts();
    // Ready for another test of the same pair: fraction 1, no recorded state, no contacts (they go
    // back to the pool); nodes, time, flags and depth offset stay.
    void Reset() {
        m_fraction = 1.0f;
        m_recordedState = CLSN_STATE_NOT_HANDLED;
        ClearContacts();
    }
    // Returns the newest contact (the head of the list) to the pool; nothing when there is none.
    void RemoveNewestContact();
    // Exchanges node A and node B.
    void SwapOrder();
    // Grows both volumes by the skin, tests node A's world bounding volume of the record's type
    // against node B's, and puts the radii back; see Test in collision.cpp.
    EClsnState Test();

    // What every pair routine does last: with `findContacts`, raises the recorded state to `state`
    // and, for a contact, adds one with these values. Returns `state`.
    EClsnState Report(EClsnState state, bool findContacts, const CVector3& normal, const CVector3& point,
                      float depth, u32 userData = 0, u32 userData2 = 0);

    // This record becomes a copy of the other without its contacts (this record's are returned).
    void CopyWithoutContacts(const CCollision& other);

    ISceneNode* GetNodeA() const { return m_pNodeA; }
    ISceneNode* GetNodeB() const { return m_pNodeB; }
    void SetNodes(ISceneNode* a, ISceneNode* b) {
        m_pNodeA = a;
        m_pNodeB = b;
    }
    // Ticks: the length of the step tested; after a swept hit, the time of the hit within the step.
    float GetTime() const { return m_time; }
    void SetTime(float ticks) { m_time = ticks; }
    // Where along a swept path the first hit lies, 0 to 1.
    float GetFraction() const { return m_fraction; }
    void SetFraction(float fraction) { m_fraction = fraction; }

    u32 GetFlags() const { return m_flags; }
    bool IsSwept() const { return (m_flags & FLAG_SWEPT) != 0; }
    void SetSwept(bool on) { SetFlag(FLAG_SWEPT, on); }
    bool IsTestOnly() const { return (m_flags & FLAG_TEST_ONLY) != 0; }
    void SetTestOnly(bool on) { SetFlag(FLAG_TEST_ONLY, on); }
    bool IsAInflated() const { return (m_flags & FLAG_A_INFLATED) != 0; }
    bool IsBInflated() const { return (m_flags & FLAG_B_INFLATED) != 0; }
    ISceneNode::EVolumeType GetVolumeType() const {
        return static_cast<ISceneNode::EVolumeType>((m_flags & VOLUME_TYPE_MASK) >> VOLUME_TYPE_SHIFT);
    }
    // Types 0 to 2 (the field has two bits).
    void SetVolumeType(ISceneNode::EVolumeType type) {
        m_flags = (m_flags & ~VOLUME_TYPE_MASK) | ((static_cast<u32>(type) << VOLUME_TYPE_SHIFT) & VOLUME_TYPE_MASK);
    }

    float GetDepthOffset() const { return m_depthOffset; }
    void SetDepthOffset(float offset) { m_depthOffset = offset; }

    // The highest state any pair test reported while contacts were gathered.
    EClsnState GetRecordedState() const { return m_recordedState; }
    void SetRecordedState(EClsnState state) { m_recordedState = state; }
    void RaiseRecordedState(EClsnState state) {
        if (state > m_recordedState) m_recordedState = state;
    }

    // The newest contact; each links to the next older one.
    const SClsnContact* GetContacts() const { return m_pContacts; }
    SClsnContact* GetContacts() { return m_pContacts; }
    int GetNumContacts() const { return m_numContacts; }

    // The pool: contacts in use by all records, and contacts dropped since program start because
    // the pool was exhausted.
    static int GetContactsInUse();
    static u32 GetDroppedContacts();

private:
    struct SContactPool {
        SContactPool(SClsnContact* records, int capacity);
        SClsnContact* m_pFree;
        int m_inUse;
        int m_capacity;
        u32 m_dropped;
    };

    void SetFlag(u32 flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }
    // Adds copies of the other's contacts with the depth offset held at 0.
    void AddContactsOf(const CCollision& other);

    ISceneNode* m_pNodeA = nullptr;
    ISceneNode* m_pNodeB = nullptr;
    float m_time = -1.0f;
    float m_fraction = 1.0f;
    u32 m_flags = 0;
    float m_depthOffset = 0.0f;
    EClsnState m_recordedState = CLSN_STATE_NOT_HANDLED;
    SClsnContact* m_pContacts = nullptr;
    int m_numContacts = 0;

    static SContactPool ms_contactPool;
};

extern SClsnContact g_aClsnContacts[CCollision::CONTACT_POOL_SIZE];
