// Noises (placeholder): recorded.
#include "source/ai_core/noise.h"

#include "source/scene/scenenode.h"

#include <algorithm>

SNoiseLog g_noiseLog;

void MakeNoise(void* source, CAIObject* aiObject, const CVector3& position, int kind, float level, bool forced,
               int priority) {
    ++g_noiseLog.count;
    g_noiseLog.lastSource = source;
    g_noiseLog.lastObject = aiObject;
    g_noiseLog.lastPosition = position;
    g_noiseLog.lastKind = kind;
    g_noiseLog.lastLevel = std::clamp(level, 0.0f, 6.0f);
    g_noiseLog.lastForced = forced;
    g_noiseLog.lastPriority = priority;
}

void MakeNoise(ISceneNode* source, int kind, float level, int priority) {
    CVector3 position;
    if (source) source->GetPosition(position);
    MakeNoise(source, source ? source->GetAIObject() : nullptr, position, kind, level, false, priority);
}
