// The scripting system as a whole: the registration count, the memory block and its shares, the
// instance pools, the preload list and the level's triggers, restart, shutdown, the update's order
// and a start-up without memory.
#include "lib/system/mem.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmessage.h"
#include "source/ai_script/bsschedule.h"
#include "source/ai_script/objectcreation.h"
#include "source/ai_script/proptree.h"
#include "source/ai_script/triggerobject.h"
#include "source/scene/scenenode.h"
#include "source/system/levelfile.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt_private.h"
#include "source/tl/pvx_memory.h"
#include "tests/script/contents_scope.h"
#include "tests/script/object_fixture.h"
#include "tools/level/level_writer.h"
#include "tools/property/property_writer.h"
#include "tools/script/class_samples.h"
#include "tools/lfc/lfc_writer.h"

#include <cstring>

namespace startup_test {
namespace {

using namespace scripttest;

tools::lfc::Record settings(std::map<int, tools::lfc::Field> fields) {
    tools::level::LevelSettings s;
    s.overrides = std::move(fields);
    return tools::level::settings_record(s);
}

class ScriptStartup : public ObjectTest {};

TEST_F(ScriptStartup, TheRegistrationAndScheduleCountsComeFromTheLevelSettings) {
    g_iBSMessageRegistrationListSizeOverride = 0;
    const struct {
        int field69, registrations, field59, schedules;
    } cases[] = {
        {0, 4000, 0, 148}, {-1, 4000, -1, 148}, {1, 1, 1, 1}, {250, 250, 20, 20}, {40000, 32767, 9, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field69);
        ContentsScope contents(
            {settings({{69, tools::lfc::Field::Int(c.field69)}, {59, tools::lfc::Field::Int(c.field59)}})});
        EXPECT_EQ(BSUtilReadRegistrationCount(), c.registrations);
        EXPECT_EQ(BSScheduleReadRecordCount(), c.schedules);
    }
    EXPECT_EQ(BSUtilReadRegistrationCount(), 4000) << "no level: the default";
    // The block: each requirement rounded down to 16 plus 16, and the four pools.
    g_iBSMessageRegistrationListSize = 10;
    auto share = [](int r) { return r / 16 * 16 + 16; };
    int expected = share(BSEventGetMemoryRequirements()) + share(0) + share(4 * 64 + 16 * 10) +
                   share(16 * 10 + 1776) + share(BSObjectGetMemoryRequirements()) + share(44 * 148) +
                   share(BSTimerGetMemoryRequirements()) + share(CreateObjectGetMemoryRequirements());
    for (int pool = 0; pool < BS_INSTANCE_POOLS; pool++)
        expected += share(BSUtilObjectInstanceMemoryAllocator::ComputeNeededSize(
            BS_INSTANCE_POOL_BYTES[pool], BS_INSTANCE_POOL_ELEMENTS[pool], 0));
    EXPECT_EQ(BSUtilComputeScriptMemorySize(), expected);
    EXPECT_EQ(BSEventGetMemoryRequirements(), 10368 + 128 * 40 / 16 * 16 + 16);
    g_iBSMessageRegistrationListSize = 4000;
}

TEST_F(ScriptStartup, SharesAreAlignedByRoundingDownAndAddingTheAlignment) {
    const int offset = g_memOffset;
    u8* base = g_pScriptMemory;
    // Shares past the block's end are refused and move nothing.
    EXPECT_EQ(BSUtilGetMemory(g_memSize, 0), nullptr);
    EXPECT_EQ(g_memOffset, offset);
    g_memOffset = 32;
    EXPECT_EQ(BSUtilGetMemory(4, 16), base + 48) << "an aligned offset moves by the alignment";
    EXPECT_EQ(BSUtilGetMemory(4, 0), base + 52);
    EXPECT_EQ(BSUtilGetMemory(8, 16), base + 64);
    EXPECT_EQ(g_memOffset, 72);
    g_memOffset = g_memSize - 4;
    EXPECT_EQ(BSUtilGetMemory(4, 0), base + g_memSize - 4);
    EXPECT_EQ(BSUtilGetMemory(1, 0), nullptr);
    EXPECT_NE(reports().find("refused: the block holds"), std::string::npos) << reports();
    g_memOffset = offset;
}

TEST_F(ScriptStartup, InstanceMemoryComesFromTheFirstPoolThatFits) {
    // Instance sizes 32 + 4 x globals: 68 (pool 0), 72 and 128 (pool 1), 132 (pool 2), 600 (pool 3), 604.
    const struct {
        uint16_t globals;
        int pool; // -1: none outside start-up
    } cases[] = {{9, 0}, {10, 1}, {24, 1}, {25, 2}, {142, 3}, {143, -1}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.globals);
        const std::string name = "Size" + std::to_string(n++);
        ASSERT_TRUE(host->load_recorder(name, {RecorderMachine{c.globals, 0, {{}}}}));
        BSObject* out = nullptr;
        const int result = CreateBSObject(name.c_str(), &out, nullptr, nullptr, nullptr);
        if (c.pool < 0) {
            EXPECT_EQ(result, BS_OBJECT_NO_MEMORY);
            EXPECT_EQ(out, nullptr);
            continue;
        }
        ASSERT_EQ(result, BS_OBJECT_OK);
        for (int pool = 0; pool < BS_INSTANCE_POOLS; pool++)
            EXPECT_EQ(g_pMemAllocators[pool].DoWeOwnThisMemory(out->m_pInstanceMemory), pool == c.pool)
                << pool;
    }
    EXPECT_NE(reports().find("no instance memory for 604 bytes"), std::string::npos) << reports();

