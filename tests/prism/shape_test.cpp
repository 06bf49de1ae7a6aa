// Shape files: sizes, creation, chain walks (backwards too), the dummy file's bytes, and the checks of
// untrusted files against a table of hostile variants from the writer.

#include "tests/prism/prism_fixture.h"

#include "lib/prism/failed_shape.h"
#include "lib/prism/shape.h"
#include "lib/system/mem.h"
#include "platform/gx/texture/texture.h"
#include "tools/shape/shape_writer.h"

#include <cstring>

namespace prism_test {
namespace {

namespace ts = tools::shape;
using console_test::CountOf;

// A file where the game would load it: console memory, 32-byte aligned.
class Loaded {
public:
    // The block lives exactly as long as this object, so pointers from data() and entry() must not
    // outlast it. The byte count is narrowed to int for the allocator.
    explicit Loaded(const std::vector<u8>& bytes) : m_size(bytes.size()) {
        m_data = static_cast<u8*>(MEM_allocalign("shape test", int(bytes.size()), 32, 0, 0));
        std::memcpy(m_data, bytes.data(), bytes.size());
    }
    ~Loaded() { MEM_free(m_data); }
    // Copying is off because the destructor frees the block: two owners would free it twice.
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    u8* data() const { return m_data; }
    unsigned size() const { return unsigned(m_size); }
    const SHAPE* entry(int i) const { return SHAPE_entry(m_data, i); }

private:
    u8* m_data;
    size_t m_size;
};

// Runs the whole-file check on an aligned copy and hands back what it printed. A result other than
// 1 counts as refused. The text is taken before the return, so a caller can read the report after
// a refusal as well as after a pass.
bool Check(const std::vector<u8>& bytes, std::string* report = nullptr) {
    Loaded file(bytes);
    StdoutCapture out;
    const int ok = SHAPE_checkfile(file.data(), file.size(), "test.gsh");
    const std::string text = out.Take();
    if (report) *report = text;
    return ok == 1;
}

TEST(Shapes, SizesOfLevelsLayoutsAndCreation) {
    // A 1 x 1 image with 4 extra levels: creation counts one level, a stored entry all five, each
    // level after the first on a 32-byte boundary.
    EXPECT_EQ(SHAPE_imagesize(1, 1, 32, 4), 4);
    // The five levels start at 0, 32, 64, 96 and 128. The last one needs just its 4 bytes, with no
    // padding after it, and the 16-byte header comes on top: 148.
    EXPECT_EQ(SHAPE_size(22, 1, 1, 4, 0), 4 * 32 + 4 + 16);
    // Tiled 8 x 2, 16 bits, 2 extra levels: 64, 32 and 0 bytes.
    EXPECT_EQ(SHAPE_size(20, 8, 2, 2, 1), 112);
    // The total of 112 is 64 + 32 + 0 for the levels plus the 16-byte header. The third level is 2
    // x 0, so it adds nothing.
    EXPECT_EQ(SHAPE_size(21, 8, 2, 2, 1), 112) << "15 bits are stored in 16";
    // 3 x 5 becomes 8 x 8, which at 4 bits a texel is 32 bytes, plus the header.
    EXPECT_EQ(SHAPE_size(30, 3, 5, 0, 0), 16 + 8 * 4) << "compressed linear levels round up to 8 x 8";
    EXPECT_EQ(SHAPE_size(0, 64, 64, 0, 0), 0) << "an unknown kind has no bits";
    // 32767 x 32767 texels of 4 bytes are about 4.29 * 10^9 bytes, twice what an int holds, so the
    // result sticks at the largest int.
    EXPECT_EQ(SHAPE_size(22, 32767, 32767, 15, 1), 2147483647) << "saturates instead of wrapping";

    // Partly filled tiles count whole. A 32-bit tile is 4 x 4 texels in 64 bytes, so 5 x 5 takes 2
    // x 2 tiles. The 16-bit tile is 4 x 4, the 8-bit one 8 x 4 and the 4-bit one 8 x 8, with 32
    // bytes apiece, and the sizes below are picked to spill into a second tile both ways.
    EXPECT_EQ(SHAPE_swizzlesize32(5, 5), 4 * 64);
    EXPECT_EQ(SHAPE_swizzlesize16(5, 5), 4 * 32);
    EXPECT_EQ(SHAPE_swizzlesize8(9, 5), 4 * 32);
    EXPECT_EQ(SHAPE_swizzlesize4(9, 9), 4 * 32);
    EXPECT_EQ(SHAPE_swizzlesize4(0, 9), 0);

    // The depth may be a plain bit count or the digits of a channel layout, and several spellings
    // meet in one kind: 15, 555, 1555 and 3555 all give 21. Zero means 32 bits, while 24 has no
    // kind and no bits.
    const struct {
        int bpc, type, bits;
    } depths[] = {{4, 24, 4},    {8, 25, 8},     {15, 21, 15},   {555, 21, 15}, {1555, 21, 15}, {3555, 21, 15},
                  {16, 20, 16},  {565, 20, 16},  {32, 22, 32},   {8888, 22, 32}, {0, 22, 32},   {24, 0, 0}};
    for (const auto& d : depths) {
        EXPECT_EQ(SHAPE_type(d.bpc), d.type) << d.bpc;
        EXPECT_EQ(SHAPE_bpctobpp(d.bpc), d.bits) << d.bpc;
    }
    EXPECT_EQ(SHAPE_cluttype(15), 50);
    EXPECT_EQ(SHAPE_cluttype(16), 49);
    EXPECT_EQ(SHAPE_cluttype(32), 51);
    EXPECT_EQ(SHAPE_cluttype(8), 0);
    // The count is two to the power of the depth, for the indexed depths; 16 bits is not one of
    // them and gives 0.
    EXPECT_EQ(GetNumberOfColours(4), 16);
    EXPECT_EQ(GetNumberOfColours(8), 256);
    EXPECT_EQ(GetNumberOfColours(16), 0);

    // Invalid creation requests.
    EXPECT_EQ(SHAPE_imagesize(0, 4, 32, 0), 0);
    // Together with the 65536 x 1 case below this pins the side limit: 65536 is accepted, one more
    // is not.
    EXPECT_EQ(SHAPE_imagesize(65537, 4, 32, 0), 0);
    EXPECT_EQ(SHAPE_imagesize(40000, 40000, 8, 0), 0) << "more than 10^9 texels";
    EXPECT_EQ(SHAPE_imagesize(4, 4, 24, 0), 0);
    EXPECT_EQ(SHAPE_imagesize(31623, 31623, 32, 0), 0) << "beyond the int range";
    EXPECT_EQ(SHAPE_imagesize(65536, 1, 8, 0), 65536);
    // 8x4 (16 bytes), 4x2 (4) at 32, 2x1 (1) at 64, 1x1 (1) at 96, then no more.
    EXPECT_EQ(SHAPE_imagesize(8, 4, 4, 8), 96 + 1);
    // Nine levels are stored. After the 1 x 1 level at 96 come five more of the same size, each 32
    // bytes further on, so the last starts at 256 and ends at 257, and the header makes it 273.
    EXPECT_EQ(SHAPE_size(24, 8, 4, 8, 0), 16 + 96 + 1 + 32 * 5) << "a stored entry counts every level";
}

TEST(Shapes, CreatedShapes) {
    // An unsupported depth still makes a header-only entry.
    SHAPE* bare = SHAPE_create(16, 16, 24, 0, 0, 0, 0, 0);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(MEM_size(bare), 16);
    EXPECT_EQ(bare->kind, 0);
    EXPECT_EQ(bare->width, 16);
    EXPECT_EQ(SHAPE_next(bare), nullptr);
    MEM_free(bare);

    // 8 bits with a 16-bit palette: kind 25 chained to kind 49 with 256 colours of 0xFF bytes, the
    // data after the header on a 32-byte boundary.
    SHAPE* indexed = SHAPE_create(16, 8, 8, 16, 0, 0, 0, 0);
    ASSERT_NE(indexed, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(SHAPE_data(indexed)) % 32, 0u);
    EXPECT_EQ(indexed->kind, 25);
    const SHAPE* palette = SHAPE_clut(indexed);
    ASSERT_NE(palette, nullptr);
    // Header and pixels end at 16 + 128 = 144, but the palette starts at 160. The image header
    // sits 16 bytes before a 32-byte boundary, so a distance that is a multiple of 32 puts the
    // palette's colours on such a boundary too.
    EXPECT_EQ(reinterpret_cast<const u8*>(palette) - reinterpret_cast<const u8*>(indexed), 160);
    EXPECT_EQ(palette->kind, 49);
    EXPECT_EQ(palette->width, 256);
    EXPECT_EQ(palette->height, 1);
    EXPECT_EQ(SHAPE_clut(palette), palette) << "a palette is its own palette";
    const u8* colours = SHAPE_data(palette);
    // Mismatches are counted and tested once, so a wrong fill gives one failure instead of up to
    // 512.
    int notFF = 0;
    for (int i = 0; i < 512; ++i)
        notFF += colours[i] != 0xFF;
    EXPECT_EQ(notFF, 0);
    EXPECT_EQ(SHAPE_size(palette), 512 + 16);
    EXPECT_EQ(MEM_size(indexed), SHAPE_createsize(16, 8, 8, 16, 0, 0, 0));
    // Image and palette share one allocation, so freeing the image ends the palette pointer as
    // well.
    MEM_free(indexed);

    // A 32-bit palette holds 0xFF, i, i, i per colour; then the 'o' and 'i' blocks.
    SHAPE* grey = SHAPE_create(4, 4, 4, 32, 0, 0, 5, 3);
    ASSERT_NE(grey, nullptr);
    const SHAPE* p32 = SHAPE_clut(grey);
    ASSERT_NE(p32, nullptr);
    EXPECT_EQ(p32->kind, 51);
    EXPECT_EQ(p32->width, 16);
    const u8* c = SHAPE_data(p32);
    EXPECT_EQ(c[4 * 7], 0xFF);
    EXPECT_EQ(c[4 * 7 + 1], 7);
    EXPECT_EQ(c[4 * 7 + 3], 7);
    const SHAPE* block = SHAPE_next(p32);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->kind, 'o');
    // The 'o' block is 8 bytes plus the 5 asked for.
    EXPECT_EQ(SHAPE_size(block), 13);
    const SHAPE* tail = SHAPE_next(block);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail->kind, 'i');
    EXPECT_EQ(SHAPE_size(tail), 16) << "its length is left 0";
    // Since the 'i' block does not record its 3 bytes, SHAPE_size cannot find the end of the
    // chain; they are added by hand to compare with the size computed for creation.
    EXPECT_EQ(reinterpret_cast<const u8*>(tail) + 16 + 3 - reinterpret_cast<const u8*>(grey),
              SHAPE_createsize(4, 4, 4, 32, 0, 5, 3));
    MEM_free(grey);

