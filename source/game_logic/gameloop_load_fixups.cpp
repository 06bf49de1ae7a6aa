// The fix-up phases of the level load, the level settings, the start compartments, the controllers
// and the split-screen view ports.
#include "source/game_logic/gameloop.h"

#include "platform/os/os.h"
#include "source/Character/animation_fixup.h"
#include "source/UserInterface/objectives.h"
#include "source/UserInterface/pausemenu.h"
#include "source/UserInterface/tutorialmenu.h"
#include "source/UserInterface/popupmessages.h"
#include "source/UserInterface/levelstamps.h"
#include "source/ai_core/ai.h"
#include "source/ai_script/bsfile.h"
#include "source/ai_script/bsutil.h"
#include "source/ai_script/bsmessage.h"
#include "source/ai_script/playerstart.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/light.h"
#include "source/display/projector.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/levelsettings.h"
#include "source/game_logic/warpsettings.h"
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
#include "source/system/debugmsg.h"
#include "source/system/levelfile.h"
#include "source/system/program.h"
#include "source/system/tlt.h"
#include "source/tl/pvx_memory.h"
#include "source/weapons/weaponfactory.h"

namespace {

// Every phase names itself as the progress step and as the allocation id while it runs.
class PhaseScope {
public:
    // The default fraction of 0 leaves the progress bar where it stands, because Gameloop_Progress
    // ignores zero and then sets just the name. The name is kept as a pointer and still shown
    // after the phase has returned, so pass a string literal.
    PhaseScope(const char* name, float fraction = 0.0f) : m_allocId(name) {
        Gameloop_Progress(fraction, name);
    }

private:
    PvxAllocIdScope m_allocId;
};

// The quadrant of a multiplayer player: the quarter of the screen of its controller port.
int QuadrantOf(const SMPPlayerData& record) {
    // A port outside 0 to 3 counts as quadrant 0. The result therefore stays within 0 to 3, which
    // FixUpPlayers relies on when it shifts a bit by it.
    return record.port >= 0 && record.port < 4 ? record.port : 0;
}

// Clamps g_NumPlayers to 1 through MAX_LOOP_PLAYERS, so loops over the result stay inside
// g_pPlayers and a multiplayer load creates at least one player.
int NumLocalPlayers() {
    return g_NumPlayers < 1 ? 1 : g_NumPlayers > MAX_LOOP_PLAYERS ? MAX_LOOP_PLAYERS : g_NumPlayers;
}

// Near 0.4, far 200, 35 degrees by 35 x 0.75 degrees.
void SetPlayerCamera(CCamera& camera) {
    camera.m_near = 0.4f;
    camera.m_far = 200.0f;
    // The near and far planes are written directly to the fields, so the projection has to be
    // marked stale by hand.
    camera.InvalidateProjection();
    camera.SetPerspective(35.0f * GAMELOOP_DEGREES_TO_RADIANS, 35.0f * 0.75f * GAMELOOP_DEGREES_TO_RADIANS);
    g_scene.SetCamera(&camera);
}

// --- the phases ------------------------------------------------------------------------------------

void FixUpShellOrPauseMenu() {
    PhaseScope phase("Shell");
    if (g_GameSettings.CurrentLevelIsShell()) {
        g_Shell.Startup("shell.fng");
    } else {
        // The pause menu is set up for playable levels alone; the shell level brings its own front
        // end.
        g_PauseScreen.Init();
        if (IsCoopProgram()) g_COOPTutorialScreen.Init();
    }
}

void FixUpObjectFactories() {
    PhaseScope phase("Objects", 0.25f);
    g_AnimObjFactory.Init();
    CStaticObjectFactory::Init();
}

void FixUpEffects() {
    PhaseScope phase("Effects");
    CPSManager::InitDefs();
    CProjector::InitClass(&g_scene);
    CGlare::InitClass();
    // The returned manager is not used here; the call is made for its effect alone.
    CDecalManager::GetSingleton();
}

void FixUpWeaponFactories() {
    PhaseScope phase("Weapons");
    g_BulletFactory.Init();
    g_WeaponFactory.Init();
    // The global pointers are null until this phase first runs, and they are set after both Init
    // calls, so on the first load a non-null pointer means an initialised factory.
    g_pWeaponFactory = &g_WeaponFactory;
    g_pBulletFactory = &g_BulletFactory;
}

void FixUpSkyBox() {
    PhaseScope phase("Skybox");
    g_scene.SetSkyBox(CSkyBox::CreateInstance(g_screen));
}

// Runs sixth in g_FixupCallbacks, ahead of the AI, player and world phases. A phase that still
// needs the relocation file has to come before it in the table.
void FixUpRelocationFileRelease() {
    PhaseScope phase("Unload Relocation");
    TLT_UnLoadLevelRelocationFile();
}

void FixUpAIAndScripts() {
    PhaseScope phase("AI");
    g_Objectives.Reset();
    AI::Initialize();
    // The handler goes in before the scripting system starts, so a damaged class file found during
    // that start is reported. While the state is LLS_FIXUPS, Gameloop_ScriptClassRefused records a
    // load failure, and the state machine stops on it at its next step.
    BSFileSetRefusalHandler(Gameloop_ScriptClassRefused);
    BSUtilInitScriptingSystem(false);
}

// Creates the players for one of three modes: two for co-op, one for single player, or
// NumLocalPlayers() for multiplayer. In all three, the player is stored in g_pPlayers before its
// start is looked up, because the start code finds the player through that slot. The cameras are
// set up last, once the slots are filled.
void FixUpPlayers() {
    PhaseScope phase("Player");
    const int savePoint = g_GameSettings.GetCurrentSavePointID();
    if (Gameloop_CoopGame()) {
        Gameloop_SetupCoopViewports(static_cast<float>(g_screen.GetWidth()), static_cast<float>(g_screen.GetHeight()));
        for (int i = 0; i < 2; ++i) {
            CPlayerObject* player = new CPlayerObject();
            player->Init();
            player->m_playerIndex = i;
            player->m_viewportIndex = i; // controller i
            player->m_pControllingObject = player;
            g_pPlayers[i] = player; // the start makes the player through its slot
            FindPlayerStartTriggerAndCreatePlayer(i, static_cast<unsigned>(savePoint));
            player->InitMultiplayer(Gameloop_CoopPlayerRecord(i), false);
            g_scene.AddPlayer(player);
        }
    } else if (!g_bInMultiplayerMode) {
        CPlayerObject* player = new CPlayerObject();
        player->Init();
        player->m_playerIndex = 0;
        g_scene.AddPlayer(player);
        player->m_viewportIndex = 0;
        player->m_pControllingObject = player;
        g_pPlayers[0] = player;
        FindPlayerStartTriggerAndCreatePlayer(0, static_cast<unsigned>(savePoint));
    } else {
        Gameloop_SetupMultiplayerViewports(static_cast<float>(g_screen.GetWidth()),
                                           static_cast<float>(g_screen.GetHeight()));
        const int players = NumLocalPlayers();
        // Bits 0 to 3 mark the quadrants taken by players. The upper four bits start out set, so
        // the inversion further down leaves just the free quadrants.
        int used = static_cast<u8>(0xF0);
        for (int i = 0; i < players; ++i) {
            SMPPlayerData& record = g_GameSettings.Data()->humanPlayers[i];
            CPlayerObject* player = new CPlayerObject();
            player->Init();
            player->m_playerIndex = i;
            player->m_viewportIndex = QuadrantOf(record);
            used |= 1 << player->m_viewportIndex;
            player->m_pControllingObject = player;
            g_pPlayers[i] = player; // the start makes the player through its slot
            RestartPlayer(player, true, record.team);
            player->InitMultiplayer(&record, false);
            g_scene.AddPlayer(player);
        }
        // With one or two players the view port index becomes the player number instead of the
        // quadrant. The used mask was filled in the loop above, so it still describes the
        // controller ports.
        if (players <= 2)
            for (int i = 0; i < players; ++i)
                g_pPlayers[i]->m_viewportIndex = i;
        // Turns the single free quadrant of a three-player game into its number. Ports 0, 1 and 3
        // give used = 0xFB, inverted 4, shifted 2, so quadrant 2 is free. Ports 0, 1 and 2 give
        // 0xF7, inverted 8, shifted 4, which the next line maps to 3, because shifting turns bits
        // 1, 2, 4 and 8 into 0, 1, 2 and 4.
        int free = ((~static_cast<s8>(used)) >> 1) & 0x7F;
        g_iActiveViewPort = static_cast<s8>(free == 4 ? 3 : free);
        BSSendMessage(334, nullptr, nullptr, nullptr, nullptr);
    }
    for (CPlayerObject* player : g_pPlayers)
        if (player) SetPlayerCamera(player->m_camera);
    // The shared g_camera gets the player lens in single player alone; in the split-screen modes
    // it keeps its own planes.
    if (!g_bInMultiplayerMode && !g_bCoopMultiplayer) SetPlayerCamera(g_camera);
}

void FixUpWorld() {
    PhaseScope phase("World");
    // The settings must come before the compartments: they may write the level's start
    // compartments into g_GameSettings, and Gameloop_AcquireCompartments reads them from there.
    // This phase must also follow FixUpPlayers, whose SetPlayerCamera would otherwise overwrite
    // the level's near and far planes with 0.4 and 200.
    LoadLevelSettings();
    Gameloop_AcquireCompartments(false);
    g_scene.SetWorld(g_pWorld);
}

} // namespace

