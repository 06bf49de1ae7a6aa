#pragma once
// Noises the AI hears. A noise of a type (1 gunshot, 2 explosion, 4 bullet impact, 48 movement;
// scripts may pass any value) and a loudness (clamped to 0..6; a value that is not a number counts
// as 0) made at a position by an AI object (or by none) reaches every soldier AI object on the AI
// list but the maker, in list order; each decides whether it hears it (aithreat.h). Movement noises
// are dropped while the first player's script data words 5 and 6 are both set. Main thread.

#include "lib/system/vmath.h"

class CAIObject;
class ISceneNode;

// The full form; the first, sixth and seventh arguments are not used.
void MakeNoise(void* source, CAIObject* maker, const CVector3& position, int type, float loudness, bool forced,
               int priority);

// A noise at a scene node, made by its AI object (no node: no maker, at the origin).
void MakeNoise(ISceneNode* node, int type, float loudness, int priority);

// The last noise made and how many were (for tests and debugging); a dropped noise is not counted.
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