    // The allocator's refusal is the only null.
    auto* saved = SHAPE_memallocalign;
    // The hook is a global function pointer, so it has to be put back before the test ends or
    // later creations would fail. The check between is an EXPECT, which lets the restoring line
    // run even when it fails.
    SHAPE_memallocalign = [](const char*, int, int, int, int) -> void* { return nullptr; };
    EXPECT_EQ(SHAPE_create(8, 8, 32, 0, 0, 0, 0, 0), nullptr);
    SHAPE_memallocalign = saved;
}

TEST(Shapes, EveryKindRoundTripsThroughTheWriterAndTheCheck) {
    for (int kind = 1; kind < 128; ++kind) {
        // Kinds without a depth, palettes and the four attachment kinds are passed over, because
        // they are not images the writer could store as an entry's picture.
        if (!shapetypetobpp[kind] || SHAPE_isclut(kind) || kind == 'p' || kind == '|' || kind == 'o' || kind == 'i')
            continue;
        for (bool swizzled : {false, true}) {
            ts::Entry e;
            e.name = "k";
            e.image = ts::image(u8(kind), 12, 8, 3, swizzled);
            ts::Layout layout;
            Loaded file(ts::write({e}, &layout));
            ASSERT_EQ(SHAPE_checkfile(file.data(), file.size(), "kinds"), 1) << kind;
            const SHAPE* entry = file.entry(0);
            const int data = int(e.image.data.size());
            // The writer's own byte count is the reference here, so the size rules of the library
            // and of the writer are held against each other in both layouts. An image for which
            // the writer makes no data must have size 0, without even the header.
            EXPECT_EQ(SHAPE_size(entry), data ? data + 16 : 0) << "kind " << kind << " tiled " << swizzled;
            EXPECT_EQ(SHAPE_depth(entry), shapetypetobpp[kind]);
        }
    }
}

