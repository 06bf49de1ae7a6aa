// The front-end engine: update steps, execution, the hold mask, the render walk and its sort,
// markers and the ring, pad masks, pushing, unloading and idle reuse, the message queue and its
// delivery, package commands and the users' masks, and what an unloaded package takes with it.

#include "source/FEEngine/feengine.h"
#include "source/FEEngine/fegroup.h"
#include "source/FEEngine/felistbox.h"
#include "source/input/inputmanager.h"
#include "tests/support/fe_builders.h"
#include "tests/support/fe_queues.h"
#include "tests/support/fe_test_host.h"
#include "tools/fng/fng_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fe_engine_test {

namespace fng = tools::fng;

// Builds small packages in memory, serves them to the engine as files through a recording host,
// and checks the engine by what reaches that host. A test pushes packages, then either runs whole
// frames with Update and Render or runs the message queue and the package commands by hand.
// Responses that send a number to the game serve as probes: the number shows who answered, and its
// place in the record shows when. The hold mask is a static of FEPackage and the input manager is
// a global, so the fixtures put both back after each test.
constexpr u32 kButtonFlag = 0x10000000;

// An object of a kind with a constant colour alpha, position and size, and an "Init" script.
fng::Object Placed(u32 type, const char* name, u32 guid, FEVector3 position, s32 alpha = 255, u32 flags = 0,
                   u32 length = 1000) {
    fng::Object o = fng::Object::Make(type, name, guid, flags);
    fng::Script init = fng::Script::Init(length);
    // A track with a single key at time 0 has nothing to move towards, so the value holds for the
    // whole script.
    const auto constant = [](u16 field, std::vector<u32> value) {
        fng::Track t;
        t.field = field;
        t.keys = {{0, std::move(value)}};
        return t;
    };
    init.tracks = {constant(FE_TRACK_COLOR, fng::words(FEColor(255, 255, 255, alpha))),
                   constant(FE_TRACK_POSITION, fng::words(position))};
    o.scripts = {init};
    return o;
}

// The one name serves as package name and file name. Serve stores the data under the file name, so
// PushPackage with the same string finds it.
fng::Package Named(const char* name) {
    fng::Package p;
    p.name = name;
    p.fileName = name;
    return p;
}

// A host that also records, for each message to the game, the step in progress and the hold mask,
// the messages delivered (with the debug hooks on) and the pad reads.
class StepHost final : public fe_test::RecordingHost {
public:
    struct Step {
        u32 message;
        // The package's ticks at the moment of the message, which is the length of the update step
        // under way; -1 when the message comes without a package.
        s32 ticks;
        // Copied when the message arrives, because the static mask can change between the steps of
        // one Update.
        u32 hold;
    };
    void NotificationMessage(unsigned long message, FEObject* from, unsigned long mask, FEPackage* package) override {
        // The base class keeps its own record too; this override only adds the step.
        RecordingHost::NotificationMessage(message, from, mask, package);
        steps.push_back({static_cast<u32>(message), package ? package->ticks : -1, FEPackage::uHoldDirtyFlags});
    }
    void DebugMessageQueued(unsigned long, FEObject*, FEPackage*, FEObject*, unsigned long) override { ++queuedHooks; }
    void DebugMessageProcessed(unsigned long message, FEObject* target, FEObject*, FEPackage*, unsigned long) override {
        ++processedHooks;
        processed.emplace_back(static_cast<u32>(message), target);
    }
    u32 GetJoyPadMask(unsigned char pad) override {
        ++padReads;
        return RecordingHost::GetJoyPadMask(pad);
    }
    std::vector<u32> Messages() const {
        std::vector<u32> out;
        for (const Step& s : steps)
            out.push_back(s.message);
        return out;
    }

    std::vector<Step> steps;
    std::vector<std::pair<u32, FEObject*>> processed;
    int queuedHooks = 0, processedHooks = 0, padReads = 0;
};

class FEEngineTest : public testing::Test {
protected:
    void SetUp() override { engine.gameInterface = &host; }
    // Tests leave the mask at other values, by rendering or by setting it. All ones is the value
    // in which change bits are held, and the next test starts from there.
    void TearDown() override { FEPackage::uHoldDirtyFlags = 0xFFFFFFFF; }
    void Serve(const fng::Package& p) { host.files[p.fileName] = fng::write(p); }
    // The order is the engine's own, lowest level first, so tests index the result to pick a
    // package by its level.
    std::vector<FEPackage*> Active() const {
        std::vector<FEPackage*> out;
        for (FEPackage* p = engine.GetFirstActivePackage(); p; p = FENextPackage(p))
            out.push_back(p);
        return out;
    }

