// The object and world, presentation and progress, and co-op entry built-ins through the harness:
// what reaches the profile, the hint list, the prompt queue and the hooks, and that every row leaves
// the stack as its convention says.
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsbifunc.h"
#include "source/BOT/botobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/profile.h"
#include "source/object/animobject.h"
#include "source/object/playerobject.h"
#include "source/object/staticobject.h"
#include "source/sound/soundevents.h"
#include "tests/support/sound_event_bed.h"
#include "source/system/crc.h"
#include "source/system/levelfile.h"
#include "source/UserInterface/popupmessages.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponparams.h"
#include "tests/script/object_fixture.h"
#include "tests/support/builtin_harness.h"
#include "tests/support/flex_trigger.h"
#include "tests/support/message_tables.h"
#include "tools/lfc/lfc_writer.h"

#include <bit>
#include <cstring>
#include <memory>
#include <string>

namespace world_progress_test {

using shooter_test::BuiltinHarness;
using shooter_test::FlexTrigger;

// Runs script built-ins one at a time against a small fixture world and checks the word they
// return, the stack depth they leave and what they change in global state. Arguments travel as
// 32-bit words, so a float goes in as its bit pattern and an object as the word of a script object
// started over its node. The call helper runs one built-in in a fresh harness, and ask and run
// choose the pop count for rows with and without a result. Set-up points the global settings at a
// fresh object on mission 3, and tear-down restores the globals it saved, so tests do not see each
// other's progress.
s32 fbits(float f) {
    return std::bit_cast<s32>(f);
}

// A moving node with a name and a team, as the kill messages read them.
template <typename Base> class Named : public Base {
public:
    // The index defaults to 0, so a bot built without one reports player index 0.
    Named(const char* name, int team, int index = 0) : m_name(name), m_team(team), m_index(index) {}
    const char* GetName() override { return m_name; }
    int GetTeam() override { return m_team; }
    int GetPlayerIndex() override { return m_index; }
    const char* m_name;
    int m_team, m_index;
};

// Holds the state the built-ins reach through globals: settings, cheats, hints, hooks and the
// weapon set. A test that sets one of the hooks or the weapon set can leave it in place, because
// TearDown clears them even when an assertion ends the test early.
class WorldProgress : public scripttest::ObjectTest {
public:
    // The typewriter has its row (besides every event alias).
    shooter_test::SoundEventBed sounds{{GetStringCRC("Typewriter")}};
    // The base set-up comes first because the script host used below belongs to it. The fresh
    // settings are installed before the mission is chosen, so mission 3, level 1 is the current
    // one for the tests that check bit 3 of the profile.
    void SetUp() override {
        ObjectTest::SetUp();
        m_settings = std::make_unique<SCoreGameSettings>();
        m_settings->TotalReset();
        m_previousData = g_GameSettings.Data();
        g_GameSettings.SetData(m_settings.get());
        g_GameSettings.SetCurrentMissionAndLevel(3, 1);
        m_coop = g_bCoopMultiplayer;
        m_teamDM = g_bTeamDM;
        g_cheats.Reset();
        g_numHints = 0;
        g_lastHintDisplayed = 0;
        shooter_test::SoundEventBed::Sent().clear();
        ASSERT_NE(g_pPopUpMessageHandler, nullptr);
        // Static, so the table files are built once, on the first set-up, and loaded into the
        // handler for each test. The fragments carry their own spaces because messages are joined
        // from them: "Alice", " was killed", " with " and "SCRIPT GUN" make one line.
        static const shooter_test::MessageTableFiles table({{273, "", "NO HINTS"},
                                                            {11, "", "HINT 11"},
                                                            {12, "", "HINT 12"},
                                                            {13, "", "HINT 13"},
                                                            {1065, "", " killed you"},
                                                            {1066, "", " was killed"},
                                                            {1067, "", " with "},
                                                            {1069, "", "Team kill by "},
                                                            {1070, "", "You killed teammate "},
                                                            {1071, "", " with "},
                                                            {1072, "", "SUICIDE"},
                                                            {218, "", "SCRIPT GUN"},
                                                            {1099, "", ""}});
        table.LoadInto(g_pPopUpMessageHandler->m_userMessageTable);
        // The one program that the script objects of these tests are started from, m_self
        // included.
        ASSERT_TRUE(host->load_recorder("WorldSelf", {tools::script::RecorderMachine{0, 0, {{}}}}));
        m_flex = std::make_unique<FlexTrigger>(m_trigger);
        m_self = host->start("WorldSelf", &m_trigger);
        ASSERT_NE(m_self, nullptr);
        // Drops whatever set-up reported, so prompts() begins empty in the test body.
        reports().clear();
    }
    // The previous settings go back while m_settings still exists, since it is freed only with the
    // fixture and the global must not be left pointing at it. The weapon set pointer is cleared
    // for the same reason: it points into a table that is local to one test.
    void TearDown() override {
        g_pMultiplayerWeaponSet = nullptr;
        g_BSProgramHooks = SBSProgramHooks();
        g_BSAnimTextureHooks = SBSAnimTextureHooks();
        g_bCoopMultiplayer = m_coop;
        g_bTeamDM = m_teamDM;
        g_cheats.Reset();
        g_numHints = 0;
        g_GameSettings.SetData(m_previousData);
        ObjectTest::TearDown();
    }
    // Calls `f` with `pop` as its row's P; the result word, or 0 when the call left none.
    s32 call(BSBuiltInFunction f, const std::vector<s32>& args, s16 pop, BSObject* self = nullptr,
             void* node = nullptr, long long* depth = nullptr) {
        // A new harness for each call, so the depth counts only the words this call left.
        BuiltinHarness h;
        // The depth afterwards is the argument count less `pop`. Four arguments with a pop of 3
        // leave one word, and that word is where a result is found.
        EXPECT_TRUE(h.call(f, args, pop, static_cast<s16>(args.size()), self ? self : m_self, node));
        if (depth) *depth = h.depth();
        // A returned 0 can mean a result of 0 or an empty stack; tests that must tell them apart
        // pass `depth`.
        return h.depth() > 0 ? h.result() : 0;
    }
    // A built-in with a result pops one word less than it reads.
    s32 ask(BSBuiltInFunction f, const std::vector<s32>& args, BSObject* self = nullptr, void* node = nullptr) {
        // Needs at least one argument, since an empty list would give a pop count of -1. Built-ins
        // that use no argument are therefore asked with a dummy {0}, which the result replaces.
        return call(f, args, static_cast<s16>(args.size() - 1), self, node);
    }
    void run(BSBuiltInFunction f, const std::vector<s32>& args, BSObject* self = nullptr, void* node = nullptr) {
        // Pops as many words as were pushed, so nothing remains; an empty list is fine here.
        call(f, args, static_cast<s16>(args.size()), self, node);
    }
    SPlayerProfile& profile() { return *g_GameSettings.GetProfile(0); }
    // The texts handed to the pop-up handler since the reports were last cleared.
    static std::vector<std::string> prompts() { return shooter_test::PromptTexts(reports()); }
    // A script object whose game object's node is `node`.
    BSObject* object_on(ISceneNode* node) {
        // The fixture keeps the holder because the script object is started on a raw pointer to
        // it. Each holder is allocated separately, so its address stays the same when the vector
        // grows.
        m_holders.push_back(std::make_unique<BSGO_Dummy>());
        m_holders.back()->SetSceneNode(node);
        return host->start("WorldSelf", nullptr, m_holders.back().get());
    }