TEST(Shapes, ChainsAttachmentsAndNames) {
    ts::Layout layout;
    // The indexes used below (0, 1, 4, 6 and 7) rely on the order in which the sample entries
    // come.
    const std::vector<ts::Entry> entries = ts::sample_entries();
    Loaded file(ts::write(entries, &layout));
    ASSERT_EQ(SHAPE_checkfile(file.data(), file.size(), "sample"), 1);

    // A name is four characters padded with spaces and has no terminator, so it is compared as
    // bytes and not as a string. An index out of range fills the buffer with zeros.
    char name[4];
    EXPECT_EQ(std::memcmp(SHAPE_name(file.data(), 1, name), "c8  ", 4), 0);
    const int count = int(entries.size());
    EXPECT_EQ(load_be_u32(SHAPE_name(file.data(), count, name)), 0u) << "an index equal to the count";
    EXPECT_EQ(load_be_u32(SHAPE_name(file.data(), -1, name)), 0u);

    const SHAPE* rgba = file.entry(0);
    EXPECT_STREQ(SHAPE_longname(rgba), "big picture");
    const u8* hotspots = static_cast<const u8*>(SHAPE_hotspots(rgba));
    ASSERT_NE(hotspots, nullptr);
    EXPECT_EQ(load_be_u32(hotspots + 8), 30u);
    // The long name takes 11 characters, a terminator and 4 bytes for the kind and the link: 16.
    EXPECT_EQ(SHAPE_size(SHAPE_next(rgba)), int(std::strlen("big picture")) + 5);
    EXPECT_EQ(SHAPE_size(SHAPE_next(SHAPE_next(rgba))), 8 * 2 + 8);
    EXPECT_EQ(SHAPE_clut(rgba), nullptr);
    EXPECT_EQ(SHAPE_clut(nullptr), nullptr);

    // A chain that runs backwards: the attachments lie before the image.
    const SHAPE* back = file.entry(6);
    // The attachment has the lower offset, so a link leading to it has to be negative.
    EXPECT_LT(layout.entries[6].attachments[1], layout.entries[6].image);
    EXPECT_STREQ(SHAPE_longname(back), "behind");
    EXPECT_EQ(SHAPE_hotspots(back), nullptr);

    // The 'i' blocks: one counting its bytes, one not.
    const SHAPE* block = SHAPE_next(file.entry(4));
    EXPECT_EQ(SHAPE_size(block), 16 + 4);
    EXPECT_EQ(SHAPE_size(SHAPE_next(block)), 16);
    EXPECT_EQ(SHAPE_data(file.entry(4)), file.data() + layout.entries[4].data) << "indirect data";

    // Compressed data: the packed length + 16.
    const SHAPE* packed = file.entry(7);
    EXPECT_EQ(SHAPE_size(packed), int(entries[7].image.data.size()) + 16);
}

