// The compartment image check: the console's relocation walk, done as a check that reads only.
#include "source/compartment/cpt_image.h"

#include "lib/prism/shape.h"
#include "source/compartment/partitiontree.h"
#include "source/system/debugmsg.h"
#include "source/system/serialize.h"
#include "source/volume/cdb_image.h"

#include <algorithm>
#include <climits>

namespace {

// What a declared extent is, for the overlap rule: objects are rewritten while they link, shapes are
// read by the graphics processor, material animations change every frame; tables and records that
// are only read at load may share bytes with anything.
enum class CptExtentKind { READ_ONCE, OBJECT, SHAPE, MATERIAL_ANIM };

// One entry per declaration, so a block that two tables list appears twice. `size` is 64-bit so
// that `offset + size` cannot wrap when extents are compared.
struct CptExtent {
    u32 offset;
    u64 size;
    CptExtentKind kind;
};

// Adds 127 and clears the low seven bits: 1 and 128 give 128, 129 gives 256. The sum is taken in
// 64 bits, so a stored size of 0xFFFFFFFF becomes 0x100000000, which `Declare` refuses, instead of
// wrapping to 0.
u64 CptRoundedBlock(u32 size) {
    return (u64{size} + Cpt::BLOCK_ALIGN - 1) & ~u64{Cpt::BLOCK_ALIGN - 1};
}

// Carries the state of one check. The first fault stays in `m_in`, after which the methods here do
// nothing or answer false, so callers can run several steps and test `Ok` later. Extents pile up
// during the walk and are compared only once, in `CheckOverlaps`, because a clash can be with a
// structure declared afterwards.
class CptWalk {
public:
    CptWalk(u8* image, u32 readerSize, Serialize::Graph& graph, const char* name)
        : m_image(image), m_view(image, readerSize), m_in(image, readerSize, graph, name) {
        m_in.set_acyclic(true);
    }

    Serialize::In& In() { return m_in; }
    const ByteView& View() const { return m_view; }
    bool Ok() const { return m_in.ok(); }

    // Declares `bytes` at `offset` (0: absent, answers false) with the alignment; true when it lies
    // inside the reader range.
    bool Declare(u32 offset, u64 bytes, u32 alignment, CptExtentKind kind, const char* what) {
        // False has two meanings: an absent reference, which leaves the walk good, and a fault,
        // which does not. Callers that must tell them apart ask `Ok`.
        if (offset == 0 || !m_in.ok()) return false;
        // Must come before the cast to `unsigned` below, which would otherwise cut a huge size
        // down to a small one that fits.
        if (bytes > 0xFFFFFFFFu) {
            m_in.fail("%s at offset 0x%X is larger than an image", what, offset);
            return false;
        }
        void* p = nullptr;
        // A first reference claims the block with its size and alignment. A later reference to the
        // same offset finds it known and only has its own size and alignment checked, which is how
        // two tables may share one block.
        const bool fresh = m_in.serialize_ptr(p, offset);
        if (!p) return false;
        if (fresh) {
            m_in.start(p, static_cast<unsigned>(bytes), alignment);
            m_in.finish(p);
        } else {
            m_in.check_block(p, bytes, alignment);
        }
        if (!m_in.ok()) return false;
        // Repeated references are recorded too. Identical ones pass the overlap rule through
        // `Same`, while the same offset with another size or kind is judged like any other
        // overlap.
        m_extents.push_back({offset, bytes, kind});
        return true;
    }

