// The CSG volume: the member tests, the choice of the nearest member and the extents.
#include "source/volume/csg_volume.h"

#include "source/object/hierobject.h"
#include "source/system/debugmsg.h"

#include <cfloat>
#include <new>

// Lets a group of member volumes be tested as one volume. The overloads for a known kind run every
// member through `TestSubVolumes`, which gives each its own record and passes the hits to
// `CheckContacts`, where the nearest is chosen and the caller's record is filled in. Members are
// fetched from the object anew for each test and each extents query, so `Init` has to supply the
// object and the count first; until then nothing can be hit. A test against a volume of unknown
// kind is turned round and given to that volume, unless it is another CSG volume.
IVolume* CCSGVolume::Create() const {
    return new (std::nothrow) CCSGVolume();
}

// The count is the number of slots to visit, empty ones included, not the number of volumes
// present. The object is not owned and is asked again at every test, so it must stay alive as long
// as this volume is used.
void CCSGVolume::Init(int count, CHierObject* object) {
    if (count < 0 || count > MAX_SUB_VOLUMES) {
        DebugMsg("WARNING: CCSGVolume::Init: %d parts, at most %d are tested\n", count, MAX_SUB_VOLUMES);
        // `TestSubVolumes` has arrays of 20 entries indexed by slot, so a larger count would write
        // past them. 25 becomes 20 and -3 becomes 0.
        count = count < 0 ? 0 : MAX_SUB_VOLUMES;
    }
    m_numSubVolumes = count;
    m_pHierObject = object;
}

// Null stands for no object, an empty slot or this volume itself; callers skip the slot in each
// case.
const IVolume* CCSGVolume::GetSubVolume(int index) const {
    const IVolume* member = m_pHierObject ? m_pHierObject->GetSubVolume(index) : nullptr;
    // An object that answers this volume as its own member would test itself without end.
    return member == this ? nullptr : member;
}

template <typename Test>
EClsnState CCSGVolume::TestSubVolumes(const Test& test, CCollision& context, bool findContacts) const {
    // The records are indexed by slot, while the other two arrays are packed by hit. If slots 1
    // and 4 are hit, `indices` starts with 1, 4 and the second hit's record is records[4].
    CCollision records[MAX_SUB_VOLUMES];
    int indices[MAX_SUB_VOLUMES];
    float fractions[MAX_SUB_VOLUMES];
    int hits = 0;
    for (int i = 0; i < m_numSubVolumes; ++i) {
        const IVolume* member = GetSubVolume(i);
        // A member that answers "not handled" is dropped just like one that is apart.
        if (!member || test(*member, records[i]) != CLSN_STATE_CONTACT) continue;
        indices[hits] = i;
        fractions[hits] = records[i].GetFraction();
        ++hits;
    }
    return CheckContacts(indices, fractions, records, hits, context, findContacts);
}

EClsnState CCSGVolume::CheckContacts(const int* indices, const float* fractions, const CCollision* records,
                                     int hitCount, CCollision& context, bool findContacts) const {
    float smallest = FLT_MAX;
    int kept = -1;
    for (int h = 0; h < hitCount; ++h) {
        // The strict comparison lets the lowest slot win a tie: with fractions 0.5, 0.2, 0.2 the
        // hit at position 1 is kept.
        if (fractions[h] < smallest) {
            smallest = fractions[h];
            kept = h;
        }
    }
    if (kept < 0) {
        // A higher state already recorded by an earlier test is left alone, and so are the
        // fraction and the swept bit.
        if (findContacts && context.GetRecordedState() <= CLSN_STATE_NOT_HANDLED)
            context.SetRecordedState(CLSN_STATE_APART);
        return CLSN_STATE_APART;
    }
    const CCollision& nearest = records[indices[kept]];
    context.SetFraction(nearest.GetFraction());
    context.SetSwept(nearest.IsSwept());
    const EClsnState result = nearest.GetRecordedState();
    if (!findContacts) return result;
    for (int h = 0; h < hitCount; ++h) {
        // Exact comparison works because `smallest` is a copy of one of these values. With 0.5,
        // 0.2, 0.2 both hits at 0.2 pass on a contact.
        if (fractions[h] != smallest) continue;
        context.RaiseRecordedState(result);
        const SClsnContact* newest = records[indices[h]].GetContacts();
        if (result != CLSN_STATE_CONTACT || !newest) continue;
        SClsnContact copy = *newest;
        // This is the slot, not the position among the hits: slots 1 and 4 store 1 and 4. It
        // replaces whatever a nested CSG test stored there.
        copy.m_userData2 = u32(indices[h]);
        context.AddContact(copy);
    }
    return result;
}

void CCSGVolume::GetExtents(CVector3& min, CVector3& max) const {
    // The box starts inside out so that the first member's extents replace it entirely.
    min.Set(FLT_MAX, FLT_MAX, FLT_MAX);
    max.Set(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (int i = 0; i < m_numSubVolumes; ++i) {
        const IVolume* member = GetSubVolume(i);
        if (!member) continue;
        // Starting from the union so far means that a member which writes nothing adds nothing.
        CVector3 lo = min;
        CVector3 hi = max;
        member->GetExtents(lo, hi);
        WidenExtents(min, max, lo, hi);
    }
}

// --- dispatch ------------------------------------------------------------------------------------------

EClsnState CCSGVolume::TestCollision(const IVolume& volume, CCollision& context, bool findContacts) const {
    context.SwapOrder();
    // Another CSG volume would hand the test straight back: test member against member instead.
    if (volume.GetKind() == VOLUME_KIND_CSG)
        return TestCollision(static_cast<const CCSGVolume&>(volume), context, findContacts);
    return volume.TestCollision(static_cast<const IVolume&>(*this), context, findContacts);
}

EClsnState CCSGVolume::TestCollision(const CCSGVolume& csg, CCollision& context, bool findContacts) const {
    return TestSubVolumes(
        [&](const IVolume& member, CCollision& record) {
            // The loop runs over this volume's members; the cast makes each member treat the whole
            // other volume as one of unknown kind.
            return member.TestCollision(static_cast<const IVolume&>(csg), record, true);
        },
        context, findContacts);
}

// Members are tested with contacts on even if the caller wants none, because the nearest is chosen
// by fraction and some tests, such as the fiber's against a point, set the fraction only then.
#define CSG_PART_TEST(Kind)                                                                                     \
    EClsnState CCSGVolume::TestCollision(const Kind& other, CCollision& context, bool findContacts) const {     \
        return TestSubVolumes(                                                                                  \
            [&](const IVolume& member, CCollision& record) { return member.TestCollision(other, record, true); }, \
            context, findContacts);                                                                             \
    }

CSG_PART_TEST(CVolBox)
CSG_PART_TEST(CVolSphere)
CSG_PART_TEST(CVolCapsule)
CSG_PART_TEST(CCDBObject)
CSG_PART_TEST(CVolFiber)
CSG_PART_TEST(CAnimatedVolume)
CSG_PART_TEST(CWorldVolume)
CSG_PART_TEST(CVector3)
CSG_PART_TEST(CLine3)
CSG_PART_TEST(CPlane)
CSG_PART_TEST(CTriangle)

#undef CSG_PART_TEST