    // A full pool passes a class on to the next that fits; freed memory comes back.
    ASSERT_TRUE(host->load_recorder("Small", {RecorderMachine{1, 0, {{}}}}));
    std::vector<BSObject*> small;
    for (int i = 0; i < 49; i++)
        small.push_back(host->create("Small")); // pool 0 held one already
    EXPECT_EQ(g_pMemAllocators[0].InUse(), 50);
    BSObject* spill = host->create("Small");
    ASSERT_NE(spill, nullptr);
    EXPECT_TRUE(g_pMemAllocators[1].DoWeOwnThisMemory(spill->m_pInstanceMemory));
    host->destroy(small[3]);
    EXPECT_EQ(g_pMemAllocators[0].InUse(), 49);
    EXPECT_TRUE(g_pMemAllocators[0].DoWeOwnThisMemory(host->create("Small")->m_pInstanceMemory));

    // In start-up every size comes from the start-up area, and its globals start at 0.
    BSUtilSetScriptingSystemState(BS_SYSTEM_STARTING);
    BSInitBSObjectStartupAllocator(BS_OBJECT_STARTUP_RECORD_BYTES);
    BSUtilInitStartupAllocator(604);
    BSObject* big = host->create("Size5");
    BSUtilSetScriptingSystemState(BS_SYSTEM_RUNNING);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(tools::script::ScriptHost::globals(big, 0)[142], 0);
    EXPECT_EQ(BSUtilComputeClassMemoryRequirements(big->m_pClass), 604);
}

TEST_F(ScriptStartup, ThePreloadReadsTheNamedClassesAndTheirObjectsStartInOrder) {
    ASSERT_TRUE(host->load_simple_recorder("First", {41}));
    ASSERT_TRUE(host->load_simple_recorder("Second", {41}));
    std::string sixtyFour(60, 'x');
    // The level's bif file names the host's rows, which the binding gives the host's functions.
    host->archive.put("level.bif", tools::script::write_bif(host->bifs.rows()));
    // The property data places one flexible property of each class: their triggers.
    tools::property::PropertyFile props;
    props.classes = {{"Second", "", {}}, {"First", "", {}}};
    props.properties = {{"second one", "Second", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {}, 0},
                        {"first one", "First", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {}, 0}};
    host->archive.put("level.bpd", tools::property::write_property_file(props).bytes);
    ContentsScope contents(
        {tools::level::bif_table_record("level.bif"), tools::level::property_data_record("level.bpd"),
         tools::level::class_preload_record("Second.sin"),
         tools::level::class_preload_record("abcd"),
         tools::level::class_preload_record(sixtyFour + ".sin"),
         tools::level::class_preload_record("Missing.sin"), tools::level::class_preload_record("First.sin")});
    // A new start-up: the database is emptied, then the preload list read again from the archive.
    // It is part of a level load, which starts with no failure (whatever an earlier load ended with).
    TLT_Async_Start();
    TLT_LoadFileNormal_UnLock();
    const int reads = host->archive.requests();
    BSUtilInitScriptingSystem(false);
    EXPECT_GT(host->archive.requests(), reads);
    ASSERT_NE(GetClassFromDatabase("First"), nullptr);
    ASSERT_NE(GetClassFromDatabase("Second"), nullptr);
    EXPECT_NE(reports().find("script preload \"abcd\" refused"), std::string::npos) << reports();
    EXPECT_NE(reports().find("script preload \"" + sixtyFour + ".sin\" refused"), std::string::npos)
        << reports();
    EXPECT_NE(reports().find("class Missing could not be read"), std::string::npos) << reports();
    // A class the level lists but cannot have ends the load; the first of them is its reason.
    EXPECT_TRUE(TLT_Async_Failed());
    EXPECT_NE(std::string(TLT_Async_FailureReason()).find("script preload \"abcd\" refused"), std::string::npos)
        << TLT_Async_FailureReason();

    // One trigger per flexible property, in load order, each with its started script object.
    ASSERT_EQ(g_pNumTriggers, 2);
    EXPECT_EQ(std::string(g_pTriggerObjects[0].GetScript()), "Second");
    EXPECT_EQ(std::string(g_pTriggerObjects[1].GetScript()), "First");
    ASSERT_EQ(host->deliveries.size(), 2u);
    for (int i = 0; i < 2; i++) {
        BSObject* o = g_pTriggerObjects[i].m_pScriptObject;
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->m_pTriggerObject, &g_pTriggerObjects[i]);
        EXPECT_EQ(o->m_iStarted, 1);
        EXPECT_EQ(host->deliveries[static_cast<size_t>(i)].object, o);
        EXPECT_EQ(BSGetIndexByObject(o), i) << "a start-up record";
    }
    EXPECT_EQ(BSUtilGetScriptingSystemState(), BS_SYSTEM_RUNNING);
    TLT_Reset();
}