    // A block table at `offset`: the table, then each block (rounded to 128, 128-aligned).
    bool BlockTable(u32 offset, CptExtentKind kind, const char* what, std::vector<CptBlock>& blocks) {
        if (offset == 0 || !m_in.ok()) return false;
        const u32 count = m_view.be_u32(offset); // 0 past the range: the declaration below refuses it
        // The table itself is declared before `reserve` and the loop, so the count is bounded by
        // the image before it sizes anything. The 64-bit product matters: 0x20000000 entries need
        // 2^32 bytes, which in 32 bits would come out as 0 and pass as a 4-byte table.
        if (!Declare(offset, 4 + 8 * u64{count}, 1, CptExtentKind::READ_ONCE, what)) return false;
        blocks.reserve(count);
        for (u32 i = 0; i < count && m_in.ok(); ++i) {
            const CptBlock block{m_view.be_u32(offset + 4 + 8 * i), m_view.be_u32(offset + 8 + 8 * i)};
            // The result is ignored on purpose: an entry with offset 0 is merely absent, and a
            // real fault ends the loop through `m_in.ok()`. The entry is pushed either way, so
            // positions in `blocks` match the table's indices.
            Declare(block.offset, CptRoundedBlock(block.size), Cpt::BLOCK_ALIGN, kind, what);
            blocks.push_back(block);
        }
        return m_in.ok();
    }

    // A pointer table at `offset`: its entries.
    bool PointerTable(u32 offset, const char* what, std::vector<u32>& entries) {
        // Cleared before the early return because the caller reuses one vector for two tables; an
        // absent table must not leave the previous table's offsets to be walked.
        entries.clear();
        if (offset == 0 || !m_in.ok()) return false;
        const u32 count = m_view.be_u32(offset);
        // Proves only the table's own bytes. What the entries point at has a size that depends on
        // its type, so the caller declares each record itself.
        if (!Declare(offset, 4 + 4 * u64{count}, 1, CptExtentKind::READ_ONCE, what)) return false;
        entries.reserve(count);
        for (u32 i = 0; i < count; ++i)
            entries.push_back(m_view.be_u32(offset + 4 + 4 * i));
        return true;
    }

    // An extent that was checked otherwise (the header).
    void AddExtent(u32 offset, u64 size, CptExtentKind kind) { m_extents.push_back({offset, size, kind}); }

    // A shape file block must be sound: texture references read it in place.
    void CheckShapeFile(const CptBlock& block, const char* what) {
        // Absent and empty blocks are skipped, and so is everything after a fault, since the
        // block's range may then be unproven and the shape check would read it.
        if (!m_in.ok() || block.offset == 0 || block.size == 0) return;
        if (!SHAPE_checkfile(m_image + block.offset, block.size, what))
            m_in.fail("%s at offset 0x%X is not a sound shape file", what, block.offset);
    }

    // No object, shape or material animation lies partly in or across another declared structure.
    void CheckOverlaps() {
        if (!m_in.ok()) return;
        // Empty extents are left out because they occupy no bytes and so cannot clash.
        std::vector<CptExtent> extents;
        for (const CptExtent& e : m_extents)
            if (e.size) extents.push_back(e);
        // At equal offsets the larger extent comes first, so an enclosing block is already
        // recorded as the farthest one when the block inside it is examined.
        std::sort(extents.begin(), extents.end(), [](const CptExtent& a, const CptExtent& b) {
            return a.offset != b.offset ? a.offset < b.offset : a.size > b.size;
        });
        // Against every earlier extent that still reaches this one: the one reaching farthest of
        // each kind class (guarded or not) is enough.
        const CptExtent* farGuarded = nullptr;
        // A read-once extent is compared only with guarded ones, a guarded extent with both. An
        // object at 128 to 384 followed by a table at 256 is a clash (384 > 256); two overlapping
        // tables are not, and blocks that merely touch are not either, as the comparison is
        // strict.
        const CptExtent* farAny = nullptr;
        for (const CptExtent& e : extents) {
            const bool guarded = e.kind != CptExtentKind::READ_ONCE;
            const CptExtent* clash = nullptr;
            if (farGuarded && farGuarded->offset + farGuarded->size > e.offset && !Same(*farGuarded, e))
                clash = farGuarded;
            else if (guarded && farAny && farAny->offset + farAny->size > e.offset && !Same(*farAny, e))
                clash = farAny;
            if (clash) {
                m_in.fail("the block at offset 0x%X overlaps the block at offset 0x%X", e.offset,
                          clash->offset);
                return;
            }
            // The farthest end is kept, not the latest extent: a short block inside a long one
            // must not hide the long one from those that follow.
            if (guarded && (!farGuarded || e.offset + e.size > farGuarded->offset + farGuarded->size))
                farGuarded = &e;
            if (!farAny || e.offset + e.size > farAny->offset + farAny->size) farAny = &e;
        }
    }

private:
    // The kind counts as well: a range listed both as an object and as a shape would be rewritten
    // and drawn from, so it is a clash even with equal bounds.
    static bool Same(const CptExtent& a, const CptExtent& b) {
        return a.offset == b.offset && a.size == b.size && a.kind == b.kind;
    }

