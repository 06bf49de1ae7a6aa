#pragma once
// The draw context: what a node needs while it draws one view, and the thirteen render bins.
//
// Nodes do not draw at once: in `Draw` they queue draw commands into bins (`AddCommand`). When all
// have queued, the scene runs the bins (`ExecCommands`) in bin order 0 to 12 (8 and 9 exchanged while
// `b_ReverseParticleVsTranslucentSorting` is set), each bin largest command first by (key 1, key 2),
// both unsigned; commands with equal keys run in no defined order. A caller that needs back-to-front
// order uses the squared distance from the camera in whole units as key 1 and 0 as key 2.
//
// Every command carries a model matrix: the matrix a caller set with `SetQueuedModelMatrix` while it
// queues (compartments place their props so), else, for a command added while another runs, the
// running command's matrix (which its execute function may read and change through
// `GetModelMatrix`), else the identity. A command is taken out of its bin before it runs, so an execute function may add
// commands freely: one added to the running bin runs later in the same pass (next, when its key is
// the largest left); one added to a bin already run waits until `InitCommands` drops it.
//
// Bins are binary max-heaps in arrays from the engine allocator that double when full (starting at
// one) and keep their storage from frame to frame. A command that cannot be stored is reported and
// dropped.
//
// The frustum of the view being drawn (`SetFrustum`: world-space planes, built once per view by
// whoever draws it; null when no view is being drawn) is what the visibility tests of volumes,
// lights and compartments cull against. It is the caller's and must outlive its use here.
//
// The context also holds the camera and view port with the matrices derived from them (world-to-clip
// = world-to-camera x camera-to-clip; clip-to-screen = clip-to-view x view-to-screen; world-to-screen
// = world-to-clip x clip-to-screen), the fog, the scene's lists of visible lights, character shadows
// and projectors (null until the scene's `Draw` sets them) and the clip mask and screen rectangle of
// the last visibility test. The clip mask has two writers that use different bits (the camera's
// outcode in bits 0-5, the volumes' planes in bits 26-31): only a zero mask has a meaning for a reader.
// The camera, view port and screen are the callers' and must outlive their use here.
//
// `BeginDraw`, `EndDraw`, `ClearZBuffer` and `IsSphereInView` belong to the graphics library's
// implementation (drawcontextprism.h). Main thread only.

#include "lib/system/vmath.h"
#include "platform/types.h"
#include "source/display/fog.h"
#include "source/display/viewport.h"

class CCamera;
class CFrustum;
class CScreen;
class CLight;
class CProjector;
class CCharacterShadow;
class CDrawContext;
class ISceneNode;

namespace pvx {
template <typename T> class fast_vec;
}

enum ERenderBins : s32 {
    RENDER_BIN_0 = 0,
    RENDER_BIN_1,
    RENDER_BIN_SKYBOX,           // 2
    RENDER_BIN_COMPARTMENT,      // 3
    RENDER_BIN_STATIC,           // 4
    RENDER_BIN_ANIMATED,         // 5: animated objects, soldiers
    RENDER_BIN_6,
    RENDER_BIN_DECAL,            // 7
    RENDER_BIN_COMPARTMENT_2,    // 8: the second pass of compartment geometry
    RENDER_BIN_TRANSLUCENT,      // 9: particles, bullets, translucent parts
    RENDER_BIN_GLARE,            // 10
    RENDER_BIN_PLAYER_WEAPON,    // 11
    RENDER_BIN_12,
    NUM_RENDER_BINS
};

// What a caller queues: two sort keys, four words of its own data and the function that runs it,
// called with the context and the address of the four words.
struct DrawCommand {
    typedef void (*ExecuteFn)(CDrawContext& context, u32* data);

    u32 key1 = 0;
    u32 key2 = 0;
    u32 data[4] = {};
    ExecuteFn execute = nullptr;
};

// The sort key of a translucent draw at view depth `depth`: the squared depth, at most 1,000,000
// (a depth that is not a number counts as that), with 8 fraction bits; farther draws run first.
u32 DepthSortKey(float depth);

// One entry of a bin.
struct DrawCommandData {
    CMatrix modelMatrix;
    DrawCommand command;
};

class CDrawContext {
public:
    CDrawContext(const CCamera& camera, const CViewport& viewport, const CScreen& screen);
    CDrawContext(const CDrawContext&) = delete;
    CDrawContext& operator=(const CDrawContext&) = delete;
    virtual ~CDrawContext();

    virtual void BeginDraw(bool clear) = 0;
    virtual void EndDraw() = 0;
    virtual void ClearZBuffer() = 0;
    virtual bool IsSphereInView(const CVector3& centre, float radius) = 0;

    // Stores the camera and its matrices; recomputes world-to-clip only.
    void SetCamera(CCamera& camera);
    // Stores the view port and its clip-to-view matrix; recomputes clip-to-screen and world-to-screen.
    void SetViewport(CViewport& viewport);
    void SetFog(CFog* fog) { m_pFog = fog; }

    // The fog at a depth: (depth - start) / (end - start) clamped to 0..1 for linear fog, else 0;
    // true when above 0. With end = start the fog is a step: 1 beyond start, else 0.
    bool GetFogValue(float depth, float& value) const;

    // The world-space planes of the view being drawn; null: none.
    void SetFrustum(const CFrustum* frustum) { m_pFrustum = frustum; }
    const CFrustum* GetFrustum() const { return m_pFrustum; }

