/*
 * Gives each game-loop test a clean engine and helps it describe a level. SetUp redirects report
 * text, installs a settings record and the simulated music, and resets the loop's globals;
 * TearDown resets them again before it takes those away. ScreenScope and LevelListener are meant
 * to live inside a test body, so they end before TearDown runs. LevelListener::AddTo and
 * AddObjectTriggers append to a LevelPlan and must be called before the plan is written to disc.
 * What the level's script hears then collects in a static list that the test reads back.
 */
#include "tests/gameloop/gameloop_fixture.h"

#include "tools/property/property_writer.h"

#include "source/ai_core/ai.h"
#include "source/ai_core/aifilter.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsutil.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/playerstart.h"
#include "source/ai_script/propertydata.h"
#include "source/ai_script/triggerobject.h"
#include "source/compartment/compartment.h"
#include "source/display/light.h"
#include "source/display/projector.h"
#include "source/game_logic/init.h"
#include "source/gfx/decals.h"
#include "source/gfx/glare.h"
#include "source/gfx/psmanager.h"
#include "source/input/inputmanager.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/object/skybox.h"
#include "source/object/worldobject.h"
#include "source/scene/scene.h"
#include "source/screen.h"
#include "source/shell/shellmanager.h"
#include "source/sound/music.h"
#include "source/sound/sound.h"
#include "source/sound/soundsystem.h"
#include "source/UserInterface/headsupdisplay.h"
#include "source/UserInterface/objectives.h"
#include "source/UserInterface/pausemenu.h"
#include "source/UserInterface/popupmessages.h"
#include "tools/script/class_builder.h"
#include "source/UserInterface/staticscreen.h"
#include "source/UserInterface/tutorialmenu.h"
#include "source/staticmesh/staticmesh.h"
#include "source/weapons/weaponfactory.h"

#include <cstring>
#include <new>

