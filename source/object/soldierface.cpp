// Soldiers: the face (expression cross-fades, blinking, the jaw) and lip sync.
//
// Lip sync runs on two threads. The sound layer adds the soldier's filter to every voice the
// soldier emits; the filter runs on the audio thread, sums the loudness of the speech and turns it
// into a blend weight once per 2940 samples, which the game thread reads for the authored lip
// state. A voice finds its soldier through one of 32 slots handed out in turn. The slot table has
// one lock: the filter looks its soldier up and stores the weight while holding it, and a soldier
// clears its slots under it when it is torn down, so the audio thread never reaches a destroyed
// soldier. The weight itself is read and written under the soldier's own mutex. Nothing on the
// audio thread allocates.
#include "source/object/animobject.h"

#include "lib/system/mathfun.h"
#include "source/system/debugmsg.h"

#include <cmath>
#include <cstring>

namespace soldier_face {

constexpr float kTicksPerSecond = 59.94f;
constexpr float kFadeSteps = 0.25f; // of the target weight per update: four updates a cross-fade
constexpr float kHalfPi = 1.57079633f;
constexpr float kLipSyncBlendTime = 0.25f;
constexpr int kNoSlot = -1;

// The filter's record on a voice: the slot it was given and the soldier it was given for.
struct SLipSyncFilterState : SFILTERHEADER {
    s32 slot;
    const CSoldierObject* soldier;
};

struct SSlotTable {
    SSlotTable() { MUTEX_create(&mutex); }
    MUTEX mutex;
    CSoldierObject* soldiers[CSoldierObject::kLipSyncSlots] = {};
    int next = 0;
};

SSlotTable& Slots() {
    static SSlotTable table;
    return table;
}

class SlotLock {
public:
    SlotLock() { MUTEX_lock(&Slots().mutex); }
    ~SlotLock() { MUTEX_unlock(&Slots().mutex); }
    SlotLock(const SlotLock&) = delete;
    SlotLock& operator=(const SlotLock&) = delete;
};

bool ValidSlot(int slot) {
    return slot >= 0 && slot < CSoldierObject::kLipSyncSlots;
}

// One weight of an expression moved by its rate; either end stops it.
void StepWeight(float& weight, float target, float& rate) {
    weight += rate;
    if (weight > target) {
        weight = target;
        rate = 0.0f;
    } else if (weight < 0.0f) {
        weight = 0.0f;
        rate = 0.0f;
    }
}

struct SBlinkKind {
    float minPause, maxPause, d1, d2, d3;
};

SBlinkKind BlinkKind(int kind) {
    constexpr float fast = 0.017f;
    switch (kind) {
    case 1: return {2.0f, 4.0f, 0.1f, 0.1f, 0.1f};
    case 2:
    case 3: return {1.0f, 2.0f, fast, fast, fast};
    case 4: return {0.5f, 2.0f, fast, fast, fast};
    case 5: return {2.0f, 6.0f, fast, fast, fast};
    case 6: return {2.0f, 4.0f, 0.5f, 1.5f, 0.5f};
    case 7: return {0.0f, 0.0f, 0.5f, CJawController::kDay, 0.0f};
    case 0:
    case 8: return {0.0f, 0.0f, CJawController::kDay, 0.0f, 0.0f};
    default: return {2.0f, 5.0f, fast, fast, fast};
    }
}

} // namespace soldier_face

// --- the jaw ----------------------------------------------------------------------------------------

