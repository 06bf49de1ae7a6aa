// Cover points: flags, styles, the cover test and the height correction.
#include "source/ai_core/coverpoint.h"

#include "source/ai_core/ai.h"
#include "source/ai_core/aifilter.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/flexprop.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/playerobject.h"
#include "source/scene/scene.h"

#include <cmath>
#include <map>

// Reads and writes a cover point's state through its trigger, works out where a soldier stands and
// peeks, and tests whether a spot hides him from a threat. The state lives in the trigger's flag
// word, so copies of a handle on the same trigger see each other's changes. Style, team and ground
// adjustment go through ReadInt, which shares one table of field places between all handles;
// ResetFieldCache must empty it when the property data changes. GetPeekLocation builds on
// GetModifiedPosition, which builds on the marker's position, facing and style.
const float cosCoverPointEffectiveAngle = std::cos(0.5235988f);

namespace coverpoint {

constexpr float kSideOffset = 0.275f;
constexpr float kSideShift = 0.275f * 0.9090909f; // 0.25
constexpr float kPeekDistance = 0.8f;
constexpr float kPeekHeight = 1.0f;
constexpr float kBlockedDistance = 3.0f;
constexpr float kNearSquared = 25.0f;    // 5 units
constexpr float kBehindSquared = 100.0f; // 10 units
constexpr float kProbeHalf = 100.0f;
constexpr float kEdgeRounding = 1e-6f;
constexpr float kLowest = 0.1f, kHighest = 1.0f, kSpare = 0.01f;

enum Field { STYLE, TEAM, AUTO_ADJUST, FIELDS };
const char* const kFieldNames[FIELDS] = {"Style", "Team", "AutoAdjustToGround"};

struct Places {
    int offset[FIELDS];
};

// Field places by class format: each class lays its fields out its own way.
std::map<const FlexPropClassFormat*, Places>& places() {
    // Built on first use. The keys are bare pointers, so an entry kept after its class format is
    // gone could match a new format at the same address.
    static std::map<const FlexPropClassFormat*, Places> map;
    return map;
}

} // namespace coverpoint

void CCoverPoint::ResetFieldCache() {
    coverpoint::places().clear();
}

u32 CCoverPoint::Flags() const {
    return m_pTrigger ? m_pTrigger->m_uFlags : 0;
}

// Callers may pass the whole flag word: the mask drops its high bits and keeps the trigger's own.
// With a null trigger the write is dropped.
void CCoverPoint::SetFlags(u32 lowBits) {
    if (m_pTrigger)
        m_pTrigger->m_uFlags = (m_pTrigger->m_uFlags & ~COVERPOINT_FLAG_MASK) | (lowBits & COVERPOINT_FLAG_MASK);
}

void CCoverPoint::InitFlags() {
    SetFlags(0);
}

// Without a trigger the flags read 0, so this returns true although nothing is stored.
bool CCoverPoint::FlagAsOccupied() {
    if (IsOccupied()) return false;
    SetFlags(Flags() | COVERPOINT_OCCUPIED);
    return true;
}

void CCoverPoint::FlagAsUnoccupied() {
    SetFlags(Flags() & ~COVERPOINT_OCCUPIED);
}

void CCoverPoint::SetOutOfArea(bool out) {
    SetFlags(out ? Flags() | COVERPOINT_OUT_OF_AREA : Flags() & ~COVERPOINT_OUT_OF_AREA);
}

void CCoverPoint::Invalidate() {
    SetFlags(Flags() | COVERPOINT_INVALID);
}

