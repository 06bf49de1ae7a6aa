// The global AI filter: the AI clock and the level's spline paths.
#include "source/ai_core/aifilter.h"

#include "source/ai_core/aiobject.h"
#include "source/ai_core/aisplinepath.h"
#include "source/ai_core/areapathnode.h"
#include "source/ai_core/astarsearch.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/propertydata.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/ai_script/bsgameobject.h"
#include "source/object/worldobject.h"
#include "source/scene/scene.h"
#include "source/system/debugmsg.h"
#include "source/tl/pvx_visitor.h"
#include "source/volume/collision.h"
#include "source/volume/collisiontable.h"
#include "source/volume/fiber.h"

#include <algorithm>

CAIFilterGlobal g_aigAIFilterGlobalObject;

void CAIFilterGlobal::UpdateFromGlobals(float ticks) {
    m_frame = GetFrameCount();
    m_seconds += ticks * 0.016666668f;
}

// The property data is little-endian like the host, so the poly paths are read as they stand; the
// loader has checked that every path's points lie inside the file.
void CAIFilterGlobal::CreateSplinePathManager(BPDHeader* base, BPDPolyPath* paths, int count) {
    ++m_splineCreates;
    delete m_pSplinePathManager;
    m_pSplinePathManager = nullptr;
    if (count <= 0 || !paths || !base) return;
    auto* manager = new CAISplinePathManager(static_cast<unsigned>(count));
    manager->AllocateGenerateBuffers();
    const u8* bytes = reinterpret_cast<const u8*>(base);
    int made = 0;
    for (int i = 0; i < count; ++i) {
        const BPDPolyPath& poly = paths[i];
        const auto* points = reinterpret_cast<const PropVec3*>(bytes + poly.points);
        const unsigned n = poly.numPoints < 0 ? 0u : static_cast<unsigned>(poly.numPoints);
        if (manager->GenerateSplinePath(static_cast<unsigned>(i), static_cast<unsigned>(poly.id), n, points))
            made += 2;
    }
    manager->FreeGenerateBuffers();
    m_pSplinePathManager = manager;
    DebugMsg("AI: %d spline paths from %d poly path%s\n", made, count, count == 1 ? "" : "s");
}

void CAIFilterGlobal::ResetSplinePathManager(BPDHeader*, BPDPolyPath*, int) {
    ++m_splineResets;
    CAreaSearchNode::Reset();
    CAIObject::ResetGlobalList();
}

void CAIFilterGlobal::ShutdownSplinePathManager() {
    ++m_splineShutdowns;
    delete m_pSplinePathManager;
    m_pSplinePathManager = nullptr;
}

CAISplinePath* CAIFilterGlobal::GetSplinePath(unsigned id, bool reversed) const {
    const u32 key = reversed ? id + CAISplinePathManager::kReversedId : id;
    if (m_pSplinePathManager)
        if (CAISplinePath* path = m_pSplinePathManager->FindPath(key)) return path;
    for (CAISplinePath* path : m_registeredPaths)
        if (path && path->m_id == key) return path;
    return nullptr;
}

void CAIFilterGlobal::RegisterSplinePath(CAISplinePath* path) {
    if (path && std::find(m_registeredPaths.begin(), m_registeredPaths.end(), path) == m_registeredPaths.end())
        m_registeredPaths.push_back(path);
}

void CAIFilterGlobal::UnregisterSplinePath(CAISplinePath* path) {
    m_registeredPaths.erase(std::remove(m_registeredPaths.begin(), m_registeredPaths.end(), path),
                            m_registeredPaths.end());
}

// --- the environment line tests -------------------------------------------------------------------

namespace ai_filter {

// The world's collision volume (and the world node), or null without a world.
IVolume* WorldVolume(ISceneNode*& world) {
    world = g_scene.GetWorld();
    return world ? world->GetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_0) : nullptr;
}

// The fiber from -> to against the world: true on a hit, with the fraction along it.
bool WorldHit(const CVolFiber& fiber, float* fraction) {
    ISceneNode* world = nullptr;
    IVolume* volume = WorldVolume(world);
    if (!volume) return false;
    CCollision record;
    record.SetNodes(nullptr, world);
    if (fiber.TestCollision(*volume, record, false) != CLSN_STATE_CONTACT) return false;
    if (fraction) *fraction = std::clamp(record.GetFraction(), 0.0f, 1.0f);
    return true;
}

} // namespace ai_filter

// Visits static objects with a segment: each that can block and that the segment passes through is
// a hit; the nearest hit's distance is kept when the length is known.
class MechanicCollisionChecker : public pvx::IVisitor<ISceneNode> {
public:
    // `length`: the segment's whole length (hit distances are fractions of it); `nearest`: the
    // nearest distance known so far.
    MechanicCollisionChecker(const CVolFiber& fiber, bool stop, bool vision, float length, float nearest,
                             ISceneNode* ignoreA, ISceneNode* ignoreB)
        : m_fiber(fiber), m_stop(stop), m_vision(vision), m_length(length), m_nearest(nearest), m_pIgnoreA(ignoreA),
          m_pIgnoreB(ignoreB) {}

    static bool Blocks(EClsnId id, bool vision) {
        switch (static_cast<int>(id)) {
        case -1:
        case 14:
        case 16:
        case 22:
            return false;
        case 15:
        case 17:
            return !vision;
        default:
            return true;
        }
    }

