// The heads-up display of a four-player team match: each frame every player's display is drawn into
// its quarter of the screen (compass with its meter, ammunition, weapon name, target name, time
// left, cross-hair, a radar of 8 dots from 3 team-mates and 6 bots, one of them past the radar's
// limit, and the bars between the viewports), then the pop-up loop with 8 lines. Reported as
// "frame_us" (the mean of the timed frames, the processor's side of the command stream outside the
// timed part) and "allocations" (every global new of the timed frames; the host's model of the
// graphics processor decodes a draw when the drawers wait for it, and its palette loads allocate
// there, so the count is the model's, not the display's). Target: under 500 us a frame (3% of a
// 60 Hz frame), with no allocation by the display or the pop-up loop.
#include "bench/console_main.h"
#include "platform/gx/gx.h"
#include "source/BOT/botobject.h"
#include "source/UserInterface/headsupdisplay.h"
#include "source/UserInterface/popupmessages.h"
#include "source/ai_script/objectcreation.h"
#include "source/display/viewport.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/font.h"
#include "source/gfx/sprite.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/object/playerweapon.h"
#include "source/object/soldierobject.h"
#include "source/screen.h"
#include "source/system/pvx_newhook.h"
#include "source/weapons/weapon.h"
#include "tools/font/font_writer.h"
#include "tools/hud/hud_pictures.h"
#include "tools/script/script_host.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <vector>

namespace hud_bench {

constexpr int kPlayers = 4;
constexpr int kBots = 6;
constexpr int kPopUpLines = 8;

std::atomic<long> g_allocations{0};
void CountAllocation(std::size_t) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
}

std::vector<std::unique_ptr<CBotObject>>* g_bots = nullptr;
CBotObject* BotAt(int index) {
    return g_bots && index >= 0 && index < static_cast<int>(g_bots->size()) ? (*g_bots)[size_t(index)].get()
                                                                            : nullptr;
}

CMatrix At(float x, float y) {
    CMatrix m;
    m.GetSlot(0);
    m.SetPos(CVector3(x, y, 0.0f));
    return m;
}

// One player: its recorder script (health), its rifle and cross-hair.
struct Player {
    CPlayerObject object;
    BSObject* script = nullptr;
    CWeapon weapon;
    WeaponProperties_struct record{};
    CPlayerWeaponObject view;
    std::unique_ptr<CSprite> crosshair;
};

