// The mood built-ins through the harness: fog set, read back and put back from the level settings,
// the ambient track's volume and place, motion blur, the far clip plane, the sorting switch, fades
// by kind, and rumble for the right controller in single player and multiplayer.
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/triggerobject.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/fog.h"
#include "source/game_logic/gameloop.h"
#include "source/gfx/motionblur.h"
#include "source/input/inputmanager.h"
#include "source/object/animobject.h"
#include "source/object/playerobject.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"
#include "source/sound/sound.h"
#include "source/sound/soundsystem.h"
#include "source/sound/ambientsound.h"
#include "tests/script/contents_scope.h"
#include "tests/script/object_fixture.h"
#include "tests/support/builtin_harness.h"
#include "tests/support/flex_trigger.h"
#include "tools/level/level_writer.h"

#include <bit>
#include <cmath>
#include <limits>

namespace mood_builtins_test {

using shooter_test::BuiltinHarness;

// Script words carry a float as its bit pattern, not as a converted number: 1.0f becomes
// 0x3F800000 and not 1.
s32 fbits(float f) {
    return std::bit_cast<s32>(f);
}
float as_float(s32 w) {
    return std::bit_cast<float>(w);
}

// A level settings record whose fog is (10, 20, 30) from 5 to 50.
tools::lfc::Record FogSettings() {
    tools::level::LevelSettings s;
    s.fog[0] = 10, s.fog[1] = 20, s.fog[2] = 30;
    s.fogStart = 5.0f;
    s.fogEnd = 50.0f;
    return tools::level::settings_record(s);
}

// The built-ins write to globals that outlive a test, so the fixture saves the fog, far plane,
// sorting switch and ambient handle before each test and puts them back afterwards. Tests reach
// the built-ins through call(), with m_self as the calling script object.
class MoodBuiltins : public scripttest::ObjectTest {
public:
    void SetUp() override {
        ObjectTest::SetUp();
        ASSERT_TRUE(host->load_recorder("MoodSelf", {tools::script::RecorderMachine{0, 0, {{}}}}));
        m_self = host->start("MoodSelf", &m_trigger, nullptr);
        ASSERT_NE(m_self, nullptr);
        m_fog = g_fog;
        m_camera = g_camera.m_far;
        m_sorting = CDrawContext::b_ReverseParticleVsTranslucentSorting;
        m_ambientHandle = g_hAmbientTrack;
    }
    void TearDown() override {
        g_fog = m_fog;
        g_camera.m_far = m_camera;
        // The far plane is written straight into the field, so the projection has to be
        // invalidated separately or it could keep the tested distance.
        g_camera.InvalidateProjection();
        CDrawContext::b_ReverseParticleVsTranslucentSorting = m_sorting;
        g_hAmbientTrack = m_ambientHandle;
        // The ambient event and the source switch are not saved; they go back to fixed starting
        // values.
        gAmbientTrackEvent = AmbientStreamSoundEvent();
        g_ambientSourceOnPlayer = 1;
        // The rumble test ends with pad 0 blocked, which would silence rumble in later tests.
        for (unsigned char d = 0; d < 4; ++d) g_inputMgr.SetBlockVibrations(false, d);
        // The rumble test adds players that live on its own stack, and they are gone by now, so
        // they must not stay in the scene.
        g_scene.Reset();
        ObjectTest::TearDown();
    }
    s32 call(BSBuiltInFunction f, const std::vector<s32>& args, bool result = false, void* node = nullptr) {
        BuiltinHarness h;
        const s16 n = static_cast<s16>(args.size());
        // The pop count is net of the result. SetFogParams has 5 arguments and no result: it pops
        // 5 and leaves a depth of 0. GetFogRed has no arguments and one result: it pops -1 and
        // leaves a depth of 1.
        const s16 pop = static_cast<s16>(result ? n - 1 : n);
        EXPECT_TRUE(h.call(f, args, pop, n, m_self, node));
        EXPECT_EQ(h.depth(), n - pop);
        return result ? h.result() : 0;
    }
    float get(BSBuiltInFunction f) { return as_float(call(f, {}, true)); }
    void set_fog(float start, float end, float r, float g, float b) {
        call(BIFunc_SetFogParams, {fbits(start), fbits(end), fbits(r), fbits(g), fbits(b)});
    }

