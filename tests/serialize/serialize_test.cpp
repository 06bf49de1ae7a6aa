// Restoring serialized class images: shared, cyclic and interior references restored once, and
// hostile images refused.

#include "source/system/serialize.h"
#include "tools/serialimage/sample_graph.h"

#include "platform/bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace tools::serialimage;

namespace {

// Keeps an image beside the graph restored from it. Restored objects can hold addresses inside the
// image bytes, so image must not be resized or reassigned once Restore has run. Members are
// destroyed in reverse order, so graph goes before the bytes its objects may point into.
struct Restored {
    std::vector<u8> image;
    Serialize::Graph graph;
    SampleResult result;
    unsigned made = 0; // objects made from records
};

void Restore(Restored& r) {
    // The counter is global and is not reset here, so only the difference across the call tells
    // how many objects this image produced.
    const unsigned before = g_sampleRestoreCount;
    r.result = restore_sample(r.image, r.graph);
    r.made = g_sampleRestoreCount - before;
}

// The graph written by the first seed image: root -> a, list; a -> c; list -> a, b, c, none;
// b -> c; c -> root (a cycle); c is shared three times, a twice.
struct Sample {
    // Offsets of the records from the start of the image, not pointers. Tests use them to look
    // objects up in the graph and to find the word they want to damage.
    u32 root, a, b, c, list;
    std::vector<u8> image;
};

Sample WriteSample() {
    Sample s;
    SampleWriter w;
    // Records are written first and linked afterwards: root is written before a and list have
    // offsets, and no writing order could satisfy the cycle from root through a and c back to
    // root. The list comes last because it takes its item offsets at once.
    s.root = w.node(1, "root");
    s.a = w.node(2, "a");
    s.b = w.leaf(3, {10, 20, 30}, "b");
    s.c = w.node(4);
    s.list = w.list({s.a, s.b, s.c, 0});
    w.set_left(s.root, s.a);
    w.set_right(s.root, s.list);
    w.set_left(s.a, s.c);
    w.set_left(s.b, s.c);
    w.set_right(s.c, s.root);
    w.set_root(s.root);
    s.image = w.take();
    return s;
}

} // namespace

TEST(Serialize, SharedAndCyclicReferencesRestoreOnce) {
    const Sample sample = WriteSample();
    Restored r;
    r.image = sample.image;
    Restore(r);
    ASSERT_TRUE(r.result.ok) << r.result.error;
    // Eight non-zero links and the header's root offset lead to these five records, so a higher
    // count would mean that a shared record was restored again.
    EXPECT_EQ(r.made, 5u);
    EXPECT_EQ(r.graph.size(), 5u);

    auto* root = dynamic_cast<SampleNode*>(r.result.root);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root, r.graph.find(sample.root));
    EXPECT_EQ(root->value, 1u);
    EXPECT_STREQ(root->name, "root");
    EXPECT_EQ(root->GetRecord().offset(), sample.root);
    EXPECT_EQ(root->GetRecord().size(), SampleNode::kSize);

    auto* a = dynamic_cast<SampleNode*>(root->left);
    auto* list = dynamic_cast<SampleList*>(root->right);
    ASSERT_TRUE(a && list);
    ASSERT_EQ(list->count, 4u);
    EXPECT_EQ(list->items[0], a); // shared: the same object
    auto* b = dynamic_cast<SampleLeaf*>(list->items[1]);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(list->items[2], a->left);
    EXPECT_EQ(b->left, a->left);
    EXPECT_EQ(list->items[3], nullptr); // a stored 0 stays none
    auto* c = dynamic_cast<SampleNode*>(a->left);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->right, root); // the cycle closes on the object already restored
    EXPECT_EQ(c->left, nullptr);
    EXPECT_EQ(c->name, nullptr);
    EXPECT_EQ(b->count, 3u);
    EXPECT_EQ(b->word(2), 30u);
    EXPECT_STREQ(b->name, "b");
    // 24 bytes: the class word and the count take 8, and the four item offsets, the stored 0
    // included, take 4 each.
    EXPECT_EQ(list->GetRecord().size(), 8u + 4u * 4u);
    // The image itself is untouched.
    EXPECT_EQ(r.image, sample.image);
}

