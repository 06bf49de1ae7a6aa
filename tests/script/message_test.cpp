// Script messages: the sender filters, superseding and sharing of registrations, the queue's
// capacity, delivery after a state change, the message-to-event map and what is refused.
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsmessage.h"
#include "source/ai_script/triggerobject.h"
#include "source/scene/scenenode.h"
#include "tests/support/flex_trigger.h"
#include "tests/script/object_fixture.h"
#include "tests/support/ai_doubles.h"

#include <functional>

namespace {

using namespace scripttest;
using tools::script::RecorderMessage;

// A scene node with an AI object.
class AINode : public ISceneNode {
public:
    // A plain raw pointer that the node does not own. It is null by default, so a node answers
    // that it has no AI object until a test sets one.
    CAIObject* GetAIObject() override { return ai; }
    CAIObject* ai = nullptr;
};

// Sending a message queues it, and the handlers run in a later script update. A test therefore
// starts listeners, sends, and then reads what delivered() returns. The loaded recorder classes
// log their handler runs in host->deliveries, which the tests compare with what they expect.
class ScriptMessages : public ObjectTest {
public:
    // A started listener of a new class whose root state has `messages`, bound to `trigger` (which
    // it is the script object of, unless the case binds it otherwise).
    BSObject* listener(const std::vector<RecorderMessage>& messages, TriggerObject* trigger = nullptr,
                       BSGO_Basic* gameObject = nullptr) {
        // The messages go into the root state, so they are registered as soon as the object's
        // thread enters it.
        RecorderState root;
        root.messages = messages;
        // The counter gives each call a class name of its own, Listener0, Listener1 and so on,
        // because the filter table loads many listeners with different messages into the same
        // host.
        const std::string name = "Listener" + std::to_string(m_classes++);
        // A class that fails to load gives null before an object is started or the trigger is
        // touched.
        if (!host->load_recorder(name, {RecorderMachine{4, 0, {root}}})) return nullptr;
        BSObject* o = host->start(name, trigger, gameObject);
        // The trigger is bound after the start, and only if nothing is bound to it yet, so an
        // earlier binding stays as it is.
        if (trigger && !trigger->m_pScriptObject) trigger->m_pScriptObject = o;
        return o;
    }
    // The messages delivered in the next script update.
    std::vector<Delivery> delivered() {
        // The log is cleared first, so the result holds this one update and no earlier delivery.
        // It is returned by value and does not change with later updates.
        host->deliveries.clear();
        host->tick();
        return host->deliveries;
    }

private:
    int m_classes = 0;
};

// Objects and triggers for the filter table: the listener L (trigger TL), a sender S (trigger TS),
// a third object P (trigger TP).
struct FilterWorld {
    // The triggers have to be declared before the flex triggers, which are constructed from them;
    // members are built in the order of declaration and destroyed in reverse.
    TriggerObject tl, ts, tp;
    shooter_test::FlexTrigger ftl{tl}, fts{ts}, ftp{tp};
    // Null until the test starts them. The world does not own them: the loop destroys them through
    // the host while the triggers and the game object they use still exist.
    BSObject* l = nullptr;
    BSObject* s = nullptr;
    BSObject* p = nullptr;
    BSGO_Dummy game;
    AINode node;
    shooter_test::FakeAIObject ai;
};

// One row of the table. The setup runs after the three objects are started and bound to their own
// triggers, so it can replace those bindings; then the send queues a single message.
struct FilterCase {
    const char* what;
    uint8_t kind;
    // 5u << 16 is key 5 with mode 0. In the table, kinds 1 and 4 are told apart by mode ("1/4" is
    // kind 1, mode 4), while kinds 2 and 3 use the key.
    uint32_t word; // bits 31..16 key, bits 15..0 mode
    std::function<void(FilterWorld&)> setup;
    // The message: sender, the trigger argument and the proxy, chosen from the world.
    std::function<void(FilterWorld&)> send;
    // True expects exactly one delivery, false expects none.
    bool accepted;
};

// Message 20 is the id the table's listeners register for, so the outcome rests on the filter and
// on the sender, trigger and proxy given here.
void send_from(BSObject* sender, TriggerObject* trigger, BSObject* proxy) {
    BSSendMessage(20, sender, trigger, proxy, nullptr);
}

TEST_F(ScriptMessages, TheFilterTable) {
    auto nothing = [](FilterWorld&) {};
    // The sender is looked up when the lambda runs, not when the table is built, since each case
    // starts objects of its own.
    auto from_s = [](FilterWorld& w) { send_from(w.s, nullptr, nullptr); };
    auto from_l = [](FilterWorld& w) { send_from(w.l, nullptr, nullptr); };
    auto from_p = [](FilterWorld& w) { send_from(w.p, nullptr, nullptr); };
    auto from_none = [](FilterWorld&) { send_from(nullptr, nullptr, nullptr); };
    const FilterCase cases[] = {
        {"kind 0 accepts anything", 0, 0, nothing, from_none, true},
        {"1/1: the sender is the listener", 1, 1, nothing, from_l, true},
        {"1/1: another sender", 1, 1, nothing, from_s, false},
        {"1/1: no sender", 1, 1, nothing, from_none, false},
        {"1/2: the object bound to the listener's trigger (its creator)", 1, 2,
         [](FilterWorld& w) { w.tl.m_pScriptObject = w.p; }, from_p, true},
        {"1/2: the listener itself as a level object", 1, 2, nothing, from_l, true},
        {"1/2: another sender", 1, 2, nothing, from_s, false},
        {"1/3: a child of the listener", 1, 3, [](FilterWorld& w) { w.ts.m_pScriptObject = w.l; }, from_s,
         true},
        {"1/3: the listener itself", 1, 3, nothing, from_l, false},
        {"1/3: a sender bound to another", 1, 3, nothing, from_s, false},
        {"1/4: the listener's AI target", 1, 4,
         [](FilterWorld& w) { w.ai.m_targeting.m_target = CAITarget::NonAI(w.s); }, from_s, true},
        {"1/4: another sender than the target", 1, 4,
         [](FilterWorld& w) { w.ai.m_targeting.m_target = CAITarget::NonAI(w.p); }, from_s, false},
        {"1/4: a listener without an AI object", 1, 4,
         [](FilterWorld& w) {
             // The target is the sender, which would be accepted as in the first 1/4 case. Taking
             // the AI object off the node is what has to cause the refusal.
             w.ai.m_targeting.m_target = CAITarget::NonAI(w.s);
             w.node.ai = nullptr;
         },
         from_s, false},
        {"1/4: a listener without a game object", 1, 4,
         [](FilterWorld& w) {
             // Again the target matches, so the refusal can only come from the missing game
             // object, the first link on the way from the listener to its AI object.
             w.ai.m_targeting.m_target = CAITarget::NonAI(w.s);
             w.l->m_pGameObject = nullptr;
         },
         from_s, false},
        {"1/5: equal IDs", 1, 5,
         [](FilterWorld& w) {
             // The IDs need a value other than 0: the next case leaves both unset, which makes
             // them equal at 0, and that is no match.
             w.ftl.SetInt("ID", 7);
             w.fts.SetInt("ID", 7);
         },
         from_s, true},
        {"1/5: equal IDs of 0", 1, 5, nothing, from_s, false},
        {"1/5: different IDs", 1, 5,
         [](FilterWorld& w) {
             w.ftl.SetInt("ID", 7);
             w.fts.SetInt("ID", 8);
         },
         from_s, false},
        {"1/6: no such mode", 1, 6, nothing, from_l, false},
        {"2: the sender's group", 2, 5u << 16,
         [](FilterWorld& w) {
             // Key 5 matches the low byte of 0x00030105. Comparing the low 16 bits would fail, as
             // they are 0x0105.
             w.fts.SetList("Group", {0x00030105, 9});
         },
         from_s, true},
        {"2: another group", 2, 6u << 16,
         [](FilterWorld& w) {
             // The low bytes of the two entries are 5 and 9, so key 6 finds neither.
             w.fts.SetList("Group", {0x00030105, 9});
         },
         from_s, false},
        {"2: no sender, the trigger given", 2, 5u << 16, [](FilterWorld& w) { w.ftp.SetList("Group", {5}); },
         [](FilterWorld& w) { send_from(nullptr, &w.tp, nullptr); }, true},
        {"2: a sender's own trigger replaces the one given", 2, 5u << 16,
         [](FilterWorld& w) { w.ftp.SetList("Group", {5}); },
         [](FilterWorld& w) { send_from(w.s, &w.tp, nullptr); }, false},
        {"2: a sender without a Group list", 2, 5u << 16, nothing, from_s, false},
        {"3: a group of the category that both hold", 3, 3u << 16,
         [](FilterWorld& w) {
             // The sender holds two groups. 0x00030105 is the one the listener holds too, and its
             // upper half is 3, the category the key asks for.
             w.fts.SetList("Group", {0x00020001, 0x00030105});
             w.ftl.SetList("Group", {0x00030105});
         },
         from_s, true},
        {"3: a shared group of another category", 3, 3u << 16,
         [](FilterWorld& w) {
             // Both hold the same group, but its upper half is 2 and the key asks for 3, so
             // sharing a group is not enough.
             w.fts.SetList("Group", {0x00020001});
             w.ftl.SetList("Group", {0x00020001});
         },
         from_s, false},
        {"3: a listener without a Group list", 3, 3u << 16,
         [](FilterWorld& w) { w.fts.SetList("Group", {0x00030105}); }, from_s, false},
        {"4/1: the proxy is the listener", 4, 1, nothing,
         [](FilterWorld& w) { send_from(w.s, nullptr, w.l); }, true},
        {"4/1: another proxy", 4, 1, nothing, [](FilterWorld& w) { send_from(w.l, nullptr, w.s); }, false},
        {"4/3: the proxy's trigger is bound to the listener", 4, 3,
         [](FilterWorld& w) { w.tp.m_pScriptObject = w.l; },
         [](FilterWorld& w) { send_from(w.s, nullptr, w.p); }, true},
        {"4/3: no proxy", 4, 3, nothing, from_l, false},
        {"4/2: no such mode", 4, 2, nothing, [](FilterWorld& w) { send_from(w.s, nullptr, w.l); }, false},
    };
    // This class is loaded with an empty list and serves as sender and proxy, so the deliveries
    // counted below come from the listener alone.
    ASSERT_TRUE(host->load_simple_recorder("Other", {}));
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh world for each case keeps one setup's bindings, IDs and groups out of the next.
        FilterWorld w;
        // The 1/4 filter reaches the AI target through this chain: listener, game object, scene
        // node, AI object. It is complete by default, and two cases break one link each.
        w.node.ai = &w.ai;
        w.game.SetSceneNode(&w.node);
        w.l = listener({{20, c.kind, c.word, 1}}, &w.tl, &w.game);
        w.s = host->start("Other", &w.ts);
        w.p = host->start("Other", &w.tp);
        // Each object starts as the one bound to its own trigger. This has to come before the
        // setup, which rebinds some: the accepted 1/3 case binds the sender's trigger to the
        // listener.
        w.ts.m_pScriptObject = w.s;
        w.tp.m_pScriptObject = w.p;
        ASSERT_NE(w.l, nullptr);
        c.setup(w);
        c.send(w);
        std::vector<Delivery> got = delivered();
        EXPECT_EQ(got.size(), c.accepted ? 1u : 0u);
        // The objects have to go before the next case. The listener of the first case accepts
        // anything, so if it stayed it would take the later messages and spoil their counts.
        for (BSObject* o : {w.l, w.s, w.p})
            host->destroy(o);
    }
    // A refused message is an ordinary outcome and must not be reported as an error, even for the
    // modes that do not exist.
    EXPECT_EQ(reports().find("ERROR"), std::string::npos) << reports();
}

