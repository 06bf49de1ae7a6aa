// The class reader over classes written by tools/script: a chain three deep read back into its
// models, code addresses reaching their ancestors' code, the layout edge cases, the database.

#include "tests/script/script_fixture.h"

#include "platform/bytes.h"

#include <cstring>
#include <set>

namespace {

using namespace tools::script;
using scripttest::reports;
using scripttest::ScriptTest;

class ClassFile : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        samples = sample_classes();
        for (const ClassModel* m : {&samples.base, &samples.derived, &samples.grandchild}) archive.put_class(*m);
    }

    static std::set<u32> event_bits(const BSClass_struct* cls) {
        std::set<u32> out;
        for (u32 e = 0; e < BS_NUM_EVENTS; e++)
            if (cls->HasEventBit(e)) out.insert(e);
        return out;
    }
    static u32 offset_in(const BSClass_struct* cls, const void* p) {
        return static_cast<u32>(static_cast<const u8*>(p) - cls->m_pSin.get());
    }
    static const BSCode_struct& machine(const BSClass_struct* cls, int i) { return cls->m_pCode.get()[i]; }
    static const BSCode_StateTableEntry_struct* state(const BSClass_struct* cls, int i, int j) {
        return machine(cls, i).m_pStates.get()[j];
    }

    SampleClasses samples;
};

TEST_F(ClassFile, ReadsAChainThreeDeepBackIntoItsModels) {
    BSClass_struct* sentry = get("Sentry");
    ASSERT_NE(sentry, nullptr);
    // Reading "Sentry" read its base classes first; the database is newest first.
    std::vector<BSClass_struct*> db = database();
    ASSERT_EQ(db.size(), 3u);
    BSClass_struct* guard = db[1];
    BSClass_struct* soldier = db[2];
    EXPECT_EQ(db[0], sentry);
    EXPECT_STREQ(guard->m_szName, "Guard");
    EXPECT_STREQ(soldier->m_szName, "Soldier");

    EXPECT_EQ(read_class(soldier, nullptr), resolved(samples.base));
    EXPECT_EQ(read_class(guard, soldier), resolved(samples.derived));
    EXPECT_EQ(read_class(sentry, guard), resolved(samples.grandchild));
    for (BSClass_struct* c : db) {
        EXPECT_EQ(c->m_bLoaded, 1);
        EXPECT_EQ(c, reinterpret_cast<BSClass_struct*>(c->m_pSin.get() + BS_SIN_CLASS_OFFSET));
        EXPECT_EQ(c->m_pSin.get(), archive.data(std::string(c->m_szName) + ".sin"));
        EXPECT_EQ(c->m_pCbs.get(), archive.data(std::string(c->m_szName) + ".cbs"));
    }
    EXPECT_EQ(guard->m_uClassID, BS_BOT_CLASS_ID);
    EXPECT_EQ(reports(), "");
}