namespace gameloop_test {

// A function-local static, so the capture-free report sink in SetUp can reach it. The text lasts
// across tests; SetUp clears it.
std::string& Reports() {
    static std::string text;
    return text;
}

// The initialisers save the old record pointer and links before the body replaces them, so the
// destructor has the originals to put back.
SettingsScope::SettingsScope()
    : m_data(std::make_unique<SCoreGameSettings>()), m_previous(g_GameSettings.Data()),
      m_previousLinks(g_GameSettings.Links()) {
    g_GameSettings.SetData(m_data.get());
    InstallSettingsLinks();
    m_data->TotalReset();
    m_data->language = 0;
    g_GameSettings.m_movieSettings.Reset();
    g_GameSettings.m_serializeMode = SERIALIZE_IDLE;
    g_GameSettings.m_savePointRequest = 0;
    g_GameSettings.m_savePointSoft = 0;
    g_GameSettings.m_bSlotBackupValid = 0;
    g_GameSettings.InitializeFinishedLevelData(0);
}

// The members are destroyed after this body, so g_GameSettings has stopped pointing at the record
// by the time m_data frees it. The other g_GameSettings members set by the constructor are not
// restored.
SettingsScope::~SettingsScope() {
    g_GameSettings.SetData(m_previous);
    g_GameSettings.SetLinks(m_previousLinks);
}

// Runs before and after each test, and between loads inside one, so it has to work when no level
// was loaded. Deleting a null pointer does nothing, and deleted pointers are nulled so that the
// next call does not free them twice. The scene is reset first because it refers to the players
// and the world deleted below.
void ResetLoopGlobals() {
    CHeadsUpDisplay::Shutdown(); // its class-wide pictures came from the level's archive
    g_scene.Reset();
    // The particle kinds and the glare kinds read the level's records and meshes: they go with the
    // level, before what holds those, as at the game's level end.
    CPSManager::Reset();
    CPSManager::DeInitDefs();
    CGlare::ShutdownClass();
    for (CPlayerObject*& player : g_pPlayers) {
        delete player;
        player = nullptr;
    }
    delete g_pWorld;
    g_pWorld = nullptr;
    CCompartment::UnLoadShared();
    CSkyBox::DestroyInstance();
    if (g_pDrawContext) g_screen.DeleteDrawContext(g_pDrawContext);
    g_pDrawContext = nullptr;
    // This pointer refers to the global g_WeaponFactory, so it is cleared, not deleted; the
    // factory itself is shut down further down.
    g_pWeaponFactory = nullptr;
    g_pBulletFactory = nullptr;
    g_GameLoop = {0, 0.0f, nullptr, LLS_RESET};
    g_logicalFrameNum = 0;
    g_LoopState = GLS_NONE;
    g_bInMultiplayerMode = 0;
    g_bCoopMultiplayer = 0;
    g_NumPlayers = 1;
    // 0xF0 is 240, which a signed byte cannot hold; the cast makes it -16.
    g_iActiveViewPort = static_cast<s8>(0xF0);
    g_camera = CCamera();
    g_fog = CFog();

    BSUtilShutdownScriptingSystem();
    ClearPlayerStarts();
    AI::g_counts = {};
    g_aigAIFilterGlobalObject = CAIFilterGlobal(); // its record of spline-path calls, and the AI clock
    g_AnimObjFactory.Shutdown();
    g_AnimObjFactory.ReleaseDynamicLoaders();
    // Tests compare these counters with exact numbers, such as one reset after a restart, so they
    // must start from zero.
    g_AnimObjFactory.m_initCount = g_AnimObjFactory.m_resetCount = 0;
    g_BulletFactory.Shutdown();
    g_WeaponFactory.Shutdown(); // before the static objects its muzzle flashes are
    CStaticObjectFactory::Shutdown();
    // The level's single-frame textures and registered shapes live in its archive, which goes with
    // the test: the next load registers them again, as after the game's level end.
    CStaticMesh::UnRegisterAllTextures();
    // Destroyed and built again in place: the shell keeps its address, and a live object is there
    // for the destructor at program exit.
    g_Shell.~ShellManager();
    new (&g_Shell) ShellManager();
    g_PauseScreen = CPauseMenu();
    g_StaticScreen.Reset();
    g_inputMgr = CInputManager();
    TRWDI_hostreset();
    gMusicHandle = -12;
    gMusicProjectID = -1;
    gMusicCurEvent = -1;
    g_SoundMan.m_oneShotBankId = -1;
    g_OneShotLoadState = 2;
    CDecalManager::ResetSingleton();
    CProjector::ShutdownClass();
    g_Objectives.Reset();
    g_COOPTutorialScreen.Shutdown(); // its box's picture lives in the level's archive
    std::memset(g_SavePoints, 0, sizeof g_SavePoints);
    if (g_pPopUpMessageHandler) g_pPopUpMessageHandler->m_userMessageTable.Unload();
}

ScreenScope::ScreenScope() {
    g_screen.SetCurrent();
}

ScreenScope::~ScreenScope() {
    // The weapons' and the players' sprites wait for the graphics processor when they go: free them
    // while it runs.
    g_scene.Reset();
    // The slots are nulled because ResetLoopGlobals walks the same array in TearDown, after this
    // scope has ended.
    for (CPlayerObject*& player : g_pPlayers) {
        delete player;
        player = nullptr;
    }
    g_BulletFactory.Shutdown();
    g_WeaponFactory.Shutdown(); // before the static objects its muzzle flashes are
    g_screen.Shutdown();
}

// The sink goes in before the reset, so reports made during set-up are kept too. The settings
// record must exist before ResetLoopGlobals runs.
void GameloopTest::SetUp() {
    THREAD_init();
    SYNCTASK_init();
    Reports().clear();
    platform::set_report_sink([](const char* text) { Reports() += text; });
    m_logging = platform::logging();
    platform::set_logging(true);
    settings = std::make_unique<SettingsScope>();
    ResetLoopGlobals();
    TRWDSIM::install(&m_music);
}

// The reset comes first, while the simulated music, the settings record and the sink are still in
// place. m_music is a member of the fixture, so it is uninstalled here before it is destroyed.
void GameloopTest::TearDown() {
    ResetLoopGlobals();
    TRWDSIM::install(nullptr);
    settings.reset();
    platform::set_logging(m_logging);
    platform::set_report_sink(nullptr);
}

// --- a listening script for levels ---------------------------------------------------------------

namespace {

// The arguments lie just below the stack top. With m_iArgs of 3, arg[0] is top[-3] and is not
// used, arg[1] is the message id, cut to 16 bits, and arg[2] is the data word. The row's m_iPop
// then says how far the top drops.
void ListenerHeard(s32** top, void*) {
    const BuiltInFunctionStruct& row = g_pBuiltInFunctions[g_iCurrentBIFIndex];
    const s32* arg = *top - row.m_iArgs;
    LevelListener::Heard().push_back({static_cast<uint16_t>(arg[1]), static_cast<uint32_t>(arg[2])});
    *top -= row.m_iPop;
}

// Records nothing, but must still pop its row's words to keep the script stack balanced.
void ListenerIgnores(s32** top, void*) {
    *top -= g_pBuiltInFunctions[g_iCurrentBIFIndex].m_iPop;
}

} // namespace

namespace {
// The listener's rows are bound by the level's binding: the engine knows neither name, the host does.
BSBuiltInFunction ListenerLookup(u32 crc) {
    // Rows are matched by the checksum of their names; null means that the host does not offer the
    // built-in.
    if (crc == tools::script::bif_name_crc(tools::script::kRecordMessageBuiltIn)) return ListenerHeard;
    if (crc == tools::script::bif_name_crc(tools::script::kRecordBuiltIn)) return ListenerIgnores;
    return nullptr;
}
} // namespace

// The lookup hook and Heard() are shared by all instances, so keep one listener alive at a time:
// destroying any of them removes the hook and empties the list.
LevelListener::LevelListener(const std::vector<uint16_t>& messages) {
    tools::script::RecorderState state;
    for (uint16_t m : messages)
        state.messages.push_back({m, 0, 0, 1});
    m_class =
        tools::script::recorder_class("Listener", {tools::script::RecorderMachine{0, 0, {state}}}, m_bifs);
    BSBifSetHostLookup(ListenerLookup);
    Heard().clear();
}

LevelListener::~LevelListener() {
    BSBifSetHostLookup(nullptr);
    Heard().clear();
}

// Each record names its archive file, so the two strings of a pair must match. Fill `triggers`
// before the call, as they are written out here.
void LevelListener::AddTo(tools::level::LevelPlan& plan) const {
    tools::script::ClassFiles files = tools::script::write_class(m_class);
    plan.levelFiles.push_back({"Listener.sin", files.sin});
    plan.levelFiles.push_back({"Listener.cbs", files.cbs});
    plan.records.push_back(tools::level::class_preload_record("Listener.sin"));
    plan.levelFiles.push_back({"level.bif", tools::script::write_bif(m_bifs.rows())});
    plan.records.push_back(tools::level::bif_table_record("level.bif"));
    // The listener's trigger: one flexible property of its class.
    tools::property::PropertyFile props;
    props.classes = {{"Listener", "", {}}};
    // The second string must name the class listed in props.classes above.
    props.properties = {{"listener", "Listener", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {}, 0}};
    if (!triggers.empty()) tools::property::add_object_triggers(props, triggers);
    plan.levelFiles.push_back({"level.bpd", tools::property::write_property_file(props).bytes});
    plan.records.push_back(tools::level::property_data_record("level.bpd"));
}

std::vector<LevelListener::Message>& LevelListener::Heard() {
    static std::vector<Message> heard;
    return heard;
}

// Uses the same file name, level.bpd, as LevelListener::AddTo, so a plan should use one or the
// other; with a listener, pass the starts through its `triggers`.
void AddObjectTriggers(tools::level::LevelPlan& plan, const std::vector<tools::property::ObjectTrigger>& triggers) {
    tools::property::PropertyFile props;
    tools::property::add_object_triggers(props, triggers);
    plan.levelFiles.push_back({"level.bpd", tools::property::write_property_file(props).bytes});
    plan.records.push_back(tools::level::property_data_record("level.bpd"));
}

} // namespace gameloop_test
