// The Lua bindings for soldier reactions: evaluation, the game functions with a fake soldier, the
// older mathematics names, argument errors and what a broken or hostile chunk may cost.
#include "lib/system/mathfun.h"
#include "lib/system/mem.h"
#include "platform/os/host.h"
#include "source/ai_core/aibehavior.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/object/animobject.h"
#include "source/system/lua.h"
#include "source/weapons/weapon.h"
#include "tests/support/ai_doubles.h"
#include "tests/support/text_count.h"
#include "tools/lua/reaction_chunks.h"
#include "tools/script/script_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// Runs short Lua chunks against a soldier put together from fakes and checks the state they
// choose, the events they cause and the text they report. The fixture sends the platform's reports
// into the string kept here, and the tests search it for messages. A chunk goes in through Run,
// reaches the soldier by way of the bindings, and its choice comes back as the return value. The
// Lua state and the soldier links are global, so set-up and tear-down restore them around each
// test. The memory tests compare the engine heap before and after a run.
std::string& Report() {
    static std::string text;
    return text;
}

// It opens with a newline of its own, so a check that joins it to a message ending in a newline
// expects a blank line between the two.
constexpr const char* kNotice = "\n!!! The previous error was reported by the LUA subsystem !!!\n\n";

// Joins one soldier to a script object, a fake AI object and a weapon. The Lua state is not a
// member but a global, so anything a chunk stores in a Lua global lasts from one Run to the next
// within a test.
class LuaTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs even when no state is open, as before the first test, so the shutdown has to accept
        // that. It gives the test a state without globals left by earlier chunks.
        LUAShutdown();
        CSoldierObject::InitClass();
        LUAInit();
        ASSERT_NE(LUAGetState(), nullptr);
        // Recorder scripts: the death object's class handles its start and its owner; the soldier's
        // script (started) handles the death object's arrival.
        m_host = std::make_unique<tools::script::ScriptHost>();
        ASSERT_TRUE(m_host->load_simple_recorder("ExplosionDeath", {41, 269}));
        ASSERT_TRUE(m_host->load_simple_recorder("SoldierScript", {336}));
        m_soldierScript = m_host->start("SoldierScript", nullptr, &m_gameObject);
        ASSERT_NE(m_soldierScript, nullptr);
        m_soldier.m_pScriptObject = m_soldierScript;
        m_soldier.m_pAIObject = &m_ai; // names the soldier does not answer are the AI's
        // The text of the test before is dropped, and the sink goes in only after the scripts are
        // loaded, so reports from the set-up above stay out of what the tests search.
        Report().clear();
        platform::set_report_sink([](const char* text) { Report() += text; });
        // The earlier logging setting is kept for TearDown, since the tests need logging on
        // whatever it was.
        m_logging = platform::logging();
        platform::set_logging(true);
    }
    void TearDown() override {
        platform::set_logging(m_logging);
        platform::set_report_sink(nullptr);
        CSoldierObject::InitClass(); // the soldiers' links again, for a test that replaced them
        LUAShutdown();
        // The soldier lets go of its script and AI objects before the host is destroyed, so it
        // holds no pointer to a script object of a host that is gone.
        m_soldier.m_pScriptObject = nullptr;
        m_soldier.m_pAIObject = nullptr;
        m_host.reset();
    }

    int Run(const std::string& chunk, CSoldierObject* soldier) {
        // The size is passed along with the data, so a chunk may contain zero bytes. The leading
        // "=" makes Lua use the rest of the name as it is, which is why errors begin with
        // "test:1:".
        return LUAEvaluateState(soldier, chunk.data(), static_cast<int>(chunk.size()), "=test");
    }
    int Run(const std::string& chunk) { return Run(chunk, &m_soldier); }
    bool Reported(const std::string& what) const { return Report().find(what) != std::string::npos; }
    // Walks the engine's global object list. The soldier's own script is on it, so a test that has
    // created nothing counts 1, and one death object makes it 2.
    static int LiveObjects() {
        int n = 0;
        for (BSObject* o = g_pBSObjectListStart; o; o = o->m_pNext) n++;
        return n;
    }
    // Keeps the low 32 bits of the address, the width of an event's parameter, so it is good for
    // comparing with a delivery but not for getting the pointer back.
    static u32 Word(const void* p) { return static_cast<u32>(reinterpret_cast<uintptr_t>(p)); }

    // Sets the four soldier words the Lua bindings read.
    void SetSoldierWords(int posture, int bullet, int location, int intensity) {
        m_gameObject.SetScriptWord(BSGO_SOLDIER_WORD_POSTURE, static_cast<u32>(posture));
        m_gameObject.SetScriptWord(BSGO_SOLDIER_WORD_LAST_BULLET_TYPE, static_cast<u32>(bullet));
        m_gameObject.SetScriptWord(BSGO_SOLDIER_WORD_LAST_HIT_LOCATION, static_cast<u32>(location));
        m_gameObject.SetScriptWord(BSGO_SOLDIER_WORD_LAST_HIT_INTENSITY, static_cast<u32>(intensity));
    }

    BSGO_Soldier m_gameObject;
    std::unique_ptr<tools::script::ScriptHost> m_host;
    shooter_test::FakeAIObject m_ai;
    CSoldierObject m_soldier;
    CWeapon m_weapon;
    // The soldier holds a weapon of that kind in its current slot (none for a kind below 0).
    static void Hold(CSoldierObject& soldier, CWeapon& weapon, int kind) {
        weapon.m_weaponKind = kind;
        // The slot holds the address of the caller's weapon, not a copy, so the weapon must
        // outlive the evaluations that follow. A second call with the same weapon changes its kind
        // in place.
        soldier.m_weapons[soldier.m_currentWeapon] = kind < 0 ? nullptr : &weapon;
    }
    BSObject* m_soldierScript = nullptr;
    bool m_logging = false;
};

