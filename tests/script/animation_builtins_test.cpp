// The animation built-ins, run from assembled scripts over a soldier with the soldier skeleton (its
// states recorded by a replaying choreographer), a hierarchy, a first-person weapon and props:
// which body half a state plays on and the event at its end, partitions switched on and off,
// callbacks, adjustments, character switches, the weapon's state names and bring-in sound, and
// targets of the wrong class or already destroyed.
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/display/camera.h"
#include "source/game_logic/gameloop.h"
#include "source/object/animobject.h"
#include "source/object/gameobject.h"
#include "source/object/hierobject.h"
#include "source/object/playerweapon.h"
#include "source/object/soldierobject.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponparams.h"
#include "tests/script/row_script.h"
#include "tests/support/flex_trigger.h"
#include "tests/support/replay_choreographer.h"
#include "tests/support/sound_event_bed.h"
#include "tests/support/text_count.h"
#include "tools/anim/soldier_character.h"
#include "tools/character/view_model.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace animation_builtins_test {

using replay_test::ReplayChoreographer;
using scripttest::word;
using Partition = Norv::Character::Skeleton::Partition;

// Names the scripts pass, in a registered script region (the binary lies in the low 4 GB).
char g_names[] = "wave\0idle\0turn\0fire\0";
// Every name has four letters and a terminator, so the names start at 0, 5, 10 and 15. A name of
// another length moves the offsets after it.
const char* kWave = g_names;
const char* kIdle = g_names + 5;
const char* kTurn = g_names + 10;
const char* kFire = g_names + 15;
// SetUp fills this up to the last byte, which stays zero: a string of 299 characters, too long for
// a 256-byte state name.
char g_longName[300];

// Scripts hold pointers as 32-bit words, so a pointer argument is passed in this form.
s32 w(const void* p) {
    return static_cast<s32>(word(p));
}

// A hierarchy part that keeps the states asked of it.
class RecordingPart : public CHierObject {
public:
    // Keeps the request as "name/event", for example "fire/12". A null name is written as text,
    // because a std::string cannot be built from a null pointer.
    int SetAnimationState(const char* name, int doneEvent) override {
        asked.push_back(std::string(name ? name : "(null)") + "/" + std::to_string(doneEvent));
        return 0;
    }
    std::vector<std::string> asked;
};

