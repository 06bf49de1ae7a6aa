#pragma once
// The cover-point behaviour (type 4): a soldier picks a cover point that hides it from its target or
// its most important threat, walks there over the area network, slides into place and stays while
// the point still covers it. Every soldier AI object owns one (aisoldier.h).
//
// The level-wide list of cover points is filled by scripts (`RegisterCoverpoint`, once per point)
// and emptied by the AI's restart and shutdown (`ResetCoverpoints`). The player's AI object calls
// `UpdateCoverpointsOutOfArea` every update: a round robin that settles a few points onto the ground
// and marks those farther than 100 units from the player out of area. Any change of the list
// restarts the round robin.
//
// Selection. With a threat position, `ChooseCoverPointByType` takes the nearest point of a selection
// type (where it lies against the line from the soldier to the threat, table in the .cpp); a threat
// within 5 units gives none. Without one, `GetClosestUsableCoverPoint` takes the nearest usable point
// on the soldier's own network. The soldier's script data words 16 (mode) and 24 (threat distance)
// steer which types are tried (`ChooseCoverpoint`).
//
// Script events, all immediate (the owner's script object is the soldier's; its AI filter's script
// is the same object):
//   60   on the point's script: the point was already occupied at the start (data the owner's state,
//        sender the owner's script), or the walk ended because the point became useless (no data)
//   269  on the point's script at the start, then 336 on the owner's script (sender the point's)
//   270 / 271 on the point's script when stopped without / with the interrupt flag; 272 on the
//        owner's script when stopped without a point
//   55, 57, 54 on the owner's script: the two stages of the final approach, and arrival by distance
//
// Operations that need a chosen point do nothing before one is chosen: the walk answers false and
// the values read 0. Main thread only.

#include "source/ai_core/aibehavior.h"
#include "source/ai_core/coverpoint.h"

#include "lib/system/vmath.h"
#include "platform/types.h"

#include <vector>

class BSObject;
class CAIObject;
class CAISoldierObject;
class ISceneNode;
class TriggerObject;

enum ECoverPointSelectionType : s32 {
    COVER_SELECT_TOWARD_FAR = 0, // accepts no point: the list filter already rules its distances out
    COVER_SELECT_TOWARD = 1,     // toward the threat, nearer than it
    COVER_SELECT_SIDE_FAR = 2,   // to the side, farther than the threat
    COVER_SELECT_SIDE = 3,       // to the side, nearer than the threat
    COVER_SELECT_AWAY_FAR = 4,   // away from the threat, farther than it is
    COVER_SELECT_AWAY = 5,       // away from the threat, nearer than it is
    COVER_SELECT_ANY = 6,
};

// The soldier's script data words the behaviour reads.
constexpr int BSGO_SOLDIER_WORD_COVER_MODE = 16;     // int: 2, 0, or any other
constexpr int BSGO_SOLDIER_WORD_COVER_DISTANCE = 24; // float: how far from the threat a point may be

constexpr unsigned short COVER_EVENT_USELESS = 60;
constexpr unsigned short COVER_EVENT_ARRIVED = 54;
constexpr unsigned short COVER_EVENT_STAGE_1 = 55;
constexpr unsigned short COVER_EVENT_STAGE_2 = 57;

class CCoverpointBehavior : public CBehavior {
public:
    // Out of area beyond this squared distance from the player (100 units).
    static constexpr float kOutOfAreaSquared = 10000.0f;
    static constexpr int kOutOfAreaSteps = 4;
    static constexpr int kOutOfAreaStepsMultiplayer = 2;
    static constexpr float kScore = 70.0f;
    static constexpr float kArrivedDistance = 0.3f;

    // --- the level's points ----------------------------------------------------------------------
    // Clears the point's run-time flags; appends it when not listed yet (true), else false.
    static bool RegisterCoverpoint(TriggerObject* trigger);
    static void ResetCoverpoints();
    // Invalidates every listed point whose trigger id is `id`.
    static void InvalidateCoverPointByID(int id);
    // Advances the round robin by 4 steps (2 in multiplayer or co-op): a step at the end of the list
    // wraps to its start; every other step settles the point (`FixHeight`) and marks it out of area
    // when it is more than 100 units from `player` (a null player marks nothing).
    static void UpdateCoverpointsOutOfArea(ISceneNode* player);
    static const std::vector<CCoverPoint>& GetCoverpoints();
    // The round robin's place in the list (tests).
    static int GetOutOfAreaCursor();

