// State changes: exit handlers, the registration walk and entry code. One machine of nine states:
//
//   A (0, root, level 0)       listens for 10;            "go" handler (event 50): NEXTSTATE data
//     B (1, level 1)           listens for 10 (overrides A's) and 11; exit handler
//       C (2, level 2)         listens for 12; exit handler
//       H (7, level 2)         an event 1 entry that does not handle it
//     E (4, level 1)           listens for 14
//   D (3, root)                listens for 13
//   F (5, root)                exit handler that ends with BREAK
//   G (6, root)                an exit handler behind an entry for event 5 (unsorted)
//   X (8, root)                exit handler and no messages
//
// Each state's entry code counts its entries in global (state index); exit handlers count in global
// 10 + state index.

#include "tests/script/machine_fixture.h"

#include <utility>

namespace {

using namespace tools::script;
using scripttest::MachineTest;

enum : u16 { A, B, C, D, E, F, G, H, X };

ClassModel state_class() {
    CodeBuilder b;
    auto count = [&](int global) {
        b.lg(static_cast<int16_t>(global))
            .push_int(1)
            .arith(BS_OP_ADD, BS_TYPE_INT, BS_TYPE_INT)
            .sg(static_cast<int16_t>(global));
    };
    const char* names[] = {"A", "B", "C", "D", "E", "F", "G", "H", "X"};
    for (int s = 0; s < 9; s++) {
        b.label(std::string("entry_") + names[s]);
        count(s);
        b.brk();
    }
    for (int s : {B, C, G, X}) {
        b.label(std::string("exit_") + names[s]);
        count(10 + s);
        b.lw(0).nextstate().brk();
    }
    b.label("exit_F");
    count(10 + F);
    b.brk();
    b.label("go").lw(0).nextstate().brk();
    b.label("message").brk();
    b.label("other").brk();

    auto state = [&](u16 s, u16 parent, u8 level) {
        return State::own(std::string("entry_") + names[s], parent, level);
    };
    State a = state(A, BS_NO_STATE, 0), bs = state(B, A, 1), c = state(C, B, 2), d = state(D, BS_NO_STATE, 0),
          e = state(E, A, 1), f = state(F, BS_NO_STATE, 0), g = state(G, BS_NO_STATE, 0), h = state(H, B, 2),
          x = state(X, BS_NO_STATE, 0);
    a.events = {{50, 1, 1, "go"}};
    a.messages = {{10, 0, 0, 1, "message"}};
    bs.events = {{1, 1, 1, "exit_B"}};
    bs.messages = {{10, 0, 0, 1, "other"}, {11, 0, 0, 1, "message"}};
    c.events = {{1, 1, 1, "exit_C"}};
    c.messages = {{12, 0, 0, 1, "message"}};
    d.messages = {{13, 0, 0, 1, "message"}};
    e.messages = {{14, 0, 0, 1, "message"}};
    f.events = {{1, 1, 1, "exit_F"}};
    f.messages = {{15, 0, 0, 1, "message"}};
    g.events = {{5, 1, 1, "other"}, {1, 1, 1, "exit_G"}};
    h.events = {{1, 1, 0, "other"}};
    x.events = {{1, 1, 1, "exit_X"}};
    ClassModel m = scripttest::one_machine("States", b.finish(), {a, bs, c, d, e, f, g, h, x}, 20);
    return m;
}

class MachineStates : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        ASSERT_NE(host->load(state_class()), nullptr) << reports();
        object = host->create("States");
        ASSERT_NE(object, nullptr);
        t = thread(object);
    }

    // Runs the "go" handler of state A with the target as its data: NEXTSTATE target.
    void go(u16 target) {
        const BSCode_EventHandlerEntry_struct* handler =
            &t->m_pMachine->m_pStates.get()[A]->m_pEventHandlers.get()[0];
        BSMachineRunEventHandler(object, t, handler, target, nullptr);
    }

    // The thread's message nodes, newest first: (state, message id).
    std::vector<std::pair<u16, u16>> nodes() const {
        std::vector<std::pair<u16, u16>> out;
        for (const BSMessageNode_struct* n = t->m_pMessages; n && out.size() < 100; n = n->m_pNext)
            out.push_back({n->m_uStateIndex, n->m_pRegistration->m_pHandler->m_uMessageID});
        return out;
    }
    const BSMessageNode_struct* node(u16 state, u16 message) const {
        for (const BSMessageNode_struct* n = t->m_pMessages; n; n = n->m_pNext)
            if (n->m_uStateIndex == state && n->m_pRegistration->m_pHandler->m_uMessageID == message)
                return n;
        return nullptr;
    }
    s32 entries(u16 state) const { return global(object, state); }
    s32 exits(u16 state) const { return global(object, 10 + state); }

    BSObject* object = nullptr;
    BSMachineThread_struct* t = nullptr;
};

