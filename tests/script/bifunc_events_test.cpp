// The event, message, timer and group built-ins, called directly through the built-in harness and
// from assembled scripts whose rows bind to them by name.
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsmessage.h"
#include "source/ai_script/triggerobject.h"
#include "source/object/animobject.h"
#include "source/weapons/weapon.h"
#include "tests/support/flex_trigger.h"
#include "tests/script/object_fixture.h"
#include "tests/support/builtin_harness.h"

namespace bifunc_events_test {

using scripttest::CodeBuilder;
using scripttest::Delivery;
using scripttest::ObjectTest;
using scripttest::on;
using scripttest::RecorderState;
using scripttest::word;
using shooter_test::BuiltinHarness;
using tools::script::RecorderMachine;
using tools::script::RecorderMessage;

// The harness takes its arguments as signed words. The cast keeps the bits, so a pointer's word
// comes back unchanged in a reader.
s32 sword(const void* p) {
    return static_cast<s32>(word(p));
}

// Tests build small recorder objects, call a built-in with one of them as the current object, and
// read what the host recorded. An immediate event is in host->deliveries as soon as the call
// returns; a queued one arrives with the next update.
class EventBuiltins : public ObjectTest {
public:
    // A started object of a new class of one root state with `handlers` and `messages`.
    BSObject* object(std::vector<tools::script::RecorderHandler> handlers, TriggerObject* trigger = nullptr,
                     BSGO_Basic* gameObject = nullptr, std::vector<RecorderMessage> messages = {}) {
        RecorderState root;
        root.handlers = std::move(handlers);
        root.messages = std::move(messages);
        // A fresh name for each object, so that each gets a class of its own with just the
        // handlers asked for.
        const std::string name = "Events" + std::to_string(m_classes++);
        if (!host->load_recorder(name, {RecorderMachine{4, 0, {root}}})) return nullptr;
        BSObject* o = host->start(name, trigger, gameObject);
        // Without this the start events would be counted among the deliveries a test provokes.
        host->deliveries.clear(); // the start events
        return o;
    }
    // Calls the built-in with `self` current; the words left above the floor.
    long long call(BSBuiltInFunction f, const std::vector<s32>& args, s16 pop, s16 argOffset, BSObject* self) {
        // A new stack for each call, so that the depth returned depends on this call alone: the
        // pushed words less P.
        BuiltinHarness h;
        EXPECT_TRUE(h.call(f, args, pop, argOffset, self));
        // Kept in a member because the return value is already the depth. It is 0 when the call
        // leaves no word, so check the depth before trusting a 0.
        m_result = h.depth() > 0 ? h.result() : 0;
        return h.depth();
    }
    // Clears first, so the list holds only what this update delivers and not an immediate event
    // from before. The update takes no time, so queued events go out without bringing a timer
    // nearer.
    std::vector<Delivery> after_tick() {
        host->deliveries.clear();
        host->tick(0.0f);
        return host->deliveries;
    }
    s32 m_result = 0;

private:
    int m_classes = 0;
};

TEST_F(EventBuiltins, SendEventSelfReadsTheTopTwoWordsAndFreesABlockNobodyTakes) {
    BSObject* self = object({on(77)});
    ASSERT_NE(self, nullptr);
    // The row says A = 0: the built-in reads the two top words all the same.
    EXPECT_EQ(call(BIFunc_SendEventSelf, {77, 0x1234}, 2, 0, self), 0);
    // The event must still be waiting here: SendEventSelf queues it and does not run the handler
    // inside the call.
    EXPECT_TRUE(host->deliveries.empty()) << "queued";
    std::vector<Delivery> got = after_tick();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].object, self);
    EXPECT_EQ(got[0].event, 77);
    EXPECT_EQ(got[0].data, 0x1234u);
    EXPECT_EQ(got[0].sender, word(self));

    // Data may be the address of an event memory block, which then has to be given back by whoever
    // ends up with the event. The object handles 77 but not 78, so this block would leak if the
    // call did not free it.
    void* block = BSEventGetEventMemoryBlock(8);
    call(BIFunc_SendEventSelf, {78, sword(block)}, 2, 2, self);
    // Checked before the update, so the block is given back by the call itself.
    EXPECT_EQ(BSEventBlocksInUse(), 0) << "no handler for 78: the block is freed";
    EXPECT_TRUE(after_tick().empty());
}

