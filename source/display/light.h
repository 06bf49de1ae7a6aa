#pragma once
// Dynamic point lights.
//
// Every dynamic light is a scene node (`CLight`) with a transform, a colour on a 0 to 255 scale and
// a radius, the distance it reaches. The scene keeps lights in a typed list of their own, gives
// them no collision extents and hands those in view to each draw context; compartments and the
// object lighting (lightvolume.h) read their position, colour and radius from there.
//
// Every light of the running game is an animated light: its colour plays from a table of the level
// property data (lightrecords.h), once, in a loop or back and forth. Lights come from two places:
// `Create(record)` for a light placed in the property data (trigger set-up, or a script activating
// it by property id), a `CPropertyAnimLight`; `Create(type id)` for a light of the first registered
// record of that type (effects, bullets, script built-ins), a `CInstancedAnimLight`. Both come from
// fixed pools of 10 (`CAnimLightManager`): an eleventh light of a kind is refused (null) and the
// caller goes on without it. No heap use after `InitClass`.
//
// Life of a light: created into a pool slot and added to the scene; `MarkForDestruction` takes it
// out of the scene at once (queued while the scene is locked) and enters it in the destructor
// queue, whose `Destroy` gives the slot back. A light is attached to another node with `Attach`: it
// observes the parent, and when the parent is marked or destroyed the light detaches and is
// destroyed 3 frames later. A slot going back to its pool ends the light's life properly (it
// leaves the node it observes, its own observers are told, the scene and the destructor queue
// forget it), so a reused slot carries nothing of the light before. `ResetClass` (level end and
// restart) ends every light and frees every slot at once.
//
// The class also owns the default lights, the light-volume blend and the object light block
// "g_pKVTLightBlock": see lightvolume.h.
//
// Main thread only.

#include "lib/system/vmath.h"
#include "source/display/fog.h"
#include "source/scene/scenenode.h"
#include "source/tl/pvx_visitor.h"
#include "source/tl/slotpool.h"

#include <new>

class CScene;
class CDrawContext;
struct KVT_animatedLight_Struct;

class CLight : public IMovingSceneNode {
public:
    // The default lights of a level: 0 the ambient one, 1 to 3 the directional ones.
    enum EDefaultLights {
        DEFAULT_LIGHT_0 = 0,
        DEFAULT_LIGHT_1,
        DEFAULT_LIGHT_2,
        DEFAULT_LIGHT_3,
        NUM_DEFAULT_LIGHTS
    };

    static constexpr float DEFAULT_RADIUS = 10.0f;
    // Frames after which a light whose parent went away is destroyed.
    static constexpr int ORPHAN_DESTROY_FRAMES = 3;

    // Identity transform and attach offset, colour (0, 0, 0, 1), radius 10, no parent.
    CLight();
    // A copy is attached to nothing and in no list; it keeps the transform, colour and radius.
    CLight(const CLight& other);
    CLight& operator=(const CLight&) = delete;
    ~CLight() override;

    // --- class ---
    // Start-up: creates the animated-light pools for `scene` and registers the object light block
    // as "g_pKVTLightBlock". A second call without a shutdown only resets the pools and takes the
    // new scene.
    static void InitClass(CScene* scene);
    // Ends every light, frees the pools and unregisters the light block.
    static void ShutdownClass();
    // Level end and restart: every light leaves the scene and every slot is free again.
    static void ResetClass();
    static bool IsClassReady() { return s_bReady; }
    // Remembers the level's animated-light records (`count` records of 124 bytes from `table`;
    // null or a count below 1 registers none).
    static void Register(void* table, int count);
    // A light of the first registered record whose light type id is `typeId`, in the scene with no
    // parent; null when no record matches or the pool is full.
    static CLight* Create(unsigned typeId);
    // A light of the animated-light record `record`, in the scene; null for a null record or when
    // the pool is full.
    static CLight* Create(void* record);
    // Marks every light of the scene whose property id equals `id` for destruction, each once,
    // whether the scene is locked or not.
    static void DestroyByPropertyID(unsigned id);

    // Stores into default light `index` the intensity, the direction divided by its length
    // (unchanged when the length is 0) and the colour's red, green and blue bytes divided by 255.
    // An index outside 0-3 is ignored. (lightvolume.cpp)
    static void SetDefaultLight(EDefaultLights index, const CVector3& direction, CColor colour,
                                float intensity);
    // The level's default lights as a light volume without planes. (lightvolume.cpp)
    static BPDLightVolume* GetDefaultLightVolume();
    // Fills the object light block for the mesh about to be drawn from a light volume (null: no
    // volume lights), the point lights of the draw context's light list near its current model
    // matrix (null: none) and the object's alpha. (lightblock.cpp, which describes the steps)
    static void SetLightBlock(BPDLightVolume* volume, CDrawContext* dc, float alpha);

