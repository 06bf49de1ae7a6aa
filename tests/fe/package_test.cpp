// Packages: walks and lookups, resources, the current button, the package update's change bits,
// target lists, library references, the active-package list, and the game interface's defaults.

#include "source/FEEngine/feengine.h"
#include "source/FEEngine/fegroup.h"
#include "source/FEEngine/felistbox.h"
#include "tests/support/fe_builders.h"
#include "tests/support/fe_queues.h"
#include "tests/support/fe_test_host.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace fe_package_test {

// (message, from, target) of the engine's queue.
using QueuedMessages = std::vector<std::tuple<u32, FEObject*, FEObject*>>;
// Keeps only three fields of each queued message so that a whole queue can be compared with one
// ==. Package and control mask are lost here, so a test that cares must read the queue itself.
QueuedMessages Queued(const FEEngine& engine) {
    QueuedMessages out;
    for (const auto& m : fe_test::QueuedMessages(engine))
        out.emplace_back(m.message, m.from, m.target);
    return out;
}

FEPackage* NamedPackage(const char* name, s32 level, u32 mask = 255) {
    auto* p = new FEPackage;
    p->SetName(name);
    p->level = level;
    p->controlMask = mask;
    return p;
}

// Holds an executing package with two plain objects, A then B, set up by hand without Startup. The
// engine is declared before the package, so the package is destroyed first and its engine pointer
// stays valid until then. The tests hand heap objects to the package and do not delete them
// themselves.
class FEPackageTest : public testing::Test {
protected:
    void SetUp() override {
        package.engine = &engine;
        package.executing = 1;
        a = fe_test::MakeObject<FEObject>(0, "A");
        b = fe_test::MakeObject<FEObject>(0, "B");
        package.objects.AddTail(a);
        package.objects.AddTail(b);
    }
    // The hold mask is static and outlives the fixture; a test that sets it to 0 would otherwise
    // change how later tests' updates clear their bits.
    void TearDown() override { FEPackage::uHoldDirtyFlags = 0xFFFFFFFF; }

    FEEngine engine;
    FEPackage package;
    FEObject* a = nullptr;
    FEObject* b = nullptr;
};

