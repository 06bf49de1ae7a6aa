// The level load on the virtual clock: a generated level loads through the state machine with the
// placeholder phases on the real background thread; the intro and legal movies (movies of
// tools/mad, played without a screen); the level settings; the restart in place.

#include "tests/gameloop/level_fixture.h"

#include "source/ai_core/aifilter.h"
#include "source/ai_core/ai.h"
#include "source/ai_script/bsutil.h"
#include "source/Character/animation.h"
#include "source/ai_script/playerstart.h"
#include "source/ai_script/propertydata.h"
#include "source/ai_script/triggerobject.h"
#include "source/display/light.h"
#include "source/display/lightvolume.h"
#include "source/gfx/decals.h"
#include "source/gfx/particledef.h"
#include "source/gfx/psmanager.h"
#include "source/input/inputmanager.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/object/skybox.h"
#include "source/object/worldobject.h"
#include "source/scene/scene.h"
#include "source/screen.h"
#include "source/shell/movieplayer.h"
#include "source/shell/shellmanager.h"
#include "source/sound/sound.h"
#include "source/sound/soundsystem.h"
#include "source/system/crc.h"
#include "source/system/game.h"
#include "source/system/tlt.h"
#include "source/UserInterface/pausemenu.h"
#include "source/UserInterface/popupmessages.h"
#include "source/UserInterface/staticscreen.h"
#include "source/UserInterface/subtitles.h"
#include "source/weapons/weaponfactory.h"
#include "tests/support/message_tables.h"
#include "tests/support/pad_source.h"
#include "tools/anim/sample_character.h"
#include "tools/compartment/sample_compartments.h"
#include "tools/mad/mad_writer.h"
#include "tools/particles/particle_writer.h"
#include "tools/shape/shape_writer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using gameloop_test::LevelTest;
using gameloop_test::Reports;
using tools::level::LevelPlan;

// Every phase run, in order, and whether it ran on the background worker.
struct PhaseRun {
    int index;
    bool onWorker;
};
std::vector<PhaseRun> g_phaseRuns;
SFixupCallback g_originalPhases[NUM_FIXUP_CALLBACKS];

template <int I> void RecordPhase() {
    THREAD* worker = Game::GetSingleton()->GetBackgroundThread()->Worker();
    g_phaseRuns.push_back({I, THREAD_iscurrent(worker)});
    g_originalPhases[I].m_pfnPhase();
}

template <int... I> void InstallRecorders(std::integer_sequence<int, I...>) {
    ((g_FixupCallbacks[I].m_pfnPhase = RecordPhase<I>), ...);
}

// One frame of the pads as the game sees them.
void PadFrame() {
    console_test::NextRetrace();
    g_inputMgr.Update(1.0f);
}

// Pads in ports 0 to count - 1, on devices of the same numbers, ready to be read.
void ReadyPads(console_test::PadSource& pads, int count) {
    g_inputMgr.SetKeymap(0, &g_keymap);
    for (int port = 0; port < count; ++port) {
        pads.Plug(port);
        g_inputMgr.SetController(static_cast<unsigned char>(port), static_cast<signed char>(port));
    }
    for (int frame = 0; frame < console_test::PadSource::kPlugFrames; ++frame)
        PadFrame();
}