void BM_FourPlayerFrame(benchmark::State& state) {
    g_screen.SetCurrent();
    CSprite::InitClass(&g_screen);
    CFont::InitClass(&g_screen);
    g_bInMultiplayerMode = 1;
    g_bCoopMultiplayer = 0;
    g_bTeamDM = 1;
    g_NumPlayers = kPlayers;
    static SCoreGameSettings settings;
    settings.TotalReset(); // the radar option on for every player
    g_GameSettings.SetData(&settings);
    g_GameSettings.SetCurrentMissionAndLevel(1, 1);

    // The pictures and the font in console memory.
    // Global allocations come from the console arena; aligned to 128 as the level loader places files.
    std::vector<std::unique_ptr<u8[]>> files;
    auto place = [&](const std::vector<uint8_t>& bytes) {
        files.push_back(std::make_unique<u8[]>(bytes.size() + 128));
        u8* at = reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(files.back().get()) + 127) & ~uintptr_t(127));
        std::memcpy(at, bytes.data(), bytes.size());
        return at;
    };
    std::vector<ShapeFile*> shapes;
    for (const auto& [name, bytes] : tools::hud::display_pictures())
        shapes.push_back(reinterpret_cast<ShapeFile*>(place(bytes)));
    CHeadsUpDisplay::Pictures pictures;
    pictures.health = shapes[0];
    pictures.compass = shapes[1];
    pictures.compassEdge = shapes[2];
    pictures.hitMeter = shapes[3];
    pictures.black = shapes[4];
    pictures.dot = shapes[5];
    pictures.allied = shapes[6];
    pictures.japanese = shapes[7];
    auto* crosshairShape = reinterpret_cast<ShapeFile*>(place(tools::hud::radar_dot()));
    const std::vector<uint8_t> fontBytes = tools::font::write(tools::font::sample("0123456789:EFILPRaelry"));
    char* font = reinterpret_cast<char*>(place(fontBytes));

    tools::script::ScriptHost host;
    host.load_simple_recorder("HudBenchPlayer", {40});
    std::vector<std::unique_ptr<Player>> players;
    for (int i = 0; i < kPlayers; ++i) {
        auto p = std::make_unique<Player>();
        p->object.m_playerIndex = i;
        p->object.m_team = 0; // all team-mates: each radar shows the other three
        p->object.SetTMLocalToWorld(At(6.0f * static_cast<float>(i), 0.0f));
        p->script = host.start("HudBenchPlayer");
        p->object.SetScript(p->script);
        p->object.m_bsgoPlayer.SetScriptFloat(BSGO_WORD_HEALTH, 60.0f);
        p->record.crc = 0x1234;
        p->record.weaponKind = 1;
        p->weapon.m_pProperties = &p->record;
        p->weapon.m_crc = 0x1234;
        p->weapon.m_weaponKind = 1;
        p->weapon.m_loaded = 30;
        p->weapon.m_carried = 90;
        p->view.m_pWeapon = &p->weapon;
        p->view.SetWeaponName("RIFLE");
        p->crosshair = std::make_unique<CSprite>(crosshairShape);
        p->view.m_pCrosshair = p->crosshair.get();
        p->object.m_pCurrentWeapon = &p->view;
        g_pPlayers[i] = &p->object;
        players.push_back(std::move(p));
    }
    CHeadsUpDisplay::UsePictures(pictures);
    CHeadsUpDisplay::UseFont(font, static_cast<unsigned>(fontBytes.size()));
    for (auto& p : players) {
        p->object.m_hud.Init();
        p->object.m_hud.m_fTimeRemaining = 4.5f;
    }

    // Living bots: their hit points are in their script game objects.
    std::list<BSObject> botScripts;
    std::list<BSGO_Soldier> botHandles;
    std::vector<std::unique_ptr<CBotObject>> bots;
    for (int i = 0; i < kBots; ++i) {
        bots.push_back(std::make_unique<CBotObject>());
        bots.back()->m_mpTeam = 0;
        bots.back()->SetTMLocalToWorld(At(10.0f * static_cast<float>(i), 20.0f));
        botHandles.emplace_back().SetSoldier(bots.back().get());
        botScripts.emplace_back().m_pGameObject = &botHandles.back();
        bots.back()->SetScript(&botScripts.back());
        bots.back()->SetHealth(100.0f);
    }
    g_bots = &bots;
    const SObjectCreationBotHooks hooksBefore = ObjectCreationGetBotHooks();
    SObjectCreationBotHooks hooks = hooksBefore;
    hooks.botAt = &BotAt;
    ObjectCreationSetBotHooks(hooks);
    const int botsBefore = g_NumBotsCreated;
    g_NumBotsCreated = kBots;

    PopUpMessageHandler popups(nullptr, nullptr, nullptr);
    popups.UseFont(font, static_cast<unsigned>(fontBytes.size()));
    g_pPopUpMessageHandler = &popups;

    const float w = static_cast<float>(CScreen::m_sWidth), h = static_cast<float>(CScreen::m_sHeight);
    auto frame = [&] {
        for (int i = 0; i < kPlayers; ++i) {
            g_viewport = CViewport((i & 1) * w / 2, (i >> 1) * h / 2, ((i & 1) + 1) * w / 2, ((i >> 1) + 1) * h / 2,
                                   i);
            CHeadsUpDisplay& hud = players[size_t(i)]->object.m_hud;
            hud.SetTarget("Player");
            hud.Draw(1.0f);
        }
        g_viewport = CViewport(0.0f, 0.0f, w, h, 0);
        // Eight lines, put back as they are used up.
        for (int i = 0; popups.CheckForEmptySlot(0) >= 0 && i < kPopUpLines; ++i)
            popups.AddPopUpMessage("RIFLE 30", 0, 40, 60, 0, 600.0f, 16, 128, 128, 128, 255, 0, -1);
        popups.PopUpMessageHandler_Loop(1.0f);
    };
    CHeadsUpDisplay::firstframe = 0;
    frame(); // the first frame fills what is filled once
    GXDrawDone();

    double micros = 0.0;
    long frames = 0;
    const long before = g_allocations.load();
    g_pvxNewHook.store(&CountAllocation);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        micros += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        ++frames;
        state.PauseTiming();
        GXDrawDone(); // the processor's side, not part of the submission
        state.ResumeTiming();
    }
    g_pvxNewHook.store(nullptr);
    state.counters["allocations"] = static_cast<double>(g_allocations.load() - before);
    state.counters["frame_us"] = frames ? micros / static_cast<double>(frames) : 0.0;

    g_pPopUpMessageHandler = nullptr;
    ObjectCreationSetBotHooks(hooksBefore);
    g_NumBotsCreated = botsBefore;
    g_bots = nullptr;
    for (int i = 0; i < kPlayers; ++i) {
        players[size_t(i)]->object.m_pCurrentWeapon = nullptr;
        players[size_t(i)]->view.m_pCrosshair = nullptr;
        g_pPlayers[i] = nullptr;
    }
    players.clear();
    CHeadsUpDisplay::Shutdown();
    g_GameSettings.SetData(nullptr);
}
BENCHMARK(BM_FourPlayerFrame)->Unit(benchmark::kMicrosecond);

} // namespace hud_bench

// Console time and memory: the benchmarks run on the console's main thread.
int main(int argc, char** argv) {
    return console_benchmark_main(argc, argv);
}
