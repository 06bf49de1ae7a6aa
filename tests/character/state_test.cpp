// Authored states: loading by name, restoring images (shared records, refused variants), substate
// names, substate evaluation with jumps, and the state iterator (rebuilds, the sentinel, switches
// through authored transitions).

#include "tests/character/state_fixture.h"

#include "source/Character/jump.h"
#include "source/Character/playback.h"
#include "source/object/objectfactory.h"
#include "source/system/levelfile.h"
#include "tools/anim/sample_character.h"

#include <string>

namespace {

using character_test::IteratorPtr;
using character_test::StatePtr;
using character_test::StateTest;
using character_test::TaskPtr;
using Norv::Character::Jump;
using Norv::Character::Playback;
using Norv::Character::State;
using Norv::Character::StateIterator;
using tools::anim::AsoWriter;

std::vector<u8> OneAnimationState(u32 substates = 1) {
    // The animation is written once and its offset is handed to each substate, so any number of
    // substates share one record. They are named s0, s1 and so on.
    AsoWriter w(substates);
    const u32 anim = w.Animation(0x100);
    for (u32 i = 0; i < substates; ++i)
        w.Substate(i, anim, "s" + std::to_string(i));
    return w.Take();
}

class States : public StateTest {
protected:
    // The kinds of a tree, as its dump lists them, separated by commas.
    std::string Dump(Norv::Character::Task* task) {
        // Dump writes to the message log, so older messages are thrown away first and the log is
        // taken again right after the call.
        TakeMessages();
        task->Dump(0);
        const std::string text = TakeMessages();
        // Keep the kinds only: drop the prefixes and the transitions' addresses.
        std::string kinds;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            // The last line may lack its newline; it then runs to the end of the text, and the
            // step past it ends the loop.
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            at = end + 1;
            // The argument is a set of characters, not a word: any run of angle brackets,
            // exclamation marks and spaces is skipped. Lines made of nothing else are dropped.
            // What follows is cut at its first space, so the PREV: and NEXT: labels stay in the
            // list as entries of their own.
            const size_t word = line.find_first_not_of("<!> ");
            if (word == std::string::npos) continue;
            line = line.substr(word);
            line = line.substr(0, line.find(' '));
            kinds += (kinds.empty() ? "" : ",") + line;
        }
        return kinds;
    }
};

TEST_F(States, NameVariantsFindTheCachedStateWithoutReading) {
    StatePtr walker = LoadState("walker", OneAnimationState());
    ASSERT_TRUE(walker);
    EXPECT_EQ(walker->GetFileName(), "walker.aso");
    for (const char* name : {"walker", "WALKER.ASO", "data\\anims\\Walker", "a/b/walker.aso", "x/y\\wALKer"})
        EXPECT_EQ(State::Load(name).Get(), walker.Get()) << name;
    // Five more loads under other spellings led to no second request. Directories with either
    // slash, letter case and the .aso extension are all evened out before the cache is searched.
    EXPECT_EQ(requested, std::vector<std::string>{"walker.aso"});
    EXPECT_EQ(State::CachedCount(), 1u);

    // A two-letter extension is part of the name; an unknown state is not cached.
    EXPECT_FALSE(State::Load("walker.as"));
    // ".as" was not taken for an extension, so the full one was appended to it.
    EXPECT_EQ(requested.back(), "walker.as.aso");
    EXPECT_FALSE(State::Load(nullptr));
    EXPECT_EQ(State::CachedCount(), 1u);

    // A name of 256 characters is not found, not cut short to the 255 of a cached state.
    const std::string longName(255, 'n');
    ASSERT_TRUE(LoadState(longName, OneAnimationState()));
    requested.clear();
    EXPECT_FALSE(State::Load((longName + "n").c_str()));
    // The overlong name is turned down before the loader is asked. Cut to 255 characters it would
    // have matched the state just cached.
    EXPECT_TRUE(requested.empty());

    // No substates at all still loads.
    StatePtr empty = LoadState("empty", AsoWriter(0).Take());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetSubstateCount(), 0u);
    EXPECT_FALSE(empty->EvalSubstate(0, root.Get()));

    walker.Reset();
    // Unloading empties the cache even though the pointer to the empty state is still held here.
    State::UnloadAll();
    EXPECT_EQ(State::CachedCount(), 0u);
}

