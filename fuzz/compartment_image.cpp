// Fuzz target: compartment images checked, linked and unlinked. The input is
//
//   u32 image size n (little-endian); n bytes of ".cpt" image; the rest: the ".rtc" relocation file
//
// Each part lies in an exact-size block of engine memory (the block slack poisoned in sanitizer
// builds). The loader's types, render methods and matrices are registered as the graphics device
// registers them. A compartment is initialised over the image with the relocation file (dearchived
// as the world object does); a refused image must be untouched. An accepted one is exercised
// (texture swaps, instance models, rebinding its shapes) and unlinked; the global symbol pool must
// hold what it held before. Before it is unlinked, an accepted one is updated, culled and drawn
// twice (two views of one frame) for a fixed view with two point lights, its commands run into the
// null back end.

#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "lib/prism/dynamicloader.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/model.h"
#include "lib/prism/rendermethod.h"
#include "lib/prism/tar.h"
#include "lib/prism/viewport.h"
#include "platform/bytes.h"
#include "source/compartment/compartment.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/frustum.h"
#include "source/display/light.h"
#include "source/display/viewport.h"
#include "source/game_logic/gameloop.h"
#include "source/screen.h"
#include "source/tl/pvx_fast_vec.h"
#include "source/system/prismloader.h"
#include "source/system/pvx_alloc.h"
#include "source/system/rtcfile.h"
#include "tools/compartment/sample_compartments.h"

#include <cstdlib>
#include <cstring>

namespace fuzz_compartment_image {

using Prism::DynamicLoader;

volatile int g_compartmentSink;

// `size` bytes in a block of exactly that size; null for none.
u8* ExactBlock(const u8* data, size_t size) {
    if (!size) return nullptr;
    u8* block = static_cast<u8*>(Pvx_allocalign("fuzz compartment", int(size), 128, PVX_FLAG_CLASSALIGN));
    if (block) std::memcpy(block, data, size);
    return block;
}

void KeepRtc(void*) {}

void Exercise(CCompartment& c) {
    int sum = 0;
    for (int r = -1; r <= static_cast<int>(c.GetSwapShapeIndices().size()); ++r)
        sum += c.DoTextureSwap(r);
    for (AnimShape& shape : c.GetSwapShapes())
        shape.RebindTARs();
    for (AnimShape& shape : c.GetAnimShapes()) {
        shape.StepToNextFrame();
        shape.RebindTARs();
    }
    for (int d = 0; d < static_cast<int>(c.GetInstanceModels().size()); ++d)
        for (int k = 0; k < 3; ++k)
            sum += c.GetInstanceModel(d, k) ? 1 : 0;
    g_compartmentSink = sum;
}

class FuzzCompartmentContext : public CDrawContext {
public:
    using CDrawContext::CDrawContext;
    void BeginDraw(bool) override {}
    void EndDraw() override {}
    void ClearZBuffer() override {}
    bool IsSphereInView(const CVector3&, float) override { return true; }
};

// Two views of a new frame from the origin looking along +y (a box-shaped view 0.4 to 200 ahead, 60
// to each side), lit by two point lights, the commands of each view run before the next is culled.
void DrawTwoViews(CCompartment& c) {
    static CCamera camera;
    static CViewport viewport;
    static CFrustum frustum = [] {
        const CPlane planes[CFrustum::NUM_PLANES] = {
            {CVector3(0, -1, 0), -0.4f}, {CVector3(0, 1, 0), 200}, {CVector3(-1, 0, 0), 60},
            {CVector3(1, 0, 0), 60},     {CVector3(0, 0, 1), 60},  {CVector3(0, 0, -1), 60},
            {CVector3(-1, 0, 0), 120},   {CVector3(1, 0, 0), 120}, {CVector3(0, 0, 1), 120},
            {CVector3(0, 0, -1), 120},
        };
        CFrustum f;
        for (int i = 0; i < CFrustum::NUM_PLANES; ++i)
            f.m_planes[i] = planes[i];
        return f;
    }();
    static CLight lights[2];
    lights[0].SetPosition(CVector3(0, 5, 0));
    lights[0].SetRadius(10);
    lights[0].SetColour(CNormColor(255, 200, 100, 1));
    lights[1].SetPosition(CVector3(2, 3, -1));
    lights[1].SetRadius(4);
    lights[1].SetColour(CNormColor(300, -5, 40, 1));
    CLight* storage[2] = {&lights[0], &lights[1]};
    pvx::fast_vec<CLight*> visible(storage, 2);
    visible.push_back(&lights[0]);
    visible.push_back(&lights[1]);

    FuzzCompartmentContext context(camera, viewport, g_screen);
    context.SetCameraPointer(&camera);
    context.SetFrustum(&frustum);
    context.SetVisibleLists(&visible, nullptr, nullptr);
    ++g_logicalFrameNum;
    c.BeginUpdate(1.0f);
    for (int view = 0; view < 2; ++view) {
        context.InitCommands();
        c.Draw(context);
        g_compartmentSink = c.IsVisible(context) ? 1 : 0;
        context.ExecCommands();
    }
    GXAbortFrame();
}

std::vector<u8> Encode(const std::vector<u8>& cpt, const std::vector<u8>& rtc) {
    std::vector<u8> out(4);
    store_le_u32(out.data(), u32(cpt.size()));
    out.insert(out.end(), cpt.begin(), cpt.end());
    out.insert(out.end(), rtc.begin(), rtc.end());
    return out;
}

} // namespace fuzz_compartment_image

