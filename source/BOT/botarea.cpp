// Placeholder of the bots' area records, and the jump source it installs for the A* search.
#include "source/BOT/botarea.h"

#include "source/ai_core/aipathfinding.h"
#include "source/ai_core/astarsearch.h"

#include <utility>

namespace botarea {
namespace {

std::vector<CBotArea> s_areas;

bool AreaJump(CAreaPathNode* area, SAStarJump& out) {
    CBotArea* record = GetBotArea(area);
    JumpData* jump = record ? record->GetJumpData() : nullptr;
    if (!jump) return false;
    out.landing = jump->landing;
    out.targetArea = jump->targetArea;
    return true;
}

// The program with bots links this file: the search reads jumps from the start.
[[maybe_unused]] const bool s_jumpSourceInstalled = (AStarSetJumpSource(AreaJump), true);

} // namespace
} // namespace botarea

CBotArea* GetBotArea(CAreaPathNode* area) {
    const int index = AIPathFinding::GetIndexByPathNode(area);
    return index >= 0 && static_cast<size_t>(index) < botarea::s_areas.size() ? &botarea::s_areas[index] : nullptr;
}

void SetBotAreas(std::vector<CBotArea> areas) {
    botarea::s_areas = std::move(areas);
}