TEST_F(EventBuiltins, SendEventGoesToLiveTargetsOnly) {
    BSObject* self = object({});
    BSObject* target = object({on(60)});
    BSObject* dead = object({on(60)});
    // The word is taken before the object is destroyed; afterwards it is a stale word that scripts
    // could still hold.
    const s32 deadWord = sword(dead);
    host->destroy(dead);
    // 0 and -1 both mean no target and are refused silently, while a word that once named an
    // object is refused with a warning.
    const struct {
        const char* what;
        s32 target;
        bool delivered, warns;
    } cases[] = {{"0", 0, false, false},
                 {"-1", -1, false, false},
                 {"a destroyed object", deadWord, false, true},
                 {"a live object", sword(target), true, false}};
    for (const auto& c : cases)
        for (bool immediate : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (immediate ? " immediate" : " queued"));
            reports().clear();
            host->deliveries.clear();
            // A fresh block for each call, so that both outcomes can be checked for leaks.
            void* block = BSEventGetEventMemoryBlock(8);
            call(immediate ? BIFunc_SendEventImmediate : BIFunc_SendEvent, {c.target, 60, sword(block)}, 3, 3,
                 self);
            // A queued event must not show yet, so only the immediate form to the live target
            // counts 1 here.
            EXPECT_EQ(host->deliveries.size(), immediate && c.delivered ? 1u : 0u);
            if (!immediate) {
                EXPECT_EQ(after_tick().size(), c.delivered ? 1u : 0u);
            }
            if (!c.delivered) {
                // Refusal has to free the block before the next update, because no event was
                // queued that could do it later.
                EXPECT_EQ(BSEventBlocksInUse(), 0) << "a refused target gives back a fresh block";
            }
            EXPECT_EQ(reports().find("names no live script object") != std::string::npos, c.warns) << reports();
            // For a delivered event the block is only required to be free after a further update.
            host->tick(0.0f);
            EXPECT_EQ(BSEventBlocksInUse(), 0);
        }
}

TEST_F(EventBuiltins, SendEventParentGoesToTheObjectBoundToTheTrigger) {
    // A level object is bound to its own trigger; a child's trigger is its creator's.
    TriggerObject own, creators, empty;
    BSObject* level = object({on(79)}, &own);
    own.m_pScriptObject = level;
    BSObject* parent = object({on(79)}, &creators);
    creators.m_pScriptObject = parent;
    BSObject* child = object({on(79)}, &creators);
    BSObject* orphan = object({on(79)}, &empty);
    BSObject* loose = object({on(79)});

    // This object's trigger points back to itself, so its parent event comes back to it.
    call(BIFunc_SendEventParent, {79, 5}, 2, 2, level);
    std::vector<Delivery> got = after_tick();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].object, level);
    EXPECT_EQ(got[0].sender, word(level));

    host->deliveries.clear();
    // The child carries the trigger whose script object is the parent, so the parent receives the
    // event while the child stays its sender.
    call(BIFunc_SendEventParentImmediate, {79, 6}, 2, 2, child);
    ASSERT_EQ(host->deliveries.size(), 1u) << "immediate";
    EXPECT_EQ(host->deliveries[0].object, parent);
    EXPECT_EQ(host->deliveries[0].sender, word(child));

    // Without a trigger, or with a trigger no script object is bound to: nobody receives it.
    for (BSObject* nobody : {orphan, loose}) {
        // The orphan has a trigger without a script object and the other has no trigger at all.
        // Both forms are tried, and the immediate one carries a block to show that it is freed.
        host->deliveries.clear();
        void* block = BSEventGetEventMemoryBlock(8);
        call(BIFunc_SendEventParentImmediate, {79, sword(block)}, 2, 2, nobody);
        call(BIFunc_SendEventParent, {79, 7}, 2, 2, nobody);
        EXPECT_TRUE(after_tick().empty());
        EXPECT_EQ(BSEventBlocksInUse(), 0);
    }
    // A parent destroyed since: nobody either.
    host->destroy(parent);
    // The child and its trigger are still there; only the receiver is gone, so the event must be
    // dropped and not sent to a dead object.
    call(BIFunc_SendEventParent, {79, 7}, 2, 2, child);
    EXPECT_TRUE(after_tick().empty());
}