class LevelLoad : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        std::copy(g_FixupCallbacks, g_FixupCallbacks + NUM_FIXUP_CALLBACKS, g_originalPhases);
        InstallRecorders(std::make_integer_sequence<int, NUM_FIXUP_CALLBACKS>());
        g_phaseRuns.clear();
        Norv::Character::Animation::Init(); // as the start-up does: the Animation step links the bank
    }
    void TearDown() override {
        Norv::Character::Animation::Shutdown();
        std::copy(g_originalPhases, g_originalPhases + NUM_FIXUP_CALLBACKS, g_FixupCallbacks);
        LevelTest::TearDown();
    }

    static LevelPlan Desc() {
        LevelPlan desc;
        desc.mission = 1;
        desc.level = 1;
        desc.compartments = 4;
        // Rooms the world can build: a damaged compartment file would end the load.
        const tools::compartment::Files empty = tools::compartment::EmptyCompartment();
        for (int n = 0; n < desc.compartments; ++n)
            desc.compartmentFiles[n] = {empty.cpt, empty.cdb, empty.rtc};
        desc.settings.nearClip = 0.5f;
        desc.settings.farClip = 300.0f;
        desc.settings.fog[0] = 10;
        desc.settings.fog[1] = 20;
        desc.settings.fog[2] = 30;
        desc.settings.fogStart = 5.0f;
        desc.settings.fogEnd = 250.0f;
        desc.settings.clear[0] = 1;
        desc.settings.clear[1] = 2;
        desc.settings.clear[2] = 3;
        desc.settings.persistentBits = 0x5A;
        desc.settings.startCompartments = {2, 3};
        desc.animationBank = tools::anim::SampleBankObject();
        return desc;
    }

    // A movie of `pictures` 32 x 32 pictures at 25 a second on the disc.
    void PutMovie(const std::string& name, int pictures = 20) {
        tools::mad::Settings settings;
        settings.frameTime = tools::mad::frame_time_for(25.0);
        Put(name, tools::mad::write_movie(tools::mad::encode_movie(32, 32, pictures, "keem", settings).chunks));
    }
    // The movie player's closing line of each movie played.
    static std::vector<std::string> MoviesPlayed() {
        std::vector<std::string> lines;
        const std::string& text = Reports();
        for (size_t at = text.find("movie "); at != std::string::npos; at = text.find("movie ", at + 1)) {
            const size_t end = text.find('\n', at);
            std::string line = text.substr(at, end - at);
            if (line.find("pictures shown: ") != std::string::npos) lines.push_back(line);
        }
        return lines;
    }
};