TEST_F(ScriptMessages, AHandlerGetsDataSenderProxyAndTheSendersTrigger) {
    TriggerObject ts;
    BSObject* l = listener({{21, 0, 0, 1}});
    ASSERT_TRUE(host->load_simple_recorder("Sender", {}));
    BSObject* s = host->start("Sender", &ts);
    // No trigger is passed, so the one the handler gets can only come from the sender, which was
    // started on ts. The data pointer is never followed; it arrives as the plain word 0x1234.
    BSSendMessage(21, s, nullptr, l, reinterpret_cast<void*>(uintptr_t(0x1234)));
    std::vector<Delivery> got = delivered();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].message);
    EXPECT_EQ(got[0].object, l);
    EXPECT_EQ(got[0].event, 21);
    EXPECT_EQ(got[0].data, 0x1234u);
    EXPECT_EQ(got[0].sender, word(s));
    EXPECT_EQ(got[0].proxy, word(l));
    EXPECT_EQ(got[0].trigger, word(&ts));
    // Delivery never happens inside the send.
    BSSendMessage(21, nullptr, nullptr, nullptr, nullptr);
    // The count is still 1 from the update above, since no update has run after the second send.
    // That message is in the queue instead.
    EXPECT_EQ(host->deliveries.size(), 1u);
    EXPECT_EQ(BSMessagesWaiting(), 1);
}

