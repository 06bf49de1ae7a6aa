// The A* path walk of an AI object (placeholder: the walk along the path comes with the AI's path
// walk; until then an AI object's walk has nothing to advance and holds no other AI object).
#include "source/ai_core/aiareapathfinding.h"

void CAIAreaPathFinding::Update() {}

void CAIAreaPathFinding::RemovePointersTo(CAIObject* gone) {
    (void)gone;
}