TEST_F(LevelLoad, LoadsAGeneratedLevelWithThePhasesOnTheBackgroundThread) {
    gameloop_test::ScreenScope screen; // the level's fog goes to the render context; frames run through it
    gameloop_test::LevelListener listener({357});
    LevelPlan desc = Desc();
    listener.AddTo(desc);
    desc.levelFiles.push_back({"softdisc.gsh", tools::shape::soft_disc_file()});
    desc.records.push_back(tools::particles::record(tools::particles::ProcDef{}));
    WriteAndStart(desc);
    Gameloop_LoadLevel(&g_StaticScreen);

    EXPECT_EQ(g_GameLoop.m_loadState, LLS_DONE);
    EXPECT_FALSE(TLT_Async_Failed()) << TLT_Async_FailureReason();

    // Phases in table order, each once, all on the worker.
    ASSERT_EQ(g_phaseRuns.size(), static_cast<size_t>(NUM_FIXUP_CALLBACKS));
    for (int i = 0; i < NUM_FIXUP_CALLBACKS; ++i) {
        EXPECT_EQ(g_phaseRuns[i].index, i);
        EXPECT_TRUE(g_phaseRuns[i].onWorker) << "phase " << i << " ran on the main thread";
    }

    // Progress: 0 to 0.6 over the resources (the resource loader's own fraction, which steps back
    // when it loads a second sound bank), 0.6 to 0.8 over the phases, 0.8 to 1.0 while the
    // compartments stream, never backwards after the resources. Each pass of the wait draws one
    // frame, so phases that finish within a frame show no value of their own.
    const std::vector<float>& progress = g_StaticScreen.m_progressLog;
    ASSERT_GE(progress.size(), 10u);
    EXPECT_FLOAT_EQ(progress.front(), 0.0f);
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    bool pastResources = false, saw08 = false, sawCompartment = false;
    float lastCompartmentProgress = 0.0f;
    for (size_t i = 0; i < progress.size(); ++i) {
        EXPECT_LE(progress[i], 1.0f) << "at draw " << i;
        if (pastResources) {
            EXPECT_GE(progress[i], progress[i - 1])
                << "at draw " << i << " " << g_StaticScreen.m_progressNames[i];
        }
        pastResources |= progress[i] >= 0.6f - 1e-6f;
        saw08 |= std::fabs(progress[i] - 0.8f) < 1e-6f;
        if (g_StaticScreen.m_progressNames[i] == "Compartments") {
            // The first frames of the streaming may still be opening files.
            sawCompartment = true;
            EXPECT_GE(progress[i], 0.8f);
            lastCompartmentProgress = progress[i];
        }
    }
    EXPECT_TRUE(pastResources && saw08 && sawCompartment);
    EXPECT_GT(lastCompartmentProgress, 0.8f) << "the streamed bytes count";
    EXPECT_EQ(g_StaticScreen.m_drawScreens, 0) << "no intro movie: the static screens are not drawn";
    EXPECT_TRUE(MoviesPlayed().empty());

    // What the phases built.
    CPlayerObject* player = g_pPlayers[0];
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(g_scene.GetPlayer(0), player);
    EXPECT_EQ(player->m_pControllingObject, player);
    EXPECT_TRUE(player->m_bArmed) << "the Weapons phase runs before the Player phase";
    EXPECT_TRUE(g_WeaponFactory.m_bHadStaticObjects) << "the Objects phase runs before the Weapons phase";
    EXPECT_EQ(g_pWeaponFactory, &g_WeaponFactory);
    EXPECT_EQ(g_scene.GetSkyBox(), CSkyBox::GetInstance());
    EXPECT_EQ(g_scene.GetWorld(), g_pWorld);
    EXPECT_EQ(g_scene.GetCamera(), &g_camera) << "single player: the global camera is the scene's";
    EXPECT_TRUE(g_PauseScreen.m_bInitialised);
    ASSERT_NE(g_Shell.GetEngine(), nullptr) << "the pause menu started the shell";
    g_Shell.Process(20);
    EXPECT_EQ(g_Shell.GetEngine()->GetFirstActivePackage(), nullptr) << "not the front end: no shell package";
    EXPECT_EQ(AI::g_counts.initialize, 1);
    EXPECT_NE(g_pScriptMemory, nullptr) << "the scripting system started";
    const CParticleDef* puff = CPSManager::FindDef(GetStringCRC("puff"));
    ASSERT_NE(puff, nullptr) << "the Effects phase built the level's particle definitions";
    EXPECT_NE(puff->AsProcDef()->GetTexture(), nullptr) << "with the texture from the level archive";
    EXPECT_NE(Norv::Character::Animation::GetLevelBank(), nullptr) << "the Animation step linked the bank";
    ASSERT_EQ(Norv::Character::Animation::GetIdMap().size(), 3u)
        << "the sample character's walk, the soldier's walk and its stance";
    EXPECT_EQ(Norv::Character::Animation::GetIdMap()[0].id, tools::anim::kSampleAnimationId);
    EXPECT_EQ(Norv::Character::Animation::GetIdMap()[1].id, tools::anim::kSoldierWalkAnimationId);
    EXPECT_EQ(Norv::Character::Animation::GetIdMap()[2].id, tools::anim::kSoldierStandAnimationId);

    // The level settings (World phase, after the Player phase's camera set-up).
    EXPECT_FLOAT_EQ(player->m_camera.m_near, 0.5f);
    EXPECT_FLOAT_EQ(player->m_camera.m_far, 300.0f);
    EXPECT_EQ(g_fog.m_colour.g, 20);
    EXPECT_FLOAT_EQ(g_fog.m_end, 250.0f);
    EXPECT_FALSE(g_screen.GetRenderContext()->mFogEnable);
    EXPECT_EQ(g_screen.GetRenderContext()->mFogColour, 0x050A0F7Fu);
    EXPECT_EQ(g_screen.GetClearColor().b, 3);
    EXPECT_EQ((settings->save().levelWord & SAVEWORD_PERSIST_MASK) >> SAVEWORD_PERSIST_SHIFT, 0x5Au);
    // The default lights, read back as the light volume objects outside every volume are lit by.
    const BPDLightVolume* defaults = CLight::GetDefaultLightVolume();
    ASSERT_EQ(defaults->numLights, 4);
    const BPDLight& ambient = defaults->lights[0];
    EXPECT_EQ(ambient.kind, BPDLight::KIND_AMBIENT);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(ambient.colour[i], 64 / 255.0f);
    EXPECT_FLOAT_EQ(ambient.intensity, 1.0f);
    const BPDLight& sun = defaults->lights[1];
    EXPECT_EQ(sun.kind, BPDLight::KIND_DIRECTIONAL);
    EXPECT_FLOAT_EQ(sun.colour[0], 255 / 255.0f);
    EXPECT_FLOAT_EQ(sun.colour[1], 244 / 255.0f);
    EXPECT_FLOAT_EQ(sun.colour[2], 228 / 255.0f);
    const float length = std::sqrt(0.5f * 0.5f + 0.5f * 0.5f + 1.0f);
    EXPECT_FLOAT_EQ(sun.direction[0], 0.5f / length);
    EXPECT_FLOAT_EQ(sun.direction[1], -0.5f / length);
    EXPECT_FLOAT_EQ(sun.direction[2], 1.0f / length);
    EXPECT_FLOAT_EQ(sun.intensity, 1.0f);

    // The start compartments: two listed, so all four were cleared first.
    EXPECT_EQ(g_GameSettings.GetCurrentCompartmentID(0), 2);
    EXPECT_EQ(g_GameSettings.GetCurrentCompartmentID(1), 3);
    EXPECT_EQ(g_GameSettings.GetCurrentCompartmentID(2), 0);
    EXPECT_EQ(g_GameSettings.GetCurrentCompartmentID(3), 0);
    EXPECT_EQ(g_pWorld->GetQueuedRequests(), 0);
    EXPECT_EQ(g_pWorld->GetNumLoaded(), 3);

    // The load ends with message 357 (the level's listener hears it in the first script update) and
    // a new frame count.
    BSUtilUpdate(1.0f);
    EXPECT_EQ(gameloop_test::LevelListener::Heard(),
              (std::vector<gameloop_test::LevelListener::Message>{{357, 0}}));
    EXPECT_EQ(g_logicalFrameNum, 0);
    EXPECT_TRUE(SubtitlesStarted());
    EXPECT_NE(g_pDrawContext, nullptr);
    THREAD_yield(1);
    EXPECT_FALSE(Game::GetSingleton()->GetBackgroundThread()->HasJobs()) << "the fix-up job ends by itself";
}

