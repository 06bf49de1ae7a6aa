// Animated texture files: frames, names and the optional work images.
#include "tools/shape/animated_shape.h"

#include "tools/shape/shape_writer.h"

namespace tools::shape {

// Builds one list of entries, the frames first and the work images last, and hands it to write,
// which lays out the file. Each frame is tiled by texels before any packing, so the kind byte and
// the data change together. A side of zero or less becomes 1.
std::vector<u8> animation(const AnimationDef& def) {
    const u32 side = static_cast<u32>(def.side > 0 ? def.side : 1);
    auto plain = [&](u32 rgba) {
        std::vector<u8> texels(size_t(side) * side * 4);
        // The shift runs 24, 16, 8, 0 over each texel, so 0x11223344 is stored as the bytes 11 22
        // 33 44.
        for (size_t t = 0; t < texels.size(); ++t)
            texels[t] = u8(rgba >> (24 - 8 * (t % 4)));
        return texels;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < def.frames; ++i) {
        Entry e;
        e.name = i == 0 ? def.name : def.name.substr(0, 3) + char('a' + i);
        e.image = image(RGBA8, s16(side), s16(side));
        const std::vector<u8> rgba =
            size_t(i) < def.colours.size() ? plain(def.colours[size_t(i)]) : picture(side, side, u32(i));
        e.image.data = texels(RGBA8, side, side, rgba, 0, true);
        if (def.workImages) {
            e.image.kind = RGBA8 | COMPRESSED;
            e.image.data = qpack_literal(e.image.data);
        }
        entries.push_back(e);
    }
    if (def.workImages)
        for (const char* name : {"wrk0", "wrk1"}) {
            Entry e;
            e.name = name;
            e.image = image(RGBA8, s16(side), s16(side));
            e.image.data = texels(RGBA8, side, side, plain(0x000000FFu), 0, true);
            entries.push_back(e);
        }
    return write(entries);
}

} // namespace tools::shape
