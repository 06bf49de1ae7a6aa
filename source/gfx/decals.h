#pragma once
// Bullet marks: small textured quads laid flat on the surface a bullet strikes, chosen by the
// struck surface's decal kind (surfacetype.h), with a random size and spin about the surface normal.
//
// The kinds are the level's contents records of type 34, one per kind, read in record order:
// property 0 the kind's name CRC, 1 the shape file of its texture in the level archive, 2 and 3 the
// half-width and half-height, 4 and 5 the smallest and largest random scale (each of 2-5: 0 or less
// means 1.0), 6 the spin range in degrees, which the manager turns into radians in place when it
// loads the level. A record with fewer than seven properties, or one without a value, is refused with
// one message and is no kind. A kind whose texture file is missing is warned about once; its decals
// are counted but never drawn.
//
// One manager (`GetSingleton`) exists from the first level load to shutdown; it is a scene node the
// scene draws every frame. At most 256 decals exist at a time: when that limit is reached, the
// oldest decal of the kind that holds the most gives way (in a tie the kind listed first). Decals
// never age; `ClearDecals` (script, restart) removes them all. All decals are drawn from render bin
// 7 in one pass: one texture bind and one quad batch per kind.
//
// Main thread only.

#include "lib/system/vmath.h"
#include "platform/types.h"
#include "source/scene/scenenode.h"

#include <list>
#include <vector>

class CCollision;
class CDrawContext;
class CScene;
struct SClsnContact;
struct LevelFileContentsStruct_;
namespace Prism {
class TAR;
}

struct DecalSet;

// One mark: its corners in world space, a time that is set to -1 and not used, and its kind.
struct Decal {
    CVector3 m_corners[4];
    float m_time = 0.0f;
    DecalSet* m_pSet = nullptr;
};

// The decals of one kind, oldest first; the kind's texture (null when its file was not found) and
// its record.
struct DecalSet {
    std::list<Decal> m_decals;
    Prism::TAR* m_pTexture = nullptr;
    void* m_pShapeFile = nullptr;
    LevelFileContentsStruct_* m_pResource = nullptr;
};

class CDecalManager : public ISceneNode {
public:
    static constexpr int RESOURCE_TYPE = 34;
    static constexpr int MAX_DECALS = 256;
    static constexpr int NUM_PROPERTIES = 7;
    // How far above the surface the corners lie.
    static constexpr float LIFT = 0.005f;

    // The manager, made (kinds loaded, added to the scene) on first use.
    static CDecalManager* GetSingleton();
    // Destroys the manager (shutdown).
    static void ResetSingleton();
    static bool Exists() { return g_pSingleton != nullptr; }
    // The scene the manager adds itself to (the game's until set).
    static void SetScene(CScene* scene);

    // Removes every decal.
    static void ClearDecals();
    // Clears the decals and puts the manager back in the scene when the scene no longer holds it.
    void Reset();
    // One decal at the collision's first contact, by the struck surface's decal kind; `flip` reverses
    // the contact normal first (the bullet met the surface from behind).
    void AddBulletDecal(const CCollision& collision, bool flip);
    // A new decal of the kind `crc` (making room at the limit), null when no kind has that CRC.
    Decal* AcquireDecal(u32 crc);
    // Lays `decal` on the contact's surface with its kind's random size and spin.
    void InitDecalFromCollision(Decal& decal, const SClsnContact* contact, bool flip);

    // --- scene node ---
    ~CDecalManager() override;
    void BeginUpdate(float ticks) override { (void)ticks; }
    // Queues the decal pass into render bin 7.
    void Draw(CDrawContext& context) override;
    bool IsVisible(CDrawContext& context) const override {
        (void)context;
        return true;
    }
    bool IsDrawEnabled() const override { return true; }
    // Draw-command callback: every decal of every kind that has a texture.
    static void ExecuteDraw(CDrawContext& context, u32* data);

    int GetDecalCount() const { return m_decalCount; }
    const std::vector<DecalSet>& GetSets() const { return m_sets; }

    static CDecalManager* g_pSingleton;

private:
    CDecalManager() = default;
    // Loads the kinds and adds the manager to the scene.
    void Init();
    void Render();

    int m_decalCount = 0;
    std::vector<DecalSet> m_sets;
};