TEST_F(States, ASharedRecordIsRestoredOnce) {
    AsoWriter w(3);
    const u32 anim = w.Animation(0x100, 1, 1, "shared");
    const u32 sequence = w.Sequence({anim, anim, w.Message()});
    w.Substate(0, sequence, "a");
    w.Substate(1, anim, "b");
    std::vector<u8> bytes = w.Take();
    // Substate 2 uses substate 0's record.
    store_be_u32(bytes.data() + 48, load_be_u32(bytes.data() + 40));
    // The words at 40, 44 and 48 are the table entries of substates 0, 1 and 2. Copying the first
    // over the third makes two substates refer to one record, which the restore has to recognise
    // and not build twice.
    StatePtr state = LoadState("shared", bytes);
    ASSERT_TRUE(state);
    // The animation, the message, the compound, its operator and its three operands.
    EXPECT_EQ(state->GetGraph().size(), 7u);
    EXPECT_EQ(state->GetSubstate(0)->operation, state->GetSubstate(2)->operation);
    // The name is part of the shared record, so substate 2 answers to "a" although no name was
    // written for it.
    EXPECT_STREQ(state->GetSubstate(2)->name, "a");
    const auto* compound = static_cast<Norv::Character::CompoundOperation*>(state->GetSubstate(0)->operation);
    // The sharing also holds below the top level: both operands lead to the very object that
    // substate 1 uses directly.
    EXPECT_EQ(compound->GetOperand(0)->GetOperation(), state->GetSubstate(1)->operation);
    EXPECT_EQ(compound->GetOperand(1)->GetOperation(), state->GetSubstate(1)->operation);
}

TEST_F(States, SubstateNamesAndTheListingOfAnUnknownOne) {
    AsoWriter w(4);
    const u32 anim = w.Animation(0x100);
    w.Substate(0, anim, "walk");
    w.Substate(1, anim, "run");
    w.Substate(2, anim);
    w.Substate(3, anim, "run"); // a later name replaces an earlier one
    StatePtr state = LoadState("names", w.Take());
    ASSERT_TRUE(state);
    TakeMessages();
    // Asking without a name is a normal request for substate 0 and prints nothing.
    EXPECT_EQ(state->GetSubstateIndex(nullptr), 0u);
    EXPECT_EQ(state->GetSubstateIndex(""), 0u);
    EXPECT_EQ(state->GetSubstateIndex("run"), 3u);
    EXPECT_EQ(state->GetSubstateIndex("walk"), 0u);
    EXPECT_EQ(TakeMessages(), "");
    // An unknown name gives 0 as well, the same value as for "walk", so the messages are what
    // tells the two apart. The listing shows "run" once, although two substates were written with
    // it.
    EXPECT_EQ(state->GetSubstateIndex("crawl"), 0u);
    EXPECT_EQ(TakeMessages(), "substate: run\nsubstate: walk\nCould not find substate: crawl.\n");
}

TEST_F(States, EveryBrokenVariantIsRefusedNamingTheFile) {
    for (const auto& hostile : tools::anim::HostileAsoImages()) {
        TakeMessages();
        // The same name is used for each image. That works because a refused state is not cached;
        // otherwise the next load would return the earlier one without reading the new bytes.
        EXPECT_FALSE(LoadState("bad", hostile.bytes)) << hostile.what;
        const std::string said = TakeMessages();
        EXPECT_NE(said.find("bad.aso"), std::string::npos) << hostile.what << ": " << said;
        EXPECT_NE(said.find("offset 0x"), std::string::npos) << hostile.what << ": " << said;
        EXPECT_EQ(State::CachedCount(), 0u) << hostile.what;
    }
    // The unbroken images load, with or without their bank.
    EXPECT_TRUE(LoadState("every", tools::anim::AsoEveryClass()));
    EXPECT_TRUE(LoadState("banked", tools::anim::AsoEveryClass(TrackBankObject({StillTrack(4), StillTrack(8)}))));
}

