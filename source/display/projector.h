#pragma once
// Projectors: textures thrown onto the world along a frustum (character blob shadows, and projectors
// that level triggers and scripts create).
//
// Kinds. The level defines the kinds as contents-table resources of type 16 (`RESOURCE_TYPE`):
// field 0 the id (the name CRC callers ask for), 1 the texture's shape file in the level archive,
// 2 the projector type, 3-6 the frustum's width, height, near and far distance. `InitClass` (level
// load) builds one `CProjectorSystemDef` per id in `g_ProjectorSystemsDefs`, with a texture
// reference (clamped at its edges) on the shape file's first image; a later resource with the same
// id replaces the earlier definition (its texture reference is deleted: no projector exists while
// the definitions are built). A resource whose shape file is missing, refused or holds no image
// builds no definition (a message; an earlier definition of its id stays).
//
// Projectors. `Create(id, add)` builds one from its kind's definition in a slot of the fixed pool
// `g_ProjectorList` (16 slots; null for an unknown id or a full pool, and the caller goes on without
// it) and, when asked, adds it to the scene given to `InitClass`. `Destroy` takes it out of its scene
// and gives the slot back; a projector marked for destruction reaches it through the destructor
// queue. `ShutdownClass` (level end) ends the projectors still alive, deletes the definitions and
// frees the pool. Nothing is allocated between `InitClass` and `ShutdownClass`.
//
// A projector draws nothing itself (`IsDrawEnabled` is false): the scene lists those that are
// enabled and whose frustum's bounding sphere is in view in each draw context, for the renderer of
// the shadows. `StateSetup` writes the texture projection matrix `g_KVT3TextureProjector` for its
// pose (nothing here calls it). `SetMatrix` replaces the projection until the next
// `UpdateProjection`.
//
// Attaching. `Attach(parent, offset, id)` follows a static object's attach point `id` (a node of its
// mesh record), or else an animated object's joint whose name CRC is `id`, or else the parent
// itself; the parent and the point or joint are kept and the matrix is read again at every
// `BeginUpdate` (transform = offset x point or joint x parent), so a parent that rebinds its
// skeleton or changes its mesh never leaves a stale pointer. A point or joint the parent no longer
// has at that time places the projector on the parent itself. When the parent is marked for
// destruction or destroyed, the projector detaches and is destroyed 3 frames later. A projector
// attached to nothing keeps the transform its owner sets.
//
// Main thread only.

#include "lib/system/vmath.h"
#include "source/scene/scenenode.h"
#include "source/volume/frustum.h"
#include "source/tl/slotpool.h"

#include <cstddef>
#include <map>

class CScene;
class CDrawContext;
struct LevelFileContentsStruct_;
struct ShapeFile;
namespace Prism {
class TAR;
}

// One projector kind: the resource it was built from, its shape file (the level's) and the texture
// reference it owns. Moving hands the texture over; copying is refused (two owners would delete the
// texture twice).
class CProjectorSystemDef {
public:
    CProjectorSystemDef() = default;
    CProjectorSystemDef(const CProjectorSystemDef&) = delete;
    CProjectorSystemDef& operator=(const CProjectorSystemDef&) = delete;
    CProjectorSystemDef(CProjectorSystemDef&& other) noexcept;
    CProjectorSystemDef& operator=(CProjectorSystemDef&& other) noexcept;
    // Deletes the texture reference.
    ~CProjectorSystemDef();

    LevelFileContentsStruct_* m_pResource = nullptr;
    ShapeFile* m_pShapeFile = nullptr;
    Prism::TAR* m_pTexture = nullptr;
};

// The definitions by id, in id order.
extern std::map<unsigned, CProjectorSystemDef> g_ProjectorSystemsDefs;
// The texture projection matrix of the last `StateSetup` (identity after `InitClass`).
extern CMatrix g_KVT3TextureProjector;

class CProjector : public IMovingSceneNode {
public:
    static constexpr int RESOURCE_TYPE = 16;
    static constexpr int POOL_SIZE = 16;
    static constexpr float DEFAULT_RADIUS = 10.0f;
    // Frames after which a projector whose parent went away is destroyed.
    static constexpr int ORPHAN_DESTROY_FRAMES = 3;

    // --- class ---
    // Stores the scene, makes the pool and the definitions (see above). A second call without a
    // shutdown shuts the class down first.
    static void InitClass(CScene* scene);
    static void ShutdownClass();
    // A restart in place: ends every projector that scripts and triggers made (the restarted level
    // makes its own again), keeping the definitions, the pool and the projectors an owner keeps.
    static void ResetClass();
    static bool IsClassReady();
    // A projector of kind `id` (see above); null for an unknown id or a full pool.
    static CProjector* Create(unsigned id, bool add);
    // Out of its scene, ended and its slot freed; null is ignored. A projector that is not in the
    // pool only leaves its scene (its owner ends it).
    static void Destroy(CProjector* projector);
    // The definition of kind `id`; null when there is none.
    static const CProjectorSystemDef* FindDefinition(unsigned id);
    static CScene* m_pScene;