TEST(Serialize, InteriorReferencesBecomeAddressesWithoutRestoring) {
    SampleWriter w;
    const u32 root = w.node(1);
    const u32 named = w.node(2, "named");
    const u32 leaf = w.leaf(3, {});
    // The leaf's table is two words inside the named node (its value and left fields).
    w.raw().put_be_u32(leaf + 24, 2);
    // The offset skips the class word at the start of named, so the table's word 0 is the value 2
    // and its word 1 is the left link, which is still 0.
    w.raw().put_be_u32(leaf + 28, named + 4);
    w.set_left(root, named);
    w.set_right(root, leaf);
    w.set_root(root);
    Restored r;
    r.image = w.take();
    Restore(r);
    ASSERT_TRUE(r.result.ok) << r.result.error;
    // Only root, named and leaf are made: the table reference points into a record and adds no
    // fourth object.
    EXPECT_EQ(r.made, 3u);
    auto* l = dynamic_cast<SampleLeaf*>(r.graph.find(leaf));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->table, r.image.data() + named + 4);
    EXPECT_EQ(l->word(0), 2u);
    EXPECT_EQ(l->word(1), 0u);
}

TEST(Serialize, StreamBookkeeping) {
    std::vector<u8> image(64, 0);
    Serialize::Graph graph;
    Serialize::In in(image.data(), 64, graph);
    EXPECT_TRUE(in.in());
    EXPECT_FALSE(in.out());
    in.start(image.data() + 8, 8, 4);
    // Ranges are half-open and merge: 8 to 16 with 12 to 24 covers 8 to 24, and the next call
    // covers 32 to 36. So offsets 23 and 35 are inside, while 24 and 36 are outside.
    in.start(image.data() + 12, 12, 4); // overlaps and extends the first
    in.start(image.data() + 32, 4, 4);
    EXPECT_FALSE(in.serialized(image.data() + 4));
    EXPECT_TRUE(in.serialized(image.data() + 8));
    EXPECT_TRUE(in.serialized(image.data() + 23));
    EXPECT_FALSE(in.serialized(image.data() + 24));
    EXPECT_TRUE(in.serialized(image.data() + 35));
    EXPECT_FALSE(in.serialized(image.data() + 36));

    void* p = &image; // serialize_ptr clears the slot for a stored 0
    EXPECT_FALSE(in.serialize_ptr(p, 0));
    EXPECT_EQ(p, nullptr);
    // True tells the caller that the target still has to be restored. False means nothing is left
    // to restore: the slot is none, or, as with offset 16 below, it is set but its target lies in
    // a range already started.
    EXPECT_TRUE(in.serialize_ptr(p, 40));
    EXPECT_EQ(p, image.data() + 40);
    EXPECT_FALSE(in.serialize_ptr(p, 16)); // inside something started
    EXPECT_EQ(p, image.data() + 16);
    // p is at offset 16, so 48 bytes end exactly at 64, the size of the image, and are accepted.
    // One byte more would end at 65, which is refused and leaves the stream failed.
    EXPECT_TRUE(in.check_block(p, 48, 4));
    EXPECT_TRUE(in.ok());
    EXPECT_FALSE(in.check_block(p, 49, 4));
    EXPECT_FALSE(in.ok());
    // After a refusal every operation does nothing.
    EXPECT_FALSE(in.serialize_ptr(p, 40));
    EXPECT_EQ(p, nullptr);
}

TEST(Serialize, RecordViewIsBounded) {
    std::vector<u8> image = {0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78, 0x3F, 0x80, 0, 0};
    // The view covers bytes 4 to 11 of the image. Offsets given to its readers count from byte 4,
    // so be_f32(4) reads the last four bytes, 0x3F800000, which is 1.0.
    Serialize::Record r(image.data(), 4, 8);
    EXPECT_EQ(r.offset(), 4u);
    EXPECT_EQ(r.be_u32(0), 0x12345678u);
    EXPECT_EQ(r.be_f32(4), 1.0f);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.has_array(0, 2, 4));
    EXPECT_FALSE(r.has_array(0, 3, 4));
    // The wrapped product would be 4, exactly the room left after offset 4, so a check done in 32
    // bits would accept this count.
    EXPECT_FALSE(r.has_array(4, 0x40000001u, 4)); // 4 x count wraps in 32 bits
    // Only two of the four bytes at offset 6 lie inside the record, so the read gives 0 instead of
    // touching the bytes beyond.
    EXPECT_EQ(r.be_u32(6), 0u);
    EXPECT_FALSE(r.ok());
}

