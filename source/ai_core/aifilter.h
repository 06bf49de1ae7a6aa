#pragma once
// The global AI filter: the AI's clock as the frame update feeds it, and the level's spline paths,
// generated from the poly paths of the property data when it loads (two per poly path, one per
// direction) and kept until the property data is freed; a reload keeps them and resets the A*
// search state and the AI list. Tools and tests may register paths of their own, found after the
// level's. Main thread, except the property data's load.

#include "lib/system/vmath.h"

#include <vector>

struct BPDHeader;
struct BPDPolyPath;
class CAISplinePath;
class CAISplinePathManager;
class ISceneNode;

class CAIFilterGlobal {
public:
    // Records the frame count and adds ticks / 60 seconds to the AI clock.
    void UpdateFromGlobals(float ticks);
    // Nothing in this build.
    void UpdateToGlobals() {}

    // The level's poly paths (offsets from `base`), at a load of the property data; a reload resets
    // the search state without touching the paths; shut down when the property data is freed.
    void CreateSplinePathManager(BPDHeader* base, BPDPolyPath* paths, int count);
    void ResetSplinePathManager(BPDHeader* base, BPDPolyPath* paths, int count);
    void ShutdownSplinePathManager();
    // The spline path whose id is `id` (id + 0x1000000 when `reversed`), or null.
    CAISplinePath* GetSplinePath(unsigned id, bool reversed) const;
    CAISplinePathManager* GetSplinePathManager() const { return m_pSplinePathManager; }
    // Paths looked up after the level's (tools and tests); a path registers once.
    void RegisterSplinePath(CAISplinePath* path);
    void UnregisterSplinePath(CAISplinePath* path);

    // True when the segment from `from` to `to` hits the environment (placeholder: the answer of the
    // line test a test installed, else the answer it set; the segment is recorded).
    bool CheckVisionLineToEnvironment(const CVector3& from, const CVector3& to, ISceneNode* ignore, ISceneNode*) {
        (void)ignore;
        m_visionFrom = from;
        m_visionTo = to;
        ++m_visionLines;
        return m_visionTest ? m_visionTest(from, to) : m_visionBlocked;
    }

    // True when the segment is blocked for movement (placeholder, as the vision line above: the
    // answer of an installed test, else the answer set, clear by default; the segment is recorded).
    bool CheckCollisionLineToEnvironment(const CVector3& from, const CVector3& to, ISceneNode* ignoreA,
                                         ISceneNode* ignoreB) {
        (void)ignoreA;
        (void)ignoreB;
        m_collisionFrom = from;
        m_collisionTo = to;
        ++m_collisionLines;
        return m_collisionTest ? m_collisionTest(from, to) : m_collisionBlocked;
    }

    bool (*m_visionTest)(const CVector3& from, const CVector3& to) = nullptr;
    bool m_visionBlocked = false;
    CVector3 m_visionFrom, m_visionTo;
    int m_visionLines = 0;
    bool (*m_collisionTest)(const CVector3& from, const CVector3& to) = nullptr;
    bool m_collisionBlocked = false;
    CVector3 m_collisionFrom, m_collisionTo;
    int m_collisionLines = 0;

    int m_frame = 0;
    int m_splineCreates = 0;
    int m_splineResets = 0;
    int m_splineShutdowns = 0;
    float m_seconds = 0.0f;
    CAISplinePathManager* m_pSplinePathManager = nullptr; // owned; null without a level
    std::vector<CAISplinePath*> m_registeredPaths;
};
extern CAIFilterGlobal g_aigAIFilterGlobalObject;
