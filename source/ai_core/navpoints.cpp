// The nav-point registry.
#include "source/ai_core/navpoints.h"

#include <map>

// Maps numbers to script objects that scripts use as places; lookups go through find, so an
// unknown number adds no entry.
std::map<int, BSObject*> g_NavPoints;

void RegisterNavPoint(int id, BSObject* object) {
    g_NavPoints[id] = object;
}

void UnregisterAllNavPoints() {
    g_NavPoints.clear();
}

BSObject* GetNavPoint(int id) {
    const auto it = g_NavPoints.find(id);
    return it == g_NavPoints.end() ? nullptr : it->second;
}

int GetNavPointCount() {
    return static_cast<int>(g_NavPoints.size());
}