TEST_F(LuaTest, TheChoiceIsZeroUnlessSetAndTheLastOneStands) {
    EXPECT_EQ(Run(""), 0);
    EXPECT_EQ(Run("local x = 1 + 2"), 0);
    EXPECT_EQ(Run("SetStateChoice(3) SetStateChoice(8)"), 8);
    // The fraction is cut towards zero: 2.9 gives 2 and -2.9 gives -2, where rounding down would
    // give -3.
    EXPECT_EQ(Run("SetStateChoice(2.9)"), 2);
    EXPECT_EQ(Run("SetStateChoice(-2.9)"), -2);
    EXPECT_EQ(Run("SetStateChoice('12')"), 12); // a numeric string is a number, as it always was
    // Every evaluation starts again from 0.
    EXPECT_EQ(Run("SetStateChoice(5)"), 5);
    EXPECT_EQ(Run("-- nothing"), 0);
    EXPECT_FALSE(Reported(kNotice));
}

TEST_F(LuaTest, AnErrorPrintsLuasMessageAndTheNoticeAndKeepsTheChoiceSoFar) {
    // Lua compiles the whole chunk before running it, so even the SetStateChoice(4) ahead of the
    // mistake has no effect and the result is 0, not 4.
    EXPECT_EQ(Run("SetStateChoice(4) if then"), 0); // a syntax error runs nothing
    EXPECT_TRUE(Reported("test:1:")) << Report();
    EXPECT_TRUE(Reported(kNotice));

    Report().clear();
    // This chunk compiles, so it runs up to the refused call: the 4 is already set and the 9 is
    // never reached.
    EXPECT_EQ(Run("SetStateChoice(4) GetWeaponType(1) SetStateChoice(9)"), 4);
    EXPECT_TRUE(Reported("Incorrect argument to function 'GetWeaponType'\n" + std::string(kNotice))) << Report();

    Report().clear();
    EXPECT_EQ(Run("SetStateChoice(6) local t = nil; t.x = 1"), 6);
    EXPECT_TRUE(Reported("attempt to index")) << Report();
    EXPECT_EQ(console_test::CountOf(Report(), kNotice), 1u);
}

// Other tests build on these classes: kind 6 is class 4, which gives 44 when a chunk adds 40, and
// kind 5 is class 3, which gives 103 when one adds 100.
TEST_F(LuaTest, WeaponTypesAreClassified) {
    const struct {
        int weapon;
        int expected;
    } cases[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 0}, {5, 3}, {6, 4}, {7, 0}, {100, 0}};
    for (const auto& c : cases) {
        Hold(m_soldier, m_weapon, c.weapon);
        EXPECT_EQ(Run("SetStateChoice(GetWeaponType())"), c.expected) << "weapon type " << c.weapon;
    }
}

