#pragma once
// The global AI filter: the AI's clock as the frame update feeds it, and the level's spline paths,
// generated from the poly paths of the property data when it loads (two per poly path, one per
// direction) and kept until the property data is freed; a reload keeps them and resets the A*
// search state and the AI list. Tools and tests may register paths of their own, found after the
// level's. Main thread, except the property data's load.

#include "lib/system/vmath.h"

#include <cstddef>
#include <vector>

struct BPDHeader;
struct BPDPolyPath;
class CAISplinePath;
class CAISplinePathManager;
class ISceneNode;

class BSGO_Basic;
class BSObject;
class CAIObject;

// What ties an AI object to its game object's script: the doodad that links it, the AI object it
// owns, the script object it was made with and that script object's game-object handle.
class CAIFilterObject {
public:
    explicit CAIFilterObject(BSObject* script) : m_pScriptObject(script) {}
    virtual ~CAIFilterObject() = default;
    // Where the game object should move to; nothing in the base.
    virtual void SetMoveTarget(const CVector3& target) { (void)target; }
    void LinkGameObject(void* doodad) { m_pDoodad = doodad; }
    BSObject* GetScriptObject() const { return m_pScriptObject; }
    BSGO_Basic* GetBSGO() const { return m_pBSGO; }

    // The AI kinds the filters set (status variable 1).
    static constexpr int kKindSoldier = 4;
    static constexpr int kKindPlayer = 5;
    static constexpr int kKindTank = 7;
    // The placed level object's settings into `ai` (nothing without a script object or trigger):
    // with `tuning` (soldiers and tanks) "ReactionDelay" (low byte n: n x 0.1 s, 0 gives 0.1 s),
    // "TrackingDelay" (low byte 0, 1, 2: 0.2, 0.66, 0.99) and "Accuracy" (the targeting's level;
    // 0, 1, 2: 3, 2, 1 degrees with factors 2.5, 1.8, 0.666); other values keep the defaults. For
    // every kind "Team" (low byte), "ID" (low 16 bits), "HitPoints" (the hit points and their
    // maximum) and the kind. A field the object's class lacks changes nothing.
    static void ReadOneTimeVars(CAIObject& ai, const BSObject* script, int kind, bool tuning);
    // The targeting's accuracy level := level; levels 0, 1 and 2 also set the accuracy angle and
    // factor (3, 2, 1 degrees; 2.5, 1.8, 0.666), other levels keep them.
    static void SetAccuracy(CAIObject& ai, int level);

    void* m_pDoodad = nullptr;
    CAIObject* m_pAIObject = nullptr;
    BSObject* m_pScriptObject = nullptr;
    BSGO_Basic* m_pBSGO = nullptr;
};

// The soldier's and the tank's filter records live, with their AI object, in one block that the game
// object reserves (`CAIPlacedBlock`, a member of its doodad): the filter at the start, the AI object
// at the first 16-byte boundary behind it, constructed by the filter's constructor and destroyed by
// its destructor. Their class `operator new` only returns the block it is given and their
// `operator delete` gives nothing back, so neither record ever reaches an allocator.
class CAIPlacedRecord {
public:
    static void* operator new(std::size_t, void* block) noexcept { return block; }
    static void operator delete(void*) noexcept {}
    static void operator delete(void*, void*) noexcept {}
};

template <typename Filter, typename AIObject> struct CAIPlacedBlock {
    static constexpr std::size_t kAIObjectOffset = (sizeof(Filter) + 15) & ~std::size_t{15};
    static constexpr std::size_t kSize = kAIObjectOffset + sizeof(AIObject);
    static_assert(alignof(Filter) <= 16 && alignof(AIObject) <= 16, "the block is 16-byte aligned");
    static_assert(kAIObjectOffset >= sizeof(Filter) && kAIObjectOffset % 16 == 0);

    // Where the AI object of the filter at `filter` (the block's start) goes.
    static void* AIObjectBehind(void* filter) { return static_cast<unsigned char*>(filter) + kAIObjectOffset; }
    alignas(16) unsigned char bytes[kSize];
};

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

    // The environment line tests: the world's collision volume first, then every static object of
    // the scene whose collision id can block (ids 14, 16, 22 and -1 never do; 15 and 17 do not block
    // sight). The ignored nodes are skipped. An installed test (tests and benchmarks) takes the place
    // of the environment for the first two; every line asked is recorded.
    // True when the sight line is blocked.
    bool CheckVisionLineToEnvironment(const CVector3& from, const CVector3& to, ISceneNode* ignoreA,
                                      ISceneNode* ignoreB);
    // True when the segment is blocked for movement.
    bool CheckCollisionLineToEnvironment(const CVector3& from, const CVector3& to, ISceneNode* ignoreA,
                                         ISceneNode* ignoreB);
    // The distance along from -> to of the nearest obstacle (the world, or a static object other
    // than `self`'s own node), with `length` the segment's length; -1.0 when nothing is hit or there
    // is no world.
    float GetCollisionDistLineToEnvironment(const CVector3& from, const CVector3& to, CAIFilterObject* self,
                                            float length);

    bool (*m_visionTest)(const CVector3& from, const CVector3& to) = nullptr;
    bool m_visionBlocked = false; // with an installed test of neither kind: the answer (tests)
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
