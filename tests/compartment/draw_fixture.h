#pragma once
// Shared set-up of the compartment drawing tests: a draw context that draws nothing but keeps its
// bins, a camera at the origin looking along +y, a box-shaped view (1 <= y <= 100, |x| and |z| up
// to 10, the guard band at 20) as the context's frustum, a list of visible point lights, a fresh
// light cache, and what culling wrote, read back from a model.

#include "source/compartment/compartment.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/frustum.h"
#include "source/display/light.h"
#include "source/display/viewport.h"
#include "source/tl/pvx_fast_vec.h"
#include "tests/compartment/compartment_fixture.h"
#include "tools/compartment/compartment_writer.h"

#include <array>
#include <memory>

namespace compartment_test {

class NullDrawContext : public CDrawContext {
public:
    using CDrawContext::CDrawContext;
    void BeginDraw(bool) override {}
    void EndDraw() override {}
    void ClearZBuffer() override {}
    bool IsSphereInView(const CVector3&, float) override { return true; }
};

// A written compartment in engine blocks and initialised (index 7); engine memory, as the world
// object's.
struct Built {
    explicit Built(const tools::compartment::Compartment& description);
    explicit Built(const tools::compartment::Files& files);
    ~Built();
    Built(const Built&) = delete;
    Built& operator=(const Built&) = delete;

    CCompartment& operator*() const { return *compartment; }
    CCompartment* operator->() const { return compartment; }
    Prism::Model& Model(size_t i) const { return *compartment->GetModels().at(i); }

    std::unique_ptr<Loaded> files;
    CCompartment* compartment = nullptr;
    bool initialised = false;
};

// The box-shaped view's planes: 0 near (y >= 1), 1 far (y <= 100), 2-5 sides at |x|, |z| = 10,
// 6-9 the guard band at 20; normals out of the view. `shiftX` moves the view along x.
CFrustum BoxView(float shiftX = 0.0f);

class DrawTest : public CompartmentTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A visible light at `position` reaching `radius`, of colour (r, g, b) on the 0-255 scale.
    CLight& AddLight(const CVector3& position, float radius, float r = 255, float g = 255, float b = 255);
    // A new frame for the light cache.
    void NextFrame() { ++frame; }
    // Culls and queues one view of `compartment` after the bins are emptied, as the scene does.
    void DrawView(CCompartment& compartment);

    CCamera camera;
    CViewport viewport;
    CFrustum frustum;
    std::unique_ptr<NullDrawContext> context;
    CLight lights[8];
    int numLights = 0;
    CLight* visibleStorage[20] = {};
    pvx::fast_vec<CLight*> visible;
    int frame = 100;

private:
    int m_savedFrame = 0;
};

// The storage of the model's variable `name` (exact name), or null.
u8* VariableStorage(const Prism::Model& model, const std::string& name);
// Geometry `g`'s draw flag.
u16 Drawn(const Prism::Model& model, int g);
// Geometry `g`'s active-light indices ("ILights<g>") and computation index ("CComputationIndex::<g>").
std::array<s32, 4> ActiveLights(const Prism::Model& model, int g);
int ComputationIndex(const Prism::Model& model, int g);

} // namespace compartment_test
