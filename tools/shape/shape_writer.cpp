// Shape-file writer, its texel layouts, QPack literal blocks, hostile variants and the stored
// texture-reference record.

#include "tools/shape/shape_writer.h"

#include "lib/prism/shape.h"
#include "platform/bytes.h"
#include "platform/gx/gx_enums.h"
#include "tools/texture/texture_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace tools::shape {

namespace {

// Turns RGBA8 pictures into stored texels and lays images, palettes and attachments out as a
// chained shape file. Texel data is made first: texels encodes each mip level as tiles or linear
// rows, and qpack_literal may wrap the result. write then places every entry in one growing
// buffer, leaves zeros where offsets are not yet known, and patches them once the targets have
// positions. The fixture builders at the end go through the same path; hostile_files damages a
// finished file at the offsets that write reports.
int bits_of(u8 kind) {
    // The mask drops the COMPRESSED bit, so a packed kind has the depth of its unpacked texels.
    const int bits = shapetypetobpp[kind & 0x7F];
    // A 15-bit texel still occupies two bytes, and the row and size arithmetic needs the stored
    // width.
    return bits == 15 ? 16 : bits;
}

// The processor's format of a kind it reads; -1 for other kinds.
int gx_format(u8 kind) {
    // The whole byte is compared, so a kind with COMPRESSED set gives -1. Texels are therefore
    // encoded under the plain kind, and the bit goes only on the Image.
    switch (kind) {
    case I4: return GX_TF_I4;
    case I8: return GX_TF_I8;
    case IA4: return GX_TF_IA4;
    case IA8: return GX_TF_IA8;
    case RGB565: return GX_TF_RGB565;
    case RGB5A3: return GX_TF_RGB5A3;
    case RGBA8: return GX_TF_RGBA8;
    case C4: return GX_TF_C4;
    case C8: return GX_TF_C8;
    case C14X2: return GX_TF_C14X2;
    case CMPR: return GX_TF_CMPR;
    default: return -1;
    }
}

bool indexed(u8 kind) {
    return kind == C4 || kind == C8 || kind == C14X2;
}

// One texel's value in the linear layout.
u32 texel_value(u8 kind, const u8* t) {
    using namespace tools::texture;
    // The value sits in the low bits, as many as bits_of gives, because put_linear_level writes
    // just those. RGBA8 puts alpha first: the texel 11 22 33 44 becomes 0x44112233.
    switch (kind) {
    case I4: return luma(t) >> 4;
    case I8: return luma(t);
    case IA4: return ((t[3] >> 4) << 4) | (luma(t) >> 4);
    case IA8: return to_ia8(t);
    case RGB565: return to_rgb565(t);
    case RGB5A3: return to_rgb5a3(t);
    case RGBA8: return (u32(t[3]) << 24) | (u32(t[0]) << 16) | (u32(t[1]) << 8) | t[2];
    case C4: return t[0] & 0xF;
    case C8: return t[0];
    // Fourteen bits of index: red gives the low eight and the low six bits of green the rest, so
    // red 0x34 with green 0x52 is index 0x1234.
    case C14X2: return t[0] | (u32(t[1] & 0x3F) << 8);
    // Kinds without a conversion here, CMPR among them, get a repeatable mix of the four channels
    // instead of real texels.
    default: return (u32(t[0]) * 0x01000193u) ^ (u32(t[1]) << 8) ^ t[2] ^ (u32(t[3]) << 16);
    }
}

// Rows of `bits`-bit values, most significant bits first, each row whole bytes.
void put_linear_level(std::vector<u8>& out, u8 kind, u32 w, u32 h, const std::vector<u8>& rgba, u32 srcW, u32 srcH) {
    const int bits = bits_of(kind);
    // Rounds up to whole bytes: five 4-bit texels are 20 bits and take 3 bytes.
    const size_t rowBytes = (size_t(w) * bits + 7) / 8;
    for (u32 y = 0; y < h; ++y) {
        std::vector<u8> row(rowBytes, 0);
        for (u32 x = 0; x < w; ++x) {
            // The level may be larger than its source, as padded CMPR levels are; clamping repeats
            // the last column and row instead of reading past the picture. The source needs at
            // least one texel each way.
            const u8* t = &rgba[4 * (size_t(std::min(y, srcH - 1)) * srcW + std::min(x, srcW - 1))];
            const u32 v = texel_value(kind, t);
            for (int b = 0; b < bits; ++b) {
                const size_t bit = size_t(x) * bits + b;
                // Bits are ORed into a row that starts as zeros. A 4-bit value 0xA at x = 1 covers
                // bits 4 to 7 of the first byte and leaves 0x0A there.
                if ((v >> (bits - 1 - b)) & 1) row[bit / 8] |= static_cast<u8>(0x80 >> (bit % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
}

std::vector<u8> tiled_level(u8 kind, u32 w, u32 h, const std::vector<u8>& rgba) {
    const int format = gx_format(kind);
    if (format < 0) {
        const int bits = bits_of(kind);
        // The library's own size functions decide how long the filler is, so the level takes the
        // room a reader expects. A depth other than 4, 8, 16 or 32 gives an empty level.
        const int bytes = bits == 32   ? SHAPE_swizzlesize32(int(w), int(h))
                          : bits == 16 ? SHAPE_swizzlesize16(int(w), int(h))
                          : bits == 8  ? SHAPE_swizzlesize8(int(w), int(h))
                          : bits == 4  ? SHAPE_swizzlesize4(int(w), int(h))
                                       : 0;
        std::vector<u8> out(static_cast<size_t>(bytes));
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<u8>(i * 31 + kind);
        return out;
    }
    if (indexed(kind)) {
        // Indices are widened to 16 bits for all three indexed kinds, so that one encoder call
        // serves 4-, 8- and 14-bit indices.
        std::vector<u16> indices(size_t(w) * h);
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<u16>(texel_value(kind, &rgba[4 * i]));
        return tools::texture::encode_indices(u32(format), w, h, indices.data());
    }
    return tools::texture::encode_level(u32(format), w, h, rgba.data());
}

void put_attachment(ByteWriter& w, const Attachment& a) {
    w.put_u8(a.kind);
    // The link to the next member; it stays zero, which ends the chain, unless link patches it.
    w.put_be_u24(0);
    switch (a.kind) {
    case 'p':
        w.put_cstr(a.text.c_str());
        break;
    case '|':
        // A count of zero or more is stored as it is, even when it disagrees with the bytes.
        // Otherwise it follows from the 8-byte records: 16 bytes are 2 hotspots.
        w.put_be_s32(a.count >= 0 ? a.count : s32(a.bytes.size() / 8));
        w.put_bytes(a.bytes.data(), a.bytes.size());
        break;
    case 'o':
        w.put_be_u32(u32(a.length >= 0 ? a.length : s64(a.bytes.size())));
        w.put_bytes(a.bytes.data(), a.bytes.size());
        break;
    case 'i':
        // Kind and link (4 bytes), length (2), flags (2) and filler (8) make a 16-byte header
        // before the bytes. The stored length counts only the bytes after it.
        w.put_be_u16(u16(a.length >= 0 ? a.length : s64(a.bytes.size())));
        w.put_be_u16(a.blockFlags);
        w.put_fill(8);
        w.put_bytes(a.bytes.data(), a.bytes.size());
        break;
    default:
        w.put_bytes(a.bytes.data(), a.bytes.size());
        break;
    }
}

// Pads so that the next entry's data (16 bytes on) falls on a 32-byte boundary.
void align_entry(ByteWriter& w) {
    // With nine entries the directory ends at 88; 24 zeros move the header to 112 and its data to
    // 128.
    while ((w.size() + 16) % 32 != 0)
        w.put_u8(0);
}

// Stores the distance from one chain member to the next in the three bytes after the kind, as a
// signed 24-bit number. A target 16 bytes earlier is stored as 0xFFFFF0. A distance that does not
// fit throws, since cutting it down would point the chain at some other place.
void link(ByteWriter& w, u32 from, u32 to) {
    const s64 offset = s64(to) - s64(from);
    if (offset < -0x800000 || offset > 0x7FFFFF) throw std::invalid_argument("shape chain offset beyond 24 bits");
    w.patch_be_u24(from + 1, u32(offset) & 0xFFFFFF);
}

} // namespace

Attachment Attachment::LongName(std::string text) {
    Attachment a;
    a.kind = 'p';
    a.text = std::move(text);
    return a;
}

Attachment Attachment::Hotspots(const std::vector<std::pair<s32, s32>>& points) {
    Attachment a;
    a.kind = '|';
    ByteWriter w;
    for (const auto& [x, y] : points) {
        w.put_be_s32(x);
        w.put_be_s32(y);
    }
    // The count stays at -1, so put_attachment works it out from the number of bytes.
    a.bytes = w.take();
    return a;
}

Attachment Attachment::Data(std::vector<u8> bytes) {
    Attachment a;
    a.kind = 'o';
    a.bytes = std::move(bytes);
    return a;
}

Attachment Attachment::Block(std::vector<u8> bytes, u16 flags) {
    Attachment a;
    a.kind = 'i';
    a.bytes = std::move(bytes);
    a.blockFlags = flags;
    return a;
}

// Emits the header and a directory with empty offsets, then the entries in order, filling in each
// offset as soon as its target is placed. The caller's layout may be null and is assigned only at
// the end, so it keeps its old value if a link throws.
std::vector<u8> write(const std::vector<Entry>& entries, Layout* layout, const char* tag) {
    ByteWriter w;
    w.put_bytes("SHPG", 4);
    w.put_le_u32(0); // patched below
    w.put_be_s32(s32(entries.size()));
    char t[4] = {' ', ' ', ' ', ' '};
    // A shorter tag keeps the spaces around it, and a longer one is cut at four characters. Entry
    // names below follow the same rule.
    std::memcpy(t, tag, std::min<size_t>(4, std::strlen(tag)));
    w.put_bytes(t, 4);
    for (const Entry& e : entries) {
        char name[4] = {' ', ' ', ' ', ' '};
        std::memcpy(name, e.name.data(), std::min<size_t>(4, e.name.size()));
        w.put_bytes(name, 4);
        w.put_be_s32(0); // patched below
    }

    Layout out;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        Layout::Placed placed;
        // Runs either before or after the image. Offsets are noted in list order in both cases,
        // because the chain is linked from them afterwards.
        auto put_attachments = [&] {
            for (const Attachment& a : e.attachments) {
                placed.attachments.push_back(u32(w.size()));
                put_attachment(w, a);
            }
        };
        if (e.attachmentsFirst) put_attachments();

        // Must come after any leading attachments, whose lengths are arbitrary and would otherwise
        // shift the texels off their 32-byte boundary.
        align_entry(w);
        placed.image = u32(w.size());
        const Image& im = e.image;
        w.put_u8(im.kind);
        w.put_be_u24(0);
        w.put_be_s16(im.width);
        w.put_be_s16(im.height);
        w.put_be_u32(0);
        // The level count shares this word with the flags, so extraLevels has to fit its four
        // bits.
        w.put_be_u32((im.extraLevels << SHAPE_LEVELSHIFT) | (im.swizzled ? SHAPE_FLAG_SWIZZLED : 0) |
                     (im.indirect ? SHAPE_FLAG_INDIRECT : 0) | im.moreFlags);
        if (im.indirect) {
            w.put_be_u32(0); // the data's offset, patched below
        } else {
            placed.data = u32(w.size());
            w.put_bytes(im.data.data(), im.data.size());
        }
        if (e.palette) {
            align_entry(w);
            placed.palette = u32(w.size());
            w.put_u8(e.palette->kind);
            w.put_be_u24(0);
            w.put_be_s16(e.palette->colours);
            w.put_be_s16(1);
            w.put_be_u32(0);
            w.put_be_u32(0);
            w.put_bytes(e.palette->data.data(), e.palette->data.size());
        }
        if (!e.attachmentsFirst) put_attachments();
        // Indirect data comes after the whole chain, so it is aligned by itself. The word patched
        // at +16 counts from the image's header, not from the start of the file.
        if (im.indirect) {
            w.align(32);
            placed.data = u32(w.size());
            w.patch_be_u32(placed.image + 16, placed.data - placed.image);
            w.put_bytes(im.data.data(), im.data.size());
        }

        // The chain: image, palette, attachments in their order.
        u32 last = placed.image;
        // Zero can stand for no palette because the file header occupies offset 0.
        if (placed.palette) {
            link(w, last, placed.palette);
            last = placed.palette;
        }
        for (u32 at : placed.attachments) {
            link(w, last, at);
            last = at;
        }
        // The directory starts at 16 with 8 bytes an entry, and the offset follows the 4-byte
        // name: entry 2 has its offset at 36.
        w.patch_be_u32(u32(16 + 8 * i + 4), placed.image);
        out.entries.push_back(std::move(placed));
    }
    // Padding comes before the size is patched, so the stored size includes it. That size is
    // little-endian, unlike the other fields.
    w.align(16);
    w.patch_le_u32(4, u32(w.size()));
    if (layout) *layout = std::move(out);
    return w.take();
}

std::vector<u8> picture(u32 width, u32 height, u32 seed) {
    std::vector<u8> rgba(size_t(width) * height * 4);
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            u8* t = &rgba[4 * (size_t(y) * width + x)];
            // Red runs from 0 to 255 across the width, and green does the same down the height.
            // The max keeps a one-texel side from dividing by zero; the seed wraps around in the
            // byte.
            t[0] = static_cast<u8>(x * 255 / std::max(1u, width - 1) + seed);
            t[1] = static_cast<u8>(y * 255 / std::max(1u, height - 1) + 3 * seed);
            t[2] = static_cast<u8>(((x / 4 + y / 4) & 1) ? 200 : 40);
            t[3] = static_cast<u8>((x + y) % 5 == 0 ? 128 : 255);
        }
    }
    return rgba;
}

std::vector<u8> texels(u8 kind, u32 width, u32 height, const std::vector<u8>& rgba, u32 extraLevels, bool swizzled) {
    std::vector<u8> out;
    std::vector<u8> level = rgba;
    u32 w = width, h = height;
    // Each round stores the current level and then halves it, so every level is filtered from the
    // one before. The picture must hold width x height x 4 bytes.
    for (u32 i = 0; i <= extraLevels; ++i) {
        if (swizzled) {
            // Tiled levels stop once a side shifts to zero, while linear levels hold at one texel.
            // A 16 x 4 picture with three extra levels gives 16 x 4, 8 x 2 and 4 x 1 tiled; the
            // linear layout adds 2 x 1. The test against 32 avoids an undefined shift.
            const u32 wi = i < 32 ? width >> i : 0, hi = i < 32 ? height >> i : 0;
            if (wi == 0 || hi == 0) break;
            const std::vector<u8> bytes = tiled_level(kind, wi, hi, level);
            out.insert(out.end(), bytes.begin(), bytes.end());
        } else {
            while (out.size() % 32)
                out.push_back(0);
            u32 wi = w, hi = h;
            if ((kind & 0x7F) == CMPR) {
                // CMPR levels are stored in whole 8 x 8 units: 12 x 6 becomes 16 x 8, with the
                // added texels repeated from the edge.
                wi = (wi + 7) & ~7u;
                hi = (hi + 7) & ~7u;
            }
            put_linear_level(out, kind, wi, hi, level, w, h);
        }
        level = tools::texture::halve_rgba(w, h, level.data());
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    return out;
}

Image image(u8 kind, s16 width, s16 height, u32 extraLevels, bool swizzled) {
    Image im;
    im.kind = kind;
    im.width = width;
    im.height = height;
    im.extraLevels = extraLevels;
    im.swizzled = swizzled;
    // The kind seeds the picture, so images of different kinds differ. Both sides must be
    // positive, since a negative one turns into a huge unsigned size here.
    im.data = texels(kind, u32(width), u32(height), picture(u32(width), u32(height), kind), extraLevels, swizzled);
    return im;
}

Palette palette(u8 kind, const std::vector<u8>& rgba, s16 colours) {
    using namespace tools::texture;
    Palette p;
    p.kind = kind;
    p.colours = colours;
    ByteWriter w;
    const size_t n = size_t(std::max<s16>(colours, 0));
    // Colours repeat when fewer are given than asked for. At least one is required, or the
    // remainder would divide by zero.
    auto colour = [&](size_t i) { return &rgba[4 * (i % (rgba.size() / 4))]; };
    if (kind == PAL_32) {
        for (size_t i = 0; i < n; ++i) // alpha and red
            w.put_be_u16(static_cast<u16>((colour(i)[3] << 8) | colour(i)[0]));
        // With 16 colours the tables fill bytes 0-31 and 32-63; with one colour the second table
        // still starts at 32. This matches the file's alignment because write puts palette data on
        // a 32-byte boundary.
        w.align(32);
        for (size_t i = 0; i < n; ++i) // green and blue
            w.put_be_u16(static_cast<u16>((colour(i)[1] << 8) | colour(i)[2]));
        while (w.size() < 4 * n)
            w.put_u8(0);
    } else {
        for (size_t i = 0; i < n; ++i)
            w.put_be_u16(kind == PAL_RGB565 ? to_rgb565(colour(i)) : to_rgb5a3(colour(i)));
    }
    p.data = w.take();
    return p;
}

std::vector<u8> qpack_literal(const std::vector<u8>& bytes) {
    ByteWriter w;
    w.put_u8(0x10);
    w.put_u8(0xFB);
    // The unpacked size has 24 bits, so the input must be shorter than 16 MiB.
    w.put_be_u24(u32(bytes.size()));
    size_t at = 0;
    // One command carries 4 to 112 literal bytes in steps of four, coded 0xE0 to 0xFB. The end
    // command takes the last 0 to 3 bytes as 0xFC to 0xFF. For 118 bytes the commands are 0xFB
    // (112), 0xE0 (4) and 0xFE (2); empty input gives 0xFC alone.
    while (bytes.size() - at >= 4) {
        const size_t chunk = std::min<size_t>((bytes.size() - at) & ~size_t(3), 112);
        w.put_u8(static_cast<u8>(0xE0 + (chunk - 4) / 4));
        w.put_bytes(bytes.data() + at, chunk);
        at += chunk;
    }
    w.put_u8(static_cast<u8>(0xFC + (bytes.size() - at)));
    w.put_bytes(bytes.data() + at, bytes.size() - at);
    return w.take();
}

std::vector<u8> fail_file(const std::vector<u8>& rgba) {
    Entry e;
    e.name = "fail";
    e.image.kind = RGBA8;
    e.image.width = e.image.height = 64;
    // The caller's picture must hold 64 x 64 texels, 16384 bytes.
    e.image.data = texels(RGBA8, 64, 64, rgba, 0, true);
    e.attachments.push_back(Attachment::LongName("failed"));
    return write({e}, nullptr, "G354");
}

std::vector<u8> emblem_file(u32 size) {
    const float centre = static_cast<float>(size) * 0.5f, radius = centre - 1.0f;
    // The star: inside when the point's radius is below the star's outline at its angle (five
    // points, inner radius 0.45 of the outer).
    const auto in_star = [&](float x, float y) {
        // Distance in units of the star's outer radius, which is 0.7 of the disc's and so stays
        // inside the ring that begins at 0.84.
        const float r = std::sqrt(x * x + y * y) / (radius * 0.7f);
        const float turn = 2.0f * 3.14159265f / 5.0f;
        // Rows grow downwards, so negating y measures the angle from straight up and one point of
        // the star faces upwards.
        float a = std::atan2(x, -y);
        // fmod keeps the sign of its argument; the ten added turns make it positive without
        // changing the remainder.
        a = std::fmod(a + 10.0f * turn, turn) / turn; // 0 at a point, 0.5 between two points
        // The outline falls in a straight line from 1 at a point (a = 0) through 0.725 at a = 0.25
        // to 0.45 between two points (a = 0.5).
        const float edge = 1.0f - (1.0f - 0.45f) * (1.0f - std::fabs(1.0f - 2.0f * a));
        return r < edge;
    };
    std::vector<u8> rgba(size_t(size) * size * 4);
    for (u32 y = 0; y < size; ++y)
        for (u32 x = 0; x < size; ++x) {
            // Sampling at texel centres keeps the picture symmetric about its middle.
            const float dx = static_cast<float>(x) + 0.5f - centre, dy = static_cast<float>(y) + 0.5f - centre;
            const float r = std::sqrt(dx * dx + dy * dy);
            u8* p = &rgba[(size_t(y) * size + x) * 4];
            if (r > radius) {
                p[0] = p[1] = p[2] = p[3] = 0;
            } else if (r > radius * 0.84f) {
                p[0] = 40, p[1] = 32, p[2] = 16, p[3] = 255; // the ring
            } else if (in_star(dx, dy)) {
                p[0] = 250, p[1] = 246, p[2] = 230, p[3] = 255;
            } else {
                p[0] = 224, p[1] = 168, p[2] = 40, p[3] = 255; // the gold disc
            }
        }
    Entry e;
    e.name = "embl";
    e.image.kind = RGBA8;
    e.image.width = e.image.height = static_cast<s16>(size);
    e.image.data = texels(RGBA8, size, size, rgba, 0, true);
    return write({e});
}

std::vector<u8> soft_disc_file(u32 size) {
    const float centre = static_cast<float>(size) * 0.5f;
    std::vector<u8> rgba(size_t(size) * size * 4);
    for (u32 y = 0; y < size; ++y)
        for (u32 x = 0; x < size; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - centre, dy = static_cast<float>(y) + 0.5f - centre;
            const float r = std::sqrt(dx * dx + dy * dy) / centre;
            // The curve would rise again beyond the rim, hence the cut at r = 1. Halfway out it
            // gives 0.75 squared, 0.5625, which is stored as alpha 143.
            const float fall = r >= 1.0f ? 0.0f : (1.0f - r * r) * (1.0f - r * r);
            u8* p = &rgba[(size_t(y) * size + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<u8>(fall * 255.0f + 0.5f);
        }
    Entry e;
    e.name = "soft";
    e.image.kind = RGBA8;
    e.image.width = e.image.height = static_cast<s16>(size);
    e.image.data = texels(RGBA8, size, size, rgba, 0, true);
    return write({e});
}

std::vector<Entry> sample_entries() {
    auto entry = [](const char* name, Image im, std::vector<Attachment> attachments = {},
                    std::optional<Palette> pal = std::nullopt) {
        Entry e;
        e.name = name;
        e.image = std::move(im);
        e.attachments = std::move(attachments);
        e.palette = std::move(pal);
        return e;
    };
    // Order matters: hostile_files picks entries 0, 1, 2, 4 and the last by position and relies on
    // their palettes and attachments.
    std::vector<Entry> out;
    out.push_back(entry("rgba", image(RGBA8, 32, 32, 2),
                        {Attachment::LongName("big picture"), Attachment::Hotspots({{1, 2}, {30, 31}})}));
    out.push_back(entry("c8", image(C8, 16, 16), {}, palette(PAL_RGB5A3, picture(16, 16, 1), 256)));
    out.push_back(entry("c4", image(C4, 8, 8), {Attachment::Data({1, 2, 3, 4, 5})},
                        palette(PAL_RGB565, picture(4, 4, 2), 16)));
    out.push_back(entry("lin", image(RGB565, 24, 12, 2, false)));
    out.push_back(entry("ind", image(I8, 16, 8), {Attachment::Block({9, 8, 7, 6}), Attachment::Block({}, 0)}));
    out.back().image.indirect = true;
    out.push_back(entry("dbl", image(RGBA8, 8, 8), {}, palette(PAL_32, picture(4, 4, 3), 16)));
    out.push_back(entry("back", image(IA8, 8, 8, 3), {Attachment::Data({0xAA, 0xBB}), Attachment::LongName("behind")}));
    // Both attachments now land before the image, so the first link is negative and the second
    // positive.
    out.back().attachmentsFirst = true;

    Image packed;
    packed.kind = RGB5A3 | COMPRESSED;
    packed.width = packed.height = 8;
    // Texels are encoded under the plain kind and then packed; the COMPRESSED bit is only in the
    // stored kind.
    packed.data = qpack_literal(texels(RGB5A3, 8, 8, picture(8, 8, 4), 0, true));
    out.push_back(entry("qpk", packed));
    out.push_back(entry("cmpr", image(CMPR, 16, 16, 1)));
    return out;
}

std::vector<Hostile> hostile_files() {
    Layout l;
    const std::vector<u8> base = write(sample_entries(), &l);
    std::vector<Hostile> out;
    // Each variant starts from a fresh copy of the same file, so it carries only its own damage.
    auto patched = [&](const std::string& name, const std::string& report, auto patch) {
        std::vector<u8> b = base;
        ByteSpan span(b);
        patch(span, b);
        out.push_back({name, std::move(b), report});
    };
    const u32 rgba = l.entries[0].image;
    const u32 hotspots = l.entries[0].attachments[1];
    const u32 dataBlock = l.entries[2].attachments[0];
    const u32 block = l.entries[4].attachments[0];
    const u32 indirect = l.entries[4].image;
    const u32 c8 = l.entries[1].image;

    patched("bad_magic", "SHPG", [](ByteSpan& s, auto&) { s.set_u8(0, 'X'); });
    patched("stored_size_too_big", "above the", [](ByteSpan& s, auto& b) { s.set_le_u32(4, u32(b.size() + 1)); });
    patched("count_negative", "negative entry count", [](ByteSpan& s, auto&) { s.set_be_u32(8, 0xFFFFFFFFu); });
    patched("count_huge", "directory of", [](ByteSpan& s, auto&) { s.set_be_u32(8, 0x7FFFFFFFu); });
    // Only 8 bytes remain at that offset, too few for a 16-byte entry header.
    patched("directory_offset_outside", "entry header outside",
            [](ByteSpan& s, auto& b) { s.set_be_u32(16 + 4, u32(b.size() - 8)); });
    patched("directory_offset_negative", "negative offset", [](ByteSpan& s, auto&) { s.set_be_u32(16 + 4, 0xFFFFFF00u); });
    // The last member of a chain leads back to its own image.
    patched("chain_self_loop", "cycle",
            [&](ByteSpan& s, auto&) { s.set_be_u24(hotspots + 1, u32(s64(rgba) - s64(hotspots)) & 0xFFFFFF); });
    // Two entries' chains lead into each other.
    patched("two_entry_cycle", "cycle", [&](ByteSpan& s, auto&) {
        s.set_be_u24(hotspots + 1, u32(s64(c8) - s64(hotspots)) & 0xFFFFFF);
        // The second half of the loop: the first entry's hotspots lead to the second image, whose
        // palette now leads back to the first.
        const u32 palette = l.entries[1].palette;
        s.set_be_u24(palette + 1, u32(s64(rgba) - s64(palette)) & 0xFFFFFF);
    });
    // The largest forward step a signed 24-bit link can hold; the next case takes the largest
    // backward step.
    patched("chain_leaves_the_file", "leaves", [&](ByteSpan& s, auto&) { s.set_be_u24(rgba + 1, 0x7FFFFF); });
    patched("chain_before_the_file", "leaves", [&](ByteSpan& s, auto&) { s.set_be_u24(rgba + 1, 0x800000); });
    patched("negative_width", "negative size", [&](ByteSpan& s, auto&) { s.set_be_u16(rgba + 4, 0xFFFC); });
    // The field at +6 is the height: 16 x 32767 one-byte texels need far more than the file holds.
    patched("data_beyond_the_file", "run past the end", [&](ByteSpan& s, auto&) { s.set_be_u16(c8 + 6, 0x7FFF); });
    patched("mip_levels_beyond_the_file", "run past the end",
            [&](ByteSpan& s, auto&) { s.set_be_u32(l.entries.back().image + 12, SHAPE_FLAG_SWIZZLED | (15u << 12)); });
    patched("bad_indirect_offset", "indirect data outside",
            [&](ByteSpan& s, auto&) { s.set_be_u32(indirect + 16, 0x7FFFFFF0u); });
    // At 8 bytes a record this count needs more than 32 bits, so a size check done in 32 bits
    // would wrap.
    patched("hotspot_count_overflow", "hotspots run past", [&](ByteSpan& s, auto&) { s.set_be_u32(hotspots + 4, 0x7FFFFFFFu); });
    patched("hotspot_count_negative", "negative hotspot count",
            [&](ByteSpan& s, auto&) { s.set_be_u32(hotspots + 4, 0x80000000u); });
    patched("o_length_beyond", "data block runs past", [&](ByteSpan& s, auto&) { s.set_be_u32(dataBlock + 4, 0xFFFFFFF0u); });
    patched("i_length_beyond", "block runs past", [&](ByteSpan& s, auto&) { s.set_be_u16(block + 4, 0xFFFF); });
    patched("palette_beyond_the_file", "run past the end",
            [&](ByteSpan& s, auto&) { s.set_be_u16(l.entries[1].palette + 4, 0x7FFF); });

    // A long name that runs to the end of the file.
    {
        Entry e;
        e.name = "name";
        e.image = image(I4, 8, 8);
        e.attachments = {Attachment::LongName("unterminated")};
        Layout nl;
        std::vector<u8> b = write({e}, &nl);
        // Starts after the 4-byte attachment header and also overwrites the file's final padding,
        // so no zero is left to end the name.
        for (size_t i = nl.entries[0].attachments[0] + 4; i < b.size(); ++i)
            if (b[i] == 0) b[i] = 'x';
        out.push_back({"long_name_unterminated", std::move(b), "terminator"});
    }
    // A QPack stream whose commands run past the end of the file.
    {
        Entry e;
        e.name = "qpk";
        e.image.kind = RGB5A3 | COMPRESSED;
        e.image.width = e.image.height = 8;
        // The header promises 128 bytes, exactly the size of 8 x 8 texels of 16 bits, so the size
        // agrees and only the commands are bad.
        e.image.data = {0x10, 0xFB, 0x00, 0x00, 0x80};
        e.image.data.resize(64, 0x00); // two-byte commands without literals, and no end
        out.push_back({"qpack_without_end", write({e}), "compressed data runs past"});
    }
    // A 32-bit palette whose second table would lie past the end.
    {
        Entry e;
        e.name = "p32";
        e.image = image(C4, 8, 8);
        e.palette = palette(PAL_32, picture(2, 2), 1); // one colour: the second table starts 32 bytes on
        // write pads these 4 bytes to 16, so the second table at 32 still lies beyond the end.
        e.palette->data.resize(4);
        out.push_back({"second_palette_table_beyond", write({e}), "second palette table"});
    }
    return out;
}

std::vector<u8> tar_record(const char* shape, bool wrapU, bool wrapV, const char* palette, u32 leadingWord,
                           u32 filterWord) {
    // Zeros stand for everything not set below: names shorter than four characters end in zeros,
    // not spaces, and without a palette both its flag and its name stay zero.
    std::vector<u8> r(88, 0);
    ByteSpan s(r);
    s.set_be_u32(0, leadingWord);
    std::memcpy(&r[4], shape, std::min<size_t>(4, std::strlen(shape)));
    s.set_be_u32(28, wrapU ? 1 : 0);
    s.set_be_u32(32, wrapV ? 1 : 0);
    s.set_be_u32(36, filterWord);
    if (palette) {
        s.set_be_u32(40, 1);
        std::memcpy(&r[44], palette, std::min<size_t>(4, std::strlen(palette)));
    }
    return r;
}

} // namespace tools::shape
