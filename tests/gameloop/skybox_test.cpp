// The sky box over a generated level: the warning and screen clearing without a sky model, the model
// drawn around the eye and the depth clear in bin 2 with one.
#include "tests/gameloop/level_fixture.h"

#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/object/skybox.h"
#include "source/screen.h"
#include "tools/world/device_types.h"
#include "tools/world/sky_writer.h"

#include <ostream>
#include <string>

namespace gameloop_test {
namespace {

// Writes a small generated level, creates the sky box from it and looks at the draw commands it
// leaves in the sky box bin. SkyBox::Start does the set-up in order: plan, level, resources, then
// the instance, because CreateInstance looks for the model among the loaded resources. The draw
// context stands in for the real one: it counts depth clears and calls every sphere visible, so
// culling cannot hide the model. The sky box is a single static instance and the clear flag
// belongs to the global screen, so both are put back after each test.
class SkyTestDrawContext : public CDrawContext {
public:
    using CDrawContext::CDrawContext;
    void BeginDraw(bool) override {}
    void EndDraw() override {}
    void ClearZBuffer() override { ++clears; }
    bool IsSphereInView(const CVector3&, float) override { return true; }
    int clears = 0;
};

class SkyBox : public LevelTest {
public:
    // The level's sky: none named, the sample sky, a named file the archive lacks, or a named file
    // that is no static mesh.
    enum Sky { NO_SKY, SKY, SKY_MISSING, SKY_BROKEN };

protected:
    // The instance goes before the level fixture is taken down, since its model comes from the
    // level's files.
    void TearDown() override {
        CSkyBox::DestroyInstance();
        g_screen.SetClear(m_clear);
        LevelTest::TearDown();
    }
    void Start(Sky kind) {
        tools::world::RegisterLikeTheDevice(); // the model links as the game links it
        // Read before CreateInstance can change the flag, so that TearDown restores the value from
        // before the test.
        m_clear = g_screen.GetClear();
        tools::level::LevelPlan plan;
        plan.mission = 1;
        plan.level = 1;
        // The three other kinds name the same model and offset, and differ in what the archive
        // holds under that name.
        if (kind != NO_SKY) {
            plan.settings.skyModel = "sky.msh";
            plan.settings.skyOffset[0] = 1.0f;
            plan.settings.skyOffset[1] = 2.0f;
            plan.settings.skyOffset[2] = 5.0f;
        }
        if (kind == SKY)
            plan.levelFiles.push_back({"sky.msh", tools::world::SkyMeshFile(tools::world::Sky())});
        if (kind == SKY_BROKEN) plan.levelFiles.push_back({"sky.msh", std::vector<u8>(16, 0xFF)});
        if (kind == SKY_MISSING)
            plan.levelFiles.push_back({"other.msh", tools::world::SkyMeshFile(tools::world::Sky())});
        WriteAndStart(plan);
        LoadResourcesOnly();
        // Loading the level may have left messages, so they are dropped and a warning found later
        // comes from CreateInstance.
        Reports().clear();
        // With a model named, clearing starts switched off. For the missing and the broken file
        // the flag can thus become true only if CreateInstance sets it.
        g_screen.SetClear(kind == NO_SKY);
        sky = CSkyBox::CreateInstance(g_screen);
        ASSERT_NE(sky, nullptr);
    }

