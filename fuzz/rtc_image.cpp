// Fuzz target: relocation-table images (".rtc") held by a CRtcFile. The input is the image, in an
// engine block of exactly its size (the slack poisoned in sanitizer builds); it is adopted,
// dearchived (checked, then its offsets turned into addresses), and asked for the sections its
// entries name, for keys around them and for keys it cannot have. A found section must lie inside
// the image; nothing may read outside it.

#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "platform/bytes.h"
#include "source/system/pvx_alloc.h"
#include "source/system/rtcfile.h"
#include "tools/level/rtc_writer.h"

#include <cstdlib>
#include <cstring>

namespace fuzz_rtc_image {

volatile u32 g_rtcSink;

void FreeRtcImage(void* image) {
    Pvx_free(image);
}

// The section found for `key`, which must lie inside the image.
void Ask(const CRtcFile& rtc, const u8* image, u32 size, u32 key) {
    RelocationTable table{};
    table.m_key = key;
    if (!rtc.GetRelocationTable(table)) {
        if (table.m_address.word() || table.m_size) std::abort(); // a miss clears the answer
        return;
    }
    const u8* at = table.m_address.get();
    if (table.m_key != key || at < image || at > image + size || table.m_size > size_t(image + size - at))
        std::abort();
    if (rtc.FindRelocationTable(key) == nullptr) std::abort();
    g_rtcSink = table.m_size + (table.m_size ? at[0] + at[table.m_size - 1] : 0u);
}

std::vector<u8> Cut(std::vector<u8> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

} // namespace fuzz_rtc_image

SHOOTER_FUZZ_TARGET(rtc_image, data, size) {
    if (size == 0 || size > (1u << 20)) return;
    fuzz::start_prism();
    u8* image = static_cast<u8*>(Pvx_allocalign("fuzz rtc", int(size), 32, PVX_FLAG_CLASSALIGN));
    if (!image) return;
    std::memcpy(image, data, size);
    CRtcFile rtc;
    rtc.SetArchiveBuffer(reinterpret_cast<char*>(image), FreeRtcImage, u32(size));
    rtc.SetArchiveBuffer(reinterpret_cast<char*>(image), FreeRtcImage, u32(size)); // kept: the first
    rtc.Dearchive();
    rtc.Dearchive(); // once only
    g_rtcSink = rtc.GetFileSize();
    // Keys from where the entries would be, their neighbours and keys no image has.
    const u32 count = size >= CRtcFile::HEADER_SIZE ? load_be_u32(data + CRtcFile::COUNT_OFFSET) : 0;
    for (u32 i = 0; i < count && i < 64; ++i) {
        const size_t at = CRtcFile::HEADER_SIZE + 12 * size_t(i);
        if (at + 4 > size) break;
        const u32 key = load_be_u32(data + at);
        Ask(rtc, image, u32(size), key);
        Ask(rtc, image, u32(size), key + 1);
        Ask(rtc, image, u32(size), key - 1);
    }
    for (u32 key : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu})
        Ask(rtc, image, u32(size), key);
    rtc.DeallocateArchiveBuffer();
    rtc.DeallocateArchiveBuffer();
}

SHOOTER_FUZZ_SEEDS(rtc_image, seeds) {
    const std::vector<u8> three = tools::rtc::write({{3, {1, 2, 3}}, {7, {4, 5, 6, 7, 8}}, {12, {}}});
    seeds.add("three_sections", three);
    seeds.add("empty", tools::rtc::write({}));
    seeds.add("truncated_entries", Cut(three, CRtcFile::HEADER_SIZE + 14));
    seeds.add("truncated_header", Cut(three, 10));
    std::vector<u8> unsorted = three;
    store_be_u32(&unsorted[CRtcFile::HEADER_SIZE], 9); // 9, 7, 12
    seeds.add("unsorted", unsorted);
    std::vector<u8> outside = three;
    store_be_u32(&outside[CRtcFile::HEADER_SIZE + 12 + 4], 0x7FFFFFF0u); // section 7 past the end
    seeds.add("section_outside", outside);
    std::vector<u8> many = three;
    store_be_u32(&many[CRtcFile::COUNT_OFFSET], 0x20000000u); // entries whose byte size overflows
    seeds.add("count_overflow", many);
    std::vector<u8> big = three;
    store_be_u32(&big[CRtcFile::SIZE_OFFSET], 0xFFFFFFFFu);
    seeds.add("size_word_past_the_end", big);
}
