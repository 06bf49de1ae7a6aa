#pragma once
// An armed bot that fights in a written room without the soldier's body: a real bot object with an
// AI object double, the bots' script class started on it (its game object holds the bot's hit
// points), a gun in slot 0, listed as the bot manager's combatant and bot; and the step that moves
// its body by its own steering after its AI has walked, as the soldier's movement would. Used by the
// bots' duel test and the arena benchmark. Header-only. Main thread.

#include "source/BOT/botman.h"
#include "source/BOT/botobject.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "tests/support/ai_doubles.h"
#include "tests/support/bot_scene.h"
#include "tools/bots/bot_records.h"
#include "tools/script/script_host.h"

#include <memory>

namespace shooter_test {

struct BotFighter {
    CBotObject bot;
    FakeAIObject ai{nullptr, &bot};
    BSGO_Soldier handle;
    BSObject* script = nullptr;
    std::unique_ptr<SlotWeapon> gun;

    // Bot `number` of `team` at `at` with `hitPoints`, its states begun; false when its script did
    // not start. The caller sets its character first and lists it where the object-creation lookup
    // finds it.
    bool Start(tools::script::ScriptHost& host, int number, int team, float hitPoints, const CVector3& at) {
        const bool registered = BSRegisterScriptRegion(handle.GetScriptData(), 4 * sizeof(u32), true, "fighting bot data");
        script = host.start(tools::bots::kBotScriptClass, nullptr, &handle);
        handle.m_pScriptObject = script;
        handle.SetSoldier(&bot);
        if (script) script->m_pGameObject = &handle;
        bot.SetScript(script);
        bot.m_pAIObject = &ai;
        ai.GetAreaPathFinding()->m_pBotSplinePath = &bot.m_SplinePath; // as InitAI hands it over
        ai.SetTeam(static_cast<u8>(team));
        bot.m_iBotNumber = number;
        bot.m_emitterValid = 1;
        gun = std::make_unique<SlotWeapon>(bot, 0, 5, 6, 30, 900);
        bot.m_currentWeapon = 0;
        bot.SetHealth(hitPoints);
        bot.InitStates();
        CMatrix place;
        place.GetSlot(0);
        place.SetPos(at);
        bot.SetTMLocalToWorld(place);
        g_BotMan.m_pCombatants[number] = &ai;
        g_BotMan.m_pBots[number] = &bot;
        return registered && script;
    }
    void Release(tools::script::ScriptHost& host) {
        gun.reset();
        bot.m_pAIObject = nullptr;
        host.destroy(script);
        BSUnregisterScriptRegion(handle.GetScriptData());
    }
    // After the AI's update: its walk, then the body turned and moved as the bot steers it.
    void Step() {
        ai.WalkByWalkMode(); // a soldier's AI walks after its targeting
        if (bot.m_eState == BOT_STATE_DEAD) return;
        CVector3 p;
        bot.GetPosition(p);
        CMatrix m = bot.m_tmLocalToWorld;
        m.BuildRotZ(bot.m_yaw + bot.m_turnRate);
        bot.m_yaw += bot.m_turnRate;
        m.SetPos(p + CVector3(bot.m_velocity.x, bot.m_velocity.y, 0.0f));
        bot.SetTMLocalToWorld(m);
        bot.m_vForward = m.GetFront();
    }
};

} // namespace shooter_test