// Rows run with a chosen caller, and the results are read from the recorded states, the soldier's
// fields or host->deliveries. The soldier has two script objects: soldierEvents is its own and
// hears state-end events, while soldierObject only leads to it through a handle and serves as an
// argument. With the prop as caller, a row can reach the soldier only through that argument.
class AnimationRows : public scripttest::RowScriptTest {
public:
    void SetUp() override {
        RowScriptTest::SetUp();
        std::fill(std::begin(g_longName), std::end(g_longName) - 1, 'x');
        // The rows receive names as script words, so both buffers are registered as script regions
        // first. TearDown unregisters them by the same addresses.
        ASSERT_TRUE(BSRegisterScriptRegion(g_names, sizeof g_names, false, "animation test names"));
        ASSERT_TRUE(BSRegisterScriptRegion(g_longName, sizeof g_longName, false, "animation test long name"));
        m_soldierSkeleton = tools::anim::SoldierSkeletonObject();
        m_weaponSkeleton = tools::character::ViewModelSkeletonObject();
        // One pool serves three classes, so a slot must hold the largest of them. A case uses at
        // most three of the four slots: the soldier, the prop and a weapon.
        const size_t size = std::max({sizeof(CSoldierObject), sizeof(CPlayerWeaponObject), sizeof(CStaticObject)});
        ASSERT_TRUE(pool.Init(static_cast<u32>(size), 4, 0.0f));
        g_scene.Reset();

        soldier = pool.AllocateGameObject<CSoldierObject>();
        ASSERT_NE(soldier, nullptr);
        Bind(*soldier, m_soldierSkeleton, "soldier");
        soldier->Init();
        // From here on, states asked of the soldier are recorded in replay->states, where a case
        // can read them or end them by hand.
        replay = std::make_unique<ReplayChoreographer>(soldier);
        soldier->UseChoreographer(replay.get());
        g_scene.Add(*soldier);
        // 77 and 78 are the events this script records; a case that checks for a delivery has to
        // use one of them.
        ASSERT_TRUE(host->load_simple_recorder("SoldierEvents", {77, 78}));
        soldierEvents = host->start("SoldierEvents");
        soldier->SetScript(soldierEvents);
        soldierHandle.SetSceneNode(soldier);
        // The root state has no handlers, so objects running this script add nothing to the
        // deliveries.
        ASSERT_TRUE(host->load_recorder("Holder", {tools::script::RecorderMachine{0, 0, {{}}}}));
        soldierObject = host->start("Holder", nullptr, &soldierHandle);

        prop = pool.AllocateGameObject<CStaticObject>();
        ASSERT_NE(prop, nullptr);
        g_scene.Add(*prop);
        propHandle.SetSceneNode(prop);
        propObject = host->start("Holder", nullptr, &propHandle);
        // Drops whatever starting the scripts delivered, so a case counts only its own events.
        host->deliveries.clear();
    }
    void TearDown() override {
        // The soldier lets go of its script object before the pool destroys it.
        soldier->SetScript(nullptr);
        g_scene.Reset();
        pool.Shutdown();
        // The partitions are static members of the class, so they would otherwise carry over into
        // the next case.
        CSoldierObject::ResetClassPartitions();
        CPlayerWeaponObject::ResetClassPartition();
        BSUnregisterScriptRegion(g_names);
        BSUnregisterScriptRegion(g_longName);
        RowScriptTest::TearDown();
    }
    // Call this before Init, as SetUp and Weapon() do. The vector belongs to the fixture and is
    // not copied here.
    void Bind(CAnimObject& object, std::vector<u8>& skeleton, const char* name) {
        object.GetSkeletonObject().Bind(Norv::Character::SkeletonData::FromLoader(
            name, Norv::PrismLoader::LoadFromMemory(skeleton.data(), unsigned(skeleton.size()), nullptr)));
    }
    // The first-person weapon in hand, its states recorded.
    CPlayerWeaponObject* Weapon(std::unique_ptr<ReplayChoreographer>& weaponReplay) {
        // The result is null when the pool has no free slot, so callers check it before use.
        auto* weapon = pool.AllocateGameObject<CPlayerWeaponObject>();
        if (!weapon) return nullptr;
        Bind(*weapon, m_weaponSkeleton, "rifle_view");
        weapon->Init();
        weaponReplay = std::make_unique<ReplayChoreographer>(weapon);
        weapon->UseChoreographer(weaponReplay.get());
        weapon->m_bVisible = true;
        // The folder name appears twice in a state name, as directory and as file:
        // "PlayerWeapon\rifle\rifle:fire".
        weapon->SetAnimFolder("rifle");
        g_scene.Add(*weapon);
        return weapon;
    }
    // Null when nothing was asked for yet. The pointer goes into the vector, so it holds only
    // until another state is recorded.
    const ReplayChoreographer::StateRequest* Last() const {
        return replay->states.empty() ? nullptr : &replay->states.back();
    }

    std::unique_ptr<ReplayChoreographer> replay; // outlives the pool's objects
    CGameObjectFactory pool;
    CSoldierObject* soldier = nullptr;
    CStaticObject* prop = nullptr;
    BSGO_Dummy soldierHandle, propHandle;
    BSObject* soldierEvents = nullptr; // the soldier's own script: state-end events
    BSObject* soldierObject = nullptr; // a script object whose node is the soldier
    BSObject* propObject = nullptr;
    std::vector<u8> m_soldierSkeleton, m_weaponSkeleton;
};

TEST_F(AnimationRows, ScriptPartsMapToBodyHalves) {
    // Each row is the script part, the partition for a state and the partition to switch. The two
    // differ for the whole body: 1 when playing a state, 0 when switching. Numbers other than 1
    // and 2, negative ones included, count as the whole body.
    const int parts[][3] = {{1, 2, 2}, {2, 3, 3}, {0, 1, 0}, {7, 1, 0}, {-1, 1, 0}, {INT32_MIN, 1, 0}};
    for (const auto& p : parts) {
        EXPECT_EQ(SoldierStatePartitionOfScriptPart(p[0]), p[1]) << p[0];
        EXPECT_EQ(SoldierPartitionOfScriptPart(p[0]), p[2]) << p[0];
    }
}

TEST_F(AnimationRows, PartOnePlaysOnTheUpperBodyAndRaisesItsEventAtTheEnd) {
    ASSERT_TRUE(soldier->PartitionsFit());
    act("SetAnimationStateOnPartition", {w(soldierObject), w(kWave), 77, 1}, &propHandle);
    const auto* state = Last();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->name, "wave");
    EXPECT_EQ(state->partition, &CSoldierObject::s_partitionUpper);
    ASSERT_FALSE(replay->enabled.empty());
    // Playing on a half also switches that half on; the script did not have to enable it first.
    EXPECT_EQ(replay->enabled.back(), &CSoldierObject::s_partitionUpper);
    EXPECT_TRUE(host->deliveries.empty());
    // The event reaches the soldier's own script at once, without a tick, and not the prop that
    // ran the row.
    state->task->OnMessage(); // the state ends
    ASSERT_EQ(host->deliveries.size(), 1u);
    EXPECT_EQ(host->deliveries[0].object, soldierEvents);
    EXPECT_EQ(host->deliveries[0].event, 77);
}