// The fix-up phases in the order they run (g_FixupCallbacks). The numbered functions are the ones the
// table holds; each runs the helper named by what it fixes up.
void Gameloop_LoadLevel_Fixup_Phase02() {
    FixUpShellOrPauseMenu();
}
void Gameloop_LoadLevel_Fixup_Phase03() {
    FixUpObjectFactories();
}
void Gameloop_LoadLevel_Fixup_Phase04() {
    FixUpEffects();
}
void Gameloop_LoadLevel_Fixup_Phase05() {
    FixUpWeaponFactories();
}
void Gameloop_LoadLevel_Fixup_Phase08() {
    FixUpSkyBox();
}
void Gameloop_LoadLevel_Fixup_Phase09() {
    FixUpRelocationFileRelease();
}
void Gameloop_LoadLevel_Fixup_Phase06() {
    FixUpAIAndScripts();
}
void Gameloop_LoadLevel_Fixup_Phase07() {
    FixUpPlayers();
}
void Gameloop_LoadLevel_Fixup_Phase10() {
    FixUpWorld();
}
// (Gameloop_LoadLevel_Fixup_Animation, the animation bank, runs here: source/Character.)
void Gameloop_LoadLevel_Fixup_Phase11() {} // the last phase has nothing left to fix up

// Row order is run order, whatever the function numbers say: 08 and 09 run before 06 and 07. The
// leading 1 gives the phase to the background job, unless that job could not be queued.
// m_fixupIndex moves on after a phase returns, so phases never overlap and may depend on the rows
// above them. Keep NUM_FIXUP_CALLBACKS equal to the number of rows: a spare row would hold a null
// function pointer, and the count also scales the progress bar.
SFixupCallback g_FixupCallbacks[NUM_FIXUP_CALLBACKS] = {
    {1, Gameloop_LoadLevel_Fixup_Phase02}, {1, Gameloop_LoadLevel_Fixup_Phase03},
    {1, Gameloop_LoadLevel_Fixup_Phase04}, {1, Gameloop_LoadLevel_Fixup_Phase05},
    {1, Gameloop_LoadLevel_Fixup_Phase08}, {1, Gameloop_LoadLevel_Fixup_Phase09},
    {1, Gameloop_LoadLevel_Fixup_Phase06}, {1, Gameloop_LoadLevel_Fixup_Phase07},
    {1, Gameloop_LoadLevel_Fixup_Phase10}, {1, Gameloop_LoadLevel_Fixup_Animation},
    {1, Gameloop_LoadLevel_Fixup_Phase11},
};