TEST_F(LuaTest, BulletTypesAreClassified) {
    // The rows straddle the edges of the runs, such as 17 and 21 around 18 to 20, and 23 and 25
    // around 24, so a bound that is off by one shows.
    const struct {
        int bullet;
        int expected;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 0}, {5, 0}, {6, 1}, {17, 0}, {18, 1},
                 {19, 1}, {20, 1}, {21, 0}, {23, 0}, {24, 2}, {25, 0}, {-3, 0}};
    for (const auto& c : cases) {
        // The word is unsigned, so -3 is stored as 0xFFFFFFFD and must still fall into class 0.
        m_gameObject.SetScriptWord(BSGO_SOLDIER_WORD_LAST_BULLET_TYPE, static_cast<u32>(c.bullet));
        EXPECT_EQ(Run("SetStateChoice(GetBulletType())"), c.expected) << "bullet type " << c.bullet;
    }
}

TEST_F(LuaTest, TheScriptDataAndChoreographyValuesAreRead) {
    SetSoldierWords(2, 3, 7, 65);
    // Each value gets its own decimal places: 2 * 1000 + 7 * 100 + 65 = 2765. Two words read in
    // the wrong order would change the number.
    EXPECT_EQ(Run("SetStateChoice(GetPosture() * 1000 + GetHitLocation() * 100 + GetHitIntensity())"), 2765);
    m_ai.values = {{"Speed", 0.75f}, {"TurnDir", 2.0f}};
    EXPECT_EQ(Run("SetStateChoice(GetStateVariable('Speed') * 100 + GetStateVariable('TurnDir'))"), 77);
    // The added 1 tells a name that reads as zero from a chunk that failed before choosing, which
    // would return 0.
    EXPECT_EQ(Run("SetStateChoice(GetStateVariable('Unknown') + 1)"), 1);

    // A soldier without a script object, or without its game object, reads zeros.
    m_soldierScript->m_pGameObject = nullptr;
    EXPECT_EQ(Run("SetStateChoice(GetPosture() + GetHitLocation() + GetHitIntensity() + GetBulletType() + 1)"), 1);
    m_soldier.m_pScriptObject = nullptr;
    EXPECT_EQ(Run("SetStateChoice(GetPosture() + 1)"), 1);
    EXPECT_FALSE(Reported(kNotice));
}

// A nil written out counts as an argument, so GetPosture(nil) is refused for its number of
// arguments, while GetStateVariable(nil) has the right number and is refused for its type.
TEST_F(LuaTest, ArgumentErrorsGiveTheirMessages) {
    const struct {
        const char* chunk;
        const char* message;
    } cases[] = {
        {"SetStateChoice()", "Incorrect argument to function 'SetStateChoice'"},
        {"SetStateChoice(1, 2)", "Incorrect argument to function 'SetStateChoice'"},
        {"SetStateChoice('x')", "Incorrect argument to function 'SetStateChoice'"},
        {"SetStateChoice({})", "Incorrect argument to function 'SetStateChoice'"},
        {"GetWeaponType(1)", "Incorrect argument to function 'GetWeaponType'"},
        {"GetPosture(nil)", "Incorrect argument to function 'GetPosture'"},
        {"GetBulletType(1)", "Incorrect argument to function 'GetBulletType'"},
        {"GetHitLocation(1)", "Incorrect argument to function 'GetHitLocation'"},
        {"GetHitIntensity(1)", "Incorrect argument to function 'GetHitIntensity'"},
        {"GetStateVariable()", "Incorrect argument to function 'GetStateVariable'"},
        {"GetStateVariable('a', 'b')", "Incorrect argument to function 'GetStateVariable'"},
        {"GetStateVariable({})", "Parameter passed to 'GetStateVariable' should be string"},
        {"GetStateVariable(nil)", "Parameter passed to 'GetStateVariable' should be string"},
        {"StartScriptDeath()", "Incorrect argument to function 'StartScriptDeath'"},
        {"StartScriptDeath(true)", "Parameter passed to 'StartScriptDeath' should be string"},
        {"BeginHurtling(1)", "Incorrect argument to function 'BeginHurtling'"},
    };
    for (const auto& c : cases) {
        Report().clear();
        // The result 11 shows two things: the chunk got as far as the bad call, and it went no
        // further, or the choice would be 12.
        EXPECT_EQ(Run(std::string("SetStateChoice(11) ") + c.chunk + " SetStateChoice(12)"), 11) << c.chunk;
        EXPECT_TRUE(Reported(std::string(c.message) + "\n")) << c.chunk << ": " << Report();
        EXPECT_TRUE(Reported(kNotice)) << c.chunk;
    }
    // The tick lets queued events out, so a death object made by one of the refused calls would
    // show up here as a delivery or as a second live object.
    m_host->tick();
    EXPECT_TRUE(m_host->deliveries.empty());
    EXPECT_EQ(LiveObjects(), 1);
    EXPECT_EQ(m_soldier.m_hurtling, 0);
}

