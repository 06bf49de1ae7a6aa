// The global AI filter: the AI clock and the level's spline paths.
#include "source/ai_core/aifilter.h"

#include "source/ai_core/aiobject.h"
#include "source/ai_core/aisplinepath.h"
#include "source/ai_core/areapathnode.h"
#include "source/ai_core/astarsearch.h"
#include "source/ai_script/propertydata.h"
#include "source/game_logic/gameloop.h"
#include "source/system/debugmsg.h"

#include <algorithm>

CAIFilterGlobal g_aigAIFilterGlobalObject;

void CAIFilterGlobal::UpdateFromGlobals(float ticks) {
    m_frame = GetFrameCount();
    m_seconds += ticks * 0.016666668f;
}

// The property data is little-endian like the host, so the poly paths are read as they stand; the
// loader has checked that every path's points lie inside the file.
void CAIFilterGlobal::CreateSplinePathManager(BPDHeader* base, BPDPolyPath* paths, int count) {
    ++m_splineCreates;
    delete m_pSplinePathManager;
    m_pSplinePathManager = nullptr;
    if (count <= 0 || !paths || !base) return;
    auto* manager = new CAISplinePathManager(static_cast<unsigned>(count));
    manager->AllocateGenerateBuffers();
    const u8* bytes = reinterpret_cast<const u8*>(base);
    int made = 0;
    for (int i = 0; i < count; ++i) {
        const BPDPolyPath& poly = paths[i];
        const auto* points = reinterpret_cast<const PropVec3*>(bytes + poly.points);
        const unsigned n = poly.numPoints < 0 ? 0u : static_cast<unsigned>(poly.numPoints);
        if (manager->GenerateSplinePath(static_cast<unsigned>(i), static_cast<unsigned>(poly.id), n, points))
            made += 2;
    }
    manager->FreeGenerateBuffers();
    m_pSplinePathManager = manager;
    DebugMsg("AI: %d spline paths from %d poly path%s\n", made, count, count == 1 ? "" : "s");
}

void CAIFilterGlobal::ResetSplinePathManager(BPDHeader*, BPDPolyPath*, int) {
    ++m_splineResets;
    CAreaSearchNode::Reset();
    CAIObject::ResetGlobalList();
}

void CAIFilterGlobal::ShutdownSplinePathManager() {
    ++m_splineShutdowns;
    delete m_pSplinePathManager;
    m_pSplinePathManager = nullptr;
}

CAISplinePath* CAIFilterGlobal::GetSplinePath(unsigned id, bool reversed) const {
    const u32 key = reversed ? id + CAISplinePathManager::kReversedId : id;
    if (m_pSplinePathManager)
        if (CAISplinePath* path = m_pSplinePathManager->FindPath(key)) return path;
    for (CAISplinePath* path : m_registeredPaths)
        if (path && path->m_id == key) return path;
    return nullptr;
}

void CAIFilterGlobal::RegisterSplinePath(CAISplinePath* path) {
    if (path && std::find(m_registeredPaths.begin(), m_registeredPaths.end(), path) == m_registeredPaths.end())
        m_registeredPaths.push_back(path);
}

void CAIFilterGlobal::UnregisterSplinePath(CAISplinePath* path) {
    m_registeredPaths.erase(std::remove(m_registeredPaths.begin(), m_registeredPaths.end(), path),
                            m_registeredPaths.end());
}
