// Fuzz target: a version-13 level property file (an area network and "JumpFrom"/"JumpTo" triggers)
// goes through the loader; a refused one ends the case. On an accepted one the bots' navigation
// set-up runs (with walls from the input standing for the line test, and the automatic links
// switched on for some inputs), then floods, cover searches, threat points and corner glances at
// points from the input, and spline legs between such points. Nothing may be read outside the
// network, a flood hands out at most 32 distinct areas, a bot keeps at most 5 threat points, a leg
// at most 10 samples, and the loaded network is as the loader left it once the records are freed.

#include "fuzz/fuzz_support.h"
#include "fuzz/network_points.h"
#include "source/BOT/botarea.h"
#include "source/BOT/botenemy.h"
#include "source/BOT/splinepath.h"
#include "source/ai_core/aipathfinding.h"
#include "source/ai_script/objectcreation.h"
#include "source/ai_script/propertydata.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/objectfactory.h"
#include "source/BOT/botobject.h"
#include "source/system/tlt_private.h"
#include "tests/support/wall_lines.h"
#include "tools/bots/jump_triggers.h"
#include "tools/bots/nav_networks.h"
#include "tools/property/property_writer.h"
#include "tools/script/script_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace fuzz_bot_navigation {

volatile u32 g_sink;

// Two bots of one team, made once (the program's other targets never build them).
CBotObject** TheBots() {
    static CBotObject* bots[2] = {new CBotObject, new CBotObject};
    return bots;
}
CBotObject* BotAt(int i) {
    return i >= 0 && i < 2 ? TheBots()[i] : nullptr;
}

void exercise(u32 seed) {
    if (!g_pPathFindingAreas || g_iNumPathFindingAreas <= 0 || g_iNumAreaVertices <= 0) return;
    const fuzz::NetworkExtent extent = fuzz::NetworkExtent::Loaded();
    fuzz::PointStream s{seed};
    auto point = [&] { return extent.Point(s, 2.0f * s.unit() - 1.0f); };
    auto area = [&] { return static_cast<int>(s.next() % static_cast<u32>(g_iNumPathFindingAreas + 2)) - 1; };

    // The walls, then the set-up as the bots' set-up runs it.
    shooter_test::WallLineTester walls;
    for (int i = 0; i < 12; ++i) {
        const CVector3 a = point(), b = point();
        walls.AddWall(a.x, a.y, b.x, b.y, 0.0f, 3.0f * s.unit());
    }
    // The automatic links compare every border edge with every other: small networks only.
    bFindJumpLinks = (s.next() & 3) == 0 && g_iNumPathFindingAreas <= 256;
    InitBotAreaData();
    FindJumpConnections2();
    InitAreaEdges();
    ShrinkAreaMesh();
    InitBotAreaData(); // again: the records are kept

    u32 sink = 0;
    for (int i = 0; i < 8; ++i) {
        g_FSearch.BeginSearch(static_cast<short>(area()), 10.0f);
        std::set<short> seen;
        short a;
        while (g_FSearch.GetNextArea(a)) {
            if (a < 0 || a >= g_iNumPathFindingAreas || !seen.insert(a).second) std::abort();
            sink += static_cast<u32>(a);
        }
        if (seen.size() > static_cast<size_t>(CFloodSearch::kMaxAreas)) std::abort();
    }

    CBotObject* bot = BotAt(0);
    CBotObject* mate = BotAt(1);
    SBotEnemyRecord enemy;
    g_bTeamDM = static_cast<int>(s.next() & 1);
    for (int i = 0; i < 8; ++i) {
        bot->m_tmLocalToWorld.SetPos(point());
        mate->m_tmLocalToWorld.SetPos(point());
        mate->m_iCombatMode = static_cast<int>(s.next() % 3);
        mate->m_CoverData.m_iVertex = static_cast<int>(s.next() % static_cast<u32>(g_iNumAreaVertices));
        bot->m_currentWeapon = static_cast<int>(s.next() % 5);
        bot->m_BotWeapons[bot->m_currentWeapon % 4].m_IdealRangeGraph.Set(SMG_IdealRange, 2);
        sCoverData cover;
        if (FindCover2(area(), point(), bot, cover)) {
            if (!cover.m_pEdge || cover.m_iArea < 0 || (cover.m_iSlot != 1 && cover.m_iSlot != 3)) std::abort();
            bot->m_CoverData = cover;
        }
        bot->m_pCurrentEnemy = (s.next() & 3) ? &enemy : nullptr;
        enemy.m_vLastKnownPosition = point();
        sink += FindThreatPoints2(area(), 40.0f, bot);
        if (bot->m_nThreatPoints < 0 || bot->m_nThreatPoints > botnav::MAX_THREAT_POINTS) std::abort();
        CVector3 dir = point() - point(), look;
        dir.z = 0.0f;
        dir.Normalize();
        sink += StealthLook2(static_cast<short>(area()), dir, point(), look);
    }

    CSplinePath path;
    for (int i = 0; i < 8; ++i) {
        path.m_P0 = point(), path.m_P1 = point(), path.m_P2 = point(), path.m_P3 = point();
        CAreaPathNode* a = AIPathFinding::GetClosestPathNode(path.m_P1, -1);
        CAreaPathNode* b = AIPathFinding::GetClosestPathNode(path.m_P2, -1);
        path.CalcSplinePoints((s.next() & 3) ? a : nullptr, (s.next() & 3) ? b : nullptr);
        if (path.m_uCount > CSplinePath::kMaxSamples) std::abort();
        CVector3 target;
        for (int k = 0; k < 12; ++k) path.GetTargetPos(point(), target);
        sink += path.m_uCount + path.m_uIndex;
    }
    g_sink = sink;
}

} // namespace fuzz_bot_navigation

