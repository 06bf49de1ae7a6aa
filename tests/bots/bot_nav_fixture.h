#pragma once
// The bots' navigation records built over a network as a level builds them: a version-13 property
// file with the network and the jump triggers goes through the property-data loader (the AI imports
// the network, the trigger table is filled), then the bots' set-up steps run with the fixture's
// walls standing for the environment line test. Bots for the searches are plain bot objects placed
// by hand, found through the object-creation lookup while the test runs. Everything level-wide is
// put back after each test.

#include "source/BOT/botarea.h"
#include "source/ai_script/objectcreation.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/objectfactory.h"
#include "source/BOT/botobject.h"
#include "tests/ai/network_fixture.h"
#include "tests/support/wall_lines.h"
#include "tools/bots/jump_triggers.h"
#include "tools/bots/nav_networks.h"

#include <cmath>
#include <memory>
#include <vector>

namespace bots_test {

class BotNavTest : public ai_test::NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        m_savedHooks = ObjectCreationGetBotHooks();
        m_savedBotCount = g_NumBotsCreated;
        Bots().clear();
        SObjectCreationBotHooks hooks = m_savedHooks;
        hooks.botAt = [](int i) { return i >= 0 && i < static_cast<int>(Bots().size()) ? Bots()[i] : nullptr; };
        ObjectCreationSetBotHooks(hooks);
    }
    void TearDown() override {
        CleanBotAreaData();
        bFindJumpLinks = false;
        g_bTeamDM = 0;
        Bots().clear();
        ObjectCreationSetBotHooks(m_savedHooks);
        g_NumBotsCreated = m_savedBotCount;
        NetworkTest::TearDown();
    }

    // Loads the network with the triggers and runs the bots' navigation set-up over it.
    bool Build(const tools::bots::NavNetwork& nav, const std::vector<tools::bots::JumpTrigger>& jumps = {}) {
        m_walls.m_walls.clear();
        m_walls.AddWalls(nav.walls);
        tools::property::PropertyFile file;
        file.version = 13;
        file.areaNetwork = nav.network;
        if (!jumps.empty()) tools::bots::add_jump_triggers(file, jumps);
        if (!LoadBytes(tools::property::write_property_file(file).bytes)) return false;
        InitBotAreaData();
        FindJumpConnections2();
        InitAreaEdges();
        ShrinkAreaMesh();
        return true;
    }

    // The index of the vertex at (x, y), -1 when there is none.
    static int VertexAt(float x, float y) {
        for (int v = 0; v < g_iNumAreaVertices; ++v)
            if (std::fabs(g_pAreaVertices[v].x - x) < 1e-4f && std::fabs(g_pAreaVertices[v].y - y) < 1e-4f) return v;
        return -1;
    }
    static int AreaAt(float x, float y) {
        CVector3 p(x, y, 0.0f);
        return FindContainingArea(p);
    }
    // The record of the border edge from (x0, y0) to (x1, y1), or null.
    static CAreaEdge* Edge(float x0, float y0, float x1, float y1) {
        CAreaEdge* edge = GetAreaEdge(VertexAt(x0, y0));
        return edge && edge->m_bBorder && edge->m_uVertexB == VertexAt(x1, y1) ? edge : nullptr;
    }

    // A bot standing at `at`, of `team`; the lookup finds it from now on.
    CBotObject* Bot(const CVector3& at, int team = 1) {
        m_bots.push_back(std::make_unique<CBotObject>());
        CBotObject* bot = m_bots.back().get();
        bot->m_tmLocalToWorld.SetPos(at);
        bot->m_mpTeam = team;
        Bots().push_back(bot);
        g_NumBotsCreated = static_cast<int>(Bots().size());
        return bot;
    }

    static std::vector<CBotObject*>& Bots() {
        static std::vector<CBotObject*> bots;
        return bots;
    }

    shooter_test::WallLineTester m_walls;
    std::vector<std::unique_ptr<CBotObject>> m_bots;
    SObjectCreationBotHooks m_savedHooks;
    int m_savedBotCount = 0;
};

} // namespace bots_test
