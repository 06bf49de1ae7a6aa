// Compartment image and relocation-file writer, and the malformed variants of an image.
#include "tools/compartment/compartment_writer.h"

#include "platform/bytes.h"
#include "tools/level/rtc_writer.h"
#include "tools/serialimage/serial_image.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tools::compartment {

namespace cpt_writer {

// Turns a Compartment description into an image and a relocation file, and derives malformed
// images from a good one. The helpers place blocks through a serialimage::Writer and return their
// offsets, so that a table or header word can be set once its target is placed; write also
// collects the offsets in Layout. broken_images patches words at those offsets, so it needs the
// image and the Layout of the same write call. write_rtc walks the description on its own, and its
// keys must follow the table order that write uses.
constexpr u32 kHeader = 84;
constexpr u32 kBlockAlign = 128;

u32 Rounded(size_t size) {
    // Adds 127 and clears the low seven bits: 52 gives 128, 128 stays 128 and 0 stays 0. The mask
    // needs kBlockAlign to be a power of two.
    return u32((size + kBlockAlign - 1) & ~size_t(kBlockAlign - 1));
}

// A block on a 128-byte boundary holding `bytes`, its rounded size reserved.
u32 PutBlock(serialimage::Writer& w, const std::vector<u8>& bytes) {
    // Rounded gives 0 for empty input, so the floor of 4 still reserves a word. Only the
    // reservation is rounded; the tables record the true length separately.
    const u32 at = w.block(std::max<u32>(Rounded(bytes.size()), 4), kBlockAlign);
    w.put_bytes(at, bytes);
    return at;
}

// A block table of blocks already placed.
u32 PutBlockTable(serialimage::Writer& w, const std::vector<u32>& offsets, const std::vector<u32>& sizes) {
    // One count word, then an offset and size pair per block, so pair i starts at 4 + 8 * i and
    // the second at byte 12. sizes is indexed without a check and must be as long as offsets.
    const u32 at = w.block(4 + 8 * u32(offsets.size()));
    w.put_be_u32(at, u32(offsets.size()));
    for (size_t i = 0; i < offsets.size(); ++i) {
        w.put_be_u32(at + 4 + 8 * u32(i), offsets[i]);
        w.put_be_u32(at + 8 + 8 * u32(i), sizes[i]);
    }
    return at;
}

u32 PutPointerTable(serialimage::Writer& w, const std::vector<u32>& offsets) {
    const u32 at = w.block(4 + 4 * u32(offsets.size()));
    w.put_be_u32(at, u32(offsets.size()));
    for (size_t i = 0; i < offsets.size(); ++i)
        w.put_be_u32(at + 4 + 4 * u32(i), offsets[i]);
    return at;
}

// Shape files (or objects) as blocks, then their table.
u32 PutShapes(serialimage::Writer& w, const std::vector<std::vector<u8>>& files, std::vector<u32>& placed) {
    // placed doubles as the table's offset list, so it must come in empty: offsets already in it
    // would be listed too, and sizes would be too short to match.
    std::vector<u32> sizes;
    for (const std::vector<u8>& file : files) {
        placed.push_back(PutBlock(w, file));
        sizes.push_back(u32(file.size()));
    }
    return PutBlockTable(w, placed, sizes);
}

u32 PutObjects(serialimage::Writer& w, const std::vector<Object>& objects, std::vector<u32>& placed) {
    std::vector<u32> offsets, sizes;
    for (const Object& o : objects) {
        // An object without an image still takes a table entry, offset 0 and size 0, so later
        // entries keep the indices by which write_rtc keys their relocations.
        const u32 at = o.image.empty() ? 0 : PutBlock(w, o.image);
        offsets.push_back(at);
        sizes.push_back(u32(o.image.size()));
        placed.push_back(at);
    }
    return PutBlockTable(w, offsets, sizes);
}

u32 PutSwapRecord(serialimage::Writer& w, const SwapRecord& r) {
    // The text field spans bytes 4 to 43, and longer text would run into the model word at 44.
    // Exactly 40 characters fit, without a terminating NUL.
    if (r.geometry.size() > 40)
        throw std::invalid_argument("compartment: geometry text longer than 40 characters");
    std::vector<u8> record(52, 0);
    // A shorter shape name is padded by the zeros already in the record; a longer one is cut to
    // four characters.
    for (size_t i = 0; i < 4 && i < r.shape.size(); ++i)
        record[i] = u8(r.shape[i]);
    std::memcpy(record.data() + 4, r.geometry.data(), r.geometry.size());
    // The two words differ in byte order: model little-endian, shape index big-endian. An index of
    // -1 is stored as 0xFFFFFFFF.
    store_le_u32(record.data() + 44, r.model);
    store_be_u32(record.data() + 48, u32(r.shapeIndex));
    return PutBlock(w, record);
}

// Fills bytes 12 to 71 of a node record: half extents from 12, the axes row by row from 24, the
// centre from 60. axes[1][2] goes to 24 + 12 + 8 = 44. The box ends exactly where a 72-byte PLAIN
// record does.
void PutBox(serialimage::Writer& w, u32 at, const Node& n) {
    for (int i = 0; i < 3; ++i) {
        w.put_be_f32(at + 12 + 4 * u32(i), n.halfExtents[i]);
        for (int k = 0; k < 3; ++k)
            w.put_be_f32(at + 24 + 12 * u32(i) + 4 * u32(k), n.axes[i][k]);
        w.put_be_f32(at + 60 + 4 * u32(i), n.centre[i]);
    }
}

u32 PutTree(serialimage::Writer& w, const std::vector<Node>& tree, Layout& l) {
    if (tree.empty()) return 0;
    l.nodes.assign(tree.size(), 0);
    l.modelLists.assign(tree.size(), 0);
    // All records are placed before any is linked, because a branch can name a child with a higher
    // index, whose offset a single pass would not know yet.
    for (size_t i = 0; i < tree.size(); ++i) {
        const Node& n = tree[i];
        const char* cls = n.kind == Node::BRANCH ? "BranchNode"
                          : n.kind == Node::LEAF ? "LeafNode"
                                                 : "PartitionNode";
        const u32 at = w.record(cls, n.kind == Node::PLAIN ? 72 : 80);
        l.nodes[i] = at;
        // A storedKind of 0 or more is written as given, even if it contradicts the class.
        // Otherwise branches get 0, and leaves and PLAIN nodes get 1.
        w.put_be_u32(at + 4, u32(n.storedKind >= 0 ? n.storedKind : n.kind == Node::BRANCH ? 0 : 1));
        w.put_be_u32(at + 8, n.flags);
        PutBox(w, at, n);
    }
    for (size_t i = 0; i < tree.size(); ++i) {
        const Node& n = tree[i];
        const u32 at = l.nodes[i];
        if (n.kind == Node::BRANCH) {
            for (int c = 0; c < 2; ++c)
                if (n.children[c] >= 0) w.put_be_u32(at + 72 + 4 * u32(c), l.nodes[size_t(n.children[c])]);
        } else if (n.kind == Node::LEAF && !n.models.empty()) {
            const u32 list = w.block(4 + 4 * u32(n.models.size()));
            w.put_be_u32(list, u32(n.models.size()));
            for (size_t m = 0; m < n.models.size(); ++m) {
                // A model without entries is passed over but keeps its word, so list positions
                // stay equal to model indices. A present but empty vector differs: it gets an
                // entry list of count 0.
                if (!n.models[m]) continue;
                const std::vector<Node::Entry>& entries = *n.models[m];
                const u32 e = w.block(4 + 20 * u32(entries.size()));
                w.put_be_u32(e, u32(entries.size()));
                for (size_t k = 0; k < entries.size(); ++k) {
                    // Entries are 20 bytes, geometry at 0 and flags at 8; for entry 1 that is e +
                    // 24 and e + 32.
                    w.put_be_u32(e + 4 + 20 * u32(k), entries[k].geometry);
                    w.put_be_u32(e + 12 + 20 * u32(k), entries[k].flags);
                }
                w.put_be_u32(list + 4 + 4 * u32(m), e);
            }
            w.put_be_u32(at + 72, list);
            l.modelLists[i] = list;
        }
    }
    return l.nodes[0];
}

} // namespace cpt_writer