// Two nested states of one thread: A (root, state 0) and B (child, state 1). Each case's states
// listen for 30 with the same filter; A's handler goes to B on message 31, B's back to A on 32.
struct NestCase {
    const char* what;
    bool sameCode;  // B registers A's handler code again (a shared registration)
    // 1 is bit 0 alone; 3 adds bit 1, with which B's handler also takes a message that was queued
    // while the thread was in A.
    uint8_t bFlags; // flags of B's handler for 30
    // The declaring states of the handlers that ran: for the message queued in A and delivered in B,
    // one sent in B, one sent after the return to A.
    std::vector<uint16_t> expected;
};

// Three messages with id 30 are sent in each case: in A before the move, in B, and in A after the
// return. With {1, 0} the first is lost, B's handler runs the second and A's the third. With {0}
// the first two are lost, because the shared registration belongs to A and the thread is in B.
TEST_F(ScriptMessages, NestedStatesSupersedeOrShareTheParentsRegistration) {
    const NestCase cases[] = {
        {"B's own handler hides A's; a message queued in A and delivered in B does not run",
         false,
         1,
         {1, 0}},
        {"with flag bit 1 it runs B's handler", false, 3, {1, 1, 0}},
        {"the same code: B shares A's registration, which outlives B (and, declared by A, runs in A only)",
         true,
         1,
         {0}},
    };
    int n = 0;
    for (const NestCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Code: the two handlers of 30 (record the state they were declared in), the moves.
        tools::script::BifTable& bifs = host->bifs;
        CodeBuilder b(0, &bifs);
        b.label("entry").brk();
        auto record = [&](int state) {
            // Six words are pushed, the id, four locals and the state number, and the row takes
            // and pops six. The state number is a constant in the code, so a delivery shows which
            // handler ran and not which state the thread was in.
            b.push_int(30).lw(0).lw(1).lw(2).lw(3).push_int(state).builtin("RecordMessage", 6, 6).brk();
        };
        b.label("a30");
        record(0);
        b.label("b30");
        record(1);
        b.label("toB").push_int(1).nextstate().brk();
        b.label("toA").push_int(0).nextstate().brk();
        tools::script::State a = tools::script::State::own("entry");
        // B has parent 0 and level 1. Being deeper than A, it keeps A's registrations alongside
        // its own.
        tools::script::State bs = tools::script::State::own("entry", 0, 1);
        a.messages = {{30, 0, 0, 1, "a30"}, {31, 0, 0, 1, "toB"}};
        // With sameCode, B's entry for 30 points to the code at A's label, and the equal code is
        // what makes B share A's registration instead of superseding it.
        bs.messages = {{30, 0, 0, c.bFlags, c.sameCode ? "a30" : "b30"}, {32, 0, 0, 1, "toA"}};
        tools::script::Machine m;
        m.code = b.finish();
        // The order sets the state indices: toB pushes 1, toA pushes 0 and B names 0 as its
        // parent.
        m.states = {a, bs};
        tools::script::ClassModel cls;
        cls.name = "Nest" + std::to_string(n++);
        cls.machines = {m};
        ASSERT_NE(host->load(cls), nullptr);
        BSObject* o = host->start(cls.name);
        // Taken while the thread is in A, as the base for the counts after each move.
        const int registered = BSMessageRegistrationsInUse();

        // 30 queued while in A, then the move to B is delivered first (31 sent before 30).
        BSSendMessage(31, nullptr, nullptr, nullptr, nullptr);
        BSSendMessage(30, nullptr, nullptr, nullptr, nullptr);
        host->deliveries.clear();
        host->tick();
        std::vector<uint16_t> ran;
        for (const Delivery& d : host->deliveries)
            ran.push_back(d.state);
        // In B: a message sent now reaches the handler B declares.
        BSSendMessage(30, nullptr, nullptr, nullptr, nullptr);
        for (const Delivery& d : delivered())
            ran.push_back(d.state);
        // With code of its own B adds two registrations. With the same code it adds just the one
        // for 32, as its 30 uses the one A already has.
        EXPECT_EQ(BSMessageRegistrationsInUse(), registered + (c.sameCode ? 1 : 2)) << "B's 32 and its 30";
        // Back in A: A's handler listens again.
        BSSendMessage(32, nullptr, nullptr, nullptr, nullptr);
        host->tick();
        // Leaving B gives back what it added, while a shared registration stays because A still
        // holds it.
        EXPECT_EQ(BSMessageRegistrationsInUse(), registered);
        BSSendMessage(30, nullptr, nullptr, nullptr, nullptr);
        for (const Delivery& d : delivered())
            ran.push_back(d.state);
        EXPECT_EQ(ran, c.expected);
        // A listener left in A would also record the next case's messages with id 30.
        host->destroy(o);
    }
}