    std::unique_ptr<SCoreGameSettings> m_settings;
    // The settings that were installed before the test; TearDown puts them back.
    SCoreGameSettings* m_previousData = nullptr;
    int m_coop = 0, m_teamDM = 0;
    // Declared before m_flex, which is built on it, so it is destroyed after it.
    TriggerObject m_trigger;
    std::unique_ptr<FlexTrigger> m_flex;
    BSObject* m_self = nullptr;
    std::vector<std::unique_ptr<BSGO_Dummy>> m_holders;
};

// --- object and world ------------------------------------------------------------------------------

// The stage goes to the development host's validation files; this program's file service has no
// such host and refuses the open, so nothing is written and only the argument is taken.
TEST_F(WorldProgress, AValidationStageIsWrittenOnlyWhereTheFileServiceOpensTheFile) {
    for (const s32 stage : {3, -1}) {
        // Starts at a value the call cannot leave, so the check fails if the depth is not written.
        // One word in and one popped gives 0.
        long long depth = -1;
        call(BIFunc_ValidationBuild, {stage}, 1, nullptr, nullptr, &depth);
        EXPECT_EQ(depth, 0) << stage;
    }
}

// Stores raw words under typed fields and reads them back by the key of the field name. The
// declared type decides how a word is returned: strings and floats come back bit for bit, while a
// bool is reduced to 0 or 1, so a stored 7 reads as 1. A type that cannot be read gives 0 even
// though 99 is stored.
TEST_F(WorldProgress, FlexiblePropertiesReadByTypeAndAlwaysLeaveOneWord) {
    static const char text[] = "door";
    const u32 textWord = scripttest::word(text);
    const struct {
        const char* field;
        s32 type;
        u32 stored;
        s32 expected;
    } cases[] = {
        {"count", FLEX_INT, 42, 42},
        {"mode", FLEX_ENUM, 3, 3},
        {"label", FLEX_STRING, textWord, static_cast<s32>(textWord)},
        {"file", FLEX_FILENAME, textWord, static_cast<s32>(textWord)},
        {"s9", FLEX_STRING9, textWord, static_cast<s32>(textWord)},
        {"s10", FLEX_STRING10, textWord, static_cast<s32>(textWord)},
        {"speed", FLEX_FLOAT, std::bit_cast<u32>(2.5f), fbits(2.5f)},
        {"open", FLEX_BOOL, 7, 1},
        {"closed", FLEX_BOOL, 0, 0},
        {"odd", 3, 99, 0},  // no readable type
        {"big", 11, 99, 0}, // past the last type
    };
    for (const auto& c : cases) m_flex->SetTyped(c.field, c.type, c.stored);
    m_flex->SetList("targets", {5, 6});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        long long depth = 0;
        // The pop count is 0 because the single argument word is overwritten by the result, which
        // leaves a depth of 1.
        EXPECT_EQ(call(BIFunc_GetFlexProperty, {FlexPropKey(c.field)}, 0, nullptr, nullptr, &depth), c.expected);
        EXPECT_EQ(depth, 1);
    }
    // A list is returned as the address of its words, not as a value. The first word is the
    // element count, so {5, 6} starts with 2.
    const u32 list = static_cast<u32>(ask(BIFunc_GetFlexProperty, {FlexPropKey("targets")}));
    const u32* words = FlexProp(m_trigger.Flex()).GetList(FlexPropKey("targets"));
    EXPECT_EQ(ptr32<const u32>(words).word(), list) << "the list's address";
    EXPECT_EQ(words[0], 2u);
    long long depth = 0;
    EXPECT_EQ(call(BIFunc_GetFlexProperty, {FlexPropKey("absent")}, 0, nullptr, nullptr, &depth), 0);
    EXPECT_EQ(depth, 1) << "an absent field still leaves its word";
}

