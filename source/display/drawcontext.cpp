// The draw context's matrices, fog and render bins, and the view port's clip-to-view matrix.
#include "source/display/drawcontext.h"

#include "source/display/camera.h"
#include "source/screen.h"
#include "source/system/debugmsg.h"
#include "source/tl/pvx_memory.h"

#include <climits>
#include <cstring>
#include <utility>

// Combines the camera, view port and screen matrices into world-to-clip and world-to-screen, turns
// depth into sort keys and fog amounts, and queues draw commands in render bins. Each bin is a
// binary heap with the largest key on top: AddCommand stores a command with its model matrix, and
// ExecCommands empties the bins in turn. A running command may queue more, and its model matrix is
// inherited through m_pExecuting.
int CDrawContext::b_ReverseParticleVsTranslucentSorting = 0;

// --- view port -------------------------------------------------------------------------------------

void CViewport::SetRect(float left, float top, float right, float bottom) {
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
    m_width = right - left;
    m_height = bottom - top;
    // The matrix is not rebuilt here but at the next GetTMClipToView, so a context holding its
    // address sees the new rectangle only after that call.
    m_bClipToViewValid = 0;
    m_bChanged = 1;
}

const CMatrix& CViewport::GetTMClipToView() const {
    if (!m_bClipToViewValid) {
        m_tmClipToView.GetSlot(0);
        const float w = static_cast<float>(CScreen::m_sWidth);
        const float h = static_cast<float>(CScreen::m_sHeight);
        // Without a screen size the matrix stays the identity, which avoids dividing by zero.
        if (w > 0.0f && h > 0.0f) {
            // Scales and shifts the clip square onto the rectangle, with y pointing up. On a 640 x
            // 480 screen the rectangle (0, 0, 320, 480) gives x scale 0.5 and shift -0.5, so clip
            // x from -1 to 1 lands on -1 to 0, the left half.
            const float l = m_left / w, r = m_right / w, t = m_top / h, b = m_bottom / h;
            m_tmClipToView.m[0] = r - l;
            m_tmClipToView.m[5] = b - t;
            m_tmClipToView.m[12] = r + l - 1.0f;
            m_tmClipToView.m[13] = 1.0f - (t + b);
        }
        m_bClipToViewValid = 1;
    }
    return m_tmClipToView;
}

// --- matrices --------------------------------------------------------------------------------------

CDrawContext::CDrawContext(const CCamera& camera, const CViewport& viewport, const CScreen& screen)
    : m_pTMWorldToCamera(&camera.GetTMWorldToCamera()), m_pTMCameraToClip(&camera.GetTMCameraToClip()),
      m_pTMClipToView(&viewport.GetTMClipToView()), m_pTMViewToScreen(&screen.GetTMViewToScreen()),
      m_pCamera(&camera), m_pViewport(&viewport), m_pScreen(&screen) {
    m_scratchModel.GetSlot(0);
    // The context keeps pointers to the source matrices, so their owners must outlive it, but the
    // products are computed only when asked. The camera's getters return whatever is stored, so it
    // has to be brought up to date first. World-to-clip comes before the screen step, which
    // multiplies it in.
    RecomputeWorldToClip();
    RecomputeScreen();
}

CDrawContext::~CDrawContext() {
    for (Bin& bin : m_bins)
        Pvx_free(bin.items);
}

void CDrawContext::RecomputeWorldToClip() {
    m_tmWorldToClip.Multiply(*m_pTMWorldToCamera, *m_pTMCameraToClip);
}

void CDrawContext::RecomputeScreen() {
    m_tmClipToScreen.Multiply(*m_pTMClipToView, *m_pTMViewToScreen);
    m_tmWorldToScreen.Multiply(m_tmWorldToClip, m_tmClipToScreen);
}

void CDrawContext::SetCamera(CCamera& camera) {
    m_pCamera = &camera;
    m_pTMWorldToCamera = &camera.GetTMWorldToCamera();
    m_pTMCameraToClip = &camera.GetTMCameraToClip();
    RecomputeWorldToClip();
}

void CDrawContext::SetViewport(CViewport& viewport) {
    m_pViewport = &viewport;
    m_pTMClipToView = &viewport.GetTMClipToView();
    RecomputeScreen();
}

// --- sorting ---------------------------------------------------------------------------------------

u32 DepthSortKey(float depth) {
    // The square keeps the order of non-negative depths without a root. Capping at 1000 squared
    // keeps the key at 256,000,000 or less, well inside 32 bits. Depth 10 gives 25600; depths
    // under 1/16 all give 0.
    constexpr float kMaxDepthSquared = 1000000.0f;
    float squared = depth * depth;
    if (!(squared < kMaxDepthSquared)) squared = kMaxDepthSquared; // also NaN
    return static_cast<u32>(squared * 256.0f);
}

// --- fog -------------------------------------------------------------------------------------------

bool CDrawContext::GetFogValue(float depth, float& value) const {
    // Stays 0, and the result false, without fog or in a mode other than linear. With start 10 and
    // end 50, depth 30 gives 0.5.
    value = 0.0f;
    if (m_pFog && m_pFog->m_mode == CFog::MODE_LINEAR) {
        const float start = m_pFog->m_start;
        const float end = m_pFog->m_end;
        if (end == start)
            value = depth > start ? 1.0f : 0.0f; // no range to blend over: a step
        else
            value = (depth - start) / (end - start);
    }
    if (value < 0.0f) value = 0.0f;
    if (value > 1.0f) value = 1.0f;
    return value > 0.0f;
}