    // Declared before the engine, which keeps a pointer to it: members are destroyed in reverse
    // order, so the host is still there while the engine goes.
    StepHost host;
    FEEngine engine;
};

// A package whose object sends 1000 + t to the game at every tick t < 60, and message 77 to its
// package at 5, which the package answers by sending 88 to the game.
fng::Package EventPackage() {
    fng::Package p = Named("Steps.fng");
    fng::Object o = Placed(FE_Model, "Clock", 1, {0, 0, 1});
    // An event is a message, a target and a time; target -1 is the game and -4, used below, the
    // object's package.
    for (u32 t = 0; t < 60; ++t)
        o.scripts[0].events.push_back({1000 + t, -1, t});
    // Index 6 lies just behind the event 1005 at time 5 and before 1006 at time 6, so the list
    // stays in time order with two events at time 5.
    o.scripts[0].events.insert(o.scripts[0].events.begin() + 6, {77, -4, 5});
    p.objects = {o};
    p.responses = {{77, {fng::Response(FE_RESPONSE_MESSAGE_TO_GAME, 88)}}};
    return p;
}

TEST_F(FEEngineTest, UpdateStepsAtMost20TicksWithMessagesAfterEach) {
    Serve(EventPackage());
    FEPackage* p = engine.PushPackage("Steps.fng", 0, 255);
    ASSERT_NE(p, nullptr);
    engine.Update(50);
    std::vector<u32> expected;
    std::vector<s32> ticks;
    for (u32 t = 0; t < 50; ++t) {
        expected.push_back(1000 + t);
        // 50 ticks split into steps of 20, 20 and 10: times 0 to 19 and 20 to 39 fall into the
        // full steps, 40 to 49 into the last.
        ticks.push_back(t < 40 ? 20 : 10);
        // Message 77 leaves at time 5, but its answer 88 arrives behind 1019, since an answer goes
        // after the messages already waiting. It still comes before 1020, the first message of the
        // second step.
        if (t == 19) { // the step's messages are delivered before the next step
            expected.push_back(88);
            ticks.push_back(20);
        }
    }
    EXPECT_EQ(host.Messages(), expected);
    // Bounded by both sizes, so a record of the wrong length fails the comparison above without
    // reading past the end here.
    for (size_t i = 0; i < host.steps.size() && i < ticks.size(); ++i)
        EXPECT_EQ(host.steps[i].ticks, ticks[i]) << i;

    host.steps.clear();
    // A zero update must not send the event at the current time, 50, nor repeat an earlier one;
    // the next update still finds all ten that are left.
    engine.Update(0);
    EXPECT_EQ(p->ticks, 0);
    EXPECT_TRUE(host.steps.empty());
    engine.Update(20);
    ASSERT_EQ(host.steps.size(), 10u); // 50..59, one step
    EXPECT_EQ(host.steps.back().ticks, 20);
}

TEST_F(FEEngineTest, ExecutionOffUpdatesOnceAndDeliversNothing) {
    Serve(EventPackage());
    FEPackage* p = engine.PushPackage("Steps.fng", 0, 255);
    engine.SetExecution(false);
    EXPECT_EQ(p->executing, 0);
    // Queued by hand so that there is something to deliver. It has to be in the queue still after
    // the update.
    engine.QueueMessage(5, nullptr, p, FEMessageTarget(FE_TARGET_GAME), 1);
    engine.Update(50);
    // The 50 ticks are taken in one piece, not as 20, 20 and 10. Script time moves on by the same
    // amount even though no events fire.
    EXPECT_EQ(p->ticks, 50);
    EXPECT_EQ(p->FindObjectByGUID(1)->currentScript->currentTime, 50);
    EXPECT_TRUE(host.steps.empty()) << "no events, no deliveries";
    EXPECT_EQ(fe_test::QueuedMessages(engine).size(), 1u);
}

TEST_F(FEEngineTest, OnlyTheFirstStepAfterARenderClearsChangeBits) {
    Serve(EventPackage());
    engine.PushPackage("Steps.fng", 0, 255);
    engine.Render();
    engine.Update(50);
    // 50 events and the one answer. Indices 0 to 19 are the first step's events, 20 is the answer
    // 88, 21 is event 1020 in the second step and 50 is event 1049 in the third.
    ASSERT_EQ(host.steps.size(), 51u);
    EXPECT_EQ(host.steps[0].hold, 0u);
    EXPECT_EQ(host.steps[19].hold, 0u);
    // With the mask back at all ones, the later steps keep the bits set since the render, so
    // changes made in the first step are still marked when the next render comes.
    EXPECT_EQ(host.steps[21].hold, 0xFFFFFFFFu);
    EXPECT_EQ(host.steps[50].hold, 0xFFFFFFFFu);
}

