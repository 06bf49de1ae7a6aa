#pragma once
// A soldier's AI: the doodad the soldier embeds, the filter it creates on `Init` with the soldier's
// script object, and the soldier AI object the filter owns, both placed in a block the doodad (and so
// the soldier) reserves. `CAISoldierDoodad::Init` makes the filter and its AI object (a second Init
// replaces them), reads the placed object's settings and the soldier
// into the AI object and puts it on the AI list; `CleanUp` destroys both (the AI object leaves the
// list), after which `GetAIObject` answers null. The filter's manually updated values are the
// targeting's inverse bullet speed and weapon kind, taken from the soldier's current weapon.
//
// The soldier AI object owns its eleven behaviours (aibehaviors.h), one object each, listed per
// high-level state in priority order:
//   1 idle     buddy lead, buddy follow, scripted, grenade response
//   2 curious  buddy lead, buddy follow, scripted, grenade response, polemine
//   3 alert    mounted gun, buddy lead, buddy follow, scripted, cover point, grenade response, polemine
//   4 attack   mounted gun, sword, scripted, pistol, rifle, cover point, grenade response, null weapon,
//              buddy follow, polemine
// so that enabling or disabling one counts in every state. It also owns the snap, the tactics and
// what it heard (aithreat.h).
//
// Each frame (`Update`): the base update, the targeting, the walk of the walk type (1 spline, 2 A*,
// 3 straight, 4 the cover-point walk), the status and the snap; the soldier's move target becomes
// the walk's objective while a walk is in force, else the adjusted aim point while the aim bit is
// set; event 125 goes to the script (queued) when status flag bit 0 has just risen; the threats fade.
//
// Target choice (`ChooseTarget`): the current AI target is kept with a bonus of 2.0 (and not tested
// for sight again); other AI objects of an enemy team, alive and in sight, compete by distance
// (a player nearer than 10 counts half as far); a non-AI target or a registered location target
// nearer (by the same measure) than the best so far wins over them; in co-op a location target
// whose script object is gone is dropped and nothing is chosen. Main thread.

#include "source/ai_core/aibehaviors.h"
#include "source/ai_core/aidoodad.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_core/aitactics.h"
#include "source/ai_core/aithreat.h"
#include "source/ai_core/grenaderesponse.h"

class CPlayerObject;
class CSoldierObject;
class CAISoldierDoodad;

constexpr unsigned short AI_EVENT_STATUS_RAISED = 125;

class CAISoldierObject : public CAIObject {
public:
    explicit CAISoldierObject(BSObject* script);
    // A current behaviour is stopped (interrupted) and released first.
    ~CAISoldierObject() override;
    CAISoldierObject* AsAISoldierObject() override { return this; }
    // On the AI list, the snap's request cleared, the initial status (and 11 := 0), no match records.
    void Init();
    void SetInitialStatus();
    // Ties the AI object (and its snap) to the soldier it drives.
    void SetSoldierObject(CSoldierObject* soldier);
    CSoldierObject* GetSoldierObject() const { return m_pSoldier; }
    CAISnap* GetSnap() { return &m_snap; }
    CAIThreatEvaluation* GetThreatEvaluation() { return &m_threats; }
    CAITactics* GetTactics() { return &m_tactics; }

    // The soldier into the physics, then the base's.
    void PreUpdate() override;
    void Update(float ticks) override;
    // Told to the threat evaluation.
    void OnStateChange(EAIHighLevelState oldState, EAIHighLevelState newState) override;
    // Every soldier AI object (this one too) forgets the threats this one caused.
    void OnDeath() override;
    // Copies up to 4 records.
    void SetupTargetMatchList(aistatus_match* list, int count) override;
    BSObject* ChooseTarget(float sightDistance) override;
    // The forward axis and place of the soldier's look matrix (its vision cone); without a soldier,
    // the physics' forward axis and position.
    void GetLookDirection(CVector3& direction, CVector3& eye) override;
    // The cover-point behaviour's value.
    float GetAIValueByName(const char* name) override;
    // While the override is set, seen when the line from the override position is clear; else from
    // the eye.
    bool IsObjectInLineOfSight(const CVector3& position, float visionRange, bool crouching,
                               const CAITarget* target) override;
    using CAIObject::IsObjectInLineOfSight;
    // The soldier (null until `SetSoldierObject`).
    ISceneNode* GetSceneNode() override;

    void OverrideLOSPosition(const CVector3& position) {
        m_losOverride = 1;
        m_losOverridePosition = position;
    }
    void StopOverrideLOSPosition() { m_losOverride = 0; }