TEST(Serialize, RegistryLookupsAndReplacement) {
    EXPECT_NE(IRegisterSerializable::Find(HashClassName("Sample::Node")), nullptr);
    std::vector<u8> record(8, 0);
    Serialize::Graph graph;
    // The record is eight zero bytes, so its own class word matches nothing. DoRestore picks the
    // class by the hash passed to it.
    const Serializable::NoInit init{Serialize::Record(record.data(), 0, 8)};
    EXPECT_EQ(IRegisterSerializable::DoRestore(HashClassName("No::Such::Class"), init, graph), nullptr);

    // A later registration under the same name replaces the earlier; unregistering removes it.
    const u32 hash = HashClassName("Test::Replaced");
    {
        RegisterSerializable<SampleNode> first("Test::Replaced");
        RegisterSerializable<SampleLeaf> second("Test::Replaced");
        EXPECT_EQ(IRegisterSerializable::Find(hash), &second);
        Serializable* made = IRegisterSerializable::DoRestore(hash, init, graph);
        EXPECT_NE(dynamic_cast<SampleLeaf*>(made), nullptr);
    }
    // Both registrations ended with the block, second before first. Neither destructor may bring
    // the replaced entry back.
    EXPECT_EQ(IRegisterSerializable::Find(hash), nullptr);
}

TEST(Serialize, SizeOfRoundsUpToWords) {
    struct Sized : Serializable {
        explicit Sized(unsigned n) : size(n) {}
        void Serialize(Serialize::Any&) override {}
        unsigned SizeOf() const override { return size; }
        const char* ClassName() const override { return "Sized"; }
        unsigned size;
    };
    // The last case has no multiple of 4 above it in 32 bits. Adding 3 and masking would wrap to
    // 0, so the result has to stay at the highest multiple, 0xFFFFFFFC.
    struct Case {
        unsigned size, rounded;
    } cases[] = {{0, 0}, {1, 4}, {4, 4}, {5, 8}, {0xFFFFFFFFu, 0xFFFFFFFCu}};
    for (const Case& c : cases)
        EXPECT_EQ(size_of(Sized(c.size)), c.rounded) << c.size;
}

namespace {

struct Hostile {
    const char* name;
    // Builds the image only when the test reaches this entry, so every entry works on its own
    // fresh bytes.
    std::function<std::vector<u8>()> make;
    const char* error; // expected in the message
};

// Writes the deepest node first: each new node links to the one before it, and the last one
// written becomes the root. With length 3 the root holds 2 and leads to 1 and then 0, so the
// nesting depth equals length.
std::vector<u8> ChainOfNodes(int length, bool acyclic) {
    SampleWriter w;
    u32 next = 0;
    for (int i = 0; i < length; ++i) {
        const u32 n = w.node(static_cast<u32>(i));
        w.set_left(n, next);
        next = n;
    }
    w.set_root(next);
    w.set_acyclic(acyclic);
    return w.take();
}

// All but the last two entries start from the valid sample. The offsets they patch follow its
// layout: root offset at 0 and acyclic flag at 4 in the header; class word at 0, left at 8 and
// right at 12 in a node; count at 4 in a list; count at 24 and table at 28 in a leaf.
std::vector<Hostile> HostileImages() {
    return {
        {"truncated inside a record",
         [] {
             std::vector<u8> image = WriteSample().image;
             // Leaves 12 of the list's 24 bytes: class word, count and the first item.
             image.resize(WriteSample().list + 12);
             return image;
         },
         "passes the end"},
        {"root offset past the end",
         [] {
             std::vector<u8> image = WriteSample().image;
             store_be_u32(image.data(), static_cast<u32>(image.size()));
             return image;
         },
         "past the end"},
        {"child offset past the end",
         [] {
             Sample s = WriteSample();
             store_be_u32(s.image.data() + s.a + 8, 0x7FFFFFF0u);
             return s.image;
         },
         "past the end"},
        {"record with no room for its class word",
         [] {
             Sample s = WriteSample();
             // Aims a's left link at an aligned offset with less than a word behind it. For an
             // image of 200 bytes the offset is 196, and cutting the image to 198 leaves two bytes
             // for a four-byte class word.
             store_be_u32(s.image.data() + s.a + 8, static_cast<u32>(s.image.size() - 2) & ~3u);
             s.image.resize(s.image.size() - 2);
             return s.image;
         },
         "no room"},
        {"unknown class hash",
         [] {
             Sample s = WriteSample();
             store_be_u32(s.image.data() + s.c, HashClassName("Sample::Unknown"));
             return s.image;
         },
         "unknown class hash"},
        {"record not aligned",
         [] {
             Sample s = WriteSample();
             store_be_u32(s.image.data() + s.root + 8, s.a + 2);
             return s.image;
         },
         "not aligned"},
        {"reference into the middle of a record",
         [] {
             Sample s = WriteSample();
             store_be_u32(s.image.data() + s.c + 12, s.root + 8);
             return s.image;
         },
         "middle"},
        {"list count whose byte size wraps",
         [] {
             Sample s = WriteSample();
             store_be_u32(s.image.data() + s.list + 4, 0x40000001u); // 8 + 4 n wraps to 12
             return s.image;
         },
         "more than its record"},
        {"list count past the end",
         [] {
             Sample s = WriteSample();
             // This count does not wrap: its 64 MiB of items simply run past the image, so a
             // different check has to catch it than in the entry above.
             store_be_u32(s.image.data() + s.list + 4, 0x01000000u);
             return s.image;
         },
         "passes the end"},
        {"string block past the end",
         [] {
             Sample s = WriteSample();
             store_be_u32(s.image.data() + s.a + 20, 0xFFFFFFF0u);
             return s.image;
         },
         "passes the end"},
        {"leaf table passing the end from inside a record",
         [] {
             Sample s = WriteSample();
             // The table begins inside root, where interior references are allowed, but 0x10000
             // words run far past the image. The length must be checked for interior blocks too.
             store_be_u32(s.image.data() + s.b + 28, s.root + 4);
             store_be_u32(s.image.data() + s.b + 24, 0x10000u);
             return s.image;
         },
         "passes the end"},
        {"cycle in an image declared acyclic",
         [] {
             Sample s = WriteSample();
             // Sets the acyclic flag on a graph in which c leads back to root.
             store_be_u32(s.image.data() + 4, 1);
             return s.image;
         },
         "cycle"},
        {"nesting deeper than the limit", [] { return ChainOfNodes(Serialize::In::kMaxDepth + 5, false); },
         "deeper"},
        {"no header", [] { return std::vector<u8>(3, 0); }, "no header"},
    };
}

} // namespace

