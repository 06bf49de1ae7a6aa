// Render bins, fog, view ports and the draw context's matrices.
#include "source/display/drawcontext.h"
#include "tests/scene/draw_fixture.h"

#include <string>
#include <vector>

namespace {

using DrawContext = scene_test::DrawTest;

std::vector<std::string> g_ran;

// Notes "bin:key1" of every command it runs; data[0] is the bin, data[1] what to do next.
void Note(CDrawContext&, u32* data) {
    g_ran.push_back(std::to_string(data[0]) + ":" + std::to_string(data[2]));
}

DrawCommand Command(ERenderBins bin, u32 key1, u32 key2 = 0, DrawCommand::ExecuteFn fn = Note) {
    DrawCommand c;
    c.key1 = key1;
    c.key2 = key2;
    c.data[0] = static_cast<u32>(bin);
    c.data[2] = key1;
    c.execute = fn;
    return c;
}

class Bins : public DrawContext {
protected:
    void SetUp() override {
        DrawContext::SetUp();
        g_ran.clear();
    }
};

TEST_F(Bins, ABinRunsItsLargestKeysFirst) {
    Context().InitCommands();
    for (u32 key : {10u, 30u, 20u})
        Context().AddCommand(RENDER_BIN_TRANSLUCENT, Command(RENDER_BIN_TRANSLUCENT, key));
    // Key 2 breaks ties of key 1; both compare unsigned.
    Context().AddCommand(RENDER_BIN_STATIC, Command(RENDER_BIN_STATIC, 5, 1));
    Context().AddCommand(RENDER_BIN_STATIC, Command(RENDER_BIN_STATIC, 0x80000000u, 0));
    Context().AddCommand(RENDER_BIN_STATIC, Command(RENDER_BIN_STATIC, 5, 0xFFFFFFFFu));
    Context().AddCommand(RENDER_BIN_STATIC, Command(RENDER_BIN_STATIC, 7, 0));
    Context().ExecCommands();
    EXPECT_EQ(g_ran, (std::vector<std::string>{"4:2147483648", "4:7", "4:5", "4:5", "9:30", "9:20", "9:10"}));
    EXPECT_EQ(Context().GetCommandCount(RENDER_BIN_TRANSLUCENT), 0u);
    EXPECT_EQ(Context().GetExecutingCommand(), nullptr);
}

TEST_F(Bins, TheReverseFlagRunsBinNineBeforeEight) {
    struct Case {
        int reverse;
        std::vector<std::string> order;
    };
    for (const Case& c : {Case{0, {"2:1", "8:1", "9:1", "12:1"}}, Case{1, {"2:1", "9:1", "8:1", "12:1"}}}) {
        g_ran.clear();
        CDrawContext::b_ReverseParticleVsTranslucentSorting = c.reverse;
        Context().InitCommands();
        for (ERenderBins bin : {RENDER_BIN_12, RENDER_BIN_TRANSLUCENT, RENDER_BIN_COMPARTMENT_2, RENDER_BIN_SKYBOX})
            Context().AddCommand(bin, Command(bin, 1));
        Context().ExecCommands();
        EXPECT_EQ(g_ran, c.order) << "reverse " << c.reverse;
    }
}

// Runs key 50: moves the model matrix, then queues a key 60 command into its own (running) bin
// and a command into bin 11; both inherit the moved matrix.
std::vector<float> g_modelX;
void NoteModel(CDrawContext& context, u32* data) {
    g_modelX.push_back(context.GetModelMatrix().m[12]);
    Note(context, data);
}
void Spawner(CDrawContext& context, u32* data) {
    Note(context, data);
    context.GetModelMatrix().m[12] = 42.0f;
    for (u32 key : {60u, 55u, 1u, 58u}) // more than the bin's storage held, so it grows
        context.AddCommand(RENDER_BIN_TRANSLUCENT, Command(RENDER_BIN_TRANSLUCENT, key, 0, NoteModel));
    context.AddCommand(RENDER_BIN_PLAYER_WEAPON, Command(RENDER_BIN_PLAYER_WEAPON, 9, 0, NoteModel));
}

TEST_F(Bins, CommandsAddedWhileOneRunsInheritItsMatrixAndRunLaterInTheSamePass) {
    g_modelX.clear();
    Context().InitCommands();
    Context().AddCommand(RENDER_BIN_TRANSLUCENT, Command(RENDER_BIN_TRANSLUCENT, 40, 0, NoteModel));
    Context().AddCommand(RENDER_BIN_TRANSLUCENT, Command(RENDER_BIN_TRANSLUCENT, 50, 0, Spawner));
    Context().AddCommand(RENDER_BIN_TRANSLUCENT, Command(RENDER_BIN_TRANSLUCENT, 45, 0, NoteModel));
    Context().ExecCommands();
    EXPECT_EQ(g_ran, (std::vector<std::string>{"9:50", "9:60", "9:58", "9:55", "9:45", "9:40", "9:1", "11:9"}));
    // 60, 58, 55 and 1 were queued by the spawner: its moved matrix; 45 and 40 came from outside.
    EXPECT_EQ(g_modelX, (std::vector<float>{42.0f, 42.0f, 42.0f, 0.0f, 0.0f, 42.0f, 42.0f}));
    EXPECT_EQ(Context().GetExecutingCommand(), nullptr);
}

// A caller queueing outside an execute function sets the model matrix its commands carry, and
// gives back the one set before; the set matrix wins over a running command's.
void QueueWithMatrix(CDrawContext& context, u32* data) {
    Note(context, data);
    CMatrix placed;
    placed.GetSlot(0);
    placed.m[12] = 7.0f;
    const CMatrix* before = context.SetQueuedModelMatrix(&placed);
    context.AddCommand(RENDER_BIN_PLAYER_WEAPON, Command(RENDER_BIN_PLAYER_WEAPON, 2, 0, NoteModel));
    context.SetQueuedModelMatrix(before);
    context.AddCommand(RENDER_BIN_PLAYER_WEAPON, Command(RENDER_BIN_PLAYER_WEAPON, 1, 0, NoteModel));
}

TEST_F(Bins, AQueuedModelMatrixIsCarriedByTheCommandsAddedWhileItIsSet) {
    g_modelX.clear();
    Context().InitCommands();
    CMatrix placed;
    placed.GetSlot(0);
    placed.m[12] = 3.0f;
    EXPECT_EQ(Context().SetQueuedModelMatrix(&placed), nullptr);
    Context().AddCommand(RENDER_BIN_TRANSLUCENT, Command(RENDER_BIN_TRANSLUCENT, 30, 0, NoteModel));
    placed.m[12] = 4.0f; // each command keeps a copy
    Context().AddCommand(RENDER_BIN_TRANSLUCENT, Command(RENDER_BIN_TRANSLUCENT, 20, 0, QueueWithMatrix));
    EXPECT_EQ(Context().SetQueuedModelMatrix(nullptr), &placed);
    Context().AddCommand(RENDER_BIN_TRANSLUCENT, Command(RENDER_BIN_TRANSLUCENT, 10, 0, NoteModel));
    Context().ExecCommands();
    // 30 and 10 from outside; 2 under the matrix the runner set, 1 after it gave it back: the
    // runner's own (4).
    EXPECT_EQ(g_ran, (std::vector<std::string>{"9:30", "9:20", "9:10", "11:2", "11:1"}));
    EXPECT_EQ(g_modelX, (std::vector<float>{3.0f, 0.0f, 7.0f, 4.0f}));
}

TEST_F(Bins, InitCommandsDropsWhatWasQueued) {
    Context().AddCommand(RENDER_BIN_DECAL, Command(RENDER_BIN_DECAL, 3));
    Context().InitCommands();
    Context().ExecCommands();
    EXPECT_TRUE(g_ran.empty());
    // Storage is kept: many commands over frames keep their order.
    for (int frame = 0; frame < 3; ++frame) {
        g_ran.clear();
        Context().InitCommands();
        for (u32 key = 0; key < 100; ++key)
            Context().AddCommand(RENDER_BIN_DECAL, Command(RENDER_BIN_DECAL, (key * 37) % 100));
        Context().ExecCommands();
        ASSERT_EQ(g_ran.size(), 100u);
        EXPECT_EQ(g_ran.front(), "7:99");
        EXPECT_EQ(g_ran.back(), "7:0");
    }
}

TEST_F(DrawContext, LinearFogBetweenStartAndEnd) {
    CFog fog;
    fog.m_mode = CFog::MODE_LINEAR;
    fog.m_start = 10.0f;
    fog.m_end = 20.0f;
    Context().SetFog(&fog);
    struct Case {
        float depth;
        float value;
        bool fogged;
    };
    for (const Case c : {Case{15.0f, 0.5f, true}, Case{5.0f, 0.0f, false}, Case{30.0f, 1.0f, true},
                         Case{10.0f, 0.0f, false}}) {
        float value = -1.0f;
        EXPECT_EQ(Context().GetFogValue(c.depth, value), c.fogged) << c.depth;
        EXPECT_FLOAT_EQ(value, c.value) << c.depth;
    }

    fog.m_mode = 2;
    float value = -1.0f;
    EXPECT_FALSE(Context().GetFogValue(15.0f, value)) << "only mode 1 fogs";
    EXPECT_EQ(value, 0.0f);

    // No range to blend over: a step at start, not a division by zero.
    fog.m_mode = CFog::MODE_LINEAR;
    fog.m_end = 10.0f;
    for (const Case c : {Case{10.5f, 1.0f, true}, Case{10.0f, 0.0f, false}, Case{9.0f, 0.0f, false}}) {
        EXPECT_EQ(Context().GetFogValue(c.depth, value), c.fogged) << c.depth;
        EXPECT_EQ(value, c.value) << c.depth;
    }

    Context().SetFog(nullptr);
    EXPECT_FALSE(Context().GetFogValue(15.0f, value));
}

TEST_F(DrawContext, ViewportsMapClipSpaceOntoTheirShareOfTheScreen) {
    CViewport full(0.0f, 0.0f, 640.0f, 448.0f, 0);
    const CMatrix& identity = full.GetTMClipToView();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(identity.m[i], i % 5 == 0 ? 1.0f : 0.0f);

    CViewport left(0.0f, 0.0f, 320.0f, 448.0f, 1);
    EXPECT_EQ(left.m_width, 320.0f);
    EXPECT_TRUE(left.Changed());
    const CMatrix& m = left.GetTMClipToView();
    EXPECT_FLOAT_EQ(m.TransformPoint(CVector3(-1.0f, 0.0f, 0.0f)).x, -1.0f);
    EXPECT_FLOAT_EQ(m.TransformPoint(CVector3(1.0f, 0.0f, 0.0f)).x, 0.0f);
    EXPECT_FLOAT_EQ(m.TransformPoint(CVector3(0.0f, 1.0f, 0.0f)).y, 1.0f);

    // The bottom-right quadrant.
    left.SetRect(320.0f, 224.0f, 640.0f, 448.0f);
    const CVector3 corner = left.GetTMClipToView().TransformPoint(CVector3(-1.0f, 1.0f, 0.5f));
    EXPECT_FLOAT_EQ(corner.x, 0.0f);
    EXPECT_FLOAT_EQ(corner.y, 0.0f);
    EXPECT_FLOAT_EQ(corner.z, 0.5f);
}

TEST_F(DrawContext, WorldToScreenFollowsCameraAndViewport) {
    camera.m_near = 1.0f;
    camera.m_far = 100.0f;
    camera.SetPerspective(0.5f, 0.375f);
    camera.AttemptUpdate(1.0f);
    Context().SetCamera(camera);
    Context().SetViewport(viewport);
    CMatrix expected;
    expected.Multiply(camera.GetTMWorldToCamera(), camera.GetTMCameraToClip());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Context().GetTMWorldToClip().m[i], expected.m[i]);
    // A point on the view axis (the camera's forward, +y) lands in the middle of the 640 x 448
    // screen (x, y at 2048 + 0).
    const CMatrix& toScreen = Context().GetTMWorldToScreen();
    const CVector3 p(0.0f, 10.0f, 0.0f);
    const float x = p.y * toScreen.m[4] + toScreen.m[12];
    const float w = p.y * toScreen.m[7] + toScreen.m[15];
    EXPECT_FLOAT_EQ(x / w, 2048.0f);

    // The left half of the screen: the same point lands at the middle of the left half.
    CViewport half(0.0f, 0.0f, 320.0f, 448.0f, 0);
    Context().SetViewport(half);
    const CMatrix& toHalf = Context().GetTMWorldToScreen();
    const float hx = p.y * toHalf.m[4] + toHalf.m[12];
    const float hw = p.y * toHalf.m[7] + toHalf.m[15];
    EXPECT_FLOAT_EQ(hx / hw, 2048.0f - 160.0f);
}

} // namespace
