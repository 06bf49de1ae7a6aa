#pragma once
// A bed for one multiplayer bot, stepped frame by frame: a real bot body (the soldier) with an AI
// object double, a live script object of the bot class whose game object holds the bot's hit points
// (the events the bot raises come back to it through the real hand-over and are recorded by the
// script host), the bot clock and the logical frame number under the bed's control, and a scripted
// A* walker: the double sets what the bot's walker reports (walk type, objective, last leg, jump state
// and record, area) instead of walking. Header-only. Main thread.

#include "source/BOT/botman.h"
#include "source/BOT/botobject.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsstruct.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "tests/support/ai_doubles.h"
#include "platform/os/host.h"
#include "tools/script/script_host.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace shooter_test {

// What the bot's A* walker reports, set by the test.
class AStarWalkerDouble {
public:
    explicit AStarWalkerDouble(CAIObject& ai) : m_ai(ai) {}

    // Walking the A* walk type towards `objective` (also the walk's goal).
    void Walk(const CVector3& objective, bool lastLeg = false) {
        m_ai.GetLocomotion()->SetWalkType(AI_WALK_ASTAR);
        m_ai.GetLocomotion()->SetCurrentObjectivePosition(objective);
        Walker().m_vDestination = objective;
        Walker().m_bFinalLeg = lastLeg;
    }
    void MoveObjective(const CVector3& objective) { m_ai.GetLocomotion()->SetCurrentObjectivePosition(objective); }
    void Stop() { m_ai.GetLocomotion()->SetWalkType(AI_WALK_NONE); }
    // A pending jump link (state 1) or a jump under way (below 0), landing at `landing`.
    void Jump(int state, const CVector3& landing) {
        Walker().m_iBotJumpState = state;
        Walker().m_botJump.landing = landing;
    }
    // The area the walker stands in (null: off the network).
    void Area(CAreaPathNode* area) {
        Walker().m_pCurrentArea = area;
        Walker().m_pLastContainingArea = area;
        Walker().m_bOnNetwork = area != nullptr;
    }
    int JumpState() { return Walker().m_iBotJumpState; }
    CAIAreaPathFinding& Walker() { return *m_ai.GetAreaPathFinding(); }

private:
    CAIObject& m_ai;
};

// The debug lines of its lifetime (logging on), and the bot's state transitions among them.
class BotLog {
public:
    BotLog() : m_logging(platform::logging()) {
        Text().clear();
        platform::set_report_sink([](const char* text) { Text() += text; });
        platform::set_logging(true);
    }
    ~BotLog() {
        platform::set_logging(m_logging);
        platform::set_report_sink(nullptr);
    }
    BotLog(const BotLog&) = delete;
    BotLog& operator=(const BotLog&) = delete;

    static std::string& Text() {
        static std::string text;
        return text;
    }
    // The transition lines ("Bot n: A -> B (reason)") so far, and forgets them.
    std::vector<std::string> TakeTransitions() {
        std::vector<std::string> out;
        std::string& all = Text();
        size_t at = 0;
        while (at < all.size()) {
            size_t end = all.find('\n', at);
            if (end == std::string::npos) end = all.size();
            const std::string line = all.substr(at, end - at);
            if (line.rfind("Bot ", 0) == 0 && line.find(" -> ") != std::string::npos) out.push_back(line);
            at = end + 1;
        }
        all.clear();
        return out;
    }
    bool Said(const std::string& text) const { return Text().find(text) != std::string::npos; }

private:
    bool m_logging;
};

class BotBed {
public:
    // Script events the bot's script class records.
    static std::vector<uint16_t> RecordedEvents() { return {40, 116, 132, 360, 361, 363, 366, 367}; }

    // With `shared`, the bot's script class is loaded into that host (one host at a time); else the
    // bed runs its own.
    explicit BotBed(tools::script::ScriptHost* shared = nullptr)
        : m_ownHost(shared ? nullptr : std::make_unique<tools::script::ScriptHost>(64)),
          host(shared ? *shared : *m_ownHost), ai(nullptr, &bot), walker(ai) {
        m_savedMultiplayer = g_bInMultiplayerMode;
        m_savedTeamDM = g_bTeamDM;
        m_savedFrame = g_logicalFrameNum;
        g_bInMultiplayerMode = 1;
        g_bTeamDM = 0;
        g_logicalFrameNum = 0;
        g_BotMan.m_fClock = 0.0f;
        host.load(tools::script::simple_recorder_class("Bot", RecordedEvents(), host.bifs, BS_BOT_CLASS_ID));
        script = host.start("Bot", nullptr, &handle);
        handle.m_pScriptObject = script;
        handle.SetSoldier(&bot);
        if (script) script->m_pGameObject = &handle;
        bot.SetScript(script);
        bot.m_pAIObject = &ai;
        ai.SetTeam(1);
        bot.SetHealth(CBotObject::s_BotHPMax);
        bot.InitStates();
        host.deliveries.clear();
    }
    ~BotBed() {
        bot.m_pAIObject = nullptr;
        g_bInMultiplayerMode = m_savedMultiplayer;
        g_bTeamDM = m_savedTeamDM;
        g_logicalFrameNum = m_savedFrame;
        g_BotMan.m_fClock = 0.0f;
    }
    BotBed(const BotBed&) = delete;
    BotBed& operator=(const BotBed&) = delete;

    void Place(const CVector3& at, float yaw = 0.0f) {
        CMatrix m;
        m.BuildRotZ(yaw);
        m.SetPos(at);
        bot.SetTMLocalToWorld(m);
        bot.m_yaw = yaw;
        bot.m_vForward = m.GetFront();
        ai.PreUpdate();
    }
    CVector3 Position() const {
        CVector3 p;
        bot.GetPosition(p);
        return p;
    }
    // One frame: the AI reads the body, the bot's AI update, then the clock and the frame number move
    // on (the bot clock by ticks / 60).
    void Step(float ticks = 1.0f) {
        ai.PreUpdate();
        bot.UpdateAI(ticks);
        g_BotMan.m_fClock += ticks / 60.0f;
        ++g_logicalFrameNum;
    }
    // Moves the clock on by `seconds` without frames.
    void Wait(float seconds) { g_BotMan.m_fClock += seconds; }
    int Raised(uint16_t event) const {
        const std::vector<uint16_t> all = host.events();
        return static_cast<int>(std::count(all.begin(), all.end(), event));
    }

    BotLog log;

private:
    std::unique_ptr<tools::script::ScriptHost> m_ownHost;

public:
    tools::script::ScriptHost& host;
    CBotObject bot;
    BSGO_Soldier handle;
    BSObject* script = nullptr;
    FakeAIObject ai;
    AStarWalkerDouble walker;

private:
    int m_savedMultiplayer = 0;
    int m_savedTeamDM = 0;
    int m_savedFrame = 0;
};

} // namespace shooter_test
