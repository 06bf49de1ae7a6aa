#pragma once
// Writer of animation bank images (the data of an "AnimationBank" symbol), for the animation
// library's tests, fuzz seeds and the sample disc.
//
// Layout, big-endian: the 24-byte bank record at offset 0 (u32 0; u32 count at 4; 8 bytes 0;
// address of the map-address array at 16; address of the name array at 20), then what the caller
// writes (maps, attribute blocks: each map writer appends its map through `image()` and adds it
// with `add_animation`), then, from `finish`, the map-address array, the name-address array and
// the names ("S_0x%08x" of each animation's id), the last name ending the image.

#include "tools/anim/image_writer.h"

#include <optional>
#include <utility>
#include <vector>

namespace tools::anim {

struct BankImage {
    Image image;
    size_t maps = 0;              // offset of the map-address array
    size_t names = 0;             // offset of the name-address array
    std::vector<size_t> nameText; // offset of each name's text
};

class BankWriter {
public:
    static constexpr size_t kCount = 4;
    static constexpr size_t kMaps = 16;
    static constexpr size_t kNames = 20;

    BankWriter();

    ImageWriter& image() { return m_image; }

    // An attribute block (u32 count, then {u16 id; u16 0; u32 value} per entry, in the order given),
    // 4-aligned; answers its offset.
    size_t add_attributes(const std::vector<std::pair<u16, u32>>& entries);
    // A map of nothing but its head (u16 kind, u16 checksum) and `extra` zero bytes, 4-aligned;
    // answers its offset.
    size_t add_head(u16 kind, u16 checksum = 0, size_t extra = 0);

    // The next animation: its id and its map's offset (none: a null map address).
    void add_animation(u32 id, std::optional<size_t> map);

    BankImage finish();

private:
    ImageWriter m_image;
    std::vector<std::pair<u32, std::optional<size_t>>> m_animations;
};

} // namespace tools::anim