TEST_F(LuaTest, StartScriptDeathCreatesTheObjectAndSendsItsThreeEvents) {
    using Delivery = tools::script::ScriptHost::Delivery;
    EXPECT_EQ(Run("StartScriptDeath('ExplosionDeath') SetStateChoice(9)"), 9);
    ASSERT_EQ(LiveObjects(), 2);
    // A new object is added at the end of the list, so the last one is the death object.
    BSObject* death = g_pBSObjectListEnd;
    EXPECT_EQ(death->m_pClass->m_szName, std::string("ExplosionDeath"));
    // The soldier's script hears of the death object, and the death object starts, at once.
    ASSERT_EQ(m_host->deliveries.size(), 2u);
    // The soldier's script is told first, with the new object as parameter, and only then does the
    // death object handle its start. The order of the two deliveries is part of the check.
    EXPECT_EQ(m_host->deliveries[0], (Delivery{m_soldierScript, 0, 336, Word(death), 0, 0, 0}));
    EXPECT_EQ(m_host->deliveries[1], (Delivery{death, 0, 41, 0, 0, 0, 0}));
    // Its owner arrives queued, with the soldier's script as sender.
    m_host->tick();
    ASSERT_EQ(m_host->deliveries.size(), 3u);
    EXPECT_EQ(m_host->deliveries[2],
              (Delivery{death, 0, 269, Word(m_soldierScript), Word(m_soldierScript), 0, 0}));

    // A class the script system does not know: nothing is created, no event goes out, the chunk
    // goes on.
    m_host->deliveries.clear();
    EXPECT_EQ(Run("StartScriptDeath('NoSuchClass') SetStateChoice(2)"), 2);
    m_host->tick();
    // Still the soldier's script and the death object from the first chunk; the failed start adds
    // none.
    EXPECT_EQ(LiveObjects(), 2);
    EXPECT_TRUE(m_host->deliveries.empty());
    EXPECT_TRUE(Reported("NoSuchClass")) << Report();
}

TEST_F(LuaTest, BeginHurtlingStartsTheSoldiersReaction) {
    // The second call must leave the value at 1: the reaction is a state that is on, not a count
    // of calls.
    EXPECT_EQ(Run("BeginHurtling() BeginHurtling() SetStateChoice(1)"), 1);
    EXPECT_EQ(m_soldier.m_hurtling, 1);
    EXPECT_EQ(m_soldier.m_onFloor, 0) << "gravity takes it";
}

TEST_F(LuaTest, WithoutASoldierTheGettersReadZeroAndTheActionsDoNothing) {
    // The fixture's soldier is armed but not passed to Run. If a binding fell back on it, the
    // weapon would add its class 1 and the choice would be 6 instead of 5.
    Hold(m_soldier, m_weapon, 1);
    const int choice = Run("StartScriptDeath('ExplosionDeath') BeginHurtling() "
                           "SetStateChoice(GetWeaponType() + GetPosture() + GetStateVariable('x') + 5)",
                           nullptr);
    EXPECT_EQ(choice, 5);
    m_host->tick();
    EXPECT_EQ(LiveObjects(), 1);
    EXPECT_TRUE(m_host->deliveries.empty());
    EXPECT_FALSE(Reported(kNotice));
}