    TriggerObject m_trigger;
    BSObject* m_self = nullptr;

private:
    CFog m_fog;
    float m_camera = 0.0f;
    int m_sorting = 0;
    int m_ambientHandle = AMBIENT_NO_HANDLE;
};

TEST_F(MoodBuiltins, FogColoursAreTruncatedClampedAndReadBack) {
    // Converting NaN or 1e30f to an integer is undefined in C++, so those two inputs give a fixed
    // colour only if they are settled before the cast.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float r, g, b;
        u8 er, eg, eb;
    } cases[] = {
        {200.0f, 40.0f, 40.0f, 200, 40, 40},
        {12.9f, 255.9f, 0.5f, 12, 255, 0},  // truncated
        {300.0f, 1e30f, nan, 255, 255, 0},  // above 255 clamps; NaN is 0
    };
    for (const auto& c : cases) {
        set_fog(20.0f, 60.0f, c.r, c.g, c.b);
        EXPECT_EQ(g_fog.m_colour.r, c.er) << c.r;
        EXPECT_EQ(g_fog.m_colour.g, c.eg) << c.g;
        EXPECT_EQ(g_fog.m_colour.b, c.eb) << c.b;
        // A script passes no alpha; the colour is stored opaque.
        EXPECT_EQ(g_fog.m_colour.a, 255);
        // Reading back gives the stored byte as a float, so the fraction is lost: 12.9 comes back
        // as 12.0.
        EXPECT_EQ(get(BIFunc_GetFogRed), static_cast<float>(c.er));
        EXPECT_EQ(get(BIFunc_GetFogGreen), static_cast<float>(c.eg));
        EXPECT_EQ(get(BIFunc_GetFogBlue), static_cast<float>(c.eb));
    }
    EXPECT_EQ(get(BIFunc_GetFogStart), 20.0f);
    EXPECT_EQ(get(BIFunc_GetFogEnd), 60.0f);
}

// A script's rows bound by name to the engine's built-ins: SetFogParams, then GetFogRed's result
// (pushed by a row of P -1) stored in global 0.
TEST_F(MoodBuiltins, ScriptsSetAndReadTheFogThroughTheirRows) {
    BSObject* script = started("FogScript", {tools::script::RecorderState{
                                                BS_NO_STATE, 0, {scripttest::on(41, 1, 1, [](tools::script::CodeBuilder& b) {
                                                    // The pushes follow the argument order: start 20,
                                                    // end 60, then red 12.9, green 40 and blue 40. The
                                                    // row takes five words and pops five.
                                                    b.push_float(20.0f).push_float(60.0f).push_float(12.9f);
                                                    b.push_float(40.0f).push_float(40.0f).builtin("SetFogParams", 5, 5);
                                                    b.builtin("GetFogRed", -1, 0).sg(0);
                                                })}}});
    ASSERT_NE(script, nullptr);
    // The global holds the float's bit pattern. Red went in as 12.9 and was truncated, so the bits
    // are those of 12.0.
    EXPECT_EQ(global(script, 0), fbits(12.0f)) << reports();
    EXPECT_EQ(g_fog.m_end, 60.0f);
}

TEST_F(MoodBuiltins, ANegativeColourTakesTheLevelsOwnOrMagentaWithoutSettings) {
    // No settings resource: magenta, and the default fog changes nothing.
    set_fog(1.0f, 2.0f, 100.0f, -0.5f, 100.0f);
    // Green was -0.5, which truncation alone would turn into a valid 0, so the sign has to be
    // tested first. One negative part also gives up the valid red and blue of 100.
    EXPECT_EQ(g_fog.m_colour.r, 255);
    EXPECT_EQ(g_fog.m_colour.g, 0);
    EXPECT_EQ(g_fog.m_colour.b, 255);
    call(BIFunc_SetDefaultFogParams, {});
    EXPECT_EQ(g_fog.m_start, 1.0f) << "nothing to put back";

    // The settings exist from here to the end of the test, so the checks for a level without them
    // have to come before this.
    scripttest::ContentsScope contents({FogSettings()});
    // Red -1 with a valid green and blue: the whole colour is the level's; start and end as given.
    set_fog(7.0f, 70.0f, -1.0f, 200.0f, 200.0f);
    EXPECT_EQ(g_fog.m_colour.r, 10);
    EXPECT_EQ(g_fog.m_colour.g, 20);
    EXPECT_EQ(g_fog.m_colour.b, 30);
    EXPECT_EQ(g_fog.m_start, 7.0f);
    EXPECT_EQ(g_fog.m_end, 70.0f);
    // The default puts back colour, start and end.
    set_fog(20.0f, 60.0f, 200.0f, 40.0f, 40.0f);
    // The fog was just given other values in every part, so a part that is not put back would
    // show.
    call(BIFunc_SetDefaultFogParams, {});
    EXPECT_EQ(g_fog.m_colour.r, 10);
    EXPECT_EQ(g_fog.m_colour.b, 30);
    EXPECT_EQ(g_fog.m_colour.a, 255);
    EXPECT_EQ(g_fog.m_start, 5.0f);
    EXPECT_EQ(g_fog.m_end, 50.0f);
}