// The path runs from the target object to its game object, from there to the scene node, and if
// that is a soldier, to its current weapon and the weapon's script object. Each case breaks the
// path at a different step.
TEST_F(EventBuiltins, TheWeaponEventReachesTheCurrentWeaponsScriptOnly) {
    BSObject* self = object({});
    BSObject* weaponScript = object({on(80)});
    CWeapon weapon;
    weapon.m_pScriptObject = weaponScript;
    CSoldierObject soldier;
    CStaticObject prop;
    BSGO_Dummy soldierGO, propGO;
    // The game object links a script object to its scene node, so it must have its node before the
    // script objects below are started with it.
    soldierGO.SetSceneNode(&soldier);
    propGO.SetSceneNode(&prop);
    BSObject* soldierScript = object({}, nullptr, &soldierGO);
    BSObject* propScript = object({}, nullptr, &propGO);

    const struct {
        const char* what;
        s32 target;
        // In the cases that are no soldier the soldier still holds the weapon, so a delivery there
        // would mean that the target was not checked.
        CWeapon* current;
        bool delivered;
    } cases[] = {{"a soldier without a weapon", sword(soldierScript), nullptr, false},
                 {"a soldier whose weapon has a script", sword(soldierScript), &weapon, true},
                 {"an object that is no soldier", sword(propScript), &weapon, false},
                 {"an object without a game object", sword(self), &weapon, false},
                 {"0", 0, &weapon, false},
                 {"-1", -1, &weapon, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the slot the soldier has selected is filled, as the built-in looks at the current
        // weapon.
        soldier.m_weapons[soldier.m_currentWeapon] = c.current;
        host->deliveries.clear();
        call(BIFunc_SendEventWeaponImmediate, {c.target, 80, 9}, 3, 3, self);
        ASSERT_EQ(host->deliveries.size(), c.delivered ? 1u : 0u) << "immediate";
        if (c.delivered) {
            EXPECT_EQ(host->deliveries[0].object, weaponScript);
            EXPECT_EQ(host->deliveries[0].data, 9u);
            // The sender is the object that made the call, not the soldier through which the
            // weapon was found.
            EXPECT_EQ(host->deliveries[0].sender, word(self));
        }
    }
    // The last step of the path: the soldier is armed, but the weapon has no script object to
    // receive the event.
    weapon.m_pScriptObject = nullptr;
    soldier.m_weapons[soldier.m_currentWeapon] = &weapon;
    call(BIFunc_SendEventWeaponImmediate, {sword(soldierScript), 80, 9}, 3, 3, self);
    EXPECT_TRUE(after_tick().empty()) << "a weapon without a script";
}

TEST_F(EventBuiltins, TimerBuiltInsReplaceKeepOrAddTimers) {
    BSObject* self = object({on(81), on(82), on(83)});
    BSObject* target = object({on(84)});
    // RegisterTimerEvent twice keeps the second; RegisterMultipleTimerEvent twice keeps both.
    call(BIFunc_RegisterTimerEvent, {30, 81, 1}, 3, 3, self);
    // The same event is registered again, so the timer of 30 is replaced by this one of 10 and a
    // single timer remains.
    call(BIFunc_RegisterTimerEvent, {10, 81, 2}, 3, 3, self);
    EXPECT_EQ(BSTimerPending(), 1);
    call(BIFunc_RegisterMultipleTimerEvent, {10, 82, 3}, 3, 3, self);
    call(BIFunc_RegisterMultipleTimerEvent, {20, 82, 4}, 3, 3, self);
    // Now pending: 81 at 10, 82 at 10 and at 20, and 83 at 10. Cancelling 83 leaves three.
    call(BIFunc_RegisterTimerEvent, {10, 83, 5}, 3, 3, self);
    EXPECT_EQ(BSTimerPending(), 4);
    call(BIFunc_CancelTimerEvent, {83}, 1, 1, self);
    EXPECT_EQ(BSTimerPending(), 3);
    // SendEventDelayed keeps the earliest for its target; a later one is not added.
    call(BIFunc_SendEventDelayed, {30, sword(target), 84, 6}, 4, 4, self);
    // 15 is earlier than the pending 30 and takes its place, and the 20 that follows is later and
    // is dropped. The total therefore grows by one only, from 3 to 4.
    call(BIFunc_SendEventDelayed, {15, sword(target), 84, 7}, 4, 4, self);
    call(BIFunc_SendEventDelayed, {20, sword(target), 84, 8}, 4, 4, self);
    EXPECT_EQ(BSTimerPending(), 4);
    // A target of 0 or -1 is refused, its fresh block given back.
    for (s32 none : {0, -1}) {
        void* block = BSEventGetEventMemoryBlock(8);
        call(BIFunc_SendEventDelayed, {5, none, 84, sword(block)}, 4, 4, self);
        EXPECT_EQ(BSTimerPending(), 4);
        EXPECT_EQ(BSEventBlocksInUse(), 0);
    }
    // An update advances the clock by 6 ticks at most; fired timers are delivered an update later.
    host->tick(6.0f);
    // The clock now stands at 12, past the two timers set for 10. The update of no length that
    // follows delivers them.
    host->tick(6.0f);
    host->tick(0.0f);
    // Event 83 was due at the same time and is missing because it was cancelled.
    EXPECT_EQ(take(), (std::vector<uint16_t>{81, 82}));
    // Two more updates bring the clock to 24, past the delayed event at 15 and the second 82 at
    // 20, which arrive in that order.
    host->tick(6.0f);
    host->tick(6.0f);
    host->tick(0.0f);
    std::vector<Delivery> got = host->deliveries;
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].event, 84);
    EXPECT_EQ(got[0].data, 7u) << "the earliest";
    EXPECT_EQ(got[0].sender, 0u) << "timers raise with no sender";
    EXPECT_EQ(got[1].event, 82);
}

