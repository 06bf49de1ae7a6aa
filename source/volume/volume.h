#pragma once
// Collision volumes: the shapes behind every collision and visibility test of the scene.
//
// A scene node hands out a local and a world bounding volume; the narrow phase (`CCollision::Test`)
// asks node A's world volume to test itself against node B's; the draw path asks a volume whether it
// can be seen; callers that need an axis-aligned box ask for its extents.
//
// Pair tests. `TestCollision(other, context, findContacts)` is const and answers an `EClsnState`:
// 0 the pair is not handled (nothing was tested), 1 apart, 2 contact. With `findContacts` false a
// test writes nothing into the record, except that segment tests write the record's fraction and
// tests against a fiber set its swept bit. With `findContacts` true it raises the record's recorded
// state to its result (the recorded state only grows) and, for state 2, adds exactly one contact:
// a unit normal from this routine's volume toward the other operand (the zero vector when it has no
// length), a point, a signed depth (negative when the shapes overlap) and user word 0 unless the
// kind says otherwise. With the swept bit set, segment tests answer the first hit along the segment.
//
// Double dispatch. The first volume hands the test to the second volume's overload for its own
// concrete kind, and the concrete pair routine runs. Each routine is written once, on one of the two
// classes; handing a test over means exchanging the record's two nodes (`CCollision::SwapOrder`) and
// then calling the other side's overload for this kind, so that the record always names first the
// node whose volume ran the routine that produced its contacts. A kind answers 0 for a pair that
// no routine handles, and leaves the record untouched.
//
// Every concrete kind also declares `TestCollision` with a `CCSGVolume` (not declared here, so only
// code that holds a concrete kind can call it). `GetKind` tells the concrete kinds apart (the CSG
// volume uses it to recognise another CSG volume).
//
// Volumes are plain values owned by whoever holds them; most are members of scene nodes, which keep
// a local volume and rebuild a world volume from it with `TransformedCopy` when they move. Pair tests
// allocate nothing: temporaries live on the stack, contacts come from the shared pool. Main thread.

#include "lib/system/vmath.h"
#include "platform/types.h"
#include "source/volume/collision.h"

class CDrawContext;
class CVolSphere;
class CVolBox;
class CAnimatedVolume;
class CVolFrustum;
class CWorldVolume;
class CVolFiber;
class CVolCapsule;
class CCSGVolume;
class CCDBObject;
class CCDBVolBox;

// A triangle as the second operand of a pair test: three points (fourth components 1).
class CTriangle {
public:
    CTriangle() = default;
    CTriangle(const CVector3& v0, const CVector3& v1, const CVector3& v2)
        : m_vertex0(v0), m_vertex1(v1), m_vertex2(v2) {}

    CVector3 m_vertex0;
    CVector3 m_vertex1;
    CVector3 m_vertex2;
};

// The concrete kind of a volume.
enum EVolumeKind : s32 {
    VOLUME_KIND_NONE = 0, // not a concrete kind (the interface's own default)
    VOLUME_KIND_SPHERE,
    VOLUME_KIND_BOX,
    VOLUME_KIND_ANIMATED,
    VOLUME_KIND_FRUSTUM,
    VOLUME_KIND_WORLD,
    VOLUME_KIND_FIBER,
    VOLUME_KIND_CAPSULE,
    VOLUME_KIND_CSG,
    VOLUME_KIND_CDB_OBJECT,
    VOLUME_KIND_CDB_BOX,
};

// The interface and the defaults of a volume that takes part in nothing.
class IVolume {
public:
    IVolume() = default;
    IVolume(const IVolume&) = default;
    IVolume& operator=(const IVolume&) = default;
    virtual ~IVolume() = default;

    // A new, unplaced volume of the same kind; null by default.
    virtual IVolume* Create() const { return nullptr; }
    // This volume becomes `source` (of the same kind) moved by `m`; nothing by default.
    virtual void TransformedCopy(const IVolume& source, const CMatrix& m) {
        (void)source;
        (void)m;
    }

