/*
 * Builds compartments from written descriptions, sets up the view they are culled for, and reads
 * back what culling stored in the model. A test adds lights, calls DrawView, then inspects draw
 * flags and the big-endian light and computation indices. NextFrame only changes the fixture's
 * counter; DrawView is what passes it on to the engine.
 */
#include "tests/compartment/draw_fixture.h"

#include "source/rendermethods/linked_models.h"
#include "source/compartment/lightcache.h"
#include "source/game_logic/gameloop.h"
#include "source/screen.h"
#include "tools/compartment/compartment_model.h"

#include <cstring>

namespace compartment_test {

namespace tc = tools::compartment;

Built::Built(const tc::Compartment& description)
    : Built(tc::Files{tc::write(description), {}, tc::write_rtc(description)}) {}

Built::Built(const tc::Files& written) {
    files = std::make_unique<Loaded>(written);
    compartment = new CCompartment();
    initialised = files->InitInto(*compartment, 7);
}

Built::~Built() {
    // Runs while files is still alive, since members are destroyed after this body and the
    // compartment points into their blocks.
    delete compartment;
}

CFrustum BoxView(float shiftX) {
    // Each row is a normal and a distance, and a point is inside while normal dot point is at most
    // that distance. At y = 0.5 the near plane gives -0.5, above -1, so the point is outside. With
    // shiftX 40 the inner sides become -x <= -30 and x <= 50, a view from x = 30 to 50.
    const CPlane planes[CFrustum::NUM_PLANES] = {
        {CVector3(0, -1, 0), -1},           {CVector3(0, 1, 0), 100},
        {CVector3(-1, 0, 0), 10 - shiftX},  {CVector3(1, 0, 0), 10 + shiftX},
        {CVector3(0, 0, 1), 10},            {CVector3(0, 0, -1), 10},
        {CVector3(-1, 0, 0), 20 - shiftX},  {CVector3(1, 0, 0), 20 + shiftX},
        {CVector3(0, 0, 1), 20},            {CVector3(0, 0, -1), 20},
    };
    CFrustum f;
    for (int i = 0; i < CFrustum::NUM_PLANES; ++i)
        f.m_planes[i] = planes[i];
    return f;
}

void DrawTest::SetUp() {
    CompartmentTest::SetUp();
    m_savedFrame = g_logicalFrameNum;
    CLightCache::ResetClass();
    g_pFrustum = nullptr;
    camera.UpdateWorldToCamera();
    camera.UpdateCameraToClip();
    viewport.SetRect(0.0f, 0.0f, 640.0f, 448.0f);
    context = std::make_unique<NullDrawContext>(camera, viewport, g_screen);
    context->SetCameraPointer(&camera);
    frustum = BoxView();
    context->SetFrustum(&frustum);
    visible.set_storage(visibleStorage, 20);
    context->SetVisibleLists(&visible, nullptr, nullptr);
}

void DrawTest::TearDown() {
    context.reset();
    g_pFrustum = nullptr;
    CLightCache::ResetClass();
    g_logicalFrameNum = m_savedFrame;
    CompartmentTest::TearDown();
}

CLight& DrawTest::AddLight(const CVector3& position, float radius, float r, float g, float b) {
    // Clearing the visible list does not free a place in lights, so a test can add at most eight
    // unless it resets numLights.
    CLight& light = lights[numLights++];
    light.SetPosition(position);
    light.SetRadius(radius);
    light.SetColour(CNormColor(r, g, b, 1.0f));
    visible.push_back(&light);
    return light;
}

void DrawTest::DrawView(CCompartment& compartment) {
    g_logicalFrameNum = frame;
    context->InitCommands();
    compartment.Draw(*context);
}

u8* VariableStorage(const Prism::Model& model, const std::string& name) {
    const Prism::Model::VariableTable& table = model.Variables();
    for (const Prism::Model::Variable* v = table.begin(); v != table.end(); ++v)
        if (name == v->GetName()) return static_cast<u8*>(v->GetStorage());
    return nullptr;
}

u16 Drawn(const Prism::Model& model, int g) {
    return LinkedModels::GeometryDrawn(model, g);
}

std::array<s32, 4> ActiveLights(const Prism::Model& model, int g) {
    std::array<s32, 4> indices = {-9, -9, -9, -9};
    if (const u8* p = VariableStorage(model, tc::ActiveLightsName(g)))
        for (int i = 0; i < 4; ++i)
            indices[size_t(i)] = s32(load_be_u32(p + 4 * i));
    return indices;
}

int ComputationIndex(const Prism::Model& model, int g) {
    const u8* p = VariableStorage(model, tc::ComputationIndexName(g));
    return p ? s16(load_be_u16(p)) : -9;
}

} // namespace compartment_test