// --- view ports, compartments, controllers ---------------------------------------------------------

void Gameloop_SetupMultiplayerViewports(float w, float h) {
    // The arguments are left, top, right and bottom edges, not a width and height: at 640 by 448
    // the lower half is 0, 224, 640, 448. Entries 0 and 1 are the halves, 2 to 5 the quarters and
    // 6 the full screen. The last argument numbers the view within its layout.
    g_mpViewports[0] = CViewport(0.0f, 0.0f, w, h / 2.0f, 0);
    g_mpViewports[1] = CViewport(0.0f, h / 2.0f, w, h, 1);
    g_mpViewports[2] = CViewport(0.0f, 0.0f, w / 2.0f, h / 2.0f, 0);
    g_mpViewports[3] = CViewport(w / 2.0f, 0.0f, w, h / 2.0f, 1);
    g_mpViewports[4] = CViewport(0.0f, h / 2.0f, w / 2.0f, h, 2);
    g_mpViewports[5] = CViewport(w / 2.0f, h / 2.0f, w, h, 3);
    g_mpViewports[6] = CViewport(0.0f, 0.0f, w, h, 0);
}

// Fills the same array as the multiplayer setup but with another meaning: 0 and 1 are top and
// bottom, 2 and 6 the full screen, 3 and 4 left and right. Entry 5 is left as it was. An index is
// valid only for the layout that was set up last.
void Gameloop_SetupCoopViewports(float w, float h) {
    g_mpViewports[0] = CViewport(0.0f, 0.0f, w, h / 2.0f, 0);
    g_mpViewports[1] = CViewport(0.0f, h / 2.0f, w, h, 1);
    g_mpViewports[2] = CViewport(0.0f, 0.0f, w, h, 0);
    g_mpViewports[3] = CViewport(0.0f, 0.0f, w / 2.0f, h, 0);
    g_mpViewports[4] = CViewport(w / 2.0f, 0.0f, w, h, 1);
    g_mpViewports[6] = CViewport(0.0f, 0.0f, w, h, 0);
}

