// The weapon behaviours of a soldier's AI object: type, CRC, score, capabilities and the data of
// their start and stop events; the sword-or-pistol choice by distance, target and enabled flags; and
// the lookup a weapon registers through.
#include "source/ai_core/aisoldier.h"
#include "source/system/crc.h"
#include "tests/support/ai_doubles.h"
#include "tools/script/script_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace weapon_behaviors_test {

using Delivery = tools::script::ScriptHost::Delivery;

// The soldier and the weapon run the same recorder script as two objects, so deliveries are told
// apart by receiver. The target is a test double on a node the tests can move, and its team
// differs from the soldier's.
class WeaponBehaviorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CAIObject::ResetGlobalList();
        host = std::make_unique<tools::script::ScriptHost>(16);
        // 269, 270 and 271 go to the weapon; 336 goes to its owner.
        ASSERT_TRUE(host->load_simple_recorder("Recorder", {269, 270, 271, 336}));
        soldierScript = host->start("Recorder");
        weaponScript = host->start("Recorder");
        ASSERT_TRUE(soldierScript && weaponScript);
        soldier = std::make_unique<CAISoldierObject>(soldierScript);
        soldier->SetTeam(2);
        soldier->Init();
        targetNode.position = CVector3(0, 9.9f, 0);
        target = std::make_unique<shooter_test::FakeAIObject>(nullptr, &targetNode);
        target->SetTeam(1);
        target->Init();
        target->PreUpdate();
    }
    void TearDown() override {
        // The soldier goes before the target its targeting may still point at, and before the host
        // that started its script.
        soldier.reset();
        target.reset();
        host.reset();
        CAIObject::ResetGlobalList();
    }
    std::vector<Delivery> To(BSObject* object) {
        std::vector<Delivery> out;
        for (const Delivery& d : host->deliveries)
            if (d.object == object) out.push_back(d);
        return out;
    }
    // Moves the node first, then runs the target's PreUpdate, so that the soldier is given a
    // target already at its new place.
    void TargetAt(float distance) {
        targetNode.position = CVector3(0, distance, 0);
        target->PreUpdate();
        soldier->GetTargeting()->SetTarget(target.get());
    }

    std::unique_ptr<tools::script::ScriptHost> host;
    BSObject* soldierScript = nullptr;
    BSObject* weaponScript = nullptr;
    std::unique_ptr<CAISoldierObject> soldier;
    shooter_test::FakeMovingNode targetNode;
    std::unique_ptr<shooter_test::FakeAIObject> target;
};

TEST_F(WeaponBehaviorsTest, EachBehaviourAnswersItsTable) {
    TargetAt(5.0f); // near: the sword's choice when both are armed
    soldier->SetHighLevelState(AI_STATE_ATTACK);
    struct Case {
        CWeaponBehavior* behavior;
        EBehaviorType type;
        const char* crcName;
        // Holds for a target 5 away with sword and pistol both armed, where the sword is chosen
        // and the pistol gets 0.
        float armedScore;
        std::vector<int> capabilities;
        // The sword passes on the soldier's high-level state, so this depends on the state set
        // above.
        u32 eventData;
    } cases[] = {
        {&soldier->m_sword, BEHAVIOR_SWORD, "Sword", 30.0f, {0, 2, 3, 6}, static_cast<u32>(AI_STATE_ATTACK)},
        {&soldier->m_pistol, BEHAVIOR_PISTOL, "Pistol", 0.0f, {1, 2, 3, 6, 7}, 4},
        {&soldier->m_rifle, BEHAVIOR_RIFLE, "Rifle", 30.0f, {0, 1, 6, 7}, 4},
        {&soldier->m_nullWeapon, BEHAVIOR_NULL_WEAPON, "NullWeapon", 30.0f, {}, 4},
        {&soldier->m_polemine, BEHAVIOR_RIFLE, "Polemine", 100.0f, {0, 1, 2, 3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crcName);
        CWeaponBehavior& b = *c.behavior;
        EXPECT_EQ(b.GetType(), c.type);
        EXPECT_EQ(b.GetCRC(), static_cast<int>(GetStringCRC(c.crcName)));
        EXPECT_EQ(b.GetHeuristicUpdateFrequency(), 60);
        EXPECT_FALSE(b.UpdateHeuristicScore()) << "no weapon script: 0, no change";
        EXPECT_EQ(b.GetCurrentHeuristicScore(), 0.0f);
        // Runs one step past each end of the capability range, where the answer must be 0 as well.
        for (int cap = -1; cap <= CAPABILITY_COUNT; ++cap) {
            const bool want = std::find(c.capabilities.begin(), c.capabilities.end(), cap) != c.capabilities.end();
            EXPECT_EQ(b.GetCapabilities(static_cast<ECapability>(cap)), want ? 1 : 0) << "capability " << cap;
        }
    }
    // Both sword and pistol armed, the pistol's score follows the choice too.
    soldier->m_pistol.SetWeaponScript(weaponScript);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crcName);
        CWeaponBehavior& b = *c.behavior;
        // Weapons stay armed from row to row: by the pistol's turn the sword, earlier in the
        // table, has its script too, so the pistol's 0 comes from losing the choice and not from
        // lacking a weapon.
        b.SetWeaponScript(weaponScript);
        EXPECT_EQ(b.GetScriptObject(), weaponScript);
        b.UpdateHeuristicScore();
        EXPECT_EQ(b.GetCurrentHeuristicScore(), c.armedScore);
        EXPECT_FALSE(b.UpdateHeuristicScore()) << "unchanged";

        host->deliveries.clear();
        // The start sends 269 to the weapon, a stop with false sends 270 and a stop with true 271,
        // all with the same data word. Of the three calls only the start tells the owner, with
        // 336.
        EXPECT_TRUE(b.StartBehavior());
        b.StopBehavior(false);
        b.StopBehavior(true);
        const std::vector<Delivery> weapon = To(weaponScript);
        ASSERT_EQ(weapon.size(), 3u);
        const uint16_t events[] = {269, 270, 271};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(weapon[i].event, events[i]);
            EXPECT_EQ(weapon[i].data, c.eventData);
            EXPECT_EQ(weapon[i].sender, ptr32<BSObject>(soldierScript).word());
        }
        const std::vector<Delivery> owner = To(soldierScript);
        ASSERT_EQ(owner.size(), 1u);
        EXPECT_EQ(owner[0].event, 336);
        EXPECT_EQ(owner[0].sender, ptr32<BSObject>(weaponScript).word());
    }
    // 269 reaches the weapon before 336 reaches the owner.
    host->deliveries.clear();
    // `To` splits the deliveries by receiver and loses the order between them, so the order is
    // checked on the whole list.
    soldier->m_rifle.StartBehavior();
    ASSERT_EQ(host->deliveries.size(), 2u);
    EXPECT_EQ(host->deliveries[0].event, 269);
    EXPECT_EQ(host->deliveries[1].event, 336);
}