TEST_F(AnimationRows, PartZeroPlaysOnTheWholeBodyAndSwitchesNoPartition) {
    // This row takes the soldier's node as its target, where SetAnimationStateOnPartition takes a
    // script object, and the target comes after the name and event.
    act("SetAnimationStatePartitionOnOther", {w(kIdle), 78, w(soldier), 0}, &propHandle);
    const auto* state = Last();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->name, "idle");
    EXPECT_EQ(state->partition, nullptr) << "the whole body";

    // Both logs start empty, so the checks below cover only the switching rows.
    replay->enabled.clear();
    replay->disabled.clear();
    act("EnablePartition", {w(soldierObject), 0, 1}, &propHandle);
    act("EnablePartitionOnOther", {5, 0, w(soldier)}, &propHandle);
    EXPECT_TRUE(replay->enabled.empty());
    EXPECT_TRUE(replay->disabled.empty()) << "part 0 and other parts switch nothing";
    // The two rows order their arguments differently: here target, part, flag; in the OnOther row
    // part, flag, node. A flag of 0 switches the half off.
    act("EnablePartition", {w(soldierObject), 2, 1}, &propHandle);
    EXPECT_EQ(replay->enabled, std::vector<const Partition*>{&CSoldierObject::s_partitionLower});
    act("EnablePartitionOnOther", {1, 0, w(soldier)}, &propHandle);
    EXPECT_EQ(replay->disabled, std::vector<const Partition*>{&CSoldierObject::s_partitionUpper});
}