    // Direct writes of the object light block, for tools and tests that draw meshes without a
    // light volume. Light `index` (0-2; others are ignored): direction and colour (0 to 1), fourth
    // components 0. (lightblock.cpp)
    static void SetBlockLight(int index, float dx, float dy, float dz, float red, float green, float blue);
    static void SetBlockAmbient(float red, float green, float blue);
    static void ClearLightBlock();

    // --- node ---
    // Out of the scene (when in one), then into the destructor queue and the observers told.
    void MarkForDestruction(int frames) override;
    // Nothing: a plain light belongs to whoever made it.
    void Destroy() override {}
    // The parent is marked (4) or destroyed (8): detach and be destroyed 3 frames later.
    void HandleEvent(ISubject* subject, ESubjectEvent event) override;
    // Follows the parent: transform = attach offset x the parent's transform.
    void BeginUpdate(float ticks) override;
    void AttemptUpdate(float ticks) override { (void)ticks; }
    void CommitUpdate() override {}
    // Stores the id; with an offset the attach offset becomes a copy of it, without one the
    // offset becomes the identity and the transform the parent's. The light then observes the
    // parent (leaving what it observed) and is removed from its scene and added again after it.
    // Always true.
    bool Attach(ISceneNode& parent, CMatrix* offset, unsigned int attachId) override;
    // Leaves the parent. Always true.
    bool Detach() override;
    void GetTMLocalToWorld(CMatrix& out) const override { out = m_transform; }
    void GetPosition(CVector3& out) const override { out = m_transform.GetPos(); }
    void GetRightward(CVector3& out) const override { out = m_transform.GetRight(); }
    void GetForward(CVector3& out) const override { out = m_transform.GetFront(); }
    void GetUpward(CVector3& out) const override { out = m_transform.GetUp(); }
    // A sphere at the light's position with its radius, against the frustum of the view being drawn
    // (false without a camera or a frustum).
    bool IsVisible(CDrawContext& context) const override;
    CLight* AsLight() override { return this; }
    const CLight* AsLight() const override { return this; }

    // --- moving node ---
    void Reset() override { m_transform.GetSlot(0); }
    void SetTMLocalToWorld(const CMatrix& m) override { m_transform = m; }
    void PreTransform(const CMatrix& m) override;  // transform = m x transform
    void Transform(const CMatrix& m) override;     // transform = transform x m
    void Move(const CVector3& v) override;
    void Rotate(const CVector3& axis, float radians) override { m_transform.Rotate(axis, radians); }
    // Turns about the light's own right, front and up axis, in place.
    void Pitch(float radians) override;
    void Roll(float radians) override;
    void Yaw(float radians) override;
    void SetPosition(const CVector3& position) override { m_transform.SetPos(position); }
    void SetBasis(const CVector3& right, const CVector3& forward, const CVector3& up) override;
    void Orthonormalize() override { m_transform.Orthonormalize(); }

    // The property id of the record a light was made from, sign-extended from 16 bits; 0 for a
    // light made by other means.
    virtual unsigned GetPropertyID() const { return 0; }

    // What the lit code reads.
    const CNormColor& GetColour() const { return m_colour; }
    void SetColour(const CNormColor& colour) { m_colour = colour; }
    float GetRadius() const { return m_radius; }
    void SetRadius(float radius) { m_radius = radius; }
    ISceneNode* GetParent() const { return m_pParent; }
    unsigned GetAttachId() const { return m_attachId; }
    const CMatrix& GetAttachOffset() const { return m_attachOffset; }

    STypedLinks m_lightLinks; // the scene's light list

protected:
    // Turns the orientation by `rotation` applied in the light's own axes, keeping the position.
    void TurnInPlace(const CMatrix& rotation);

    CMatrix m_transform;     // local to world: right, front, up, position
    CMatrix m_attachOffset;  // relative to the parent
    ISceneNode* m_pParent = nullptr;
    unsigned m_attachId = 0;
    CNormColor m_colour{0.0f, 0.0f, 0.0f, 1.0f}; // 0 to 255
    float m_radius = DEFAULT_RADIUS;

private:
    static bool s_bReady;
};