using Nodes = std::vector<std::pair<u16, u16>>;

TEST_F(MachineStates, ADeeperStateKeepsTheRegistrationsAndAddsItsOwn) {
    EXPECT_EQ(entries(A), 1);
    EXPECT_EQ(nodes(), (Nodes{{A, 10}}));
    BSMessageRegistration_struct* fromA = node(A, 10)->m_pRegistration;

    go(B);
    EXPECT_EQ(t->m_uStateIndex, B);
    EXPECT_EQ(t->m_pState.get(), t->m_pMachine->m_pStates.get()[B].get());
    EXPECT_EQ(entries(B), 1);
    EXPECT_EQ(nodes(), (Nodes{{B, 11}, {B, 10}, {A, 10}}));
    EXPECT_TRUE(fromA->m_uFlags & BS_REGISTRATION_SUPERSEDED) << "B's handler for 10 overrides A's";
    EXPECT_EQ(node(B, 10)->m_pSuperseded.get(), fromA);
    EXPECT_EQ(node(B, 10)->m_uLevel, 1);

    go(C);
    EXPECT_EQ(nodes(), (Nodes{{C, 12}, {B, 11}, {B, 10}, {A, 10}}));
    EXPECT_EQ(exits(B), 0) << "a deeper move runs no exit handler";
    EXPECT_EQ(reports(), "");
}

TEST_F(MachineStates, AShallowerStateDropsDeeperRegistrationsAndReEnablesWhatTheyOverrode) {
    go(B);
    go(C);
    BSMessageRegistration_struct* fromA = node(A, 10)->m_pRegistration;
    EXPECT_EQ(BSMessageRegistrationsInUse(), 4);

    go(A);
    EXPECT_EQ(t->m_uStateIndex, A);
    EXPECT_EQ(exits(C), 1) << "the deepest exit handler runs";
    EXPECT_EQ(exits(B), 0);
    EXPECT_EQ(entries(A), 2);
    EXPECT_EQ(nodes(), (Nodes{{A, 10}}));
    EXPECT_FALSE(fromA->m_uFlags & BS_REGISTRATION_SUPERSEDED);
    EXPECT_EQ(BSMessageRegistrationsInUse(), 1) << "three removed; A's handler is still registered";
    EXPECT_EQ(node(A, 10)->m_pRegistration, fromA);
    EXPECT_EQ(t->m_uFlags & BS_THREAD_EXITING, 0);
}

TEST_F(MachineStates, ASiblingAtTheSameLevelReplacesTheOldStatesRegistrations) {
    go(B);
    go(E);
    EXPECT_EQ(exits(B), 1);
    EXPECT_EQ(entries(E), 1);
    EXPECT_EQ(nodes(), (Nodes{{E, 14}, {A, 10}}));
    EXPECT_FALSE(node(A, 10)->m_pRegistration->m_uFlags & BS_REGISTRATION_SUPERSEDED);
}