// Without a flex record the value is read by name on each call. Otherwise the first read for a
// class format looks up all three places, and later reads go straight to the offset.
int CCoverPoint::ReadInt(int field) const {
    using namespace coverpoint;
    if (!m_pTrigger) return 0;
    const FlexPropRecord* record = m_pTrigger->Flex();
    if (!record) return m_pTrigger->GetInt(kFieldNames[field]);
    const FlexPropClassFormat* cls = record->cls.get();
    auto it = places().find(cls);
    if (it == places().end()) {
        Places found;
        for (int f = 0; f < FIELDS; ++f) {
            found.offset[f] = m_pTrigger->GetFieldOffset(kFieldNames[f]);
            // A missing field reports itself once, through the ordinary read.
            if (found.offset[f] < 0) (void)m_pTrigger->GetInt(kFieldNames[f]);
        }
        // Missing fields are stored too, with their negative offset, so later reads return 0
        // without another lookup or report.
        it = places().emplace(cls, found).first;
    }
    const int offset = it->second.offset[field];
    if (offset < 0) return 0;
    const u32* word = m_pTrigger->GetData(offset);
    return word ? static_cast<int>(*word) : 0;
}

int CCoverPoint::GetStyle() const {
    return ReadInt(coverpoint::STYLE);
}

int CCoverPoint::Team() const {
    return ReadInt(coverpoint::TEAM);
}

bool CCoverPoint::AutoAdjustToGround() const {
    return ReadInt(coverpoint::AUTO_ADJUST) != 0;
}

int CCoverPoint::GetID() const {
    return m_pTrigger ? m_pTrigger->GetID() : 0;
}

void CCoverPoint::GetDirectionVector(CVector3& out) const {
    if (m_pTrigger)
        m_pTrigger->GetForward(out);
    else
        out.Set(0.0f, 1.0f, 0.0f);
}

void CCoverPoint::GetPosition(CVector3& out) const {
    if (m_pTrigger)
        m_pTrigger->GetPosition(out);
    else
        out.Set(0.0f, 0.0f, 0.0f);
}

// For a marker at the origin facing (0, 1, 0), style 1 gives (0.25, -0.275, 0), style 2 gives
// (-0.25, -0.275, 0) and style 3 gives (0, -1, 0).
int CCoverPoint::GetModifiedPosition(CVector3& out) const {
    using namespace coverpoint;
    CVector3 f;
    GetDirectionVector(f);
    GetPosition(out);
    const int style = GetStyle();
    switch (style) {
    case 1: out = out - f * kSideOffset + CVector3(f.y, -f.x, f.z) * kSideShift; break;
    case 2: out = out - f * kSideOffset + CVector3(-f.y, f.x, f.z) * kSideShift; break;
    case 3: out = out - f; break;
    default: break;
    }
    return style;
}

// For styles 1 and 2 the peek goes back across the side step. With the marker at the origin facing
// (0, 1, 0), style 1 stands at x 0.25 and peeks 0.8 towards -x, ending at (-0.55, -0.275, 1).
// Style 3 adds both heights, 0.8 + 1.0, and ends at (0, -1, 1.8).
CVector3 CCoverPoint::GetPeekLocation() const {
    using namespace coverpoint;
    CVector3 f;
    GetDirectionVector(f);
    CVector3 stand;
    CVector3 peek = f;
    switch (GetModifiedPosition(stand)) {
    case 1: peek = CVector3(-f.y, f.x, f.z); break;
    case 2: peek = CVector3(f.y, -f.x, f.z); break;
    case 3:
    case 4:
    case 5: peek = CVector3(0.0f, 0.0f, 1.0f); break;
    default: break;
    }
    CVector3 at = stand + peek * kPeekDistance;
    at.z += kPeekHeight;
    return at;
}

// The distance includes height and the bound is open: a player exactly 3.0 away does not block.
bool CCoverPoint::IsBlocked(const CVector3& p) {
    // In co-op either player blocks a point; otherwise only the first player does.
    const int players = CPlayerObject::IsCoopPlay() ? g_NumPlayers : 1;
    for (int i = 0; i < players; ++i) {
        const CPlayerObject* player = g_scene.GetPlayer(i);
        if (!player) continue;
        CVector3 at;
        player->GetPosition(at);
        if (at.Distance(p) < coverpoint::kBlockedDistance) return true;
    }
    return false;
}