// A light of an animated-light record: placed at the record's position with its radius, colour
// played from its table by `BeginUpdate`. Lives in a slot of the manager's property pool. It does
// not follow a parent.
class CPropertyAnimLight : public CLight {
public:
    static constexpr u16 FLAG_BACKWARDS = 0x8000;

    // Frame 0, playing forwards, at the record's position, radius = the record's radius / 16. The
    // record is not owned and must outlive the light.
    explicit CPropertyAnimLight(KVT_animatedLight_Struct* record);
    ~CPropertyAnimLight() override;

    // Gives the slot back to the property pool; the light ends here.
    void Destroy() override;
    // Advances the colour animation by the whole ticks in `ticks`: once (the last frame stays and
    // the light marks itself for destruction), in a loop, or back and forth (frame 0 only before
    // the first update); other play modes keep the frame. The colour becomes the table entry's
    // bytes. A table of no frames, or none at all: frame 0, the colour stays (a light played once
    // still ends).
    void BeginUpdate(float ticks) override;
    unsigned GetPropertyID() const override;
    void InitFromProperty() {}

    KVT_animatedLight_Struct* GetRecord() const { return m_pRecord; }
    s16 GetFrame() const { return m_frame; }
    bool IsPlayingBackwards() const { return (m_flags & FLAG_BACKWARDS) != 0; }

protected:
    KVT_animatedLight_Struct* m_pRecord;
    s16 m_frame = 0;
    u16 m_flags = 0;
};

// A light created by type from a registered record; lives in the manager's instanced pool.
class CInstancedAnimLight : public CPropertyAnimLight {
public:
    explicit CInstancedAnimLight(KVT_animatedLight_Struct* record) : CPropertyAnimLight(record) {}
    ~CInstancedAnimLight() override;
    // Gives the slot back to the instanced pool; the light ends here.
    void Destroy() override;
};

// Pools of animated lights: one block of 10 slots per kind (see `TSlotPool`). Objects are built in
// place from their records and the blocks are never freed slot by slot.
template <typename T> class CAnimLightPool : public TSlotPool<T> {
public:
    static constexpr int CAPACITY = 10;

    // Takes its block (once); false when memory runs out.
    bool Init() { return this->IsReady() || TSlotPool<T>::Init(CAPACITY); }
    // A slot's object, built from `record`; null when the free list is empty.
    T* Take(KVT_animatedLight_Struct* record) {
        void* storage = this->Alloc();
        return storage ? new (storage) T(record) : nullptr;
    }
    // Gives the slot of `object` back; false (nothing changes) when it is not a used slot.
    bool Give(T* object) { return this->Release(object); }
};

// The process-wide owner of the animated lights: the registered records and the two pools.
class CAnimLightManager : public ISceneNode {
public:
    ~CAnimLightManager() override;

    static void InitClass(CScene* scene);
    static void ShutdownClass();
    static void ResetClass();
    static void Register(KVT_animatedLight_Struct* table, int count);
    static CInstancedAnimLight* Create(unsigned typeId);
    static CPropertyAnimLight* Create(KVT_animatedLight_Struct* record);
    // The light's slot goes back to its pool: the light leaves the scene and ends first.
    static void Destroy(CInstancedAnimLight* light);
    static void Destroy(CPropertyAnimLight* light);

    // The manager (null before `InitClass` and after `ShutdownClass`).
    static CAnimLightManager* GetInstance() { return s_pInstance; }
    CScene* GetScene() const { return m_pScene; }
    int NumInstancedLights() const { return m_instanced.NumUsed(); }
    int NumPropertyLights() const { return m_property.NumUsed(); }
    int NumRegistered() const { return m_numRecords; }

private:
    CAnimLightManager() = default;
    // Every light of both pools leaves the scene and ends.
    void EndAllLights();
    template <typename T> void Release(CAnimLightPool<T>& pool, T* light);

    KVT_animatedLight_Struct* m_pRecords = nullptr;
    int m_numRecords = 0;
    CScene* m_pScene = nullptr;
    CAnimLightPool<CInstancedAnimLight> m_instanced;
    CAnimLightPool<CPropertyAnimLight> m_property;

    static CAnimLightManager* s_pInstance;
};

// Finds the next light of a property id in the scene's light list and marks it.
class CDestroyByID : public pvx::IVisitor<ISceneNode> {
public:
    explicit CDestroyByID(unsigned id) : m_id(id) {}
    // A light with the id that is not marked yet: marked for destruction (1 frame), found set, and
    // the walk stops. Anything else clears found and the walk goes on.
    bool Visit(ISceneNode& node) override;

    unsigned m_id;
    int m_found = 0;
};
