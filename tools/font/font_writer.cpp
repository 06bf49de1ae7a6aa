// Font file writer.

#include "tools/font/font_writer.h"

#include "platform/bytes.h"

#include <algorithm>

namespace tools::font {

namespace {

// Builds font files in memory, and the fonts that feed them. `write` lays a file out front to back
// in one growing buffer, with a helper that enlarges it to take each block, and fills in the
// header last, once the offsets of the tables and the texture are known. `sample` makes a small
// font, and the hostile variants are mostly finished files with one field patched. The two
// builders that take glyph pictures copy them into a texture as 4-bit indices and record each
// place in the glyph's record, so that texture and table agree.
void Put(std::vector<u8>& out, u32 at, const std::vector<u8>& bytes) {
    if (out.size() < at + bytes.size()) out.resize(at + bytes.size());
    std::copy(bytes.begin(), bytes.end(), out.begin() + at);
}

} // namespace

std::vector<u8> write(const Font& font, Layout* layout) {
    const u32 recordSize = font.longRecords ? 16 : 12;
    const u32 glyphs = 128;
    // Header and glyph table are allocated zeroed in one go, so that records can be stored in
    // place. With two short records this is 128 + 2 * 12 = 152 bytes, which is then also the
    // kerning table's offset.
    std::vector<u8> out(glyphs + recordSize * font.glyphs.size(), 0);

    // Kerning table.
    ByteWriter kern;
    u32 pairs = 0;
    for (const Glyph& g : font.glyphs) pairs += static_cast<u32>(g.kerning.size());
    // With long records each glyph names its own run, so the word holds 0. It is still written:
    // the pairs start four bytes into the table in both forms.
    kern.put_be_u32(font.longRecords ? 0 : pairs);
    u32 runStart = 0;
    for (size_t i = 0; i < font.glyphs.size(); ++i) {
        const Glyph& g = font.glyphs[i];
        u8* r = out.data() + glyphs + i * recordSize;
        store_be_u16(r, g.code);
        r[2] = g.width, r[3] = g.height;
        store_be_u16(r + 4, g.u);
        store_be_u16(r + 6, g.v);
        // One byte keeps the low 8 bits of the advance; long records repeat it in 16 bits at
        // offset 14. An advance of 300 is 44 here and 300 there.
        r[8] = static_cast<u8>(g.advance);
        r[9] = static_cast<u8>(g.xOffset);
        r[10] = static_cast<u8>(g.yOffset);
        r[11] = static_cast<u8>(g.kerning.size());
        if (font.longRecords) {
            // The run's start counts pairs, not bytes: after glyphs with 2 and 3 pairs the next
            // run starts at 5. Its length is the byte at offset 11.
            store_be_u16(r + 12, static_cast<u16>(runStart));
            store_be_u16(r + 14, static_cast<u16>(g.advance));
        }
        for (const auto& [previous, amount] : g.kerning) {
            kern.put_be_u16(previous);
            kern.put_u8(static_cast<u8>(amount));
            kern.put_u8(font.longRecords ? 0 : static_cast<u8>(g.code));
        }
        runStart += static_cast<u32>(g.kerning.size());
    }
    const u32 kerning = static_cast<u32>(out.size());
    Put(out, kerning, kern.bytes());

    // Texture: the entry and its chain, cut out of a one-entry shape file at the same 32-byte phase.
    shape::Layout shapeLayout;
    const std::vector<u8> shapeFile = shape::write({font.texture}, &shapeLayout);
    const u32 image = shapeLayout.entries.at(0).image;
    // The entry and all that follows it must move by a multiple of 32, or data aligned in the
    // shape file would lose its alignment here. An entry at 20 there, placed after 165 bytes, goes
    // to 180: both leave 20 modulo 32.
    u32 texture = static_cast<u32>(out.size());
    while (texture % 32 != image % 32) ++texture;
    Put(out, texture, std::vector<u8>(shapeFile.begin() + image, shapeFile.end()));

    // A requested size is a minimum, used as it stands even when it is no multiple of 32, and
    // contents are never cut. Without one, 1000 bytes become 1024.
    u32 size = font.totalSize ? std::max<u32>(font.totalSize, static_cast<u32>(out.size()))
                              : (static_cast<u32>(out.size()) + 31) & ~31u;
    out.resize(size, 0);

    // Taken after the last resize, since growing the vector can move its bytes.
    u8* h = out.data();
    std::copy_n("FNTG", 4, h);
    // The size is little-endian, unlike the other multi-byte fields of the header.
    store_le_u32(h + 4, size);
    store_be_u16(h + 10, static_cast<u16>(font.glyphs.size()));
    store_be_u32(h + 12, font.longRecords ? 0x40000u : 0u);
    h[18] = font.lineHeight;
    h[19] = font.lineGap;
    store_be_u32(h + 20, glyphs);
    store_be_u32(h + 24, kerning);
    store_be_u32(h + 28, texture);
    store_be_u32(h + 32, font.colour);
    store_be_u32(h + 72, font.filter);
    store_be_u32(h + 76, font.depth);
    if (layout) *layout = {glyphs, kerning, texture, size};
    return out;
}

shape::Entry c4_texture(s16 width, s16 height, const std::vector<u8>& indices) {
    // The index goes in the first of each texel's four bytes; the other three stay 0. Unless
    // empty, `indices` must hold width * height entries, as it is read without a bounds check.
    std::vector<u8> rgba(size_t(width) * height * 4, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            rgba[i * 4] = indices.empty() ? (((x ^ y) & 1) ? 15 : 0) : indices[i] & 15;
        }
    shape::Entry entry;
    entry.name = "font";
    entry.image.kind = shape::C4;
    entry.image.width = width;
    entry.image.height = height;
    entry.image.data = shape::texels(shape::C4, width, height, rgba, 0, true);
    shape::Palette palette;
    palette.kind = 48; // IA8: white with 16 alpha steps
    palette.colours = 16;
    for (int i = 0; i < 16; ++i) {
        // Alpha first, then full intensity. The factor 17 spreads 0 to 15 evenly over 0 to 255:
        // index 8 gives 136, index 15 gives 255.
        palette.data.push_back(static_cast<u8>(i * 17));
        palette.data.push_back(0xFF);
    }
    entry.palette = palette;
    return entry;
}

Font sample(const std::string& codes, bool longRecords) {
    Font font;
    font.longRecords = longRecords;
    font.texture = c4_texture(64, 32);
    int i = 0;
    for (unsigned char c : codes) {
        Glyph g;
        g.code = c;
        g.width = 6, g.height = 9;
        // Eight cells fill the 64-texel width, so the ninth glyph starts at (0, 10). Three rows
        // fit in 32 texels, which limits a sound sample to 24 glyphs.
        g.u = static_cast<u16>((i % 8) * 8);
        g.v = static_cast<u16>((i / 8) * 10);
        g.advance = 8;
        font.glyphs.push_back(g);
        ++i;
    }
    return font;
}

std::vector<Hostile> hostile_fonts() {
    std::vector<Hostile> out;
    Font kerned = sample("AB");
    kerned.glyphs[1].kerning = {{'A', -2}};
    Font longKerned = sample("AB", true);
    longKerned.glyphs[1].kerning = {{'A', -2}};
    const std::vector<u8> good = write(kerned);
    Layout layout;
    const std::vector<u8> goodLong = write(longKerned, &layout);
    // `bytes` is a copy, so each variant differs from the good file in a single field.
    auto patched = [&](const std::string& name, std::vector<u8> bytes, u32 at, u32 value, bool word) {
        if (word) store_be_u32(bytes.data() + at, value);
        else store_be_u16(bytes.data() + at, static_cast<u16>(value));
        out.push_back({name, std::move(bytes)});
    };
    out.push_back({"short header", std::vector<u8>(good.begin(), good.begin() + 100)});
    // Tests the sum as well as the offset: 0xFFFFFFF0 plus the table's 24 bytes wraps to 8 in 32
    // bits.
    patched("glyph table outside", good, 20, 0xFFFFFFF0u, true);
    patched("glyph count overflows", good, 10, 0xFFFF, false);
    patched("kerning table outside", good, 24, static_cast<u32>(good.size()), true);
    patched("kerning table in the header", good, 24, 126, true); // its count under the driver's word
    patched("glyph table in the header", good, 20, 56, true);    // glyphs under the scale words
    // At 4 bytes a pair, 0x40000000 pairs come to 0 in 32 bits, so a size check by plain
    // multiplication would let the count through.
    patched("kerning pair count too large", good, load_be_u32(good.data() + 24), 0x40000000u, true);
    patched("kerning run outside", goodLong, 128 + 16 + 12, 0xFFF0, false);
    patched("texture outside", good, 28, static_cast<u32>(good.size()) - 4, true);
    {
        std::vector<u8> bytes = good;
        const u32 texture = load_be_u32(bytes.data() + 28);
        store_be_u16(bytes.data() + texture + 4, 0x7FFF); // the image's width: its data passes the end
        out.push_back({"texture entry malformed", bytes});
    }
    // The first glyph's u: width 6 covers seven texels, so from 60 it reaches 66 in a texture
    // whose last column is 63.
    patched("glyph outside the texture", good, 128 + 4, 60, false);
    {
        Font f = sample("AB");
        f.texture.image.kind = shape::C14X2;
        out.push_back({"texture kind 26", write(f)});
        Font direct = sample("AB");
        direct.texture = shape::Entry{};
        direct.texture.name = "font";
        direct.texture.image = shape::image(shape::RGBA8, 64, 32);
        direct.texture.palette = shape::palette(shape::PAL_RGB5A3, std::vector<u8>(16 * 4, 0xFF), 16);
        out.push_back({"palette on a direct-colour texture", write(direct)});
    }
    return out;
}

std::vector<u8> standard_font(const std::vector<std::vector<u8>>& cells, const std::vector<u8>& widths) {
    constexpr int kWidth = 96, kHeight = 120, kCellW = 8, kCellH = 10, kColumns = kWidth / kCellW;
    // 12 columns by 12 rows hold at most 144 cells; cell 13 lies at (8, 10). The indices are
    // written without a bounds check, so more cells must not be passed.
    std::vector<u8> indices(kWidth * kHeight, 0);
    Font font;
    font.lineHeight = kCellH;
    font.filter = 1;
    font.depth = 0;
    font.totalSize = 7408;
    for (size_t i = 0; i < cells.size(); ++i) {
        const int cx = int(i % kColumns) * kCellW, cy = int(i / kColumns) * kCellH;
        for (int y = 0; y < kCellH; ++y)
            for (int x = 0; x < kCellW; ++x)
                indices[size_t(cy + y) * kWidth + cx + x] = cells[i].at(size_t(y) * kCellW + x);
        Glyph g;
        g.code = static_cast<u16>(32 + i);
        // Keeps the drawn width within the cell while the advance stays as given: a width of 0
        // draws one texel and advances 0, a width of 12 draws 8 and advances 12.
        const u8 w = std::clamp<u8>(widths[i], 1, kCellW);
        g.width = static_cast<u8>(w - 1);
        g.height = kCellH - 1;
        g.u = static_cast<u16>(cx);
        g.v = static_cast<u16>(cy);
        g.advance = widths[i];
        font.glyphs.push_back(g);
    }
    font.texture = c4_texture(kWidth, kHeight, indices);
    return write(font);
}

std::vector<u8> packed_font(std::vector<GlyphPicture> glyphs, u8 lineHeight, int textureWidth) {
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const GlyphPicture& a, const GlyphPicture& b) { return a.code < b.code; });
    // Row by row from (1, 1): a cell and its gutter; a row as tall as its tallest cell.
    struct Place {
        int x, y;
    };
    std::vector<Place> places;
    int x = 1, y = 1, rowHeight = 0;
    for (const GlyphPicture& g : glyphs) {
        const int w = std::max<int>(g.width, 1), h = std::max<int>(g.height, 1);
        // The gutter must fit too: in 256 texels a 10-wide cell still fits at x = 245 and wraps at
        // 246. `y` has to take the old row height before it is reset. A picture may be at most
        // textureWidth - 2 wide, as wrapping can't make more room.
        if (x + w + 1 > textureWidth) x = 1, y += rowHeight + 1, rowHeight = 0;
        places.push_back({x, y});
        x += w + 1;
        rowHeight = std::max(rowHeight, h);
    }
    // C4 texels come in tiles of 8 x 8.
    const int height = (y + rowHeight + 1 + 7) & ~7;
    std::vector<u8> indices(size_t(textureWidth) * height, 0);
    Font font;
    font.lineHeight = lineHeight;
    font.filter = 1;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const GlyphPicture& g = glyphs[i];
        // An empty picture, such as a space, copies nothing, but its place was reserved as one
        // clear texel, which is what its record then covers.
        for (int row = 0; row < g.height; ++row)
            for (int col = 0; col < g.width; ++col)
                indices[size_t(places[i].y + row) * textureWidth + places[i].x + col] =
                        g.coverage.at(size_t(row) * g.width + col) & 15;
        Glyph out;
        out.code = g.code;
        out.width = static_cast<u8>(std::max<int>(g.width, 1) - 1);
        out.height = static_cast<u8>(std::max<int>(g.height, 1) - 1);
        out.u = static_cast<u16>(places[i].x);
        out.v = static_cast<u16>(places[i].y);
        out.advance = g.advance;
        font.glyphs.push_back(out);
    }
    font.texture = c4_texture(static_cast<s16>(textureWidth), static_cast<s16>(height), indices);
    return write(font);
}

} // namespace tools::font