TEST_F(LuaTest, TheSoldierEvaluatesItsChunksThroughTheBindings) {
    const std::string chunk = "SetStateChoice(GetWeaponType() + 40)";
    Hold(m_soldier, m_weapon, 6);
    // Goes through the soldier's own method instead of Run. Kind 6 is class 4, so the choice is 4
    // + 40 = 44.
    EXPECT_EQ(m_soldier.EvaluateScript(chunk.data(), static_cast<unsigned>(chunk.size()), "(unspecified)"), 44);
    // The current soldier is set only for the length of an evaluation; nothing may still point to
    // it afterwards.
    EXPECT_EQ(LUAGetCurrentObject(), nullptr);
}

TEST_F(LuaTest, SampleChunksChooseTheirStates) {
    const auto& chunks = tools::lua::ReactionChunks();
    // Returns a copy of the named chunk. An unknown name fails the test and gives an empty chunk,
    // which evaluates to 0.
    auto text = [&](const std::string& name) {
        for (const auto& c : chunks)
            if (c.name == name) return c.text;
        ADD_FAILURE() << name;
        return std::string();
    };
    SetSoldierWords(0, 3, 1, 10);
    EXPECT_EQ(Run(text("death")), 9);
    m_host->tick();
    // The same three events, in the same order, as a direct StartScriptDeath call: the first two
    // at once and 269 after the tick.
    EXPECT_EQ(m_host->events(), (std::vector<uint16_t>{336, 41, 269}));
    // Bullet type 1 is class 0, unlike type 3 before it, so the same chunk now takes another way
    // and the weapon held makes the difference between the next two results.
    SetSoldierWords(0, 1, 1, 11);
    Hold(m_soldier, m_weapon, 3);
    EXPECT_EQ(Run(text("death")), 3);
    Hold(m_soldier, m_weapon, 1);
    EXPECT_EQ(Run(text("death")), 6); // crouched, odd intensity

    // Only the intensity changes, from 11 to 80; the other words and the weapon stay as the death
    // chunk left them.
    m_gameObject.SetScriptWord(BSGO_SOLDIER_WORD_LAST_HIT_INTENSITY, 80);
    EXPECT_EQ(Run(text("hit")), 2);
    EXPECT_EQ(m_soldier.m_hurtling, 1);

    m_ai.values = {{"Speed", 1.0f}, {"TurnDir", 3.0f}};
    EXPECT_EQ(Run(text("choreography")), 13);
    EXPECT_EQ(Run(text("mathematics")), 37);
    EXPECT_FALSE(Reported(kNotice)) << Report();
}

TEST_F(LuaTest, TheOlderMathematicsNamesWorkInDegrees) {
    EXPECT_EQ(Run("SetStateChoice(sin(90))"), 1);
    // Adding 0.5 and rounding down gives the nearest whole number. Without it a result of -999.99
    // would be cut to -999 by SetStateChoice.
    EXPECT_EQ(Run("SetStateChoice(floor(cos(180) * 1000 + 0.5))"), -1000);
    EXPECT_EQ(Run("SetStateChoice(floor(atan2(-1, 0) + 0.5))"), -90);
    EXPECT_EQ(Run("SetStateChoice(floor(acos(-1) + 0.5))"), 180);
    // The smallest is -2 and the largest 7, so -2 * 10 + 7 = -13.
    EXPECT_EQ(Run("SetStateChoice(min(4, -2, 7) * 10 + max(4, -2, 7))"), -13);
    // Lua's own % operator would give 2 here, because its result takes the sign of the divisor.
    EXPECT_EQ(Run("SetStateChoice(mod(-7, 3))"), -1); // the C remainder
    EXPECT_EQ(Run("SetStateChoice(floor(PI * 1000))"), 3141);
    EXPECT_EQ(Run("SetStateChoice(2 ^ 5)"), 32);
    // Nothing beyond them and the game's functions is open.
    EXPECT_EQ(Run("if print == nil and io == nil and os == nil and load == nil and require == nil and "
                  "dofile == nil and setmetatable == nil and string == nil and math == nil then "
                  "SetStateChoice(1) end"),
              1);
    // Methods on strings come from the string library's metatable. Without that library the index
    // fails, and the choice made before it stands.
    EXPECT_EQ(Run("SetStateChoice(1) local s = ('x'):upper()"), 1);
    EXPECT_TRUE(Reported(kNotice));
}