TEST_F(LevelLoad, WithoutTheBackgroundThreadThePhasesRunOnTheMainThread) {
    Game::GetSingleton()->DeInit();
    WriteAndStart(Desc());
    Gameloop_LoadLevel(&g_StaticScreen);
    EXPECT_EQ(g_GameLoop.m_loadState, LLS_DONE);
    ASSERT_EQ(g_phaseRuns.size(), static_cast<size_t>(NUM_FIXUP_CALLBACKS));
    for (const PhaseRun& run : g_phaseRuns)
        EXPECT_FALSE(run.onWorker);
    EXPECT_NE(Reports().find("could not be queued"), std::string::npos);
}

TEST_F(LevelLoad, NoMovieWhenResumingAtASavePoint) {
    config.section("game").key("legal_movie", "data\\movies\\legal.bik");
    PutMovie("data/movies/legal.MAD");
    settings->save().SetSavePoint(2);
    g_StaticScreen.m_playIntroMovie = PLAY_INTRO_LEGAL; // as on a power-on start
    LevelPlan desc = Desc();
    gameloop_test::AddObjectTriggers(desc, {tools::property::player_start(0, 0, 1.0f, 0.0f, 0.0f),
                                            tools::property::player_start(0, 2, 2.0f, 0.0f, 0.0f)});
    WriteAndStart(desc);
    Gameloop_LoadLevel(&g_StaticScreen);
    EXPECT_EQ(g_GameLoop.m_loadState, LLS_DONE);
    EXPECT_TRUE(MoviesPlayed().empty());
    EXPECT_EQ(g_StaticScreen.m_drawScreens, 1) << "the load finishes on the loading screen";
    ASSERT_NE(g_pPlayers[0], nullptr);
    CVector3 at;
    g_pPlayers[0]->GetPosition(at);
    EXPECT_EQ(at.x, 2.0f) << "the player starts at the save point's start";
    EXPECT_EQ(g_GameSettings.GetCurrentCompartmentID(0), 0) << "a save point keeps its start compartments";
    EXPECT_EQ(g_GameSettings.GetCurrentCompartmentID(1), 1);
}

