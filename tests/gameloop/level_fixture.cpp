#include "tests/gameloop/level_fixture.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bsgameobject.h"

#include "lib/system/asyncfile.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/vi/vi.h"
#include "source/gfx/fader.h"
#include "tests/raster/raster_fixture.h"
#include "lib/system/filesys.h"
#include "source/compartment/compartment.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/playerweapon.h"
#include "source/object/playerobject.h"
#include "source/object/soldierobject.h"
#include "source/Character/animation.h"
#include "source/display/light.h"
#include "source/scene/scene.h"
#include "source/weapons/bullet.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponfactory.h"
#include "platform/dvd/dvd_host.h"
#include "source/sound/sound.h"
#include "source/system/game.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt.h"
#include "source/UserInterface/staticscreen.h"
#include "tests/support/test_paths.h"
#include "tools/level/sample_disc.h"
#include "tools/property/property_writer.h"

#include <random>

namespace gameloop_test {

namespace {

// The loader sees the game state of the current settings.
void StateFromSettings(TLTGameState* state) {
    const SSaveData& save = g_GameSettings.Data()->currentSave;
    state->languageDir = "ENGLISH";
    state->saveMission = save.Mission();
    state->saveLevel = save.Level();
    state->savePoint = save.SavePoint();
    state->oneShotBankId = save.oneShotBankId;
    state->inShell = g_GameSettings.CurrentLevelIsShell();
    state->multiplayer = g_bInMultiplayerMode != 0;
}

} // namespace

void LevelTest::SetUp() {
    GameloopTest::SetUp();
    static const unsigned run = std::random_device{}();
    static int serial = 0;
    dir = std::filesystem::path(shooter_test::BinaryDir()) / "test-gameloop" /
          ("disc" + std::to_string(run) + "_" + std::to_string(serial++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    TLT_Reset();
    UnloadLevelSoundModules();
    SoundDisable(false);
    SoundInstallLoaderLinks();
    if (!Game::GetSingleton()->GetBackgroundThread()->IsInitialised()) Game::GetSingleton()->Init();
}

void LevelTest::TearDown() {
    // The loop's reset below shuts the scripting system down before the objects (the game's level end
    // frees the objects first): a soldier's behaviour that holds a point's script (cover, a gun) stops
    // now, while that script still lives, rather than from the soldier's destructor.
    for (CAIObject* o = CAIObject::GetGlobalListStart(); o; o = o->m_pNext)
        if (o->AsAISoldierObject() && o->GetCurrentBehavior()) {
            o->StopBehavior(true);
            o->ClearBehavior();
        }
    Game::GetSingleton()->DeInit();
    // The class-wide partitions hold the level's skeletons, whose memory goes with the level: the
    // game's level end lets them go, and so does a test's.
    CSoldierObject::ResetClassPartitions();
    CPlayerWeaponObject::ResetClassPartition();
    ResetLoopGlobals();
    TLT_Reset();
    UnloadLevelSoundModules();
    TLT_SetGameStateSource(nullptr);
    if (started) {
        ASYNCFILE_restore();
        FILESYS_restore();
        platform::dvd_unmount();
        started = false;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    GameloopTest::TearDown();
}

void LevelTest::WriteAndStart(const tools::level::LevelPlan& desc) {
    tools::level::CommonPlan common;
    common.levels = {{desc.mission, desc.level}};
    tools::level::write_common(dir, common);
    tools::level::write_level(dir, desc);
    Put("data/game.cfg", config.bytes());
    StartDisc(desc.mission, desc.level);
}

void LevelTest::StartDisc(int mission, int level) {
    std::string error;
    ASSERT_TRUE(platform::dvd_mount(dir.string(), "", &error)) << error;
    FILESYS_setmemcallbacks(Pvx_alloc, Pvx_free);
    ASSERT_EQ(FILESYS_init(0, 1200, 0), 1);
    ASYNCFILE_init(6, 0);
    started = true;

    settings->save().SetMissionAndLevel(static_cast<unsigned>(mission), static_cast<unsigned>(level));
    TLT_SetGameStateSource(StateFromSettings);
    TLT_Init(mission, level);
}

bool LevelTest::LoadSampleLevel(int mission, int level) {
    CCompartment::InitClass(nullptr);
    tools::level::write_sample_disc(dir);
    StartDisc(mission, level);
    Gameloop_LoadLevel(&g_StaticScreen);
    return g_GameLoop.m_loadState == LLS_DONE;
}

bool LevelTest::LoadSampleLevel1_1() {
    return LoadSampleLevel(1, 1);
}

bool LevelTest::LoadSampleCoopLevel5_1() {
    g_bCoopMultiplayer = 1;
    g_NumPlayers = 2;
    return LoadSampleLevel(5, 1);
}

void LevelTest::LoadResourcesOnly() {
    TLT_Async_Start();
    for (int i = 0; i < 20000 && TLT_Async_Load(); ++i)
        THREAD_yield(1);
}

static_assert(tools::property::kSampleSpawnerTriggerNumber == 10);

void SampleCharacterLevelTest::SetUp() {
    LevelTest::SetUp();
    Norv::Character::Animation::Init();
    CLight::InitClass(&g_scene);
}

void SampleCharacterLevelTest::TearDown() {
    Norv::Character::Animation::Shutdown();
    CSoldierObject::ResetClassPartitions();
    CLight::ShutdownClass();
    LevelTest::TearDown();
}

void SampleCharacterLevelTest::Frames(int n) {
    for (int i = 0; i < n; ++i) {
        g_frameDel = 1.0f;
        Gameloop_Update(&g_StaticScreen);
    }
}

CBullet* SoldierRoundFromTheRight(CPlayerObject* player, float damage) {
    // (The round's steps are placed so that none ends within the capsule's collision skin: a step
    // that starts there is not reported by the scene's bullet pass.)
    const CVector3 chest = player->m_tmLocalToWorld.GetPos() + CVector3(0.0f, 0.0f, 0.6f);
    const CVector3 right = player->m_tmLocalToWorld.GetRight();
    CBullet* round = g_BulletFactory.CreateBullet(5, true, chest + right * 3.3f, -right, 0.5f,
                                                  WeaponBulletClsnId(CLSN_SOLDIER, true), 1.0f, nullptr);
    if (round) round->SetDamage(damage);
    return round;
}

CSoldierObject* SampleSoldier(unsigned spawner) {
    if (static_cast<int>(spawner) >= g_pNumTriggers) return nullptr;
    for (BSGO_Basic* o = g_pGermanList; o; o = o->m_pNext) {
        if (!o->m_pScriptObject || o->m_pScriptObject->m_pTriggerObject != &g_pTriggerObjects[spawner]) continue;
        ISceneNode* node = o->GetSceneNode();
        return node ? node->AsSoldierObject() : nullptr;
    }
    return nullptr;
}

RasterScope::RasterScope() {
    platform::gx_set_executor(&executor);
    m_lights = !CLight::IsClassReady();
    if (m_lights) CLight::InitClass(&g_scene);
}

RasterScope::~RasterScope() {
    if (m_lights) CLight::ShutdownClass();
    platform::gx_set_executor(nullptr);
}

std::vector<u8> DrawnFrame(gx::raster::RasterExecutor& executor) {
    // The frame the level draws for player 0 (the fader finished), read from the embedded frame
    // buffer. The last frame's commands may wait at the processor's break for the retrace.
    while (platform::gx_held_at_break())
        VIWaitForRetrace();
    CFader::FadeIn(CFader::BLACK, 0.0f);
    g_bGameLoopDrawNeedsWait = 0;
    UpdateCameras(1.0f);
    Gameloop_Draw(1.0f);
    GXDrawDone();
    return raster_test::capture(executor.efb(), 640, 448);
}

size_t PixelsApart(const std::vector<u8>& a, const std::vector<u8>& b) {
    size_t n = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        n += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 24;
    return n;
}

} // namespace gameloop_test