TEST_F(LuaTest, RandomDrawsFromTheGamesGenerator) {
    // The expected values are drawn here first; randomseed(1234) in the chunk then starts the same
    // sequence again. The draws must be made in the chunk's order, since each one moves the
    // generator on.
    MathFunSRandom(1234);
    // Dividing by 2 to the power 31 turns a raw draw below that into a fraction under 1. Times 6
    // plus 1 gives 1 to 6, and times 11 plus 10 gives 10 to 20, both ends included.
    const double first = MathFunRandomUI32Raw() / 2147483648.0;
    const int second = static_cast<int>(MathFunRandomUI32Raw() / 2147483648.0 * 6) + 1;
    const int third = static_cast<int>(MathFunRandomUI32Raw() / 2147483648.0 * 11) + 10;
    // Packs three results into one choice. The last two come to at most 6 * 100 + 20 = 620, so
    // they never reach the thousands, and the total stays below 1000000000, which fits an int.
    EXPECT_EQ(Run("randomseed(1234) local a = random() local b = random(6) local c = random(10, 20) "
                  "SetStateChoice(floor(a * 1000000) * 1000 + b * 100 + c)"),
              static_cast<int>(first * 1000000) * 1000 + second * 100 + third);
    // Empty intervals are errors.
    EXPECT_EQ(Run("SetStateChoice(1) random(0)"), 1);
    EXPECT_EQ(Run("SetStateChoice(2) random(5, 4)"), 2);
    // The report is not cleared between the two runs, so it must hold one message from each.
    EXPECT_EQ(console_test::CountOf(Report(), "interval is empty"), 2u);
}

TEST_F(LuaTest, APrecompiledChunkIsRefused) {
    // The header alone marks the chunk as binary; the zeros only give it a body. It is turned away
    // before anything runs, so the choice is 0.
    const std::string chunk = tools::lua::PrecompiledChunkHeader() + std::string(64, '\0');
    EXPECT_EQ(Run(chunk), 0);
    EXPECT_TRUE(Reported("binary chunk")) << Report();
    EXPECT_TRUE(Reported(kNotice));
}

TEST_F(LuaTest, AChunkThatNeverEndsIsStoppedWithItsChoice) {
    EXPECT_EQ(Run("SetStateChoice(7) while true do end"), 7);
    EXPECT_TRUE(Reported("instruction budget")) << Report();
    // The next evaluation has its whole budget again.
    EXPECT_EQ(Run("local n = 0 for i = 1, 1000000 do n = n + 1 end SetStateChoice(n / 1000)"), 1000);
}

TEST_F(LuaTest, AChunkThatAllocatesWithoutEndIsStopped) {
    const int before = MEM_totalunused(0);
    EXPECT_EQ(Run("SetStateChoice(5) local t = {} local i = 0 while true do i = i + 1 t[i] = i end"), 5);
    EXPECT_TRUE(Reported("not enough memory")) << Report();
    Report().clear();
    // The first chunk grows one table bit by bit, this one doubles a string, so single requests
    // soon become very large. Both have to end in Lua's own memory error with the choice kept.
    EXPECT_EQ(Run("SetStateChoice(6) local s = 'xxxxxxxxxxxxxxxx' while true do s = s .. s end"), 6);
    EXPECT_TRUE(Reported("not enough memory")) << Report();
    // The collection after each evaluation gave the memory back.
    EXPECT_GE(MEM_totalunused(0), before - (1 << 20));
}