TEST_F(FEEngineTest, RenderCullsAndSortsNearestFirst) {
    fng::Package p = Named("Draw.fng");
    // Alpha 0 on a group removes its children as well: InHidden is opaque and in front of the eye,
    // yet it must not be drawn.
    fng::Object hidden = Placed(FE_Group, "Hidden", 20, {0, 0, 0}, 0);
    fng::Object inHidden = Placed(FE_Image, "InHidden", 21, {0, 0, 2});
    inHidden.parent = 20;
    fng::Object group = Placed(FE_Group, "Group", 30, {0, 0, 1});
    fng::Object inGroup = Placed(FE_Image, "InGroup", 31, {0, 0, 3}); // 1 + 3 deep
    inGroup.parent = 30;
    // This group sits at depth 0 like AtEye, but its child at depth 2 is drawn: the depth test
    // drops images, not groups.
    fng::Object stopped = Placed(FE_Group, "Stopped", 40, {0, 0, 0}, 255, FE_OBJ_HIDE_WHEN_STOPPED);
    fng::Object inStopped = Placed(FE_Image, "InStopped", 41, {0, 0, 2});
    inStopped.parent = 40;
    p.objects = {Placed(FE_Image, "Far", 1, {0, 0, 5}),      Placed(FE_Image, "Near", 2, {0, 0, 1}),
                 Placed(FE_Image, "MidA", 3, {0, 0, 3}),     Placed(FE_Image, "MidB", 4, {0, 0, 3}),
                 Placed(FE_Image, "Clear", 5, {0, 0, 2}, 0), Placed(FE_Image, "AtEye", 6, {0, 0, 0}),
                 Placed(FE_Image, "Behind", 7, {0, 0, -1}),  hidden,
                 inHidden,                                   group,
                 inGroup,                                    stopped,
                 inStopped};
    Serve(p);
    FEPackage* package = engine.PushPackage("Draw.fng", 0, 255);
    ASSERT_NE(package, nullptr);
    engine.Update(0);
    const auto drawn = [&] {
        // Inserting each object at the front turns the drawer's farthest-first order into nearest
        // first. Clearing the record lets the next render be read on its own.
        std::vector<u32> guids;
        for (FEObject* o : host.drawn) // the default list drawer goes farthest first
            guids.insert(guids.begin(), o->guid);
        host.drawn.clear();
        return guids;
    };
    engine.Render();
    // By depth: 2 at 1, 41 at 2, 3 and 4 both at 3, 31 at 4 and 1 at 5. The two equal ones keep
    // their package order. Left out are 5 and 21 for alpha 0, 6 at depth 0 and 7 behind the eye.
    EXPECT_EQ(drawn(), (std::vector<u32>{2, 41, 3, 4, 31, 1}));
    EXPECT_EQ(package->FindObjectByGUID(31)->renderContext, 1);
    EXPECT_EQ(package->FindObjectByGUID(41)->renderContext, 2);
    EXPECT_EQ(package->FindObjectByGUID(2)->renderContext, 0);
    // One context for each group that is walked, numbered from 1 in package order; the hidden
    // group gets none, and objects outside a group use 0.
    ASSERT_EQ(host.contexts.size(), 2u);
    EXPECT_EQ(host.contexts[0].first, 1);
    EXPECT_EQ(host.contexts[0].second->guid, 30u);
    EXPECT_EQ(host.CallsStarting("Begin").size(), 1u);
    EXPECT_EQ(host.CallsStarting("End").size(), 1u);
    EXPECT_EQ(engine.renderedSinceUpdate, 1);

    engine.SetExecution(false);
    engine.Render();
    EXPECT_EQ(drawn(), (std::vector<u32>{2, 3, 4, 31, 1})) << "a flagged group hides while execution is off";
    // A render with execution off does not count as one for the hold mask: the mark was 1 after
    // the render before and is 0 after this one.
    EXPECT_EQ(engine.renderedSinceUpdate, 0);
}

TEST(FEObjectSorterTest, StableRadixSortOfPositiveDepths) {
    auto* sorter = new FEObjectSorter<4>;
    // The pointers are made-up numbers, 16 to 80, that serve only as identities; nothing here may
    // dereference them.
    FEObject* o[5] = {};
    // Positive floats sort like their bit patterns read as unsigned integers, which is what a
    // radix sort relies on. The two 3.0 entries test stability. The last depth is the smallest, so
    // if it had displaced an entry it would show up first.
    const float depths[5] = {5.0f, 1.0f, 3.0f, 3.0f, 0.5f};
    for (int i = 0; i < 5; ++i)
        sorter->Add(o[i] = reinterpret_cast<FEObject*>(static_cast<intptr_t>(16 * (i + 1))), depths[i]);
    EXPECT_EQ(sorter->count, 4u) << "the fifth does not fit";
    sorter->SortObjects();
    const FEObject* order[4] = {o[1], o[2], o[3], o[0]};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sorter->entries[i].object, order[i]) << i;
    delete sorter;
}