TEST_F(ClassFile, CodeAddressesOfEachLevelReachTheirAncestorsCode) {
    BSClass_struct* sentry = get("Sentry");
    ASSERT_NE(sentry, nullptr);
    BSClass_struct* guard = GetClassFromDatabase("Guard");
    BSClass_struct* soldier = GetClassFromDatabase("Soldier");
    const u32* soldierCode = machine(soldier, 0).m_pCodeLevels.get()[0];
    const u32* guardCode = machine(guard, 0).m_pCodeLevels.get()[1];
    const u32* sentryCode = machine(sentry, 0).m_pCodeLevels.get()[2];

    // The code-level tables copy the ancestors' blocks below their own.
    EXPECT_EQ(machine(guard, 0).m_pCodeLevels.get()[0].get(), soldierCode);
    EXPECT_EQ(machine(sentry, 0).m_pCodeLevels.get()[0].get(), soldierCode);
    EXPECT_EQ(machine(sentry, 0).m_pCodeLevels.get()[1].get(), guardCode);
    EXPECT_EQ(soldierCode, reinterpret_cast<const u32*>(soldier->m_pCbs.get() + BS_CBS_BLOCKS_OFFSET + 4));

    // "watch" handles 41 with Guard's code, 100 with Soldier's and 300 with its own.
    const BSCode_struct& m = machine(sentry, 0);
    const BSCode_EventHandlerEntry_struct* e = state(sentry, 0, 4)->m_pEventHandlers;
    auto at = [](const ClassModel& c, const char* label) { return BSCodeAddressOffset(label_address(c, 0, label)); };
    EXPECT_EQ(BSResolveCodeAddress(&m, e[0].m_uCode), guardCode + at(samples.derived, "patrol_start"));
    EXPECT_EQ(BSResolveCodeAddress(&m, e[1].m_uCode), soldierCode + at(samples.base, "on_start"));
    EXPECT_EQ(BSResolveCodeAddress(&m, e[2].m_uCode), sentryCode + at(samples.grandchild, "watch_evt"));
    EXPECT_EQ(*BSResolveCodeAddress(&m, e[1].m_uCode), samples.base.machines[0].code.words[at(samples.base, "on_start")]);

    // Inherited states are the base class's records, handler arrays and entry addresses, whose levels
    // select the ancestor's code through the copied entries.
    for (BSClass_struct* derived : {guard, sentry}) {
        EXPECT_EQ(state(derived, 0, 0), state(soldier, 0, 0));
        EXPECT_EQ(state(derived, 0, 1), state(soldier, 0, 1));
        EXPECT_EQ(state(derived, 0, 2), nullptr);
        EXPECT_EQ(state(derived, 1, 0), state(soldier, 1, 0));
        const BSCode_struct& dm = machine(derived, 0);
        EXPECT_EQ(BSResolveCodeAddress(&dm, state(derived, 0, 1)->m_uEntryCode), soldierCode + at(samples.base, "alert"));
    }
    EXPECT_EQ(state(sentry, 0, 3), state(guard, 0, 3));
    EXPECT_EQ(state(guard, 0, 0)->m_pEventHandlers.get(), state(soldier, 0, 0)->m_pEventHandlers.get());
    EXPECT_EQ(state(guard, 0, 0)->m_pMessageHandlers.get(), state(soldier, 0, 0)->m_pMessageHandlers.get());

    // The block sizes the machine will keep its jumps inside.
    EXPECT_EQ(BSFileGetCodeBlockWords(sentry, 0, 0), samples.base.machines[0].code.words.size());
    EXPECT_EQ(BSFileGetCodeBlockWords(sentry, 0, 1), samples.derived.machines[0].code.words.size());
    EXPECT_EQ(BSFileGetCodeBlockWords(sentry, 0, 2), samples.grandchild.machines[0].code.words.size());
    EXPECT_EQ(BSFileGetCodeBlockWords(sentry, 0, 3), 0u);
    EXPECT_EQ(BSFileGetCodeBlockWords(sentry, 2, 0), 0u);
}

TEST_F(ClassFile, PlacesStringsAndMachinesByWalkingTheLayout) {
    BSClass_struct* soldier = get("Soldier");
    ASSERT_NE(soldier, nullptr);
    // Four strings: the table at 264, then "abc" (4 bytes), "abcd" (8), "" (4), "Soldier" (8).
    ASSERT_EQ(soldier->m_nStrings, 4);
    EXPECT_EQ(offset_in(soldier, soldier->m_pStrings.get()), 264u);
    const ptr32<const char>* table = soldier->m_pStrings;
    const u32 expected[] = {280, 284, 292, 296};
    for (int k = 0; k < 4; k++) EXPECT_EQ(offset_in(soldier, table[k].get()), expected[k]) << k;
    EXPECT_STREQ(table[1].get(), "abcd");
    EXPECT_STREQ(table[2].get(), "");
    EXPECT_EQ(offset_in(soldier, soldier->m_pCode.get()), 304u);

    // Without strings the table is null and the machines start at 264.
    BSClass_struct* guard = get("Guard");
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->m_nStrings, 0);
    EXPECT_EQ(guard->m_pStrings.get(), nullptr);
    EXPECT_EQ(offset_in(guard, guard->m_pCode.get()), 264u);
}

