#pragma once
// Glares: light-glare markers that level scripts place in the world. The glare system loads the
// level's glare kinds, keeps a fixed pool of 64 glare scene nodes, creates glares of a kind on
// request and lets the scene test them for visibility. A glare queues a draw command into render bin
// 10 every frame, and that command draws nothing: glares have no visible output.
//
// Kinds. The first level contents record of type 15 and every record of type 16 after it, one per
// kind, in that order (no type-15 record: no kinds, and no pool is made). Properties: 0 the kind's
// name CRC, 1 the shape file of its texture (level archive), 2 the radius of its visibility sphere,
// 3 and 4 the near and far distances, 5 and 6 the inner and outer angles in degrees. Loading a kind
// rewrites its record in place (distances put in order, angles replaced by their cosines), so
// `CGlare::InitClass` runs once per level load. A record with fewer than seven properties, or one
// without a value, is refused with one message and is no kind; a kind whose shape file is missing
// or refused is kept without a texture (a message). Type-16 records are projector kinds as well.
//
// Pool. `InitClass` (level loaded) builds the kinds and 64 glares, all free. `Create` hands out the
// first free glare (null for an unknown kind or an empty pool); glares are never freed singly.
// `ResetClass` (restart, after the scene was emptied) makes all 64 free again without destroying
// them: a glare handed out again keeps its last position until its creator sets it. `ShutdownClass`
// (level end) destroys the glares and the kinds.
//
// Main thread only.

#include "lib/system/vmath.h"
#include "platform/types.h"
#include "source/scene/scenenode.h"

class CDrawContext;
struct LevelFileContentsStruct_;
namespace Prism {
class TAR;
}

// One glare kind: its texture (null when its shape file was not usable) and its record.
class CGlareResource {
public:
    static constexpr int NUM_PROPERTIES = 7;
    enum EProperty : int { P_CRC = 0, P_FILE, P_RADIUS, P_NEAR, P_FAR, P_INNER, P_OUTER };

    CGlareResource() = default;
    ~CGlareResource();
    CGlareResource(const CGlareResource&) = delete;
    CGlareResource& operator=(const CGlareResource&) = delete;

    // Checks the record, rewrites its distances and angles in place and loads its texture; false
    // (and a message) for a record that is refused, which then is no kind.
    bool Init(LevelFileContentsStruct_* resource);

    u32 Crc() const;
    float Radius() const { return Property(P_RADIUS); }
    float Near() const { return Property(P_NEAR); }
    float Far() const { return Property(P_FAR); }
    // The angles as stored: cosines.
    float InnerCosine() const { return Property(P_INNER); }
    float OuterCosine() const { return Property(P_OUTER); }
    Prism::TAR* Texture() const { return m_pTexture; }
    LevelFileContentsStruct_* Resource() const { return m_pResource; }

private:
    float Property(int n) const;

    Prism::TAR* m_pTexture = nullptr;
    LevelFileContentsStruct_* m_pResource = nullptr;
};

class CGlare : public IMovingSceneNode {
public:
    static constexpr int POOL_SIZE = 64;

    static void InitClass();
    static void ResetClass();
    static void ShutdownClass();
    // A glare of the kind `kindCrc`, added to the game's scene when `addToScene`; null for an unknown
    // kind or an empty pool. The caller sets its position.
    static CGlare* Create(int kindCrc, bool addToScene);

    explicit CGlare(CGlareResource& kind) : m_pKind(&kind) {}
    ~CGlare() override = default;

    // Queues the glare's (empty) draw into the glare bin.
    void Draw(CDrawContext& context) override;
    // The kind's visibility sphere at the glare's position is in the current view.
    bool IsVisible(CDrawContext& context) const override;
    bool IsDrawEnabled() const override { return m_enabled != 0; }
    void SetPosition(const CVector3& position) override { m_position = position; }
    void GetPosition(CVector3& out) const override { out = m_position; }

    float Intensity() const { return m_intensity; }
    CGlareResource& Kind() const { return *m_pKind; }

private:
    friend class CGlareManager;

    CVector3 m_position;
    float m_intensity = 1.0f;
    u32 m_enabled = 1;
    CGlareResource* m_pKind;
};

// The glare kinds and the pool (one, `g_manager`).
class CGlareManager {
public:
    CGlareManager() = default;
    // Left as it is at exit: the level's shutdown releases it, and the heap may be gone by then.
    ~CGlareManager() = default;
    CGlareManager(const CGlareManager&) = delete;
    CGlareManager& operator=(const CGlareManager&) = delete;

    void Init();
    void Reset();
    void Shutdown();
    // The first kind whose CRC is `crc`; null when none is.
    CGlareResource* Find(int crc);
    // The first free glare, made a fresh glare of the kind `crc`; null for an unknown kind or an
    // empty pool.
    CGlare* Create(int crc);
    // The glare's draw command: glares draw nothing.
    static void ExecuteDraw(CDrawContext& context, u32* data);

    bool IsReady() const { return m_ready != 0; }
    int KindCount() const { return m_kindCount; }
    CGlareResource* Kinds() const { return m_pKinds; }
    int Capacity() const { return m_capacity; }
    int UsedCount() const { return m_usedCount; }
    // The glares handed out, most recent first (`Next` walks on).
    CGlare* FirstUsed() const;
    CGlare* Next(const CGlare* glare) const;

    static CGlareManager g_manager;

private:
    struct Entry;
    void LinkAllFree();

    u32 m_ready = 0;
    int m_kindCount = 0;
    CGlareResource* m_pKinds = nullptr;
    Entry* m_pPool = nullptr;
    Entry* m_pUsed = nullptr;
    Entry* m_pFree = nullptr;
    int m_capacity = 0;
    int m_usedCount = 0;
};