// --- render bins -----------------------------------------------------------------------------------

namespace {

// key1 decides and key2 breaks ties: (5, 1) runs before (4, 9). Commands equal in both keys have
// no guaranteed order.
bool Below(const DrawCommandData& a, const DrawCommandData& b) {
    if (a.command.key1 != b.command.key1) return a.command.key1 < b.command.key1;
    return a.command.key2 < b.command.key2;
}

void SiftUp(DrawCommandData* items, u32 i) {
    while (i > 0) {
        const u32 parent = (i - 1) / 2;
        if (!Below(items[parent], items[i])) break;
        std::swap(items[parent], items[i]);
        i = parent;
    }
}

// Follows the larger child down, since moving up the smaller one would leave it above its larger
// sibling.
void SiftDown(DrawCommandData* items, u32 count, u32 i) {
    for (;;) {
        const u32 left = 2 * i + 1;
        if (left >= count) break;
        u32 largest = left;
        if (left + 1 < count && Below(items[left], items[left + 1])) largest = left + 1;
        if (!Below(items[i], items[largest])) break;
        std::swap(items[i], items[largest]);
        i = largest;
    }
}

} // namespace

void CDrawContext::InitCommands() {
    // Drops the queued commands but keeps the arrays for the next use.
    for (Bin& bin : m_bins)
        bin.count = 0;
}

bool CDrawContext::Grow(Bin& bin) {
    const u32 capacity = bin.capacity ? bin.capacity * 2 : 1;
    // The allocator takes an int, so the byte size must fit one; dividing the limit avoids
    // overflowing the product. On either failure the old array and its commands remain intact.
    if (capacity > static_cast<u32>(INT_MAX) / sizeof(DrawCommandData)) return false;
    void* block = PVX_ALLOC(static_cast<int>(capacity * sizeof(DrawCommandData)));
    if (!block) return false;
    // Entries move as raw bytes, so DrawCommandData has to stay trivially copyable.
    if (bin.count) std::memcpy(block, bin.items, bin.count * sizeof(DrawCommandData));
    Pvx_free(bin.items);
    bin.items = static_cast<DrawCommandData*>(block);
    bin.capacity = capacity;
    return true;
}

void CDrawContext::AddCommand(ERenderBins which, const DrawCommand& command) {
    if (which < 0 || which >= NUM_RENDER_BINS) {
        DebugMsg("CDrawContext::AddCommand: no render bin %d\n", static_cast<int>(which));
        return;
    }
    Bin& bin = m_bins[which];
    if (bin.count == bin.capacity && !Grow(bin)) {
        DebugMsg("CDrawContext::AddCommand: no memory for %u commands in bin %d; command dropped\n",
                 bin.count + 1, static_cast<int>(which));
        return;
    }
    DrawCommandData& entry = bin.items[bin.count];
    // An explicitly queued matrix wins, then that of the running command, so nested commands draw
    // in the same place as their parent; otherwise the identity.
    if (m_pQueuedModelMatrix)
        entry.modelMatrix = *m_pQueuedModelMatrix;
    else if (m_pExecuting)
        entry.modelMatrix = m_pExecuting->modelMatrix;
    else
        entry.modelMatrix.GetSlot(0);
    entry.command = command;
    // The new entry sits just past the counted ones, and is counted once it has risen to its
    // place.
    SiftUp(bin.items, bin.count);
    ++bin.count;
}

void CDrawContext::RunBin(Bin& bin) {
    // Commands added to this bin while it runs are taken in the same loop, so one that always
    // queued itself again would never let it end.
    while (bin.count) {
        // Take the command out first: what it adds may move or grow the heap.
        DrawCommandData running = bin.items[0];
        --bin.count;
        if (bin.count) {
            bin.items[0] = bin.items[bin.count];
            SiftDown(bin.items, bin.count, 0);
        }
        if (!running.command.execute) continue;
        m_pExecuting = &running;
        running.command.execute(*this, running.command.data);
    }
}

void CDrawContext::ExecCommands() {
    // Restored after each bin because m_pExecuting would otherwise point at a finished local of
    // RunBin. Saving it also lets a running command call this function. A command queued into a
    // bin whose turn has passed waits for the next call.
    DrawCommandData* const before = m_pExecuting;
    for (int i = 0; i < NUM_RENDER_BINS; ++i) {
        int which = i;
        if (b_ReverseParticleVsTranslucentSorting && (i == RENDER_BIN_COMPARTMENT_2 || i == RENDER_BIN_TRANSLUCENT))
            which = i == RENDER_BIN_COMPARTMENT_2 ? RENDER_BIN_TRANSLUCENT : RENDER_BIN_COMPARTMENT_2;
        RunBin(m_bins[which]);
        m_pExecuting = before;
    }
}

CMatrix& CDrawContext::GetModelMatrix() {
    // The live matrix of the running command: changes to it are inherited by commands queued
    // afterwards. Outside a command, each call resets the shared scratch matrix, so earlier
    // contents are lost.
    if (m_pExecuting) return m_pExecuting->modelMatrix;
    m_scratchModel.GetSlot(0);
    return m_scratchModel;
}