    // The entry of the double dispatch, then one overload per operand kind.
    virtual EClsnState TestCollision(const IVolume& volume, CCollision& context, bool findContacts) const {
        return NotHandled(volume, context, findContacts);
    }
    virtual EClsnState TestCollision(const CVolBox& volume, CCollision& context, bool findContacts) const {
        return NotHandled(volume, context, findContacts);
    }
    virtual EClsnState TestCollision(const CVolSphere& volume, CCollision& context, bool findContacts) const {
        return NotHandled(volume, context, findContacts);
    }
    virtual EClsnState TestCollision(const CVolCapsule& volume, CCollision& context, bool findContacts) const {
        return NotHandled(volume, context, findContacts);
    }
    virtual EClsnState TestCollision(const CCDBObject& volume, CCollision& context, bool findContacts) const {
        return NotHandled(volume, context, findContacts);
    }
    virtual EClsnState TestCollision(const CVolFiber& volume, CCollision& context, bool findContacts) const {
        return NotHandled(volume, context, findContacts);
    }
    virtual EClsnState TestCollision(const CAnimatedVolume& volume, CCollision& context, bool findContacts) const {
        return NotHandled(volume, context, findContacts);
    }
    virtual EClsnState TestCollision(const CWorldVolume& volume, CCollision& context, bool findContacts) const {
        return NotHandled(volume, context, findContacts);
    }
    // A point.
    virtual EClsnState TestCollision(const CVector3& point, CCollision& context, bool findContacts) const {
        return NotHandled(point, context, findContacts);
    }
    // A segment.
    virtual EClsnState TestCollision(const CLine3& segment, CCollision& context, bool findContacts) const {
        return NotHandled(segment, context, findContacts);
    }
    virtual EClsnState TestCollision(const CPlane& plane, CCollision& context, bool findContacts) const {
        return NotHandled(plane, context, findContacts);
    }
    virtual EClsnState TestCollision(const CTriangle& triangle, CCollision& context, bool findContacts) const {
        return NotHandled(triangle, context, findContacts);
    }

    // Whether the volume can be seen from the draw context's camera; writes the context's clip mask
    // and screen rectangle as the kind says. False by default.
    virtual bool TestVisibility(CDrawContext& context) const {
        (void)context;
        return false;
    }
    // The axis-aligned box enclosing the volume (x, y and z of both corners); leaves both untouched
    // by default.
    virtual void GetExtents(CVector3& min, CVector3& max) const {
        (void)min;
        (void)max;
    }
    // -1 for a volume without a radius, which ignores `SetRadius`.
    virtual float GetRadius() const { return -1.0f; }
    virtual void SetRadius(float radius) { (void)radius; }

    virtual EVolumeKind GetKind() const { return VOLUME_KIND_NONE; }

protected:
    template <typename T> static EClsnState NotHandled(const T&, CCollision&, bool) {
        return CLSN_STATE_NOT_HANDLED;
    }
};

// `v` scaled to unit length; a vector of length 0 stays the zero vector (a contact normal without a
// direction).
inline CVector3 UnitOrZero(CVector3 v) {
    v.Normalize();
    return v;
}

// Widens the box [min, max] coordinate-wise to take in [lo, hi].
inline void WidenExtents(CVector3& min, CVector3& max, const CVector3& lo, const CVector3& hi) {
    min.Set(lo.x < min.x ? lo.x : min.x, lo.y < min.y ? lo.y : min.y, lo.z < min.z ? lo.z : min.z);
    max.Set(hi.x > max.x ? hi.x : max.x, hi.y > max.y ? hi.y : max.y, hi.z > max.z ? hi.z : max.z);
}

// Hands a test over: exchanges the record's nodes, then runs `other`'s overload for `self`'s kind.
template <typename Self, typename Other>
EClsnState HandOverTest(const Self& self, const Other& other, CCollision& context, bool findContacts) {
    context.SwapOrder();
    return other.TestCollision(self, context, findContacts);
}
