// Noises: propagated to the soldiers' threat evaluations.
#include "source/ai_core/noise.h"

#include "source/ai_core/aiobject.h"
#include "source/ai_core/aipathfinding.h"
#include "source/ai_core/aisoldier.h"
#include "source/ai_core/aithreat.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/game_logic/gameloop.h"
#include "source/object/playerobject.h"
#include "source/scene/scene.h"
#include "source/scene/scenenode.h"

#include <algorithm>
#include <cmath>
#include <vector>

SNoiseLog g_noiseLog;

namespace ai_noise {

constexpr float kMostLoudness = 6.0f;
// The words of the player's script data that say it wears a disguise (the same two the disguise
// question reads).
constexpr int kQuietWordA = 4;
constexpr int kQuietWordB = 5;

// While the first player's script data words 4 and 5 (counted from 0) are both set, movement is
// not heard.
bool MovementMuted() {
    CPlayerObject* player = g_scene.GetPlayer(0);
    BSObject* script = player ? player->GetScriptObject() : nullptr;
    BSGO_Basic* game = script ? script->m_pGameObject.Get() : nullptr;
    const u32* data = game ? game->GetScriptData() : nullptr;
    if (!data || game->GetScriptWordCount() <= kQuietWordB) return false;
    return data[kQuietWordA] != 0 && data[kQuietWordB] != 0;
}

} // namespace ai_noise

void MakeNoise(void* source, CAIObject* maker, const CVector3& position, int type, float loudness, bool forced,
               int priority) {
    if (type == AI_NOISE_MOVEMENT && ai_noise::MovementMuted()) return;
    loudness = std::isnan(loudness) ? 0.0f : std::clamp(loudness, 0.0f, ai_noise::kMostLoudness);

    ++g_noiseLog.count;
    g_noiseLog.lastSource = source;
    g_noiseLog.lastObject = maker;
    g_noiseLog.lastPosition = position;
    g_noiseLog.lastKind = type;
    g_noiseLog.lastLevel = loudness;
    g_noiseLog.lastForced = forced;
    g_noiseLog.lastPriority = priority;

    const bool onNetwork = AIPathFinding::IsPointOnNetwork(position);
    // A hearer's script may run (a reaction event) and change the list, so the walk goes over a copy
    // and skips whoever has left the list since.
    std::vector<CAISoldierObject*> hearers;
    for (CAIObject* o = CAIObject::GetGlobalListStart(); o; o = o->m_pNext)
        if (CAISoldierObject* soldier = o->AsAISoldierObject())
            if (o != maker) hearers.push_back(soldier);
    for (CAISoldierObject* soldier : hearers)
        if (CAIObject::IsListed(soldier))
            soldier->GetThreatEvaluation()->PropagateSoundToMe(type, loudness, position, maker, onNetwork);
}

void MakeNoise(ISceneNode* node, int type, float loudness, int priority) {
    CVector3 position(0.0f, 0.0f, 0.0f);
    if (node) node->GetPosition(position);
    MakeNoise(node, node ? node->GetAIObject() : nullptr, position, type, loudness, false, priority);
}