TEST_F(LuaTest, TheStatesMemoryComesFromTheEngineAllocator) {
    const int before = MEM_totalunused(0);
    // 16 bytes doubled 16 times are 16 * 65536 = 1048576 bytes. The result is stored in a global,
    // so the collection after the evaluation cannot free it, while the shorter strings on the way
    // can go.
    EXPECT_EQ(Run("local s = 'xxxxxxxxxxxxxxxx' for i = 1, 16 do s = s .. s end kept = s SetStateChoice(1)"), 1);
    EXPECT_LE(MEM_totalunused(0), before - (1 << 20)); // a string of 1 MiB lives in the engine's heap
    EXPECT_GE(LUAMemoryInUse(), 1u << 20);
    // With the global cleared nothing refers to the string any more, and the collection after this
    // run frees it. Up to 64 KiB may stay in use.
    EXPECT_EQ(Run("kept = nil"), 0);
    EXPECT_GE(MEM_totalunused(0), before - (64 << 10));
}

TEST_F(LuaTest, TheStateHoldsABoundedShareOfTheHeap) {
    // Chunks that keep what they made in a global, evaluation after evaluation.
    const int before = MEM_totalunused(0);
    // Joining the count to the string makes a new string of just over 1 MiB in every run, so the
    // table cannot end up sharing one.
    const std::string chunk = "local s = 'xxxxxxxxxxxxxxxx' for i = 1, 16 do s = s .. s end "
                              "kept = kept or {} kept[#kept + 1] = s .. #kept SetStateChoice(#kept)";
    int kept = 0;
    // Stops at the first refusal, or after 12 runs. A refused run has not reached its
    // SetStateChoice and returns 0, so the maximum keeps the last good count.
    for (int i = 0; i < 12 && !Reported("not enough memory"); ++i)
        kept = std::max(kept, Run(chunk));
    EXPECT_TRUE(Reported("not enough memory")) << Report();
    EXPECT_GE(kept, 4); // 1 MiB each
    EXPECT_LE(LUAMemoryInUse(), LUA_MEMORY_LIMIT);
    EXPECT_GE(MEM_totalunused(0), before - static_cast<int>(LUA_MEMORY_LIMIT) - (1 << 20));
    LUAShutdown(); // every block comes back
    EXPECT_EQ(LUAMemoryInUse(), 0u);
    // The first reading was taken with the state already open, so closing it must leave at least
    // that much free.
    EXPECT_GE(MEM_totalunused(0), before);
}

TEST_F(LuaTest, TheAIRegistersItsFunctionsInTheState) {
    EXPECT_FALSE(LUAIsFunction("AIBeginAim"));
    // The AI's functions are added to the state that is already open; the names from before must
    // still be there afterwards.
    InitAILuaInterface();
    for (const char* name : {"AIBeginAim", "AIActivateAim", "AIStopAim", "SetStateChoice", "StartScriptDeath",
                             "sin", "randomseed"})
        EXPECT_TRUE(LUAIsFunction(name)) << name;
    LUAShutdown();
    EXPECT_FALSE(LUAIsFunction("SetStateChoice"));
    EXPECT_EQ(Run("SetStateChoice(1)"), 0); // no state: nothing runs
}