TEST_F(MoodBuiltins, AmbienceBlurClipAndSorting) {
    // A bed stands playing (the level has no sound table: the switch to 7 fails and keeps a handle).
    g_hAmbientTrack = 500;
    // The percentage is clamped to 0 to 100 and then scaled: 150 gives 1.0, 40 gives 0.4, and the
    // lowest possible integer still ends at 0.
    const std::pair<s32, float> volumes[] = {{150, 1.0f}, {-20, 0.0f}, {40, 0.4f}, {INT32_MIN, 0.0f}};
    for (const auto& [percent, volume] : volumes) {
        call(BIFunc_AmbientTrack_Volume, {percent});
        EXPECT_FLOAT_EQ(gAmbientTrackEvent.m_volumeScale, volume) << percent;
    }
    call(BIFunc_AmbientTrack_Select, {7});
    // The request is recorded although the switch itself fails.
    EXPECT_EQ(gAmbientTrackEvent.m_requestedTrack, 7u);
    // Located at the trigger, or on the player.
    CMatrix placed;
    placed.GetSlot(0);
    placed.SetPos(CVector3(3.0f, 4.0f, 5.0f));
    // m_self was started on this trigger, so the built-in finds the place through the calling
    // object.
    shooter_test::FlexTrigger flex(m_trigger);
    flex.SetMatrix(placed);
    // 1 puts the source at the trigger's position; 0 below returns it to the player.
    call(BIFunc_AmbientTrack_Azimuth, {1});
    EXPECT_EQ(g_ambientSourceOnPlayer, 0);
    EXPECT_EQ(g_ambientSourcePos.x, 3.0f);
    EXPECT_EQ(g_ambientSourcePos.z, 5.0f);
    call(BIFunc_AmbientTrack_Azimuth, {0});
    EXPECT_EQ(g_ambientSourceOnPlayer, 1);

    // Strength into 0..1, times not below 0.
    call(BIFunc_SetMotionBlur, {fbits(2.0f), fbits(-3.0f)});
    EXPECT_EQ(MotionBlur::gAmount, 1.0f);
    EXPECT_EQ(MotionBlur::gRampIn, 0.0f);
    EXPECT_EQ(MotionBlur::gRampOut, 0.0f);
    EXPECT_EQ(MotionBlur::gDuration, 0.0f);
    call(BIFunc_SetMotionBlurDuration,
         {fbits(std::numeric_limits<float>::quiet_NaN()), fbits(2.0f), fbits(-1.0f), fbits(10.0f)});
    EXPECT_EQ(MotionBlur::gAmount, 0.0f) << "NaN is no blur";
    EXPECT_EQ(MotionBlur::gRampIn, 2.0f);
    // The hold was -1 and is raised to 0, while the times of 2 and 10 pass unchanged: each
    // argument is limited by itself.
    EXPECT_EQ(MotionBlur::gDuration, 0.0f) << "the hold";
    EXPECT_EQ(MotionBlur::gRampOut, 10.0f) << "the ramp-down";
    // Strength, ramp-up, hold, ramp-down.
    call(BIFunc_SetMotionBlurDuration, {fbits(0.5f), fbits(1.0f), fbits(30.0f), fbits(4.0f)});
    EXPECT_EQ(MotionBlur::gDuration, 30.0f);
    EXPECT_EQ(MotionBlur::gRampOut, 4.0f);
    // TearDown does not restore the blur, so it is stopped here.
    MotionBlur::StopFrameBlur();

    call(BIFunc_SetFarClipPlane, {fbits(333.0f)});
    EXPECT_EQ(g_camera.m_far, 333.0f);
    // The bad distances follow a valid one, so an unchanged 333 shows that they were ignored and
    // not replaced by a default.
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        call(BIFunc_SetFarClipPlane, {fbits(bad)});
        EXPECT_EQ(g_camera.m_far, 333.0f) << "a distance that is not finite leaves the camera's: " << bad;
    }
    // A value other than 0 is stored as 1, so 5 does not end up in the switch as it is.
    call(BIFunc_ReverseParticleVsTranslucentSorting, {5});
    EXPECT_EQ(CDrawContext::b_ReverseParticleVsTranslucentSorting, 1);
    call(BIFunc_ReverseParticleVsTranslucentSorting, {0});
    EXPECT_EQ(CDrawContext::b_ReverseParticleVsTranslucentSorting, 0);
}