SHOOTER_FUZZ_TARGET(bot_navigation, data, size) {
    if (size > 1u << 18) return;
    std::vector<uint8_t> bytes(data, data + size);
    tools::script::ScriptHost host(16);
    host.archive.put("level.bpd", bytes);
    const bool loaded = LoadPropertyBPD("level.bpd", false);
    g_toilet.failed = false;
    if (!loaded) return;
    const std::vector<uint8_t> patched = host.archive.bytes("level.bpd");

    const SObjectCreationBotHooks saved = ObjectCreationGetBotHooks();
    SObjectCreationBotHooks hooks = saved;
    hooks.botAt = fuzz_bot_navigation::BotAt;
    ObjectCreationSetBotHooks(hooks);
    const int savedBots = g_NumBotsCreated;
    g_NumBotsCreated = 2;

    u32 seed = static_cast<u32>(size);
    for (size_t i = 0; i < size; i += 89) seed = seed * 31u + data[i];
    fuzz_bot_navigation::exercise(seed);
    CleanBotAreaData();
    // The automatic links put the network back as the loader left it.
    if (host.archive.bytes("level.bpd") != patched) std::abort();

    bFindJumpLinks = false;
    g_bTeamDM = 0;
    g_NumBotsCreated = savedBots;
    ObjectCreationSetBotHooks(saved);
    FreePropertyMemory();
}

SHOOTER_FUZZ_SEEDS(bot_navigation, seeds) {
    namespace tb = tools::bots;
    auto add = [&](const std::string& name, const tb::NavNetwork& nav, const std::vector<tb::JumpTrigger>& jumps) {
        tools::property::PropertyFile file;
        file.version = 13;
        file.areaNetwork = nav.network;
        if (!jumps.empty()) tb::add_jump_triggers(file, jumps);
        seeds.add(name, tools::property::write_property_file(file).bytes);
    };
    add("grid", tb::grid_network(3, 3), {tb::jump_from(1, 0.5f, 0.5f, 0), tb::jump_to(1, 2.5f, 2.5f, 0)});
    add("l_corridor", tb::l_corridor(), {tb::jump_from(2, 0.5f, 0.5f, 0), tb::jump_to(2, 4.5f, 4.5f, 0), tb::jump_to(3, 1, 1, 0)});
    add("chain", tb::chain_network(40), {});
    add("walled_room", tb::walled_room_with_pillar(),
        {tb::jump_from(1, 1, 1, 0), tb::jump_from(1, 2, 2, 0), tb::jump_to(1, 6, 6, 0), tb::jump_to(4, 50, 50, 0)});
    add("grid_600", tb::grid_network(30, 20), {});
    std::vector<tb::JumpTrigger> many;
    for (int i = 0; i < 34; ++i) many.push_back(tb::jump_from(i, 0.5f + 0.1f * static_cast<float>(i % 5), 0.5f, 0));
    for (int i = 0; i < 34; ++i) many.push_back(tb::jump_to(i, 8.5f, 0.5f, 0));
    add("many_jumps", tb::chain_network(10), many);
}