TEST_F(ScriptMessages, TheQueueHolds1023Messages) {
    BSObject* l = listener({{40, 0, 0, 1}});
    ASSERT_NE(l, nullptr);
    // The data are the numbers from 0 up, so the deliveries show which messages were kept and in
    // what order.
    for (int i = 0; i < BS_MESSAGE_QUEUE_SIZE; i++)
        BSSendMessage(40, nullptr, nullptr, nullptr, reinterpret_cast<void*>(uintptr_t(i)));
    EXPECT_EQ(BSMessagesWaiting(), 1023) << "the 1024th is dropped";
    // Delivers a single message, the oldest one, whose data is 0.
    BSProcessMessages(1);
    EXPECT_EQ(BSMessagesWaiting(), 1022);
    BSSendMessage(40, nullptr, nullptr, nullptr, reinterpret_cast<void*>(uintptr_t(5000)));
    EXPECT_EQ(BSMessagesWaiting(), 1023) << "one delivery makes room for one";
    // Data 0 has been delivered and the last of the first batch was dropped, so 1 to 1022 remain,
    // followed by 5000 at the end.
    std::vector<Delivery> got = delivered();
    ASSERT_EQ(got.size(), 1023u);
    EXPECT_EQ(got[0].data, 1u);
    EXPECT_EQ(got[1021].data, 1022u);
    EXPECT_EQ(got[1022].data, 5000u);
    // Messages sent during delivery wait for the next update.
    EXPECT_EQ(BSMessagesWaiting(), 0);
}