TEST_F(MoodBuiltins, FadesActByKind) {
    // Kind 5 fades the static object and kind 2 the animated one. For both objects the refused
    // kinds come first, while nothing is fading yet; after an accepted fade a refusal could not be
    // told from the fade already running.
    CStaticObject prop;
    CSoldierObject soldier;
    call(BIFunc_FadeOut, {fbits(1.0f), 3}, false, &prop);
    EXPECT_EQ(prop.m_fade.Mode(), CObjectFadeManager::NOT_FADING) << "kind 3 is no fade";
    call(BIFunc_FadeOut, {fbits(1.0f), 2}, false, &prop);
    EXPECT_EQ(prop.m_fade.Mode(), CObjectFadeManager::NOT_FADING) << "kind 2 wants an animated object";
    call(BIFunc_FadeOut, {fbits(1.0f), 5}, false, &prop);
    EXPECT_EQ(prop.m_fade.Mode(), CObjectFadeManager::FADING_OUT);
    call(BIFunc_FadeOut, {fbits(1.0f), 5}, false, &soldier);
    EXPECT_EQ(soldier.m_fadeManager.Mode(), CObjectFadeManager::NOT_FADING) << "kind 5 wants a static object";
    call(BIFunc_FadeOut, {fbits(1.0f), 2}, false, &soldier);
    EXPECT_EQ(soldier.m_fadeManager.Mode(), CObjectFadeManager::FADING_OUT);
    // There is no state to check; the call just has to return without using the missing object.
    call(BIFunc_FadeIn, {fbits(1.0f), 5}, false, nullptr); // no current object: nothing
}

TEST_F(MoodBuiltins, RumbleGoesToTheRightController) {
    CPlayerObject first, second;
    second.m_playerIndex = 1;
    first.SetPosition(CVector3(0.0f, 0.0f, 0.0f));
    second.SetPosition(CVector3(10.0f, 0.0f, 0.0f));
    g_scene.AddPlayer(&first);
    g_scene.AddPlayer(&second);
    CStaticObject nearSecond;
    // At x = 9 the object is 9 away from the first player and 1 away from the second.
    nearSecond.m_matrix.SetPos(CVector3(9.0f, 0.0f, 0.0f));
    nearSecond.Init();
    auto effect = [](int device) { return g_inputMgr.GetDevice(static_cast<unsigned char>(device))->m_actuators[0]; };
    auto clear = [] {
        for (unsigned char d = 0; d < 2; ++d) g_inputMgr.GetDevice(d)->m_actuators[0] = SActuator{};
    };
    // Effect and mode keep their low bytes: 0x10C is effect 12.
    const auto rumble = [&](void* node) {
        // Cleared before each event, so an actuator that is inactive afterwards received nothing
        // from this call.
        clear();
        call(BIFunc_PlayVibrationEvent, {0x10C, fbits(0.7f), fbits(0.5f), 0x100}, false, node);
    };

    // The object is closer to the second player, but in single player the distance does not count.
    g_bInMultiplayerMode = 0;
    rumble(&nearSecond);
    EXPECT_EQ(effect(0).type, 12) << "single player: player 0";
    EXPECT_FLOAT_EQ(effect(0).duration, 0.7f);
    EXPECT_EQ(effect(1).active, 0);

    g_bInMultiplayerMode = 1;
    rumble(&nearSecond);
    EXPECT_EQ(effect(1).type, 12) << "multiplayer: the player closest to the object";
    EXPECT_EQ(effect(0).active, 0);
    // The current object is a player itself, so its own index picks the pad and no search by
    // distance is needed.
    rumble(&first);
    EXPECT_EQ(effect(0).type, 12) << "multiplayer: the current object's own controller";
    EXPECT_EQ(effect(1).active, 0);

    // Blocking: pad 0 in single player, the current player's in multiplayer.
    call(BIFunc_BlockNewVibrations, {1}, false, &second);
    rumble(&second);
    EXPECT_EQ(effect(1).active, 0) << "blocked";
    // Lifting the block has to let the same event through again, which shows that the silence
    // above came from the block.
    call(BIFunc_BlockNewVibrations, {0}, false, &second);
    rumble(&second);
    EXPECT_EQ(effect(1).type, 12);
    // The mode is global and TearDown leaves it alone, so the test ends in single player. The
    // second player is still the current object for the block, yet pad 0 is the one blocked.
    g_bInMultiplayerMode = 0;
    call(BIFunc_BlockNewVibrations, {1}, false, &second);
    rumble(nullptr);
    EXPECT_EQ(effect(0).active, 0) << "single player blocks pad 0";
}

} // namespace mood_builtins_test
