// The player objectives: counters and queries, the objectives page filled into front-end objects
// (numbering of the shown records, texts, colours, ticks and boxes, the opening animation once),
// texts from the prompt table (one outside it shows empty).
#include "source/FEEngine/felist.h"
#include "source/FEEngine/fepackage.h"
#include "source/UserInterface/objectives.h"
#include "tests/support/fe_builders.h"
#include "tests/support/message_tables.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Objectives : public ::testing::Test {
protected:
    void SetUp() override {
        m_prompts.LoadInto(m_handler->m_userMessageTable);
        g_Objectives.Reset();
    }
    void TearDown() override { g_Objectives.Reset(); }

    shooter_test::MessageTableFiles m_prompts{
        shooter_test::NumberedRows({"FIND THE MAP", "RESCUE THE PILOT", "BLOW THE BRIDGE", "READ \xC3\x89" "CRIT"})};
    shooter_test::PopUpHandlerScope m_handler;
};

// Counters: an index added twice counts twice; numbers outside 1-10 are ignored.
TEST_F(Objectives, CountersAndQueries) {
    EXPECT_EQ(g_Objectives.GetNumBonusObjectives(), 0);
    EXPECT_EQ(g_Objectives.GetNumCompletedBonusObjectives(), 0);
    EXPECT_TRUE(g_Objectives.CheckIfAllMainObjectivsAreCompleted()) << "a level without main objectives";

    g_Objectives.AddObjective(1, 0, false, true, false);
    g_Objectives.AddObjective(2, 1, true, false, false);
    for (unsigned outside : {0u, 11u, 0xFFFFFFFFu}) {
        g_Objectives.AddObjective(outside, 0, false, true, true);
        g_Objectives.SetObjectiveStatus(outside, true);
        g_Objectives.ShowObjective(outside);
        EXPECT_FALSE(g_Objectives.GetObjectiveStatus(outside));
    }
    EXPECT_EQ(g_Objectives.GetNumBonusObjectives(), 1);
    EXPECT_FALSE(g_Objectives.CheckIfAllMainObjectivsAreCompleted());
    g_Objectives.SetObjectiveStatus(1, true);
    g_Objectives.SetObjectiveStatus(2, true);
    EXPECT_TRUE(g_Objectives.CheckIfAllMainObjectivsAreCompleted());
    EXPECT_EQ(g_Objectives.GetNumCompletedObjectives(), 1);
    EXPECT_EQ(g_Objectives.GetNumCompletedBonusObjectives(), 1);

    // The same main objective added again counts twice: its one completion no longer covers them.
    g_Objectives.AddObjective(1, 0, false, true, true);
    EXPECT_FALSE(g_Objectives.CheckIfAllMainObjectivsAreCompleted());
}

TEST_F(Objectives, TextsComeFromThePromptTable) {
    g_Objectives.AddObjective(1, 3, false, true, false);
    ASSERT_NE(g_Objectives.GetObjective(1)->text, nullptr);
    EXPECT_STREQ(g_Objectives.GetObjective(1)->text, "READ \xC3\x89" "CRIT");
    EXPECT_EQ(g_Objectives.GetObjective(1)->length, m_handler->m_userMessageTable.GetStringLength(3));
    g_Objectives.ChangeObjectivePrompt(1, 2);
    EXPECT_STREQ(g_Objectives.GetObjective(1)->text, "BLOW THE BRIDGE");
    g_Objectives.ChangeObjectivePrompt(1, 400);
    EXPECT_EQ(g_Objectives.GetObjective(1)->text, nullptr) << "a prompt outside the table";
}

