// CRtcFile: lookups by key after the one-time dearchive, adoption rules, and hostile images.

#include "source/system/pvx_alloc.h"
#include "source/system/rtcfile.h"
#include "tools/level/rtc_writer.h"

#include "platform/bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Shared by the tests in this file, so a test that checks it sets it to 0 before handing over an
// image.
int g_freed = 0;
void count_free(void* p) {
    g_freed++;
    Pvx_free(p);
}

// The copy comes from Pvx_alloc, so it must go back through Pvx_free, either by way of count_free
// or directly.
char* engine_copy(const std::vector<uint8_t>& bytes) {
    auto* p = static_cast<char*>(Pvx_alloc("test rtc", static_cast<int>(bytes.size() + 4), 0x400));
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

// The keys are passed in unsorted on purpose; the image must hold them ascending (3, 7, 12) or
// Dearchive refuses it.
std::vector<uint8_t> three_sections() {
    return tools::rtc::write({{12, {9, 9}}, {3, {1, 2, 3}}, {7, {4, 5, 6, 7, 8}}});
}

TEST(RtcFile, LooksUpSectionsByKey) {
    std::vector<uint8_t> bytes = three_sections();
    CRtcFile rtc;
    char* image = engine_copy(bytes);
    g_freed = 0;
    rtc.SetArchiveBuffer(image, count_free, static_cast<u32>(bytes.size()));
    EXPECT_EQ(rtc.GetFileSize(), bytes.size());

    RelocationTable t{7, nullptr, 0};
    EXPECT_FALSE(rtc.GetRelocationTable(t)); // offsets are not addresses before Dearchive
    rtc.Dearchive();
    ASSERT_TRUE(rtc.IsUsable());
    t = {7, nullptr, 0};
    ASSERT_TRUE(rtc.GetRelocationTable(t));
    // Key 7 was written with {4, 5, 6, 7, 8}, hence size 5 and first byte 4.
    EXPECT_EQ(t.m_size, 5u);
    EXPECT_EQ(t.m_address.get()[0], 4);
    EXPECT_TRUE(t.m_address.get() > reinterpret_cast<u8*>(image));

    // Filled with a stale address and size to show that a failed lookup clears both. Key 8 falls
    // between the stored 7 and 12.
    RelocationTable missing{8, reinterpret_cast<u8*>(image), 99};
    EXPECT_FALSE(rtc.GetRelocationTable(missing));
    EXPECT_EQ(missing.m_address.get(), nullptr);
    EXPECT_EQ(missing.m_size, 0u);
    // 3 and 12 are the lowest and highest stored keys; 13 and 0 lie just outside that range.
    EXPECT_NE(rtc.FindRelocationTable(3), nullptr);
    EXPECT_NE(rtc.FindRelocationTable(12), nullptr);
    EXPECT_EQ(rtc.FindRelocationTable(13), nullptr);
    EXPECT_EQ(rtc.FindRelocationTable(0), nullptr);

    // A second Dearchive changes nothing.
    std::vector<uint8_t> after(image, image + bytes.size());
    // Dearchive turns offsets into addresses in place, so running the conversion again would add
    // the image base twice. The byte comparison would catch that.
    rtc.Dearchive();
    EXPECT_EQ(std::vector<uint8_t>(image, image + bytes.size()), after);
    ASSERT_TRUE(rtc.GetRelocationTable(t));
    EXPECT_EQ(t.m_address.get()[0], 4);

    // A second image is not adopted while one is held.
    char* other = engine_copy(bytes);
    rtc.SetArchiveBuffer(other, count_free, static_cast<u32>(bytes.size()));
    EXPECT_TRUE(rtc.GetRelocationTable(t));
    EXPECT_TRUE(t.m_address.get() > reinterpret_cast<u8*>(image) &&
                t.m_address.get() < reinterpret_cast<u8*>(image) + bytes.size());
    // The refused buffer still belongs to the caller. Freeing it directly keeps it out of g_freed,
    // which must count only the adopted image.
    Pvx_free(other);

    rtc.DeallocateArchiveBuffer();
    EXPECT_EQ(g_freed, 1);
    EXPECT_FALSE(rtc.HasImage());
    EXPECT_FALSE(rtc.GetRelocationTable(t));
    EXPECT_EQ(rtc.GetFileSize(), 0u);
    rtc.DeallocateArchiveBuffer(); // nothing held: nothing happens
    EXPECT_EQ(g_freed, 1);
}

TEST(RtcFile, ReleasesThroughArrayDeleteWithoutAFunction) {
    std::vector<uint8_t> bytes = tools::rtc::write({{1, {1}}});
    // Allocated with new[] because a null release function makes CRtcFile use delete[].
    char* image = new char[bytes.size()];
    std::memcpy(image, bytes.data(), bytes.size());
    {
        CRtcFile rtc;
        rtc.SetArchiveBuffer(image, nullptr, static_cast<u32>(bytes.size()));
        rtc.Dearchive();
        EXPECT_NE(rtc.FindRelocationTable(1), nullptr);
    } // the destructor releases it
}

TEST(RtcFile, HostileImagesAnswerNoLookups) {
    const std::vector<uint8_t> good = three_sections();
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> patch;
    };
    // Offsets follow a 24-byte header with the count at 16, then 12-byte entries of key, offset
    // and size. So 24 + 12 + 8 is the second entry's size and 24 + 24 the third entry's key. The
    // count 0x15555556 times 12 is 2^32 + 8, which wraps to 8 in 32 bits and would pass a naive
    // bounds check.
    std::vector<Case> cases = {
        {"shorter than the header", [](std::vector<uint8_t>& b) { b.resize(20); }},
        {"count past the end", [](std::vector<uint8_t>& b) { store_be_u32(&b[16], 1000); }},
        {"count whose size overflows", [](std::vector<uint8_t>& b) { store_be_u32(&b[16], 0x15555556); }},
        {"section past the end", [](std::vector<uint8_t>& b) { store_be_u32(&b[24 + 12 + 8], 0x7FFFFFFF); }},
        {"offset past the end", [](std::vector<uint8_t>& b) { store_be_u32(&b[24 + 4], 0xFFFFFFFC); }},
        {"keys out of order", [](std::vector<uint8_t>& b) { store_be_u32(&b[24 + 24], 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.patch(bytes);
        char* image = engine_copy(bytes);
        CRtcFile rtc;
        g_freed = 0;
        rtc.SetArchiveBuffer(image, count_free, static_cast<u32>(bytes.size()));
        rtc.Dearchive();
        EXPECT_FALSE(rtc.IsUsable());
        // Keys 3 and 7 are in the unpatched image, so a miss here comes from the refusal, not from
        // an absent key.
        RelocationTable t{3, nullptr, 0};
        EXPECT_FALSE(rtc.GetRelocationTable(t));
        EXPECT_EQ(rtc.FindRelocationTable(7), nullptr);
        // A refused image stays byte for byte as it was. Converting entries while still checking
        // them would fail here when the second or third entry is the bad one.
        EXPECT_EQ(std::vector<uint8_t>(image, image + bytes.size()), bytes);
        rtc.DeallocateArchiveBuffer();
        // Refusal does not end ownership: the image is still held and released exactly once.
        EXPECT_EQ(g_freed, 1);
    }
}

} // namespace