SHOOTER_FUZZ_TARGET(compartment_image, data, size) {
    if (size < 4 || size > (1u << 20)) return;
    fuzz::start_prism_with_device_types();
    const size_t imageSize = std::min<size_t>(load_le_u32(data), size - 4);
    const u8* imageData = data + 4;
    const u8* rtcData = imageData + imageSize;
    const size_t rtcSize = size - 4 - imageSize;
    u8* image = ExactBlock(imageData, imageSize);
    u8* rtcBytes = ExactBlock(rtcData, rtcSize);
    const unsigned symbols = DynamicLoader::gSymbolPool.GetCount();
    {
        CRtcFile rtc;
        if (rtcBytes) {
            rtc.SetArchiveBuffer(reinterpret_cast<char*>(rtcBytes), KeepRtc, u32(rtcSize));
            rtc.Dearchive();
        }
        // In engine memory, as the world object's: its draw commands hold its address in 32 bits.
        auto* compartment = new CCompartment();
        const bool linked = compartment->Init(0, nullptr, reinterpret_cast<CPTHeader*>(image), u32(imageSize),
                                              nullptr, 0, rtcBytes ? &rtc : nullptr);
        if (!linked && imageSize && std::memcmp(image, imageData, imageSize) != 0)
            std::abort(); // refused: untouched
        if (linked) {
            Exercise(*compartment);
            DrawTwoViews(*compartment);
        }
        compartment->DeInit();
        delete compartment;
        if (DynamicLoader::gSymbolPool.GetCount() != symbols) std::abort(); // every name it added is gone
    }
    Norv::PrismLoader::Shutdown();
    if (image) Pvx_free(image);
    if (rtcBytes) Pvx_free(rtcBytes);
}

SHOOTER_FUZZ_SEEDS(compartment_image, seeds) {
    namespace tc = tools::compartment;
    const tc::Fixture fixture = tc::FixtureCompartment();
    seeds.add("fixture", Encode(fixture.files.cpt, fixture.files.rtc));
    seeds.add("fixture_without_rtc", Encode(fixture.files.cpt, {}));
    const tc::Files room = tc::RoomCompartment(tc::Room{});
    seeds.add("room", Encode(room.cpt, room.rtc));
    tc::Room litRoom;
    litRoom.litSurfaces = true;
    litRoom.cells = 3;
    litRoom.farTexture.clear();
    const tc::Files lit = tc::RoomCompartment(litRoom);
    seeds.add("lit_room", Encode(lit.cpt, lit.rtc));
    const tc::Files empty = tc::EmptyCompartment();
    seeds.add("no_models", Encode(empty.cpt, empty.rtc));
    seeds.add("shared", Encode(tc::SharedCompartmentImage(), {}));
    for (const tc::Broken& b : tc::broken_images(fixture.files.cpt, fixture.layout)) {
        std::string name = "broken_" + b.name;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        seeds.add(name, Encode(b.bytes, fixture.files.rtc));
    }
}