TEST(Shapes, ACompressedEntryDeclaringNothingHasNoSize) {
    ts::Entry e;
    e.name = "z";
    e.image.kind = ts::RGB565 | ts::COMPRESSED;
    e.image.width = e.image.height = 4;
    e.image.data = ts::qpack_literal({});
    Loaded file(ts::write({e}));
    ASSERT_EQ(SHAPE_checkfile(file.data(), file.size(), "z"), 1);
    // The file passes the check, yet the size is 0 and not the packed length + 16 that other
    // compressed entries give: a stream that unpacks to nothing counts as no image.
    EXPECT_EQ(SHAPE_size(file.entry(0)), 0);
}

TEST(Shapes, WalksStopOnUncheckedCycles) {
    // Two members that name each other, never checked: the walk ends after its bound.
    alignas(32) u8 bytes[64] = {};
    bytes[0] = 'o';
    store_be_u24(bytes + 1, 32);
    bytes[32] = 'o';
    // Links are signed 24-bit distances from the member that holds them. Here -32 is stored as
    // 0xFFFFE0 and leads from offset 32 back to 0.
    store_be_u24(bytes + 33, u32(-32) & 0xFFFFFF);
    const auto* entry = reinterpret_cast<const SHAPE*>(bytes);
    // Neither member is a palette or a long name, so no match can end these walks early.
    EXPECT_EQ(SHAPE_clut(entry), nullptr);
    EXPECT_EQ(SHAPE_longname(entry), nullptr);
    StdoutCapture out;
    EXPECT_EQ(SHAPE_checkentry(bytes, sizeof bytes, 0, "loop"), 0);
    EXPECT_EQ(CountOf(out.Take(), "cycle"), 1u);
}