TEST_F(ScriptMessages, TheMapRaisesEventsForGroupFellowsInRegistrationOrder) {
    TriggerObject t1, t2, t3, ts;
    shooter_test::FlexTrigger f1(t1), f2(t2), f3(t3), fs(ts);
    // The sender shares its group with a and b. The third object's group differs in the low part
    // alone, so an equal upper half does not make a fellow.
    for (shooter_test::FlexTrigger* t : {&f1, &f2, &fs})
        t->SetList("Group", {0x00010002});
    f3.SetList("Group", {0x00010003});
    ASSERT_TRUE(host->load_simple_recorder("Mapped", {60, 61, 62}));
    BSObject* a = host->start("Mapped", &t1);
    BSObject* b = host->start("Mapped", &t2);
    BSObject* c = host->start("Mapped", &t3);
    // The sender is in the group too and has handlers for the events, but nothing is registered
    // for it, so it gets none.
    BSObject* s = host->start("Mapped", &ts);
    // The arguments are event, message and receiver: message 50 raises event 61 on b. Since b was
    // started after a but is registered before it, the order of delivery shows which of the two
    // orders counts.
    BSRegisterMessageToEvent(61, 50, b);
    BSRegisterMessageToEvent(60, 50, a);
    BSRegisterMessageToEvent(62, 50, c); // not of the sender's group
    // Belongs to message 51, which is never sent; it must not raise anything for 50.
    BSRegisterMessageToEvent(62, 51, a);
    BSSendMessage(50, s, nullptr, nullptr, reinterpret_cast<void*>(uintptr_t(9)));
    std::vector<Delivery> got = delivered();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].object, b);
    EXPECT_EQ(got[0].event, 61);
    EXPECT_EQ(got[0].data, 9u);
    EXPECT_EQ(got[0].sender, word(s));
    EXPECT_EQ(got[1].object, a);
    EXPECT_EQ(got[1].event, 60);
    // A null sender is in no group: no event.
    BSSendMessage(50, nullptr, &ts, nullptr, nullptr);
    // The trigger passed with the message is in the right group, but it does not stand in for a
    // missing sender here as it does for filter kind 2.
    EXPECT_TRUE(delivered().empty());
    // Unregistering takes the first matching record only.
    BSRegisterMessageToEvent(61, 50, b);
    BSUnregisterMessageToEvent(61, 50, b);
    BSSendMessage(50, s, nullptr, nullptr, nullptr);
    got = delivered();
    ASSERT_EQ(got.size(), 2u);
    // The records for 50 were b, a, c, b. Taking out the first leaves a, c, b, so a now comes
    // before b; taking out the last would have kept b in front.
    EXPECT_EQ(got[0].object, a);
    EXPECT_EQ(got[1].object, b);
}