TEST_F(States, AStateCarriesItsOwnBank) {
    AsoWriter w(1);
    // The first argument picks slot 1, the 16-frame track. Slot 0 holds a track of 4 frames, so
    // the duration checked below tells whether the right slot of the state's own bank was used.
    w.Substate(0, w.Animation(1, 1, 1, "second"), "second");
    w.Bank(TrackBankObject({StillTrack(4), StillTrack(16)}));
    StatePtr state = LoadState("banked", w.Take());
    ASSERT_TRUE(state);
    ASSERT_NE(state->GetBank(), nullptr);
    TaskPtr task = state->EvalSubstate(0, root.Get());
    ASSERT_TRUE(task);
    EXPECT_FLOAT_EQ(static_cast<Playback*>(task.Get())->GetDuration(), 0.5f) << "slot 1 of the state's bank";
}

TEST_F(States, JumpsASubstateYieldsAreFollowedTenTimes) {
    // Substate i jumps to i + 1 up to substate 11, which plays an animation; substate 12 to itself.
    AsoWriter w(13);
    // Substates 0 to 10 each jump one further, which puts substate 11 ten jumps away from substate
    // 1 and eleven away from substate 0: just within the limit and just past it.
    for (u32 i = 0; i < 11; ++i)
        w.Substate(i, w.Transition(i + 1, 0));
    w.Substate(11, w.Animation(0x100));
    w.Substate(12, w.Transition(12, 0));
    StatePtr state = LoadState("jumps", w.Take());
    ASSERT_TRUE(state);

    TaskPtr fromOne = state->EvalSubstate(1, root.Get());
    ASSERT_TRUE(fromOne);
    EXPECT_EQ(fromOne->AsJump(), nullptr) << "ten jumps reach the animation";
    // The task reports the substate where the jumps ended, not the one that was asked for.
    EXPECT_EQ(fromOne->GetSubstate(), 11u);
    EXPECT_EQ(fromOne->GetParent(), root.Get());

    // Ten jumps lead from 0 to 10. Substate 10 yields another jump, which is no longer followed
    // but handed to the caller, still pointing at 11.
    TaskPtr fromZero = state->EvalSubstate(0, root.Get());
    ASSERT_TRUE(fromZero && fromZero->AsJump());
    EXPECT_EQ(fromZero->AsJump()->GetTarget(), 11u) << "the eleventh jump is returned";

    // A substate that jumps to itself would loop forever without the limit; here the caller gets
    // the jump back.
    TaskPtr self = state->EvalSubstate(12, root.Get());
    ASSERT_TRUE(self && self->AsJump());
    EXPECT_EQ(self->AsJump()->GetTarget(), 12u);
    EXPECT_FALSE(state->EvalSubstate(13, root.Get())) << "past the count";
}

