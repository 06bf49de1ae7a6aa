#pragma once
// What a soldier heard: threats, and the evaluation that keeps up to fifteen of them ranked.
//
// A noise (noise.h) reaches every soldier AI object within its hearing range; each hearer turns it
// into a threat of a type that depends on the noise and on who made it, scores it by type and
// distance, ranks all it keeps and, while the soldier is curious (2) or alert (3), tells its script
// about the most important one it has not yet reacted to: event 457 (strong reaction) or 456, with
// the threat's position as data and its source as the sender. Scores fade by 0.01 every update;
// a threat whose score falls below 0 is forgotten. Scripts close an investigation (every threat
// reacted to is forgotten); the death of a noise's source forgets the threats it caused (event 458
// once, when one of them had been reacted to). Main thread only.
//
// Threat types and start scores:
//   1 any other noise type        4.0  strong
//   2 movement (noise type 48)    0.0  strong only while curious
//   3 noise type 3                5.0  strong
//   4 explosion (noise type 2)    3.0
//   5 gunshot of a non-enemy      2.0
//   6 gunshot of an enemy         6.0  strong
//   7 bullet impact (type 4)      1.0
// A threat without a source starts at most at 2.0; every threat adds its squared distance (at most
// 10000) x 0.0001.

#include "source/ai_core/aiobject.h"
#include "source/ai_core/aiphysics.h"

#include "lib/system/vmath.h"
#include "platform/types.h"

class BSObject;

// The noise types the game makes.
constexpr int AI_NOISE_GUNSHOT = 1;
constexpr int AI_NOISE_EXPLOSION = 2;
constexpr int AI_NOISE_IMPACT = 4;
constexpr int AI_NOISE_MOVEMENT = 48;

constexpr unsigned short AI_EVENT_HEARD_MOVEMENT = 48;
constexpr unsigned short AI_EVENT_HEARD_NOISE = 49;
constexpr unsigned short AI_EVENT_THREAT = 456;
constexpr unsigned short AI_EVENT_THREAT_STRONG = 457;
constexpr unsigned short AI_EVENT_THREAT_SOURCE_DIED = 458;

class CAIThreat {
public:
    enum ThreatType : s32 {
        THREAT_NONE = 0,
        THREAT_OTHER = 1,
        THREAT_MOVEMENT = 2,
        THREAT_TYPE3 = 3,
        THREAT_EXPLOSION = 4,
        THREAT_GUNSHOT = 5,
        THREAT_ENEMY_GUNSHOT = 6,
        THREAT_IMPACT = 7,
    };

    CAIThreat() = default;
    CAIThreat(ThreatType type, const CVector3& position, BSObject* source, bool onNetwork)
        : m_position(position), m_type(type), m_pSource(source), m_onNetwork(onNetwork) {}

    CVector3 m_position{0.0f, 0.0f, 0.0f};
    ThreatType m_type = THREAT_NONE;
    ptr32<BSObject> m_pSource; // the script object of the AI that made the noise, or none
    bool m_onNetwork = false;  // the noise lies on the A* network
};

class CAIThreatEvaluation : public CAIModule {
public:
    static constexpr int kSlots = 15;
    static constexpr float kDecay = 0.01f; // per update

    struct ThreatInfo {
        int inUse = 0;
        CAIThreat threat;
        int rank = 0;
        int reacted = 0;
        float score = 0.0f;
    };

    CAIThreatEvaluation(CAIObject* owner, CAIPhysics* physics, BSObject* script);

    // The noise, if the owner hears it (squared distance strictly below (hearing x loudness)^2):
    // after 5 ticks the script hears event 49 (noise types 1-4 and 49) or 48 with its own copy of
    // the threat as data (a timer already pending for that event keeps the earlier one), and the
    // threat is added at once.
    void PropagateSoundToMe(int type, float loudness, const CVector3& position, CAIObject* maker, bool onNetwork);

    // Inserted, scored, then everything ranked again (and reacted to).
    void AddThreat(const CAIThreat& threat);
    // Ranks, then reacts to the most important threat when it has not been reacted to.
    void Reevaluate();
    // Slots sorted by ascending score (equal scores keep their order); the in-use ones get ranks 0,
    // 1, 2, ... and the last becomes the most important. With none in use the pointer stays.
    void RankThreats();
    // The first free slot, or with all in use the first of rank 0 (the lowest), initialised.
    int InsertThreat(const CAIThreat& threat);
    void InitializeSlot(int slot, const CAIThreat& threat);
    void ScoreInitialThreat(int slot);
    // Curious or alert only: 457 or 456 to the script (immediate), then the slot is reacted.
    void ReactToThreat(ThreatInfo* info);
    void ClearSlot(int slot);
    // Every score fades by 0.01; those below 0 are cleared. No re-ranking.
    void Update(float ticks);
    void DebugDraw() {}

    // Forgets the threats `dead` caused (458 once when one had been reacted to), then re-evaluates.
    void AIDied(BSObject* dead);
    // Forgets every threat reacted to, then re-evaluates.
    void FinishedInvestigation();
    void AddCorpseThreat(BSObject* corpse) { (void)corpse; }
    // Entering curious from idle or attack, or entering alert, reacts again to the most important.
    void OnStateChange(EAIHighLevelState oldState, EAIHighLevelState newState);
    bool HaveThreat() const { return m_pMostImportant != nullptr; }
    // Only valid while `HaveThreat()`.
    const CVector3& GetPositionOfMostImportantThreat() const { return m_pMostImportant->threat.m_position; }

    const ThreatInfo& GetSlot(int slot) const { return m_slots[slot]; }
    int GetActiveCount() const { return m_activeCount; }
    const ThreatInfo* GetMostImportant() const { return m_pMostImportant; }

private:
    CAIObject* m_pOwner;
    CAIPhysics* m_pPhysics;
    BSObject* m_pScriptObject;
    ThreatInfo m_slots[kSlots];
    int m_activeCount = 0;
    ThreatInfo* m_pMostImportant = nullptr;
};

// qsort-style comparison of two `ThreatInfo` by score: -1, 0, 1.
int CompareThreats(const void* a, const void* b);
float GetScoreStartByType(CAIThreat::ThreatType type);
// Whether the type provokes the strong reaction (457) in the state.
bool GetReactionByType(CAIThreat::ThreatType type, EAIHighLevelState state);
// 49 for noise types 1-4 and 49, else 48.
unsigned short NoiseTypeToEvent(int type);
// The threat type a noise of `type` made by `maker` is to `hearer`.
CAIThreat::ThreatType NoiseTypeToThreatType(int type, const CAIObject* hearer, const CAIObject* maker);