TEST_F(ScriptMessages, DestroyedReceiversGetNothing) {
    BSObject* l = listener({{70, 0, 0, 1}});
    BSSendMessage(70, nullptr, nullptr, nullptr, nullptr);
    // The message is already queued when its receiver goes. The update has to use it up without a
    // delivery.
    host->destroy(l);
    EXPECT_TRUE(delivered().empty());
    EXPECT_EQ(BSMessagesWaiting(), 0);
    EXPECT_EQ(BSMessageRegistrationsInUse(), 0) << "its registrations went with its threads";
}

TEST_F(ScriptMessages, IdsPast443AndAFullPoolAreRefused) {
    BSObject* l = listener({{70, 0, 0, 1}});
    BSSendMessage(444, nullptr, nullptr, nullptr, nullptr);
    BSRegisterMessageToEvent(1, 444, l);
    BSCode_MessageHandlerEntry_struct entry{};
    entry.m_uMessageID = 444;
    entry.m_uFlags = 1;
    BSMessageRegistration_struct* superseded = nullptr;
    EXPECT_EQ(BSRegisterMessage(&entry, l, 0, tools::script::ScriptHost::thread(l, 0), &superseded), nullptr);
    EXPECT_EQ(BSMessagesWaiting(), 0);
    // One report for each of the three refused calls: the send, the map entry and the
    // registration.
    EXPECT_EQ(console_test::CountOf(reports(), "message ids end at 443"), 3u) << reports();
    host->deliveries.clear();
    // A valid id still works after the refusals, and the refused map entry adds no event to the
    // single delivery.
    BSSendMessage(70, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(delivered().size(), 1u) << "the map holds nothing for 444";
}

class FewRegistrations : public ScriptMessages {
public:
    void SetUp() override {
        ScriptMessages::SetUp();
        // Assigning the new host directly would construct it while the old one still exists. The
        // reset destroys the old one first.
        host.reset();
        // 2 is the size of the registration pool, small enough for one listener to fill.
        host = std::make_unique<tools::script::ScriptHost>(2);
    }
};

TEST_F(FewRegistrations, AnEmptyPoolGivesNoneAndSupersedesNothing) {
    // Two messages take both registrations, so the pool is empty for the call below.
    BSObject* l = listener({{80, 0, 0, 1}, {81, 0, 0, 1}});
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(BSMessageRegistrationsInUse(), 2);
    BSCode_MessageHandlerEntry_struct entry{};
    entry.m_uMessageID = 80;
    entry.m_uCode = 0x1234; // another code than the state's: it would supersede
    entry.m_uFlags = 1;
    BSMessageRegistration_struct* superseded = nullptr;
    EXPECT_EQ(BSRegisterMessage(&entry, l, 0, tools::script::ScriptHost::thread(l, 0), &superseded), nullptr);
    EXPECT_EQ(superseded, nullptr);
    EXPECT_NE(reports().find("all 2 message registrations are in use"), std::string::npos) << reports();
    // Had the failed call marked the old registration as superseded, message 80 would now reach
    // nobody.
    BSSendMessage(80, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(delivered().size(), 1u) << "the existing registration still listens";
}

} // namespace
