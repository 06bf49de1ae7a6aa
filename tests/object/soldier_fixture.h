/*
 * Prepares one pooled soldier on the sample skeleton, linked to a recording script and an AI
 * double, and takes it all apart after each test. Make puts every new object in the list that
 * TearDown walks, and Destroy takes it out again, so an object given back early is not touched
 * later. The script's words live in the game object, which Word and RealWord write, while Events
 * ticks the host and hands over what the script received. Global switches a test may turn are set
 * back at the end because they outlive the fixture.
 */
#pragma once
// A soldier (or the player's body) on the sample soldier skeleton, with a recording script (its
// own script data words) and an AI object double, for the tests of values, faces, drawing and
// saving.

#include "tests/object/object_fixture.h"

#include "lib/system/mathfun.h"
#include "source/ai_core/aiobject.h"
#include "tests/support/ai_doubles.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/animobject.h"
#include "tools/anim/soldier_character.h"
#include "tools/script/script_host.h"

#include <bit>
#include <vector>

namespace object_test {

class SoldierFixture : public ObjectTest {
protected:
    // The events the recording script keeps.
    static std::vector<uint16_t> RecordedEvents() { return {40, 299, 300, 377}; }

    void SetUp() override {
        ObjectTest::SetUp();
        m_skeletonObject = tools::anim::SoldierSkeletonObject();
        // The pool is set up with the size of CAnimatedPlayer so that Make can serve that type as
        // well as CSoldierObject.
        ASSERT_TRUE(pool.Init(sizeof(CAnimatedPlayer), 8, 0.0f));
        ASSERT_TRUE(host.load_simple_recorder("Recorder", RecordedEvents()));
        soldier = Make<CSoldierObject>();
        ASSERT_NE(soldier, nullptr);
        script = host.start("Recorder", nullptr, &gameObject);
        ASSERT_NE(script, nullptr);
        soldier->SetScript(script);
        soldier->m_pAIObject = &ai;
        host.deliveries.clear();
        g_cheats.Reset();
        MathFunSRandom(1234);
    }
    void TearDown() override {
        // The soldiers let go of the script, the AI double and the weapons before the pool shuts
        // down, since none of these belongs to the pool.
        for (CSoldierObject* s : made) {
            s->SetScript(nullptr);
            s->m_pAIObject = nullptr;
            for (CWeapon*& w : s->m_weapons) w = nullptr;
            s->m_mmgWeapon = nullptr;
        }
        g_cheats.Reset();
        g_bInMultiplayerMode = 0;
        g_bTeamDM = 0;
        for (CPlayerObject*& p : g_pPlayers) p = nullptr;
        pool.Shutdown();
        CSoldierObject::ResetClassPartitions();
        CSoldierObject::ResetLipSyncSlots();
        ObjectTest::TearDown();
    }
    template <typename T> T* Make() {
        auto* s = pool.AllocateGameObject<T>();
        if (!s) return nullptr;
        s->GetSkeletonObject().Bind(Norv::Character::SkeletonData::FromLoader(
            "soldier", Norv::PrismLoader::LoadFromMemory(m_skeletonObject.data(),
                                                         unsigned(m_skeletonObject.size()), nullptr)));
        s->Init();
        made.push_back(s);
        return s;
    }
    // Gives a soldier back to the pool (its destructor runs).
    void Destroy(CSoldierObject* s) {
        std::erase(made, s);
        s->SetScript(nullptr);
        s->m_pAIObject = nullptr;
        for (CWeapon*& w : s->m_weapons) w = nullptr;
        s->m_mmgWeapon = nullptr;
        s->IGO_Destroy();
    }
    void Word(int index, u32 value) { gameObject.SetScriptWord(index, value); }
    // The word keeps the float's bit pattern, not a rounded number: 1.0f is stored as 0x3F800000.
    void RealWord(int index, float value) { gameObject.SetScriptWord(index, std::bit_cast<u32>(value)); }
    u32 Word(int index) { return gameObject.GetScriptData()[index]; }
    // The events delivered by one script tick, with their data words.
    std::vector<std::pair<uint16_t, uint32_t>> Events() {
        host.tick();
        std::vector<std::pair<uint16_t, uint32_t>> out;
        for (const auto& d : host.deliveries) out.emplace_back(d.event, d.data);
        // Cleared so that the next call reports its own tick only.
        host.deliveries.clear();
        return out;
    }

    tools::script::ScriptHost host;
    BSGO_Soldier gameObject;
    BSObject* script = nullptr;
    shooter_test::FakeAIObject ai;
    CGameObjectFactory pool;
    CSoldierObject* soldier = nullptr;
    std::vector<CSoldierObject*> made;
    std::vector<u8> m_skeletonObject;
};

} // namespace object_test
