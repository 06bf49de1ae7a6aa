// Built-in binding: the level's bif file bound to the engine's table, the calling convention, the
// invalid built-in, asset keys, the argument readers, and the built-ins' start-up, restart and
// clean-up.
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsschedule.h"
#include "source/game_logic/init.h"
#include "source/object/skybox.h"
#include "source/scene/scene.h"
#include "source/screen.h"
#include "source/sound/sound.h"
#include "source/system/crc.h"
#include "source/UserInterface/popupmessages.h"
#include "tests/script/contents_scope.h"
#include "tests/script/object_fixture.h"
#include "tests/support/builtin_harness.h"
#include "tools/level/level_writer.h"

#include <cctype>
#include <set>

namespace bif_binding_test {

using scripttest::ContentsScope;
using scripttest::ObjectTest;
using scripttest::RecorderState;
using shooter_test::BuiltinHarness;
using tools::script::BifRow;

// A built-in with a result: 7, by the convention.
void bif_answer_seven(s32** top, void*) {
    // The result goes into the word on top after the pop, so the row's P must already leave room
    // for it: a built-in of no arguments needs P = -1, and one of two arguments needs P = 1.
    BSBifResult(top, 7);
}

// Each test puts a bif image in the host's archive, lets start_level bind it, then compares the
// engine's globals and the captured reports with what that image should give. The fixture owns the
// installed level contents, while the image itself stays in the archive.
class BifBinding : public ObjectTest {
protected:
    // The contents go first, while the host that ObjectTest tears down is still there.
    void TearDown() override {
        m_contents.reset();
        ObjectTest::TearDown();
    }
    // The level's resource 1 names "level.bif", served from the host's archive, beside `more`; the
    // built-ins start again over it. The contents stay installed until the next level or the end.
    void start_level(const std::vector<uint8_t>& bif, std::vector<tools::lfc::Record> more = {}) {
        host->archive.put("level.bif", bif);
        // The table record goes in front of the caller's records, so that it is resource 1, the
        // one that names the bif file.
        more.insert(more.begin(), tools::level::bif_table_record("level.bif"));
        // The old scope has to end before the new one is built. A plain assignment would construct
        // the new scope first and run the old one's destructor after it, over the contents just
        // installed.
        m_contents.reset();
        m_contents = std::make_unique<ContentsScope>(more);
        // Clean-up comes before start-up so that nothing bound to the former level is left. The
        // reports are cleared between the two, so a test sees only what start-up writes.
        BSCleanUpBIFuncs();
        reports().clear();
        BSInitBIFuncs();
    }
    // Null until start_level is called and again after the test resets it, which stands for a
    // level that names no bif data.
    std::unique_ptr<ContentsScope> m_contents;
    // The first row lies right after the header in the archive's own bytes. The pointer is good
    // only while the archive holds that same image, so ask again after a put.
    BuiltInFunctionStruct* image_rows() {
        return reinterpret_cast<BuiltInFunctionStruct*>(const_cast<uint8_t*>(host->archive.data("level.bif")) +
                                                        BS_BIF_HEADER_SIZE);
    }
};

TEST_F(BifBinding, RowsBindByNameInAnyCaseAndUnknownNamesToTheInvalidBuiltIn) {
    // The names mix lower, upper and mixed case to show that case plays no part in the match. The
    // fourth is a name the engine's table does not hold.
    const std::vector<BifRow> rows = {{"sendevent", 3, 3},    {"SENDMESSAGE", 2, 2},     {"MatchGroup", 0, 1},
                                      {"NoSuchBuiltIn", 1, 1}, {"RegisterTimerEvent", 3, 3}, {"AddHint", 1, 1}};
    start_level(tools::script::write_bif(rows));
    // An assertion, not an expectation, because the loop below indexes six rows.
    ASSERT_EQ(g_pNumBuiltInFunctions, 6) << reports();
    ASSERT_EQ(g_pBuiltInFunctions, image_rows()) << "the rows are used in place";
    // In row order: the unknown name keeps its place as a row bound to BSBifuncInvalid, so the
    // indexes of the rows after it do not shift.
    const BSBuiltInFunction expected[] = {BIFunc_SendEvent,  BIFunc_SendMessage,        BIFunc_MatchGroup,
                                          BSBifuncInvalid,   BIFunc_RegisterTimerEvent, BIFunc_AddHint};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(g_pBuiltInFunctions[i].Function(), expected[i]) << rows[i].name;
        // Pop and argument counts come from the file and must survive the binding, which writes
        // into the same row.
        EXPECT_EQ(g_pBuiltInFunctions[i].m_iPop, rows[i].pop);
        EXPECT_EQ(g_pBuiltInFunctions[i].m_iArgs, rows[i].args);
    }
    // An unknown name still counts as a bound row, hence 6 bound but 5 known.
    EXPECT_NE(reports().find("level.bif: 6 built-in rows bound, 5 known to the engine"), std::string::npos)
        << reports();
    EXPECT_EQ(reports().find("error on bif data"), std::string::npos) << reports();

