// Threats: what a soldier heard, scored, ranked, faded and reacted to.
#include "source/ai_core/aithreat.h"

#include "source/ai_script/bsevent.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bstimer.h"

#include <algorithm>
#include <new>
#include <type_traits>

namespace ai_threat {

// Each timer of a heard noise carries its own copy of the threat in an event memory block.
constexpr unsigned kBlockBytes = 32;
static_assert(sizeof(CAIThreat) <= kBlockBytes, "a threat must fit an event memory block");
static_assert(std::is_trivially_destructible_v<CAIThreat>, "event memory blocks are freed without destructors");

constexpr int kNoiseDelayTicks = 5;
constexpr float kSourcelessMostScore = 2.0f;
constexpr float kDistanceCap = 10000.0f;
constexpr float kDistanceFactor = 0.0001f;

} // namespace ai_threat

// --- free functions --------------------------------------------------------------------------------

int CompareThreats(const void* a, const void* b) {
    const float sa = static_cast<const CAIThreatEvaluation::ThreatInfo*>(a)->score;
    const float sb = static_cast<const CAIThreatEvaluation::ThreatInfo*>(b)->score;
    if (sa < sb) return -1;
    if (sa > sb) return 1;
    return 0;
}

float GetScoreStartByType(CAIThreat::ThreatType type) {
    switch (type) {
    case CAIThreat::THREAT_OTHER: return 4.0f;
    case CAIThreat::THREAT_MOVEMENT: return 0.0f;
    case CAIThreat::THREAT_TYPE3: return 5.0f;
    case CAIThreat::THREAT_EXPLOSION: return 3.0f;
    case CAIThreat::THREAT_GUNSHOT: return 2.0f;
    case CAIThreat::THREAT_ENEMY_GUNSHOT: return 6.0f;
    case CAIThreat::THREAT_IMPACT: return 1.0f;
    default: return 0.0f;
    }
}

bool GetReactionByType(CAIThreat::ThreatType type, EAIHighLevelState state) {
    switch (type) {
    case CAIThreat::THREAT_OTHER:
    case CAIThreat::THREAT_TYPE3:
    case CAIThreat::THREAT_ENEMY_GUNSHOT: return true;
    case CAIThreat::THREAT_MOVEMENT: return state == AI_STATE_CURIOUS;
    default: return false;
    }
}

unsigned short NoiseTypeToEvent(int type) {
    return (type >= 1 && type <= 4) || type == 49 ? AI_EVENT_HEARD_NOISE : AI_EVENT_HEARD_MOVEMENT;
}

CAIThreat::ThreatType NoiseTypeToThreatType(int type, const CAIObject* hearer, const CAIObject* maker) {
    switch (type) {
    case AI_NOISE_MOVEMENT: return CAIThreat::THREAT_MOVEMENT;
    case 3: return CAIThreat::THREAT_TYPE3;
    case AI_NOISE_EXPLOSION: return CAIThreat::THREAT_EXPLOSION;
    case AI_NOISE_IMPACT: return CAIThreat::THREAT_IMPACT;
    case AI_NOISE_GUNSHOT:
        return maker && hearer && hearer->IsValidTargetTeam(maker->GetTeam()) ? CAIThreat::THREAT_ENEMY_GUNSHOT
                                                                               : CAIThreat::THREAT_GUNSHOT;
    default: return CAIThreat::THREAT_OTHER;
    }
}

// --- the evaluation --------------------------------------------------------------------------------

CAIThreatEvaluation::CAIThreatEvaluation(CAIObject* owner, CAIPhysics* physics, BSObject* script)
    : m_pOwner(owner), m_pPhysics(physics), m_pScriptObject(script) {}

void CAIThreatEvaluation::PropagateSoundToMe(int type, float loudness, const CVector3& position, CAIObject* maker,
                                             bool onNetwork) {
    const float reach = m_pOwner->GetHearingDistance() * loudness;
    if (!(m_pPhysics->m_position.DistanceSquared(position) < reach * reach)) return;

    const CAIThreat threat(NoiseTypeToThreatType(type, m_pOwner, maker), position,
                           maker ? maker->GetScriptObject() : nullptr, onNetwork);
    // The script hears of it a little later, with a record of its own: a later noise must not
    // change what an earlier timer delivers. With no block left the script is not told, but the
    // threat still counts.
    if (m_pScriptObject) {
        if (void* block = BSEventGetEventMemoryBlock(ai_threat::kBlockBytes)) {
            new (block) CAIThreat(threat);
            BSRegisterTimerEvent(ai_threat::kNoiseDelayTicks, NoiseTypeToEvent(type), m_pScriptObject, block,
                                 TIMER_KEEP_EARLIEST);
        }
    }
    AddThreat(threat);
}

void CAIThreatEvaluation::AddThreat(const CAIThreat& threat) {
    const int slot = InsertThreat(threat);
    ScoreInitialThreat(slot);
    Reevaluate();
}

