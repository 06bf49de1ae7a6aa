// The character shadows' pass as the graphics processor receives it: only the upward-facing
// triangles that meet the shadow's projection box are drawn again, each once, just above the ground.
#include "lib/prism/shape.h"
#include "lib/prism/tar.h"
#include "platform/gx/gx.h"
#include "source/display/camera.h"
#include "source/display/charactershadow.h"
#include "source/display/drawcontext.h"
#include "source/display/projector.h"
#include "source/screen.h"
#include "source/volume/cdb_image.h"
#include "source/volume/cdb_object.h"
#include "tests/gfx/gfx_fixture.h"
#include "tests/support/null_draw_context.h"
#include "tools/cdb/cdb_writer.h"
#include "tools/world/projector_writer.h"

#include <memory>
#include <new>
#include <vector>

namespace shadow_pass_test {
namespace {

// Fixture with one hand-placed projector and one shadow, so a test can call DrawOnto on collision
// data it builds itself. SetUp gives the projector a texture, pose and projection, then hands it
// to the shadow together with a matching box.
class ShadowPass : public gfx_test::GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        blob = std::make_unique<gfx_test::PlacedFile>(tools::world::BlobShapeFile(8), 32);
        ASSERT_EQ(SHAPE_checkfile(blob->data(), blob->size(), "blob"), 1);
        def.m_pTexture = new Prism::TAR(SHAPE_entry(blob->data(), 0));
        // The projector is built in place in slot, so TearDown must end it with an explicit
        // destructor call and never with delete. It has to go on reading def after construction:
        // the test later clears def.m_pTexture and expects the shadow to stop drawing.
        projector = new (slot) CProjector(def);
        CMatrix m;
        m.GetSlot(0);
        m.SetRight(CVector3(1, 0, 0));
        m.SetFront(CVector3(0, 0, -1));
        m.SetUp(CVector3(0, 1, 0));
        // Three units above the floor at z = 0, with front pointing straight down.
        m.SetPos(CVector3(0.3f, 0.3f, 3.0f));
        projector->m_width = projector->m_height = 0.5f;
        projector->m_near = 0.1f;
        projector->m_far = 6.0f;
        projector->SetTMLocalToWorld(m);
        projector->UpdateProjection();
        shadow.m_pProjector = projector;
        shadow.m_alpha = 0.25f;
        // With the half sizes below, the box spans -0.2 to 0.8 in x and y and -1.5 to 1.5 in z.
        shadow.m_boxCentre = CVector3(0.3f, 0.3f, 0.0f);
        shadow.m_boxAxes[0] = CVector3(1, 0, 0);
        shadow.m_boxAxes[1] = CVector3(0, 1, 0);
        shadow.m_boxAxes[2] = CVector3(0, 0, 1);
        shadow.m_boxHalf = CVector3(0.5f, 0.5f, 1.5f);
    }
    void TearDown() override {
        // Cleared first because the shadow is a member and outlives the projector destroyed on the
        // next line.
        shadow.m_pProjector = nullptr;
        projector->~CProjector();
        GfxTest::TearDown();
    }

    std::unique_ptr<gfx_test::PlacedFile> blob;
    CProjectorSystemDef def;
    alignas(CProjector) unsigned char slot[sizeof(CProjector)];
    CProjector* projector = nullptr;
    CCharacterShadow shadow;
};

// Each rejected triangle fails one condition only. The wall at y = 0.5 cuts through the box but
// its normal is horizontal; the far floor faces up but starts at x = 9, outside the box.
TEST_F(ShadowPass, OnlyUpwardTrianglesUnderTheShadowAreDrawnOnceJustAboveTheGround) {
    // A floor triangle under the shadow, a wall through it, and a floor triangle far away.
    tools::cdb::Image image = tools::cdb::single_leaf({
        CVector3(0, 0, 0), CVector3(1, 0, 0), CVector3(0, 1, 0),    // floor, facing up
        CVector3(0, 0.5f, 0), CVector3(0, 0.5f, 1), CVector3(1, 0.5f, 0), // wall
        CVector3(9, 9, 0), CVector3(10, 9, 0), CVector3(9, 10, 0),  // far floor
    });
    const gfx_test::PlacedFile bytes(tools::cdb::write(image), 16);
    CCDBObject cdb;
    ASSERT_TRUE(cdb.Init(reinterpret_cast<CDB*>(bytes.data()), bytes.size()));

    CCamera camera;
    CViewport viewport;
    shooter_test::NullDrawContext context(camera, viewport, g_screen);
    // Drops whatever was drawn before the pass, so the count below covers the shadow alone.
    Draws();
    CCharacterShadow::BeginPass(context);
    shadow.DrawOnto(*cdb.GetCDB());
    CCharacterShadow::EndPass();
    const std::vector<gfx_test::SentDraw> draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].primitive, static_cast<u32>(GX_TRIANGLES));
    ASSERT_EQ(draws[0].vertices.size(), 3u);
    const float expected[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(draws[0].vertices[size_t(i)].pos[0], expected[i][0]);
        EXPECT_FLOAT_EQ(draws[0].vertices[size_t(i)].pos[1], expected[i][1]);
        // The floor's normal is (0, 0, 1), so the lift changes z from 0 to 0.005 and leaves x and
        // y alone.
        EXPECT_FLOAT_EQ(draws[0].vertices[size_t(i)].pos[2], 0.005f) << "lifted along the normal";
    }

    // A shadow without a texture to throw draws nothing.
    Prism::TAR* texture = def.m_pTexture;
    def.m_pTexture = nullptr;
    shadow.DrawOnto(*cdb.GetCDB());
    EXPECT_TRUE(Draws().empty());
    def.m_pTexture = texture;
}

} // namespace
} // namespace shadow_pass_test
