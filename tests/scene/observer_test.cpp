// Observers, weak pointers and the destructor queue.
#include "source/scene/destructorqueue.h"
#include "source/scene/observer.h"
#include "tests/scene/scene_fixture.h"
#include "tests/support/text_count.h"

#include <climits>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

using scene_test::Captured;
using scene_test::SceneTest;

// These tests drive weak pointers, observers and the destructor queue through a subject that
// records its own Destroy() and an observer that records the events it gets. The usual path is to
// attach observers, mark the subject, run CDestructorQueue::Execute() and compare what was
// recorded. The record of destroyed names is a global, so a name stays in it after its object is
// gone. It must be emptied before each test.
std::vector<std::string> g_destroyed;

// A subject that notes its Destroy() and may do more there; heap things delete themselves.
class Thing : public ISubject {
public:
    explicit Thing(std::string name, bool onHeap = false) : m_name(std::move(name)), m_onHeap(onHeap) {}
    // The order matters: the name is noted before the callback, so nested destructions would be
    // listed after it, and the delete comes last because nothing may touch the members afterwards.
    // Stack objects leave onHeap false and survive their own Destroy().
    void Destroy() override {
        g_destroyed.push_back(m_name);
        if (onDestroy) onDestroy();
        if (m_onHeap) delete this;
    }
    std::function<void()> onDestroy;

private:
    std::string m_name;
    bool m_onHeap;
};

// An observer that notes every event and, when asked, leaves its subject on the first one.
class Watcher : public IObserver {
public:
    void HandleEvent(ISubject*, ESubjectEvent event) override {
        events.push_back(event);
        // Leaving here changes the subject's observer list while NotifyObservers is still walking
        // it.
        if (leaveOnEvent) Observe(nullptr);
    }
    // Kept as plain numbers, so tests compare with 4 for marked and 8 for destroyed.
    std::vector<u32> events;
    bool leaveOnEvent = false;
};

class Observers : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        g_destroyed.clear();
    }
};

TEST_F(Observers, WeakPointersClearAtTheEventsOfTheirMask) {
    Thing* thing = new Thing("thing", true);
    WeakPtr<Thing> destroyedOnly = thing;
    WeakPtr<Thing, SUBJECT_EVENT_MARKED | SUBJECT_EVENT_DESTROYED> markedToo = thing;
    EXPECT_EQ(destroyedOnly.Get(), thing);
    EXPECT_EQ(markedToo.Get(), thing);

    // Sends event 4 at once, before any Execute: 8 & 4 is 0, so the first pointer stays, while 12
    // & 4 is not 0 and clears the second.
    thing->MarkForDestruction(1);
    EXPECT_EQ(destroyedOnly.Get(), thing) << "mask 8 keeps pointing at a marked object";
    EXPECT_EQ(markedToo.Get(), nullptr) << "mask 12 clears when the object is marked";

    // The count of 1 runs out here and the heap object deletes itself, so from now on thing must
    // not be dereferenced.
    CDestructorQueue::Execute();
    ASSERT_EQ(g_destroyed, std::vector<std::string>{"thing"});
    EXPECT_EQ(destroyedOnly.Get(), nullptr) << "every weak pointer clears when the object is destroyed";
    EXPECT_EQ(markedToo.Get(), nullptr);
}

TEST_F(Observers, AssigningNullLeavesTheListAndKeepsTheOthers) {
    Thing thing("thing");
    WeakPtr<Thing> a = &thing, b = &thing, c = &thing;
    // The middle one of three goes first, whichever end of the list new observers join. That a and
    // c can then leave an empty list shows their links survived.
    b = nullptr;
    EXPECT_EQ(b.Get(), nullptr);
    EXPECT_EQ(b.GetSubject(), nullptr);
    a = nullptr;
    c = nullptr;
    EXPECT_FALSE(thing.HasObservers());

    // Copies observe the same object on their own.
    WeakPtr<Thing> d = &thing;
    WeakPtr<Thing> e = d;
    d = nullptr;
    EXPECT_EQ(e.Get(), &thing);
}

TEST_F(Observers, AnObserverThatLeavesInsideHandleEventDoesNotStopTheNotification) {
    Thing thing("thing");
    Watcher first, middle, last;
    // A new observer goes to the head of the list, so attaching in reverse gives the wanted order.
    last.Observe(&thing);
    middle.Observe(&thing); // the list runs first, middle, last
    first.Observe(&thing);
    middle.leaveOnEvent = true;

    // middle leaves during this walk; last still getting its 4 shows that the walk found the next
    // observer after the removal.
    thing.NotifyObservers(SUBJECT_EVENT_MARKED);
    EXPECT_EQ(first.events, std::vector<u32>{4});
    EXPECT_EQ(middle.events, std::vector<u32>{4});
    EXPECT_EQ(last.events, std::vector<u32>{4});
    EXPECT_EQ(middle.GetSubject(), nullptr);

    thing.NotifyObservers(SUBJECT_EVENT_DESTROYED);
    EXPECT_EQ(first.events.size(), 2u);
    EXPECT_EQ(middle.events.size(), 1u) << "it left the list";
    EXPECT_EQ(last.events.size(), 2u);
}

TEST_F(Observers, AnObserverThatIgnoresTheDestructionIsDetachedFromTheDestroyedSubject) {
    // Declared outside the block so that it outlives the subject. It does not leave by itself, so
    // the null subject checked below comes from the subject's own destructor.
    Watcher watcher;
    {
        Thing thing("thing");
        watcher.Observe(&thing);
    }
    EXPECT_EQ(watcher.events, std::vector<u32>{8});
    EXPECT_EQ(watcher.GetSubject(), nullptr);
    // Observing something else (and being destroyed later) must not write into the dead subject.
    Thing other("other");
    watcher.Observe(&other);
    EXPECT_TRUE(other.HasObservers());
}