    // Type and frustum parameters from the definition's resource (missing fields read 0 and are
    // clamped by the frustum), enabled, radius 10, identity transform; then `UpdateProjection`.
    explicit CProjector(const CProjectorSystemDef& def);
    CProjector(const CProjector&) = delete;
    CProjector& operator=(const CProjector&) = delete;
    ~CProjector() override;

    // Projectors live in pool slots: `new (slot) CProjector(def)`; deleting frees nothing.
    static void* operator new(std::size_t size, void* slot) noexcept {
        (void)size;
        return slot;
    }
    static void operator delete(void* p) noexcept { (void)p; }
    static void operator delete(void* p, void* slot) noexcept { (void)p, (void)slot; }

    // --- node ---
    // `Destroy(this)`.
    void Destroy() override;
    // The parent is marked (4) or destroyed (8): detach and be destroyed 3 frames later.
    void HandleEvent(ISubject* subject, ESubjectEvent event) override;
    // Follows the parent (see above); nothing when attached to nothing.
    void BeginUpdate(float ticks) override;
    void Draw(CDrawContext& context) override { (void)context; }
    // Always true (see above). The projector is taken out of its scene and added again after it.
    bool Attach(ISceneNode& parent, CMatrix* offset, unsigned int id) override;
    // Leaves the parent. Always true.
    bool Detach() override;
    void GetTMLocalToWorld(CMatrix& out) const override { out = m_transform; }
    void GetPosition(CVector3& out) const override { out = m_transform.GetPos(); }
    void GetRightward(CVector3& out) const override { out = m_transform.GetRight(); }
    void GetForward(CVector3& out) const override { out = m_transform.GetFront(); }
    void GetUpward(CVector3& out) const override { out = m_transform.GetUp(); }
    // The draw context's sphere test on the frustum's bounding sphere.
    bool IsVisible(CDrawContext& context) const override;
    bool IsDrawEnabled() const override { return false; }
    CProjector* AsProjector() override { return this; }
    const CProjector* AsProjector() const override { return this; }

    // --- moving node ---
    // transform = m; the frustum is set from the parameters and moved by it.
    void SetTMLocalToWorld(const CMatrix& m) override;

    // --- projector ---
    // g_KVT3TextureProjector = view x projection x translation (0.5, 0.5, 0), the view taking a world
    // point into the projector's frame (x right, y up, z front).
    virtual void StateSetup();
    virtual void SetFrustum(CVolFrustum& frustum) { m_frustum = frustum; }
    virtual void SetMatrix(CMatrix& projection) { m_projection = projection; }
    virtual void SetRadius(float radius) { m_radius = radius; }
    virtual const CVolFrustum& GetFrustum() const { return m_frustum; }
    virtual int GetType() { return m_type; }
    // The frustum set again from the parameters, projection = the perspective of its (clamped)
    // parameters (a near distance of 0 taken as 0.1, a far one not beyond it as near + 1), the
    // transform applied again.
    void UpdateProjection();

    const CMatrix& GetProjection() const { return m_projection; }
    const CMatrix& GetAttachOffset() const { return m_attachOffset; }
    ISceneNode* GetParent() const { return m_pParent; }
    const CProjectorSystemDef* GetDefinition() const { return m_pDef; }
    float GetRadius() const { return m_radius; }

    // What the frustum is built from; owners (character shadows) change them and call
    // `UpdateProjection`.
    float m_width = 0.0f;
    float m_height = 0.0f;
    float m_near = 0.0f;
    float m_far = 0.0f;
    s32 m_type = 0;
    s32 m_enabled = 1; // the scene lists only enabled projectors
    float m_strength = 1.0f; // how dark a shadow projector darkens (character shadows set it)
    // Set by an owner that ends the projector itself (a character shadow): a restart leaves it.
    bool m_ownerKeeps = false;
    STypedLinks m_projectorLinks; // the scene's projector list

private:
    // What the projector is attached to within its parent.
    enum EAttachKind : s32 { ATTACH_NODE = 0, ATTACH_POINT, ATTACH_JOINT };

    // The matrix of the attach point or joint now, relative to the parent; false when the parent no
    // longer has it.
    bool CurrentAttachMatrix(CMatrix& out) const;

    CVolFrustum m_frustum;
    CMatrix m_transform;    // local to world: right, front, up, position
    CMatrix m_projection;   // perspective
    CMatrix m_attachOffset; // relative to what it is attached to
    ISceneNode* m_pParent = nullptr;
    EAttachKind m_attachKind = ATTACH_NODE;
    u32 m_attachId = 0; // the attach point's id
    s32 m_attachJoint = -1;
    float m_radius = DEFAULT_RADIUS;
    const CProjectorSystemDef* m_pDef;
};

// The projector pool: one block of `POOL_SIZE` slots (see `TSlotPool`).
using CProjectorList = TSlotPool<CProjector>;

extern CProjectorList g_ProjectorList;
