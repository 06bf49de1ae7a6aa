// The A* area network (placeholder: imports are counted).
#include "source/ai_core/aipathfinding.h"

namespace AIPathFinding {
int g_imports = 0;

void ImportAreaPathNodeNetwork(BPDHeader*) {
    ++g_imports;
}
} // namespace AIPathFinding
