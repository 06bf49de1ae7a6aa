// Placeholder bodies of the AI's level calls.
#include "source/ai_core/ai.h"

#include "source/ai_core/aiobject.h"

namespace AI {
SCounts g_counts;

void Initialize() {
    ++g_counts.initialize;
}
void Restart() {
    ++g_counts.restart;
}
void Shutdown() {
    ++g_counts.shutdown;
    CAITargeting::ClearLocationTargets();
}
} // namespace AI
