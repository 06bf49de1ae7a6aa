#pragma once
// A small world for the AI built-ins: soldiers (script objects whose game-object handle carries the
// soldier's script data words and a placed node with an AI object double), plain props, a table of
// flexible triggers, and a call helper that runs a row through the built-in harness as its row's pop
// and argument offset say (P = n without a result, n - 1 with one).

#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gamesettings.h"
#include "tests/script/object_fixture.h"
#include "tests/support/ai_doubles.h"
#include "tests/support/builtin_harness.h"
#include "tests/support/flex_trigger.h"

#include <bit>
#include <deque>
#include <memory>
#include <vector>

namespace aitest {

// A game-object handle over a test node with the soldier's block of script data words, which scripts
// may reach while it lives.
class SoldierHandle : public BSGO_Basic {
public:
    SoldierHandle() { BSRegisterScriptRegion(m_scriptData, sizeof m_scriptData, true, "test soldier words"); }
    ~SoldierHandle() override { BSUnregisterScriptRegion(m_scriptData); }
    u32* GetScriptData() override { return m_scriptData; }
    ISceneNode* GetSceneNode() override { return m_pNode; }
    int GetScriptWordCount() const override { return BSGO_SOLDIER_WORDS; }
    float Float(int k) const { return std::bit_cast<float>(m_scriptData[k]); }

    u32 m_scriptData[BSGO_SOLDIER_WORDS] = {};
    ISceneNode* m_pNode = nullptr;
};

// An AI object double that also keeps the target match list it was given.
class RowAI : public shooter_test::FakeAIObject {
public:
    using FakeAIObject::FakeAIObject;
    void SetupTargetMatchList(aistatus_match* list, int count) override {
        matchList = list;
        matchCount = count;
    }
    aistatus_match* matchList = nullptr;
    int matchCount = -1;
};

struct Soldier {
    SoldierHandle handle;
    shooter_test::FakeMovingNode node;
    std::unique_ptr<RowAI> ai;
    BSObject* script = nullptr;
    s32 word() const { return static_cast<s32>(ptr32<BSObject>(script).word()); }
};

// Events every recorder class here handles.
inline const std::vector<uint16_t>& RecordedEvents() {
    static const std::vector<uint16_t> events = {49, 54, 55, 65, 67, 154, 268, 269, 300, 301};
    return events;
}

class AIRowsTest : public scripttest::ObjectTest {
public:
    void SetUp() override {
        ObjectTest::SetUp();
        CAIObject::ResetGlobalList();
        CAITargeting::ResetLocationTargets();
        m_savedTable = g_pTriggerObjects;
        m_savedCount = g_pNumTriggers;
        g_pTriggerObjects = m_table;
        g_pNumTriggers = 0;
        g_bInMultiplayerMode = 0;
        ASSERT_TRUE(host->load_simple_recorder("Soldier", RecordedEvents()));
    }
    void TearDown() override {
        for (auto& s : m_soldiers)
            if (s->script) host->destroy(s->script);
        m_soldiers.clear();
        m_flex.clear();
        CAITargeting::ResetLocationTargets();
        CAIObject::ResetGlobalList();
        g_pTriggerObjects = m_savedTable;
        g_pNumTriggers = m_savedCount;
        ObjectTest::TearDown();
    }

    // A soldier at `at` facing +y whose node has an AI object (none with `withAI` false).
    Soldier& MakeSoldier(const CVector3& at, bool withAI = true, TriggerObject* trigger = nullptr) {
        m_soldiers.push_back(std::make_unique<Soldier>());
        Soldier& s = *m_soldiers.back();
        s.node.position = at;
        s.handle.m_pNode = &s.node;
        s.script = host->start("Soldier", trigger, &s.handle);
        s.node.script = s.script;
        if (withAI) {
            s.ai = std::make_unique<RowAI>(s.script, &s.node);
            s.ai->Init();
            s.ai->PreUpdate();
            s.node.ai = s.ai.get();
        }
        return s;
    }
    // A flexible trigger of the table at `at`.
    shooter_test::FlexTrigger& MakeTrigger(const CVector3& at) {
        TriggerObject& t = m_table[g_pNumTriggers++];
        t = TriggerObject{};
        m_flex.push_back(std::make_unique<shooter_test::FlexTrigger>(t));
        m_flex.back()->SetPosition(at);
        return *m_flex.back();
    }
    TriggerObject& Trigger(int k) { return m_table[k]; }
    static s32 Word(const void* p) { return static_cast<s32>(ptr32<const void>(p).word()); }
    static s32 F(float f) { return std::bit_cast<s32>(f); }

    // Calls `f` with `args` as the row says (with a result: P = n - 1, or -1 without arguments), the
    // current object `self` and node `node`; the result word (0 without a result).
    s32 Call(BSBuiltInFunction f, const std::vector<s32>& args, bool result, BSObject* self, void* node) {
        shooter_test::BuiltinHarness h;
        const s16 n = static_cast<s16>(args.size());
        EXPECT_TRUE(h.call(f, args, static_cast<s16>(result ? n - 1 : n), n, self, node));
        EXPECT_EQ(h.depth(), result ? 1 : 0);
        return result ? h.result() : 0;
    }
    // As the soldier's own script.
    s32 Call(BSBuiltInFunction f, const std::vector<s32>& args, bool result, Soldier& s) {
        return Call(f, args, result, s.script, &s.node);
    }
    float CallF(BSBuiltInFunction f, const std::vector<s32>& args, Soldier& s) {
        return std::bit_cast<float>(Call(f, args, true, s));
    }

    std::vector<std::unique_ptr<Soldier>> m_soldiers;

private:
    TriggerObject m_table[8];
    std::vector<std::unique_ptr<shooter_test::FlexTrigger>> m_flex;
    TriggerObject* m_savedTable = nullptr;
    int m_savedCount = 0;
};

} // namespace aitest