TEST_F(MachineStates, TheSameStateRestartsItsEntryCodeAndKeepsItsRegistrations) {
    go(B);
    const BSMessageRegistration_struct* fromB = node(B, 11)->m_pRegistration;
    go(B);
    EXPECT_EQ(entries(B), 2);
    EXPECT_EQ(exits(B), 1) << "leaving for the same state still runs the exit handler";
    EXPECT_EQ(BSMessageRegistrationsInUse(), 3);
    EXPECT_EQ(node(B, 11)->m_pRegistration, fromB) << "nothing was registered again";
    EXPECT_EQ(nodes(), (Nodes{{B, 11}, {B, 10}, {A, 10}}));
}

TEST_F(MachineStates, TheExitSearchStopsAtTheTargetsLevel) {
    go(B);
    go(C);
    go(B); // C's exit (level 2), not B's: B is at the target's level and C is deeper
    EXPECT_EQ(exits(C), 1);
    EXPECT_EQ(exits(B), 0);
    EXPECT_EQ(entries(B), 2);
    EXPECT_EQ(nodes(), (Nodes{{B, 11}, {B, 10}, {A, 10}}));
}

TEST_F(MachineStates, FlagBitZeroSkipsTheExitSearch) {
    go(B);
    t->m_uFlags |= BS_THREAD_EXITING;
    go(D);
    EXPECT_EQ(exits(B), 0);
    EXPECT_EQ(t->m_uStateIndex, D);
    EXPECT_EQ(t->m_uFlags & BS_THREAD_EXITING, 0);
    EXPECT_EQ(nodes(), (Nodes{{D, 13}}));
}

TEST_F(MachineStates, AnExitHandlerEndingInBreakKeepsTheOldState) {
    go(F);
    EXPECT_EQ(nodes(), (Nodes{{F, 15}}));
    go(A);
    EXPECT_EQ(exits(F), 1);
    EXPECT_EQ(t->m_uStateIndex, F);
    EXPECT_EQ(entries(A), 1);
    EXPECT_EQ(t->m_uFlags & BS_THREAD_EXITING, 0) << "the end of the run abandons the change";
    EXPECT_EQ(nodes(), (Nodes{{F, 15}}));
}

TEST_F(MachineStates, TheScanOfAStateEndsAtItsFirstEntryAboveOne) {
    go(G);
    go(A);
    EXPECT_EQ(exits(G), 0) << "G's exit entry lies behind its entry for event 5";
    EXPECT_EQ(t->m_uStateIndex, A);
}

TEST_F(MachineStates, AnEntryForEventOneThatDoesNotHandleItPassesTheSearchToTheParent) {
    go(B);
    go(H);
    go(D);
    EXPECT_EQ(exits(B), 1);
    EXPECT_EQ(t->m_uStateIndex, D);
}

TEST_F(MachineStates, AStateWithoutMessagesRegistersNothing) {
    go(X);
    EXPECT_EQ(nodes(), Nodes{});
    go(A);
    EXPECT_EQ(exits(X), 1);
    EXPECT_EQ(nodes(), (Nodes{{A, 10}}));
}

// Two nodes for three handlers: the state change completes, the handler without a node is skipped.
class MachineStatesFewNodes : public MachineStates {
protected:
    MachineStatesFewNodes() { nodeCount = 2; }
};

TEST_F(MachineStatesFewNodes, HandlersWithoutANodeAreSkippedAndTheChangeCompletes) {
    go(B);
    EXPECT_EQ(t->m_uStateIndex, B);
    EXPECT_EQ(entries(B), 1);
    EXPECT_EQ(nodes(), (Nodes{{B, 10}, {A, 10}}));
    EXPECT_EQ(scripttest::count_of(reports(), "no message node left, message 11 handler skipped"), 1)
        << reports();
    go(D);
    EXPECT_EQ(nodes(), (Nodes{{D, 13}})) << "the nodes came back";
}

} // namespace