TEST_F(FEPackageTest, SetCurrentButtonQueuesHighlights) {
    FEObject* const sound = FEMessageTarget(FE_TARGET_SOUND);
    struct Case {
        const char* what;
        FEObject* current;
        FEObject* next;
        bool notify;
        QueuedMessages queued;
    };
    // Each notice is a pair: first to the button itself with no sender, then to the sound target
    // with the button as sender. Moving from B to B therefore gives four messages, since an
    // unchanged button is not skipped.
    const Case cases[] = {
        {"none current: only the highlight", nullptr, b, true,
         {{FE_MSG_BUTTON_HIGHLIGHT, nullptr, b}, {FE_MSG_BUTTON_HIGHLIGHT, b, sound}}},
        {"the same again: unhighlight, then highlight", b, b, true,
         {{FE_MSG_BUTTON_UNHIGHLIGHT, nullptr, b},
          {FE_MSG_BUTTON_UNHIGHLIGHT, b, sound},
          {FE_MSG_BUTTON_HIGHLIGHT, nullptr, b},
          {FE_MSG_BUTTON_HIGHLIGHT, b, sound}}},
        {"to none: only the unhighlight", a, nullptr, true,
         {{FE_MSG_BUTTON_UNHIGHLIGHT, nullptr, a}, {FE_MSG_BUTTON_UNHIGHLIGHT, a, sound}}},
        {"without notice: nothing", a, nullptr, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine.messageQueue.Purge();
        package.currentButton = c.current;
        package.SetCurrentButton(&engine, c.next, c.notify);
        EXPECT_EQ(package.currentButton, c.next);
        EXPECT_EQ(Queued(engine), c.queued);
        // These two fields are missing from the tuples. In the case without notice the queue is
        // empty and the loop checks nothing.
        for (const auto& m : fe_test::QueuedMessages(engine)) {
            EXPECT_EQ(m.package, &package);
            EXPECT_EQ(m.controlMask, 0u);
        }
    }
    EXPECT_EQ(FEHashUpper("Button_Highlight"), FE_MSG_BUTTON_HIGHLIGHT);
    EXPECT_EQ(FEHashUpper("Button_Unhighlight"), FE_MSG_BUTTON_UNHIGHLIGHT);
}

// Objects are visited in list order, a group before its children, and a nested group is finished
// before its parent's next object.
TEST_F(FEPackageTest, WalksGoDepthFirstAndLookupsTakeTheFirst) {
    // A, B, G1 { C, G2 { D, A' } }, E: A' shares A's name.
    auto* g1 = fe_test::MakeObject<FEGroup>(0, "G1");
    auto* g2 = fe_test::MakeObject<FEGroup>(0, "G2");
    FEObject* c = fe_test::MakeObject<FEObject>(0, "C");
    FEObject* d = fe_test::MakeObject<FEObject>(0, "D");
    FEObject* again = fe_test::MakeObject<FEObject>(0, "A");
    FEObject* e = fe_test::MakeObject<FEObject>(0, "E");
    g1->children.AddTail(c);
    g1->children.AddTail(g2);
    g2->children.AddTail(d);
    g2->children.AddTail(again);
    package.objects.AddTail(g1);
    package.objects.AddTail(e);

    // Returning false ends the walk. The object is recorded first, so the one that stopped it is
    // the last in seen.
    struct Collect final : FEObjectCallback {
        bool Callback(FEObject* o) override {
            seen.push_back(o);
            return o != stopAt;
        }
        std::vector<FEObject*> seen;
        FEObject* stopAt = nullptr;
    } walk;
    EXPECT_TRUE(package.ForAllObjects(walk));
    EXPECT_EQ(walk.seen, (std::vector<FEObject*>{a, b, g1, c, g2, d, again, e}));
    walk.seen.clear();
    walk.stopAt = d;
    EXPECT_FALSE(package.ForAllObjects(walk));
    EXPECT_EQ(walk.seen.back(), d);

    d->guid = 4242;
    EXPECT_EQ(package.FindObjectByGUID(4242), d);
    EXPECT_EQ(package.FindObjectByGUID(99999), nullptr);
    // The lower-case name finds A, so names are matched without regard to case. The package's own
    // A comes before the one in G2 in walk order and wins.
    EXPECT_EQ(package.FindObjectByName("a"), a);
    EXPECT_EQ(package.FindObjectByHash(FEHashUpper("E")), e);
}

// Startup loads the requests through the host, then turns each object's resource index into a
// handle and user data. In this test index 1 gives 101 and 201, and index 0 gives the handle 100.
TEST_F(FEPackageTest, ResourcesConnectByIndex) {
    FEResourceRequest requests[2] = {{0, "a", 1, 0, 0, 0}, {0, "b", 2, 0, 0, 0}};
    package.resources = static_cast<FEResourceRequest*>(FE_ALLOC(sizeof requests));
    std::copy(std::begin(requests), std::end(requests), package.resources);
    package.resourceCount = 2;
    a->resourceIndex = 1;
    b->resourceIndex = 5; // no such request: handle and user data 0
    b->resourceHandle = b->resourceUserData = 77;
    auto* none = fe_test::MakeObject<FEObject>();
    none->resourceHandle = 33; // index 0xFFFF: left alone
    package.objects.AddTail(none);
    auto* list = fe_test::MakeObject<FEListBox>();
    list->SetNumColumns(2);
    list->SetNumRows(1);
    list->GetPCellData(0, 0)->resourceIndex = 0;
    // A cell differs from an object here: the cell's index of -1 clears its handle from 9 to 0,
    // while the object without a request keeps its 33.
    list->GetPCellData(1, 0)->resourceIndex = -1;
    list->GetPCellData(1, 0)->resourceHandle = 9;
    list->currentColumn = 1;
    package.objects.AddTail(list);

    fe_test::RecordingHost host;
    host.loadResult = 0; // a failing load still connects
    EXPECT_FALSE(package.Startup(&host));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"LoadResources (unnamed) 2"}));
    EXPECT_EQ(a->resourceHandle, 101u);
    EXPECT_EQ(a->resourceUserData, 201u);
    EXPECT_EQ(b->resourceHandle, 0u);
    EXPECT_EQ(b->resourceUserData, 0u);
    EXPECT_EQ(none->resourceHandle, 33u);
    EXPECT_EQ(list->GetPCellData(0, 0)->resourceHandle, 100u);
    EXPECT_EQ(list->GetPCellData(1, 0)->resourceHandle, 0u);
    EXPECT_EQ(list->currentColumn, 0u); // the cursor went round the grid

    package.Shutdown(&host);
    EXPECT_EQ(host.calls.back(), "UnloadResources (unnamed) 2");
    package.Shutdown(nullptr); // no game: nothing
    EXPECT_TRUE(FEPackage().Startup(nullptr));
}

