#pragma once
// Static meshes: the drawable of every rigid model that is not world geometry (props, pickups,
// thrown objects, weapons, muzzle flashes, the sky box, mesh particles). A mesh draws a static mesh
// record (staticmesh_record.h) that its owner loaded from the level archive: model 0 opaque, model 1
// translucent and sorted back to front, with the record's animated textures stepping and its
// material animations moving texture matrices.
//
// Records. Whoever loads a record checks it once with `StaticMeshRecordCheck` against the bytes it
// holds, then makes meshes over it (`CStaticMesh(record, firstUser)`, `Init`); a record a mesh is
// given unchecked is checked within its own size word, which its giver vouches for. The first mesh over
// a record prepares it in place, once: its pointer words become addresses, its models are linked
// through the model loader cache (with the relocation section `TLT_GetRelocationTable` names and
// the level's "single_frame_textures.gsh"), its animated textures are made from the files it lists
// and bound to the models' texture references, its material animations are bound to the models'
// "KVTMatrix::<material>::MatAnim<n>" variables and its matrix records are orthonormalised. What a
// record owns at run time (the loaders, the shapes, the animations' targets, the models'
// "ComputationIndex::ComputationIndex..." variables) lives in one entry per record that every mesh
// over it shares, not in the record's words. The entry, not the callers' `firstUser` flag, knows
// whether the record is prepared; it counts the meshes over the record, and the last one to go
// releases the models, targets and shapes (a flip-book's frame record also goes back to the level
// loader, `TLT_CloseFile`). A released record is not prepared again (its models were linked in
// place); a mesh made over it later draws nothing. `UnRegisterAllTextures` (the level's end)
// destroys every record's animated textures and forgets every entry; meshes still alive keep their
// models until they go.
//
// Refusals. A record whose header, blocks, lists or material animations do not lie inside its size
// word (which must lie inside what was loaded), that overlap, or whose names are not terminated is
// refused by name with a message, and a mesh over it has no record: it draws nothing, is never
// visible and has no nodes. A missing animated texture file or a model object the loader refuses
// leaves that part out. A refused record, and a shape file of the level that fails its check, also
// end a level load under way (`TLT_FailLoad`): the level would miss what they show.
//
// Frames. `Update` advances the record's animated textures and material animations once per frame
// of the frame counter (`GetFrameCount`), however many meshes share the record. `Draw` rebinds the
// animated textures and queues one command per model: model 0 into the first bin keyed by the
// model's address (equal models run together), model 1 into the second keyed by the squared view
// depth of its bounding-sphere centre (`DepthSortKey`), both carrying the draw context's queued
// model matrix. The queued command runs `DrawMesh` with four words {mesh, computation index,
// lighting object, model index}: it installs the lighting object's light block when there is one,
// writes the computation index (4 lit, 3 unlit) into the model's computation variables when it
// differs from what they hold, and draws the model with the command's matrix. A flip-book's
// commands also carry the frame they were queued for. Owners that queue their own commands (static
// objects, soldiers' attachments) call `DrawMesh` from them with `DrawData`.
//
// Main thread (preparing also on the loader's job thread while nothing else touches meshes).
// Nothing is locked.

#include "lib/system/vmath.h"
#include "platform/types.h"
#include "source/display/drawcontext.h"
#include "source/staticmesh/staticmesh_record.h"

#include <memory>
#include <vector>

class AnimShape;
class CScreen;
class CStaticAnimMesh;
class ISceneNode;
class MaterialAnim;
struct StaticMeshEntry;
namespace Prism {
class Model;
}

// True when the `size` bytes at `data` hold a sound static mesh record (or one already prepared);
// otherwise a message naming `name`, the level load under way fails, and false.
bool StaticMeshRecordCheck(const void* data, u32 size, const char* name);

class CStaticMesh {
public:
    // The computation indices of the mesh render methods.
    static constexpr int COMPUTATION_UNLIT = 3;
    static constexpr int COMPUTATION_LIT = 4;

    // Remembers the screen and forgets every record entry (start-up).
    static void InitClass(CScreen* screen);
    // Registers "shape_" + the first shape's name of every ".gsh" file of the level archive with
    // the model loader, and loads the level's "single_frame_textures.gsh"; once until unregistered.
    static void RegisterAllTextures();
    // Destroys every record's animated textures, forgets the entries, unregisters the names above.
    static void UnRegisterAllTextures();