// Builds a weapon set in memory, loads it and looks up pickup keys by index. In these cases index
// 0 takes field 1, or field 8 when the alternative is asked for, and indices 1 and 2 take the
// first and second values of field 2. Health kinds read field 10, where only kind 1 finds a key.
TEST_F(WorldProgress, PickupsChooseFromTheWeaponSetAndOutOfRangeValuesChooseNothing) {
    std::vector<tools::lfc::Field> fields(11, tools::lfc::Field::Int(0));
    fields[1] = tools::lfc::Field::Ints({0x1001});
    fields[2] = tools::lfc::Field::Ints({0x2001, 0x2002, 0x2003});
    fields[8] = tools::lfc::Field::Ints({0x8001});
    fields[10] = tools::lfc::Field::Ints({0xA001, 0});
    std::vector<uint8_t> bytes = tools::lfc::write({{TLT_RES_WEAPON_SET, fields}});
    // Rounds the size up to whole words, so 10 bytes would need 3 words. A vector of u32 also
    // gives the loader a word-aligned image, and it must stay alive as long as the table is used.
    std::vector<u32> image((bytes.size() + 3) / 4);
    std::memcpy(image.data(), bytes.data(), bytes.size());
    LevelFileTable table;
    ASSERT_TRUE(LevelFile_Load(image.data(), static_cast<u32>(bytes.size()), "weapon set", &table));

    int powerup = -1;
    EXPECT_EQ(MPRankedPickupKey(2, true, &powerup), 0u) << "no set loaded";
    EXPECT_EQ(MPHealthPickupKey(1), 0u);
    // From here the lookups find a set; the calls above show that without one the key is 0.
    g_pMultiplayerWeaponSet = table.begin;
    const struct {
        int index;
        bool alternative;
        u32 key;
        int powerup;
    } cases[] = {{2, true, 0x2002, 3}, {1, false, 0x2001, 3}, {0, true, 0x8001, 2}, {0, false, 0x1001, 3},
                 {4, false, 0, 3},     {-3, false, 0, 3}};
    // The same powerup variable is reused over the cases, so their order matters: {0, true} leaves
    // 2 and the following {0, false} has to write 3 again. Field 2 has three values, so 4 and -3
    // find no key.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(MPRankedPickupKey(c.index, c.alternative, &powerup), c.key);
        EXPECT_EQ(powerup, c.powerup);
    }
    EXPECT_EQ(MPHealthPickupKey(1), 0xA001u);
    // INT_MIN is the value from which subtracting one would overflow, so it tests the range check
    // at its extreme.
    EXPECT_EQ(MPHealthPickupKey(INT_MIN), 0u) << "a kind that names no value";
    EXPECT_EQ(MPRankedPickupKey(INT_MIN, false, &powerup), 0u) << "an index that names no value";
    for (int kind : {0, 2, 3, -1}) EXPECT_EQ(MPHealthPickupKey(kind), 0u) << kind;
}

// Covers plain lookup helpers that are called directly, without the harness.
TEST_F(WorldProgress, LookupsTranslateScriptValues) {
    // The position in the array is the script type and the second argument is 3. Type 1 depends on
    // that argument: 3 gives 7, 1 gives 5 and 2 gives 2. Types outside the table give -1.
    const int byType[] = {-1, 7, 0, 15, 17, 16, 19, 18, 20, 24, 26, 28, 27, 1, -1};
    for (int type = 0; type < 15; type++) EXPECT_EQ(GetCollisionIDFromScriptCollisionType(type, 3), byType[type]) << type;
    EXPECT_EQ(GetCollisionIDFromScriptCollisionType(1, 1), 5);
    EXPECT_EQ(GetCollisionIDFromScriptCollisionType(1, 2), 2);
    EXPECT_EQ(GetCollisionIDFromScriptCollisionType(-5, 1), -1);
    // The one-argument form answers differently: type 0 gives 1 here but -1 with a second argument
    // of 3.
    EXPECT_EQ(GetCollisionIDFromScriptCollisionType(0), 1);
    EXPECT_EQ(GetCollisionIDFromScriptCollisionType(2), 21);
    EXPECT_EQ(GetCollisionIDFromScriptCollisionType(1), -1);

    int a = 11, b = 12, c = 13, d = 14;
    // Selector 2 leaves all four outputs as they were, so callers must set them beforehand;
    // selector 16 overwrites all four.
    GetAEMSStructureValues(2, &a, &b, &c, &d);
    EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{11, 12, 13, 14}));
    GetAEMSStructureValues(16, &a, &b, &c, &d);
    EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{3, 2, 1, 24}));

    CWeapon weapon;
    WeaponProperties_struct params{};
    params.clipSize = 8;
    params.maxRounds = 90;
    weapon.m_pProperties = &params;
    // The loaded count 2, the reserve 30, the capacity 8 and the maximum 90 all differ, so a
    // helper that read the wrong one would be caught.
    weapon.SetAmmo(2, 30);
    EXPECT_EQ(GetWeaponInfoHelper(&weapon, 0), 30) << "the reserve rounds";
    EXPECT_EQ(GetWeaponInfoHelper(&weapon, 1), 8) << "the clip capacity";
    EXPECT_EQ(GetWeaponInfoHelper(&weapon, 2), -1);
    EXPECT_EQ(GetWeaponInfoHelper(nullptr, 0), -1);
}