TEST_F(FEEngineTest, MarkersRingAndPadMasks) {
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(engine.RecordPackageMarker(("P" + std::to_string(i)).c_str()));
    // The marker stack holds 16. The refused push leaves the top as it was, so the recall gives
    // P15.
    EXPECT_FALSE(engine.RecordPackageMarker("P16"));
    EXPECT_STREQ(engine.RecallPackageMarker(), "P15");

    engine.RecordLastPackageButton(1, 10);
    // A second record for the same package counts over the first: the recall gives the newest
    // button.
    engine.RecordLastPackageButton(1, 11);
    EXPECT_EQ(engine.RecallLastPackageButton(1), 11u);
    // 33 records, one more than the ring holds: the record for 132 takes the place of that for
    // 100, and a package without a record reads as 0.
    for (u32 p = 100; p < 133; ++p)
        engine.RecordLastPackageButton(p, p);
    EXPECT_EQ(engine.RecallLastPackageButton(100), 0u);
    EXPECT_EQ(engine.RecallLastPackageButton(132), 132u);

    engine.SetNumJoyPads(4);
    EXPECT_EQ(engine.joyPadMask, 0xF);
    Serve(Named("A.fng"));
    Serve(Named("B.fng"));
    FEPackage* a = engine.PushPackage("A.fng", 0, 1);
    FEPackage* b = engine.PushPackage("B.fng", 1, 255);
    // The masks of the active packages are combined with AND: 1 and 255 give 1. With 1 and 2 the
    // result is empty and the engine falls back to the mask of all four pads, 15.
    EXPECT_EQ(engine.GetCombinedJoyPadActiveMask(), 1u);
    b->controlMask = 2;
    EXPECT_EQ(engine.GetCombinedJoyPadActiveMask(), 15u) << "nothing in common: every pad";
    a->controlMask = 0x10000; // no pad bits: not counted
    // Had the first package been counted, 0x10000 and 2 would share no bit and the answer would be
    // 15 again.
    EXPECT_EQ(engine.GetCombinedJoyPadActiveMask(), 2u);
    engine.ResetJoyPad();
    EXPECT_EQ(engine.joyPadMask, 0);
    EXPECT_EQ(engine.numJoyPads, 0u);
}

TEST_F(FEEngineTest, PushFailuresLeaveTheStackAsItWas) {
    EXPECT_EQ(engine.PushPackage("Missing.fng", 0, 255), nullptr);
    // Three bytes are no package, so this push fails while loading. It gets past the missing file
    // above but not as far as localizing, which is why a single UnloadResources is expected at the
    // end.
    host.files["Broken.fng"] = {1, 2, 3};
    EXPECT_EQ(engine.PushPackage("Broken.fng", 0, 255), nullptr);
    Serve(Named("Foreign.fng"));
    host.localizeResult = -1;
    EXPECT_EQ(engine.PushPackage("Foreign.fng", 0, 255), nullptr);
    EXPECT_EQ(host.CallsStarting("UnloadResources").size(), 1u) << "a package that fails to localize is shut down";
    EXPECT_TRUE(Active().empty());
    EXPECT_TRUE(host.CallsStarting("PackageWasLoaded").empty());
}

TEST_F(FEEngineTest, PushedPackagesStackByLevelAndUnload) {
    for (const char* name : {"Zero.fng", "Two.fng", "One.fng"})
        Serve(Named(name));
    FEPackage* zero = engine.PushPackage("Zero.fng", 0, 255);
    FEPackage* two = engine.PushPackage("Two.fng", 2, 4);
    // Pushed last but placed in the middle, because the level decides the place and not the time
    // of the push.
    FEPackage* one = engine.PushPackage("One.fng", 1, 1);
    EXPECT_EQ(Active(), (std::vector<FEPackage*>{zero, one, two}));
    EXPECT_EQ(two->controlMask, 4u);
    EXPECT_EQ(two->level, 2);
    EXPECT_EQ(two->executing, 1);
    EXPECT_EQ(engine.FindObject("nothing", "Two.fng"), nullptr);

    // A host that keeps the package: the engine lets it go all the same, resources unloaded.
    host.willUnload = false;
    EXPECT_TRUE(engine.UnloadPackage(one));
    // The package is no longer active, so the second call reports false. The pointer is still
    // good, as nothing has deleted it yet.
    EXPECT_FALSE(engine.UnloadPackage(one));
    EXPECT_EQ(Active(), (std::vector<FEPackage*>{zero, two}));
    EXPECT_EQ(host.CallsStarting("UnloadResources One.fng").size(), 1u);
    // The host declined to have the package deleted, so the test owns it now and must free it.
    delete one;
}

