// The sky box: the level's sky model drawn around the eye, then the depth buffer cleared.
#include "source/object/skybox.h"

#include "source/display/drawcontext.h"
#include "source/screen.h"
#include "source/system/debugmsg.h"
#include "source/system/levelfile.h"
#include "source/system/tlt.h"

#include <new>

// Draws the level's sky model centred on the camera and then clears depth, so that what is drawn
// later covers it. One instance exists at a time, built in a static buffer by CreateInstance and
// freed by DestroyInstance. The constructor loads the model named in the level settings; whether
// that works decides both if the sky is drawn and if the screen has to clear itself.
CSkyBox* CSkyBox::mspSingleton = nullptr;
bool CSkyBox::msbAllocated = false;
bool CSkyBox::mspInitialized = false;

namespace {
alignas(CSkyBox) unsigned char SkyBoxSingletonBuf[sizeof(CSkyBox)];
} // namespace

// Being noexcept, a null return makes the new expression skip the constructor and yield null, so
// CreateInstance can return null if the buffer is taken.
void* CSkyBox::operator new(std::size_t size) noexcept {
    if (msbAllocated || size > sizeof SkyBoxSingletonBuf) return nullptr;
    msbAllocated = true;
    return SkyBoxSingletonBuf;
}

void CSkyBox::operator delete(void* p) noexcept {
    if (p == SkyBoxSingletonBuf) msbAllocated = false;
}

void CSkyBox::ShutdownClass() {
    DestroyInstance();
    mspInitialized = false;
}

// Once an instance exists, the screen passed in is ignored.
CSkyBox* CSkyBox::CreateInstance(CScreen& screen) {
    if (!mspSingleton) mspSingleton = new CSkyBox(screen);
    return mspSingleton;
}

void CSkyBox::DestroyInstance() {
    delete mspSingleton;
    mspSingleton = nullptr;
}

CSkyBox::CSkyBox(CScreen& screen) : m_pScreen(&screen) {
    m_matrix.GetSlot(0);
    m_drawMatrix.GetSlot(0);
    LevelFileContentsStruct_* settings = TLT_FindNextResourceByType(TLT_RES_LEVEL_SETTINGS, nullptr);
    const char* model = settings ? TLT_GetFieldString(settings, 1) : nullptr;
    if (!model || !model[0]) {
        DebugMsg("WARNING: no skybox mesh specified in level .crp file. Skybox drawing is disabled.\n");
        Disable(screen);
        return;
    }
    // A named model that cannot be had counts as none: with no sky drawn, the screen must clear.
    int size = 0;
    void* data = TLT_LoadFileFromLevelBigFile(model, &size);
    if (!data) {
        DebugMsg("WARNING: skybox mesh %s is not in the level archive. Skybox drawing is disabled.\n", model);
        Disable(screen);
        return;
    }
    if (StaticMeshRecordCheck(data, static_cast<u32>(size), model)) m_mesh.Init(data, true);
    // One test catches both a record that failed the check, and so was never given to Init, and
    // one without a model.
    if (!m_mesh.GetModel()) {
        DebugMsg("WARNING: skybox mesh %s holds no model that can be drawn. Skybox drawing is disabled.\n",
                 model);
        Disable(screen);
        return;
    }
    m_mesh.SetAllShapesClamped();
    m_bEnabled = true;
    // The sky fills the background, so clearing the screen first is not needed.
    screen.SetClear(false);
    m_matrix.SetPos(CVector3(TLT_GetFieldFloat(settings, 2), TLT_GetFieldFloat(settings, 3),
                             TLT_GetFieldFloat(settings, 4)));
}

void CSkyBox::Disable(CScreen& screen) {
    m_bEnabled = false;
    screen.SetClear(true);
}

CSkyBox::~CSkyBox() = default;

void CSkyBox::BeginUpdate(float ticks) {
    // A level without a sky model has a sky box with no mesh: nothing to update.
    if (m_mesh.GetRecord()) m_mesh.Update(ticks);
}

void CSkyBox::Draw(CDrawContext& context) {
    if (!m_bEnabled) return;
    CMatrix cameraToWorld;
    cameraToWorld.GetSlot(0);
    cameraToWorld.Inverse(context.GetTMWorldToCamera());
    // Copied afresh on each draw so that eye positions do not add up. It is a member because the
    // queue is handed its address, and a local would be gone when the commands run.
    m_drawMatrix = m_matrix;
    m_drawMatrix.Translate(cameraToWorld.GetPos());
    const CMatrix* before = context.SetQueuedModelMatrix(&m_drawMatrix);
    m_mesh.Draw(context, 0, 3, RENDER_BIN_SKYBOX, RENDER_BIN_SKYBOX);
    DrawCommand clear;
    clear.execute = ClearZBufferCommand;
    // Queued behind the sky in the same bin; clearing directly here would happen before the sky is
    // drawn.
    context.AddCommand(RENDER_BIN_SKYBOX, clear);
    context.SetQueuedModelMatrix(before);
}

void CSkyBox::ClearZBufferCommand(CDrawContext& context, u32* data) {
    (void)data;
    context.ClearZBuffer();
}