int CAIThreatEvaluation::InsertThreat(const CAIThreat& threat) {
    for (int i = 0; i < kSlots; ++i) {
        if (!m_slots[i].inUse) {
            InitializeSlot(i, threat);
            ++m_activeCount;
            return i;
        }
    }
    for (int i = 0; i < kSlots; ++i) {
        if (m_slots[i].rank == 0) {
            if (m_pMostImportant == &m_slots[i]) m_pMostImportant = nullptr;
            InitializeSlot(i, threat);
            return i;
        }
    }
    return 0;
}

void CAIThreatEvaluation::InitializeSlot(int slot, const CAIThreat& threat) {
    ThreatInfo& info = m_slots[slot];
    info.inUse = 1;
    info.threat = threat;
    info.rank = 0;
    info.reacted = 0;
    info.score = 0.0f;
}

void CAIThreatEvaluation::ScoreInitialThreat(int slot) {
    ThreatInfo& info = m_slots[slot];
    float score = GetScoreStartByType(info.threat.m_type);
    if (!info.threat.m_pSource && score > ai_threat::kSourcelessMostScore) score = ai_threat::kSourcelessMostScore;
    const float d2 = m_pPhysics->m_position.DistanceSquared(info.threat.m_position);
    score += std::min(d2, ai_threat::kDistanceCap) * ai_threat::kDistanceFactor;
    info.score = score;
}

void CAIThreatEvaluation::RankThreats() {
    std::stable_sort(std::begin(m_slots), std::end(m_slots),
                     [](const ThreatInfo& a, const ThreatInfo& b) { return CompareThreats(&a, &b) < 0; });
    int rank = 0;
    bool any = false;
    for (ThreatInfo& info : m_slots) {
        if (!info.inUse) continue;
        info.rank = rank++;
        m_pMostImportant = &info;
        any = true;
    }
    // The slots moved; a pointer kept with none in use would name whatever slot now sits there.
    if (!any) m_pMostImportant = nullptr;
}

void CAIThreatEvaluation::Reevaluate() {
    RankThreats();
    if (m_pMostImportant && !m_pMostImportant->reacted) ReactToThreat(m_pMostImportant);
}

void CAIThreatEvaluation::ReactToThreat(ThreatInfo* info) {
    if (!info) return;
    const EAIHighLevelState state = m_pOwner->GetHighLevelState();
    if (state != AI_STATE_CURIOUS && state != AI_STATE_ALERT) return;
    const unsigned short event =
        GetReactionByType(info->threat.m_type, state) ? AI_EVENT_THREAT_STRONG : AI_EVENT_THREAT;
    info->reacted = 1;
    if (!m_pScriptObject) return;
    // The handler reads the position from an event memory block of its own (scripts may read those;
    // the threat slot inside the AI object is no memory of theirs). With no block left the event
    // still goes, without its data.
    void* block = BSEventGetEventMemoryBlock(sizeof(CVector3));
    if (block) new (block) CVector3(info->threat.m_position);
    BSObjectTriggerEvent(m_pScriptObject, event, block, info->threat.m_pSource.get(), true);
}

void CAIThreatEvaluation::ClearSlot(int slot) {
    ThreatInfo& info = m_slots[slot];
    if (info.inUse) --m_activeCount;
    info.reacted = 0;
    info.score = 0.0f;
    info.inUse = 0;
    if (m_pMostImportant == &info) m_pMostImportant = nullptr;
}

void CAIThreatEvaluation::Update(float ticks) {
    (void)ticks; // the fade is per update, whatever its length
    for (int i = 0; i < kSlots; ++i) {
        m_slots[i].score -= kDecay;
        if (m_slots[i].score < 0.0f) ClearSlot(i);
    }
}

void CAIThreatEvaluation::AIDied(BSObject* dead) {
    bool told = false;
    for (int i = 0; i < kSlots; ++i) {
        ThreatInfo& info = m_slots[i];
        if (!info.inUse || info.threat.m_pSource.get() != dead) continue;
        if (info.reacted && !told) {
            told = true;
            if (m_pScriptObject)
                BSObjectTriggerEvent(m_pScriptObject, AI_EVENT_THREAT_SOURCE_DIED,
                                     reinterpret_cast<void*>(static_cast<uintptr_t>(i)), dead, true);
        }
        ClearSlot(i);
    }
    Reevaluate();
}

void CAIThreatEvaluation::FinishedInvestigation() {
    for (int i = 0; i < kSlots; ++i)
        if (m_slots[i].reacted) ClearSlot(i);
    Reevaluate();
}

void CAIThreatEvaluation::OnStateChange(EAIHighLevelState oldState, EAIHighLevelState newState) {
    if (!m_pMostImportant) return;
    if ((newState == AI_STATE_CURIOUS && oldState != AI_STATE_ALERT) || newState == AI_STATE_ALERT)
        ReactToThreat(m_pMostImportant);
}