TEST_F(FEEngineTest, IdlePackagesComeBackInTheirInitialState) {
    fng::Package menu = Named("Menu.fng");
    fng::Object o = Placed(FE_Image, "Item", 1, {0, 0, 1});
    fng::Script other;
    other.name = "Other";
    other.length = 100;
    o.scripts.push_back(other);
    menu.objects = {o};
    Serve(menu);
    FEPackage* p = engine.PushPackage("Menu.fng", 0, 255);
    ASSERT_NE(p, nullptr);
    p->keepLoaded = 1;
    FEObject* item = p->FindObjectByGUID(1);
    // Moves the object off its initial script, so that there is a state to come back from.
    item->SetScript(FEHashUpper("Other"), true);
    EXPECT_TRUE(engine.UnloadPackage(p));
    EXPECT_EQ(engine.FindIdlePackage("menu.fng"), p);
    EXPECT_TRUE(Active().empty());

    // With the mask and the flags both cleared, change bits found after the push can only have
    // been set by the push.
    FEPackage::uHoldDirtyFlags = 0;
    item->flags = 0;
    // The idle package is found by its file name alone: folders with either slash do not matter,
    // and the lookup above shows that case does not either.
    EXPECT_EQ(engine.PushPackage("data\\fe/Menu.fng", 3, 2), p);
    EXPECT_EQ(item->currentScript->nameHash, FE_SCRIPT_INIT_HASH);
    EXPECT_EQ(item->currentScript->currentTime, 0);
    EXPECT_EQ(item->flags & FE_OBJ_ALL_CHANGE_BITS, 0x03C00000u);
    EXPECT_EQ(p->level, 3);
    EXPECT_EQ(p->controlMask, 2u);
    // The data is fetched and localized for the first push only, while the host is told about a
    // loaded package both times.
    EXPECT_EQ(host.CallsStarting("GetPackageData").size(), 1u);
    EXPECT_EQ(host.CallsStarting("LocalizePackage").size(), 1u);
    EXPECT_EQ(host.CallsStarting("PackageWasLoaded").size(), 2u);
    EXPECT_EQ(engine.idlePackages.GetNumElements(), 0);
}