    static CScreen* g_pScreen;
    static bool m_shapesRegistered;
    static const char* m_pSingleFrameTextures; // a checked shape file, or null

    CStaticMesh() = default;
    CStaticMesh(StaticMesh* record, bool firstUser) { Init(record, firstUser); }
    CStaticMesh(const CStaticMesh&) = delete;
    CStaticMesh& operator=(const CStaticMesh&) = delete;
    virtual ~CStaticMesh();

    // Takes a checked record (null: none), preparing it when no mesh has; `firstUser` is the
    // caller's belief, which the record's entry overrides.
    void Init(void* record, bool firstUser);
    // Prepares the record taken (see above) or shares the entry of a prepared one.
    void Init();
    // Shares the record's animated textures when another mesh prepared it.
    void InitAnimatedTexturesOnly();

    virtual void Update(float ticks);
    // A plain mesh has one record: nothing to do.
    virtual void SetFrame(int frame) { (void)frame; }
    // Queues the models' draws (see above); `word` is not read.
    virtual void Draw(CDrawContext& context, int frame, unsigned word, ERenderBins opaqueBin,
                      ERenderBins translucentBin);
    virtual void EnableLighting(bool on) { m_lightingEnabled = on ? 1 : 0; }
    virtual void EnableFogging(bool on) { m_foggingEnabled = on ? 1 : 0; }
    virtual bool IsLightingEnabled() { return m_lightingEnabled != 0; }
    virtual bool IsFoggingEnabled() { return m_foggingEnabled != 0; }
    virtual bool IsDrawEnabled() const { return true; }
    // Model 0's or model 1's bounding sphere, placed by the context's queued model matrix, in view.
    virtual bool IsVisible(CDrawContext& context) const;
    // The mesh as a flip-book of frames; null for a plain mesh.
    virtual CStaticAnimMesh* AsAnimMesh() { return nullptr; }

    // Every animated texture of the record shows its current frame.
    void RebindAnimatedTextures();

    // The queued draw of one model: data {mesh, computation index, lighting object (a scene node or
    // 0), model index}, as `DrawData` makes them.
    static void DrawMesh(CDrawContext& context, u32* data);
    static void DrawData(u32 data[4], CStaticMesh* mesh, int computation, ISceneNode* lighting, int model);

    // The centre of model 0's bounding sphere, else model 1's; `c` untouched without either.
    void GetCenter(CVector3& c) const;
    // Half the extent of both models' bounding boxes along x, y and z as three vectors.
    void GetBasis(CVector3& right, CVector3& front, CVector3& up) const;
    // Every texture reference of both models clamps instead of repeating (the sky box).
    void SetAllShapesClamped();

    StaticMesh* GetRecord() const { return m_pMesh; }
    // The node of the record's attach-point table with `id`: its index, or -1 when there is no
    // record, no such node, or more nodes than the record's size word leaves room for.
    int FindAttachPoint(u32 id) const;
    // The matrix of attach point `index`, which `FindAttachPoint` found.
    CMatrix AttachPointMatrix(int index) const;
    // Model `index` (0 opaque, 1 translucent) of the record; null when absent, refused or released.
    Prism::Model* GetModel(int index = 0) const;
    // The record's animated textures and material animations (shared with the record's other meshes).
    int GetNumAnimShapes() const;
    AnimShape* GetAnimShape(int i) const;
    int GetNumMaterialAnims() const;
    MaterialAnim* GetMaterialAnim(int i) const;

    // The record's matrix records (attach nodes): their number, and node `i`'s matrix and id (false
    // outside them).
    int GetNodeCount() const;
    bool GetNode(int i, CMatrix* matrix, u32* id) const;
    // The same records as locators (muzzles, grips) that callers find by id, read when the mesh
    // takes its record.
    struct SModelLocator {
        CMatrix matrix;
        u32 id = 0;
    };
    int GetLocatorCount() const { return static_cast<int>(m_locators.size()); }
    // The first locator with that id, or null.
    const SModelLocator* FindLocator(u32 id) const {
        for (const SModelLocator& l : m_locators)
            if (l.id == id) return &l;
        return nullptr;
    }
    std::vector<SModelLocator> m_locators;