// Asks for the weapon kind first with no weapon, then with one in the current slot, then with
// object word 0, which stands for no soldier. The answer -1 covers both failures, so a script
// cannot tell them apart.
TEST_F(WorldProgress, TheCurrentWeaponOfAnEmptyHandIsMinusOne) {
    CSoldierObject soldier;
    BSObject* script = object_on(&soldier);
    EXPECT_EQ(ask(BIFunc_Soldier_GetCurrentWeapon, {static_cast<s32>(scripttest::word(script))}), -1);
    CWeapon weapon;
    weapon.m_weaponKind = 6;
    soldier.m_weapons[0] = &weapon;
    soldier.m_currentWeapon = 0;
    EXPECT_EQ(ask(BIFunc_Soldier_GetCurrentWeapon, {static_cast<s32>(scripttest::word(script))}), 6);
    EXPECT_EQ(ask(BIFunc_Soldier_GetCurrentWeapon, {0}), -1) << "no soldier";
}

TEST_F(WorldProgress, SoldierRowsReadAndSwitchTheSoldiersWeaponsAndParts) {
    CSoldierObject soldier;
    const s32 me = static_cast<s32>(scripttest::word(object_on(&soldier)));
    CStaticObject prop;
    // A valid script object whose node is a static prop, used to show that the soldier rows check
    // the node's type and not only that the object exists.
    const s32 notASoldier = static_cast<s32>(scripttest::word(object_on(&prop)));
    WeaponProperties_struct params{};
    CWeapon rifle, pistol;
    rifle.m_pProperties = pistol.m_pProperties = &params;
    rifle.m_weaponKind = 3;
    // 0x10005 with its high half dropped is 5, which is the type expected for slot 2 below.
    pistol.m_weaponKind = 0x10005; // the type id is the kind's low 16 bits
    soldier.m_weapons[0] = &rifle;
    soldier.m_weapons[2] = &pistol;

    // Slot 1 is empty, 4 and -1 are no slots, and the last two rows have no soldier; all of them
    // answer -1 and still leave one word.
    const struct {
        s32 object, slot, type;
    } types[] = {{me, 0, 3}, {me, 2, 5}, {me, 1, -1}, {me, 4, -1}, {me, -1, -1}, {0, 0, -1}, {notASoldier, 0, -1}};
    for (const auto& c : types) {
        long long depth = 0;
        EXPECT_EQ(call(BIFunc_Soldier_GetWeaponType, {c.object, c.slot}, 1, nullptr, nullptr, &depth), c.type)
            << c.slot;
        EXPECT_EQ(depth, 1);
    }

    run(BIFunc_Soldier_SetCurrentWeapon, {me, 2});
    EXPECT_EQ(soldier.m_currentWeapon, 2);
    // A switch that cannot be made leaves the current slot alone, so it is still 2 after this call
    // and the next.
    run(BIFunc_Soldier_SetCurrentWeapon, {me, 9}); // no such slot
    run(BIFunc_Soldier_SetCurrentWeapon, {notASoldier, 0});
    EXPECT_EQ(soldier.m_currentWeapon, 2);
    EXPECT_EQ(ask(BIFunc_Soldier_GetCurrentWeapon, {me}), 5);

    // The locomotion record's address; none for what is no soldier.
    EXPECT_EQ(static_cast<u32>(ask(BIFunc_Soldier_GetLocomotionInfo, {me})),
              ptr32<const CSoldierObject::SLocomotionInfo>(&soldier.GetLocomotionInfo()).word());
    EXPECT_EQ(ask(BIFunc_Soldier_GetLocomotionInfo, {notASoldier}), 0);

    // Parts 1 and 2 are the upper and lower body; anything else the whole body, which is ignored.
    const int parts[][2] = {{1, 2}, {2, 3}, {7, 0}, {0, 0}, {-1, 0}};
    for (const auto& p : parts) EXPECT_EQ(SoldierPartitionOfScriptPart(p[0]), p[1]) << p[0];
    // Both rows take the soldier and the part and return nothing, so popping two words must empty
    // the stack, also for part 7.
    for (BSBuiltInFunction f : {BIFunc_Soldier_EnableSkeletalPartition, BIFunc_Soldier_DisableSkeletalPartition})
        for (s32 part : {1, 2, 7}) {
            long long depth = 1;
            call(f, {me, part}, 2, nullptr, nullptr, &depth);
            EXPECT_EQ(depth, 0) << part;
        }

    // Outside a level's world no soldier is in another compartment; the caller must be a soldier.
    EXPECT_EQ(ask(BIFunc_IsInAnyOtherCompartment, {3}, nullptr, &soldier), 0);
    EXPECT_EQ(ask(BIFunc_IsInAnyOtherCompartment, {3}, nullptr, &prop), 0);
    // All eight arguments must be popped even though the object is not a soldier and no impact can
    // be made for it.
    long long depth = 1;
    call(BIFunc_Soldier_CreateImpact, {notASoldier, fbits(2.0f), 0, 0, 0, 0, fbits(50.0f), 0}, 8, nullptr, nullptr,
         &depth);
    EXPECT_EQ(depth, 0);
    // The weapons are declared after the soldier and so are destroyed before it; the slots are
    // emptied while the weapons still exist.
    soldier.m_weapons[0] = soldier.m_weapons[2] = nullptr;
}