TEST_F(LuaTest, TheAIsAimFunctionsActOnTheSoldierBeingEvaluatedAndRefuseArguments) {
    InitAILuaInterface();
    // Clears the modifiers and the incoming flags together, so a case cannot pass on what the one
    // before it left set.
    auto aimOff = [&] {
        m_soldier.EnableAimModifier(false);
        m_soldier.EnablePropAimModifier(false);
        m_ai.m_incomingFlags = 0;
    };
    auto aims = [&] {
        return std::pair(m_soldier.m_aimModifier.IsEnabled(), m_soldier.m_propAimModifier.IsEnabled());
    };
    Hold(m_soldier, m_weapon, 2);

    // Any argument ends the chunk with the function's own message; nothing changes.
    for (const char* name : {"AIBeginAim", "AIActivateAim", "AIStopAim"}) {
        Report().clear();
        EXPECT_EQ(Run(std::string("SetStateChoice(1) ") + name + "(1) SetStateChoice(2)"), 1) << name;
        EXPECT_TRUE(Reported(std::string("Incorrect argument to function '") + name + "'\n" + kNotice))
            << Report();
        EXPECT_EQ(m_ai.m_incomingFlags, 0u) << name;
        EXPECT_EQ(aims(), std::pair(false, false)) << name;
    }

    // AIBeginAim: the aim bit alone.
    Report().clear();
    Run("AIBeginAim()");
    EXPECT_EQ(m_ai.m_incomingFlags, AI_INCOMING_AIM);
    EXPECT_EQ(aims(), std::pair(false, false));

    // AIActivateAim: the aim bit, and the prop aim for weapon type 1, the aim for any other.
    const struct {
        // The row with -1 empties the slot: a soldier without a weapon gets the ordinary aim, not
        // the prop aim.
        int weapon;
        bool aim, prop;
    } cases[] = {{1, false, true}, {2, true, false}, {-1, true, false}};
    for (const auto& c : cases) {
        aimOff();
        Hold(m_soldier, m_weapon, c.weapon);
        Run("AIActivateAim()");
        EXPECT_TRUE(m_ai.CheckIncomingFlagAll(AI_INCOMING_AIM)) << c.weapon;
        EXPECT_EQ(aims(), std::pair(c.aim, c.prop)) << c.weapon;
    }

    // AIStopAim: both off; the aim bit stays for the scripts to clear.
    m_soldier.EnableAimModifier(true);
    m_soldier.EnablePropAimModifier(true);
    Run("AIStopAim()");
    EXPECT_EQ(aims(), std::pair(false, false));
    EXPECT_EQ(m_ai.m_incomingFlags, AI_INCOMING_AIM);
    EXPECT_FALSE(Reported(kNotice)) << Report();

    // A soldier without an AI object is left alone.
    aimOff();
    m_soldier.m_pAIObject = nullptr;
    Run("AIBeginAim() AIActivateAim()");
    EXPECT_EQ(aims(), std::pair(false, false));
    // Switched on first so that an AIStopAim that did act would be seen: the pair would then read
    // false, false.
    m_soldier.EnableAimModifier(true);
    Run("AIStopAim()");
    EXPECT_EQ(aims(), std::pair(true, false));
    EXPECT_EQ(m_ai.m_incomingFlags, 0u);
}

// A binding that evaluates another soldier's chunk while the first one runs.
CSoldierObject* g_inner = nullptr;
// Starts at a value the inner chunk cannot choose, so an inner evaluation that never ran is not
// taken for a result.
int g_innerChoice = -1;
CSoldierObject* g_currentAfterInner = nullptr;

TEST_F(LuaTest, AnEvaluationInsideAnotherKeepsTheOuterSoldierAndChoice) {
    // Static because only its address is handed over and it must stay valid until TearDown puts
    // the soldiers' own links back. The other entries are null, so the chunks of this test may
    // call no soldier function but GetWeaponType.
    static LUASoldierLinks links{};
    links.GetCurrentWeaponType = [](CSoldierObject* soldier) {
        // The inner chunk comes back through this same link with g_inner as its soldier. Without
        // the test it would start another evaluation each time and never end.
        if (soldier != g_inner) {
            const std::string chunk = "SetStateChoice(GetWeaponType() + 100)";
            g_innerChoice = LUAEvaluateState(g_inner, chunk.data(), static_cast<int>(chunk.size()), "=inner");
            // Read before control returns to the outer chunk, this shows whether the inner run put
            // the outer soldier back.
            g_currentAfterInner = LUAGetCurrentObject();
        }
        return soldier->GetCurrentWeaponType();
    };
    LUASetSoldierLinks(&links);
    CSoldierObject inner;
    CWeapon innerWeapon;
    Hold(inner, innerWeapon, 5);
    // Points to a local of this test, so it is good only while the test body runs.
    g_inner = &inner;
    Hold(m_soldier, m_weapon, 1);
    // The inner run chose 103; the outer one still reads its own soldier and keeps its choice.
    EXPECT_EQ(Run("SetStateChoice(30) local w = GetWeaponType() if w == 1 then SetStateChoice(31) end"), 31);
    EXPECT_EQ(g_innerChoice, 103);
    EXPECT_EQ(g_currentAfterInner, &m_soldier);
    // The inner run chooses 103 again during this call, and none of it may leak into the outer
    // choice of 30.
    EXPECT_EQ(Run("SetStateChoice(30) GetWeaponType()"), 30);
    EXPECT_EQ(LUAGetCurrentObject(), nullptr);
}

} // namespace
