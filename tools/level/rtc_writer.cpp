// Relocation-table image writer.

#include "tools/level/rtc_writer.h"

#include "platform/bytes.h"

#include <algorithm>

namespace tools::rtc {

// Fixes every section's offset in a first pass, since the header and entries precede the data,
// then emits everything big-endian in that same order; sections with equal keys keep their given
// order.
std::vector<uint8_t> write(std::vector<Section> sections) {
    std::stable_sort(sections.begin(), sections.end(),
                     [](const Section& a, const Section& b) { return a.key < b.key; });
    constexpr uint32_t kHeader = 24;
    uint32_t at = kHeader + static_cast<uint32_t>(sections.size()) * 12;
    std::vector<uint32_t> offsets;
    for (const Section& s : sections) {
        offsets.push_back(at);
        // Must match the align(4) below: with two sections, 5 bytes at 48 put the next at 56,
        // though the entry records size 5.
        at += (static_cast<uint32_t>(s.data.size()) + 3) & ~3u;
    }
    ByteWriter w;
    w.put_fill(12);
    w.put_be_u32(at);
    w.put_be_u32(static_cast<uint32_t>(sections.size()));
    w.put_be_u32(0);
    for (size_t i = 0; i < sections.size(); i++) {
        w.put_be_u32(sections[i].key);
        w.put_be_u32(offsets[i]);
        w.put_be_u32(static_cast<uint32_t>(sections[i].data.size()));
    }
    for (const Section& s : sections) {
        w.put_bytes(s.data.data(), s.data.size());
        w.align(4);
    }
    return w.take();
}

} // namespace tools::rtc