bool Gameloop_CoopGame() {
    return IsCoopProgram() && g_bCoopMultiplayer && !g_bInMultiplayerMode;
}

// Player 0 or 1 maps to entry 0 or 1 (top, bottom), or to 3 or 4 (left, right) when the vertical
// split flag is set. Without settings data the top and bottom layout is used.
int Gameloop_CoopViewportIndex(int player) {
    const SCoreGameSettings* data = g_GameSettings.Data();
    const int i = player & 1;
    return data && (data->modeFlags & MODE_COOP_VERTICAL_SPLIT) ? i + 3 : i;
}

SMPPlayerData* Gameloop_CoopPlayerRecord(int player) {
    SCoreGameSettings* data = g_GameSettings.Data();
    if (!data || player < 0 || player >= MAX_PLAYERS) return nullptr;
    int record = data->profileOfPlayer[player];
    // A profile number out of range falls back to the player's own number, so the index into
    // humanPlayers stays valid. The caller gets a pointer into the live settings, not a copy.
    if (record < 0 || record >= MAX_PLAYERS) record = player;
    return &data->humanPlayers[record];
}

// Asks the world for the compartments named in the game settings. During the load these requests
// are worked off later, in LLS_COMPARTMENTS, which waits until none are queued.
void Gameloop_AcquireCompartments(bool restart) {
    if (!g_pWorld) return;
    CWorldObject::SAcquireSet set;
    for (int slot = 0; slot < CWorldObject::MAX_IDS; ++slot)
        set.ids[slot] = g_GameSettings.GetCurrentCompartmentID(slot);
    g_pWorld->Acquire(set, true, restart);
}

// Gives each local player its controller port, key map and options. Multiplayer reads the record
// with the player's number, while co-op goes through the profile mapping in
// Gameloop_CoopPlayerRecord. Single player changes nothing here.
void Gameloop_SetupControllers() {
    SCoreGameSettings* data = g_GameSettings.Data();
    if (g_bInMultiplayerMode) {
        for (int i = 0; i < NumLocalPlayers(); ++i) {
            g_inputMgr.SetController(static_cast<unsigned char>(i), data->humanPlayers[i].port);
            g_inputMgr.SetKeymap(static_cast<unsigned char>(i), &g_config_keymap[i]);
            g_GameSettings.InitControllerFromOptions(i);
        }
    } else if (g_bCoopMultiplayer) {
        for (int i = 0; i < 2; ++i) {
            g_inputMgr.SetController(static_cast<unsigned char>(i), Gameloop_CoopPlayerRecord(i)->port);
            g_inputMgr.SetKeymap(static_cast<unsigned char>(i), &g_config_keymap[i]);
            g_GameSettings.InitControllerFromOptions(i);
        }
    }
}

