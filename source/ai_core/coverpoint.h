#pragma once
// Cover points: placed level triggers (triggerobject.h) that mark where a soldier can hide from a
// threat. `CCoverPoint` is a handle on one such trigger and adds the cover logic to it; it owns
// nothing and is copied by value. The cover-point behaviour registers, chooses, occupies and leaves
// them; a script built-in invalidates one.
//
// Run-time flags live in the low 16 bits of the trigger's flag word (bit 0 occupied, bit 1 invalid,
// bit 2 out of area); the high bits belong to the trigger table and are never touched here.
// "Style", "Team" and "AutoAdjustToGround" are read by name; for flexible triggers each field's
// place is looked up once per class format (two classes may lay their fields out differently) and
// read through the record's bounds check, so a short record reads 0.
//
// The facing is the forward axis (second row) of the trigger's matrix: it points from the spot
// towards where the threat is expected. Styles set where the soldier stands and where he peeks:
//   0 (and any unknown value), 6 and above   the marker; peeks along the facing
//   1   marker - 0.275 facing + 0.25 (fy, -fx, fz); peeks to (-fy, fx, fz)
//   2   marker - 0.275 facing + 0.25 (-fy, fx, fz); peeks to (fy, -fx, fz)
//   3   one facing behind the marker; peeks straight up
//   4, 5 the marker; peeks straight up
//
// `FixHeight` settles an auto-adjusting marker onto the ground below it (between 0.1 and 1.0 above)
// or under the ceiling just above it, through the AI's environment distance test, and reports the
// change through `AI::Log`. Main thread.

#include "lib/system/vmath.h"
#include "platform/types.h"

class CAIObject;
class TriggerObject;

// cos 30 degrees: a threat at most this far off the facing is covered.
extern const float cosCoverPointEffectiveAngle;

constexpr u32 COVERPOINT_OCCUPIED = 1;
constexpr u32 COVERPOINT_INVALID = 2;
constexpr u32 COVERPOINT_OUT_OF_AREA = 4;
constexpr u32 COVERPOINT_FLAG_MASK = 0xFFFF;

class CCoverPoint {
public:
    explicit CCoverPoint(TriggerObject* trigger) : m_pTrigger(trigger) {}
    TriggerObject* GetTrigger() const { return m_pTrigger; }

    void InitFlags();
    bool IsOccupied() const { return (Flags() & COVERPOINT_OCCUPIED) != 0; }
    bool IsValid() const { return (Flags() & COVERPOINT_INVALID) == 0; }
    bool IsAvailable() const { return (Flags() & COVERPOINT_FLAG_MASK) == 0; }
    // False (nothing changes) when already occupied.
    bool FlagAsOccupied();
    void FlagAsUnoccupied();
    void SetOutOfArea(bool out);
    void Invalidate();

    int GetStyle() const;
    int Team() const;
    bool AutoAdjustToGround() const;
    int GetID() const;
    void GetDirectionVector(CVector3& out) const;
    void GetPosition(CVector3& out) const;
    // The stand position of the style; answers the style.
    int GetModifiedPosition(CVector3& out) const;
    // The stand position + 0.8 x the peek direction, 1.0 up.
    CVector3 GetPeekLocation() const;
    // Whether a player stands within 3.0 of `p`: in co-op either player, otherwise player 0 alone.
    static bool IsBlocked(const CVector3& p);
    // Whether a soldier at `spot` is hidden from `threat` here: the threat at least 5 ground units
    // away and at most 30 degrees off the facing; with `self`, no other AI object (but self's own
    // non-zero team) within 5 of self, within 5 of the spot, nearer the spot than self, or behind
    // the cover within 10.
    bool ProvidesCover(const CVector3& spot, const CVector3* threat, const CAIObject* self) const;
    // Only with "AutoAdjustToGround": see above.
    void FixHeight();

    // Forgets the field places learnt per class format (the property data changed).
    static void ResetFieldCache();

private:
    u32 Flags() const;
    void SetFlags(u32 lowBits);
    int ReadInt(int field) const;

    TriggerObject* m_pTrigger;
};
