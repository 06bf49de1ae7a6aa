// The object built-ins that act on the calling script itself, run by the machine: a script that
// destroys itself from its entry code or from a handler nested in another of its runs, a script that
// reads and writes its own script data through the address GetMyInstanceData gives it, and objects
// made during trigger start-up beyond what its areas hold.
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsutil.h"
#include "tests/script/object_fixture.h"

namespace object_builtins_test {

using namespace scripttest;

class ObjectBuiltins : public ObjectTest {
public:
    void SetUp() override {
        ObjectTest::SetUp();
        host->builtin("DestroyScript", 0, 0, BIFunc_DestroyScript);
        host->builtin("GetMyInstanceData", -1, 0, BIFunc_GetMyInstanceData);
    }
};

TEST_F(ObjectBuiltins, DestroyScriptFromEntryCodeAndFromANestedHandler) {
    // From entry code: the object never comes to be, and nothing of it is left.
    RecorderState dying{BS_NO_STATE, 0, {}, [](CodeBuilder& b) { b.builtin("DestroyScript", 0, 0); }};
    ASSERT_TRUE(
        host->load_recorder("Stillborn", {RecorderMachine{0, 0, {dying}}, RecorderMachine{1, 0, {{}}}}));
    BSObject* out = nullptr;
    EXPECT_EQ(CreateBSObject("Stillborn", &out, nullptr, nullptr, nullptr), BS_OBJECT_DESTROYED);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(g_pBSObjectListStart, nullptr);

    // From its start handler, run inside its entry code's run (the entry code raises event 41 at
    // once): both runs finish on the object's memory, which goes once the entry code returns.
    RecorderState nesting{BS_NO_STATE,
                          0,
                          {on(41, 1, 1,
                              [](CodeBuilder& b) {
                                  b.builtin("DestroyScript", 0, 0);
                                  probe(b, 8);
                              })},
                          [](CodeBuilder& b) {
                              raise(b, 41, true);
                              b.push_int(7).sg(1).lg(1).builtin("Probe", 1, 1);
                          }};
    ASSERT_TRUE(host->load_recorder("Nested", {RecorderMachine{4, 0, {nesting}}}));
    take();
    EXPECT_EQ(CreateBSObject("Nested", &out, nullptr, nullptr, nullptr), BS_OBJECT_DESTROYED);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(probes(), (std::vector<s32>{8, 7}));
    EXPECT_EQ(take(), std::vector<uint16_t>{41});
    EXPECT_EQ(g_pBSObjectListStart, nullptr);

    // From a handler of a started object: the rest of the handler runs, then the object is gone.
    probes().clear();
    BSObject* o = started("Handler", {{BS_NO_STATE,
                                       0,
                                       {on(170, 1, 1,
                                           [](CodeBuilder& b) {
                                               b.builtin("DestroyScript", 0, 0);
                                               probe(b, 9);
                                           })},
                                       {}}});
    ASSERT_NE(o, nullptr);
    BSObjectTriggerEvent(o, 170, nullptr, nullptr, true);
    EXPECT_EQ(probes(), std::vector<s32>{9});
    EXPECT_FALSE(BSObjectIsLive(o));
    EXPECT_EQ(g_pBSObjectListStart, nullptr);
    host->tick();
}

TEST_F(ObjectBuiltins, ScriptsReadAndWriteTheirScriptDataThroughTheirInstanceAddress) {
    // Word 5 of the player's handle: stored by SM, read back by LM.
    auto roundTrip = [](CodeBuilder& b) {
        b.push_int(1944).builtin("GetMyInstanceData", -1, 0).sm(5);
        b.builtin("GetMyInstanceData", -1, 0).lm(5).builtin("Probe", 1, 1);
        b.builtin("GetMyInstanceData", -1, 0).builtin("Probe", 1, 1);
    };
    ASSERT_TRUE(host->load_recorder(
        "Data", {RecorderMachine{4, 0, {{BS_NO_STATE, 0, {on(170, 1, 1, roundTrip)}, {}}}}}));
    BSGO_Player handle;
    BSObject* o = host->start("Data", nullptr, &handle);
    ASSERT_NE(o, nullptr);
    BSObjectTriggerEvent(o, 170, nullptr, nullptr, true);
    ASSERT_EQ(probes().size(), 2u) << reports();
    EXPECT_EQ(probes()[0], 1944);
    EXPECT_EQ(static_cast<u32>(probes()[1]), word(handle.m_scriptData));
    EXPECT_EQ(handle.GetScriptWord(5), 1944u);

    // Without a game object the address is 0, and LM through it is the machine's script error.
    probes().clear();
    BSObject* bare = host->start("Data");
    BSObjectTriggerEvent(bare, 170, nullptr, nullptr, true);
    EXPECT_TRUE(probes().empty());
    EXPECT_NE(reports().find("outside the writable script regions"), std::string::npos) << reports();
    host->destroy(o);
}

// Trigger start-up sizes its areas to the scripted triggers; an object their entry code makes (a child
// asked for at once) takes its record and instance memory from the pools instead of being refused.
TEST_F(ObjectBuiltins, ObjectsBeyondTheStartUpAreasComeFromThePools) {
    BSClass_struct* cls = host->load_simple_recorder("Placed", {});
    ASSERT_NE(cls, nullptr);
    BSFreeAllBSObject();
    BSInitBSObjectStartupAllocator(BS_OBJECT_STARTUP_RECORD_BYTES);
    BSUtilInitStartupAllocator(BSUtilComputeClassMemoryRequirements(cls));
    BSUtilSetScriptingSystemState(BS_SYSTEM_STARTING);
    BSObject* placed = host->create("Placed");
    BSObject* child = host->create("Placed");
    BSUtilSetScriptingSystemState(BS_SYSTEM_RUNNING);
    ASSERT_NE(placed, nullptr);
    ASSERT_NE(child, nullptr) << reports();
    EXPECT_EQ(BSGetIndexByObject(placed), 0);
    EXPECT_GE(BSGetIndexByObject(child), 1) << "a pool record";
    EXPECT_TRUE(g_pMemAllocators[0].DoWeOwnThisMemory(child->m_pInstanceMemory) ||
                g_pMemAllocators[1].DoWeOwnThisMemory(child->m_pInstanceMemory));
    host->destroy(child);
    host->destroy(placed);
    EXPECT_EQ(g_pBSObjectListStart, nullptr);
}

} // namespace object_builtins_test