    aistatus_match m_targetMatches[kMatchRecords] = {};
    int m_targetMatchCount = 0;
    CSoldierObject* m_pSoldier = nullptr;
    CAISnap m_snap;
    CAITactics m_tactics;
    CAIThreatEvaluation m_threats;
    CMountedMachineGunBehavior m_mountedMachineGun;
    CSwordBehavior m_sword;
    CPistolBehavior m_pistol;
    CRifleBehavior m_rifle;
    CNullWeaponBehavior m_nullWeapon;
    CBuddyLeadBehavior m_buddyLead;
    CBuddyFollowBehavior m_buddyFollow;
    CScriptedBehavior m_scripted;
    CCoverpointBehavior m_coverPoint;
    CGrenadeResponseBehavior m_grenadeResponse;
    CPolemineBehavior m_polemine;
    int m_losOverride = 0;
    CVector3 m_losOverridePosition{0.0f, 0.0f, 0.0f};
};

// Co-op target choice. A soldier with a paranoia radius R (0: off) prefers a player who comes
// within R and a player whose covering fire sweeps past it: a player scores its distance (halved
// below 10) times COVERING_FIRE_SCALE_FACTOR when within R, or, within SIGHT_DISTANCE, when it
// fired from script in the last LOSE_INTEREST_IN_TARGET ticks along a line that passes within R
// in front of it. Scoring a player whose shot is that old clears its fired flag.
constexpr float SIGHT_DISTANCE = 30.0f;
constexpr float COVERING_FIRE_SCALE_FACTOR = 0.5f;
constexpr float LOSE_INTEREST_IN_TARGET = 300.0f; // ticks

float square(float x);
// Whether the infinite line through (x1, y1) and (x2, y2) passes within r of (cx, cy).
bool CircleLineIntersect(float x1, float x2, float cx, float y1, float y2, float cy, float r);
// Whether the soldier lies in front of the player and near the line along which it last fired.
bool ValidateTarget(ISceneNode* soldier, CPlayerObject* player);
// Lower is better: the distance between the two, halved for a player nearer than 10, with the
// co-op preference above.
float ScoreTarget(CAIObject* candidate, CAIObject* self);
// The distance, halved below 10.
float ScoreTargetByDistance(const CVector3& a, const CVector3& b);

// The soldier's filter: its AI object lives behind it in the soldier doodad's block. As every
// filter it names the soldier's script game object, whose node the AI's collision probes leave out.
class CAIFilterSoldierObject : public CAIFilterObject, public CAIPlacedRecord {
public:
    using CAIPlacedRecord::operator new;
    using CAIPlacedRecord::operator delete;
    // Constructs the soldier AI object behind itself in its block (see CAIPlacedBlock).
    CAIFilterSoldierObject(CAISoldierDoodad* doodad, BSObject* script);
    ~CAIFilterSoldierObject() override;
    CAIFilterSoldierObject(const CAIFilterSoldierObject&) = delete;
    CAIFilterSoldierObject& operator=(const CAIFilterSoldierObject&) = delete;
    // The script game object and the placed soldier's settings into the AI object.
    void SetOneTimeVars();
    // The targeting learns the current weapon's bullet speed (as its inverse; 1 without a weapon or
    // speed) and kind (-1 without a weapon).
    void UpdateManualUpdateVars();
    CAISoldierObject* GetAIObject() { return m_pSoldierAIObject; }
    CAISoldierDoodad* GetAIDoodad() const { return m_pSoldierDoodad; }

private:
    CAISoldierDoodad* m_pSoldierDoodad;
    CAISoldierObject* m_pSoldierAIObject;
};
using CAISoldierBlock = CAIPlacedBlock<CAIFilterSoldierObject, CAISoldierObject>;

class CAISoldierDoodad : public CAIDoodad {
public:
    CAISoldierDoodad() = default;
    ~CAISoldierDoodad() override { delete m_pFilter; }
    CAISoldierDoodad(const CAISoldierDoodad&) = delete;
    CAISoldierDoodad& operator=(const CAISoldierDoodad&) = delete;
    // Creates the filter and its AI object for `soldier` in the doodad's block, with the soldier's
    // script object (a second Init replaces them in the same block).
    void Init(CSoldierObject* soldier);
    // The filter and its AI object go; the block stays for the next Init.
    void CleanUp();
    ISceneNode* GetSceneNode() override;
    CAIObject* GetAIObject() override { return GetSoldierAIObject(); }
    CAISoldierObject* GetSoldierAIObject() { return m_pFilter ? m_pFilter->GetAIObject() : nullptr; }
    CAIFilterSoldierObject* GetFilter() { return m_pFilter; }
    CSoldierObject* GetSoldier() const { return m_pSoldier; }
    const CAISoldierBlock& GetBlock() const { return m_block; }

    int m_inits = 0;
    int m_cleanUps = 0;

private:
    CAIFilterSoldierObject* m_pFilter = nullptr; // in m_block; null until Init
    CSoldierObject* m_pSoldier = nullptr;
    CAISoldierBlock m_block;
};