    CSkyBox* sky = nullptr;

private:
    bool m_clear = true;
};

// A sky model named but missing or unusable is no sky model: nothing would be drawn, so the screen
// must clear itself.
struct NoSkyCase {
    const char* name;
    SkyBox::Sky kind;
    const char* warning;
};

// The test library finds this function by its argument type and prints the case by name where it
// would otherwise print raw bytes.
void PrintTo(const NoSkyCase& c, std::ostream* out) {
    *out << c.name;
}

class NoSky : public SkyBox, public ::testing::WithParamInterface<NoSkyCase> {};

TEST_P(NoSky, TheScreenClearsItself) {
    Start(GetParam().kind);
    EXPECT_NE(Reports().find(GetParam().warning), std::string::npos) << Reports();
    EXPECT_FALSE(sky->IsDrawEnabled());
    EXPECT_TRUE(g_screen.GetClear());
    CCamera camera;
    CViewport viewport(0.0f, 0.0f, 640.0f, 448.0f, 0);
    SkyTestDrawContext context(camera, viewport, g_screen);
    context.InitCommands();
    sky->Draw(context);
    // A disabled sky box can still be drawn: the call returns without adding a command, so the
    // caller needs no check.
    EXPECT_EQ(context.GetCommandCount(RENDER_BIN_SKYBOX), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Sky, NoSky,
    ::testing::Values(
        NoSkyCase{"NoneNamed", SkyBox::NO_SKY,
                  "WARNING: no skybox mesh specified in level .crp file. Skybox drawing is disabled.\n"},
        NoSkyCase{"NotInTheArchive", SkyBox::SKY_MISSING,
                  "WARNING: skybox mesh sky.msh is not in the level archive. Skybox drawing is disabled.\n"},
        NoSkyCase{
            "NoMesh", SkyBox::SKY_BROKEN,
            "WARNING: skybox mesh sky.msh holds no model that can be drawn. Skybox drawing is disabled.\n"}),
    [](const ::testing::TestParamInfo<NoSkyCase>& info) { return std::string(info.param.name); });

TEST_F(SkyBox, DrawsAroundTheEyeThenClearsTheDepthInBin2) {
    Start(SKY);
    EXPECT_EQ(Reports().find("Skybox drawing is disabled"), std::string::npos) << Reports();
    EXPECT_TRUE(sky->IsDrawEnabled());
    EXPECT_FALSE(g_screen.GetClear()) << "the sky covers the whole view";
    ASSERT_NE(sky->GetMesh().GetModel(), nullptr) << "the model linked";
    EXPECT_FLOAT_EQ(sky->GetPlacement().GetPos().z, 5.0f);
    EXPECT_EQ(CSkyBox::GetInstance(), sky);
    EXPECT_TRUE(CSkyBox::msbAllocated);

    CCamera camera;
    CMatrix eye;
    eye.GetSlot(0);
    eye.SetPos(CVector3(10.0f, 20.0f, 30.0f));
    camera.SetTMLocalToWorld(eye);
    camera.AttemptUpdate(1.0f); // world to camera follows
    CViewport viewport(0.0f, 0.0f, 640.0f, 448.0f, 0);
    SkyTestDrawContext context(camera, viewport, g_screen);
    context.InitCommands();
    sky->Draw(context);
    ASSERT_EQ(context.GetCommandCount(RENDER_BIN_SKYBOX), 2u);
    const DrawCommandData* mesh = nullptr;
    const DrawCommandData* clear = nullptr;
    // The two commands are told apart by their function, so the test does not depend on the order
    // in which Draw adds them.
    for (u32 i = 0; i < 2; ++i) {
        const DrawCommandData& c = context.GetCommand(RENDER_BIN_SKYBOX, i);
        (c.command.execute == CSkyBox::ClearZBufferCommand ? clear : mesh) = &c;
    }
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(clear, nullptr);
    // The eye at (10, 20, 30) plus the offset (1, 2, 5) gives (11, 22, 35).
    const CVector3 at = mesh->modelMatrix.GetPos();
    EXPECT_NEAR(at.x, 11.0f, 1e-4f);
    EXPECT_NEAR(at.y, 22.0f, 1e-4f);
    EXPECT_NEAR(at.z, 35.0f, 1e-4f) << "centred on the eye with the offset";
    // The larger key runs first in the bin. In the other order the sky would be drawn after the
    // clear and its depth would stay in the buffer.
    EXPECT_GT(mesh->command.key1, clear->command.key1) << "the sky runs before the clear";
    // The bin is not executed in this test, so the command is called directly and the count of 1
    // comes from this call.
    CSkyBox::ClearZBufferCommand(context, nullptr);
    EXPECT_EQ(context.clears, 1);

    // The static storage holds one instance.
    EXPECT_EQ(CSkyBox::CreateInstance(g_screen), sky);
    // One call destroys the instance although CreateInstance ran twice, so there is no count of
    // users. TearDown calls it again, and it has to accept that nothing is left.
    CSkyBox::DestroyInstance();
    EXPECT_FALSE(CSkyBox::msbAllocated);
    EXPECT_EQ(CSkyBox::GetInstance(), nullptr);
}

} // namespace
} // namespace gameloop_test
