// Message responses: entries, lists and running them through the engine.

#include "source/FEEngine/feengine.h"
#include "tests/support/fe_builders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace fe_test;

// Runs small response lists through the engine and checks what they leave behind. The fixture
// builds a package holding two objects, Run turns a handful of entries into a temporary list and
// passes it to ProcessResponses, and the tests then read the engine's message and package command
// queues, the package's user mask and current button, and the object's current script. Engine and
// package live for a whole test, so effects add up from one Run to the next: table-driven tests
// clear the queues before each case, while others rely on what an earlier Run left.
const u32 kScriptA = FEHashUpper("A");
const u32 kScriptB = FEHashUpper("B");
const u32 kScriptC = FEHashUpper("C");

class FEResponseTest : public testing::Test {
protected:
    // Both objects go into the package's list, which is where entries that name a GUID look them
    // up. A test that takes one out with RemNode also deletes it itself.
    void SetUp() override {
        package.SetName("Menu.fng");
        package.controlMask = 5;
        object = MakeObject<FEObject>();
        object->guid = 10;
        for (const char* name : {"A", "B", "C"})
            AddScript(object, name, 100);
        button = MakeObject<FEObject>();
        button->guid = 20;
        package.objects.AddTail(object);
        package.objects.AddTail(button);
    }

    // Runs entries as the object's list (or the package's own list when object is null).
    void Run(std::initializer_list<ResponseSpec> entries, FEObject* responder, u32 mask = 5) {
        // The list and its entries last only until this call returns, so the tests check the
        // engine, package and objects afterwards and never the entries.
        FEMinList lists;
        FEMessageResponse* list = AddResponses(lists, 1, entries);
        engine.ProcessResponses(list, responder, &package, mask);
    }
    // Keeps the numbers alone, in queue order, so a comparison shows which entries ran and in what
    // sequence but says nothing of targets or masks.
    std::vector<u32> Messages() const {
        std::vector<u32> all;
        for (const auto& m : engine.queuedMessages)
            all.push_back(m.message);
        return all;
    }

    FEEngine engine;
    FEPackage package;
    FEObject* object = nullptr;
    FEObject* button = nullptr;
};