    // --- selection (the pointers stay good until the list changes) --------------------------------
    static const CCoverPoint* GetClosestUsableCoverPoint(const CVector3& from, float maxDistSq, CAIObject* ai);
    static const CCoverPoint* ChooseCoverPointByType(const CVector3& from, const CVector3* threat,
                                                     ECoverPointSelectionType type, float maxDistSq,
                                                     float maxThreatDistSq, CAIObject* ai);
    // By the soldier's cover mode: types 0 then 1 (mode 2), 5 then 4 (mode 0), then 6 for every mode;
    // a point of style 5 is refused while the soldier holds a weapon of type 1.
    const CCoverPoint* ChooseCoverpoint();
    // From the owner (0.5 up) against `node`'s position, else the current target's, else the most
    // important threat's; without any of them the closest usable point.
    const CCoverPoint* ChooseCoverPoint(ECoverPointSelectionType type, ISceneNode* node, float dist,
                                        float threatDist);

    // --- the behaviour ---------------------------------------------------------------------------
    float GetCurrentHeuristicScore() override { return m_score; }
    int GetHeuristicUpdateFrequency() override { return m_pCoverPointScript ? 1 : 60; }
    bool UpdateHeuristicScore() override;
    bool StartBehavior() override;
    void StopBehavior(bool interrupted) override;
    void ReleaseResources() override;
    int GetCapabilities(ECapability capability) override;
    EBehaviorType GetType() override { return BEHAVIOR_COVER_POINT; }
    BSObject* GetScriptObject() override { return m_pCoverPointScript; }

    // Sets end when the point is gone, blocked before arrival or invalid, or (at most every 0.2 s)
    // no longer covers from the threat.
    void CheckCoverpointUsefulness();
    // Plans the A* walk to the point and makes the cover-point walk (type 4) current. False without
    // a point, off the network, or when the plan failed (the walk still heads for the point).
    bool StartCoverPointWalk();
    void StopCoverPointWalk();
    // One update of the walk (the soldier calls it while the walk type is 4).
    void WalkToCoverPoint();
    void ForceToCoverPoint() { m_forced = true; }
    void Arrived() { m_arrived = true; }
    void EndCoverpoint() { m_end = true; }
    void LeaveCoverPoint();
    // The point's stand position becomes the walk target, the locomotion's and the soldier's.
    void ForceMoveTargetUpdate();
    // "CoverpointPeek": the style less 1 for styles 1, 2, 3 and 5, else 3. "CoverpointDirection": 2
    // when the point lies within 45 degrees of the soldier's right, else 3. 0 for other names and
    // without a point.
    float GetAIValueByName(const char* name) const;

    bool HasCoverPoint() const { return m_coverPoint.GetTrigger() != nullptr; }
    const CCoverPoint& GetCoverPoint() const { return m_coverPoint; }

    float m_score = 0.0f;
    BSObject* m_pCoverPointScript = nullptr;
    bool m_arrived = false;
    bool m_stopped = false;
    bool m_end = false;
    CCoverPoint m_coverPoint{nullptr}; // a handle; no trigger while none is chosen
    CAISoldierObject* m_pSoldierAI = nullptr;
    float m_nextUsefulnessCheck = 0.0f; // AI clock
    CVector3 m_walkTarget{0.0f, 0.0f, 0.0f};
    bool m_forced = false;
    bool m_stage1Done = false;
    bool m_stage2Done = false;
    float m_nextWalkCheck = 0.0f; // AI clock: the walk's own usefulness check

private:
    CAISoldierObject* SoldierAI();
    // The threat position as `ChooseCoverPoint` takes it; false without one.
    bool ThreatPosition(ISceneNode* node, CVector3& out);
    s32 OwnerState() const;
    BSObject* OwnerScript() const;
};