// A preloaded class refused ends the load naming the file: its own damaged or missing one, its base
// class's, or its own `.cbs` when that names a base class the level does not hold.
TEST_F(ScriptStartup, ADamagedPreloadedClassEndsTheLoadNamingTheFile) {
    tools::script::SampleClasses samples = tools::script::sample_classes();
    tools::script::ClassFiles base = tools::script::write_class(samples.base);
    tools::script::ClassFiles derived = tools::script::write_class(samples.derived);
    auto half = [](std::vector<uint8_t> bytes) {
        bytes.resize(bytes.size() / 2);
        return bytes;
    };
    const struct {
        const char* what;
        const char* preload;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        const char* reason;
    } cases[] = {
        {".sin cut short", "Soldier.sin", {{"Soldier.sin", half(base.sin)}, {"Soldier.cbs", base.cbs}},
         "ERROR: level file Soldier.sin refused (script class Soldier)"},
        {".cbs cut short", "Soldier.sin", {{"Soldier.sin", base.sin}, {"Soldier.cbs", half(base.cbs)}},
         "ERROR: level file Soldier.cbs refused (script class Soldier)"},
        {"base class cut short",
         "Guard.sin",
         {{"Soldier.sin", base.sin}, {"Soldier.cbs", half(base.cbs)}, {"Guard.sin", derived.sin},
          {"Guard.cbs", derived.cbs}},
         "ERROR: level file Soldier.cbs refused (script class Guard)"},
        {"base class missing", "Guard.sin", {{"Guard.sin", derived.sin}, {"Guard.cbs", derived.cbs}},
         "ERROR: level file Guard.cbs refused (script class Guard)"},
        {"class missing", "Nobody.sin", {}, "ERROR: required level file Nobody.sin (script class Nobody) is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TLT_Reset();
        for (const auto& [name, bytes] : c.files) host->archive.put(name, bytes);
        {
            ContentsScope contents({tools::level::class_preload_record(c.preload)});
            BSUtilInitScriptingSystem(false);
        }
        EXPECT_TRUE(TLT_Async_Failed());
        EXPECT_EQ(std::string(TLT_Async_FailureReason()).rfind(c.reason, 0), 0u) << TLT_Async_FailureReason();
        for (const auto& file : c.files) host->archive.remove(file.first);
    }
    TLT_Reset();
}

TEST_F(ScriptStartup, ARestartKeepsTheBlockAndTheClassesAndRebuildsTheRest) {
    RecorderState root;
    root.handlers = {on(BS_EVENT_DESTROY), on(90)};
    root.messages = {{12, 0, 0, 1}};
    ASSERT_TRUE(host->load_recorder("Kept", {RecorderMachine{0, 0, {root}}}));
    BSObject* o = host->start("Kept");
    BSRegisterTimerEvent(10, 90, o, nullptr, TIMER_ADD_ANOTHER);
    BSObjectTriggerEvent(o, 90, nullptr, nullptr, false);
    BSSendMessage(12, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(BSMessagesWaiting(), 1);
    u8* block = g_pScriptMemory;
    BSClass_struct* classes = g_pcClassList;
    const int reads = host->archive.requests();
    host->deliveries.clear();

    BSUtilInitScriptingSystem(true);
    EXPECT_EQ(host->events(), std::vector<uint16_t>{BS_EVENT_DESTROY}) << "each object is destroyed first";
    EXPECT_EQ(g_pScriptMemory, block);
    EXPECT_EQ(g_pcClassList, classes);
    EXPECT_EQ(host->archive.requests(), reads) << "no class is read again";
    EXPECT_EQ(g_pBSObjectListStart, nullptr);
    EXPECT_EQ(BSTimerPending(), 0);
    EXPECT_FLOAT_EQ(BSTimerCurrentTime(), 0.0f);
    EXPECT_EQ(BSMessagesWaiting(), 0);
    EXPECT_TRUE(g_DistanceToTargetSchedule.IsActive());
    for (const char* line : {"INIT:  BSFile\n", "INIT:  BSObjCreate\n"})
        EXPECT_EQ(console_test::CountOf(reports(), line), 1u) << line;
    host->deliveries.clear();
    for (int i = 0; i < 12; i++)
        host->tick();
    EXPECT_TRUE(host->deliveries.empty()) << "no queued event or timer survives";
    EXPECT_NE(host->start("Kept"), nullptr);
}

TEST_F(ScriptStartup, TheUpdateRunsEventsMessagesSchedulesTimersThenTheRest) {
    // Event 91's handler sends message 92; the message's handler registers its object on the
    // position schedule (x > -1000 passes), which sends event 93 queued; a timer of delay 1 sends 94.
    host->builtin("Send", 1, 1, [](s32** top, void*) {
        BSSendMessage(static_cast<unsigned short>(bif_args(top)[1]), g_pBSObject, nullptr, g_pBSObject,
                      nullptr);
        bif_pop(top);
    });
    host->builtin("Watch", 0, 0, [](s32** top, void*) {
        g_PositionSchedule.Register(g_pBSObject, 93, true, 0, -1000, 0, 0, 0);
        BSRegisterTimerEvent(1, 94, g_pBSObject, nullptr, TIMER_ADD_ANOTHER);
        bif_pop(top);
    });
    RecorderState root;
    root.handlers = {on(91, 1, 1, [](CodeBuilder& b) { b.push_int(92).builtin("Send", 1, 1); }), on(93),
                     on(94)};
    root.messages = {{92, 0, 0, 1, [](CodeBuilder& b) { b.builtin("Watch", 0, 0); }}};
    ASSERT_TRUE(host->load_recorder("Order", {RecorderMachine{0, 0, {root}}}));
    ISceneNode node;
    BSGO_Dummy game;
    game.SetSceneNode(&node);
    BSObject* o = host->start("Order", nullptr, &game);
    BSObjectTriggerEvent(o, 91, nullptr, nullptr, false);
    // A soldier waiting for a free place ages by one frame in each update.
    ClearGermanCreationQueue();
    g_maxActiveSoldiers = 0;
    QueueCreateGerman(nullptr, 5, 0x1234);
    host->tick(2.5f);
    EXPECT_EQ(host->events(), (std::vector<uint16_t>{91, 92})) << "the message came in the same update";
    EXPECT_EQ(g_PropTreeLog.clockAtUpdate, 2.5f) << "proximity after the timers";
    EXPECT_EQ(g_pGermanCreationQueue[g_iGermanCreationQueueHeadIndex].framesWaited, 1) << "object creation ran";
    ClearGermanCreationQueue();
    host->tick(1.0f);
    EXPECT_EQ(host->events(), (std::vector<uint16_t>{91, 92, 93, 94}))
        << "the schedule's event and the timer's, queued in that order in the update before";
    // A frame longer than 6 ticks advances the clock by 6.
    host->tick(10.0f);
    EXPECT_FLOAT_EQ(BSTimerCurrentTime(), 9.5f);
}

TEST_F(ScriptStartup, WithoutItsMemoryTheSystemStaysStoppedAndTheLoadFails) {
    TLT_Reset();
    alignas(4096) static u8 area[64 * 1024];
    constexpr int kTinyClass = 42;
    ASSERT_GT(MEMCLASS_create(kTinyClass, "SCRT", area, sizeof area, 32, 32, 0, false, false, true), 0);
    {
        PvxClassIdScope tiny(kTinyClass);
        BSUtilInitScriptingSystem(false);
    }
    MEMCLASS_remove(kTinyClass);
    EXPECT_TRUE(BSUtilScriptingSystemFailed());
    EXPECT_EQ(g_pScriptMemory, nullptr);
    EXPECT_TRUE(TLT_Async_Failed());
    EXPECT_EQ(std::string(TLT_Async_FailureReason()).rfind("Requested ", 0), 0u) << TLT_Async_FailureReason();
    EXPECT_NE(std::string(TLT_Async_FailureReason()).find(", largest block == "), std::string::npos);
    // Nothing runs, nothing is created, nothing crashes.
    host->tick();
    BSObject* out = nullptr;
    EXPECT_NE(CreateBSObject("Anything", &out, nullptr, nullptr, nullptr), BS_OBJECT_OK);
    BSSendMessage(1, nullptr, nullptr, nullptr, nullptr);
    BSRegisterTimerEvent(1, 1, nullptr, nullptr, TIMER_ADD_ANOTHER);
    TLT_Reset();
}

} // namespace
} // namespace startup_test
