#pragma once
// What a bot sees and picks up, set by hand: combatant doubles (AI objects at a set position and
// velocity, crouching or not, human or not, of a team, alive or dead) listed as the bot manager's
// combatants, and pickups tracked by the dump-object container at set positions. Everything is put
// back when the scene goes; and weapons with their own parameter records in a bot's slots.
// Header-only. Main thread.

#include "source/BOT/botman.h"
#include "source/ai_core/aistatus.h"
#include "source/ai_script/dumpobject.h"
#include "source/object/staticobject.h"
#include "source/BOT/botobject.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponparams.h"
#include "tests/support/ai_doubles.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

namespace shooter_test {

class CombatantDouble : public FakeAIObject {
public:
    explicit CombatantDouble(ISceneNode* node = nullptr) : FakeAIObject(nullptr, node) {}
    bool IsCrouching() const override { return crouching; }
    bool IsPlayer() const override { return human; }
    void Place(const CVector3& at, const CVector3& velocity = CVector3(0.0f, 0.0f, 0.0f)) {
        GetPhysics()->m_position = at;
        GetPhysics()->m_step = velocity;
    }
    void Kill() { SetAIStatusVar(AISTATUS_DEAD, AISTATUS_DEAD_VALUE); }

    bool crouching = false;
    bool human = false;
};

// A weapon with its own parameter record, in a bot slot (enabled) for the test's length.
class SlotWeapon {
public:
    SlotWeapon(CBotObject& bot, int slot, int kind, int interval, int loaded = 30, int carried = 90) : m_bot(bot), m_slot(slot) {
        properties = {};
        properties.fireInterval = static_cast<s16>(interval);
        properties.maxRounds = 200;
        weapon.m_weaponKind = kind;
        weapon.m_pProperties = &properties;
        weapon.m_loaded = static_cast<s16>(loaded);
        weapon.m_carried = static_cast<s16>(carried);
        weapon.m_crc = 0x5107 + slot;
        bot.m_weapons[slot] = &weapon;
        bot.m_BotWeapons[slot].m_bEnabled = 1;
    }
    ~SlotWeapon() {
        m_bot.m_weapons[m_slot] = nullptr;
        m_bot.m_BotWeapons[m_slot].m_bEnabled = 0;
        weapon.m_pProperties = nullptr;
    }
    WeaponProperties_struct properties;
    CWeapon weapon;

private:
    CBotObject& m_bot;
    int m_slot;
};

class BotScene {
public:
    BotScene() {
        std::copy(std::begin(g_BotMan.m_pCombatants), std::end(g_BotMan.m_pCombatants), m_savedCombatants);
        std::fill(std::begin(g_BotMan.m_pCombatants), std::end(g_BotMan.m_pCombatants), nullptr);
        g_DumpObjectContainer.Reset();
    }
    ~BotScene() {
        std::copy(std::begin(m_savedCombatants), std::end(m_savedCombatants), g_BotMan.m_pCombatants);
        g_DumpObjectContainer.Reset();
    }
    BotScene(const BotScene&) = delete;
    BotScene& operator=(const BotScene&) = delete;

    // Combatant `index` of the manager's list, standing at `at`.
    CombatantDouble& Combatant(int index, const CVector3& at, int team = 2, ISceneNode* node = nullptr) {
        m_combatants.push_back(std::make_unique<CombatantDouble>(node));
        CombatantDouble& c = *m_combatants.back();
        c.SetTeam(static_cast<u8>(team));
        c.Place(at);
        g_BotMan.m_pCombatants[index] = &c;
        return c;
    }
    // Lists another AI object (a bot's own) as combatant `index`.
    void List(int index, CAIObject* ai) { g_BotMan.m_pCombatants[index] = ai; }

    // A pickup of `kind` lying at `at`.
    CStaticObject* Pickup(int kind, const CVector3& at, int amount = 10, u32 item = 0) {
        m_pickups.push_back(std::make_unique<CStaticObject>());
        CStaticObject* object = m_pickups.back().get();
        CMatrix m;
        m.GetSlot(0);
        m.SetPos(at);
        object->SetTMLocalToWorld(m);
        PickupInfo info{};
        info.kind = kind;
        info.amount = amount;
        info.itemCrc = static_cast<s32>(item);
        g_DumpObjectContainer.AddDumpObject(object, info, false);
        return object;
    }

private:
    CAIObject* m_savedCombatants[MAX_COMBATANTS] = {};
    std::vector<std::unique_ptr<CombatantDouble>> m_combatants;
    std::vector<std::unique_ptr<CStaticObject>> m_pickups;
};

} // namespace shooter_test