TEST_F(FEEngineTest, TheQueueDeliversByTarget) {
    fng::Package a = Named("A.fng");
    a.objects = {Placed(FE_Model, "Obj", 1, {0, 0, 1})};
    // The answers tell who spoke: 110 is the object, 210 and 120 are package A for messages 10 and
    // 20, and 220 is package B.
    a.objects[0].responses = {{10, {fng::Response(FE_RESPONSE_MESSAGE_TO_GAME, 110)}}};
    a.responses = {{20, {fng::Response(FE_RESPONSE_MESSAGE_TO_GAME, 120)}},
                   {10, {fng::Response(FE_RESPONSE_MESSAGE_TO_GAME, 210)}}};
    // Package A passes message 10 on to the object with GUID 1. That is how 110 can follow 210
    // without the object being addressed.
    a.targets = {{10, {1}}};
    fng::Package b = Named("B.fng");
    b.responses = {{20, {fng::Response(FE_RESPONSE_MESSAGE_TO_GAME, 220)}}};
    Serve(a);
    Serve(b);
    FEPackage* pa = engine.PushPackage("A.fng", 0, 255);
    FEPackage* pb = engine.PushPackage("B.fng", 1, 255);
    FEObject* obj = pa->FindObjectByGUID(1);
    struct Case {
        const char* what;
        u32 message;
        FEPackage* package;
        FEObject* target;
        std::vector<u32> toGame;
    };
    const Case cases[] = {
        {"0: every package's own response and targets", 10, pa, FEMessageTarget(0), {210, 110}},
        {"-2: every package's own responses only", 20, pa, FEMessageTarget(-2), {120, 220}},
        {"-3: the message's package only", 20, pb, FEMessageTarget(-3), {220}},
        {"-4: the package, own response then targets", 10, pa, FEMessageTarget(-4), {210, 110}},
        {"-1: the game", 5, pa, FEMessageTarget(-1), {5}},
        {"an object", 10, pa, obj, {110}},
        {"an object without an answer", 99, pa, obj, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.steps.clear();
        engine.QueueMessage(c.message, nullptr, c.package, c.target, 3);
        // Answers are themselves queued messages, so one call has to run until the queue is empty
        // for them to reach the host.
        engine.ProcessMessageQueue();
        EXPECT_EQ(host.Messages(), c.toGame);
    }

    // Queued while the queue runs: delivered in the same call, after what was queued before.
    host.steps.clear();
    engine.QueueMessage(20, nullptr, pb, FEMessageTarget(-3), 1);
    engine.QueueMessage(7, nullptr, pb, FEMessageTarget(-1), 1);
    engine.ProcessMessageQueue();
    // Message 20 is handled first, but its answer 220 joins the end of the queue, behind 7.
    EXPECT_EQ(host.Messages(), (std::vector<u32>{7, 220}));

    // Sounds, engine control, debug hooks.
    engine.SetDebugHooks(true);
    engine.QueueMessage(8, obj, pa, FEMessageTarget(FE_TARGET_SOUND), 2);
    engine.QueueMessage(FE_MSG_DISABLE_ALL_INPUTS, nullptr, pa, FEMessageTarget(FE_TARGET_ENGINE), 0);
    engine.ProcessMessageQueue();
    EXPECT_EQ(engine.inputsEnabled, 0);
    EXPECT_EQ(host.sounds.back().message, 8u);
    EXPECT_EQ(host.sounds.back().from, obj);
    // Only the sound and the engine message were queued since the hooks went on, and neither
    // brings an answer, so both counts are 2.
    EXPECT_EQ(host.queuedHooks, 2);
    EXPECT_EQ(host.processedHooks, 2);
    engine.SetNumJoyPads(1);
    engine.Update(20);
    EXPECT_EQ(host.padReads, 0) << "inputs off: the pads are not read";
    engine.QueueMessage(FE_MSG_ENABLE_ALL_INPUTS, nullptr, pa, FEMessageTarget(FE_TARGET_ENGINE), 0);
    engine.ProcessMessageQueue();
    engine.Update(20);
    EXPECT_EQ(host.padReads, 1);

    // -4 to a package that is no longer active: dropped.
    pb->keepLoaded = 1;
    // Being kept loaded moves the package to the idle list instead of freeing it, so the pointer
    // in the message below stays valid and only the active check can drop it.
    engine.UnloadPackage(pb);
    host.steps.clear();
    engine.QueueMessage(20, nullptr, pb, FEMessageTarget(-4), 1);
    engine.ProcessMessageQueue();
    EXPECT_TRUE(host.steps.empty());
}

TEST_F(FEEngineTest, ListKindsAnswerTheScrollMessagesThemselves) {
    fng::Package p = Named("List.fng");
    fng::Object list = Placed(FE_List, "List", 1, {0, 0, 1});
    list.kindTags = {fng::tags::list_size(1, 3)};
    // The list has a response to the scroll message too, which would send 1. The expected record
    // holds just 2: scrolling is handled by the list itself, while message 42 goes through the
    // responses as usual.
    const u32 scrollDown = FEHashUpper("Scroll Down");
    list.responses = {{scrollDown, {fng::Response(FE_RESPONSE_MESSAGE_TO_GAME, 1)}},
                      {42, {fng::Response(FE_RESPONSE_MESSAGE_TO_GAME, 2)}}};
    p.objects = {list};
    Serve(p);
    FEPackage* package = engine.PushPackage("List.fng", 0, 255);
    FEListBox* box = package->FindObjectByGUID(1)->AsListBox();
    ASSERT_NE(box, nullptr);
    engine.QueueMessage(scrollDown, nullptr, package, box, 1);
    engine.QueueMessage(42, nullptr, package, box, 1);
    engine.ProcessMessageQueue();
    EXPECT_EQ(box->currentRow, 1u);
    EXPECT_EQ(host.Messages(), (std::vector<u32>{2}));
}

class FEEngineCommandTest : public FEEngineTest {
protected:
    void SetUp() override {
        FEEngineTest::SetUp();
        fng::Package parent = Named("Parent.fng");
        parent.objects = {Placed(FE_Model, "P", 1, {0, 0, 1})};
        fng::Package child = Named("Child.fng");
        child.objects = {Placed(FE_Model, "C", 1, {0, 0, 1})};
        // The child reports a transfer of users to the game as 55, which makes the engine's notice
        // visible in the record.
        child.responses = {{FE_MSG_USERS_TRANSFERRED, {fng::Response(FE_RESPONSE_MESSAGE_TO_GAME, 55)}}};
        Serve(parent);
        Serve(child);
        Serve(Named("Other.fng"));
        // The tests change the port of pad 0 in the global input manager, so the old value is
        // saved here and put back in TearDown.
        savedPort = g_inputMgr.GetPortNum(0);
    }
    void TearDown() override {
        g_inputMgr.SetPort(0, savedPort);
        FEEngineTest::TearDown();
    }
    s8 savedPort = -1;
};

TEST_F(FEEngineCommandTest, UsersFlowWithPushPopAndTransfers) {
    FEPackage* parent = engine.PushPackage("Parent.fng", 2, 3);
    // A push for user 0 takes the user at once; the new package's port is pad 0's.
    g_inputMgr.SetPort(0, 2);
    engine.QueuePackagePush("Child.fng", parent, 1);
    // Control masks hold one bit per user. Bit 0 leaves the parent when the push is queued, 3
    // becoming 2, before the new package exists to receive it.
    EXPECT_EQ(parent->controlMask, 2u);
    engine.ProcessPackageCommands();
    ASSERT_EQ(Active().size(), 2u);
    FEPackage* child = Active()[1];
    EXPECT_EQ(child->controlMask, 1u);
    EXPECT_EQ(child->parent, parent);
    // One level above the parent's 2.
    EXPECT_EQ(child->level, 3);
    EXPECT_EQ(child->port, 2);

    // A transfer to the child asked with 255 from a package with mask 5 moves 5 and tells the child.
    parent->controlMask = 5;
    engine.QueuePackageUserTransfer(parent, true, 255);
    // The request is cut down to the users the package has: 255 and 5 give 5. The child's own user
    // is already among them, so its mask becomes 5 and not more.
    EXPECT_EQ(fe_test::QueuedCommands(engine)[0].controlMask, 5u);
    engine.ProcessPackageCommands();
    EXPECT_EQ(child->controlMask, 5u);
    EXPECT_EQ(parent->controlMask, 0u);
    // The transfer only queues the notice; the game hears 55 once the message queue runs.
    ASSERT_EQ(fe_test::QueuedMessages(engine).size(), 1u);
    EXPECT_EQ(fe_test::QueuedMessages(engine)[0].controlMask, 5u);
    engine.ProcessMessageQueue();
    EXPECT_EQ(host.Messages(), (std::vector<u32>{55}));

    // Back to the parent, then a pop gives the rest back.
    engine.QueuePackageUserTransfer(child, false, 4);
    engine.ProcessPackageCommands();
    EXPECT_EQ(parent->controlMask, 4u);
    EXPECT_EQ(child->controlMask, 1u);
    engine.QueuePackagePop(child);
    // As with a push, the users leave when the command is queued. They reach the parent when it is
    // carried out: 4 and 1 make 5.
    EXPECT_EQ(child->controlMask, 0u);
    engine.ProcessPackageCommands();
    EXPECT_EQ(Active(), (std::vector<FEPackage*>{parent}));
    EXPECT_EQ(parent->controlMask, 5u);

    // A push without a package: no parent, no port.
    engine.QueuePackagePush("Other.fng", nullptr, 1);
    engine.ProcessPackageCommands();
    FEPackage* other = Active().front(); // level 0 goes first
    EXPECT_STREQ(other->GetName(), "Other.fng");
    EXPECT_EQ(other->parent, nullptr);
    EXPECT_EQ(other->level, 0);
    EXPECT_EQ(other->port, 0xFF);
}

TEST_F(FEEngineCommandTest, ASwitchHandsUsersAndChildrenToTheReplacement) {
    FEPackage* top = engine.PushPackage("Other.fng", 0, 0);
    FEPackage* parent = engine.PushPackage("Parent.fng", 1, 5);
    parent->parent = top;
    FEPackage* child = engine.PushPackage("Child.fng", 2, 0);
    child->parent = parent;
    engine.QueuePackageSwitch("Child.fng", parent);
    EXPECT_EQ(parent->controlMask, 0u);
    engine.ProcessPackageCommands();
    ASSERT_EQ(Active().size(), 3u);
    // Replacement and child are two separate packages from the same file, both active. Level 1
    // tells the replacement from the child at level 2.
    FEPackage* replacement = Active()[1];
    EXPECT_EQ(replacement->level, 1);
    EXPECT_EQ(replacement->controlMask, 5u);
    EXPECT_EQ(replacement->parent, top);
    EXPECT_EQ(child->parent, replacement);
    EXPECT_EQ(top->controlMask, 5u) << "the replaced package's parent gets the users too";

    // A switch whose push fails leaves the children with the removed package's parent.
    engine.QueuePackageSwitch("Missing.fng", replacement);
    // The old package is removed even though nothing can take its place, which leaves top and
    // child.
    engine.ProcessPackageCommands();
    EXPECT_EQ(child->parent, top);
    EXPECT_EQ(Active().size(), 2u);

    fe_test::DebugCapture capture;
    engine.QueuePackageSwitch("Other.fng", nullptr);
    // A switch needs a package to replace. Without one nothing is queued, and the debug output
    // names the call.
    EXPECT_TRUE(fe_test::QueuedCommands(engine).empty());
    EXPECT_NE(fe_test::DebugCapture::Text().find("QueuePackageSwitch"), std::string::npos);
}

TEST_F(FEEngineCommandTest, UnloadingTakesTheQueuedWorkOfThePackage) {
    FEPackage* keep = engine.PushPackage("Other.fng", 0, 255);
    FEPackage* gone = engine.PushPackage("Parent.fng", 1, 255);
    FEObject* obj = gone->FindObjectByGUID(1);
    // Messages 1 to 3 each refer to the package in a different way: as the message's package,
    // through the sending object and through the target object. Message 4 has no tie to it and
    // must survive.
    engine.QueueMessage(1, nullptr, gone, FEMessageTarget(FE_TARGET_GAME), 1);
    engine.QueueMessage(2, obj, keep, FEMessageTarget(FE_TARGET_SOUND), 1);
    engine.QueueMessage(3, nullptr, keep, obj, 1);
    engine.QueueMessage(4, nullptr, keep, FEMessageTarget(FE_TARGET_GAME), 1);
    engine.QueuePackagePush("Child.fng", gone, 0);
    engine.QueuePackagePush("Child.fng", keep, 0);
    FEPackage* child = engine.PushPackage("Child.fng", 2, 0);
    // The child is tied to the package only as its parent. It stays loaded and is handed on to
    // that package's own parent, here none.
    child->parent = gone;
    engine.pressedObject[FE_PAD_ACCEPT] = obj;
    engine.pressedObject[5] = child->FindObjectByGUID(1);

    EXPECT_TRUE(engine.UnloadPackage(gone));
    EXPECT_EQ(fe_test::QueuedMessageHashes(engine), (std::vector<u32>{4}));
    ASSERT_EQ(fe_test::QueuedCommands(engine).size(), 1u);
    EXPECT_EQ(fe_test::QueuedCommands(engine)[0].package, keep);
    EXPECT_EQ(engine.pressedObject[FE_PAD_ACCEPT], nullptr);
    EXPECT_EQ(engine.pressedObject[5], child->FindObjectByGUID(1)) << "another package's object stays";
    EXPECT_EQ(child->parent, nullptr) << "the unloaded package's parent (none)";
    engine.ProcessMessageQueue();
    EXPECT_EQ(host.Messages(), (std::vector<u32>{4}));
}

// A package that answers "Pad_Accept" by pushing another one, which takes its users; "Pad_Back"
// there pops it and gives them back.
TEST_F(FEEngineTest, AcceptPushesTheNextPackageWhichTakesTheUsers) {
    fng::Package main = Named("Main.fng");
    main.objects = {Placed(FE_SimpleImage, "Back", 1, {0, 0, 1})};
    main.responses = {{FEHashUpper("Pad_Accept"), {fng::Response(FE_RESPONSE_PUSH_PACKAGE, std::nullopt, "Next.fng")}}};
    fng::Package next = Named("Next.fng");
    next.objects = {Placed(FE_SimpleImage, "Panel", 1, {0, 0, 1})};
    next.responses = {{FEHashUpper("Pad_Back"), {fng::Response(FE_RESPONSE_POP_PACKAGE)}}};
    Serve(main);
    Serve(next);
    engine.SetNumJoyPads(2);
    FEPackage* first = engine.PushPackage("Main.fng", 0, 3);
    const auto frame = [&](u32 pad0) {
        host.padMasks[0] = pad0;
        // One step of 20 ticks. The pad read, its message, the response and the queued package
        // command all have to finish within this one call, as the checks follow directly.
        engine.Update(20);
    };
    frame(0x10); // Accept
    ASSERT_EQ(Active().size(), 2u);
    FEPackage* second = Active()[1];
    EXPECT_STREQ(second->GetName(), "Next.fng");
    // Only pad 0 pressed the button, but a push made by a response moves all the users of the
    // package, here 3.
    EXPECT_EQ(second->controlMask, 3u);
    EXPECT_EQ(second->parent, first);
    EXPECT_EQ(first->controlMask, 0u);
    frame(0);
    frame(0x20); // Back
    EXPECT_EQ(Active(), (std::vector<FEPackage*>{first}));
    EXPECT_EQ(first->controlMask, 3u);
}

} // namespace fe_engine_test