TEST_F(LevelLoad, TheLegalMoviePlaysWhileLoadingAndCannotBeSkipped) {
    config.section("game")
        .key("legal_movie", "data\\movies\\legal.bik")
        .key("legal_text", "legal.txt")
        .key("legal_time", "legal.tim");
    PutMovie("data/movies/legal.MAD", 150);
    g_StaticScreen.m_playIntroMovie = PLAY_INTRO_LEGAL;
    // The skip buttons are pressed throughout.
    console_test::PadSource pads;
    ReadyPads(pads, 2);
    pads.Press(0, PAD_BUTTON_START);
    pads.Press(1, PAD_BUTTON_A);
    WriteAndStart(Desc());
    Gameloop_LoadLevel(&g_StaticScreen);

    ASSERT_EQ(MoviesPlayed().size(), 1u);
    const std::string played = MoviesPlayed()[0];
    EXPECT_EQ(played.rfind("movie data\\movies\\legal.MAD: played to the end", 0), 0u) << played;
    EXPECT_NE(played.find("pictures shown: 150)"), std::string::npos) << played;
    EXPECT_EQ(g_pMoviePlayer, nullptr);
    EXPECT_EQ(g_GameLoop.m_loadState, LLS_DONE);
    EXPECT_TRUE(g_StaticScreen.m_progressLog.empty()) << "the movie's frames stepped the whole load";
    ASSERT_EQ(g_phaseRuns.size(), static_cast<size_t>(NUM_FIXUP_CALLBACKS));
}

TEST_F(LevelLoad, ALevelIntroMovieCanBeSkippedFromAnyDevice) {
    struct Case {
        int port; // -1: nothing pressed
        u16 buttons;
        bool skipped;
    };
    // A and START skip; B does not.
    const Case cases[] = {{-1, 0, false}, {2, PAD_BUTTON_A, true}, {3, PAD_BUTTON_START, true}, {0, PAD_BUTTON_B, false}};
    PutMovie("data/movies/intro.MAD");
    WriteAndStart(Desc());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        gameloop_test::ResetLoopGlobals();
        TLT_Reset();
        TLT_Init(1, 1);
        g_GameSettings.m_movieSettings.Reset();
        std::snprintf(g_GameSettings.m_movieSettings.m_introMovie, CMovieSettings::STRING_SIZE, "%s",
                      "data\\movies\\intro.bik");
        g_GameSettings.m_movieSettings.m_bMovieLoad = false; // load first, then the movie
        Reports().clear();
        console_test::PadSource pads;
        ReadyPads(pads, 4);
        if (c.port >= 0) {
            pads.Press(c.port, c.buttons);
            PadFrame(); // polled: the movie's first frame reads it
        }
        Gameloop_LoadLevel(&g_StaticScreen);
        EXPECT_EQ(g_GameLoop.m_loadState, LLS_DONE);
        EXPECT_EQ(g_StaticScreen.m_drawScreens, 1) << "loaded on the loading screen first";
        ASSERT_EQ(MoviesPlayed().size(), 1u);
        // A skip is seen at the first pass, before a second picture is decoded.
        const std::string expected = c.skipped ? "stopped by the caller (passes: 1, pictures shown: 1)"
                                               : "played to the end (passes: 49, pictures shown: 20)";
        EXPECT_NE(MoviesPlayed()[0].find(expected), std::string::npos) << MoviesPlayed()[0];
    }
}