void CJawController::SetMotionType(EJawType type) {
    struct SPattern {
        float open, close, pause, minimum, maximum;
        int cycles; // 0: 5 to 14 at random; -1: 5 to 9 at random
        float timer, rest;
        int setting;
    };
    SPattern p;
    switch (static_cast<int>(type)) {
    case 1: p = {0.15f, 5.0f, 0.0f, 0.0f, 0.7f, 1, 0.0f, 0.0f, 9}; break;
    case 2: p = {0.6f, 0.4f, 0.2f, 0.1f, 0.5f, 0, 2.0f, 2.0f, 1}; break;
    case 3: p = {0.4f, 0.4f, 0.1f, 0.15f, 0.5f, 0, 1.0f, 1.0f, 9}; break;
    case 4: p = {0.2f, 0.5f, 0.0f, 0.2f, 0.8f, 6, 1.5f, 1.5f, 9}; break;
    case 5: p = {0.4f, 1.0f, 5.0f, 0.0f, 1.0f, 10, 2.0f, 2.0f, 6}; break;
    case 6: p = {6.0f, 8.0f, 4.0f, 0.0f, 0.4f, -1, 2.0f, 2.0f, 1}; break;
    case 7: p = {0.4f, 0.4f, 0.1f, 0.15f, 0.5f, 10, 0.1f, 0.1f, 9}; break;
    default: p = {0.0f, kDay, 0.0f, 0.0f, 0.0f, 1, 0.0f, 0.0f, 9}; break;
    }
    int cycles = p.cycles;
    if (cycles == 0) cycles = MathFunRandomUI32Raw() % 10 + 5;
    if (cycles == -1) cycles = MathFunRandomUI32Raw() % 5 + 5;
    m_openTime = p.open;
    m_closeTime = p.close;
    m_pause = p.pause;
    m_minimum = p.minimum;
    m_maximum = p.maximum;
    m_cyclesLeft = m_cyclesPerBurst = cycles;
    m_timer = p.timer;
    m_restTime = p.rest;
    m_previousSetting = m_setting;
    m_setting = p.setting;
    const int t = static_cast<int>(type);
    m_resting = (t >= 1 && t <= 7) ? 1 : 0;
    m_type = type;
}

float CJawController::Update(float ticks) {
    m_opening = 0.0f;
    if (m_timer <= 0.0f && m_cyclesPerBurst == 0) return m_opening;
    m_timer -= ticks / soldier_face::kTicksPerSecond;
    float p = 0.0f;
    if (!m_resting) {
        if (m_timer > 0.0f) {
            if (m_timer <= m_closeBoundary)
                p = m_closeBoundary > 0.0f ? m_timer / m_closeBoundary : 0.0f;
            else if (m_timer <= m_openBoundary)
                p = 1.0f - (m_timer - m_closeBoundary) / (m_openBoundary - m_closeBoundary);
        } else if (m_cyclesLeft > 0) {
            --m_cyclesLeft;
            m_closeBoundary = m_closeTime;
            m_openBoundary = m_closeTime + m_openTime;
            m_timer = m_openBoundary + m_pause;
        } else if (static_cast<int>(m_type) == 4) {
            // Holds the mouth half open for a day.
            m_maximum = 0.5f;
            m_cyclesLeft = 1;
            m_closeBoundary = kDay;
            m_openBoundary = kDay + 0.5f;
            m_timer = kDay + 1.0f;
            m_cyclesPerBurst = 1;
        } else if (static_cast<int>(m_type) == 1) {
            m_timer = kDay;
            m_resting = 1;
        } else {
            m_timer = m_restTime;
            m_cyclesLeft = m_cyclesPerBurst;
            m_resting = 1;
        }
    } else if (m_timer <= 0.0f) {
        m_resting = 0;
    }
    m_opening = m_minimum + (m_maximum - m_minimum) * p * std::sin(p * soldier_face::kHalfPi);
    return m_opening;
}

// --- expressions, blinking, the face step ----------------------------------------------------------

void CSoldierObject::InitFace() {
    m_expression = m_nextExpression = -1;
    m_expressionWeight = m_expressionTarget = m_expressionRate = 0.0f;
    m_nextExpressionWeight = m_nextExpressionTarget = m_nextExpressionRate = 0.0f;
    SetExpression(EExpressionType(4), 1.0f);
    m_jaw.SetMotionType(EJawType(MathFunRandomUI32Raw() % 100 < 50 ? 5 : 6));
    SetBlink(1);
    const int idle = MathFunRandomUI32Raw() % 100;
    m_idleExpression = idle < 25 ? 13 : idle < 50 ? 6 : idle < 75 ? 7 : 5;
    m_faceAnimRequest = 0;
    m_lipSyncSum = 0.0f;
    m_lipSyncSamples = 0.0f;
    m_lipSyncActive = 0;
    SetLipsynchBlendWeight(0.0f);
    m_lipSyncFilterDef.size = static_cast<s32>(sizeof(soldier_face::SLipSyncFilterState));
    m_lipSyncFilterDef.create = &CSoldierObject::LipSyncFilterInit;
    m_lipSyncFilterDef.user = this;
    m_lipSyncFilterDef.key = kLipSyncFilterKey;
    m_lipSyncFilterDef.process = &CSoldierObject::LipSyncFilterUpdate;
    m_lipSyncFilterDef.restore = &CSoldierObject::LipSyncFilterRestore;
}