TEST(Serialize, HostileImagesAreRefused) {
    for (const Hostile& h : HostileImages()) {
        Restored r;
        r.image = h.make();
        Restore(r);
        EXPECT_FALSE(r.result.ok) << h.name;
        // A refusal must leave nothing half restored: there is no root, and objects made before
        // the fault was met are gone from the graph.
        EXPECT_EQ(r.result.root, nullptr) << h.name;
        EXPECT_EQ(r.graph.size(), 0u) << h.name;
        EXPECT_NE(r.result.error.find(h.error), std::string::npos) << h.name << ": " << r.result.error;
    }
}

TEST(Serialize, DeepChainWithinTheLimitAndAcyclicSharing) {
    Restored chain;
    // Exactly the limit is accepted, while the hostile chain is five nodes longer. Both sides must
    // move together if the depth count changes.
    chain.image = ChainOfNodes(Serialize::In::kMaxDepth, true);
    Restore(chain);
    EXPECT_TRUE(chain.result.ok) << chain.result.error;
    EXPECT_EQ(chain.graph.size(), Serialize::In::kMaxDepth);

    // Shared references (no cycle) are fine in an acyclic image.
    SampleWriter w;
    const u32 shared = w.node(9);
    const u32 root = w.list({shared, shared, shared});
    w.set_root(root);
    w.set_acyclic(true);
    Restored r;
    r.image = w.take();
    Restore(r);
    ASSERT_TRUE(r.result.ok) << r.result.error;
    // The shared node and the list. A second reference to a finished record is no cycle; only one
    // back to a record still being restored is.
    EXPECT_EQ(r.made, 2u);
}

TEST(Serialize, TypedLinkRefusesAnotherClass) {
    SampleWriter w;
    const u32 node = w.node(1);
    w.set_root(node);
    std::vector<u8> image = w.take();
    Serialize::Graph graph;
    // The last argument names the image, and the stream puts it in front of its error message, as
    // checked below.
    Serialize::In in(image.data(), static_cast<u32>(image.size()), graph, "typed");
    // The record at node is a known class but not a SampleLeaf, so the typed link has to fail and
    // leave the pointer null.
    SampleLeaf* leaf = nullptr;
    in << Serialize::Link(leaf, node);
    EXPECT_EQ(leaf, nullptr);
    EXPECT_FALSE(in.ok());
    EXPECT_NE(in.error().find("typed: "), std::string::npos);
    EXPECT_NE(in.error().find("expected class"), std::string::npos);
}