TEST_F(LevelLoad, IntroMovieNamesComeFromTheSettingsOrGameCfg) {
    config.section("game")
        .key("legal_movie", "legal.bik")
        .key("legal_text", "legal.txt")
        .key("legal_time", "legal.tim")
        .key("legal_intro_movie", "intro2.bik");
    WriteAndStart(Desc());
    char movie[INTRO_MOVIE_NAME_SIZE], text[INTRO_MOVIE_NAME_SIZE], time[INTRO_MOVIE_NAME_SIZE];
    Gameloop_GetIntroMovieInfo(PLAY_INTRO_LEGAL, movie, text, time);
    EXPECT_STREQ(movie, "legal.bik");
    EXPECT_STREQ(text, "legal.txt");
    EXPECT_STREQ(time, "legal.tim");
    Gameloop_GetIntroMovieInfo(PLAY_INTRO_LEGAL_INTRO, movie, text, time);
    EXPECT_STREQ(movie, "intro2.bik");
    EXPECT_STREQ(text, "") << "missing keys leave the buffers empty";
    std::snprintf(g_GameSettings.m_movieSettings.m_introTime, CMovieSettings::STRING_SIZE, "%s", "t.tim");
    Gameloop_GetIntroMovieInfo(PLAY_INTRO_LEVEL, movie, text, time);
    EXPECT_STREQ(movie, "");
    EXPECT_STREQ(time, "t.tim");
}

TEST_F(LevelLoad, ATableWithoutSectionGameGivesNoLegalMovie) {
    config.section("other").key("legal_movie", "legal.bik");
    PutMovie("data/movies/legal.MAD");
    PutMovie(".MAD");
    g_StaticScreen.m_playIntroMovie = PLAY_INTRO_LEGAL;
    WriteAndStart(Desc());
    char movie[INTRO_MOVIE_NAME_SIZE], text[INTRO_MOVIE_NAME_SIZE], time[INTRO_MOVIE_NAME_SIZE];
    Gameloop_GetIntroMovieInfo(PLAY_INTRO_LEGAL, movie, text, time);
    EXPECT_STREQ(movie, "");
    Gameloop_LoadLevel(&g_StaticScreen);
    EXPECT_EQ(g_GameLoop.m_loadState, LLS_DONE);
}

TEST_F(LevelLoad, StartCompartmentsOfTheLevelSettings) {
    struct Case {
        std::vector<int> values; // field 101 as stored: the count, then the identifiers
        int expected[4];
        bool warned;
    };
    const Case cases[] = {
        {{1, 7}, {7, 1, 2, 3}, false},                // one listed: the other three stay
        {{3, 4, 5, 6}, {4, 5, 6, 0}, false},          // more than one: all cleared first
        {{6, 1, 2, 3, 4, 5, 6}, {1, 2, 3, 4}, false}, // only four player slots exist
        {{9, 8, 9}, {8, 9, 0, 0}, true},              // a count beyond the values is bounded
        {{0}, {0, 1, 2, 3}, false},
    };
    LevelPlan desc = Desc();
    desc.settings.overrides[101] = tools::lfc::Field::Ints({1});
    WriteAndStart(desc);
    LoadResourcesOnly();
    LevelFileContentsStruct_* record = TLT_FindNextResourceByType(TLT_RES_LEVEL_SETTINGS, nullptr);
    ASSERT_NE(record, nullptr);
    // The loaded table is converted in place: point field 101 at each case's values in turn.
    const LevelFileFields_* field = TLT_GetField(record, 101);
    ASSERT_NE(field, nullptr);
    for (const Case& c : cases) {
        std::vector<u32> image(2 + c.values.size());
        image[0] = field->m_kind;
        image[1] = static_cast<u32>(c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i)
            image[2 + i] = static_cast<u32>(c.values[i]);
        ptr32<LevelFileFields_> saved = record->m_fields.get()[101];
        record->m_fields.get()[101] = reinterpret_cast<LevelFileFields_*>(image.data());
        for (int slot = 0; slot < 4; ++slot)
            g_GameSettings.SetCurrentCompartmentID(slot, slot);
        Reports().clear();
        LoadLevelSettings();
        record->m_fields.get()[101] = saved;
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_EQ(g_GameSettings.GetCurrentCompartmentID(slot), c.expected[slot])
                << c.values[0] << " slot " << slot;
        EXPECT_EQ(Reports().find("field 101 lists") != std::string::npos, c.warned) << Reports();
    }

    // The restart from the pause menu uses the same list.
    settings->save().SetSavePoint(5);
    g_GameSettings.RestoreLevelStartData();
    EXPECT_EQ(g_GameSettings.GetCurrentSavePointID(), 0);
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(g_GameSettings.GetCurrentCompartmentID(slot), slot) << "one listed: slots 0-3";
}