TEST_F(Observers, AnObserverIsAlsoASubject) {
    Thing thing("thing");
    WeakPtr<Watcher> toWatcher;
    {
        Watcher watcher;
        watcher.Observe(&thing);
        // The watcher is now on both sides: it observes thing and is observed by toWatcher. Its
        // destructor has to undo both links.
        toWatcher = &watcher;
    }
    EXPECT_EQ(toWatcher.Get(), nullptr);
    EXPECT_FALSE(thing.HasObservers()) << "the destroyed observer left its subject first";
}

TEST_F(Observers, DestroyRunsAtTheExecuteThatCountsTheMarkDown) {
    struct Case {
        int frames;
        int destroyedAt; // Execute number
    };
    // Three frames give sizes 0, 0, 1, 1 over the four runs. Zero and negative counts act like 1,
    // and INT_MIN is there because subtracting one from it would overflow an int.
    for (const Case c : {Case{3, 3}, Case{2, 2}, Case{1, 1}, Case{0, 1}, Case{-7, 1}, Case{INT_MIN, 1}}) {
        SCOPED_TRACE(c.frames);
        // SetUp runs once for the whole test, so each case has to empty the list itself.
        g_destroyed.clear();
        Thing* thing = new Thing("thing", true);
        thing->MarkForDestruction(c.frames);
        for (int execute = 1; execute <= 4; ++execute) {
            CDestructorQueue::Execute();
            EXPECT_EQ(g_destroyed.size(), execute >= c.destroyedAt ? 1u : 0u) << "execute " << execute;
        }
        EXPECT_EQ(CDestructorQueue::Count(), 0);
    }
}

TEST_F(Observers, ASecondMarkIsReportedAndTheFirstCountStands) {
    Thing thing("thing");
    thing.MarkForDestruction(5);
    // Had this replaced the first count, the Execute below would destroy the thing; instead 5 goes
    // down to 4.
    thing.MarkForDestruction(1);
    EXPECT_EQ(console_test::CountOf(Captured(),
                                    "Object already added to destructor queue. Ignoring duplicate request.\n"),
              1u);
    EXPECT_EQ(CDestructorQueue::FramesLeft(thing), 5);
    CDestructorQueue::Execute();
    EXPECT_TRUE(g_destroyed.empty());
    EXPECT_EQ(CDestructorQueue::FramesLeft(thing), 4);
}

TEST_F(Observers, ObjectsQueuedTogetherAreDestroyedInCreationOrderNotAddressOrder) {
    // Constructed from the highest address down, so creation order is the reverse of address order.
    alignas(Thing) unsigned char storage[3][sizeof(Thing)];
    Thing* made[3];
    // i runs 2, 1, 0 and names the objects a, b, c, so made[0] is c.
    for (int i = 2; i >= 0; --i)
        made[i] = new (storage[i]) Thing(std::string(1, char('a' + (2 - i))));
    // The marks come in the order b, c, a, which is neither creation nor address order, so the
    // expected a, b, c cannot come from the order of marking.
    made[1]->MarkForDestruction(1);
    made[0]->MarkForDestruction(1);
    made[2]->MarkForDestruction(1);
    CDestructorQueue::Execute();
    EXPECT_EQ(g_destroyed, (std::vector<std::string>{"a", "b", "c"}));
    // Placement new has no matching delete, so the destructors are called by hand while the
    // storage still exists.
    for (Thing* thing : made)
        thing->~Thing();
}

TEST_F(Observers, DestroyMayMarkAndDeleteOtherQueuedObjects) {
    Thing* first = new Thing("first", true);
    Thing* dueToo = new Thing("due too", true);   // due in the same Execute, deleted by first
    Thing* waiting = new Thing("waiting", true);  // queued for later, deleted by first
    Thing* markedLate = new Thing("marked late", true);
    first->MarkForDestruction(1);
    dueToo->MarkForDestruction(1);
    waiting->MarkForDestruction(10);
    // It runs inside Execute, ahead of dueToo because first was created earlier. The captured
    // locals are still alive then.
    first->onDestroy = [&] {
        delete dueToo;
        delete waiting;
        // Marked with 1 during an Execute, it is not counted in that same run but waits for the
        // next one.
        markedLate->MarkForDestruction(1);
        first->MarkForDestruction(1); // itself, while being destroyed: queued again, until it
                                      // deletes itself right after this callback
    };
    CDestructorQueue::Execute();
    EXPECT_EQ(g_destroyed, std::vector<std::string>{"first"}) << "deleted objects are not destroyed again";
    EXPECT_EQ(CDestructorQueue::Count(), 1) << "only the late mark waits; the deleted ones left the queue";
    EXPECT_TRUE(CDestructorQueue::IsQueued(*markedLate));

    CDestructorQueue::Execute();
    EXPECT_EQ(g_destroyed, (std::vector<std::string>{"first", "marked late"}));
    EXPECT_EQ(CDestructorQueue::Count(), 0);
}

TEST_F(Observers, ResetDropsEntriesWithoutDestroying) {
    Thing thing("thing");
    WeakPtr<Thing> pointer = &thing;
    thing.MarkForDestruction(1);
    // Drops the entry one Execute before it was due. The thing must also stop counting as queued,
    // or the second mark would be reported as a duplicate.
    CDestructorQueue::Reset();
    CDestructorQueue::Execute();
    EXPECT_TRUE(g_destroyed.empty());
    EXPECT_EQ(pointer.Get(), &thing);
    thing.MarkForDestruction(1); // a fresh mark is accepted
    EXPECT_EQ(console_test::CountOf(Captured(), "Ignoring duplicate"), 0u);
}

} // namespace