// --- level settings --------------------------------------------------------------------------------

namespace {

// Level settings fields the level load alone reads (the fog's are in levelsettings.h).
enum {
    LS_CAMERA_NEAR = 5,
    LS_CAMERA_FAR = 6,
    // The red entries name the first of three consecutive fields, since LevelSettingsColour reads
    // green and blue from the next two: 13, 14 and 15 here.
    LS_CLEAR_RED = 13,
    LS_LIGHT0_RED = 19,
    LS_LIGHT0_INTENSITY = 22,
    LS_LIGHT1_DIRECTION = 23, // lights 1-3: direction x, y, z, red, green, blue, intensity; 7 apart
    LS_PERSISTENT_BITS = 70,
    LS_START_COMPARTMENTS = 101,
};

} // namespace

CColor LevelSettingsColour(const LevelFileContentsStruct_* record, int firstField, u8 alpha) {
    return CColor(TLT_GetFieldByte(record, firstField), TLT_GetFieldByte(record, firstField + 1),
                  TLT_GetFieldByte(record, firstField + 2), alpha);
}

// Start and end are also inputs: their current values serve as the defaults for the two fields, so
// the caller must set them first.
void LevelSettingsFog(const LevelFileContentsStruct_* record, CColor* colour, float* start, float* end) {
    *colour = LevelSettingsColour(record, LS_FOG_RED, 255);
    *start = TLT_GetFieldFloat(record, LS_FOG_START, *start);
    *end = TLT_GetFieldFloat(record, LS_FOG_END, *end);
}

// Gives the offset of a level's stamp texts from one-based mission and level numbers. Mission 2,
// level 1 gives 10 with either program; in the co-op program mission 5 shares the texts of mission
// 1, so its level 3 gives 2. Other missions fall back to 11.
int LandmarkTextIndex(int mission, int level, bool coopProgram) {
    const int m = mission - 1, l = level - 1;
    if (coopProgram) return m == 0 || m == 4 ? l : m == 1 ? 10 + l : 11;
    return m < 2 ? m * 10 + l : 11;
}