Object SplitForRtc(const std::vector<u8>& object, const modelobject::Layout& layout) {
    // With neither relocation sections nor a symbol table the cut stays at the object's end.
    // Everything from the cut on goes to the relocation half, so the first listed relocation
    // section must lie ahead of the other tables.
    size_t at = object.size();
    if (!layout.relSections.empty())
        at = layout.sectionOffsets[size_t(layout.relSections[0])];
    else if (layout.symtab >= 0)
        at = layout.sectionOffsets[size_t(layout.symtab)];
    const modelobject::Split split = modelobject::SplitAt(object, at);
    return {split.first, split.second};
}

Node Node::Leaf(const float centre[3], const float halfExtents[3],
                std::vector<std::optional<std::vector<Entry>>> models) {
    Node n;
    n.kind = LEAF;
    std::copy(centre, centre + 3, n.centre);
    std::copy(halfExtents, halfExtents + 3, n.halfExtents);
    n.models = std::move(models);
    return n;
}

Node Node::Branch(const float centre[3], const float halfExtents[3], int first, int second) {
    Node n;
    n.kind = BRANCH;
    std::copy(centre, centre + 3, n.centre);
    std::copy(halfExtents, halfExtents + 3, n.halfExtents);
    n.children[0] = first;
    n.children[1] = second;
    return n;
}