bool CCoverPoint::ProvidesCover(const CVector3& spot, const CVector3* threat, const CAIObject* self) const {
    using namespace coverpoint;
    if (!threat) return false;
    // Height is ignored here, so a threat directly above the spot counts as too near.
    if (spot.DistanceSquaredXY(*threat) < kNearSquared) return false;
    CVector3 facing;
    GetDirectionVector(facing);
    // Facing (0, 1, 0) on level ground, a threat 20 ahead and 10 aside gives a dot of 0.894 and is
    // covered; 12 aside gives 0.857, below 0.866, and is not. The vector keeps its height, so a
    // steep threat can fail even when straight ahead.
    CVector3 v = *threat - spot;
    v.Normalize();
    // A threat exactly on the 30-degree edge counts as covered, whichever way the normalisation rounds.
    if (facing.Dot(v) < cosCoverPointEffectiveAngle - kEdgeRounding) return false;
    if (!self) return true;

    CVector3 selfAt;
    self->GetLocation(&selfAt);
    const float selfSquared = spot.DistanceSquaredXY(selfAt);
    const u8 team = self->GetTeam();
    for (const CAIObject* other = g_paioAIObjectListStart; other; other = other->m_pNext) {
        if (other == self) continue;
        // Two objects that both have team 0 still count against each other.
        if (team != 0 && other->GetTeam() == team) continue;
        CVector3 at;
        other->GetLocation(&at);
        // The distance to self includes height, while the distances to the spot below are measured
        // on the ground plane.
        if (at.DistanceSquared(selfAt) < kNearSquared) return false;
        const float squared = spot.DistanceSquaredXY(at);
        if (squared < kNearSquared || squared < selfSquared) return false;
        CVector3 w = at - spot;
        w.Normalize();
        // A negative dot means more than 90 degrees off the facing.
        if (facing.Dot(w) < 0.0f && squared < kBehindSquared) return false;
    }
    return true;
}

void CCoverPoint::FixHeight() {
    using namespace coverpoint;
    if (!m_pTrigger || !AutoAdjustToGround()) return;
    CVector3 p;
    GetPosition(p);
    const CVector3 top(p.x, p.y, p.z + kProbeHalf), bottom(p.x, p.y, p.z - kProbeHalf);
    // A negative distance means no hit. If the whole column, 100 up and 100 down, is empty, the
    // marker stays where it is.
    if (g_aigAIFilterGlobalObject.GetCollisionDistLineToEnvironment(top, bottom, nullptr, 2.0f * kProbeHalf) < 0.0f)
        return;
    const float down = g_aigAIFilterGlobalObject.GetCollisionDistLineToEnvironment(p, bottom, nullptr, kProbeHalf);
    if (down >= 0.0f) {
        // The lower bound keeps repeated calls stable: a settled marker is 0.01 above the surface,
        // less than 0.1, and is not moved again. At z 10 with the ground 0.5 below, the new z is
        // 10 - (0.5 - 0.01) = 9.51.
        if (down > kLowest && down < kHighest) {
            const float z = p.z - (down - kSpare);
            AI::Log(nullptr, "Adjusting coverpoint %d down at %f %f %f to new z of %f\n", GetID(),
                    static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z),
                    static_cast<double>(z));
            m_pTrigger->SetPositionZ(z);
        }
        // A surface below ends the matter even when its distance moves nothing; the upward test is
        // for markers with nothing beneath them within 100.
        return;
    }
    const float up = g_aigAIFilterGlobalObject.GetCollisionDistLineToEnvironment(p, top, nullptr, kProbeHalf);
    // The marker ends just above the surface that was hit: z 10 with a hit 0.3 up becomes 10.31.
    if (up >= 0.0f && up < kHighest) {
        const float z = p.z + (up + kSpare);
        AI::Log(nullptr, "Adjusting coverpoint %d up at %f %f %f to new z of %f\n", GetID(), static_cast<double>(p.x),
                static_cast<double>(p.y), static_cast<double>(p.z), static_cast<double>(z));
        m_pTrigger->SetPositionZ(z);
    }
}
