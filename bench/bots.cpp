// Seven bots fighting in the bot arena (tools/bots/arena.h: its network, starts, camping and jump
// points loaded as a level loads its property data, its walls and solids standing for the
// environment line test), each with a gun and the bots' script class, in two teams. A frame runs
// the bot manager's clock and every bot's update (its A* requests and cover floods included) as the
// game's frame runs them; the soldier's animation and walking are not the bots' own and are not
// timed: each body then moves by its own steering, as in the bots' duel test, and a held trigger
// aimed at an enemy hits it.
//
// BM_ArenaBots plays 3,000 frames per iteration. Counters: the bots' own time per frame, mean and
// 99th percentile in milliseconds; line tests, A* requests and floods per frame; hits and deaths per
// iteration. Targets: mean at most 1.0 ms (6 % of a 16.7 ms frame), 99th percentile at most 3.0 ms.

#include "bench/console_main.h"
#include "lib/system/mathfun.h"
#include "source/BOT/botarea.h"
#include "source/BOT/botman.h"
#include "source/BOT/botobject.h"
#include "source/ai_core/aipathfinding.h"
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/objectcreation.h"
#include "source/ai_script/playerstart.h"
#include "source/ai_script/propertydata.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "tests/support/ai_doubles.h"
#include "tests/support/bot_fighter.h"
#include "tests/support/wall_lines.h"
#include "tools/bots/arena.h"
#include "tools/bots/bot_records.h"
#include "tools/property/property_writer.h"
#include "tools/script/script_host.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int kArenaBots = 7;
constexpr int kArenaFrames = 3000;

double BotsThreadSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

std::vector<CBotObject*>& ArenaBotList() {
    static std::vector<CBotObject*> bots;
    return bots;
}

using ArenaFighter = shooter_test::BotFighter;

// The arena loaded, its walls standing, seven armed bots made.
class ArenaBed {
public:
    ArenaBed() {
        m_savedHooks = ObjectCreationGetBotHooks();
        SObjectCreationBotHooks hooks = m_savedHooks;
        hooks.botAt = [](int i) {
            return i >= 0 && i < static_cast<int>(ArenaBotList().size()) ? ArenaBotList()[size_t(i)] : nullptr;
        };
        ObjectCreationSetBotHooks(hooks);
        const tools::bots::NavNetwork nav = tools::bots::arena_network();
        // The line test measures from the ground at z = 0; the arena's floor is lower.
        for (const tools::bots::Wall& w : nav.walls)
            walls.AddWall(w.x0, w.y0, w.x1, w.y1, w.bottom + kFloor, w.top + kFloor);
        m_host = std::make_unique<tools::script::ScriptHost>(16);
        m_host->builtin("GetMyInstanceData", -1, 0, BIFunc_GetMyInstanceData);
        m_host->builtin("BotDeath", 0, 0, BIFunc_BotDeath);
        m_host->builtin("SendEvent", 3, 3, BIFunc_SendEvent);
        m_host->builtin("UpdateFragCount", 2, 2, BIFunc_UpdateFragCount);
        if (!m_host->load(tools::bots::bot_script_class(m_host->bifs))) return;
        m_host->archive.put("level.bpd", tools::property::write_property_file(tools::bots::arena_properties()).bytes);
        if (!LoadPropertyBPD("level.bpd", false)) return;
        InitBotAreaData();
        FindJumpConnections2();
        InitAreaEdges();
        ShrinkAreaMesh();
        g_bInMultiplayerMode = 1;
        g_bTeamDM = 1;
        g_logicalFrameNum = 0;
        MathFunSRandom(148);
        g_BotMan.m_fClock = 0.0f;
        ClearPlayerStarts();
        for (CAIObject*& c : g_BotMan.m_pCombatants) c = nullptr;
        for (CBotObject*& b : g_BotMan.m_pBots) b = nullptr;
        for (int i = 0; i < kArenaBots; ++i) Add(i);
        m_ready = ArenaBotList().size() == size_t(kArenaBots);
    }
    ~ArenaBed() {
        for (auto& f : fighters) f->Release(*m_host);
        fighters.clear();
        for (CAIObject*& c : g_BotMan.m_pCombatants) c = nullptr;
        for (CBotObject*& b : g_BotMan.m_pBots) b = nullptr;
        ArenaBotList().clear();
        ClearPlayerStarts();
        CleanBotAreaData();
        FreePropertyMemory();
        ObjectCreationSetBotHooks(m_savedHooks);
        g_NumBotsCreated = 0;
        g_bInMultiplayerMode = 0;
        m_host.reset();
    }
    bool ready() const { return m_ready; }