std::vector<u8> write(const Compartment& c, Layout* layoutOut) {
    serialimage::Writer w(cpt_writer::kHeader);
    Layout l;

    // Blocks.
    if (!c.textures.empty()) {
        l.texture = cpt_writer::PutBlock(w, c.textures);
        w.put_be_u32(8, l.texture);
        w.put_be_u32(12, u32(c.textures.size()));
    }
    if (c.animShapes)
        w.put_be_u32(20, l.animShapeTable = cpt_writer::PutShapes(w, *c.animShapes, l.animShapes));
    if (c.swapShapes)
        w.put_be_u32(28, l.swapShapeTable = cpt_writer::PutShapes(w, *c.swapShapes, l.swapShapes));
    if (c.swaps) {
        std::vector<u32> sizes;
        for (const SwapRecord& r : *c.swaps) {
            l.swaps.push_back(cpt_writer::PutSwapRecord(w, r));
            sizes.push_back(52);
        }
        w.put_be_u32(36, l.swapTable = cpt_writer::PutBlockTable(w, l.swaps, sizes));
    }
    if (c.models) w.put_be_u32(44, l.modelTable = cpt_writer::PutObjects(w, *c.models, l.models));

    // Instance definitions: the objects, their tables, the definitions with their placements.
    if (c.instances) {
        for (const InstanceDef& def : *c.instances) {
            // The layout keeps just the first object's offset, so the full list stays local. That
            // offset is 0 for a definition without objects and for a first object without an
            // image.
            std::vector<u32> placed;
            l.instanceObjectTables.push_back(cpt_writer::PutObjects(w, def.objects, placed));
            l.instanceObjects.push_back(placed.empty() ? 0 : placed[0]);
        }
        for (size_t j = 0; j < c.instances->size(); ++j) {
            const InstanceDef& def = (*c.instances)[j];
            // A 16-byte head and 80 bytes per placement, with room for at least one: no placements
            // give 96 bytes, three give 256.
            const u32 at = w.block(std::max<u32>(96, 16 + 80 * u32(def.placements.size())));
            w.put_be_u32(at, l.instanceObjectTables[j]);
            w.put_be_u32(at + 4, u32(def.placements.size()));
            w.put_be_u32(at + 8, def.type);
            for (size_t k = 0; k < def.placements.size(); ++k) {
                const Placement& p = def.placements[k];
                const u32 pl = at + 16 + 80 * u32(k);
                for (int i = 0; i < 16; ++i)
                    w.put_be_f32(pl + 4 * u32(i), p.matrix[i]);
                for (int i = 0; i < 4; ++i) {
                    w.put_u8(pl + 64 + u32(i), p.scale[i]);
                    w.put_u8(pl + 68 + u32(i), p.offset[i]);
                }
            }
            l.instances.push_back(at);
        }
        w.put_be_u32(52, l.instanceTable = cpt_writer::PutPointerTable(w, l.instances));
    }

    if (c.materialAnims) {
        for (const MaterialAnim& a : *c.materialAnims) {
            // A 40-byte head and 28 bytes per key, with room for at least one: no key gives 68
            // bytes, two give 96.
            const u32 at = w.block(std::max<u32>(68, 40 + 28 * u32(a.keys.size())));
            w.put_be_f32(at, a.speed);
            w.put_be_u32(at + 4, a.mode);
            w.put_be_u32(at + 24, a.model);
            w.put_be_u32(at + 28, a.firstGeometry);
            w.put_be_u32(at + 32, a.animation);
            w.put_be_u32(at + 36, u32(a.keys.size()));
            for (size_t k = 0; k < a.keys.size(); ++k) {
                const MaterialAnimKey& key = a.keys[k];
                // The order of this array is the stored order of a key's seven floats, so changing
                // it changes the image format.
                const float values[7] = {key.uOffset, key.vOffset, key.uScale, key.vScale,
                                         key.a,       key.b,       key.c};
                for (int i = 0; i < 7; ++i)
                    w.put_be_f32(at + 40 + 28 * u32(k) + 4 * u32(i), values[i]);
            }
            l.materialAnims.push_back(at);
        }
        w.put_be_u32(60, l.materialAnimTable = cpt_writer::PutPointerTable(w, l.materialAnims));
    }

    for (int m = 0; m < 2; ++m) {
        if (!c.primers[m]) continue;
        const PrimerTable& t = *c.primers[m];
        const u32 n = u32(t.firstGeometries.size());
        // Reserves 20 bytes per primer but fills pairs of 8, key and first geometry, from byte 12.
        // Two primers give a 52-byte block with pairs at 12 and 20, and 24 bytes after them that
        // are not written here.
        const u32 at = w.block(12 + 20 * n);
        w.put_be_u32(at + 4, n);
        w.put_be_u32(at + 8, t.geometryCount);
        for (u32 i = 0; i < n; ++i) {
            w.put_be_u32(at + 12 + 8 * i, i);
            w.put_be_u32(at + 16 + 8 * i, t.firstGeometries[i]);
        }
        l.primers[m] = at;
        w.put_be_u32(m == 0 ? 68 : 72, at);
    }

    w.put_be_u32(76, cpt_writer::PutTree(w, c.tree, l));

    if (!c.embeddedCDB.empty()) {
        // This must stay the last block placed: the resize below cuts the image right after the
        // database, and a later block would be lost.
        l.embeddedCDB = w.block(u32(c.embeddedCDB.size()));
        w.put_bytes(l.embeddedCDB, c.embeddedCDB);
        w.put_be_u32(80, l.embeddedCDB);
    }
    std::vector<u8> bytes = w.take();
    if (!c.embeddedCDB.empty())
        bytes.resize(l.embeddedCDB + c.embeddedCDB.size()); // the database ends the image
    l.size = u32(bytes.size());
    // Stored last, because the resize above can still change the total. It counts the header too.
    store_be_u32(bytes.data() + 4, l.size);
    if (layoutOut) *layoutOut = l;
    return bytes;
}