TEST(Shapes, TheDummyFile) {
    const u8* f = PrismInternal::failed_shape.data();
    EXPECT_EQ(PrismInternal::failed_shape.size(), 16464u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(f) % 32, 0u);
    EXPECT_EQ(std::memcmp(f, "SHPG", 4), 0);
    EXPECT_EQ(load_le_u32(f + 4), 16464u);
    EXPECT_EQ(load_be_u32(f + 8), 1u);
    EXPECT_EQ(std::memcmp(f + 12, "G354fail", 8), 0);
    EXPECT_EQ(load_be_u32(f + 20), 48u);
    // The directory ends at 24 and the entry starts at 48, so that its data, 16 bytes later, lies
    // at 64 on a 32-byte boundary.
    for (int i = 24; i < 48; ++i)
        EXPECT_EQ(f[i], 0) << i;
    const SHAPE* image = PrismInternal::FailedShapeEntry();
    EXPECT_EQ(image->kind, 22);
    // The link counts from the entry itself: 48 + 16400 = 16448, where the long name begins.
    EXPECT_EQ(load_be_u24(image->next), 16400u);
    EXPECT_EQ(image->width, 64);
    EXPECT_EQ(image->height, 64);
    EXPECT_EQ(image->flags.get(), 0x20000000u);
    EXPECT_EQ(f[16448], 'p');
    EXPECT_EQ(load_be_u24(f + 16449), 0u);
    EXPECT_EQ(std::memcmp(f + 16452, "failed\0\0\0\0\0\0", 12), 0);
    EXPECT_STREQ(SHAPE_longname(image), "failed");
    EXPECT_EQ(SHAPE_size(image), 16384 + 16);
    {
        StdoutCapture out;
        EXPECT_EQ(SHAPE_checkfile(f, 16464, "failed_shape"), 1) << out.Take();
    }

    // Opaque, mostly red.
    std::vector<gx::tex::Texel> texels(64 * 64);
    ASSERT_TRUE(gx::tex::decode_level(f + 64, 16384, GX_TF_RGBA8, 64, 64, texels.data()));
    int red = 0;
    for (gx::tex::Texel t : texels) {
        EXPECT_EQ(gx::tex::texel_a(t), 255u);
        red += t == gx::tex::pack_rgba(219, 1, 2, 255);
    }
    EXPECT_GT(red, 64 * 64 * 3 / 4);

    // The writer makes the same file from the same picture.
    std::vector<u8> rgba(64 * 64 * 4);
    for (size_t i = 0; i < texels.size(); ++i) {
        rgba[4 * i] = u8(gx::tex::texel_r(texels[i]));
        rgba[4 * i + 1] = u8(gx::tex::texel_g(texels[i]));
        rgba[4 * i + 2] = u8(gx::tex::texel_b(texels[i]));
        rgba[4 * i + 3] = u8(gx::tex::texel_a(texels[i]));
    }
    const std::vector<u8> written = ts::fail_file(rgba);
    ASSERT_EQ(written.size(), 16464u);
    EXPECT_EQ(std::memcmp(written.data(), f, 16464), 0);
}

TEST(Shapes, HostileFilesAreRefusedWithAReport) {
    std::string report;
    // The unharmed sample must pass first; otherwise a check that refused everything would satisfy
    // the loop below.
    EXPECT_TRUE(Check(ts::write(ts::sample_entries()), &report)) << report;
    for (const ts::Hostile& h : ts::hostile_files()) {
        EXPECT_FALSE(Check(h.bytes, &report)) << h.name;
        EXPECT_EQ(CountOf(report, h.report), 1u) << h.name << ": " << report;
        // One prefix per file means the check reports a single fault and goes no further.
        EXPECT_EQ(CountOf(report, "Shape file test.gsh: "), 1u) << h.name;
    }
    // Too short for a header, and a null file.
    EXPECT_FALSE(Check({'S', 'H', 'P', 'G'}, &report));
    StdoutCapture out;
    EXPECT_EQ(SHAPE_checkfile(nullptr, 100, "null"), 0);
}

TEST(Shapes, OneEntryIsCheckedInsideItsBounds) {
    // An entry inside a larger block: its chain must stay inside the bounds given.
    ts::Entry e;
    e.name = "e";
    e.image = ts::image(ts::I8, 8, 4);
    e.attachments = {ts::Attachment::LongName("inner")};
    ts::Layout layout;
    const std::vector<u8> bytes = ts::write({e}, &layout);
    Loaded file(bytes);
    const unsigned at = layout.entries[0].image;
    StdoutCapture out;
    EXPECT_EQ(SHAPE_checkentry(file.data(), file.size(), at, "model"), 1);
    // The bounds end 4 bytes into the attachment, after its kind and link but before the text.
    EXPECT_EQ(SHAPE_checkentry(file.data(), layout.entries[0].attachments[0] + 4, at, "model"), 0)
        << "the long name lies past the bounds";
    // With the entry itself as the base the result is the same, because the links do not depend on
    // where the file starts.
    EXPECT_EQ(SHAPE_checkentry(file.data() + at, file.size() - at, 0, "model"), 1);
    // Eight bytes are left here, half of a header.
    EXPECT_EQ(SHAPE_checkentry(file.data(), file.size(), file.size() - 8, "model"), 0);
    EXPECT_EQ(CountOf(out.Take(), "Shape file model: "), 2u);
}

} // namespace
} // namespace prism_test
