#pragma once
// Static meshes (placeholder of the effects subsystem): the drawable of every rigid model that is
// not world geometry. What the object factories and the start-up reach: the class start records the
// screen; the level's shape textures are unregistered at the level's end; a mesh holds its record
// (`StaticMesh`, loaded from the level archive by its owner and used in place), its lighting and fog
// switches, and for an animated mesh one record per frame with the ticks per frame. The mesh's
// bounding basis, centre and attach nodes are what tests set or what the record's matrix table
// holds; nothing is drawn yet. Main thread.
//
// The record (big-endian, as stored): an 80-byte header whose word at 0x04 is the record's size and
// whose word at 0x30 counts the 80-byte matrix records from 0x50 (a 4x4 float matrix, at 64 a node id
// that is a name CRC, 12 further bytes); the words at 0x08 and 0x0C give the offset (32-aligned) and
// size of the mesh's model object inside the record (0: none). `StaticMeshRecordCheck` proves those
// numbers against the file's size before a mesh is made over it.
//
// A mesh whose record holds a model object links it when it is initialised (the model loader checks
// the object; a refused one leaves the mesh without a model) and draws its first model: `Draw` queues
// one command into the opaque bin, keyed 1 so that a key-0 command of the same bin runs after it,
// which draws the model with the command's model matrix (the matrix the caller set as the draw
// context's queued model matrix).

#include "lib/system/vmath.h"
#include "platform/types.h"
#include "source/display/drawcontext.h"
#include "source/system/prismloader.h"

#include <vector>

class CScreen;
class CDrawContext;
struct StaticMesh; // the record, used in place
namespace Prism {
class Model;
}

constexpr u32 STATIC_MESH_HEADER_BYTES = 0x50;
constexpr u32 STATIC_MESH_NODE_BYTES = 80;
constexpr u32 STATIC_MESH_SIZE_OFFSET = 0x04;
constexpr u32 STATIC_MESH_NODE_COUNT_OFFSET = 0x30;
constexpr u32 STATIC_MESH_NODE_ID_OFFSET = 64;
constexpr u32 STATIC_MESH_MODEL_OFFSET = 0x08;
constexpr u32 STATIC_MESH_MODEL_SIZE_OFFSET = 0x0C;

// True when the `size` bytes at `data` hold a header whose node table lies inside them; otherwise a
// message naming `name` and false.
bool StaticMeshRecordCheck(const void* data, u32 size, const char* name);

class CStaticMesh {
public:
    static void InitClass(CScreen* screen) { s_pScreen = screen; }
    static void UnRegisterAllTextures() { ++s_unregisterCount; }

    static CScreen* s_pScreen;
    static int s_unregisterCount;

    CStaticMesh() = default;
    CStaticMesh(StaticMesh* record, bool firstUser) { Init(record, firstUser); }
    CStaticMesh(const CStaticMesh&) = delete;
    CStaticMesh& operator=(const CStaticMesh&) = delete;
    virtual ~CStaticMesh() = default;

    // Takes the record (checked by its loader); `firstUser` tells whether no other mesh has prepared
    // it yet.
    void Init(void* data, bool firstUser);
    virtual void Update(float ticks) { m_updatedTicks += ticks; }
    virtual void SetFrame(int frame) { m_currentFrame = frame; }
    virtual void EnableLighting(bool on) { m_lightingEnabled = on ? 1 : 0; }
    virtual void EnableFogging(bool on) { m_foggingEnabled = on ? 1 : 0; }
    virtual bool IsLightingEnabled() { return m_lightingEnabled != 0; }
    virtual bool IsFoggingEnabled() { return m_foggingEnabled != 0; }
    // Rebinds the textures that animate (placeholder: counted).
    virtual void RebindAnimatedTextures() { ++m_rebinds; }
    // Draws one piece of the model with a draw mode, the camera matrix and the piece's flag
    // (placeholder: the call is recorded).
    struct SDrawCall {
        int mode;
        int part;
        int flag;
        int frame;
    };
    virtual void DrawMesh(CDrawContext& context, int mode, const CMatrix* camera, int part, int flag) {
        (void)context, (void)camera;
        m_drawCalls.push_back({mode, part, flag, m_currentFrame});
    }

    // The half-axis vectors of the mesh's bounding box and its centre.
    void GetBasis(CVector3& b0, CVector3& b1, CVector3& b2) const {
        b0 = m_basis[0];
        b1 = m_basis[1];
        b2 = m_basis[2];
    }
    void GetCenter(CVector3& c) const { c = m_center; }
    StaticMesh* GetRecord() const { return m_pMesh; }
    // The linked model (null when the record holds none or it was refused).
    Prism::Model* GetModel() const { return m_pModel; }
    // Every shape the mesh's textures use clamps instead of repeating at its edges.
    void SetAllShapesClamped() { m_bShapesClamped = true; }
    // Queues the mesh's draw (see above); nothing without a model.
    void Draw(CDrawContext& context, int frame, unsigned flags, ERenderBins opaqueBin, ERenderBins translucentBin);
    static void DrawModelCommand(CDrawContext& context, u32* data);
    // The record's attach-node count (0 without a record).
    int GetNodeCount() const;
    // The model's locators: named frames (a muzzle, a grip) that callers find by id: the record's
    // matrix records, read by `Init`.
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
    s32 m_foggingEnabled = 1;
    bool m_bFirstUser = false;
    bool m_bShapesClamped = false;
    float m_updatedTicks = 0.0f;
    Prism::Model* m_pModel = nullptr;
    Norv::PrismLoader::Ptr m_loader;
    CVector3 m_basis[3];
    CVector3 m_center;
    std::vector<int> m_opaqueParts; // the model's part lists (tests set them)
    std::vector<int> m_translucentParts;
    int m_currentFrame = 0;
    int m_rebinds = 0;
    std::vector<SDrawCall> m_drawCalls;
};

class CStaticAnimMesh : public CStaticMesh {
public:
    // Makes room for `frames` frame records (none for a count of 0 or less).
    void Init(int frames, int ticksPerFrame);
    // Frame `frame`'s record; an index outside the frames is ignored.
    void Init(int frame, void* data, bool firstUser);
    int GetNumFrames() const { return m_numFrames; }
    int GetTicksPerFrame() const { return m_ticksPerFrame; }
    StaticMesh* GetFrame(int frame) const {
        return frame >= 0 && frame < m_numFrames ? m_pFrames[static_cast<size_t>(frame)] : nullptr;
    }
    void SetFrame(int frame) override {
        m_currentFrame = frame;
        if (StaticMesh* record = GetFrame(frame)) m_pMesh = record;
    }

    std::vector<StaticMesh*> m_pFrames;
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