    // Bound again (a new level start over the same image), the rows are the same.
    std::vector<uint8_t> before = host->archive.bytes("level.bif");
    BSCleanUpBIFuncs();
    BSInitBIFuncs();
    EXPECT_EQ(host->archive.bytes("level.bif"), before);
    EXPECT_EQ(g_pNumBuiltInFunctions, 6);
}

// Both header words are checked on their own: either may be wrong, or both, and the single row
// must be bound in all four cases.
TEST_F(BifBinding, AVersionOrCheckWordMismatchIsReportedAndBindingGoesOn) {
    const struct {
        int32_t version, checkWord;
        // Whether the version report and the checksum report are expected. The pair 31 and -1
        // fails both checks, which shows that the first failure does not hide the second.
        bool versionLines, checkLines;
    } cases[] = {{30, 0x496A0, false, false}, {29, 0x496A0, true, false}, {30, 1, false, true}, {31, -1, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        tools::script::BifOptions options;
        options.version = c.version;
        options.checkWord = c.checkWord;
        start_level(tools::script::write_bif({{"SendEvent", 3, 3}}, options));
        EXPECT_EQ(g_pNumBuiltInFunctions, 1);
        // The reports are compared as whole text, including the line breaks, with the file's own
        // number inserted.
        const std::string version = "Version error on bif data file\n  engine version = 30.  file version = " +
                                    std::to_string(c.version) +
                                    "\n  The script compiler and/or the engine needs to be updated\n";
        // The checksum is printed in decimal: 0x496A0 is 300704. The file's word is printed
        // signed, so the case of -1 must read as -1.
        const std::string check = "Checksum error on bif data file\n  engine checksum = 300704.  file checksum = " +
                                  std::to_string(c.checkWord) +
                                  "\n  Scripts need to be rebuilt or the engine needs to be built with a new "
                                  "bsstruct\n";
        EXPECT_EQ(reports().find(version) != std::string::npos, c.versionLines) << reports();
        EXPECT_EQ(reports().find(check) != std::string::npos, c.checkLines) << reports();
    }
}

// Three ways to end up without rows are covered: a malformed image, a file the archive lacks, and
// a level that names no file. Each has its own report, and the count is 0 in each.
TEST_F(BifBinding, ABrokenFileOrNoFileBindsNothingAndWritesNothing) {
    const std::vector<BifRow> rows = {{"SendEvent", 3, 3}, {"SendEventSelf", 2, 2}};
    // Each broken image brings its own bytes and the message its fault must produce, so a new kind
    // of damage is added in broken_bifs and not here.
    for (const tools::script::BrokenBif& b : tools::script::broken_bifs(rows)) {
        SCOPED_TRACE(b.what);
        start_level(b.bytes);
        EXPECT_EQ(g_pBuiltInFunctions, nullptr);
        EXPECT_EQ(g_pNumBuiltInFunctions, 0);
        // Binding writes into the image in place, so a file refused halfway would show here as
        // changed bytes.
        EXPECT_EQ(host->archive.bytes("level.bif"), b.bytes) << "nothing written";
        EXPECT_NE(reports().find(b.message), std::string::npos) << reports();
        // Counted rather than searched for, so that a refusal reported twice fails.
        EXPECT_EQ(console_test::CountOf(reports(), "no built-in rows bound"), 1u) << reports();
    }
    // A file the archive does not have, and a level without resource 1 (the front end).
    host->archive.remove("level.bif");
    // The contents are still installed, so the level goes on naming level.bif and only the file is
    // missing. start_level cannot be used here, since it would put the file back.
    BSCleanUpBIFuncs();
    reports().clear();
    BSInitBIFuncs();
    EXPECT_NE(reports().find("bif data level.bif not found: no built-in rows bound"), std::string::npos)
        << reports();
    EXPECT_EQ(g_pNumBuiltInFunctions, 0);
    // Dropping the contents takes the record away as well, so this start-up has no name to look
    // for and must give the other report.
    m_contents.reset();
    BSCleanUpBIFuncs();
    reports().clear();
    BSInitBIFuncs();
    EXPECT_EQ(g_pNumBuiltInFunctions, 0);
    EXPECT_EQ(console_test::CountOf(reports(), "the level names no bif data: no built-in rows bound"), 1u)
        << reports();
}

// Walks the whole engine table and recomputes each key from its name, so an entry added with a
// wrong CRC, without a function or under a name already taken is caught here. Adding or removing a
// built-in means changing the two counts as well.
TEST_F(BifBinding, TheEngineTableHas583DistinctNamesKeyedByTheirUpperCaseCRCEachWithItsBuiltIn) {
    std::set<std::string> names;
    std::set<u32> crcs;
    for (const BSBifCRCEntry& e : g_BIFCRCArray) {
        std::string upper = e.m_pName;
        // The cast to unsigned char is needed because std::toupper is undefined for a negative
        // char.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(e.m_uCRC, GetStringCRC(upper.c_str())) << e.m_pName;
        EXPECT_NE(e.m_pFunction, nullptr) << e.m_pName;
        // BSBifuncFind answers BSBifuncInvalid for a key it does not know, so an entry holding
        // that function could not be told from a missing one.
        EXPECT_NE(e.m_pFunction, BSBifuncInvalid) << e.m_pName << " has no built-in";
        names.insert(upper);
        crcs.insert(e.m_uCRC);
    }
    // With 583 distinct names and as many distinct keys, no two names hash to the same CRC. A
    // collision would leave the second set smaller than the first.
    EXPECT_EQ(names.size(), 583u);
    EXPECT_EQ(crcs.size(), 583u);
    // The lower-case spelling finds the entry because bif_name_crc folds the case before hashing,
    // as the table's keys require.
    EXPECT_EQ(BSBifuncFind(tools::script::bif_name_crc("sendeventself")), BIFunc_SendEventSelf);
    EXPECT_EQ(BSBifuncFind(tools::script::bif_name_crc("SampleTimer")), BSBifuncInvalid);
    // The expected value is written out, so a change in the hash itself shows even though the name
    // stays unknown either way.
    EXPECT_EQ(tools::script::bif_name_crc("SampleTimer"), 0x6c01ea4u);
    EXPECT_EQ(BSBifuncFind(tools::script::bif_name_crc("SampleEnter")), BSBifuncInvalid);
    EXPECT_EQ(tools::script::bif_name_crc("SampleEnter"), 0xd56000d0u);
}

// The depth left is the number of pushed words less P: 0 - (-1) = 1 in the first case and 2 - 1 =
// 1 in the second. Only a built-in with a result writes the new top, so the third case still finds
// the 10 that was pushed first.
TEST_F(BifBinding, PopAndResultFollowTheRowAndTheInvalidBuiltInWritesNoResult) {
    const struct {
        const char* what;
        BSBuiltInFunction function;
        std::vector<s32> args;
        s16 pop, argOffset;
        long long depth; // words above the floor afterwards
        s32 top;         // the word at the new top
    } cases[] = {
        {"no arguments and a result: P = -1 grows the stack", bif_answer_seven, {}, -1, 0, 1, 7},
        {"two arguments and a result: P = 1, A = 2", bif_answer_seven, {10, 20}, 1, 2, 1, 7},
        {"an unknown row pops P and leaves the word", BSBifuncInvalid, {10, 20}, 1, 2, 1, 10},
        {"an unknown row of no arguments", BSBifuncInvalid, {}, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new harness for each case, so that the depth is counted from an empty stack.
        BuiltinHarness h;
        reports().clear();
        // The last argument is the row's CRC, which the invalid built-in has to print.
        ASSERT_TRUE(h.call(c.function, c.args, c.pop, c.argOffset, nullptr, nullptr, 0x1234ABCD));
        EXPECT_EQ(h.depth(), c.depth);
        // With nothing above the floor there is no result word to read, as in the last case.
        if (c.depth > 0) {
            EXPECT_EQ(h.result(), c.top);
        }
        if (c.function == BSBifuncInvalid) {
            EXPECT_NE(reports().find("WARNING: Your engine has no implementation for BIF CRC 0x1234abcd\n"
                                     "...ignoring\n"),
                      std::string::npos)
                << reports();
        }
    }
    // A row whose A or P would leave the stack is refused before the call, as the machine refuses it.
    BuiltinHarness h;
    // One word is pushed. The first call asks for a P of 3 and the second for an A of 4, both more
    // than the stack holds above the floor.
    EXPECT_FALSE(h.call(bif_answer_seven, {1}, 3, 1));
    EXPECT_FALSE(h.call(bif_answer_seven, {1}, 1, 4));
}

// The base name starts after the last separator of either kind and ends at the first dot, so
// "Gun.Shot.wav" gives "Gun" and not "Gun.Shot". An empty base name, as in "a/b/" or ".hidden",
// gives 0 and not the hash of an empty string.
TEST_F(BifBinding, AssetCRCHashesTheBaseNameUpToItsFirstDot) {
    const struct {
        const char* name;
        const char* base; // nullptr: 0
    } cases[] = {
        {"data\\sounds/effects\\Gun.Shot.wav", "Gun"},
        {"data/sounds\\effects/gun.shot.wav", "gun"},
        {"Explosion", "Explosion"},
        {"a/b/", nullptr},
        {"dir\\.hidden", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AssetCRC(c.name), c.base ? GetStringCRC(c.base) : 0u);
    }
    // The engine's built-in names are folded to upper case before hashing, but asset names are
    // not, so two spellings of one asset are two keys.
    EXPECT_NE(AssetCRC("gun"), AssetCRC("GUN")) << "case-sensitive";
    EXPECT_EQ(AssetCRC(nullptr), 0u);
    // No copy into a fixed buffer: a base name of any length is hashed whole.
    std::string longName = "dir/" + std::string(1000, 'x') + ".ext";
    EXPECT_EQ(AssetCRC(longName.c_str()), GetStringCRC(std::string(1000, 'x').c_str()));
}

// Puts one word at a time through all four argument readers and checks that each returns a pointer
// only for a word of its own kind. A script word is just 32 bits, so the readers have to test it
// against live objects, scene nodes, class strings and registered regions.
TEST_F(BifBinding, ReadersTurnWordsThatNameNothingIntoNone) {
    BSObject* live = started("Live", {RecorderState{}});
    BSObject* dead = started("Dead", {RecorderState{}});
    ASSERT_TRUE(live && dead);
    // The word is taken while the object lives, since the pointer must not be used after destroy.
    const u32 deadWord = scripttest::word(dead);
    host->destroy(dead);
    // As a list this is a count of 2 followed by 7 and 8, three words of the four. The last word
    // is a string on a little-endian machine: its bytes are 43 42 41 00, "CBA" with its
    // terminator. Read as a list it would be a count of 0x414243, far past the region.
    static u32 region[4] = {2, 7, 8, 0x00414243};
    // A count of 5 needs six words, but the region has two, so the list reader must refuse it. Its
    // second byte is 0, so it still reads as a string.
    static u32 tooLong[2] = {5, 1};
    BSRegisterScriptRegion(region, sizeof region, false, "test words");
    BSRegisterScriptRegion(tooLong, sizeof tooLong, false, "test short list");
    // Both are valid nodes of the same type. Only the first is handed to the scene below, so the
    // two differ in nothing but being part of it.
    CSkyBox sky(g_screen), stray(g_screen); // no level: no sky model
    BSClass_struct* cls = host->load(tools::script::sample_classes().base);
    // The string case needs a class that has at least one string.
    ASSERT_TRUE(cls && cls->m_nStrings > 0);
    const char* classString = cls->m_pStrings.get()[0].get();

    struct Read {
        BSObject* object;
        ISceneNode* node;
        const char* string;
        const u32* list;
    };
    // Static because the lambda must convert to a plain function pointer and so cannot capture;
    // this is how its findings reach the loop.
    static Read s_readerSaw;
    // Reads the same argument in four ways and then pops, since it leaves no result. Without the
    // pop the row's P would not take effect.
    auto reader = [](s32** top, void*) {
        s_readerSaw = {BSBifArgObject(top, 1), BSBifArgNode(top, 1), BSBifArgString(top, 1), BSBifArgList(top, 1)};
        BSBifPop(top);
    };
    const struct {
        const char* what;
        u32 word;
        // True even for words that name something: a live object satisfies the object reader, but
        // the other readers still warn about the same word. Only 0 passes all four without a
        // warning.
        bool warns;
        BSObject* object;
        ISceneNode* node;
        const char* string;
        const u32* list;
    } cases[] = {
        {"0", 0, false, nullptr, nullptr, nullptr, nullptr},
        {"-1", 0xFFFFFFFFu, true, nullptr, nullptr, nullptr, nullptr},
        {"a destroyed object", deadWord, true, nullptr, nullptr, nullptr, nullptr},
        {"a live object", scripttest::word(live), true, live, nullptr, nullptr, nullptr},
        {"a node of the scene", scripttest::word(&sky), true, nullptr, &sky, nullptr, nullptr},
        {"a node outside the scene", scripttest::word(&stray), true, nullptr, nullptr, nullptr, nullptr},
        {"a string of a class", scripttest::word(classString), true, nullptr, nullptr, classString, nullptr},
        // Region words read as strings too when a NUL follows inside the region.
        {"a list in a region", scripttest::word(region), true, nullptr, nullptr,
         reinterpret_cast<const char*>(region), region},
        {"a string at a region's end", scripttest::word(&region[3]), true, nullptr, nullptr,
         reinterpret_cast<const char*>(&region[3]), nullptr},
        {"a list off the word grid", scripttest::word(region) + 1, true, nullptr, nullptr,
         reinterpret_cast<const char*>(region) + 1, nullptr},
        {"a list running past its region", scripttest::word(tooLong), true, nullptr, nullptr,
         reinterpret_cast<const char*>(tooLong), nullptr},
    };
    // Set just before the loop, so that the sky box counts as a node of the scene while the cases
    // run.
    g_scene.SetSkyBox(&sky);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BuiltinHarness h;
        reports().clear();
        EXPECT_TRUE(h.call(reader, {static_cast<s32>(c.word)}, 1, 1));
        EXPECT_EQ(s_readerSaw.object, c.object);
        EXPECT_EQ(s_readerSaw.node, c.node);
        EXPECT_EQ(s_readerSaw.string, c.string);
        EXPECT_EQ(s_readerSaw.list, c.list);
        EXPECT_EQ(reports().find("WARNING") != std::string::npos, c.warns) << reports();
    }
    // The scene must let go of the sky box before this local goes out of scope.
    g_scene.SetSkyBox(nullptr);
    // The object reader alone says nothing of 0 and -1.
    reports().clear();
    // In the table -1 does warn, because other readers see it too. Here the object reader is asked
    // on its own, which shows that the warning was not its own.
    EXPECT_EQ(BSBifObjectFromWord(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(BSBifObjectFromWord(0), nullptr);
    EXPECT_EQ(reports(), "");
    // The arrays are static and outlive the test, but their registration must not, or later tests
    // would find these words readable.
    BSUnregisterScriptRegion(region);
    BSUnregisterScriptRegion(tooLong);
}

TEST_F(BifBinding, AnArgumentPastTheStackReadsAsNone) {
    // A row whose A is smaller than its built-in's argument count: with the top on the last word,
    // arguments 2 and 3 of SendEvent would lie past the stack.
    BSObject* target = started("Target", {{BS_NO_STATE, 0, {scripttest::on(0)}, {}}});
    // Fills the stack from the floor up to its last word, so that the next argument up would
    // already lie outside.
    std::vector<s32> args(BuiltinHarness::kWords - BuiltinHarness::kFloor - 1, 0);
    // With A = 1 the first argument is the top word, so the target has to be the last one pushed.
    args.back() = static_cast<s32>(scripttest::word(target));
    BuiltinHarness h;
    reports().clear();
    // SendEvent takes three arguments, yet the row declares one. The call itself is allowed, since
    // A and P fit the stack; it is the reads of arguments 2 and 3 that are refused.
    ASSERT_TRUE(h.call(BIFunc_SendEvent, args, 1, 1));
    EXPECT_NE(reports().find("argument 2 lies outside the stack"), std::string::npos) << reports();
    EXPECT_NE(reports().find("argument 3 lies outside the stack"), std::string::npos) << reports();
    // SendEvent only queues, so the event arrives with this update. The target has a handler for
    // event 0 so that the zeros read for the missing arguments can be seen.
    host->tick();
    EXPECT_EQ(take(), (std::vector<uint16_t>{0})) << "event 0 with data 0, from words read as none";
}

// Follows the shared state through one life: start-up sets it, the test disturbs it, a restart
// must bring it back without binding the rows again, and clean-up must release it.
TEST_F(BifBinding, StartUpRestartAndCleanUpSetTheSharedState) {
    BSObject* o = started("Registered", {RecorderState{}}); // before the level: loading rebinds the host's
    start_level(tools::script::write_bif({{"SendEvent", 3, 3}}));
    BSScheduleSetup table[BS_NUM_SCHEDULES];
    BSScheduleTable(table);
    // Each schedule must have taken over the settings of its table entry.
    for (const BSScheduleSetup& s : table) {
        EXPECT_TRUE(s.schedule->IsActive());
        EXPECT_EQ(s.schedule->Test(), s.test);
        EXPECT_EQ(s.schedule->ChecksPerPass(), s.checksPerPass);
        EXPECT_EQ(s.schedule->Period(), s.period);
    }
    // Fixed numbers, because the loop above compares the schedules only with the table and would
    // not notice a wrong period in the table itself.
    EXPECT_EQ(table[2].period, 7);
    EXPECT_EQ(table[3].period, 29);
    ASSERT_NE(g_pPopUpMessageHandler, nullptr);
    g_pPopUpMessageHandler->AddPopUpMessage("BEFORE", POPUP_CENTRE, 0, 0, 1, 5.0f, 22, 63, 63, 63, 128, -1, -1);
    // The index of the newest line is 0 after the first message; a handler without lines answers
    // -1, as checked after the restart.
    ASSERT_EQ(g_pPopUpMessageHandler->GetNewest(POPUP_CENTRE), 0);
    // The last of the 20 words holds the fill pattern. Together with the next checks it pins the
    // region's size: word 19 is inside and the address one past it is not.
    EXPECT_EQ(g_pGenericSoundMemory[19], 0xAEAEAEAEu);
    EXPECT_NE(BSScriptRegionWord(scripttest::word(&g_pGenericSoundMemory[0]), true), nullptr) << "writable";
    EXPECT_NE(BSScriptRegionWord(scripttest::word(&g_pGenericSoundMemory[19]), true), nullptr);
    EXPECT_EQ(BSScriptRegionWord(scripttest::word(&g_pGenericSoundMemory[20]), false), nullptr);

    // A restart: the rows stay bound although the file is asked for again (and now differs).
    ASSERT_NE(g_PositionSchedule.Register(o, 5, false, 0, 0, 0, 0, 0), nullptr);
    // From here the state is disturbed on purpose, each value different from its starting one, so
    // that the checks after the restart cannot pass by chance.
    g_pGenericSoundMemory[19] = 0;
    g_numHints = 3;
    g_SoundMan.m_scriptCounter = 9;
    const int requests = host->archive.requests();
    const int soundInits = g_SoundMan.m_schedule.m_inits;
    BuiltInFunctionStruct* rows = g_pBuiltInFunctions;
    // The new file has two rows where the bound one has one, so a restart that bound it would show
    // a count of 2.
    host->archive.put("level.bif", tools::script::write_bif({{"MatchGroup", 0, 1}, {"AddHint", 1, 1}}));
    BSResetBIFuncs();
    // One more request shows that the file was asked for, while the unchanged row pointer and
    // count show that it was not bound.
    EXPECT_EQ(host->archive.requests(), requests + 1);
    EXPECT_EQ(g_pBuiltInFunctions, rows);
    EXPECT_EQ(g_pNumBuiltInFunctions, 1);
    // The registration made above is gone, yet the schedule is active again and ready for new
    // ones.
    EXPECT_EQ(g_PositionSchedule.Count(), 0);
    EXPECT_TRUE(g_PositionSchedule.IsActive());
    EXPECT_EQ(g_pGenericSoundMemory[19], 0xAEAEAEAEu);
    EXPECT_EQ(g_numHints, 0);
    EXPECT_EQ(g_SoundMan.m_scriptCounter, 0);
    EXPECT_EQ(g_SoundMan.m_schedule.m_inits, soundInits + 1);
    ASSERT_NE(g_pPopUpMessageHandler, nullptr);
    EXPECT_EQ(g_pPopUpMessageHandler->GetNewest(POPUP_CENTRE), -1) << "a new handler, without the old one's lines";

    // Clean-up: the schedules, the sounds, the sound schedule, the streams, the handler.
    const int soundShutdowns = g_SoundMan.m_schedule.m_shutdowns;
    const int purges = g_SoundMan.m_streamPurges;
    BSCleanUpBIFuncs();
    EXPECT_EQ(g_SoundMan.m_schedule.m_shutdowns, soundShutdowns + 1);
    EXPECT_EQ(g_SoundMan.m_streamPurges, purges + 1);
    for (const BSScheduleSetup& s : table)
        EXPECT_FALSE(s.schedule->IsActive());
    EXPECT_EQ(g_pPopUpMessageHandler, nullptr);
    EXPECT_EQ(g_pNumBuiltInFunctions, 0);
    // The sound words were readable as a script region until now; after clean-up their address
    // must be refused.
    EXPECT_EQ(BSScriptRegionWord(scripttest::word(&g_pGenericSoundMemory[0]), false), nullptr);
    BSInitBIFuncs(); // the host's shutdown cleans up again
}

TEST_F(BifBinding, TheMultiplayerWeaponSetIsTheSetOfTheLevelsId) {
    const int savedSet = g_levelWeaponSetID;
    const unsigned savedMission = g_GameSettings.GetCurrentMission(), savedLevel = g_GameSettings.GetCurrentLevel();
    std::vector<tools::lfc::Record> sets;
    // Only sets 1 and 5 exist, and their second fields are 101 and 105, so the value found tells
    // which set was chosen.
    for (int id : {1, 5})
        sets.push_back({TLT_RES_WEAPON_SET, {tools::lfc::Field::Int(id), tools::lfc::Field::Int(100 + id)}});
    const struct {
        bool multiplayer;
        int mission, level, id;
        // An id of 0 or 16 is out of range and falls back to set 1 with a warning. An id of 7 is
        // in range but has no record, so it gives no set and no warning. Outside multiplayer, or
        // on level 1_16, no set is looked up even though set 5 exists.
        int found; // the set's second field; 0: none
        bool warns;
    } cases[] = {{true, 2, 3, 5, 105, false}, {true, 2, 3, 0, 101, true},   {true, 2, 3, 16, 101, true},
                 {true, 2, 3, 7, 0, false},    {false, 2, 3, 5, 0, false},  {true, 1, 16, 5, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.multiplayer << " " << c.mission << "_" << c.level << " " << c.id);
        // Mode, level and id must be in place before start_level, because the set is chosen while
        // the built-ins start.
        g_bInMultiplayerMode = c.multiplayer;
        g_GameSettings.SetCurrentMissionAndLevel(c.mission, c.level);
        g_levelWeaponSetID = c.id;
        start_level(tools::script::write_bif({{"SendEvent", 3, 3}}), sets);
        // Field 1 is the second one, counted from 0: 100 plus the set's id.
        EXPECT_EQ(g_pMultiplayerWeaponSet ? TLT_GetFieldInt(g_pMultiplayerWeaponSet, 1, 0) : 0, c.found);
        EXPECT_EQ(reports().find("Invalid weapon set ID (" + std::to_string(c.id) + ")! Defaulting to 1... \n\n\n") !=
                      std::string::npos,
                  c.warns)
            << reports();
    }
    g_pMultiplayerWeaponSet = nullptr;
    g_levelWeaponSetID = savedSet;
    g_GameSettings.SetCurrentMissionAndLevel(savedMission, savedLevel);
}

} // namespace bif_binding_test