// The choice is 1 for the sword and 0 for the pistol. With both enabled the sword needs a target
// closer than 10, so 9.9 gives 1 and 10.0 gives 0; having no target also gives the pistol.
// Disabling one gives the other even where the distance speaks against it, as with the pistol
// disabled at 50.
TEST_F(WeaponBehaviorsTest, SwordOrPistolByDistanceTargetAndEnabledFlags) {
    soldier->m_sword.SetWeaponScript(weaponScript);
    soldier->m_pistol.SetWeaponScript(weaponScript);
    struct Case {
        const char* what;
        float distance; // < 0: no target
        bool swordEnabled, pistolEnabled;
        int choice;
    } cases[] = {
        {"both, 9.9 away", 9.9f, true, true, 1},
        {"both, 10.0 away", 10.0f, true, true, 0},
        {"both, no target", -1.0f, true, true, 0},
        {"sword disabled, near", 2.0f, false, true, 0},
        {"pistol disabled, far", 50.0f, true, false, 1},
        {"neither, near", 2.0f, false, false, 1},
    };
    for (const Case& c : cases) {
        if (c.distance < 0.0f)
            soldier->GetTargeting()->SetTarget(nullptr);
        else
            TargetAt(c.distance);
        // Both flags are set in each case, since they carry over from the one before.
        c.swordEnabled ? soldier->m_sword.Enable() : soldier->m_sword.Disable();
        c.pistolEnabled ? soldier->m_pistol.Enable() : soldier->m_pistol.Disable();
        EXPECT_EQ(CSwordBehavior::ChooseSwordOrPistol(soldier.get()), c.choice) << c.what;
        soldier->m_sword.UpdateHeuristicScore();
        soldier->m_pistol.UpdateHeuristicScore();
        // Scores follow the choice and not the weapon's own flag: in the last case the sword is
        // disabled and still scores 30.
        EXPECT_EQ(soldier->m_sword.GetCurrentHeuristicScore(), c.choice == 1 ? 30.0f : 0.0f) << c.what;
        EXPECT_EQ(soldier->m_pistol.GetCurrentHeuristicScore(), c.choice == 0 ? 30.0f : 0.0f) << c.what;
    }
    // A pistol without a script is not usable: the sword wins at any distance.
    soldier->m_sword.Enable();
    soldier->m_pistol.Enable();
    soldier->m_pistol.SetWeaponScript(nullptr);
    TargetAt(50.0f);
    EXPECT_EQ(CSwordBehavior::ChooseSwordOrPistol(soldier.get()), 1);
}

// The polemine also answers BEHAVIOR_RIFLE, so a lookup by type could hand a rifle's script to the
// wrong behaviour; the CRC of the name tells the two apart.
TEST_F(WeaponBehaviorsTest, AWeaponFindsItsBehaviourByCrcNotByType) {
    // What a registering weapon does: the behaviour of its CRC keeps the weapon's script.
    CBehavior* rifle = soldier->FindMatchingBehaviorByCRC(static_cast<int>(GetStringCRC("Rifle")));
    ASSERT_EQ(rifle, &soldier->m_rifle);
    rifle->SetWeaponScript(weaponScript);
    EXPECT_EQ(soldier->m_rifle.GetScriptObject(), weaponScript);
    EXPECT_EQ(soldier->m_polemine.GetScriptObject(), nullptr);
    EXPECT_EQ(soldier->FindMatchingBehaviorByCRC(static_cast<int>(GetStringCRC("Polemine"))), &soldier->m_polemine);
    // By type the two are one: the first listed (the polemine, in the curious list) answers.
    EXPECT_EQ(soldier->FindMatchingBehavior(BEHAVIOR_RIFLE), &soldier->m_polemine);
}

} // namespace weapon_behaviors_test