TEST_F(LevelLoad, RatingThresholdsFromTheLevelSettings) {
    LevelPlan desc = Desc();
    desc.settings.overrides[71] = tools::lfc::Field::Int(50);
    desc.settings.overrides[72] = tools::lfc::Field::Int(60);
    desc.settings.overrides[73] = tools::lfc::Field::Int(70);
    for (int field = 77; field <= 79; ++field) // negative: 0, so no count of hits taken is below them
        desc.settings.overrides[field] = tools::lfc::Field::Int(-5);
    WriteAndStart(desc);
    LoadResourcesOnly();
    SPlayerStats& stats = settings->save().stats;
    stats.shotsFired = 100;
    stats.hits = 65;
    stats.hitsTaken = 0;
    int accuracy, hitsTaken, bonus;
    g_GameSettings.CalculatePerformanceRating(accuracy, hitsTaken, bonus);
    EXPECT_EQ(accuracy, 2);
    EXPECT_EQ(hitsTaken, 0) << "zero hits taken is not below a threshold of 0";
}

TEST_F(LevelLoad, RestartInPlace) {
    WriteAndStart(Desc());
    Gameloop_LoadLevel(&g_StaticScreen);
    ASSERT_EQ(g_GameLoop.m_loadState, LLS_DONE);
    g_GameSettings.StoreSaveData(false); // the level-start data, as main stores it
    CPlayerObject* player = g_pPlayers[0];
    ASSERT_NE(player, nullptr);

    // Play changes things.
    SSaveData& save = settings->save();
    save.stats.hits = 12;
    save.levelWord &= ~SAVEWORD_PERSIST_MASK;
    g_logicalFrameNum = 500;
    SoundSetMasterVolume(20);
    const int initCount = player->m_initCount;
    const shooter_test::MessageTableFiles subtitles({{0, "", "^Before the restart."}});
    ASSERT_NE(g_pPopUpMessageHandler, nullptr);
    subtitles.LoadInto(g_pPopUpMessageHandler->m_subtitleTable);
    ASSERT_TRUE(DisplaySubtitle(0, CColor(255, 255, 255, 255)));
    ASSERT_EQ(SubtitleQueueLength(), 1);

    ASSERT_NE(g_Shell.GetEngine(), nullptr);
    g_Shell.GetEngine()->inputsEnabled = 0;
    const auto stops = [&] { return std::count_if(m_music.calls.begin(), m_music.calls.end(),
                                                  [](const std::string& c) { return c.rfind("stop", 0) == 0; }); };
    const long stopsBefore = stops();
    Gameloop_Restart();

    // Step 2 before step 6: the level-start data came back, then the level settings wrote the
    // persistent bits into it again.
    EXPECT_EQ(save.stats.hits, 0);
    EXPECT_EQ((save.levelWord & SAVEWORD_PERSIST_MASK) >> SAVEWORD_PERSIST_SHIFT, 0x5Au);
    // The scene is rebuilt from the same objects.
    EXPECT_EQ(g_scene.GetPlayer(0), player);
    EXPECT_EQ(g_scene.GetWorld(), g_pWorld);
    EXPECT_EQ(g_scene.GetSkyBox(), CSkyBox::GetInstance());
    EXPECT_EQ(g_scene.GetCamera(), &g_camera);
    EXPECT_EQ(player->m_initCount, initCount + 1);
    // The player start binds the player's script-side handle to it again.
    EXPECT_EQ(player->m_bsgoPlayer.GetSceneNode(), player);
    // Compartments released and acquired again, and streamed in anew: every one was loaded again.
    EXPECT_EQ(g_pWorld->GetLoadCount(), g_pWorld->GetNumLoaded());
    EXPECT_EQ(CWorldObject::GetStorageInUse(), g_pWorld->GetNumLoaded());
    EXPECT_EQ(g_pWorld->GetQueuedRequests(), 0);
    EXPECT_EQ(g_pWorld->GetNumLoaded(), 3);
    // Classes, factories and subsystems reset, not re-created.
    EXPECT_EQ(g_AnimObjFactory.m_resetCount, 1);
    EXPECT_TRUE(g_WeaponFactory.IsInitialised());
    EXPECT_EQ(g_WeaponFactory.GetPool().GetUsedCount(), 0);
    EXPECT_TRUE(g_BulletFactory.IsInitialised());
    EXPECT_EQ(CDecalManager::GetSingleton()->GetDecalCount(), 0);
    EXPECT_TRUE(g_scene.IsNodeInScene(CDecalManager::GetSingleton())) << "back in the scene after the restart";
    EXPECT_EQ(AI::g_counts.restart, 1);
    EXPECT_EQ(g_aigAIFilterGlobalObject.m_splineResets + g_aigAIFilterGlobalObject.m_splineCreates, 0) << "the level has no property data";
    EXPECT_EQ(SubtitleQueueLength(), 0) << "the restart empties the subtitle queue";
    EXPECT_TRUE(SubtitlesStarted());
    EXPECT_EQ(stops() - stopsBefore, 1) << "one quick restart stops the level's music track";
    // Mission 1 without a save point loads one-shot bank 1 and waits for it.
    EXPECT_EQ(g_SoundMan.m_oneShotBankId, 1);
    EXPECT_EQ(g_OneShotLoadState, 2);
    EXPECT_EQ(SoundGetMasterVolume(), 127);
    EXPECT_EQ(g_Shell.GetEngine()->inputsEnabled, 1) << "the pause menu reset the shell";
    EXPECT_EQ(g_logicalFrameNum, 0);
    EXPECT_NE(g_LoopState, GLS_RESTARTING);
}

