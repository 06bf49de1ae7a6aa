// The executor's cache of decoded textures.

#include "platform/gx/raster/texture_cache.h"

#include "platform/os/host.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gx::raster {

namespace {

// At this size the whole map is emptied before the next insertion; there is no eviction of single
// entries.
constexpr size_t MAX_ENTRIES = 1024;

u64 mix(u64 h, u64 v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h * 0xFF51AFD7ED558CCDull;
}

// Each kind of problem has its own bit, so only the first texture with that problem is reported in
// the life of the process.
void report_texture_once(u32 bit, const char* message, u32 addr) {
    static u32 reported = 0;
    if (reported & bit) return;
    reported |= bit;
    platform::host_error("gx raster: %s (texture at 0x%08X); shown as transparent black\n", message, addr);
}

} // namespace

// The length enters the starting value, and the last one to seven bytes are packed into a word of
// their own.
u64 hash_bytes(const u8* p, size_t n, u64 seed) {
    u64 h = seed ^ (n * 0x9E3779B97F4A7C15ull);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        u64 v;
        std::memcpy(&v, p + i, 8);
        v *= 0x87C37B91114253D5ull;
        v = (v << 31) | (v >> 33);
        h = ((h ^ v) << 27 | (h ^ v) >> 37) * 5 + 0x52DCE729;
    }
    u64 tail = 0;
    for (; i < n; ++i)
        tail = (tail << 8) | p[i];
    return mix(h, tail);
}

// The returned pointer belongs to the cache. A later lookup may free it by replacing the entry or
// emptying a full map, and clear() frees it too.
const Texture* TextureCache::lookup(const GxPipelineState& st, u32 index) {
    if (index >= 8) return nullptr;
    const GxTexMap& m = st.texMap[index];
    if (!m.loaded) return nullptr;
    const tex::TileLayout* ti = tex::texture_layout(m.format);
    if (!ti || m.width == 0 || m.height == 0 || m.width > tex::MAX_SIDE ||
        m.height > tex::MAX_SIDE) {
        report_texture_once(1, "invalid texture format or size", m.imageAddr);
        return nullptr;
    }
    if (!m.image || tex::image_bytes(m.format, m.width, m.height, 1) > m.imageBytes) {
        report_texture_once(2, "texture memory unreadable or shorter than its first level", m.imageAddr);
        return nullptr;
    }
    // Levels the sampler can reach, as far as the checked memory holds them.
    u32 levels = 1;
    if (m.mipmap) {
        u32 chain = 1;
        // Counts levels until the longer side would shift to zero: a 64 by 16 texture has 7,
        // unless MAX_LEVELS stops it earlier.
        while (chain < tex::MAX_LEVELS && (std::max<u32>(m.width, m.height) >> chain) > 0)
            ++chain;
        const f32 maxLod = std::max(0.0f, std::min(m.maxLod, 10.0f));
        // A maximum LOD of 2.5 can blend towards level 3, so levels 0 to 3 are kept, four in all.
        levels = std::min<u32>(chain, static_cast<u32>(std::ceil(maxLod)) + 1);
        while (levels > 1 && tex::image_bytes(m.format, m.width, m.height, levels) > m.imageBytes)
            --levels;
    }
    const u64 bytes = tex::image_bytes(m.format, m.width, m.height, levels);

    // The palette of an indexed format.
    const u8* pal = nullptr;
    u32 palEntries = 0, palFormat = 0;
    if (ti->indexed()) {
        const GxTlut* t = m.tlut < GX_MAX_TLUT ? &st.tlut[m.tlut] : nullptr;
        if (!t || !t->loaded || !t->data || t->data->empty()) {
            report_texture_once(4, "indexed texture without a loaded palette", m.imageAddr);
            return nullptr;
        }
        pal = t->data->data();
        // Entries are two bytes each, so the count is cut to what the data really holds.
        palEntries = std::min<u32>(t->entries, static_cast<u32>(t->data->size() / 2));
        palFormat = t->format;
    }
    u64 key = mix(mix(mix(m.imageAddr, m.format), (u64(m.width) << 16) | m.height), levels);
    // The palette's contents are part of the key, so an edited palette finds another entry; texel
    // contents are checked by hash instead.
    if (pal) key = mix(key, hash_bytes(pal, palEntries * 2u, (u64(palFormat) << 32) | palEntries));

    auto it = m_entries.find(key);
    // Already verified since the last invalidate(), so the texels need no hashing.
    if (it != m_entries.end() && it->second->epoch == m_epoch) return &it->second->texture;
    const u64 h = hash_bytes(m.image, bytes);
    // Unchanged bytes renew the entry for this epoch. With a different hash the code falls
    // through, decodes again and replaces it.
    if (it != m_entries.end() && it->second->hash == h) {
        it->second->epoch = m_epoch;
        return &it->second->texture;
    }

    // This invalidates the iterator found above, which is not used again.
    if (m_entries.size() >= MAX_ENTRIES) m_entries.clear();
    auto entry = std::make_unique<Entry>();
    Texture& t = entry->texture;
    t.allocate(m.width, m.height, levels);
    std::vector<Texel> palette;
    if (pal) {
        palette.resize(palEntries);
        if (!tex::decode_tlut(pal, palEntries * 2u, palFormat, palEntries, palette.data())) {
            report_texture_once(8, "invalid palette format", m.imageAddr);
            return nullptr;
        }
    }
    for (u32 i = 0; i < t.levels; ++i) {
        const u64 off = tex::level_offset(m.format, m.width, m.height, i);
        const bool ok = tex::decode_level(m.image + off, static_cast<size_t>(bytes - off), m.format,
                                          tex::level_side(m.width, i), tex::level_side(m.height, i),
                                          t.texels.data() + t.offset[i], palette.data(), palEntries);
        if (!ok) return nullptr; // cannot happen after the checks above; never read past them
    }
    ++m_decodes;
    entry->hash = h;
    entry->epoch = m_epoch;
    Texture* result = &entry->texture;
    // Stored only after every level decoded, so a failed decode leaves no partial entry. Moving
    // the owner does not move the texture, so result stays valid.
    m_entries[key] = std::move(entry);
    return result;
}

} // namespace gx::raster
