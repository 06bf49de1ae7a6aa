#pragma once
// Decoded textures kept across draws, keyed by what the texture unit was told (address, format, size,
// level count, palette). Texel memory can change under the same key (a texture copy, a game rewriting
// an image), so after each invalidation an entry is checked once against a hash of its bytes before it
// is used again. Private to the executor; one thread.

#include "platform/gx/gx_state.h"
#include "platform/gx/raster/raster.h"

#include <memory>
#include <unordered_map>

namespace gx::raster {

class TextureCache {
public:
    // The decoded texture of map `index` of the state, or null when nothing usable is loaded (the map
    // is empty, its memory is unreadable or too short for level 0, its format or palette is invalid).
    // Levels that do not fit the memory the decoder checked are dropped.
    const Texture* lookup(const GxPipelineState& state, u32 index);
    // Texel memory may have changed: verify every entry before its next use.
    void invalidate() { ++m_epoch; }
    void clear() { m_entries.clear(); }
    size_t size() const { return m_entries.size(); }
    u64 decodes() const { return m_decodes; }

private:
    struct Entry {
        Texture texture;
        u64 hash = 0;
        u64 epoch = 0;
    };
    std::unordered_map<u64, std::unique_ptr<Entry>> m_entries;
    u64 m_epoch = 1;
    u64 m_decodes = 0;
};

// 64-bit hash of a byte range, eight bytes at a time (texel memory is checked often).
u64 hash_bytes(const u8* p, size_t n, u64 seed = 0);

} // namespace gx::raster