// The mask names change bits that an update may not clear. With all bits held, both flags survive
// the three steps; with 0, CHANGED goes in the first step and REDRAW one step later.
TEST_F(FEPackageTest, ChangeBitsFollowTheHoldMask) {
    FEScript* init = fe_test::AddScript(a, "Init", 100);
    a->SetScript(init, true);
    a->flags |= FE_OBJ_CHANGED;
    for (int i = 0; i < 3; ++i) {
        package.Update(&engine, 20);
        EXPECT_TRUE(a->flags & FE_OBJ_CHANGED);
        EXPECT_TRUE(a->flags & FE_OBJ_REDRAW);
    }
    FEPackage::uHoldDirtyFlags = 0;
    package.Update(&engine, 20);
    EXPECT_FALSE(a->flags & FE_OBJ_CHANGED);
    EXPECT_TRUE(a->flags & FE_OBJ_REDRAW); // still set: it was changed when the step began
    package.Update(&engine, 20);
    EXPECT_FALSE(a->flags & FE_OBJ_REDRAW);
    // Five updates of 20 have run, so ticks holds the length of the last step and not a sum of
    // 100.
    EXPECT_EQ(package.ticks, 20);
    EXPECT_EQ(package.engine, &engine);

    // A finished, unchanged script ends the animating bits.
    init->currentTime = init->length + 1;
    // The script time is now one past its length. The second update is there because a bit can
    // outlast the step that ends its cause, as REDRAW did above.
    a->flags |= FE_OBJ_TRANSFORM_ANIMATING;
    package.Update(&engine, 20);
    package.Update(&engine, 20);
    EXPECT_FALSE(a->flags & FE_OBJ_CHANGE_BITS);
}

TEST_F(FEPackageTest, GroupsPassTheirChangeBitsDownAndMoviesCount) {
    auto* group = fe_test::MakeObject<FEGroup>();
    FEObject* child = fe_test::MakeObject<FEObject>();
    group->children.AddTail(child);
    package.objects.AddTail(group);
    auto* movie = fe_test::MakeObject<FEMovie>();
    package.objects.AddTail(movie);
    FEPackage::uHoldDirtyFlags = 0;
    // The test marks only the group. The child must have both bits after one update, even though
    // the hold mask of 0 would let them be cleared.
    group->flags |= FE_OBJ_CHANGED;
    package.Update(&engine, 20);
    EXPECT_TRUE(child->flags & FE_OBJ_CHANGED);
    EXPECT_TRUE(child->flags & FE_OBJ_REDRAW);
    EXPECT_EQ(movie->movieClock, 20);
    package.executing = 0;
    package.Update(&engine, 20);
    // A second running update would have made it 40; a package that is not executing does not
    // advance its movies.
    EXPECT_EQ(movie->movieClock, 20);
}

TEST_F(FEPackageTest, InitStateReturnsEveryObjectToInit) {
    FEScript* init = fe_test::AddScript(a, "Init", 100);
    FEScript* other = fe_test::AddScript(a, "Other", 100);
    a->SetScript(other, true);
    init->currentTime = 50;
    PackageInitStateCB cb;
    EXPECT_TRUE(package.ForAllObjects(cb));
    EXPECT_EQ(a->currentScript, init);
    EXPECT_EQ(init->currentTime, 0);
    // Comparing the whole masked value proves that exactly bits 22 to 25 are set and the other
    // change bits are clear.
    EXPECT_EQ(a->flags & FE_OBJ_ALL_CHANGE_BITS, 0x03C00000u);
    EXPECT_EQ(b->flags & FE_OBJ_ALL_CHANGE_BITS, 0x03C00000u); // without "Init" only marked
}

