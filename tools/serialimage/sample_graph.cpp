// Sample restorable classes and their image writer.

#include "tools/serialimage/sample_graph.h"

#include "platform/bytes.h"

namespace tools::serialimage {

// Defines three sample record classes, restores images made of them and writes such images.
// Restoring takes the root offset and flags from the header and follows links from there: each
// `Serialize` reads its fields from its record and passes child offsets to the stream. Bad data is
// reported with `fail` on the stream, and `restore_sample` turns that into a `SampleResult`. The
// writer works with offsets, so links can be set after both records exist, which is how the seed
// images form cycles.
unsigned g_sampleRestoreCount = 0;

namespace {
RegisterSerializable<SampleNode> s_registerNode("Sample::Node");
RegisterSerializable<SampleLeaf> s_registerLeaf("Sample::Leaf");
RegisterSerializable<SampleList> s_registerList("Sample::List");

constexpr u32 kHeaderBytes = 8;
} // namespace

SampleNode::SampleNode(const NoInit& init) : Serializable(init) {
    ++g_sampleRestoreCount;
}

void SampleNode::Serialize(Serialize::Any& s) {
    const Serialize::Record& r = GetRecord();
    value = r.be_u32(4);
    nameLength = r.be_u32(20);
    s << Serialize::Link(left, r.be_u32(8)) << Serialize::Link(right, r.be_u32(12));
    // The length plus its NUL, rounded up to 4: a length of 4 needs 5 bytes and takes 8. In 32
    // bits a length of 0xFFFFFFFF would wrap to 0, so the sum is made in 64.
    const u64 storage = (u64{nameLength} + 1 + 3) & ~u64{3};
    if (s.serialize_ptr(name, r.be_u32(16))) {
        if (storage > 0xFFFFFFFFu) {
            s.fail("name of the node at offset 0x%X is too long", r.offset());
            return;
        }
        s.start(name, static_cast<unsigned>(storage), 4);
        s.finish(name);
    } else if (name) {
        // A name shared with another record, or inside one: it must still lie inside the image.
        s.check_block(name, u64{nameLength} + 1, 1);
    }
    // The terminator is read only while the stream is ok, because only then is `name[nameLength]`
    // known to lie inside the image.
    if (s.ok() && name && name[nameLength] != '\0')
        s.fail("name of the node at offset 0x%X is not terminated", r.offset());
    if (!s.ok()) name = nullptr;
}

void SampleLeaf::Serialize(Serialize::Any& s) {
    // The node part comes first; its fields sit at the same offsets in a leaf record.
    SampleNode::Serialize(s);
    const Serialize::Record& r = GetRecord();
    count = r.be_u32(24);
    // 64-bit, since a count of 0x40000000 times 4 would be 0 in 32 bits and pass the check.
    const u64 bytes = u64{count} * 4;
    if (bytes > 0xFFFFFFFFu) {
        s.fail("table of the leaf at offset 0x%X is too long", r.offset());
        return;
    }
    u8* p = nullptr;
    if (s.serialize_ptr(p, r.be_u32(28))) {
        s.start(p, static_cast<unsigned>(bytes), 4);
        s.finish(p);
    } else if (p) {
        // A table inside something already restored: it must still lie inside the image.
        s.check_block(p, bytes, 4);
    }
    table = s.ok() ? p : nullptr;
    // Keeps the count in step with a table that is absent or was rejected above.
    if (!table) count = 0;
}

// Words stay big-endian in the image and are converted on each read. An index past the end, or a
// leaf without a table, gives 0.
u32 SampleLeaf::word(u32 i) const {
    return i < count && table ? load_be_u32(table + 4 * i) : 0;
}

SampleList::SampleList(const NoInit& init) : Serializable(init) {
    ++g_sampleRestoreCount;
    // Read here rather than in `Serialize` because `SizeOf` depends on it.
    count = GetRecord().be_u32(4);
}

unsigned SampleList::SizeOf() const {
    return 8u + 4u * count;
}

void SampleList::Serialize(Serialize::Any& s) {
    const Serialize::Record& r = GetRecord();
    // `SizeOf` can't be relied on for this: a count of 0x40000000 wraps it to 8. The count is
    // therefore checked against the record before storage is allocated or an item is read.
    if (!r.has_array(8, count, 4)) {
        s.fail("list at offset 0x%X holds %u items, more than its record", r.offset(), count);
        count = 0;
        return;
    }
    if (count == 0) return;
    items = s.graph().allocate_array<Serializable*>(count);
    if (!items) {
        s.fail("no memory for the list at offset 0x%X", r.offset());
        count = 0;
        return;
    }
    for (u32 i = 0; i < count && s.ok(); ++i)
        s << Serialize::Link(items[i], r.be_u32(8 + 4 * i));
}

SampleResult restore_sample(std::vector<u8>& image, Serialize::Graph& graph) {
    SampleResult result;
    const ByteView header(image.data(), image.size());
    const u32 root = header.be_u32(0);
    const u32 flags = header.be_u32(4);
    // One check after both reads covers an image shorter than the header.
    if (!header.ok()) {
        result.error = "sample image: no header";
        return result;
    }
    Serialize::In in(image.data(), static_cast<u32>(image.size()), graph, "sample image");
    in.start(image.data(), kHeaderBytes, 4);
    in.set_acyclic((flags & 1) != 0);
    in << Serialize::Link(result.root, root);
    in.finish(image.data());
    result.ok = in.ok();
    result.error = in.error();
    // A failed restore hands out no partial graph. After success the objects belong to `graph`,
    // while names and tables point into `image`, so both must outlive the use of `root`.
    if (!result.ok) {
        result.root = nullptr;
        graph.clear();
    }
    return result;
}

SampleWriter::SampleWriter() : m_writer(kHeaderBytes) {}

u32 SampleWriter::node(u32 value, const std::string& name) {
    const u32 at = m_writer.record("Sample::Node", SampleNode::kSize);
    m_writer.put_be_u32(at + 4, value);
    // An empty name writes nothing: the record is zero-filled, so its name offset and length are
    // already 0.
    if (!name.empty()) {
        const u32 text = m_writer.string(name);
        m_writer.put_be_u32(at + 16, text);
        m_writer.put_be_u32(at + 20, static_cast<u32>(name.size()));
    }
    return at;
}

u32 SampleWriter::leaf(u32 value, const std::vector<u32>& words, const std::string& name) {
    const u32 at = m_writer.record("Sample::Leaf", SampleLeaf::kSize);
    m_writer.put_be_u32(at + 4, value);
    if (!name.empty()) {
        const u32 text = m_writer.string(name);
        m_writer.put_be_u32(at + 16, text);
        m_writer.put_be_u32(at + 20, static_cast<u32>(name.size()));
    }
    // For the words 10, 20, 30 the count is 3 and the table a separate 12-byte block. With no
    // words, the table offset stays 0.
    m_writer.put_be_u32(at + 24, static_cast<u32>(words.size()));
    if (!words.empty()) {
        const u32 table = m_writer.block(static_cast<u32>(words.size() * 4));
        for (size_t i = 0; i < words.size(); ++i)
            m_writer.put_be_u32(table + static_cast<u32>(4 * i), words[i]);
        m_writer.put_be_u32(at + 28, table);
    }
    return at;
}

u32 SampleWriter::list(const std::vector<u32>& items) {
    // Four items make a record of 8 + 16 = 24 bytes. An item of 0 stands for no record.
    const u32 at = m_writer.record("Sample::List", static_cast<u32>(8 + 4 * items.size()));
    m_writer.put_be_u32(at + 4, static_cast<u32>(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
        m_writer.put_be_u32(at + 8 + static_cast<u32>(4 * i), items[i]);
    return at;
}

void SampleWriter::set_left(u32 node, u32 target) {
    m_writer.put_be_u32(node + 8, target);
}
void SampleWriter::set_right(u32 node, u32 target) {
    m_writer.put_be_u32(node + 12, target);
}
void SampleWriter::set_root(u32 target) {
    m_writer.put_be_u32(0, target);
}
void SampleWriter::set_acyclic(bool acyclic) {
    m_writer.put_be_u32(4, acyclic ? 1 : 0);
}

std::vector<std::vector<u8>> sample_seed_images() {
    std::vector<std::vector<u8>> images;
    {
        // Shared, cyclic and interior references.
        SampleWriter w;
        const u32 root = w.node(1, "root");
        const u32 a = w.node(2, "a");
        const u32 b = w.leaf(3, {10, 20, 30}, "b");
        const u32 c = w.node(4);
        const u32 list = w.list({a, b, c, 0});
        w.set_left(root, a);
        w.set_right(root, list);
        w.set_left(a, c);
        w.set_left(b, c);
        // Closes the cycle root, `a`, `c`, root. `c` is also reached from `b` and from the list.
        w.set_right(c, root);
        w.set_root(root);
        images.push_back(w.take());
    }
    {
        // A tree declared acyclic, with a leaf table inside another record.
        SampleWriter w;
        const u32 root = w.node(1);
        const u32 l = w.node(2, "left");
        const u32 r = w.leaf(3, {});
        // The leaf was written without words, so its count and table are patched by hand. The
        // table covers two words of node `l`: its value, 2, and its unset left link, 0. `l` hangs
        // on the root's left, which is linked before the right, so it comes ahead of this leaf.
        w.raw().put_be_u32(r + 24, 2);
        w.raw().put_be_u32(r + 28, l + 4);
        w.set_left(root, l);
        w.set_right(root, r);
        w.set_root(root);
        w.set_acyclic(true);
        images.push_back(w.take());
    }
    {
        // A chain of lists.
        SampleWriter w;
        u32 next = w.node(7, "end");
        // Each list names the previous record twice, so 9 records give 256 paths to the end node.
        // Restoring must recognize shared records to avoid repeating the work.
        for (int i = 0; i < 8; ++i)
            next = w.list({next, next});
        w.set_root(next);
        images.push_back(w.take());
    }
    return images;
}

} // namespace tools::serialimage