std::vector<u8> write_rtc(const Compartment& c) {
    std::vector<rtc::Section> sections;
    // Instance keys start after the model table's count, empty entries included, or at 0 without a
    // table. With three models, the first definition's object gets key 3.
    const u32 models = c.models ? u32(c.models->size()) : 0;
    if (c.models)
        for (u32 i = 0; i < models; ++i)
            if (!(*c.models)[i].relocations.empty()) sections.push_back({i, (*c.models)[i].relocations});
    if (c.instances)
        for (u32 j = 0; j < c.instances->size(); ++j) {
            const InstanceDef& def = (*c.instances)[j];
            if (!def.objects.empty() && !def.objects[0].relocations.empty())
                sections.push_back({models + j, def.objects[0].relocations});
        }
    return rtc::write(sections);
}

std::vector<Broken> broken_images(const std::vector<u8>& good, const Layout& l) {
    std::vector<Broken> out;
    auto word = [&](u32 at) { return load_be_u32(good.data() + at); };
    auto add = [&](const std::string& name, const std::string& refusal, auto&& patch) {
        std::vector<u8> b = good;
        patch(b);
        out.push_back({name, std::move(b), refusal});
    };
    auto set = [](std::vector<u8>& b, u32 at, u32 value) { store_be_u32(b.data() + at, value); };
    const u32 size = l.size;
    // The limit for the swap-table case: the start of the embedded database if there is one,
    // otherwise the end of the image. That case puts the table two bytes before the limit, too
    // close for its four-byte count.
    const u32 reader = l.embeddedCDB ? l.embeddedCDB : size;

    add("header cut short", "no room for the 84-byte header", [](std::vector<u8>& b) { b.resize(60); });
    add("truncated", "total size", [](std::vector<u8>& b) { b.resize(b.size() - 4); });
    add("total below the header", "total size", [&](std::vector<u8>& b) { set(b, 4, 16); });
    if (l.embeddedCDB) {
        add("embedded database not last", "not the last thing",
            [&](std::vector<u8>& b) { set(b, 80, l.embeddedCDB + 4); });
        add("embedded database larger than the image", "not the last thing",
            [&](std::vector<u8>& b) { set(b, l.embeddedCDB + 4, 0xFFFFFF00u); });
        add("broken embedded database", "embedded collision database at offset",
            [&](std::vector<u8>& b) { set(b, l.embeddedCDB + 20, 0x7FFFFFFFu); });
    }
    // A 0 in the layout means the part was not written. Its cases are then left out, as patches
    // relative to 0 would hit the header instead.
    if (l.texture) {
        add("texture block past the end", "past the end", [&](std::vector<u8>& b) { set(b, 8, size + 128); });
        add("texture block unaligned", "not aligned to 128",
            [&](std::vector<u8>& b) { set(b, 8, l.texture + 4); });
        add("texture size past the end", "passes the end", [&](std::vector<u8>& b) { set(b, 12, size); });
    }
    if (l.modelTable) {
        // At 8 bytes a pair this count needs 2 to the power of 32 bytes, which wraps to 0 in
        // 32-bit arithmetic, so a check that multiplies first would miss it.
        add("model table count overflows", "larger than an image",
            [&](std::vector<u8>& b) { set(b, l.modelTable, 0x20000000u); });
        add("model block past the end", "past the end",
            [&](std::vector<u8>& b) { set(b, l.modelTable + 4, size + 256); });
        if (!l.animShapes.empty())
            add("model block over a shape file", "overlaps",
                [&](std::vector<u8>& b) { set(b, l.modelTable + 4, l.animShapes[0]); });
        if (!l.models.empty() && l.models[0]) {
            add("tree root inside a model block", "middle of",
                [&](std::vector<u8>& b) { set(b, 76, l.models[0] + 64); });
            // The moved record starts 32 bytes before the model block, so its key count at 36
            // falls on the block's byte 4. Setting that word to 1 makes the record 40 + 28 = 68
            // bytes long, and it reaches 36 bytes into the block.
            if (!l.materialAnims.empty())
                add("material animation over a model block", "overlaps", [&](std::vector<u8>& b) {
                    // One key: the record runs from the block before into the model's first bytes.
                    set(b, l.materialAnimTable + 4, l.models[0] - 32);
                    set(b, l.models[0] + 4, 1);
                });
        }
        if (l.instanceTable)
            add("instances without a model table", "without a model table",
                [&](std::vector<u8>& b) { set(b, 44, 0); });
    }
    if (l.swapTable)
        add("swap table past the end", "passes the end", [&](std::vector<u8>& b) { set(b, 36, reader - 2); });
    if (!l.animShapes.empty())
        add("broken shape file", "not a sound shape file",
            [&](std::vector<u8>& b) { b[l.animShapes[0]] = 'X'; });
    if (!l.instances.empty()) {
        // 0x01000000 placements of 80 bytes come to 0x50000000, which fits in 32 bits and is
        // simply past the end. The 0x7FFFFFFF of the next case need more than 32 bits.
        add("placements pass the end", "passes the end",
            [&](std::vector<u8>& b) { set(b, l.instances[0] + 4, 0x01000000u); });
        add("placement count overflows", "larger than an image",
            [&](std::vector<u8>& b) { set(b, l.instances[0] + 4, 0x7FFFFFFFu); });
    }
    if (!l.materialAnims.empty())
        add("material keys pass the end", "passes the end",
            [&](std::vector<u8>& b) { set(b, l.materialAnims[0] + 36, 0x00100000u); });
    if (l.primers[0])
        add("primers pass the end", "passes the end",
            [&](std::vector<u8>& b) { set(b, l.primers[0] + 4, 0x00100000u); });
    if (!l.nodes.empty()) {
        const u32 root = l.nodes[0];
        add("unknown tree class", "unknown class hash",
            [&](std::vector<u8>& b) { set(b, root, 0x12345678u); });
        // Kind 0 marks a branch, whose words at 72 and 76 are child offsets. In a leaf the word at
        // 72 is a model list, so these cases would not apply.
        if (word(root + 4) == 0) {
            add("tree cycle", "reached twice", [&](std::vector<u8>& b) { set(b, root + 72, root); });
            if (word(root + 72))
                add("shared subtree", "reached twice",
                    [&](std::vector<u8>& b) { set(b, root + 76, word(root + 72)); });
            add("branch of the leaf kind", "has the leaf kind",
                [&](std::vector<u8>& b) { set(b, root + 4, 1); });
        }
        for (size_t i = 0; i < l.modelLists.size(); ++i) {
            if (!l.modelLists[i]) continue;
            const u32 leaf = l.nodes[i];
            add("leaf of the branch kind", "has kind 0", [&](std::vector<u8>& b) { set(b, leaf + 4, 0); });
            // The entry list of the leaf's first model, or 0 when the leaf has nothing in that
            // model; the two entry cases are then left out.
            const u32 entries = word(l.modelLists[i] + 4);
            if (entries) {
                add("entry list passes the end", "passes the end",
                    [&](std::vector<u8>& b) { set(b, entries, 0x01000000u); });
                add("entry list count overflows", "more than an image holds",
                    [&](std::vector<u8>& b) { set(b, entries, 0x20000000u); });
            }
            add("model list past the end", "past the end",
                [&](std::vector<u8>& b) { set(b, leaf + 72, size + 64); });
            break;
        }
    }

    // A tree deeper than the restore allows, in an image of its own.
    Compartment deep;
    const float centre[3] = {0, 0, 0}, half[3] = {1, 1, 1};
    // Branch i names node i + 1 and no second child, so nodes 0 to 299 form one chain, ended by
    // the leaf at 300.
    for (int i = 0; i < 300; ++i)
        deep.tree.push_back(Node::Branch(centre, half, i + 1, -1));
    deep.tree.push_back(Node::Leaf(centre, half, {}));
    out.push_back({"tree nested too deep", write(deep), "nested deeper"});
    return out;
}

} // namespace tools::compartment