TEST_F(AnimationRows, TargetsOfAnotherClassOrDestroyedDoNothing) {
    // This object led to the soldier while it lived. Its word is saved before it is destroyed, so
    // a row that still resolved the word would add a state.
    BSObject* dead = host->start("Holder", nullptr, &soldierHandle);
    const s32 deadWord = w(dead);
    host->destroy(dead);
    const size_t states = replay->states.size();
    // Where the target is the wrong one, the caller is the soldier, so a row that fell back to its
    // caller would be caught. Rows that act on the caller itself run from the prop or from no
    // object.
    const struct {
        const char* row;
        std::vector<scripttest::Arg> args;
        BSGO_Basic* caller;
    } cases[] = {
        {"SetAnimationState", {w(kWave), 1}, &propHandle},
        {"SetAnimationStateOnOther", {w(kWave), 1, w(prop)}, &soldierHandle},
        {"SetAnimationStateOnOther", {w(kWave), 1, 0x1234}, &soldierHandle}, // no node the scene holds
        {"SetAnimationStateOnPartition", {w(propObject), w(kWave), 1, 1}, &soldierHandle},
        {"SetAnimationStateOnPartition", {deadWord, w(kWave), 1, 1}, &soldierHandle},
        {"SetAnimationStatePartitionOnOther", {w(kWave), 1, w(prop), 1}, &soldierHandle},
        {"PlayTurnAnimation", {w(kTurn), 1, 1.0f}, &propHandle},
        {"PlayTurnAnimation", {w(kTurn), 1, 1.0f}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        act(c.row, c.args, c.caller);
    }
    EXPECT_EQ(replay->states.size(), states);
    // A refused turn must not leave its angle behind either.
    EXPECT_EQ(soldier->m_turnAngleSpecified, 0);

    // A null state name reaches the animated object, which refuses it.
    act("SetAnimationState", {0, 1}, &soldierHandle);
    EXPECT_EQ(replay->states.size(), states);

    // Starts at 1 because the rows below pass 0: a write to the soldier by mistake would show.
    soldier->m_rootMotionEnabled = 1;
    act("SetAllowAnimationTranslation", {deadWord, 0}, &propHandle);
    act("SetAllowAnimationTranslation", {w(propObject), 0}, &propHandle);
    act("SetAllowAnimationTranslation", {0, 0}, nullptr);
    EXPECT_EQ(soldier->m_rootMotionEnabled, 1);
}

TEST_F(AnimationRows, TheCallersOwnRowsTurnAdjustAndSwitch) {
    // The row does two things: it stores the angle for the soldier and asks for the state.
    act("PlayTurnAnimation", {w(kTurn), 9, 1.5f}, &soldierHandle);
    EXPECT_EQ(soldier->m_turnAngleSpecified, 1);
    EXPECT_EQ(soldier->m_specifiedTurnAngle, 1.5f);
    ASSERT_NE(Last(), nullptr);
    EXPECT_EQ(Last()->name, "turn");

    // Who 0 is the object running the script.
    act("SetAllowAnimationTranslation", {0, 0}, &soldierHandle);
    EXPECT_EQ(soldier->m_rootMotionEnabled, 0);
    // 5 is stored as 1. The previous row left 0, so the change is visible.
    act("SetAllowAnimationTranslation", {w(soldierObject), 5}, &propHandle);
    EXPECT_EQ(soldier->m_rootMotionEnabled, 1);

    // In scripts 2 means adjusting and 0 means pathing. The second row runs from the prop, so it
    // must find the soldier through its argument.
    act("SetAnimCallback", {2}, &soldierHandle);
    EXPECT_EQ(soldier->m_pendingCallback, ANIM_CALLBACK_ADJUSTING);
    act("SetAnimCallbackOnOther", {w(soldierObject), 0}, &propHandle);
    EXPECT_EQ(soldier->m_pendingCallback, ANIM_CALLBACK_PATHING);

    TriggerObject placeTrigger;
    shooter_test::FlexTrigger place(placeTrigger);
    CMatrix turned;
    turned.BuildRotZ(0.75f);
    turned.SetPos(CVector3(4.0f, 5.0f, 6.0f));
    place.SetMatrix(turned);
    // Started with a trigger and no handle, so the place can come only from the trigger's matrix.
    BSObject* placeObject = host->start("Holder", &placeTrigger);
    act("SetAnimAdjust", {w(soldierObject), w(placeObject), 1}, &propHandle);
    float x = 0.0f, y = 0.0f, yaw = 0.0f;
    // The expected angle is worked out from the rotation alone by the same Euler routine, so it
    // can be compared exactly with the soldier's. The looser check against 0.75 ties that angle to
    // the matrix built above.
    CMatrix rotation = turned;
    rotation.SetPos(CVector3(0.0f, 0.0f, 0.0f));
    rotation.ToEulerXYZ(x, y, yaw);
    EXPECT_NEAR(yaw, 0.75f, 1e-5f);
    EXPECT_EQ(soldier->m_adjustYaw, yaw) << "the third angle";
    EXPECT_EQ(soldier->m_adjustTarget.x, 4.0f);
    EXPECT_EQ(soldier->m_adjustTarget.z, 6.0f);
    // The callback was left at pathing above, so this row must have set it to adjusting itself.
    EXPECT_EQ(soldier->m_pendingCallback, ANIM_CALLBACK_ADJUSTING);

    CMatrix camera;
    camera.SetPos(CVector3(-1.0f, 2.0f, 3.0f));
    g_camera.SetTMLocalToWorld(camera);
    // The soldier's move target becomes the camera's position.
    act("DoSomethingInteresting", {}, &soldierHandle);
    EXPECT_EQ(soldier->m_hasMoveTarget, 1);
    EXPECT_EQ(soldier->m_moveTarget.x, -1.0f);
    EXPECT_EQ(soldier->m_moveTarget.z, 3.0f);

    act("SetJapanese", {0}, &soldierHandle);
    EXPECT_EQ(soldier->GetValue("Japanese"), 0.0f);
    // Nonzero values are stored as 1, so 4 reads back as 1.0.
    act("SetJapanese", {4}, &soldierHandle);
    EXPECT_EQ(soldier->GetValue("Japanese"), 1.0f);
    act("SetHeadAsRoot", {1}, &soldierHandle);
    EXPECT_EQ(soldier->m_headTransState, 1);
    act("MPSetAiming", {w(soldier), 1}, &propHandle); // a soldier is no player body: nothing
}

TEST_F(AnimationRows, HierarchyStatesGoToTheIndexedPart) {
    CHierObject root;
    RecordingPart part;
    // The root is its own root at index 0 and the part sits at index 3 beneath it; the other
    // entries used here are left empty.
    root.Init(&root, 0, 0, 0, CVector3());
    part.Init(&root, 3, 0, 0, CVector3());
    BSGO_Dummy rootHandle;
    rootHandle.SetSceneNode(&root);
    act("SetAnimationOnHierObject", {3, w(kFire), 12}, &rootHandle);
    act("SetAnimationOnHierObject", {2, w(kFire), 13}, &rootHandle);  // an empty entry
    act("SetAnimationOnHierObject", {25, w(kFire), 14}, &rootHandle); // outside the table
    // The soldier is no hierarchy, so the index has nothing to pick from.
    act("SetAnimationOnHierObject", {3, w(kFire), 15}, &soldierHandle);
    // Comparing the whole log also shows that events 13, 14 and 15 never reached the part.
    EXPECT_EQ(part.asked, std::vector<std::string>{"fire/12"});
}

TEST_F(AnimationRows, WeaponStatesAreNamedAfterTheWeaponAndPartFourIsTheMagazine) {
    std::unique_ptr<ReplayChoreographer> weaponReplay;
    CPlayerWeaponObject* weapon = Weapon(weaponReplay);
    ASSERT_NE(weapon, nullptr);
    act("PlayWeaponAnimation", {w(kFire), 21, w(weapon), 4}, &propHandle);
    ASSERT_EQ(weaponReplay->states.size(), 1u);
    EXPECT_EQ(weaponReplay->states[0].name, "PlayerWeapon\\rifle\\rifle:fire");
    EXPECT_NE(weaponReplay->states[0].partition, nullptr) << "the magazine joints";
    // These parts still play, but on the whole model. Part 1, the upper body on a soldier, has no
    // special meaning for a weapon. With the first state that makes 4.
    for (s32 part : {1, 0, 5}) {
        act("PlayWeaponAnimation", {w(kFire), 22, w(weapon), part}, &propHandle);
        EXPECT_EQ(weaponReplay->states.back().partition, nullptr) << part;
    }
    EXPECT_EQ(weaponReplay->states.size(), 4u);

    // A name past the state name's 256 bytes is reported and plays nothing.
    reports().clear();
    // The prefix takes 25 characters and the name 299, so 324 would have to fit into 256 bytes.
    act("PlayWeaponAnimation", {w(g_longName), 23, w(weapon), 0}, &propHandle);
    EXPECT_EQ(weaponReplay->states.size(), 4u);
    EXPECT_EQ(console_test::CountOf(reports(), "does not fit"), 1u) << reports();
    act("PlayWeaponAnimation", {w(kFire), 24, w(soldier), 0}, &propHandle); // no weapon
    EXPECT_EQ(weaponReplay->states.size(), 4u);

    // The name's limit: 255 characters and the terminator fit, one more does not.
    char out[256];
    // The prefix "PlayerWeapon\ab\ab:" is 19 characters long, which leaves 236 letters to reach
    // exactly 255.
    const std::string fits(255 - std::strlen("PlayerWeapon\\ab\\ab:"), 'a');
    EXPECT_TRUE(PlayerWeaponStateName("ab", fits.c_str(), out, sizeof out));
    EXPECT_EQ(std::strlen(out), 255u);
    EXPECT_FALSE(PlayerWeaponStateName("ab", (fits + "a").c_str(), out, sizeof out));
    // A name that does not fit leaves an empty string, not a cut-off one.
    EXPECT_STREQ(out, "");
    // A null folder or state name counts as empty, and the separators are still written.
    EXPECT_TRUE(PlayerWeaponStateName(nullptr, nullptr, out, sizeof out));
    EXPECT_STREQ(out, "PlayerWeapon\\\\:");
}

TEST_F(AnimationRows, TheBringInSoundIsTheWeaponsChangeSound) {
    shooter_test::SoundEventBed sounds;
    std::unique_ptr<ReplayChoreographer> weaponReplay;
    CPlayerWeaponObject* weapon = Weapon(weaponReplay);
    ASSERT_NE(weapon, nullptr);
    EXPECT_EQ(answer("PlayWeaponBringInSound", {w(weapon)}, &propHandle), 0) << "the model holds no weapon";
    WeaponProperties_struct record{};
    record.gunshotSound = 7;
    CWeapon rifle;
    rifle.m_pProperties = &record;
    // The sound depends on the weapon the model holds: the same call answered 0 before this line.
    weapon->m_pWeapon = &rifle;
    const s32 handle = answer("PlayWeaponBringInSound", {w(weapon)}, &propHandle);
    const auto sent = shooter_test::SoundEventBed::SentWith("WpnSlct_");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(handle, 0);
    // The script gets the handle of the sound that was sent, and the sound plays at the weapon's
    // node.
    EXPECT_EQ(static_cast<unsigned>(handle), sent[0].handle);
    EXPECT_EQ(sent[0].node, weapon);
    EXPECT_EQ(answer("PlayWeaponBringInSound", {w(soldier)}, &propHandle), 0) << "no weapon model";
    // The rifle is a local variable while the model lives until TearDown, so the pointer is
    // cleared before the rifle goes.
    weapon->m_pWeapon = nullptr;
}

} // namespace animation_builtins_test
