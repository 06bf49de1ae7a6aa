#pragma once
// Noises the AI hears (placeholder of the AI subsystem): recorded, heard by nobody yet. Main thread.

#include "lib/system/vmath.h"

class CAIObject;
class ISceneNode;

// A noise of `kind` and `level` (0 to 6) at `position`, made by `aiObject` (may be null) on behalf
// of `source`; `forced` noises are heard even by busy listeners.
void MakeNoise(void* source, CAIObject* aiObject, const CVector3& position, int kind, float level, bool forced,
               int priority);

// A noise made by `source` at its position, with its AI object (none without a source).
void MakeNoise(ISceneNode* source, int kind, float level, int priority);

struct SNoiseLog {
    int count = 0;
    CAIObject* lastObject = nullptr;
    CVector3 lastPosition;
    int lastKind = 0;
    float lastLevel = 0.0f;
    bool lastForced = false;
    int lastPriority = 0;
    void* lastSource = nullptr;
};
extern SNoiseLog g_noiseLog;