TEST_F(ClassFile, PlacesRecordsByTheWalkNotByStoredAddresses) {
    // Scribble over every stored address the reader recomputes.
    ClassFiles f = write_class(samples.base);
    ByteSpan sin(f.sin);
    sin.set_le_u32(BS_SIN_CLASS_OFFSET + offsetof(BSClass_struct, m_pCode), 0xDEADBEEF);
    for (const MachineLayout& m : f.layout.perMachine) {
        sin.set_le_u32(m.record + offsetof(BSCode_struct, m_pCodeLevels), 0xDEADBEEF);
        sin.set_le_u32(m.record + offsetof(BSCode_struct, m_pStates), 0xDEADBEEF);
        for (u32 j = 0; j < m.stateRecords.size(); j++) {
            sin.set_le_u32(m.states + 4 * j, 0x12345678); // any value but -1 and -2 is an own state
            sin.set_le_u32(m.stateRecords[j] + offsetof(BSCode_StateTableEntry_struct, m_pEventHandlers), 0xDEADBEEF);
            sin.set_le_u32(m.stateRecords[j] + offsetof(BSCode_StateTableEntry_struct, m_pMessageHandlers), 0xDEADBEEF);
        }
    }
    archive.put_class("Soldier", f);
    BSClass_struct* soldier = get("Soldier");
    ASSERT_NE(soldier, nullptr);
    EXPECT_EQ(read_class(soldier, nullptr), resolved(samples.base));
}

TEST_F(ClassFile, EventBitSetAndAnyHandler) {
    BSClass_struct* sentry = get("Sentry");
    ASSERT_NE(sentry, nullptr);
    BSClass_struct* soldier = GetClassFromDatabase("Soldier");
    BSClass_struct* guard = GetClassFromDatabase("Guard");
    EXPECT_EQ(event_bits(soldier), (std::set<u32>{1, 40, 41, 178, 511}));
    EXPECT_EQ(event_bits(guard), (std::set<u32>{1, 40, 41, 178, 511})); // own and inherited states
    EXPECT_EQ(event_bits(sentry), (std::set<u32>{1, 40, 41, 100, 178, 300, 511}));
    // Id 511 is bit 31 of the sixteenth word.
    EXPECT_EQ(soldier->m_uEventBits[15], 0x80000000u);
    for (u32 e = 0; e < BS_NUM_EVENTS; e++) EXPECT_EQ(BSFindAnyEventHandler(e, sentry), sentry->HasEventBit(e)) << e;
    EXPECT_FALSE(BSFindAnyEventHandler(41, nullptr));
}

TEST_F(ClassFile, InstanceSizeIsThirtyTwoPlusFourPerGlobalForEachMachine) {
    ASSERT_NE(get("Sentry"), nullptr);
    EXPECT_EQ(GetClassFromDatabase("Soldier")->m_uInstanceSize, (32u + 4 * 3) + (32u + 4 * 1));
    EXPECT_EQ(GetClassFromDatabase("Guard")->m_uInstanceSize, (32u + 4 * 2) + 32u);
    EXPECT_EQ(GetClassFromDatabase("Sentry")->m_uInstanceSize, (32u + 4 * 1) + (32u + 4 * 4));
}

TEST_F(ClassFile, AnEmptyCodeBlockLeavesANullEntry) {
    BSClass_struct* sentry = get("Sentry");
    ASSERT_NE(sentry, nullptr);
    BSClass_struct* guard = GetClassFromDatabase("Guard");
    EXPECT_EQ(machine(guard, 1).m_pCodeLevels.get()[1].get(), nullptr);
    EXPECT_EQ(machine(sentry, 1).m_pCodeLevels.get()[1].get(), nullptr); // copied from "Guard"
    EXPECT_NE(machine(sentry, 1).m_pCodeLevels.get()[2].get(), nullptr);
}

TEST_F(ClassFile, UninterpretedWordsStayAsTheyAre) {
    ClassFiles f = write_class(samples.base);
    ByteSpan(f.sin).set_le_u32(BS_HEADER_WORD_OFFSET, 0x11223344);
    ByteSpan(f.cbs).set_le_u32(BS_HEADER_WORD_OFFSET, 0x55667788);
    archive.put_class("Soldier", f);
    BSClass_struct* soldier = get("Soldier");
    ASSERT_NE(soldier, nullptr);
    std::vector<u8> sin = archive.bytes("Soldier.sin");
    EXPECT_TRUE(std::equal(sin.begin(), sin.begin() + BS_SIN_HEADER_SIZE, f.sin.begin()));
    EXPECT_EQ(archive.bytes("Soldier.cbs"), f.cbs); // the code file is used as it is
    EXPECT_EQ(machine(soldier, 0).m_uWord4, 0xA5A5A5A5u);
}