    StaticMesh* m_pMesh = nullptr;
    s32 m_lightingEnabled = 1;
    s32 m_foggingEnabled = 1; // kept for owners; the mesh does not read it

protected:
    // The entry of `record` with one more mesh counted; null (with a message) when the record was
    // never checked, was refused or is spent.
    static std::shared_ptr<StaticMeshEntry> Acquire(void* record, bool animFrame);
    // One mesh less over the entry; the last releases what the record owns.
    static void Drop(std::shared_ptr<StaticMeshEntry>& entry);
    void ReadLocators();
    // The entry the current record belongs to (for an animated mesh, the current frame's).
    const StaticMeshEntry* Entry() const { return m_pEntry.get(); }

    std::shared_ptr<StaticMeshEntry> m_pEntry;
};

// A mesh with one record per frame, switched by frame number while it draws.
class CStaticAnimMesh : public CStaticMesh {
public:
    CStaticAnimMesh() = default;
    ~CStaticAnimMesh() override;

    // Makes room for `frames` frame records (none for a count of 0 or less).
    void Init(int frames, int ticksPerFrame);
    // Takes frame `frame`'s checked record as `CStaticMesh::Init` does, then shows frame 0; an index
    // outside the frames is ignored.
    void Init(int frame, void* record, bool firstUser);
    CStaticAnimMesh* AsAnimMesh() override { return this; }
    // The record of frame `frame` becomes the current one (an index outside the frames is ignored).
    void SetFrame(int frame) override;
    // Draws frame `frame`, then shows frame 0 again.
    void Draw(CDrawContext& context, int frame, unsigned word, ERenderBins opaqueBin,
              ERenderBins translucentBin) override;

    int GetNumFrames() const { return m_numFrames; }
    int GetTicksPerFrame() const { return m_ticksPerFrame; }
    StaticMesh* GetFrame(int frame) const {
        return frame >= 0 && frame < m_numFrames ? m_pFrames[static_cast<size_t>(frame)] : nullptr;
    }
    const StaticMeshEntry* FrameEntry(int frame) const {
        return frame >= 0 && frame < m_numFrames ? m_frameEntries[static_cast<size_t>(frame)].get() : nullptr;
    }

private:
    std::vector<StaticMesh*> m_pFrames;
    std::vector<std::shared_ptr<StaticMeshEntry>> m_frameEntries;
    s32 m_numFrames = 0;
    s32 m_ticksPerFrame = 0;
};

// A mesh slot that is unset, a plain mesh or an animated one; it owns what it holds.
class CAnyStaticMesh {
public:
    CAnyStaticMesh() = default;
    CAnyStaticMesh(const CAnyStaticMesh&) = delete;
    CAnyStaticMesh& operator=(const CAnyStaticMesh&) = delete;
    CAnyStaticMesh(CAnyStaticMesh&& other) noexcept : m_pMesh(other.m_pMesh), m_bAnimated(other.m_bAnimated) {
        other.m_pMesh = nullptr;
        other.m_bAnimated = false;
    }
    CAnyStaticMesh& operator=(CAnyStaticMesh&& other) noexcept {
        if (this != &other) {
            Destroy();
            m_pMesh = other.m_pMesh;
            m_bAnimated = other.m_bAnimated;
            other.m_pMesh = nullptr;
            other.m_bAnimated = false;
        }
        return *this;
    }
    ~CAnyStaticMesh() { Destroy(); }

    // Replace what is held by a new plain or animated mesh (null when memory runs out).
    CStaticMesh* MakePlain();
    CStaticAnimMesh* MakeAnimated();
    void Destroy();

    CStaticMesh* ptr() const { return m_pMesh; }
    CStaticAnimMesh* anim() const { return m_bAnimated ? static_cast<CStaticAnimMesh*>(m_pMesh) : nullptr; }
    bool IsSet() const { return m_pMesh != nullptr; }

private:
    CStaticMesh* m_pMesh = nullptr;
    bool m_bAnimated = false;
};
