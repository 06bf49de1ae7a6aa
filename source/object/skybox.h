#pragma once
// The sky box: the one scene node that draws the level's sky model around the eye before the rest
// of the world, then clears the depth buffer, so the sky never hides anything.
//
// The level settings (resource 27) name the model file in field 1 and its offset from the eye in
// fields 2-4. Without a model the sky is not drawn and the screen clears its frame buffer itself each
// frame; with one the screen stops clearing (the sky covers the whole view). The model comes from
// the level archive as a static mesh whose shapes clamp; a named model that is not in the archive,
// is refused or links no model counts as none.
//
// One instance in static storage: `CreateInstance` (level loading) constructs it there,
// `DestroyInstance` (game shutdown) destroys it; `InitClass`/`ShutdownClass` at core start-up and
// shutdown. Main thread.

#include "lib/system/vmath.h"
#include "source/scene/scenenode.h"
#include "source/staticmesh/staticmesh.h"

#include <cstddef>

class CScreen;

class CSkyBox : public ISceneNode {
public:
    static void InitClass() { mspInitialized = true; }
    static void ShutdownClass();
    static CSkyBox* CreateInstance(CScreen& screen);
    static CSkyBox* GetInstance() { return mspSingleton; }
    static void DestroyInstance();

    // The static storage (one instance); a second allocation while it is taken gets null.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p) noexcept;

    explicit CSkyBox(CScreen& screen);
    ~CSkyBox() override;
    CSkyBox(const CSkyBox&) = delete;
    CSkyBox& operator=(const CSkyBox&) = delete;

    void BeginUpdate(float ticks) override;
    void Draw(CDrawContext& context) override;
    bool IsVisible(CDrawContext& context) const override {
        (void)context;
        return true;
    }
    bool IsDrawEnabled() const override { return m_bEnabled; }

    // The command queued into bin 2 after the sky: clears the depth buffer.
    static void ClearZBufferCommand(CDrawContext& context, u32* data);

    // The screen whose clearing the sky box switched.
    CScreen* GetScreen() const { return m_pScreen; }
    const CStaticMesh& GetMesh() const { return m_mesh; }
    const CMatrix& GetPlacement() const { return m_matrix; }

    static CSkyBox* mspSingleton;
    static bool msbAllocated;
    static bool mspInitialized;

private:
    // No sky: nothing drawn, and the screen clears its frame buffer itself.
    void Disable(CScreen& screen);

    CScreen* m_pScreen = nullptr;
    bool m_bEnabled = false;
    CStaticMesh m_mesh;
    CMatrix m_matrix;
    CMatrix m_drawMatrix; // the matrix of the frame being drawn (outlives the queued commands)
};