// Applies the level's settings resource to the game settings, cameras, fog, clear colour and
// default lights. A level without the resource still gets its stamp texts, then keeps its other
// values. The players must already exist, as their cameras are changed here.
void LoadLevelSettings() {
    LevelFileContentsStruct_* record = TLT_FindNextResourceByType(TLT_RES_LEVEL_SETTINGS, nullptr);
    SCoreGameSettings* data = g_GameSettings.Data();

    // Start compartments: at most four player slots exist, so identifiers beyond the fourth are
    // not used.
    if (record && g_GameSettings.GetCurrentSavePointID() == 0) {
        int ids[SAVE_START_SLOTS];
        const int listed = LevelSettingsStartCompartments(record, ids);
        // Several listed compartments replace the whole set, so leftover identifiers are cleared
        // first: two listed leave slots 2 and 3 at 0. A single one replaces slot 0 and leaves the
        // others alone. The count can exceed the array, hence the second bound in the copy loop
        // below.
        if (listed > 1)
            for (int slot = 0; slot < SAVE_START_SLOTS; ++slot)
                g_GameSettings.SetCurrentCompartmentID(slot, 0);
        if (listed > SAVE_START_SLOTS)
            DebugMsg("LoadLevelSettings: %d start compartments listed, the first %d used\n", listed,
                     SAVE_START_SLOTS);
        for (int i = 0; i < listed && i < SAVE_START_SLOTS; ++i)
            g_GameSettings.SetCurrentCompartmentID(i, ids[i]);
    }

    // The collected-documents stamps of the level (drawn while no save point is current).
    const int index = LandmarkTextIndex(data->currentSave.Mission(), data->currentSave.Level(), IsCoopProgram());
    if (g_pPopUpMessageHandler) {
        const CUserMessageTable& table = g_pPopUpMessageHandler->m_userMessageTable;
        // The landmark texts start at 226 and the time texts at 238, twelve apart, so an index
        // above 11 would read a landmark text from the time range.
        SetLandmarkStampString(table.GetString(226 + index));
        SetTimeStampString(table.GetString(238 + index));
    }

    if (!record) {
        DebugMsg("LoadLevelSettings: the level has no settings resource (type %d)\n", TLT_RES_LEVEL_SETTINGS);
        return;
    }

    const u32 persistent = TLT_GetFieldByte(record, LS_PERSISTENT_BITS);
    // Replaces just the persistent bits and keeps the rest of the level word.
    data->currentSave.levelWord =
        (data->currentSave.levelWord & ~SAVEWORD_PERSIST_MASK) | (persistent << SAVEWORD_PERSIST_SHIFT);

    for (CPlayerObject* player : g_pPlayers) {
        if (!player) continue;
        // The player's own camera and the one its view is drawn through.
        for (CCamera* camera : {&player->m_camera, &Gameloop_ViewCamera(*player)}) {
            // The current value is passed as the default, so a field without a value keeps the
            // plane set by SetPlayerCamera. If both pointers name the same camera, the second pass
            // just repeats the first.
            camera->m_near = TLT_GetFieldFloat(record, LS_CAMERA_NEAR, camera->m_near);
            camera->m_far = TLT_GetFieldFloat(record, LS_CAMERA_FAR, camera->m_far);
            camera->InvalidateProjection();
        }
    }

    Prism::RenderContext* context = g_screen.GetRenderContext(); // none in tests without a screen
    float fogStart = g_fog.m_start, fogEnd = g_fog.m_end;
    LevelSettingsFog(record, &g_fog.m_colour, &fogStart, &fogEnd);
    // Without a render context g_fog is still brought up to date; just the renderer calls are
    // skipped.
    if (context) {
        context->SetFogEnable(false);
        context->SetFogColour(CScreen::ToPrismColour(g_fog.m_colour));
    }
    // SetW runs after each of the two distances is stored, so what it derives follows the final
    // pair.
    g_fog.m_start = fogStart;
    g_fog.SetW();
    if (context) context->SetFogStart(g_fog.m_start);
    g_fog.m_end = fogEnd;
    g_fog.SetW();
    if (context) context->SetFogEnd(g_fog.m_end);
    // Copied after the last SetW, so both co-op views start with the finished fog.
    if (g_bCoopMultiplayer) g_fogCoop[0] = g_fogCoop[1] = g_fog;
    if (IsCoopProgram()) ReadWarpSettings(record);

    // The record supplies red, green and blue; the alpha of the current clear colour is kept.
    g_screen.SetClearColor(LevelSettingsColour(record, LS_CLEAR_RED, g_screen.GetClearColor().a));

    CLight::SetDefaultLight(CLight::DEFAULT_LIGHT_0, CVector3(0.0f, 0.0f, 0.0f),
                            LevelSettingsColour(record, LS_LIGHT0_RED, 255),
                            TLT_GetFieldFloat(record, LS_LIGHT0_INTENSITY));
    for (int light = 1; light <= 3; ++light) {
        // Light 2 starts at field 30: direction in 30 to 32, colour in 33 to 35, intensity in 36.
        const int base = LS_LIGHT1_DIRECTION + (light - 1) * 7;
        CVector3 direction(TLT_GetFieldFloat(record, base), TLT_GetFieldFloat(record, base + 1),
                           TLT_GetFieldFloat(record, base + 2));
        // A zero direction has no length to divide by, so it is passed on as zero.
        if (direction.LengthSquared() != 0.0f) direction.Normalize();
        CLight::SetDefaultLight(static_cast<CLight::EDefaultLights>(light), direction,
                                LevelSettingsColour(record, base + 3, 255), TLT_GetFieldFloat(record, base + 6));
    }
}