    // One frame: the bots' own work timed (seconds into `botSeconds`), then the bodies moved and
    // held triggers turned into hits.
    void Frame(double* botSeconds) {
        const double start = BotsThreadSeconds();
        g_BotMan.m_fClock += 1.0f / 60.0f; // the manager's clock (its tables were filled by hand)
        for (auto& f : fighters) {
            f->ai.PreUpdate();
            f->bot.UpdateAI(1.0f);
        }
        *botSeconds = BotsThreadSeconds() - start;
        for (auto& f : fighters) f->Step();
        for (size_t i = 0; i < fighters.size(); ++i) {
            ArenaFighter& shooter = *fighters[i];
            if (shooter.bot.m_eState == BOT_STATE_DEAD || shooter.gun->weapon.m_shootType != WEAPON_SHOOT_HOLD) continue;
            for (size_t j = 0; j < fighters.size(); ++j) {
                ArenaFighter& target = *fighters[j];
                if (j == i || target.bot.m_eState == BOT_STATE_DEAD) continue;
                if (shooter.bot.m_pCurrentEnemy != &shooter.bot.m_EnemyInfo[j]) continue;
                const bool alive = target.bot.GetHealth() > 0.0f;
                target.bot.RaiseHitEvent(2.0f);
                ++hits;
                if (alive && target.bot.m_eState == BOT_STATE_DEAD) ++deaths;
            }
        }
        ++g_logicalFrameNum;
    }

    shooter_test::WallLineTester walls;
    std::vector<std::unique_ptr<ArenaFighter>> fighters;
    int64_t hits = 0, deaths = 0;

private:
    static constexpr float kFloor = tools::property::kSampleRoomFloorZ;

    void Add(int number) {
        fighters.push_back(std::make_unique<ArenaFighter>());
        ArenaFighter& f = *fighters.back();
        for (int a = 0; a < CBotCharacter::NUM_ATTRIBUTES; ++a)
            *f.bot.m_Character.Attribute(a) = 0.2f + 0.1f * float((number * 3 + a) % 7);
        const int team = number % 2;
        f.bot.m_mpTeam = team;
        if (!f.Start(*m_host, number, team, 100.0f, CVector3(-15.0f + 4.0f * float(number), 0.0f, kFloor + 0.39f))) return;
        ArenaBotList().push_back(&f.bot);
        g_NumBotsCreated = static_cast<int>(ArenaBotList().size());
    }

    std::unique_ptr<tools::script::ScriptHost> m_host;
    SObjectCreationBotHooks m_savedHooks;
    bool m_ready = false;
};

void BM_ArenaBots(benchmark::State& state) {
    double sum = 0.0;
    int64_t frames = 0, lineTests = 0, astar = 0, floods = 0, hits = 0, deaths = 0;
    std::vector<double> all;
    for (auto _ : state) {
        ArenaBed bed;
        if (!bed.ready()) {
            state.SkipWithError("the arena was refused");
            return;
        }
        const int lines0 = bed.walls.calls, astar0 = s_nAStarRequests, floods0 = s_nFloodSearches;
        for (int i = 0; i < kArenaFrames; ++i) {
            double seconds = 0.0;
            bed.Frame(&seconds);
            all.push_back(seconds);
            sum += seconds;
        }
        frames += kArenaFrames;
        lineTests += bed.walls.calls - lines0;
        astar += s_nAStarRequests - astar0;
        floods += s_nFloodSearches - floods0;
        hits += bed.hits;
        deaths += bed.deaths;
    }
    if (frames == 0) return;
    std::sort(all.begin(), all.end());
    const double perFrame = 1.0 / double(frames);
    state.counters["ms_mean"] = sum * 1e3 * perFrame;
    state.counters["ms_p99"] = all[std::min(all.size() - 1, size_t(double(all.size()) * 0.99))] * 1e3;
    state.counters["line_tests_per_frame"] = double(lineTests) * perFrame;
    state.counters["astar_per_frame"] = double(astar) * perFrame;
    state.counters["floods_per_frame"] = double(floods) * perFrame;
    state.counters["hits"] = double(hits) / double(state.iterations());
    state.counters["deaths"] = double(deaths) / double(state.iterations());
}
BENCHMARK(BM_ArenaBots)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return console_benchmark_main(argc, argv);
}