TEST_F(LevelLoad, RestartAtASavePointRestoresTheStreamAndItsBank) {
    gameloop_test::LevelListener listener({393});
    listener.triggers = {tools::property::player_start(0, 0, 1.0f, 0.0f, 0.0f),
                         tools::property::player_start(0, 3, 3.0f, 0.0f, 0.0f)};
    LevelPlan desc = Desc();
    listener.AddTo(desc);
    WriteAndStart(desc);
    Gameloop_LoadLevel(&g_StaticScreen);
    ASSERT_EQ(g_GameLoop.m_loadState, LLS_DONE);
    CPlayerObject* player = g_pPlayers[0];
    ASSERT_NE(player, nullptr);

    // A soft save point with the player hurt (its health is its script's; the level's listener stands
    // in for the player's script) and the one-shot bank 4 in use.
    BSObject* script = nullptr;
    for (int i = 0; i < g_pNumTriggers && !script; ++i)
        script = g_pTriggerObjects[i].m_pScriptObject;
    ASSERT_NE(script, nullptr);
    player->SetScript(script);
    player->m_bsgoPlayer.SetScriptFloat(BSGO_WORD_HEALTH, 61.0f);
    g_SoundMan.m_oneShotBankId = 4;
    g_GameSettings.TriggerSavePointResponse(3, true);
    g_GameSettings.PerformSavePointResponse();
    ASSERT_EQ(g_GameSettings.GetCurrentSavePointID(), 3);

    player->m_bsgoPlayer.SetScriptFloat(BSGO_WORD_HEALTH, 5.0f);
    g_SoundMan.m_oneShotBankId = -1;
    Gameloop_Restart();
    EXPECT_EQ(g_GameSettings.GetCurrentHealth(0), 61.0f) << "the save point's health";
    EXPECT_EQ(player->GetScriptObject(), nullptr) << "the restart let the old level's script go";
    EXPECT_EQ(g_SoundMan.m_oneShotBankId, 4) << "the save point's one-shot bank";
    CVector3 at;
    player->GetPosition(at);
    EXPECT_EQ(at.x, 3.0f) << "the player starts again at the save point's start";
    // The restart made the level's listener again; it hears the save point's message.
    BSUtilUpdate(1.0f);
    EXPECT_EQ(gameloop_test::LevelListener::Heard(),
              (std::vector<gameloop_test::LevelListener::Message>{{393, 3}}))
        << gameloop_test::Reports();
}

} // namespace