TEST_F(States, AnIteratorSettlesOnTheSentinelAfterElevenRebuilds) {
    // A random pick (one draw per build) of a sequence without children: never busy.
    AsoWriter w(2);
    // The operator draws once whenever the tree is built, so the draw count serves as a count of
    // builds. The empty sequence it picks is finished at once, which forces the iterator to build
    // again.
    w.Substate(0, w.Compound(w.RandomOperator(), {w.WeightedOperand(w.Sequence({}), 1)}));
    w.Substate(1, w.Animation(0x100));
    StatePtr state = LoadState("idle", w.Take());
    ASSERT_TRUE(state);

    IteratorPtr iterator = StateIterator::Alloc(state, 0, root.Get());
    EXPECT_EQ(drawCount, 1);
    Evaluate(*iterator, 1.0f / 60.0f);
    // One build in Alloc plus 11 rebuilds within a single evaluation makes 12 draws. The bound
    // keeps a state that has nothing to play from hanging the frame.
    EXPECT_EQ(drawCount, 12) << "11 rebuilds";
    EXPECT_EQ(Dump(iterator.Get()), "StateIterator,Sentinel");
    Evaluate(*iterator, 1.0f / 60.0f);
    EXPECT_EQ(drawCount, 12) << "the sentinel is busy";
    // Leaving the sentinel works like leaving any other tree: even with a blend time of 0 a
    // Transition is set up, with the sentinel as its previous side.
    iterator->Set(1, 0.0f);
    EXPECT_EQ(Dump(iterator.Get()), "StateIterator,Transition,PREV:,Sentinel,NEXT:,Playback");

    // An empty state builds nothing and settles on the sentinel too.
    StatePtr none;
    IteratorPtr empty = StateIterator::Alloc(none, 0, root.Get());
    // Until the first evaluation there is no current task at all, so callers must allow for null
    // here.
    EXPECT_EQ(empty->GetCurrent(), nullptr);
    Evaluate(*empty, 1.0f / 60.0f);
    EXPECT_EQ(Dump(empty.Get()), "StateIterator,Sentinel");
}

TEST_F(States, ASwitchBetweenCorePosesPlaysTheAuthoredTransition) {
    // Substates 0 and 1 set core poses 3 and 5 at their first frame; substate 2 sets none.
    AsoWriter w(3);
    w.Substate(0, w.Animation(0x100, 1, 1, "three", {{0, 0xC811, 3, 0, 0}}));
    w.Substate(1, w.Animation(0x100, 1, 1, "five", {{0, 0xC811, 5, 0, 0}}));
    w.Substate(2, w.Animation(0x100, 1, 1, "none"));
    StatePtr state = LoadState("poses", w.Take());
    AsoWriter t(1);
    // The operator carries pose 3 and its operand pose 5, matching the switch from substate 0 to
    // substate 1 below.
    t.Substate(0, t.Compound(t.AuthoredTransitionOperator(3, 0), {t.WeightedOperand(t.Animation(0x100), 5)}));
    StatePtr authored = LoadState("authored", t.Take());
    ASSERT_TRUE(state && authored);
    choreographer->SetAuthoredTransitionState(authored);

    IteratorPtr iterator = StateIterator::Alloc(state, 0, root.Get());
    // The pose is known right after Alloc, without an evaluation. Set depends on this, since it
    // compares the pose being left with the one being entered.
    EXPECT_EQ(iterator->GetCorePose(), 3u);
    iterator->Set(1, 0.25f);
    // Two transitions in a Sequence replace the usual single one: out of the old tree by way of
    // the authored animation, then on into the new tree.
    EXPECT_EQ(Dump(iterator.Get()),
              "StateIterator,Sequence,Transition,PREV:,Playback,NEXT:,Playback,Transition,PREV:,Playback,NEXT:,Playback");
    // The authored tree is played by the first transition.
    Norv::Character::Task* sequence = iterator->GetCurrent();
    EXPECT_EQ(sequence->GetParent(), iterator.Get());

    // Without a core pose on either side, or the same pose again: one transition.
    iterator = StateIterator::Alloc(state, 2, root.Get());
    iterator->Set(1, 0.25f);
    EXPECT_EQ(Dump(iterator.Get()), "StateIterator,Transition,PREV:,Playback,NEXT:,Playback");
    iterator = StateIterator::Alloc(state, 0, root.Get());
    // Pose 3 is both left and entered, so the authored transition is not used.
    iterator->Set(0, 0.25f);
    EXPECT_EQ(Dump(iterator.Get()), "StateIterator,Transition,PREV:,Playback,NEXT:,Playback")
        << "the same substate builds a fresh tree";
    // Without the authored state.
    choreographer->SetAuthoredTransitionState(nullptr);
    EXPECT_FALSE(choreographer->GetAuthoredTransitionState());
    iterator = StateIterator::Alloc(state, 0, root.Get());
    iterator->Set(1, 0.25f);
    EXPECT_EQ(Dump(iterator.Get()), "StateIterator,Transition,PREV:,Playback,NEXT:,Playback");
    // By name, through the cache.
    choreographer->SetAuthoredTransitionState("AUTHORED.aso");
    // The lookup goes through the state cache, so the upper-case name finds the state loaded as
    // "authored" and yields the same object.
    EXPECT_EQ(choreographer->GetAuthoredTransitionState().Get(), authored.Get());
    choreographer->SetAuthoredTransitionState("");
    EXPECT_FALSE(choreographer->GetAuthoredTransitionState());
}