// Adds the three parties of a message: a sender and a possible proxy, each bound to its own
// trigger, and a listener for message 20 that has no trigger. Messages have no target, so the
// listener is found by the id alone.
class MessageBuiltins : public EventBuiltins {
public:
    void SetUp() override {
        EventBuiltins::SetUp();
        sender = object({}, &ts);
        // The link back from the trigger, as a level object has it.
        ts.m_pScriptObject = sender;
        other = object({}, &tp);
        tp.m_pScriptObject = other;
        listener = object({}, nullptr, nullptr, {RecorderMessage{20, 0, 0, 1}});
        // The list reader accepts only words inside a registered region, so without this the lists
        // would read as none.
        BSRegisterScriptRegion(lists, sizeof lists, false, "test lists");
    }
    void TearDown() override {
        // The lists are members of the fixture, so their region must be withdrawn before the
        // fixture's memory goes away.
        BSUnregisterScriptRegion(lists);
        EventBuiltins::TearDown();
    }
    TriggerObject ts, tp;
    BSObject* sender = nullptr;
    BSObject* other = nullptr;
    BSObject* listener = nullptr;
    // Two lists: {20, 0x10014} and the empty list.
    u32 lists[4] = {2, 20, 0x10014, 0};
    // A well-formed list of one id that is left out of the regions on purpose: it must be refused
    // for where it lies, not for what it holds.
    u32 unregistered[2] = {1, 20};
};

TEST_F(MessageBuiltins, SendMessageAndViaProxyPostFromTheirSender) {
    call(BIFunc_SendMessage, {20, 0x55}, 2, 2, sender);
    std::vector<Delivery> got = after_tick();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].message);
    EXPECT_EQ(got[0].object, listener);
    EXPECT_EQ(got[0].data, 0x55u);
    EXPECT_EQ(got[0].sender, word(sender));
    // Without a proxy argument the sender is its own proxy, and the trigger passed along is the
    // sender's.
    EXPECT_EQ(got[0].proxy, word(sender));
    EXPECT_EQ(got[0].trigger, word(&ts));

    call(BIFunc_SendMessageViaProxy, {sword(other), 20, 0x66}, 3, 3, sender);
    got = after_tick();
    ASSERT_EQ(got.size(), 1u);
    // The proxy replaces the caller altogether: sender, proxy and trigger are all those of the
    // other object.
    EXPECT_EQ(got[0].sender, word(other));
    EXPECT_EQ(got[0].proxy, word(other));
    EXPECT_EQ(got[0].trigger, word(&tp));
    // A proxy of 0 or -1 does not fall back to the caller here, unlike in SendMessages, where 0
    // means the sender.
    for (s32 none : {0, -1}) {
        call(BIFunc_SendMessageViaProxy, {none, 20, 0x66}, 3, 3, sender);
        EXPECT_TRUE(after_tick().empty()) << none;
    }
}

