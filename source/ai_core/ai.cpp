// Placeholder bodies of the AI's level calls.
#include "source/ai_core/ai.h"

#include "source/ai_core/aiareapathfinding.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_core/aipathfinding.h"

namespace AI {
SCounts g_counts;

void Initialize() {
    ++g_counts.initialize;
    ResetSearchNodePool();
}
void Restart() {
    ++g_counts.restart;
    AIPathFinding::ResetAreaPathNodes();
    CAIAreaPathFinding::ResetAStarVolumes();
}
void Shutdown() {
    ++g_counts.shutdown;
    CAITargeting::ClearLocationTargets();
    AIPathFinding::ResetAreaPathNodes();
    CAIAreaPathFinding::ResetAStarVolumes();
}
} // namespace AI