TEST_F(States, TheIteratorPassesNotificationsOnAndTakesPromotions) {
    StatePtr state = LoadState("one", OneAnimationState());
    ASSERT_TRUE(state);
    IteratorPtr iterator = StateIterator::Alloc(state, 0, nullptr);
    iterator->HandleRotation(0.5f);
    iterator->HandleAnimDuration(2.0f);
    EXPECT_EQ(client.rotations, std::vector<float>{0.5f}) << "without a parent: the choreographer";
    EXPECT_EQ(client.durations.back(), 2.0f);
    // The iterator keeps the pose for itself, so GetCorePose follows what its children report and
    // not just what was found when the tree was built.
    iterator->HandlePose(7);
    EXPECT_EQ(iterator->GetCorePose(), 7u);

    IteratorPtr under = StateIterator::Alloc(state, 0, root.Get());
    under->HandleMessage();
    // With a parent the pose is passed up as well as kept, and the root's log shows both
    // notifications in the order they were sent.
    under->HandlePose(4);
    EXPECT_EQ(root->log, (std::vector<std::string>{"message", "pose 4"}));
    // Built without a parent on purpose: Promote has to make it the current task and also set its
    // parent to the iterator.
    TaskPtr promoted = state->EvalSubstate(0, nullptr);
    under->Promote(promoted);
    EXPECT_EQ(under->GetCurrent(), promoted.Get());
    EXPECT_EQ(promoted->GetParent(), under.Get());
}

// --- the level's preload -------------------------------------------------------------------------

class StatePreload : public character_test::CharacterTest {};

TEST_F(StatePreload, TheAnimatedObjectFactoryLoadsTheLevelsStatesAndUnloadsThem) {
    tools::level::LevelPlan plan = desc(1, 1);
    plan.animationBank = tools::anim::SampleBankObject();
    plan.levelFiles.push_back({tools::anim::kSampleStateFile, tools::anim::SampleStateFile()});
    tools::lfc::Record present, missing;
    present.type = missing.type = TLT_RES_STATE_GRAPH;
    present.fields = {tools::lfc::Field::FileName("data\\states\\Sample.aso")};
    missing.fields = {tools::lfc::Field::FileName("absent.aso")};
    // The absent state comes first, so the present one is loaded only if the factory carries on
    // after a failure.
    plan.records = {missing, present};
    level(plan);
    run_load();
    ASSERT_FALSE(TLT_Async_Failed());
    TakeMessages();
    CAnimObjectFactory factory;
    factory.Init();
    // Of the two records one is cached: the state that was not found leaves no entry behind.
    EXPECT_EQ(State::CachedCount(), 1u);
    EXPECT_EQ(Said("CAnimObjectFactory: state \"Sample.aso\" loaded with 2 substates\n"), 1u) << TakeMessages();
    StatePtr sample = State::Load("sample");
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->GetSubstateIndex("stop"), 1u);
    // Drops the test's own reference before the factory unloads the states.
    sample.Reset();
    factory.Shutdown();
    EXPECT_EQ(State::CachedCount(), 0u);
}

} // namespace
