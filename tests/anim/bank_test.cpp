// Animation banks: construction, preparation order, creation by index, the registration with the
// loaders, and hostile banks refused entry by entry or whole.

#include "tests/anim/anim_fixture.h"

#include "lib/prism/dynamicloader.h"
#include "tests/support/text_count.h"
#include "tools/modelobject/object_writer.h"

#include <cstring>
#include <functional>

using namespace anim_test;
using tools::anim::BankImage;
using tools::anim::BankWriter;

namespace {

// Gives the tests the memory manager directly, because NewFnAnimAux, InitAnimMemoryMapAux and
// DeleteFnAnimAux take a map or an animation without going through a bank index.
class BankTest : public AnimTest {
protected:
    // Dereferences the global pointer, so call it only while gMemoryManager is set.
    MemoryPoolManager& Manager() { return *MemoryPoolManager::gMemoryManager; }
};

TEST_F(BankTest, AcceptedMapsArePreparedLastFirstAndMadeByIndex) {
    // The swaps come before the bank because the kind's operations are already used while the bank
    // loads. Locals are destroyed in reverse order, so the bank also goes before the swaps do.
    KindSwap compound(15, TestChannelOps(15));
    KindSwap stateless(22, TestChannelOps(22));
    KindSwap phase(14, TestChannelOps(14));
    BankWriter w;
    const size_t m0 = WriteTestChannel(w, 15, {1, 2});
    const size_t m1 = WriteTestChannel(w, 22, {4});
    const size_t m2 = WriteTestChannel(w, 14, {5});
    // The id becomes the name as eight lowercase hex digits: 0x12AB reads back as "S_0x000012ab",
    // and 0xFFFFFFFF fills all eight. Index and id are independent, the index being the order of
    // the add_animation calls.
    w.add_animation(0x12AB, m0);
    w.add_animation(0xFFFFFFFF, m1);
    w.add_animation(7, m2);
    LoadedBank bank(w.finish().image);
    ASSERT_NE(bank.bank(), nullptr);
    EXPECT_EQ(TakePrinted(), "");
    ASSERT_EQ(bank->GetCount(), 3u);
    EXPECT_STREQ(bank->GetName(0), "S_0x000012ab");
    EXPECT_STREQ(bank->GetName(1), "S_0xffffffff");
    // GetMap answers an address inside the loaded image, so a map is found at the offset the
    // writer returned for it.
    const u8* base = bank.image().data();
    EXPECT_EQ(bank->GetMap(0), reinterpret_cast<const AnimMemoryMap*>(base + m0));
    EXPECT_EQ(bank->GetMap(3), nullptr);
    EXPECT_EQ(bank->GetName(3), nullptr);
    // Preparation runs from the last entry to the first: m2, m1, m0. That puts map 2 at position 0
    // of the record and map 0 at position 2.
    ASSERT_EQ(gCounts.prepared.size(), 3u);
    EXPECT_EQ(gCounts.prepared[0], bank->GetMap(2));
    EXPECT_EQ(gCounts.prepared[2], bank->GetMap(0));

    // Kind 15 gives a fresh pooled object each time.
    FnAnim* a = bank->NewFnAnim(0);
    FnAnim* b = bank->NewFnAnim(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(static_cast<FnAnimMemoryMap*>(a)->GetAnimMemoryMap(), bank->GetMap(0));
    float pose[POSE_FLOATS] = {};
    EXPECT_TRUE(a->EvalSQT(2.5f, pose, nullptr));
    // The test channel writes the evaluated time as the x translation of its bones. The map lists
    // bones 1 and 2, and translation starts at float 8 of a bone, so bone 2 shows 2.5 here.
    EXPECT_EQ(pose[SQT_FLOATS * 2 + 8], 2.5f);

    // Kind 22 gives the bank's one object, which deleting leaves alone.
    FnAnim* shared = bank->NewFnAnim(1);
    ASSERT_NE(shared, nullptr);
    // The count is taken just before the delete, so that the comparison sees this one call and
    // nothing destroyed earlier.
    const int destroyed = gCounts.destroyed;
    Manager().DeleteFnAnimAux(shared);
    EXPECT_EQ(gCounts.destroyed, destroyed);
    EXPECT_EQ(bank->NewFnAnim(1), shared);
    EXPECT_EQ(static_cast<FnAnimMemoryMap*>(shared)->GetAnimMemoryMap(), bank->GetMap(1));

    // Other kinds, and indices past the count, give nothing.
    EXPECT_EQ(bank->NewFnAnim(2), nullptr);
    EXPECT_EQ(bank->NewFnAnim(3), nullptr);
    EXPECT_EQ(bank->NewFnAnim(0xFFFFFFFFu), nullptr);
    // Unlike the shared object, the two pooled ones belong to the caller and are given back here.
    Manager().DeleteFnAnimAux(a);
    Manager().DeleteFnAnimAux(b);
}

TEST_F(BankTest, ABankObjectThatCannotBeAllocatedRefusesItsMapAlone) {
    KindSwap compound(15, TestChannelOps(15));
    KindSwap stateless(23, TestChannelOps(23));
    BankWriter w;
    w.add_animation(1, WriteTestChannel(w, 15, {1}));
    w.add_animation(2, WriteTestChannel(w, 23, {2}));
    // Has to be set before the bank is loaded, since the object for kind 23 is allocated during
    // construction. Kind 15 allocates when an animation is made, so entry 0 is accepted although
    // this allocation fails.
    gLedger.refuse = "PrismAnim Bank Object";
    LoadedBank bank(w.finish().image);
    ASSERT_NE(bank.bank(), nullptr);
    EXPECT_NE(TakePrinted().find("no memory for the object"), std::string::npos);
    EXPECT_NE(bank->GetMap(0), nullptr);
    EXPECT_EQ(bank->GetMap(1), nullptr);
    EXPECT_EQ(bank->NewFnAnim(1), nullptr);
}

TEST_F(BankTest, KindsNotBuiltAreAcceptedButMakeNothing) {
    // A null operations pointer leaves the kind known to the bank but with nothing to build it.
    // Acceptance and creation are therefore separate answers: GetMap gives the map while NewFnAnim
    // gives null.
    KindSwap compound(AnimTypeId::CompoundChannel, nullptr);
    KindSwap stateless(AnimTypeId::StatelessQ, nullptr);
    BankWriter w;
    w.add_animation(1, w.add_head(AnimTypeId::CompoundChannel, 0, 8));
    w.add_animation(2, w.add_head(AnimTypeId::StatelessQ, 0, 4));
    LoadedBank bank(w.finish().image);
    ASSERT_NE(bank.bank(), nullptr);
    EXPECT_NE(bank->GetMap(0), nullptr);
    EXPECT_NE(bank->GetMap(1), nullptr);
    EXPECT_EQ(bank->NewFnAnim(0), nullptr);
    EXPECT_EQ(bank->NewFnAnim(1), nullptr);
}

// One hostile entry beside a good one: the bad one is refused with its message, the good one
// still prepares.
struct HostileEntry {
    // Label for the trace, which names the failing case in the test output.
    const char* name;
    std::function<void(BankWriter&)> write; // adds the hostile animation (index 1)
    std::function<void(BankImage&)> spoil;  // then changes the finished image
    // A part of the printed refusal, not the whole line.
    const char* message;
    // True when the fault is in the name: the name is then refused but the map is kept, the
    // reverse of the other cases.
    bool nameRefused;
};

TEST_F(BankTest, HostileEntriesAreRefusedAloneWithAMessage) {
    KindSwap channel(15, TestChannelOps(15));
    // Array entries are four bytes wide, so maps + 4 and names + 4 address index 1. A map placed
    // at size - 2 starts inside the image but leaves two bytes, too few for its head. The
    // unterminated name relies on the image ending with the last name's terminator, which 'x'
    // overwrites.
    const HostileEntry cases[] = {
        {"map outside", [](BankWriter& w) { w.add_animation(2, WriteTestChannel(w, 15, {1})); },
         [](BankImage& b) { b.image.SetRawWord(b.maps + 4, 0xFFFFFFF0u); }, "lies outside the image", false},
        {"map head past the end", [](BankWriter& w) { w.add_animation(2, w.add_head(15)); },
         [](BankImage& b) { b.image.SetPointer(b.maps + 4, u32(b.image.bytes.size() - 2)); },
         "lies outside the image", false},
        {"null map", [](BankWriter& w) { w.add_animation(2, std::nullopt); }, nullptr, "has no map", false},
        {"unterminated name", [](BankWriter& w) { w.add_animation(2, WriteTestChannel(w, 15, {1})); },
         [](BankImage& b) { b.image.bytes.back() = 'x'; }, "does not end inside the image", true},
        {"name outside", [](BankWriter& w) { w.add_animation(2, WriteTestChannel(w, 15, {1})); },
         [](BankImage& b) { b.image.SetRawWord(b.names + 4, 0x10u); }, "does not end inside the image", true},
        {"kind 26", [](BankWriter& w) { w.add_animation(2, w.add_head(26, 0, 8)); }, nullptr, "unknown kind",
         false},
        {"kind 0xFFFF", [](BankWriter& w) { w.add_animation(2, w.add_head(0xFFFF, 0, 8)); }, nullptr,
         "unknown kind", false},
        {"owner kind", [](BankWriter& w) { w.add_animation(2, w.add_head(AnimTypeId::PoseMirror, 0, 8)); },
         nullptr, "built by its owner", false},
        {"bone past a pose",
         [](BankWriter& w) {
             // A pose has 85 bones, numbered 0 to 84, so 85 is the first number refused. Bone 2
             // before it shows that the whole list is checked, not just its first entry.
             w.add_animation(2, WriteTestChannel(w, 15, {2, 85}));
         },
         nullptr, "past the 85 bones", false},
        {"bone list past the image",
         [](BankWriter& w) {
             const size_t at = WriteTestChannel(w, 15, {1});
             // The word is overwritten before the entry is added, so the bank first meets the map
             // in its damaged form.
             w.image().out().patch_be_u32(at + 8, 0xFFFFFFF0u);
             w.add_animation(2, at);
         },
         nullptr, "runs past the image", false},
        {"attributes outside",
         [](BankWriter& w) {
             const size_t at = w.add_head(AnimTypeId::StatelessF3, 0, 4);
             // The word at offset 4 of the map is the attribute address. The message repeats this
             // value as the start of the block.
             w.image().out().patch_be_u32(at + 4, 0xFFFFFFF0u);
             w.add_animation(2, at);
         },
         nullptr, "attribute block (4 bytes at 0xfffffff0) lies outside the image", false},
        {"attributes unsorted",
         [](BankWriter& w) {
             // Entries are counted from 0: keys 1 and 5 ascend, then key 3 at entry 2 falls below
             // 5, which is the position the message names.
             const size_t attributes = w.add_attributes({{1, 0}, {5, 0}, {3, 0}});
             const size_t at = w.add_head(AnimTypeId::StatelessQ, 0, 0);
             // The pointer must follow add_head directly, because it lands in the word after the
             // head and becomes the map's attribute address. Anything written in between would
             // take its place.
             w.image().put_pointer(attributes);
             w.add_animation(2, at);
         },
         nullptr, "not in ascending order at entry 2", false},
        {"attributes past the image",
         [](BankWriter& w) {
             const size_t attributes = w.add_attributes({{1, 0}});
             // The first word of an attribute block is its entry count. 0x20000000 is 536870912,
             // the number expected in the message, while the block really holds one entry.
             w.image().out().patch_be_u32(attributes, 0x20000000u);
             const size_t at = w.add_head(AnimTypeId::CompoundChannel, 0, 0);
             w.image().put_pointer(attributes);
             w.add_animation(2, at);
         },
         nullptr, "of 536870912 entries runs past the image", false},
    };
    for (const HostileEntry& c : cases) {
        SCOPED_TRACE(c.name);
        // The counters are global, so without this reset the maps prepared in one case would still
        // be listed in the next.
        gCounts = KindCounts();
        BankWriter w;
        w.add_animation(1, WriteTestChannel(w, 15, {3}));
        c.write(w);
        BankImage image = w.finish();
        // Some cases have no spoil step; calling an empty std::function would throw.
        if (c.spoil) c.spoil(image);
        LoadedBank bank(image.image);
        ASSERT_NE(bank.bank(), nullptr);
        const std::string printed = TakePrinted();
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
        EXPECT_NE(bank->GetMap(0), nullptr);
        EXPECT_STREQ(bank->GetName(0), "S_0x00000001");
        ASSERT_FALSE(gCounts.prepared.empty());
        // Works for both kinds of case: preparation ends with index 0, so the good map comes last
        // whether or not entry 1 was prepared before it.
        EXPECT_EQ(gCounts.prepared.back(), bank->GetMap(0));
        if (c.nameRefused) {
            EXPECT_EQ(bank->GetName(1), nullptr);
            EXPECT_NE(bank->GetMap(1), nullptr);
        } else {
            EXPECT_EQ(bank->GetMap(1), nullptr);
            EXPECT_EQ(bank->NewFnAnim(1), nullptr);
        }
    }
}

TEST_F(BankTest, BrokenRecordsRefuseTheWholeBank) {
    struct Case {
        const char* name;
        std::function<void(BankImage&)> spoil;
        const char* message;
    };
    // Offsets are from the start of the record: the count at 4, the map array's address at 16, the
    // name array's at 20. A count of 0x40000000 four-byte addresses is 2^32 bytes, which is 0 in
    // 32-bit arithmetic, so the size must not be allowed to wrap. An array placed at size - 4 has
    // room for one address where this bank needs two.
    const Case cases[] = {
        {"count past the image", [](BankImage& b) { store_be_u32(b.image.bytes.data() + 4, 0x40000000u); },
         "map addresses do not fit"},
        {"map array outside", [](BankImage& b) { b.image.SetPointer(16, u32(b.image.bytes.size() - 4)); },
         "map addresses do not fit"},
        {"name array outside", [](BankImage& b) { b.image.SetRawWord(20, 0); }, "name addresses do not fit"},
    };
    KindSwap channel(15, TestChannelOps(15));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BankWriter w;
        // Two entries are needed for the second case, since a single address would fit in the last
        // four bytes.
        w.add_animation(1, WriteTestChannel(w, 15, {3}));
        w.add_animation(2, WriteTestChannel(w, 15, {4}));
        BankImage image = w.finish();
        c.spoil(image);
        LoadedBank bank(image.image);
        EXPECT_EQ(bank.bank(), nullptr);
        EXPECT_NE(TakePrinted().find(c.message), std::string::npos);
        // Refusing the whole bank comes before any preparation. The record is never reset in this
        // loop, so it must stay empty through all the cases.
        EXPECT_TRUE(gCounts.prepared.empty());
    }

    // A record that does not lie inside the image it is said to belong to.
    BankWriter w;
    tools::anim::PlacedImage image(w.finish().image);
    // The bounds are those of the real image but the record is said to start 8 bytes in, so its 24
    // bytes reach past the end of this bank without animations.
    EXPECT_EQ(AnimBank::Construct(image.data() + 8, image.view(), "short"), nullptr);
    EXPECT_NE(TakePrinted().find("record does not lie inside"), std::string::npos);

    // An empty bank is fine.
    LoadedBank empty(BankWriter().finish().image);
    ASSERT_NE(empty.bank(), nullptr);
    EXPECT_EQ(empty->GetCount(), 0u);
    EXPECT_EQ(empty->NewFnAnim(0), nullptr);
}

TEST_F(BankTest, ChildMapsAreCheckedOnceWithoutCyclesOrDeepNesting) {
    KindSwap container(15, TestContainerOps(15));
    KindSwap channel(14, TestChannelOps(14));

    // Two containers share one child: it is checked and prepared once.
    {
        BankWriter w;
        const size_t child = WriteTestChannel(w, 14, {6});
        const size_t a = WriteTestContainer(w, 15);
        const size_t b = WriteTestContainer(w, 15);
        // The word at offset 8 of a container holds the address of its child, filled in here for
        // both containers with the same offset.
        w.image().patch_pointer(a + 8, child);
        w.image().patch_pointer(b + 8, child);
        w.add_animation(1, a);
        w.add_animation(2, b);
        LoadedBank bank(w.finish().image);
        ASSERT_NE(bank.bank(), nullptr);
        EXPECT_EQ(TakePrinted(), "");
        // Two entries and one child make three. The order is container b (index 1), its child,
        // then container a, which finds the child already checked. A container is thus prepared
        // before what it holds.
        ASSERT_EQ(gCounts.prepared.size(), 3u);
        EXPECT_EQ(gCounts.prepared[0], bank->GetMap(1));
        EXPECT_EQ(gCounts.prepared[1], reinterpret_cast<const AnimMemoryMap*>(bank.image().data() + child));
        // The child is in no entry of the bank, yet it counts as accepted because it was reached
        // through a container.
        EXPECT_TRUE(AnimBank::IsAccepted(gCounts.prepared[1]));
    }
    // A container that holds itself, through another.
    {
        gCounts = KindCounts();
        BankWriter w;
        const size_t a = WriteTestContainer(w, 15);
        const size_t b = WriteTestContainer(w, 15);
        // Both containers must exist before either is linked: a holds b and b holds a, so the walk
        // from entry 0 comes back to its start.
        w.image().patch_pointer(a + 8, b);
        w.image().patch_pointer(b + 8, a);
        w.add_animation(1, a);
        w.add_animation(2, WriteTestChannel(w, 14, {1}));
        LoadedBank bank(w.finish().image);
        ASSERT_NE(bank.bank(), nullptr);
        EXPECT_NE(TakePrinted().find("contains itself"), std::string::npos);
        EXPECT_EQ(bank->GetMap(0), nullptr);
        EXPECT_NE(bank->GetMap(1), nullptr);
    }
    // Nesting: the root at depth 0 may hold containers down to depth 8, not 9.
    for (int depth : {8, 9}) {
        SCOPED_TRACE(depth);
        gCounts = KindCounts();
        BankWriter w;
        size_t inner = WriteTestChannel(w, 14, {1});
        // Builds from the inside out: each new container takes the previous map as its child and
        // becomes the map to wrap next.
        for (int level = 0; level < depth; ++level) {
            const size_t outer = WriteTestContainer(w, 15);
            w.image().patch_pointer(outer + 8, inner);
            inner = outer;
        }
        w.add_animation(1, inner);
        LoadedBank bank(w.finish().image);
        ASSERT_NE(bank.bank(), nullptr);
        const bool refused = depth > AnimBank::kMaxMapDepth;
        EXPECT_EQ(bank->GetMap(0) == nullptr, refused);
        EXPECT_EQ(TakePrinted().find("nest deeper than 8") != std::string::npos, refused);
    }
}

// The answers of TestQuery are kept in globals because a plain function has no state of its own;
// the test sets them before each constructor call that depends on them.
bool gQueryAnswers = false;
const void* gQueryBase = nullptr;
u32 gQuerySize = 0;

// The bounds are filled in whatever the answer, so the returned value alone says whether they
// count.
bool TestQuery(Prism::DynamicLoader*, const void*, const void*& base, u32& size) {
    base = gQueryBase;
    size = gQuerySize;
    return gQueryAnswers;
}

TEST_F(BankTest, TheLoaderConstructsBanksThroughTheRegisteredType) {
    Prism::ConstructorPool& pool = Prism::DynamicLoader::gConsPool;
    EXPECT_EQ(pool.FindConstructor("AnimationBank"), &AnimBank::Constructor);
    EXPECT_EQ(pool.FindDestructor("AnimationBank"), &AnimBank::Destructor);
    // The record ends with the four-byte name array address at offset 20, which gives 24.
    EXPECT_EQ(pool.FindRecordSize("AnimationBank"), 24u);

    KindSwap channel(15, TestChannelOps(15));
    BankWriter w;
    w.add_animation(9, WriteTestChannel(w, 15, {3}));
    tools::anim::PlacedImage image(w.finish().image);

    // Without the image's bounds nothing is read.
    pool.FindConstructor("AnimationBank")(image.data(), nullptr, "bank");
    EXPECT_EQ(AnimBank::Find(image.data()), nullptr);
    EXPECT_NE(TakePrinted().find("AnimationBank bank: the loader gives no bounds"), std::string::npos);

    AnimBank::SetImageQuery(TestQuery);
    // A query that is installed but answers false counts like no query at all: no bank is
    // registered for the record.
    gQueryAnswers = false;
    pool.FindConstructor("AnimationBank")(image.data(), nullptr, "bank");
    EXPECT_EQ(AnimBank::Find(image.data()), nullptr);

    gQueryAnswers = true;
    gQueryBase = image.data();
    gQuerySize = u32(image.size());
    pool.FindConstructor("AnimationBank")(image.data(), nullptr, "bank");
    AnimBank* bank = AnimBank::Find(image.data());
    ASSERT_NE(bank, nullptr);
    // The bank can be found from its record and also from a map it accepted.
    EXPECT_EQ(AnimBank::FindByMap(bank->GetMap(0)), bank);
    EXPECT_STREQ(bank->GetName(0), "S_0x00000009");

    // Constructing the same record again replaces the bank.
    pool.FindConstructor("AnimationBank")(image.data(), nullptr, "bank");
    EXPECT_NE(AnimBank::Find(image.data()), nullptr);

    pool.FindDestructor("AnimationBank")(image.data());
    EXPECT_EQ(AnimBank::Find(image.data()), nullptr);
    // The query is static, so it is taken out again here and does not stay installed for later
    // tests.
    AnimBank::SetImageQuery(nullptr);

    // Comes last because shutting down removes the type from the pool, and the calls above look it
    // up there.
    Initializer::ShutdownInternal();
    EXPECT_EQ(pool.FindConstructor("AnimationBank"), nullptr);
}

// A bank linked from a model object: its pointer words are relocations of the object, and the
// record's bounds are those of the section that holds it, so a map pointing past the section is
// refused although the object goes on.
TEST_F(BankTest, ABankLinkedByTheLoaderIsCheckedInsideItsSection) {
    KindSwap channel(15, TestChannelOps(15));
    BankWriter w;
    w.add_animation(9, WriteTestChannel(w, 15, {3}));
    const tools::anim::Image image = w.finish().image;

    tools::modelobject::ObjectWriter object;
    std::vector<u8> bytes = image.bytes;
    const int section = object.AddSection(".data", bytes);
    // A symbol at offset 0 of the section, which the relocations below use as their base.
    const int base = object.Define("", "bank_base", section, 0, 0);
    object.Define("AnimationBank", "bank", section, 0, AnimBank::kRecordSize);
    // Each pointer word holds an offset from the start of the image. Used as the addend to
    // bank_base, an offset of 0x40 resolves to the section's start plus 0x40.
    for (const u32 at : image.pointers) object.Pointer(section, at, base, load_be_u32(bytes.data() + at));
    const std::vector<u8> file = object.Write();
    // The pointer list is empty because the file's addresses are relocated by the loader, not by
    // the placement.
    tools::anim::PlacedImage placed(tools::anim::Image{file, {}});

    Prism::DynamicLoader loader(placed.data(), unsigned(placed.size()), nullptr, false, nullptr);
    void* record = nullptr;
    // Answers the address of the record, which is also the key under which the constructed bank is
    // found.
    ASSERT_TRUE(loader.GetAddr("AnimationBank", "bank", record));
    AnimBank* bank = AnimBank::Find(record);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->GetCount(), 1u);
    EXPECT_STREQ(bank->GetName(0), "S_0x00000009");
    EXPECT_NE(bank->GetMap(0), nullptr);
    // Drops what was printed, since this test makes no claim about it.
    TakePrinted();
}