TEST_F(MessageBuiltins, SendMessagesPostsEachListedIdInOrder) {
    const struct {
        const char* what;
        s32 list, proxy;
        size_t posted;
        // The proxy word each delivery must carry; it is not compared in the cases that post
        // nothing.
        uint32_t proxyWord;
    } cases[] = {{"proxy 0: the sender", sword(lists), 0, 2, word(sender)},
                 {"another proxy", sword(lists), sword(other), 2, word(other)},
                 {"the empty list", sword(&lists[3]), 0, 0, 0},
                 {"no list", 0, 0, 0, 0},
                 {"a list outside the script regions", sword(unregistered), 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        call(BIFunc_SendMessages, {c.list, c.proxy, 0x77}, 3, 3, sender);
        std::vector<Delivery> got = after_tick();
        ASSERT_EQ(got.size(), c.posted);
        for (const Delivery& d : got) {
            // The second id is 0x10014, whose low half is 0x14 = 20, so the listener for message
            // 20 receives both.
            EXPECT_EQ(d.event, 20) << "the low 16 bits of each id";
            // The sender stays the caller even when another proxy is named, which is where this
            // differs from SendMessageViaProxy.
            EXPECT_EQ(d.sender, word(sender));
            EXPECT_EQ(d.proxy, c.proxyWord);
            EXPECT_EQ(d.data, 0x77u);
        }
    }
}

TEST_F(MessageBuiltins, MatchGroupAnswersWhetherTwoTriggersShareAGroup) {
    shooter_test::FlexTrigger fs(ts), fp(tp);
    fs.SetList("Group", {0x00030105});
    // The shared group is second in this list and first in the sender's, so a match must not
    // depend on the position.
    fp.SetList("Group", {9, 0x00030105});
    TriggerObject apart;
    shooter_test::FlexTrigger fa(apart);
    // Differs from the shared group in the last digit only, so the whole word has to be compared.
    fa.SetList("Group", {0x00030106});
    BSObject* stranger = object({}, &apart);
    const struct {
        s32 other;
        s32 result;
    } cases[] = {{sword(other), 1}, {sword(stranger), 0}, {0, 0}, {-1, 0}, {sword(listener), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.other);
        // With P = 0 the one pushed word stays and is overwritten by the answer, so the depth is 1
        // for a yes and a no alike.
        EXPECT_EQ(call(BIFunc_MatchGroup, {c.other}, 0, 1, sender), 1) << "the result replaces the argument";
        EXPECT_EQ(m_result, c.result);
    }
}

// Assembled scripts whose rows bind to the built-ins by name.
TEST_F(EventBuiltins, ScriptsCallTheBuiltInsThroughTheirRows) {
    TriggerObject mine, theirs;
    shooter_test::FlexTrigger fm(mine), ft(theirs);
    fm.SetList("Group", {4});
    ft.SetList("Group", {4});
    // The inner lambda captures by copy, because it runs after send_self has returned and its
    // parameters are gone.
    auto send_self = [](int event, int data) {
        return [=](CodeBuilder& b) { b.push_int(event).push_int(data).builtin("sendeventself", 2, 2); };
    };
    // The handlers form a chain: the start handler raises 90, the handler of 90 sets a timer of 5
    // for 91, and 92, raised by the test, raises 93 with MatchGroup's answer as its data.
    BSObject* caller = object(
        {on(41, 1, 1, send_self(90, 3)),
         on(90, 1, 1, [](CodeBuilder& b) { b.push_int(5).push_int(91).push_int(4).builtin("RegisterTimerEvent", 3, 3); }),
         on(91),
         on(92, 1, 1,
            [](CodeBuilder& b) {
                // SendEventSelf(93, MatchGroup(sender)): the result replaces MatchGroup's argument.
                b.push_int(93).lw(1).builtin("MatchGroup", 0, 1).builtin("SendEventSelf", 2, 2);
            }),
         on(93)},
        &mine);
    mine.m_pScriptObject = caller;
    BSObject* fellow = object({}, &theirs);
    host->tick(0.0f);
    EXPECT_EQ(take(), std::vector<uint16_t>{90}) << "raised by the start handler";
    // Delivering 90 registered the timer, so these 5 ticks make it due, and the next update
    // delivers 91.
    host->tick(5.0f);
    host->tick(0.0f);
    EXPECT_EQ(take(), std::vector<uint16_t>{91}) << "the timer the 90 handler set";
    // The fellow is passed as the sender, which the handler of 92 hands to MatchGroup.
    BSObjectTriggerEvent(caller, 92, nullptr, fellow, false);
    host->tick(0.0f);
    // Two updates are needed: the first delivers 92, whose handler queues 93, and the second
    // delivers 93.
    host->tick(0.0f);
    std::vector<Delivery> got = host->deliveries;
    ASSERT_EQ(got.size(), 2u) << reports();
    EXPECT_EQ(got[1].event, 93);
    EXPECT_EQ(got[1].data, 1u) << "the fellow shares group 4";
    EXPECT_EQ(reports().find("ERROR"), std::string::npos) << reports();
}

} // namespace bifunc_events_test