// The page's objects as a package built in place: strings and both boxes numbered 1-3, each with a
// "Display" and a "Hide" script whose colour track ends in a key, and the opening animation.
class ObjectivesPage : public Objectives {
protected:
    void SetUp() override {
        Objectives::SetUp();
        m_choreo = Add<FEImage>("Objectives choreo");
        fe_test::AddScript(m_choreo, "Init", 60);
        fe_test::AddScript(m_choreo, "Idle", 60);
        for (int n = 1; n <= 3; ++n)
            for (const char* kind : {"string", "checkedbox", "clearbox"}) {
                const std::string name = "Objective " + std::string(kind) + " " + std::to_string(n);
                FEObject* o = kind == std::string("string") ? static_cast<FEObject*>(Add<FEString>(name.c_str()))
                                                             : Add<FEImage>(name.c_str());
                for (const char* script : {"Display", "Hide"}) {
                    FEKeyTrack* t = fe_test::AddTrack(fe_test::AddScript(o, script, 30), FE_TRACK_COLOR);
                    fe_test::SetBase(t, FEColor(10, 10, 10, 10));
                    fe_test::AddKey(t, 0, FEColor(0, 0, 0, 0));
                    fe_test::AddKey(t, 30, FEColor(1, 1, 1, 1));
                }
            }
    }
    template <class T> T* Add(const char* name) {
        T* o = fe_test::MakeObject<T>(0, name);
        m_package.objects.AddTail(o);
        return o;
    }
    FEObject* Find(const std::string& name) { return m_package.FindObjectByName(name.c_str()); }
    std::string Text(int n) {
        char utf8[256] = {};
        Find("Objective string " + std::to_string(n))->AsString()->text.ConvertUtf8(utf8, sizeof utf8);
        return utf8;
    }
    const char* Current(const std::string& name) {
        FEScript* s = Find(name)->currentScript;
        return s ? s->GetName() : "";
    }
    // The colour the last key of the object's script shows (base plus its difference).
    static FEColor LastKey(FEObject* o, const char* script) {
        FEKeyTrack& t = o->FindScript(FEHashUpper(script))->tracks[0];
        FEKeyNode* last = t.GetFirstDeltaKey();
        while (last->Next())
            last = last->Next();
        const FEColor base = t.baseKey.Get<FEColor>(), delta = last->Get<FEColor>();
        return FEColor(base.b + delta.b, base.g + delta.g, base.r + delta.r, base.a + delta.a);
    }

    FEPackage m_package;
    FEImage* m_choreo = nullptr;
};

// Objectives 1 and 3 shown (3 a completed bonus), 2 hidden, 4 shown with a prompt outside the
// table: the page's entries 1, 2 and 3 show records 1, 3 and 4.
TEST_F(ObjectivesPage, ShownRecordsAreNumberedInOrder) {
    g_Objectives.AddObjective(1, 0, false, true, false);
    g_Objectives.AddObjective(2, 1, false, false, false);
    g_Objectives.AddObjective(3, 2, true, true, true);
    g_Objectives.AddObjective(4, 999, false, true, false);
    Find("Objective string 3")->AsString()->text = "STALE";
    g_Objectives.UpdateUI(&m_package);

    EXPECT_EQ(Text(1), "FIND THE MAP");
    EXPECT_EQ(Text(2), "BLOW THE BRIDGE");
    EXPECT_EQ(Text(3), "") << "a prompt outside the table shows an empty string";
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const std::string s = "Objective string " + std::to_string(n);
        const bool completed = n == 2;
        EXPECT_NE(Find(s)->flags & FE_OBJ_CHANGED, 0u);
        EXPECT_STREQ(Current(s), "Display");
        EXPECT_STREQ(Current("Objective checkedbox " + std::to_string(n)), completed ? "Display" : "Hide");
        EXPECT_STREQ(Current("Objective clearbox " + std::to_string(n)), completed ? "Hide" : "Display");
        const u32 colour = n == 2 ? 0xFF20FF20u : 0xFFFFFFFFu; // bonus green, main white
        for (const char* kind : {"string", "checkedbox", "clearbox"}) {
            FEObject* o = Find("Objective " + std::string(kind) + " " + std::to_string(n));
            EXPECT_EQ(u32(LastKey(o, "Display")), colour) << kind;
            EXPECT_EQ(u32(LastKey(o, "Hide")), colour & 0x00FFFFFFu) << kind << ": hidden in the same colour";
        }
    }
}

// The opening animation runs once after a reset.
TEST_F(ObjectivesPage, TheOpeningAnimationRunsOncePerReset) {
    g_Objectives.UpdateUI(&m_package);
    EXPECT_STREQ(m_choreo->currentScript->GetName(), "Init");
    m_choreo->SetCurrentScript(m_choreo->FindScript(FEHashUpper("Idle")));
    g_Objectives.UpdateUI(&m_package);
    EXPECT_STREQ(m_choreo->currentScript->GetName(), "Idle");
    g_Objectives.Reset();
    g_Objectives.UpdateUI(&m_package);
    EXPECT_STREQ(m_choreo->currentScript->GetName(), "Init");
}

} // namespace