    bool Visit(ISceneNode& node) override {
        if (&node == m_pIgnoreA || &node == m_pIgnoreB) return false;
        if (!Blocks(node.GetCollisionId(), m_vision)) return false;
        const IVolume* volume = node.GetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_0);
        if (!volume) return false;
        CCollision record;
        record.SetNodes(nullptr, &node);
        if (m_fiber.TestCollision(*volume, record, false) != CLSN_STATE_CONTACT) return false;
        ++hits;
        if (m_length > 0.0f) {
            const float distance = m_length * std::clamp(record.GetFraction(), 0.0f, 1.0f);
            if (distance < m_nearest) m_nearest = distance;
        }
        return m_stop;
    }

    float Nearest() const { return m_nearest; }
    int hits = 0;

private:
    const CVolFiber& m_fiber;
    bool m_stop;
    bool m_vision;
    float m_length;
    float m_nearest;
    ISceneNode* m_pIgnoreA;
    ISceneNode* m_pIgnoreB;
};

namespace ai_filter {

bool EnvironmentBlocks(const CVector3& from, const CVector3& to, ISceneNode* ignoreA, ISceneNode* ignoreB,
                       bool vision) {
    const CVolFiber fiber(from, to);
    if (WorldHit(fiber, nullptr)) return true;
    MechanicCollisionChecker checker(fiber, true, vision, -1.0f, -1.0f, ignoreA, ignoreB);
    g_scene.VisitAllStaticObjects(checker);
    return checker.hits > 0;
}

} // namespace ai_filter

bool CAIFilterGlobal::CheckVisionLineToEnvironment(const CVector3& from, const CVector3& to, ISceneNode* ignoreA,
                                                   ISceneNode* ignoreB) {
    m_visionFrom = from;
    m_visionTo = to;
    ++m_visionLines;
    if (m_visionTest) return m_visionTest(from, to);
    if (m_visionBlocked) return true;
    return ai_filter::EnvironmentBlocks(from, to, ignoreA, ignoreB, true);
}

bool CAIFilterGlobal::CheckCollisionLineToEnvironment(const CVector3& from, const CVector3& to, ISceneNode* ignoreA,
                                                      ISceneNode* ignoreB) {
    m_collisionFrom = from;
    m_collisionTo = to;
    ++m_collisionLines;
    if (m_collisionTest) return m_collisionTest(from, to);
    if (m_collisionBlocked) return true;
    return ai_filter::EnvironmentBlocks(from, to, ignoreA, ignoreB, false);
}

float CAIFilterGlobal::GetCollisionDistLineToEnvironment(const CVector3& from, const CVector3& to,
                                                         CAIFilterObject* self, float length) {
    ISceneNode* world = nullptr;
    if (!ai_filter::WorldVolume(world)) return -1.0f;
    const CVolFiber fiber(from, to);
    float fraction = 1.0f;
    const bool worldHit = ai_filter::WorldHit(fiber, &fraction);
    const float worldDistance = worldHit ? length * fraction : length;
    BSGO_Basic* handle = self ? self->GetBSGO() : nullptr;
    // An object's hit is a fraction of the whole segment, so it is measured with the whole length
    // (measured with the world's distance instead, it would come out too near).
    MechanicCollisionChecker checker(fiber, false, false, length, worldDistance,
                                     handle ? handle->GetSceneNode() : nullptr, nullptr);
    g_scene.VisitAllStaticObjects(checker);
    if (!worldHit && checker.hits == 0) return -1.0f;
    return std::min(worldDistance, checker.Nearest());
}

// --- the placed object's settings ------------------------------------------------------------------

void CAIFilterObject::SetAccuracy(CAIObject& ai, int level) {
    ai.GetTargeting()->m_iAccuracyLevel = level;
    CAIObjectParameters& parameters = *ai.GetParameters();
    switch (level) {
    case 0:
        parameters.accuracyAngle = 0.0523599f;
        parameters.accuracyFactor = 2.5f;
        break;
    case 1:
        parameters.accuracyAngle = 0.0349066f;
        parameters.accuracyFactor = 1.8f;
        break;
    case 2:
        parameters.accuracyAngle = 0.0174533f;
        parameters.accuracyFactor = 0.666f;
        break;
    default: break;
    }
}

void CAIFilterObject::ReadOneTimeVars(CAIObject& ai, const BSObject* script, int kind, bool tuning) {
    ai.SetAIStatusVar(AISTATUS_KIND, kind);
    const TriggerObject* trigger = script ? script->m_pTriggerObject : nullptr;
    if (!trigger) return;
    CAIObjectParameters& parameters = *ai.GetParameters();
    // A class without one of the fields leaves its value as it is.
    auto field = [trigger](const char* name, int* out) {
        if (!trigger->HasField(name)) return false;
        *out = trigger->GetInt(name);
        return true;
    };
    int value = 0;
    if (tuning && field("ReactionDelay", &value)) {
        const int reaction = value & 0xFF;
        parameters.reactionDelay = reaction == 0 ? 0.1f : static_cast<float>(reaction) * 0.1f;
    }
    if (tuning && field("TrackingDelay", &value)) {
        switch (value & 0xFF) {
        case 0: parameters.trackingDelay = 0.2f; break;
        case 1: parameters.trackingDelay = 0.66f; break;
        case 2: parameters.trackingDelay = 0.99f; break;
        default: break;
        }
    }
    if (tuning && field("Accuracy", &value)) SetAccuracy(ai, value);
    if (field("Team", &value)) {
        const u8 team = static_cast<u8>(value & 0xFF);
        ai.SetTeam(team);
        ai.SetAIStatusVar(AISTATUS_TEAM, team);
    }
    if (field("ID", &value)) ai.m_id = static_cast<u16>(value & 0xFFFF);
    // The hit points' field is an integer in some classes and a float in others (the player's):
    // read as its type says, not a float's bits taken for an integer.
    if (trigger->HasField("HitPoints")) {
        ai.m_hitPoints = trigger->GetHitPoints();
        ai.m_maxHitPoints = ai.m_hitPoints;
    }
}