TEST_F(FEResponseTest, ConditionalBlocksBranchOnTheCurrentScript) {
    using R = ResponseSpec;
    // Type 768 goes on when the current script matches its param, 1280 is the else and 1281 the
    // end. With A current, message 1 is sent and the else jumps to the end, giving 1, 3; with B
    // the failed test lands in the else part, giving 2, 3.
    const std::initializer_list<R> ifElse = {R{768, kScriptA}, R{2, 1}, R{1280}, R{2, 2}, R{1281}, R{2, 3}};
    // Type 769 is the opposite test: it goes on when the script is not A. With C current the outer
    // test holds and the inner one fails, so the run resumes after the inner end and sends only 2.
    const std::initializer_list<R> nested = {R{769, kScriptA}, R{768, kScriptB}, R{2, 1}, R{1281}, R{1281}, R{2, 2}};
    // With no 1281 a failed test has nowhere to resume, so even the last entry, which looks as if
    // it followed the block, is not sent.
    const std::initializer_list<R> noEnd = {R{768, kScriptA}, R{2, 1}, R{2, 2}};
    struct Case {
        const char* what;
        std::initializer_list<R> entries;
        u32 current;
        // True passes a null responder. There is then no script to compare, so the 768 lets the
        // run through although B is current, and the else still jumps to the end: 1, 3.
        bool ownList;
        std::vector<u32> sent;
    };
    const Case cases[] = {
        {"if taken: the if part, then after the end", ifElse, kScriptA, false, {1, 3}},
        {"if failed: the else part", ifElse, kScriptB, false, {2, 3}},
        {"nested, inner taken", nested, kScriptB, false, {1, 2}},
        {"nested, outer fails", nested, kScriptA, false, {2}},
        {"nested, inner fails", nested, kScriptC, false, {2}},
        {"a failed if without end stops the run", noEnd, kScriptB, false, {}},
        {"a package's own list skips the conditions", ifElse, kScriptB, true, {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The engine is shared by all the cases, so messages of the previous one would otherwise
        // be counted again.
        engine.queuedMessages.clear();
        object->SetCurrentScript(object->FindScript(c.current));
        Run(c.entries, c.ownList ? nullptr : object);
        EXPECT_EQ(Messages(), c.sent);
    }
}

TEST_F(FEResponseTest, BranchTargetsAndLookups) {
    FEMinList lists;
    // Entries 1 to 3 are the inner block; 0, 4 and 6 are the outer one. The search from 0 must
    // count the 768 at 1 as a deeper level, so that the else at 2 is passed over.
    FEMessageResponse* list =
        AddResponses(lists, 7, {{768}, {768}, {1280}, {1281}, {1280}, {2}, {1281}});
    EXPECT_EQ(list->FindConditionBranchTarget(0), 4u); // the outer else, past the inner block
    EXPECT_EQ(list->FindConditionBranchTarget(1), 2u);
    // An else searches too: from 4 the next marker on its own level is the end at 6.
    EXPECT_EQ(list->FindConditionBranchTarget(4), 6u);
    EXPECT_EQ(list->FindConditionBranchTarget(6), 7u); // the last entry: the count
    // The type occurs at 2 and 4, and the first one wins. A type that is absent gives all ones,
    // since 0 is a valid index.
    EXPECT_EQ(list->FindResponse(1280), 2u);
    EXPECT_EQ(list->FindResponse(999), 0xFFFFFFFFu);
}

TEST_F(FEResponseTest, MessagesScriptsAndInputs) {
    object->SetScript(kScriptA, true);
    // B gets a time other than 0 so that the check below proves the entry restarted it.
    object->FindScript(kScriptB)->currentTime = 50;
    // A type 0 entry with an unknown script hash leaves the current script alone, so B stays. The
    // mask given here, 3, differs from the package's 5, which shows that messages carry the mask
    // of the run.
    Run({{0, kScriptB}, {0, FEHashUpper("Missing")}, {1, 11, -1}, {1, 12, -4}, {1, 13, 20}, {1, 14, 999}, {2, 15},
         {3, 16}, {257, 0}},
        object, 3);
    EXPECT_EQ(object->currentScript, object->FindScript(kScriptB));
    EXPECT_EQ(object->currentScript->currentTime, 0);
    EXPECT_EQ(engine.inputsEnabled, 0);
    // Targets of messages 11 to 16 in order: the special targets, the object with GUID 20, null
    // for the unknown GUID 999, and the fixed targets of types 2 and 3.
    const FEObject* expected[] = {FEMessageTarget(-1), FEMessageTarget(-4), button, nullptr, FEMessageTarget(-1),
                                  FEMessageTarget(-5)};
    ASSERT_EQ(engine.queuedMessages.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(engine.queuedMessages[i].message, 11 + i);
        EXPECT_EQ(engine.queuedMessages[i].target, expected[i]);
        EXPECT_EQ(engine.queuedMessages[i].from, object);
        EXPECT_EQ(engine.queuedMessages[i].package, &package);
        EXPECT_EQ(engine.queuedMessages[i].controlMask, 3u);
    }
    Run({{257, 1}}, nullptr);
    EXPECT_EQ(engine.inputsEnabled, 1);
    // A package's own list has no object to start a script on.
    Run({{0, kScriptC}}, nullptr);
    EXPECT_EQ(object->currentScript, object->FindScript(kScriptB));
}

TEST_F(FEResponseTest, PackageCommandsAndUserTransfers) {
    struct Command {
        std::string name;
        // Bits, as the cases show: 1 pops, 2 pushes, 4 goes to the parent and 8 to the child. A
        // switch is pop and push together, 3.
        u32 commands;
        u32 mask;
    };
    struct Case {
        const char* what;
        std::initializer_list<ResponseSpec> entries;
        std::vector<Command> queued;
        u32 maskAfter; // the package's users afterwards (it starts with 7)
    };
    // Each case starts with package users 7 and message users 5. For 514 that means one push for
    // bit 1 and one for bit 4, and 7 without 5 leaves 2. Types 261 to 264 only queue the transfer,
    // so the package's mask is still 7 afterwards.
    const Case cases[] = {
        {"514 pushes one per user", {{514, 0, 0, "Join.fng"}}, {{"Join.fng", 2, 1}, {"Join.fng", 2, 4}}, 2},
        {"513 pushes with all users", {{513, 0, 0, "Options.fng"}}, {{"Options.fng", 2, 7}}, 0},
        {"516 pushes with none", {{516, 0, 0, "Popup.fng"}}, {{"Popup.fng", 2, 0}}, 7},
        {"512 switches", {{512, 0, 0, "Next.fng"}}, {{"Next.fng", 3, 7}}, 0},
        {"515 pops", {{515}}, {{"", 1, 7}}, 0},
        {"261 hands the message's users to the child", {{261}}, {{"", 8, 5}}, 7},
        {"262 hands all users to the child", {{262}}, {{"", 8, 7}}, 7},
        {"263 hands the message's users to the parent", {{263}}, {{"", 4, 5}}, 7},
        {"264 hands all users to the parent", {{264}}, {{"", 4, 7}}, 7},
        {"a name type without a name queues nothing", {{512, 5}, {513}, {514}, {516, 9}}, {}, 7},
        {"705 without a marker does nothing", {{705}}, {}, 7},
        {"704 then 705 switches to the recorded package", {{704}, {705}}, {{"Menu.fng", 3, 7}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine.packageCommands.clear();
        // A marker left by one case would give a later 705 something to switch to.
        engine.ClearPackageMarkers();
        package.controlMask = 7;
        Run(c.entries, object, 5);
        ASSERT_EQ(engine.packageCommands.size(), c.queued.size());
        for (size_t i = 0; i < c.queued.size(); ++i) {
            EXPECT_EQ(engine.packageCommands[i].name, c.queued[i].name);
            // Commands without a text, such as the pop, must say so through hasName and not just
            // hold an empty name.
            EXPECT_EQ(engine.packageCommands[i].hasName, !c.queued[i].name.empty());
            EXPECT_EQ(engine.packageCommands[i].commands, c.queued[i].commands);
            EXPECT_EQ(engine.packageCommands[i].controlMask, c.queued[i].mask);
            EXPECT_EQ(engine.packageCommands[i].package, &package);
        }
        EXPECT_EQ(package.controlMask, c.maskAfter);
    }
    Run({{706}}, object);
    EXPECT_EQ(engine.markerCount, 0);
}

TEST_F(FEResponseTest, ButtonChangesActAtOnce) {
    Run({{256, 999}}, object); // no such object: nothing
    EXPECT_TRUE(package.buttonChanges.empty());
    Run({{256, 20}}, object);
    EXPECT_EQ(package.currentButton, button);
    EXPECT_TRUE(package.buttonChanges.back().notify);
    Run({{256, 0}}, object); // GUID 0 clears it without messages
    EXPECT_EQ(package.currentButton, nullptr);
    EXPECT_FALSE(package.buttonChanges.back().notify);

    // 259 without a record: the fallback.
    Run({{259, 10}}, object);
    EXPECT_EQ(package.currentButton, object);
    // 258 remembers the button; a later visit's 259 restores it.
    package.currentButton = button;
    Run({{258}}, object);
    package.currentButton = nullptr;
    // The param 10 is only the fallback; the remembered button, GUID 20, takes precedence while it
    // can be found.
    Run({{259, 10}}, object);
    EXPECT_EQ(package.currentButton, button);
    EXPECT_TRUE(package.buttonChanges.back().notify);
    // A remembered button that is gone: the fallback again.
    package.objects.RemNode(button);
    Run({{259, 10}}, object);
    EXPECT_EQ(package.currentButton, object);
    delete button;
}

TEST_F(FEResponseTest, MarkersAndTheLastButtonRing) {
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(engine.RecordPackageMarker(("P" + std::to_string(i)).c_str()));
    // Sixteen markers fill the store. The next is refused without replacing one, so the recall
    // yields P15, and that recall frees the slot the long name then takes.
    EXPECT_FALSE(engine.RecordPackageMarker("P16"));
    EXPECT_STREQ(engine.RecallPackageMarker(), "P15");
    const std::string longName(300, 'x');
    EXPECT_TRUE(engine.RecordPackageMarker(longName.c_str()));
    // A name of 300 characters is cut to 255.
    EXPECT_EQ(std::strlen(engine.RecallPackageMarker()), 255u);
    engine.ClearPackageMarkers();
    EXPECT_EQ(engine.RecallPackageMarker(), nullptr);

    engine.RecordLastPackageButton(100, 1);
    engine.RecordLastPackageButton(100, 2); // only the newer entry is found
    EXPECT_EQ(engine.RecallLastPackageButton(100), 2u);
    // Thirty-two newer records are enough to push out both entries for 100. A lookup that finds
    // nothing gives 0, the GUID that stands for no button.
    for (u32 p = 200; p < 232; ++p)
        engine.RecordLastPackageButton(p, p);
    EXPECT_EQ(engine.RecallLastPackageButton(100), 0u); // overwritten
    EXPECT_EQ(engine.RecallLastPackageButton(231), 231u);
}

TEST_F(FEResponseTest, CopiedListsOwnTheirTexts) {
    AddResponses(object->responses, FEHashUpper("Pad_Accept"),
                 {{512, 0, 0, "Next.fng"}, {2, 7}, {513, 0, 0, "Over.fng"}});
    std::unique_ptr<FEObject> copy(object->Clone(false));
    FEMessageResponse* original = object->FindResponse(FEHashUpper("Pad_Accept"));
    FEMessageResponse* copied = copy->FindResponse(FEHashUpper("Pad_Accept"));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copy->FindResponse(FEHashUpper("Pad_Back")), nullptr);
    ASSERT_EQ(copied->count, 3u);
    // Different pointers show that the clone has its own text, which is what lets the source be
    // deleted below.
    EXPECT_NE(copied->responses[0].GetText(), original->responses[0].GetText());
    EXPECT_EQ(copied->responses[1].param, 7u);
    // The copy outlives its source's texts.
    package.objects.RemNode(object);
    delete object;
    object = nullptr;
    EXPECT_STREQ(copied->responses[0].GetText(), "Next.fng");
    EXPECT_STREQ(copied->responses[2].GetText(), "Over.fng");

    // Entries keep the number and the text apart; a shrunk list keeps its first entries.
    FEResponse r;
    r.type = 2;
    r.SetParam("a text on a number type");
    r.SetParam(u32{5});
    // Setting a number drops the text set before it, so an entry never reports both.
    EXPECT_EQ(r.GetText(), nullptr);
    EXPECT_EQ(r.param, 5u);
    copied->SetCount(1);
    EXPECT_STREQ(copied->responses[0].GetText(), "Next.fng");
    copied->SetCount(0);
    EXPECT_EQ(copied->responses, nullptr);
}

} // namespace