TEST_F(ClassFile, ANameDifferingOnlyInCaseFindsTheLoadedClass) {
    BSClass_struct* soldier = get("Soldier");
    ASSERT_NE(soldier, nullptr);
    int requests = archive.requests();
    EXPECT_EQ(get("sOLDIER"), soldier);
    EXPECT_EQ(archive.requests(), requests); // not read again
    EXPECT_EQ(GetClassFromDatabase("SOLDIER"), soldier);
    EXPECT_EQ(GetClassFromDatabase("Soldiers"), nullptr);
    EXPECT_EQ(database().size(), 1u);
}

TEST_F(ClassFile, ADebuggingBuildIsReportedAndStillUsed) {
    ClassModel m = samples.base;
    m.buildMarker = 0x01;
    archive.put_class(m);
    platform::set_logging(true);
    BSClass_struct* soldier = get("Soldier");
    ASSERT_NE(soldier, nullptr);
    EXPECT_NE(reports().find("ERROR:  script Soldier is a debugging version.  Incompatible with nondebug engine\n"),
              std::string::npos)
        << reports();
    EXPECT_EQ(read_class(soldier, nullptr), resolved(m));
}

TEST_F(ClassFile, ADerivedLevelWithoutABaseClassAnswersFiveAndIsStillUsed) {
    ClassModel m;
    m.name = "Orphan";
    m.machines = {one_state_machine(1)};
    archive.put_class(m);
    BSClass_struct* orphan = get("Orphan", BS_FILE_NO_BASE_CODE);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(database(), std::vector<BSClass_struct*>{orphan});
    EXPECT_EQ(ClassFile::machine(orphan, 0).m_pCodeLevels.get()[0].get(), nullptr);
    EXPECT_EQ(read_class(orphan, nullptr), resolved(m));
    // Once listed, the class is found and the answer is 0.
    EXPECT_EQ(get("Orphan"), orphan);
}

TEST_F(ClassFile, TheDatabaseSurvivesARestartAndImagesArePreparedOnce) {
    BSClass_struct* guard = get("Guard");
    ASSERT_NE(guard, nullptr);
    BSClass_struct* soldier = GetClassFromDatabase("Soldier");
    std::vector<u8> sin = archive.bytes("Soldier.sin");

    BSInitFile(); // a restart of the scripting system keeps the classes
    EXPECT_EQ(database().size(), 2u);
    EXPECT_EQ(BSFileGetMemoryRequirements(), 0);
    BSFileDeleteClass(guard); // does nothing
    EXPECT_EQ(database().size(), 2u);

    BSEndFile();
    EXPECT_TRUE(database().empty());
    // Asked again, the class comes back from its prepared image, lists its base class again, and the
    // images are not prepared a second time (the string table still holds addresses of strings).
    EXPECT_EQ(get("GUARD"), guard);
    EXPECT_EQ(database(), (std::vector<BSClass_struct*>{guard, soldier}));
    EXPECT_EQ(archive.bytes("Soldier.sin"), sin);
    EXPECT_STREQ(soldier->m_pStrings.get()[3].get(), "Soldier");
    EXPECT_EQ(read_class(soldier, nullptr), resolved(samples.base));

    // A listed class whose loaded flag was cleared is read again, and listed once.
    guard->m_bLoaded = 0;
    EXPECT_EQ(get("Guard"), guard);
    EXPECT_EQ(guard->m_bLoaded, 1);
    EXPECT_EQ(database().size(), 2u);
}

TEST_F(ClassFile, AClassStoredUnderAnotherNameIsListedOnce) {
    archive.put_class("Alias", write_class(samples.base)); // holds the class "Soldier"
    BSClass_struct* cls = get("Alias");
    ASSERT_NE(cls, nullptr);
    // Not found by the name asked for, so read again: the same prepared record, not listed twice.
    EXPECT_EQ(get("Alias"), cls);
    EXPECT_EQ(database(), std::vector<BSClass_struct*>{cls});
    AddClassToDatabase(cls);
    EXPECT_EQ(database(), std::vector<BSClass_struct*>{cls});
    EXPECT_EQ(GetClassFromDatabase("Soldier"), cls);
}

TEST_F(ClassFile, AClassWithoutMachinesOrStrings) {
    ClassModel m;
    m.name = "Empty";
    archive.put_class(m);
    BSClass_struct* cls = get("Empty");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->m_nMachines, 0);
    EXPECT_EQ(cls->m_uInstanceSize, 0u);
    EXPECT_EQ(event_bits(cls), std::set<u32>{});
}

} // namespace
