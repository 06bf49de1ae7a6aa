#pragma once
// The mounted-gun behaviour: a soldier finds one of the level's mounted-gun points, claims it against
// other soldiers by bidding, walks there (its scripts do) and mans the gun, and leaves when the gun
// can no longer cover its target or an enemy player gets at it from the side.
//
// Who calls what. Every soldier's AI object owns one behaviour (state lists alert and attack). The
// property-data loader calls `DeregisterMMGTriggers` then `RegisterMMGTriggers` after every load;
// `AI::Restart` and `AI::Shutdown` empty all three registries. Scripts register guns and feeders by
// link code and tell the behaviour of arrival, failure and forced choices through built-ins.
//
// Registries (level-wide, main thread): the bids on every mounted-gun point (a trigger flagged
// `TRIGGER_MG_WAYPOINT`), kept in trigger order; the guns and the feeder scripts by link code (a
// second registration under a code replaces the first). A bid strictly above the best makes its
// bidder the holder; the holder alone may lower or withdraw (0.0) its own bid.
//
// Scoring: 0 beyond 25 units, 75 within 4, else (25 - d) x 1.76 + 31 when the area nearest the point
// holds it. A point is claimed at the start (its trigger marked used) and re-scored every tick while
// claimed, else every 60 ticks. `CantReachMMG` and `HitFromBehind` hold the score at 0 for 5 s of AI
// clock and raise 268 on the owner's script. The claim needs a gun registered under the point's
// "MMGLink": without one the start is refused (score 0, the point not marked). A point without a
// script object is claimed all the same; its events go nowhere.
//
// Events (immediate): start 269 (data: style 3 or 4) on the point's script, then 336 on the owner's;
// stop 271 (interrupted) or 270; `ForceToMMGFeeder` raises 348 on the nearest point's script within 25
// units, with the owner's script as data.

#include "source/ai_core/aibehavior.h"
#include "source/ai_core/aiobject.h"

class CStaticObject;
class TriggerObject;

struct MMGBidInfo {
    float bestBid = 0.0f;
    CAIObject* bestBidder = nullptr;
};

class CMountedMachineGunBehavior : public CBehavior {
public:
    static constexpr float kMaxDistance = 25.0f;
    static constexpr float kNearDistance = 4.0f;
    static constexpr float kNearScore = 75.0f;
    static constexpr float kForcedScore = 100.0f;
    static constexpr float kRetrySeconds = 5.0f;
    static constexpr float kMaxArcDegrees = 45.0f;

    CMountedMachineGunBehavior() = default;
    // Withdraws the standing bid.
    ~CMountedMachineGunBehavior() override;

    // --- registries ------------------------------------------------------------------------------
    static void RegisterMMGTriggers();
    static void DeregisterMMGTriggers();
    static void RegisterGun(int link, CStaticObject* gun);
    static void DeregisterGun(int link);
    static void DeregisterAllGuns();
    static CStaticObject* GetGunByLinkCode(int link);
    static void RegisterFeeder(int link, BSObject* feeder);
    static void DeregisterAllFeeders();
    static BSObject* GetFeederByLinkCode(int link);
    // The registered points in trigger order.
    static int GetMMGPointCount();
    static TriggerObject* GetMMGPoint(int index);

    // --- bids --------------------------------------------------------------------------------------
    static float GetBestBid(TriggerObject* point);
    static CAIObject* GetBestBidder(TriggerObject* point);
    static bool CanClaimMMG(TriggerObject* point, CAIObject* soldier);
    static void BidOnMMG(TriggerObject* point, CAIObject* soldier, float bid);
    static float CalculateHeuristicForMMG(TriggerObject* point, CAIObject* soldier);

    // --- the behaviour -----------------------------------------------------------------------------
    float GetCurrentHeuristicScore() override { return m_score; }
    int GetHeuristicUpdateFrequency() override { return m_pClaimedPoint ? 1 : 60; }
    bool UpdateHeuristicScore() override;
    bool StartBehavior() override;
    void StopBehavior(bool interrupted) override;
    // The claim stays when the next behaviour is again a mounted gun.
    void ReleaseResources() override;
    int GetCapabilities(ECapability capability) override;
    EBehaviorType GetType() override { return BEHAVIOR_MOUNTED_MACHINE_GUN; }
    BSObject* GetScriptObject() override { return m_pClaimedScript; }

    void SetBehaviorStyle(EAIHighLevelState style) { m_style = style; }
    bool DoIOwnMMG(TriggerObject* point) const { return m_pClaimedPoint && m_pClaimedPoint == point; }
    // The nearest usable point strictly within 25 units that lies within 2 units or on the network.
    TriggerObject* ChooseMMGPoint();
    bool ShouldILeaveMMG(CAIObject* soldier);
    void Arrived() { m_arrived = 1; }
    void ForceToMMG() { m_forced = true; }
    void CantReachMMG();
    void HitFromBehind();
    void ForceToMMGFeeder();

    EAIHighLevelState m_style = AI_STATE_ATTACK;
    float m_score = 0.0f;
    BSObject* m_pClaimedScript = nullptr;
    TriggerObject* m_pClaimedPoint = nullptr; // held even when the point has no script object
    int m_link = 0;
    float m_arc = 0.0f; // radians
    TriggerObject* m_pBidPoint = nullptr;
    s32 m_arrived = 0;
    bool m_cantReach = false;
    bool m_hitFromBehind = false;
    float m_retryTime = 0.0f; // AI clock seconds, shared by both failures
    bool m_forced = false;

private:
    void Fail();
    BSObject* Owner() const { return m_pOwner ? m_pOwner->GetScriptObject() : nullptr; }
};