TEST(FEPackagePartsTest, TargetListsAndLibraryReferencesResize) {
    FEObject* objects[3] = {};
    FEMsgTargetList list;
    for (FEObject*& o : objects) {
        o = fe_test::MakeObject<FEObject>();
        list.AppendTarget(o);
    }
    EXPECT_EQ(list.count, 3u);
    EXPECT_EQ(list.capacity, 3u);
    // Shrinking keeps the leading entries, so the first two targets stay and the third is dropped.
    // A size of 0 releases the array and leaves a null pointer.
    list.Allocate(2);
    EXPECT_EQ(list.count, 2u);
    EXPECT_EQ(list.targets[1], objects[1]);
    list.Allocate(0);
    EXPECT_EQ(list.targets, nullptr);
    EXPECT_EQ(list.count, 0u);

    FEPackage package;
    package.SetNumLibraryRefs(2);
    package.libraryRefs[1] = {5, 6, 7};
    package.SetNumLibraryRefs(3);
    // Entry {5, 6, 7} is found by its first field and survives growing from 2 to 3, while the new
    // third entry starts with the hash 0xFFFFFFFF.
    EXPECT_EQ(package.FindLibraryReference(5)->guid, 7u);
    EXPECT_EQ(package.libraryRefs[2].libraryHash, 0xFFFFFFFFu);
    package.SetNumLibraryRefs(1);
    EXPECT_EQ(package.FindLibraryReference(5), nullptr);
    package.SetNumLibraryRefs(0);
    EXPECT_EQ(package.libraryRefs, nullptr);
    for (FEObject* o : objects)
        delete o;
}

TEST(FEPackagePartsTest, PackageListOrderAndLookups) {
    FEPackageList list;
    FEPackage* p0 = NamedPackage("P0", 0);
    FEPackage* p2 = NamedPackage("P2", 2);
    FEPackage* p1a = NamedPackage("P1a", 1);
    FEPackage* p1b = NamedPackage("P1b", 1);
    for (FEPackage* p : {p0, p2, p1a, p1b})
        list.AddPackage(p);
    std::vector<FEPackage*> order;
    for (FEPackage* p = list.GetFirst(); p; p = FENextPackage(p))
        order.push_back(p);
    // Sorted by level, lowest first. Packages of equal level keep the order in which they were
    // added, so P1a stays ahead of P1b.
    EXPECT_EQ(order, (std::vector<FEPackage*>{p0, p1a, p1b, p2}));

    FEPackage* menu2 = NamedPackage("MENU", 3, 2);
    FEPackage* menu3 = NamedPackage("MENU", 3, 3);
    list.AddPackage(menu3);
    EXPECT_EQ(list.FindPackage("Menu", 1), nullptr); // mask 3 is not exactly user 1
    list.AddPackage(menu2);
    EXPECT_EQ(list.FindPackage("Menu", 1), menu2);
    // The user number selects a single mask bit: 1 means mask 2, which menu2 has. 40 lies beyond a
    // 32-bit mask and finds nothing.
    EXPECT_EQ(list.FindPackage("Menu", 40), nullptr);
    menu3->port = 2;
    EXPECT_EQ(list.FindPackage(static_cast<unsigned char>(2)), menu3);

    p1b->parent = p1a;
    p2->parent = p1a;
    // Redirects the packages whose parent is P1a, so that neither link still points at P1a when it
    // is removed and deleted below.
    list.ReplaceParentLinks(p1a, p0);
    EXPECT_EQ(p1b->parent, p0);
    EXPECT_EQ(p2->parent, p0);

    FEPackage outside;
    // The result tells whether the package was in the list, so a second removal returns false. A
    // removed package no longer belongs to the list, which is why the test deletes P1a itself.
    EXPECT_FALSE(list.RemovePackage(&outside));
    EXPECT_TRUE(list.RemovePackage(p1a));
    EXPECT_FALSE(list.RemovePackage(p1a));
    delete p1a;
}

TEST(FEGameInterfaceTest, DefaultsDrawFarthestFirstAndAnswerNothing) {
    fe_test::RecordingHost host;
    FEObject* objects[3] = {fe_test::MakeObject<FEObject>(), fe_test::MakeObject<FEObject>(),
                            fe_test::MakeObject<FEObject>()};
    FEObjectListEntry entries[3] = {{objects[0], 1}, {objects[1], 2}, {objects[2], 3}};
    host.RenderObjectList(entries, 3);
    EXPECT_EQ(host.drawn, (std::vector<FEObject*>{objects[2], objects[1], objects[0]}));
    FEGameInterface& game = host;
    EXPECT_FALSE(game.UnloadUnreferencedLibrary(nullptr));
    EXPECT_EQ(game.DoesPointTouchObject(0, 0, objects[0]), 0);
    for (FEObject* o : objects)
        delete o;
}

} // namespace fe_package_test