    void InitCommands();
    void AddCommand(ERenderBins bin, const DrawCommand& command);
    // The model matrix the commands added from now on carry (null: none set); answers the one set
    // before, which the caller restores when it has queued its commands. The matrix must outlive the
    // setting.
    const CMatrix* SetQueuedModelMatrix(const CMatrix* matrix) {
        const CMatrix* before = m_pQueuedModelMatrix;
        m_pQueuedModelMatrix = matrix;
        return before;
    }
    // The matrix set with `SetQueuedModelMatrix` (null: none, the identity).
    const CMatrix* GetQueuedModelMatrix() const { return m_pQueuedModelMatrix; }
    void ExecCommands();
    // The running command's model matrix (an execute function may change it); outside a command,
    // a scratch identity.
    CMatrix& GetModelMatrix();
    const DrawCommandData* GetExecutingCommand() const { return m_pExecuting; }
    u32 GetCommandCount(ERenderBins bin) const { return m_bins[bin].count; }
    // Command `i` (below the count) of a bin, in heap order, not run order.
    const DrawCommandData& GetCommand(ERenderBins bin, u32 i) const { return m_bins[bin].items[i]; }

    void SetVisibleLists(pvx::fast_vec<CLight*>* lights, pvx::fast_vec<CCharacterShadow*>* shadows,
                         pvx::fast_vec<CProjector*>* projectors) {
        m_pVisibleLights = lights;
        m_pVisibleShadows = shadows;
        m_pVisibleProjectors = projectors;
    }
    void SetCameraPointer(const CCamera* camera) { m_pCamera = camera; }
    // The owner word: the object on whose behalf a node draws (a shell's ejecting weapon), 0 when
    // none; read by draw commands that light or sort by owner.
    void SetOwnerWord(u32 owner) { m_ownerWord = owner; }
    u32 GetOwnerWord() const { return m_ownerWord; }
    // The object being drawn, whose light volume and fade light the static meshes it queues (null:
    // none; the meshes then draw with the light block as it stands). Set around a node's queuing.
    void SetCurrentObject(ISceneNode* object) { m_pCurrentObject = object; }
    ISceneNode* GetCurrentObject() const { return m_pCurrentObject; }

    void SetClipMask(u32 mask) { m_clipMask = mask; }
    u32 GetClipMask() const { return m_clipMask; }
    void ClearScreenRect() {
        for (float& v : m_screenRect)
            v = 0.0f;
    }
    void SetScreenRect(float x0, float y0, float x1, float y1) {
        m_screenRect[0] = x0;
        m_screenRect[1] = y0;
        m_screenRect[2] = x1;
        m_screenRect[3] = y1;
    }
    const float* GetScreenRect() const { return m_screenRect; }

    // The view matrix: world to camera.
    const CMatrix& GetTMWorldToCamera() const { return *m_pTMWorldToCamera; }
    const CMatrix& GetTMWorldToClip() const { return m_tmWorldToClip; }
    const CMatrix& GetTMClipToScreen() const { return m_tmClipToScreen; }
    const CMatrix& GetTMWorldToScreen() const { return m_tmWorldToScreen; }
    const CCamera* GetCamera() const { return m_pCamera; }
    const CViewport* GetViewport() const { return m_pViewport; }
    const CScreen* GetScreen() const { return m_pScreen; }
    CFog* GetFog() const { return m_pFog; }
    pvx::fast_vec<CLight*>* GetVisibleLights() const { return m_pVisibleLights; }
    pvx::fast_vec<CCharacterShadow*>* GetVisibleShadows() const { return m_pVisibleShadows; }
    pvx::fast_vec<CProjector*>* GetVisibleProjectors() const { return m_pVisibleProjectors; }

    // Set by the script built-in of that name: bins 8 and 9 run in the order 9, 8.
    static int b_ReverseParticleVsTranslucentSorting;

    float m_colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};

protected:
    // The view port given to the graphics library last (drawcontextprism.h).
    const CViewport* m_pLastViewport = nullptr;

private:
    struct Bin {
        DrawCommandData* items = nullptr;
        u32 count = 0;
        u32 capacity = 0;
    };

    void RecomputeWorldToClip();
    void RecomputeScreen();
    bool Grow(Bin& bin);
    void RunBin(Bin& bin);

    CMatrix m_tmWorldToClip;
    CMatrix m_tmClipToScreen;
    u32 m_ownerWord = 0;
    ISceneNode* m_pCurrentObject = nullptr;
    CMatrix m_tmWorldToScreen;
    DrawCommandData* m_pExecuting = nullptr;
    const CMatrix* m_pQueuedModelMatrix = nullptr;
    const CFrustum* m_pFrustum = nullptr;
    const CMatrix* m_pTMWorldToCamera;
    const CMatrix* m_pTMCameraToClip;
    const CMatrix* m_pTMClipToView;
    const CMatrix* m_pTMViewToScreen;
    const CCamera* m_pCamera;
    CFog* m_pFog = nullptr;
    pvx::fast_vec<CLight*>* m_pVisibleLights = nullptr;
    pvx::fast_vec<CCharacterShadow*>* m_pVisibleShadows = nullptr;
    pvx::fast_vec<CProjector*>* m_pVisibleProjectors = nullptr;
    u32 m_clipMask = 0;
    float m_screenRect[4] = {};
    const CViewport* m_pViewport;
    const CScreen* m_pScreen;
    Bin m_bins[NUM_RENDER_BINS];
    CMatrix m_scratchModel;
};