void CSoldierObject::SetExpression(EExpressionType type, float weight) {
    const int t = static_cast<int>(type);
    if (m_nextExpression >= 0) {
        // A cross-fade is pending: cut to the new expression.
        m_expression = t;
        m_expressionWeight = m_expressionTarget = weight;
        m_expressionRate = 0.0f;
        m_nextExpression = -1;
        m_nextExpressionWeight = m_nextExpressionTarget = m_nextExpressionRate = 0.0f;
    } else if (m_expression < 0) {
        m_expression = t;
        m_expressionWeight = 0.0f;
        m_expressionTarget = weight;
        m_expressionRate = weight * soldier_face::kFadeSteps;
    } else if (t != m_expression) {
        m_nextExpression = t;
        m_nextExpressionWeight = 0.0f;
        m_nextExpressionTarget = weight;
        m_nextExpressionRate = weight * soldier_face::kFadeSteps;
        m_expressionRate = -m_expressionWeight * soldier_face::kFadeSteps;
    }
}

void CSoldierObject::SetBlink(int kind) {
    const soldier_face::SBlinkKind k = soldier_face::BlinkKind(kind);
    m_blinkMinPause = k.minPause;
    m_blinkMaxPause = k.maxPause;
    m_blinkPhase[0] = k.d1;
    m_blinkPhase[1] = k.d2;
    m_blinkPhase[2] = k.d3;
    m_blinkTimer = 0.0f;
}

void CSoldierObject::SetFaceAnimationState(unsigned short id, int) {
    m_faceAnimState = id;
    m_faceAnimRequest = 1;
}

void CSoldierObject::UpdateAnimation(float ticks) {
    CAnimObject::UpdateAnimation(ticks);
    m_faceAnimRequest = 0;

    if (m_expression >= 0) {
        if (m_expressionWeight == 0.0f && m_nextExpression >= 0) {
            m_expression = m_nextExpression;
            m_expressionWeight = m_nextExpressionWeight;
            m_expressionTarget = m_nextExpressionTarget;
            m_expressionRate = 0.0f;
            m_nextExpression = -1;
        }
        soldier_face::StepWeight(m_expressionWeight, m_expressionTarget, m_expressionRate);
        if (m_nextExpression >= 0)
            soldier_face::StepWeight(m_nextExpressionWeight, m_nextExpressionTarget, m_nextExpressionRate);
    }

    m_blinkTimer -= ticks / soldier_face::kTicksPerSecond;
    if (!(m_blinkTimer > 0.0f)) {
        const float d1 = m_blinkPhase[0], d2 = m_blinkPhase[1], d3 = m_blinkPhase[2];
        m_blinkBoundary[0] = d3;
        m_blinkBoundary[1] = d3 + d2;
        m_blinkBoundary[2] = d3 + d2 + d1;
        m_blinkTimer = MathFunRandomReal(m_blinkMinPause, m_blinkMaxPause) + d1 + d2 + d3;
        if (m_stateFree == 1) m_blinkTimer += m_blinkMaxPause;
    }

    m_jaw.Update(ticks);
}

// --- lip sync ----------------------------------------------------------------------------------------

float CSoldierObject::GetLipsynchBlendWeight() {
    MUTEX_lock(&m_lipSyncMutex.mutex);
    const float weight = m_lipSyncBlendWeight;
    MUTEX_unlock(&m_lipSyncMutex.mutex);
    return weight;
}

void CSoldierObject::SetLipsynchBlendWeight(float weight) {
    weight = weight > 0.0f ? (weight < 1.0f ? weight : 1.0f) : 0.0f; // NaN gives 0
    MUTEX_lock(&m_lipSyncMutex.mutex);
    m_lipSyncBlendWeight = weight;
    MUTEX_unlock(&m_lipSyncMutex.mutex);
}

void CSoldierObject::UpdateLipSyncPartition() {
    const bool speaking = m_stateFree == 1 && GetLipsynchBlendWeight() != 0.0f;
    const bool usable = LipSyncPartitionFits();
    if (speaking) {
        if (!m_lipSyncActive) {
            m_lipSyncActive = 1;
            if (usable) {
                m_pChoreographer->SetState("lipsynch:normal", nullptr, soldier_face::kLipSyncBlendTime,
                                           &s_partitionLipsynch);
                m_pChoreographer->Enable(&s_partitionLipsynch);
            }
        }
        return;
    }
    m_lipSyncActive = 0;
    if (usable) m_pChoreographer->Disable(&s_partitionLipsynch);
}