// The speed comes back as the bits of a float, so 2.5f is compared through fbits. A player without
// a body, a node that is not a player and a missing node all give 0, which is also the pattern of
// 0.0f.
TEST_F(WorldProgress, ThePlayersVelocityIsItsBodysLocomotionSpeed) {
    CPlayerObject player;
    CAnimatedPlayer body;
    body.SetFlocoParams(2.5f, 3);
    EXPECT_EQ(ask(BIFunc_MPGetPlayerVelocity, {0}, nullptr, &player), 0) << "no body";
    player.m_pAnimatedPlayer = &body;
    EXPECT_EQ(ask(BIFunc_MPGetPlayerVelocity, {0}, nullptr, &player), fbits(2.5f));
    CSoldierObject notAPlayer;
    EXPECT_EQ(ask(BIFunc_MPGetPlayerVelocity, {0}, nullptr, &notAPlayer), 0);
    EXPECT_EQ(ask(BIFunc_MPGetPlayerVelocity, {0}), 0) << "no caller node";
}

// Sends the caller's body to a nav point. The failing calls come first, while the body is still at
// the origin, so that a wrong move would show in the position.
TEST_F(WorldProgress, TheMachineGunLocationMovesOnlyAPlayersBody) {
    TriggerObject navTrigger;
    FlexTrigger nav(navTrigger);
    nav.SetPosition(CVector3(4.0f, 5.0f, 6.0f));
    BSObject* navPoint = host->start("WorldSelf", &navTrigger);
    const s32 navWord = static_cast<s32>(scripttest::word(navPoint));
    CPlayerObject player;
    CAnimatedPlayer body;
    // The body starts turned by one radian, which lets the test see whether the rotation is
    // replaced or kept. Being a pure rotation, it leaves the position at zero.
    CMatrix turned;
    turned.BuildRotZ(1.0f);
    body.SetTMLocalToWorld(turned);

    run(BIFunc_SetMMGLocation, {navWord}, nullptr, &player); // no body: nothing
    EXPECT_EQ(ask(BIFunc_MPGetPlayerBody, {0}, nullptr, &player), 0);
    player.m_pAnimatedPlayer = &body;
    CSoldierObject notAPlayer;
    run(BIFunc_SetMMGLocation, {navWord}, nullptr, &notAPlayer);
    run(BIFunc_SetMMGLocation, {0}, nullptr, &player);
    CVector3 at;
    body.GetPosition(at);
    EXPECT_EQ(at.x, 0.0f) << "neither a player nor a nav point moves nothing";
    run(BIFunc_SetMMGLocation, {navWord}, nullptr, &player);
    body.GetPosition(at);
    EXPECT_EQ(at.x, 4.0f);
    EXPECT_EQ(at.z, 6.0f);
    CMatrix pure;
    // If the old rotation survived, the right vector's x would be about 0.54, the cosine of one
    // radian, instead of the 1 of a pure translation.
    pure.BuildTrans(CVector3(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(body.m_tmLocalToWorld.GetRight().x, pure.GetRight().x) << "a pure translation";
    EXPECT_EQ(body.m_tmLocalToWorld.GetRight().y, pure.GetRight().y);
}

// --- presentation and progress ---------------------------------------------------------------------

TEST_F(WorldProgress, AnimatedTexturesAreKeyedByTheLowerCaseNameAndKeyZeroDoesNothing) {
    static char upper[] = "Water_FALLS";
    static char lower[] = "water_falls";
    // The size includes the terminating zero, 12 bytes for the 11 characters. Both buffers are
    // unregistered once the keys have been read.
    ASSERT_TRUE(BSRegisterScriptRegion(upper, sizeof upper, false, "name"));
    ASSERT_TRUE(BSRegisterScriptRegion(lower, sizeof lower, false, "name"));
    const s32 key = ask(BIFunc_GetAnimatedTextureCRC, {static_cast<s32>(scripttest::word(upper))});
    EXPECT_EQ(key, ask(BIFunc_GetAnimatedTextureCRC, {static_cast<s32>(scripttest::word(lower))}));
    EXPECT_EQ(static_cast<u32>(key), GetStringCRC("water_falls"));
    BSUnregisterScriptRegion(upper);
    BSUnregisterScriptRegion(lower);

    // Static because the hook below is a lambda without captures, which can reach only objects of
    // static duration. It is cleared first since it outlives a single run of the test.
    static std::vector<std::pair<u32, char>> inits;
    inits.clear();
    g_BSAnimTextureHooks.init = [](u32 k, char state, float) { inits.push_back({k, state}); };
    // State 9 has no letter and is passed on as '-', state 4 becomes 'o', and key 0 never reaches
    // the hook, so three calls record two entries.
    run(BIFunc_InitializeAnimatedTexture, {key, 9, fbits(1.0f)});
    run(BIFunc_InitializeAnimatedTexture, {key, 4, fbits(1.0f)});
    run(BIFunc_InitializeAnimatedTexture, {0, 1, fbits(1.0f)});
    ASSERT_EQ(inits.size(), 2u);
    EXPECT_EQ(inits[0].second, '-');
    EXPECT_EQ(inits[1].second, 'o');
    EXPECT_EQ(inits[0].first, static_cast<u32>(key));
}

// Replay numbers wrap at 64 and only some of the results own a bit: 40, 63 (from -1) and 35 (from
// 99) change nothing, while 3 sets bit 3. Film canisters are recorded under the current mission
// instead of a number given by the script.
TEST_F(WorldProgress, ReplayItemsAndCanistersUseDefinedBitsOfTheProfile) {
    run(BIFunc_AddReplayItem, {40});
    run(BIFunc_AddReplayItem, {-1}); // 63: no bit
    EXPECT_EQ(profile().replayItems, 0u);
    run(BIFunc_AddReplayItem, {35 + 64}); // 35: no bit either
    EXPECT_EQ(profile().replayItems, 0u);
    run(BIFunc_AddReplayItem, {3});
    EXPECT_EQ(profile().replayItems, 1u << 3);
    // 67 wraps to 3, so asking wraps just as adding does.
    EXPECT_EQ(ask(BIFunc_HasReplayItem, {3 + 64}), 1);
    EXPECT_EQ(ask(BIFunc_HasReplayItem, {4}), 0);

    // Item 0 opens the rest: after it, numbers that were never added are reported as held, even
    // 40, which has no bit of its own. Number 7 is the exception and depends on the citation of
    // mission 3.
    run(BIFunc_AddReplayItem, {0});
    for (int n : {1, 5, 20, 31, 40, -2}) EXPECT_EQ(ask(BIFunc_HasReplayItem, {n}), 1) << n;
    EXPECT_EQ(ask(BIFunc_HasReplayItem, {7}), 0) << "7 asks for the mission's citation";
    g_GameSettings.AddCitation(3);
    EXPECT_EQ(ask(BIFunc_HasReplayItem, {7}), 1);

    // The first argument is 0, yet bit 3 is set, because the mission comes from the settings. The
    // three kinds together reach both canister fields.
    run(BIFunc_AddFilmCanister, {0, 0});
    run(BIFunc_AddFilmCanister, {0, 1});
    run(BIFunc_AddFilmCanister, {0, 2});
    EXPECT_EQ(profile().interviewCanisters, 1u << 3);
    EXPECT_EQ(profile().animaticCanisters, 1u << 3);
    EXPECT_EQ(ask(BIFunc_HasFilmCanister, {3, 0}), 1);
    // Kind 1 answers 0 although bit 3 is set in both fields, whereas kind 5 on the next line
    // answers 1.
    EXPECT_EQ(ask(BIFunc_HasFilmCanister, {3, 1}), 0);
    EXPECT_EQ(ask(BIFunc_HasFilmCanister, {3 + 64, 5}), 1);
    EXPECT_EQ(ask(BIFunc_HasAnyFilmCanister, {0}), 1);

    g_GameSettings.SetCurrentMissionAndLevel(11, 1);
    run(BIFunc_AddFilmCanister, {0, 0});
    EXPECT_EQ(profile().interviewCanisters, 1u << 3) << "mission 11 records nothing";
    // Mission 3 still has its bits, so this answer depends on the current mission.
    EXPECT_EQ(ask(BIFunc_HasAnyFilmCanister, {0}), 0);
    // Number 45 is above 31 and is lowered to 31, so it finds this bit. The wrap by 64 comes
    // before the cap: 67 became 3 above, not 31.
    profile().interviewCanisters = 1u << 31;
    EXPECT_EQ(ask(BIFunc_HasFilmCanister, {45, 0}), 1) << "capped at 31";

    run(BIFunc_GiveCheatNumber, {5});
    EXPECT_TRUE(g_GameSettings.HasCheat(5));
}

// Follows the hint list through its limits: empty, full at 20 entries, with duplicates, and with a
// last shown index that no longer fits the count.
TEST_F(WorldProgress, TheHintListReplacesTheLastShownAndRemovesTheFirstOccurrence) {
    // Empty: message 273, and still the typewriter.
    EXPECT_EQ(DisplayHint(), 1);
    EXPECT_EQ(prompts().back(), "NO HINTS");
    ASSERT_EQ(shooter_test::SoundEventBed::Sent().size(), 1u);
    EXPECT_EQ(shooter_test::SoundEventBed::Sent()[0].crc, GetStringCRC("Typewriter"));
    EXPECT_NE(shooter_test::SoundEventBed::Sent()[0].handle, 0u) << "the typewriter plays";

    // Fills the list with ids 100 to 119. Id 0 is not a hint and is not added.
    for (int i = 0; i < 20; i++) run(BIFunc_AddTriggeredHint, {100 + i});
    run(BIFunc_AddTriggeredHint, {0});
    EXPECT_EQ(g_numHints, 20);
    // Slot 4 holds 104 at this point; the full list gives up that slot and keeps its count.
    g_lastHintDisplayed = 4;
    run(BIFunc_AddTriggeredHint, {11});
    EXPECT_EQ(g_numHints, 20);
    EXPECT_EQ(g_CurrentHintPrompts[4], 11) << "the 21st replaces the one shown last";

    // A duplicate: only its first occurrence goes.
    g_numHints = 0;
    for (int id : {12, 13, 12}) run(BIFunc_AddTriggeredHint, {id});
    // {12, 13, 12} loses its first entry and closes up to {13, 12}; removing 99, which is absent,
    // changes nothing.
    run(BIFunc_RemoveTriggeredHint, {12});
    run(BIFunc_RemoveTriggeredHint, {99});
    ASSERT_EQ(g_numHints, 2);
    EXPECT_EQ(g_CurrentHintPrompts[0], 13);
    EXPECT_EQ(g_CurrentHintPrompts[1], 12);

    // The last shown index past the end after a removal: the next display wraps to the first.
    g_lastHintDisplayed = 4;
    // The index after 4 is 5, beyond the two hints left, so display starts again at slot 0. The
    // next calls show slot 1 and then slot 0 again.
    DisplayHint();
    EXPECT_EQ(g_lastHintDisplayed, 0);
    EXPECT_EQ(prompts().back(), "HINT 13");
    DisplayHint();
    EXPECT_EQ(prompts().back(), "HINT 12");
    DisplayHint();
    EXPECT_EQ(prompts().back(), "HINT 13");
}

// The script that runs the row belongs to the killer and the first argument names the victim.
// Alice and Carol share team 0, which matters only when team play is switched on.
TEST_F(WorldProgress, KillMessagesGoToThePlayersInTheirRoles) {
    Named<CPlayerObject> alice("Alice", 0, 0), bob("Bob", 1, 1), carol("Carol", 0, 2);
    alice.m_viewportIndex = 0, bob.m_viewportIndex = 1, carol.m_viewportIndex = 2;
    Named<CBotObject> bot("Bot", 1);
    BSObject* aliceScript = object_on(&alice);
    BSObject* bobScript = object_on(&bob);
    BSObject* carolScript = object_on(&carol);
    BSObject* botScript = object_on(&bot);
    const s32 aliceWord = static_cast<s32>(scripttest::word(aliceScript));
    const s32 carolWord = static_cast<s32>(scripttest::word(carolScript));

    g_bInMultiplayerMode = 0;
    run(BIFunc_UpdateFragCount, {aliceWord, 21}, bobScript);
    EXPECT_TRUE(prompts().empty()) << "only in multiplayer";

    g_bInMultiplayerMode = 1;
    g_bTeamDM = 0;
    g_bMPEndLevel = 0;
    m_settings->killLimit = 0;
    // The kill counts for the killer and against the victim.
    run(BIFunc_UpdateFragCount, {aliceWord, 21}, bobScript);
    // The statistics are indexed by player: Bob is 1 and Alice is 0.
    EXPECT_EQ(m_settings->dmStats[1].kills, 1);
    EXPECT_EQ(m_settings->dmStats[0].deaths, 1);
    EXPECT_EQ(m_settings->dmStats[0].kills, 0);
    // Bullet type 21 has a weapon name in the message table and type 10 has none, so the " with "
    // part is left out for it. The suicide case passes victim word 0 and expects a single message.
    // The last word matches no object: both arguments are still popped, but no text is sent.
    const struct {
        const char* what;
        BSObject* killer;
        s32 victim;
        int bullet;
        int teamDM;
        std::vector<std::string> texts; // victim's first
    } cases[] = {
        {"free for all", bobScript, aliceWord, 21, 0, {"Bob killed you", "Alice was killed with SCRIPT GUN"}},
        {"no weapon name", bobScript, aliceWord, 10, 0, {"Bob killed you", "Alice was killed"}},
        {"a bot messages only the victim", botScript, aliceWord, 21, 0, {"Bot killed you"}},
        {"suicide", aliceScript, 0, 21, 0, {"SUICIDE"}},
        {"team kill", aliceScript, carolWord, 21, 1,
         {"Team kill by Alice", "You killed teammate Carol with SCRIPT GUN"}},
        {"a victim that is gone", bobScript, 0x7FFF0000, 21, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the comparison also catches extra messages and a wrong order.
        reports().clear();
        g_bTeamDM = c.teamDM;
        long long depth = -1;
        call(BIFunc_UpdateFragCount, {c.victim, c.bullet}, 2, c.killer, nullptr, &depth);
        EXPECT_EQ(depth, 0);
        EXPECT_EQ(prompts(), c.texts);
    }
}

TEST_F(WorldProgress, WeaponPromptsAndStateLetters) {
    // An id of -1 means the type has no prompt, as type 10 does in the kill messages.
    const std::pair<int, int> prompts[] = {{0, 189}, {7, 188}, {10, -1}, {25, 1068}, {26, -1},
                                           {28, -1}, {31, 225}, {32, -1}, {-1, -1}};
    for (auto [type, id] : prompts) EXPECT_EQ(GetMPWeaponPrompt(type), id) << type;
    // States 1 to 6 form three pairs, upper case for the odd number and lower case for the even
    // one; 0 and 7 lie outside and give '-'.
    EXPECT_EQ(std::string({AnimTextureStateLetter(1), AnimTextureStateLetter(2), AnimTextureStateLetter(3),
                           AnimTextureStateLetter(4), AnimTextureStateLetter(5), AnimTextureStateLetter(6),
                           AnimTextureStateLetter(0), AnimTextureStateLetter(7)}),
              "LlOoPp--");
}

// --- co-op and bot entry points --------------------------------------------------------------------

TEST_F(WorldProgress, EveryCoopEntryPointPopsItsRowAndLeavesItsDefault) {
    // One expected table row. `value` counts only when `result` is set; rows without a result are
    // checked by depth alone.
    struct Row {
        const char* name;
        BSBuiltInFunction f;
        bool result;
        s32 value;
    };
    std::vector<Row> rows;
// The lists expand each entry through these macros, so the text that is hashed and the function
// that is called come from the same token and cannot drift apart.
#define WP_POP(name) rows.push_back({#name, BIFunc_##name, false, 0});
#define WP_ZERO(name) rows.push_back({#name, BIFunc_##name, true, 0});
#define WP_MINUS(name) rows.push_back({#name, BIFunc_##name, true, -1});
    BS_COOP_POP_ONLY(WP_POP)
    BS_COOP_ZERO(WP_ZERO)
    BS_COOP_MINUS_ONE(WP_MINUS)
#undef WP_POP
#undef WP_ZERO
#undef WP_MINUS
    rows.push_back({"GetDistanceBetweenPlayers", BIFunc_GetDistanceBetweenPlayers, true, fbits(0.0f)});
    rows.push_back({"BotDeath", BIFunc_BotDeath, false, 0});
    rows.push_back({"BotDoneReloading", BIFunc_BotDoneReloading, false, 0});
    rows.push_back({"RegisterMovie", BIFunc_RegisterMovie, false, 0});
    rows.push_back({"InCoop", BIFunc_InCoop, true, 0});
    // Five rows are added by hand, so the three lists supply 54. A change to those lists must
    // change this number too.
    EXPECT_EQ(rows.size(), 59u);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The table binds the name to this function.
        const std::string upper = [&] {
            std::string s = r.name;
            // The cast to unsigned char keeps toupper within its defined range when char is
            // signed.
            for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            return s;
        }();
        EXPECT_EQ(BSBifuncFind(GetStringCRC(upper.c_str())), r.f);
        // Four words go in, so a pop of 3 leaves one and a pop of 0 leaves four. The result is
        // compared only in the first case.
        for (int p : {0, 3}) {
            long long depth = -1;
            const s32 got = call(r.f, {7, 7, 7, 7}, static_cast<s16>(p), nullptr, nullptr, &depth);
            EXPECT_EQ(depth, 4 - p);
            if (r.result && p > 0) {
                EXPECT_EQ(got, r.value);
            }
        }
    }
}

// InCoop answers for the co-op flag alone; multiplayer by itself gives 0. The bot rows take the
// bot from the caller's node, take no arguments and do nothing for a soldier or a missing node.
TEST_F(WorldProgress, InCoopReadsTheModeFlagAndBotRowsNeedABot) {
    m_settings->modeFlags = 0;
    EXPECT_EQ(ask(BIFunc_InCoop, {0}), 0);
    m_settings->modeFlags = MODE_MULTIPLAYER;
    EXPECT_EQ(ask(BIFunc_InCoop, {0}), 0);
    m_settings->modeFlags = MODE_COOP;
    EXPECT_EQ(ask(BIFunc_InCoop, {0}), 1);

    // Static so that the capture-free hooks can count, and zeroed separately because the
    // initialiser runs only once.
    static int dead = 0, reloaded = 0;
    dead = reloaded = 0;
    g_BSProgramHooks.botDead = [](CBotObject*) { ++dead; };
    g_BSProgramHooks.botReloaded = [](CBotObject*) { ++reloaded; };
    CSoldierObject soldier;
    CBotObject bot;
    CWeapon weapon;
    weapon.StartReloading();
    bot.m_weapons[0] = &weapon;
    bot.m_currentWeapon = 0;
    run(BIFunc_BotDeath, {}, nullptr, &soldier);
    run(BIFunc_BotDoneReloading, {}, nullptr, &soldier);
    run(BIFunc_BotDeath, {}, nullptr, nullptr);
    EXPECT_EQ(dead + reloaded, 0) << "not a bot";
    run(BIFunc_BotDeath, {}, nullptr, &bot);
    run(BIFunc_BotDoneReloading, {}, nullptr, &bot);
    EXPECT_EQ(dead, 1);
    EXPECT_EQ(reloaded, 1);
    // Finishing a reload ends the weapon's own reloading state as well as calling the hook.
    EXPECT_FALSE(weapon.IsReloading());
    // With the current slot empty the hook is not called either, so the count stays at 1.
    bot.m_weapons[0] = nullptr;
    run(BIFunc_BotDoneReloading, {}, nullptr, &bot);
    EXPECT_EQ(reloaded, 1) << "an empty slot: nothing";
}

} // namespace world_progress_test