    u8* m_image;
    ByteView m_view;
    Serialize::In m_in;
    // In order of declaration; `CheckOverlaps` sorts a copy.
    std::vector<CptExtent> m_extents;
};

// `format` must consume exactly one unsigned value. The name is joined outside the fixed buffer,
// so a long name cannot cut the message short.
bool CptFail(const char* name, std::string& error, const char* format, u32 value) {
    char text[160];
    std::snprintf(text, sizeof text, format, value);
    error = std::string(name) + ": " + text;
    return false;
}

} // namespace

s32 CptSwapGeometry(const u8* text) {
    u32 i = 0;
    // The index is tested before the character here and in the later loops, so a field filled to
    // its 40th byte without a NUL is not read past its end.
    while (i < Cpt::SWAP_TEXT_SIZE && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < Cpt::SWAP_TEXT_SIZE && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Saturates at 2147483648, one above the int maximum, so that "-2147483648" keeps its exact
    // value while the positive number is clamped at the end. Saturating at each digit also keeps
    // 40 digits from overflowing 64 bits. " -12abc" gives -12.
    s64 value = 0;
    for (; i < Cpt::SWAP_TEXT_SIZE && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<s64>(value * 10 + (text[i] - '0'), s64{INT_MAX} + 1);
    if (negative) value = -value;
    return static_cast<s32>(std::clamp<s64>(value, INT_MIN, INT_MAX));
}

bool CptCheckImage(u8* image, u32 bufferSize, const char* name, CptLayout& layout, Serialize::Graph& tree,
                   PartitionNode*& root, std::string& error) {
    layout = CptLayout();
    root = nullptr;
    tree.clear();
    if (!name) name = "compartment image";
    error.clear();

    // The sizes: the total fits the buffer, the embedded database is last and leaves the header.
    const ByteView whole(image, bufferSize);
    if (!image || bufferSize < Cpt::HEADER_SIZE) {
        CptFail(name, error, "no room for the 84-byte header in %u bytes", bufferSize);
    } else {
        const u32 total = whole.be_u32(Cpt::TOTAL_SIZE);
        // These two words are read before the walk exists because they decide how far it may read.
        const u32 cdb = whole.be_u32(Cpt::EMBEDDED_CDB);
        layout.totalSize = total;
        if (total < Cpt::HEADER_SIZE || total > bufferSize) {
            CptFail(name, error, "total size %u outside the header and the buffer at offset 0x4", total);
        } else if (cdb != 0) {
            // `total` is at least 84 here, so `total - 8` cannot wrap, and the database's size
            // word at `cdb + 4` is read only when it lies inside the image. With a total of 1000
            // and a database at 800, the stored size must be 200, which leaves a reader range of
            // 800 bytes.
            const u32 cdbSize = cdb <= total - 8 ? whole.be_u32(cdb + 4) : 0;
            if (cdb > total - 8 || cdbSize != total - cdb || cdb < Cpt::HEADER_SIZE)
                CptFail(name, error,
                        "embedded collision database at offset 0x%X is not the last thing in the image", cdb);
            else
                layout.embeddedCDB = {cdb, cdbSize};
        }
        layout.readerSize = total - layout.embeddedCDB.size;
    }
    // `CptFail` results are not used above; a filled `error` is what marks the failure.
    if (!error.empty()) {
        DebugMsg("ERROR: %s; the image is refused\n", error.c_str());
        return false;
    }

    CptWalk walk(image, layout.readerSize, tree, name);
    const ByteView& view = walk.View();
    walk.In().start(image, Cpt::HEADER_SIZE, 4);
    walk.In().finish(image);
    // The header has no reference pointing at it, so it is added by hand; otherwise an object
    // block could not be caught lying over it.
    walk.AddExtent(0, Cpt::HEADER_SIZE, CptExtentKind::READ_ONCE);

    // Texture block.
    const CptBlock texture{view.be_u32(Cpt::TEXTURE_BLOCK), view.be_u32(Cpt::TEXTURE_SIZE)};
    // An offset with size 0 is accepted, but `layout.texture` stays empty, so users need only one
    // test for "no texture".
    if (walk.Declare(texture.offset, CptRoundedBlock(texture.size), Cpt::BLOCK_ALIGN, CptExtentKind::SHAPE,
                     "texture block") &&
        texture.size != 0) {
        layout.texture = texture;
        walk.CheckShapeFile(texture, "texture block");
    }

    // The four block tables.
    layout.hasAnimShapes = walk.BlockTable(view.be_u32(Cpt::ANIM_SHAPES), CptExtentKind::SHAPE,
                                           "animated-shape table", layout.animShapes);
    for (const CptBlock& b : layout.animShapes)
        walk.CheckShapeFile(b, "animated shape");
    layout.hasSwapShapes = walk.BlockTable(view.be_u32(Cpt::SWAP_SHAPES), CptExtentKind::SHAPE,
                                           "swap-shape table", layout.swapShapes);
    for (const CptBlock& b : layout.swapShapes)
        walk.CheckShapeFile(b, "swap shape");
    std::vector<CptBlock> swaps;
    layout.hasTextureSwaps = walk.BlockTable(view.be_u32(Cpt::TEXTURE_SWAPS), CptExtentKind::READ_ONCE,
                                             "texture-swap table", swaps);
    for (const CptBlock& b : swaps) {
        if (!walk.Ok()) break;
        CptSwapRecord record;
        record.offset = b.offset;
        // The table declared each block with its stored size, which may be smaller than a record
        // or 0. The full 52 bytes are therefore proven here before the fields are read.
        if (b.offset && walk.In().check_block(image + b.offset, Cpt::SWAP_RECORD_SIZE, 1)) {
            view.copy_to(record.name, b.offset, 4);
            record.geometry = CptSwapGeometry(image + b.offset + 4);
            record.model = view.le_u32(b.offset + 44);
            record.shapeIndex = view.be_s32(b.offset + 48);
        } else {
            record.shapeIndex = -1; // no record: no swap
        }
        // Pushed even for an absent entry, so record indices stay those of the table.
        layout.textureSwaps.push_back(record);
    }
    layout.hasModels =
        walk.BlockTable(view.be_u32(Cpt::MODELS), CptExtentKind::OBJECT, "model table", layout.models);

    // Material animations: each record with its keys.
    std::vector<u32> records;
    layout.hasMaterialAnims =
        walk.PointerTable(view.be_u32(Cpt::MATERIAL_ANIMS), "material-animation table", records);
    for (u32 offset : records) {
        if (!walk.Ok()) break;
        CptMaterialAnim anim;
        anim.offset = offset;
        anim.keys = view.be_u32(offset + 36); // 0 past the range: the declaration refuses it
        // Never less than a record with one key: 0 or 1 keys give 68 bytes, 3 keys give 40 + 3 *
        // 28 = 124.
        const u64 bytes = std::max<u64>(Cpt::MATERIAL_ANIM_SIZE,
                                        Cpt::MATERIAL_ANIM_HEADER + u64{anim.keys} * Cpt::MATERIAL_ANIM_KEY);
        if (walk.Declare(offset, bytes, 1, CptExtentKind::MATERIAL_ANIM, "material animation")) {
            anim.model = view.be_u32(offset + 24);
            anim.firstGeometry = view.be_u32(offset + 28);
            anim.animation = view.be_u32(offset + 32);
        }
        layout.materialAnims.push_back(anim);
    }

    // Instance definitions: the definition with its placements, and its object table.
    layout.hasInstances =
        walk.PointerTable(view.be_u32(Cpt::INSTANCES), "instance-definition table", records);
    for (u32 offset : records) {
        if (!walk.Ok()) break;
        CptInstanceDef def;
        def.offset = offset;
        def.placements = view.be_u32(offset + 4); // 0 past the range: the declaration refuses it
        def.type = view.be_u32(offset + 8);
        // The same rule as for animations: 0 or 1 placements give 96 bytes, 3 give 16 + 3 * 80 =
        // 256.
        const u64 bytes = std::max<u64>(
            Cpt::INSTANCE_DEF_SIZE, Cpt::INSTANCE_HEADER_SIZE + u64{def.placements} * Cpt::PLACEMENT_SIZE);
        if (walk.Declare(offset, bytes, 1, CptExtentKind::READ_ONCE, "instance definition")) {
            std::vector<CptBlock> objects;
            // All blocks of the table are declared, though only the first is kept. Definitions may
            // share an object, since identical extents do not clash.
            walk.BlockTable(view.be_u32(offset), CptExtentKind::OBJECT, "instance object table", objects);
            if (!objects.empty()) def.object = objects[0];
        }
        layout.instances.push_back(def);
    }
    if (walk.Ok() && layout.hasInstances && !layout.instances.empty() && !layout.hasModels)
        walk.In().fail("instance definitions at offset 0x%X without a model table",
                       view.be_u32(Cpt::INSTANCES));

    // Primer tables.
    for (int m = 0; m < 2 && walk.Ok(); ++m) {
        const u32 offset = view.be_u32(m == 0 ? Cpt::PRIMERS_0 : Cpt::PRIMERS_1);
        if (offset == 0) continue;
        const u32 count = view.be_u32(offset + 4);
        // The declared size covers the pairs and the uninterpreted bytes behind them: 5 entries
        // take 12 + 5 * 20 = 112 bytes. It also bounds `count` before the `reserve` below.
        if (!walk.Declare(offset, Cpt::PRIMER_HEADER + u64{count} * Cpt::PRIMER_ENTRY, 1,
                          CptExtentKind::READ_ONCE, "primer table"))
            continue;
        CptPrimerTable& table = layout.primers[m];
        table.present = true;
        table.geometryCount = view.be_u32(offset + 8);
        table.firstGeometries.reserve(count);
        // Steps by the 8-byte pair, not by the 20 bytes an entry costs in total, and takes the
        // second word: offsets 16, 24, 32 and so on from the table's start.
        for (u32 i = 0; i < count; ++i)
            table.firstGeometries.push_back(view.be_u32(offset + Cpt::PRIMER_HEADER + 8 * i + 4));
    }

    // The partition tree, then the overlaps of everything declared.
    layout.tree = view.be_u32(Cpt::TREE);
    if (walk.Ok() && layout.tree) {
        PartitionTreeRestore lists;
        // A nonzero tree offset must yield a root, so in an accepted image a null `root` means
        // that the header names no tree.
        walk.In() << Serialize::Link(root, layout.tree);
        if (walk.Ok() && !root) walk.In().fail("no partition tree at offset 0x%X", layout.tree);
    }
    // Runs after the last declaration, since an extent added later would escape the comparison.
    walk.CheckOverlaps();

    if (!walk.Ok()) {
        error = walk.In().error();
        // `root` refers into `tree`, so both are dropped together, and the layout is reset so that
        // no half-filled offsets reach the caller.
        root = nullptr;
        tree.clear();
        layout = CptLayout();
        DebugMsg("ERROR: %s; the image is refused\n", error.c_str());
        return false;
    }

    // The embedded database last.
    if (layout.embeddedCDB.offset && !CDBCheckImage(image + layout.embeddedCDB.offset,
                                                    layout.embeddedCDB.size, "embedded collision database")) {
        // The walk stopped at the reader range, so the database is judged separately, and its
        // refusal discards the rest as well. The message is built before the layout is reset
        // because it takes the offset from there.
        CptFail(name, error, "embedded collision database at offset 0x%X refused", layout.embeddedCDB.offset);
        root = nullptr;
        tree.clear();
        layout = CptLayout();
        DebugMsg("ERROR: %s; the image is refused\n", error.c_str());
        return false;
    }
    return true;
}