void CSoldierObject::LipSyncFilterInit(SFILTERHEADER* state, void* soldier, int channel) {
    auto* s = static_cast<soldier_face::SLipSyncFilterState*>(state);
    if (!s) return;
    // A record that gets no slot measures nothing (the zeroed record would otherwise read slot 0).
    s->slot = soldier_face::kNoSlot;
    s->soldier = nullptr;
    if (channel != 0) {
        DebugMsg("<!!!> LIPSYNC: Ignoring channel %d.\n", channel);
        return;
    }
    soldier_face::SlotLock lock;
    soldier_face::SSlotTable& table = soldier_face::Slots();
    s->slot = table.next;
    s->soldier = static_cast<CSoldierObject*>(soldier);
    table.soldiers[table.next] = static_cast<CSoldierObject*>(soldier);
    table.next = (table.next + 1) % kLipSyncSlots;
}

int CSoldierObject::LipSyncFilterUpdate(SFILTERHEADER* state, int count, float* a, float* b, int pin) {
    (void)pin;
    if (!state) return count;
    auto* s = static_cast<soldier_face::SLipSyncFilterState*>(state);
    // The voice's chain runs through this filter whatever becomes of the soldier: the samples pass
    // on unchanged.
    const int produced = SFILTERI_pullinput(state, count, a, b);
    if (produced > 0 && count > 0 && a != b) std::memcpy(b, a, sizeof(float) * static_cast<size_t>(count));

    soldier_face::SlotLock lock;
    if (!soldier_face::ValidSlot(s->slot)) return produced;
    CSoldierObject* soldier = soldier_face::Slots().soldiers[s->slot];
    // Gone, or the slot handed to a later speaker: this voice moves no mouth.
    if (!soldier || soldier != s->soldier) return produced;
    if (produced <= 0) {
        soldier->SetLipsynchBlendWeight(0.0f);
        return produced;
    }
    float sum = 0.0f;
    for (int i = 0; i < count; ++i) sum += std::fabs(a[i]);
    soldier->m_lipSyncSum += sum;
    soldier->m_lipSyncSamples += static_cast<float>(count);
    if (soldier->m_lipSyncSamples >= kLipSyncSamplesPerUpdate) {
        const float average = soldier->m_lipSyncSum / soldier->m_lipSyncSamples;
        soldier->SetLipsynchBlendWeight(average * (1.0f / 32768.0f) * kLipSyncBlendScale);
        soldier->m_lipSyncSum = 0.0f;
        soldier->m_lipSyncSamples = 0.0f;
    }
    return produced;
}

void CSoldierObject::LipSyncFilterRestore(SFILTERHEADER* state) {
    auto* s = static_cast<soldier_face::SLipSyncFilterState*>(state);
    if (!s || !soldier_face::ValidSlot(s->slot)) return;
    soldier_face::SlotLock lock;
    CSoldierObject*& slot = soldier_face::Slots().soldiers[s->slot];
    // A slot already handed to a later speaker stays theirs.
    if (slot == s->soldier) slot = nullptr;
    s->slot = soldier_face::kNoSlot;
}

CSoldierObject* CSoldierObject::LipSyncSlotSoldier(int slot) {
    if (!soldier_face::ValidSlot(slot)) return nullptr;
    soldier_face::SlotLock lock;
    return soldier_face::Slots().soldiers[slot];
}

int CSoldierObject::NextLipSyncSlot() {
    soldier_face::SlotLock lock;
    return soldier_face::Slots().next;
}

void CSoldierObject::ResetLipSyncSlots() {
    soldier_face::SlotLock lock;
    soldier_face::SSlotTable& table = soldier_face::Slots();
    for (CSoldierObject*& s : table.soldiers) s = nullptr;
    table.next = 0;
}

void CSoldierObject::ForgetLipSyncSlots(const CSoldierObject* soldier) {
    if (!soldier) return;
    soldier_face::SlotLock lock;
    for (CSoldierObject*& s : soldier_face::Slots().soldiers)
        if (s == soldier) s = nullptr;
}