TEST_F(BankTest, OnlyAcceptedMapsAreBoundOrPrepared) {
    KindSwap channel(15, TestChannelOps(15));
    BankWriter w;
    const size_t good = WriteTestChannel(w, 15, {3});
    w.add_animation(1, good);
    const size_t loose = WriteTestChannel(w, 15, {4}); // in the image, in no entry
    LoadedBank bank(w.finish().image);
    ASSERT_NE(bank.bank(), nullptr);
    const auto* map = reinterpret_cast<const AnimMemoryMap*>(bank.image().data() + loose);
    EXPECT_FALSE(AnimBank::IsAccepted(map));
    // Being well formed and inside a loaded bank's image is not enough: no entry leads to this
    // map, so it was never checked, and the manager neither makes an animation from it nor
    // prepares it.
    EXPECT_EQ(Manager().NewFnAnimAux(map), nullptr);
    EXPECT_FALSE(Manager().InitAnimMemoryMapAux(map));
    // The first two bytes read as kind 15 in big-endian order, so this looks like the start of a
    // map but lies in no bank.
    u8 elsewhere[8] = {0, 15, 0, 0};
    EXPECT_EQ(Manager().NewFnAnimAux(reinterpret_cast<const AnimMemoryMap*>(elsewhere)), nullptr);
    EXPECT_FALSE(Manager().InitAnimMemoryMapAux(reinterpret_cast<const AnimMemoryMap*>(elsewhere)));
    // The cast names the map overload, as NewFnAnimAux can also be called with a kind.
    EXPECT_EQ(Manager().NewFnAnimAux(static_cast<const AnimMemoryMap*>(nullptr)), nullptr);
}

TEST_F(BankTest, WithoutTheLibraryNoBankIsConstructed) {
    // Must come before the bank is loaded. Even an empty bank, which is otherwise accepted, is
    // then refused.
    Initializer::ShutdownInternal();
    BankWriter w;
    LoadedBank bank(w.finish().image);
    EXPECT_EQ(bank.bank(), nullptr);
    EXPECT_NE(TakePrinted().find("not started"), std::string::npos);
}

} // namespace
