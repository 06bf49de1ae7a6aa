// BIG headers: lookups in the three forms with and without the trailer, the archive writer's round
// trip, and hostile headers that must be refused without reading outside the bytes given.

#include "lib/system/big.h"
#include "platform/bytes.h"
#include "tools/big/big_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using tools::big::Entry;
using tools::big::Options;

std::vector<uint8_t> bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<Entry> sample_entries() {
    return {{"level.viv", bytes("LEVEL-DATA")},
            {"Comp.viv", bytes("compartments")},
            {"anim.bnk", bytes("animation bank bytes")},
            {"empty.txt", {}}};
}

// A copy of the bytes in a block of exactly their size, so that AddressSanitizer catches any read
// past the end.
struct Exact {
    explicit Exact(const std::vector<uint8_t>& v)
        : size(v.size()), data(new uint8_t[v.empty() ? 1 : v.size()]) {
        if (!v.empty()) std::memcpy(data.get(), v.data(), v.size());
    }
    size_t size;
    std::unique_ptr<uint8_t[]> data;
};

struct FormCase {
    const char* label;
    int form;
    int width;
    bool trailer;
};

class BigForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(BigForms, LookupsByNameAndIndexRoundTrip) {
    const FormCase& c = GetParam();
    Options o;
    o.form = c.form;
    o.width = c.width;
    o.trailer = c.trailer;
    o.trailerLetter = 'Q';
    o.trailerNumber = 42;
    o.stamp = 0x12345678;
    tools::big::Layout layout;
    std::vector<Entry> entries = sample_entries();
    Exact a(tools::big::write(entries, o, &layout));
    const void* h = a.data.get();

    EXPECT_EQ(BIG_typeofheader(h), c.form);
    EXPECT_EQ(BIG_sizeofheader(h), static_cast<int>(layout.headerSize));
    EXPECT_EQ(BIG_count(h), 4);
    EXPECT_EQ(BIG_checkheader(h, a.size, a.size, c.label), 1);

    int number = -1;
    u32 stamp = 0;
    if (c.trailer) {
        EXPECT_EQ(BIG_debuginfo(h, &number, &stamp), 8);
        EXPECT_EQ(number, 42);
        EXPECT_EQ(stamp, 0x12345678u);
    } else {
        EXPECT_EQ(BIG_debuginfo(h, &number, &stamp), 0);
    }

    for (size_t i = 0; i < entries.size(); i++) {
        int offset = -1, size = -1;
        const char* n = BIG_locateentryz(h, entries[i].name.c_str(), 0, &offset, &size);
        ASSERT_NE(n, nullptr) << entries[i].name;
        EXPECT_STREQ(n, entries[i].name.c_str());
        EXPECT_EQ(static_cast<u32>(offset), layout.offsets[i]);
        EXPECT_EQ(static_cast<size_t>(size), entries[i].data.size());
        // By index, the same entry.
        EXPECT_EQ(BIG_locateentry(h, nullptr, static_cast<int>(i), &offset, &size), n);
        // The data inside the whole archive held in memory.
        u32 len = 0;
        u8* data = static_cast<u8*>(BIG_findin(h, a.size, entries[i].name.c_str(), &len));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::string(data, data + len), std::string(entries[i].data.begin(), entries[i].data.end()));
        EXPECT_EQ(BIG_locate(h, entries[i].name.c_str()), data);
    }

    // Letter case does not count; a prefix of a name (no extension) is not the name.
    EXPECT_NE(BIG_locateentryz(h, "COMP.VIV", 0, nullptr, nullptr), nullptr);
    EXPECT_NE(BIG_locateentryz(h, "LeVeL.ViV", 0, nullptr, nullptr), nullptr);
    int offset = -1, size = -1;
    EXPECT_EQ(BIG_locateentryz(h, "level", 0, &offset, &size), nullptr);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(size, 0);
    // An index equal to the count finds nothing and clears both outputs.
    offset = size = -1;
    EXPECT_EQ(BIG_locateentryz(h, nullptr, 4, &offset, &size), nullptr);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(BIG_locateoffset(h, nullptr), 0);
    EXPECT_EQ(BIG_locateoffsetz(h, "anim.bnk"), static_cast<int>(layout.offsets[2]));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, BigForms,
    ::testing::Values(FormCase{"c0fb", 1, 3, false}, FormCase{"c0fb_trailer", 1, 3, true},
                      FormCase{"bigf", 2, 4, false}, FormCase{"bigf_trailer", 2, 4, true},
                      FormCase{"big4", 3, 4, false}, FormCase{"big2_trailer", 3, 2, true},
                      FormCase{"big5", 3, 5, false}, FormCase{"big9_trailer", 3, 9, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Big, Form1SizeFieldIsHeaderSizeMinusFour) {
    std::vector<uint8_t> h = {0xC0, 0xFB, 0x00, 100, 0x00, 0x00};
    h.resize(104, 0);
    EXPECT_EQ(BIG_typeofheader(h.data()), 1);
    EXPECT_EQ(BIG_sizeofheader(h.data()), 104);
}

TEST(Big, Form3DigitFiveReadsTheLastFourOffsetBytes) {
    // One entry: offset field 01 00 00 00 40 (5 bytes, value from the last four = 0x40), size 4 bytes.
    std::vector<uint8_t> h = {'B', 'I', 'G', '5', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    const uint8_t entry[] = {0x01, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x01, 0x02, 'a', 0};
    h.insert(h.end(), entry, entry + sizeof entry);
    h[15] = static_cast<uint8_t>(h.size());
    int offset = 0, size = 0;
    ASSERT_NE(BIG_locateentryz(h.data(), "A", 0, &offset, &size), nullptr);
    EXPECT_EQ(offset, 0x40);
    EXPECT_EQ(size, 0x102);
}

TEST(Big, TrailerNeedsALetterFirst) {
    Options o;
    o.trailer = true;
    o.trailerLetter = 'Z';
    std::vector<uint8_t> a = tools::big::write(sample_entries(), o);
    int hs = BIG_sizeofheader(a.data());
    EXPECT_EQ(BIG_debuginfo(a.data(), nullptr, nullptr), 8);
    // A digit where the letter was: no trailer, and the directory runs to the header's end. The
    // eight bytes then read as a fifth entry beyond the count of four, which the walk never reaches.
    a[hs - 8] = '7';
    EXPECT_EQ(BIG_debuginfo(a.data(), nullptr, nullptr), 0);
    EXPECT_NE(BIG_locateentryz(a.data(), "empty.txt", 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(BIG_locateentryz(a.data(), nullptr, 4, nullptr, nullptr), nullptr);
}

TEST(Big, LocateOfAnEntryAtOffsetZeroIsNone) {
    std::vector<uint8_t> a = tools::big::write({{"x", bytes("abc")}});
    // Patch the entry's offset field to 0.
    std::memset(&a[16], 0, 4);
    EXPECT_EQ(BIG_locate(a.data(), "x"), nullptr);
    EXPECT_EQ(BIG_findin(a.data(), static_cast<u32>(a.size()), "x", nullptr), nullptr);
}

TEST(Big, StricmpFoldsOnlyAsciiLetters) {
    EXPECT_EQ(BIG_stricmp("Data\\A.VIV", "data\\a.viv"), 0);
    EXPECT_LT(BIG_stricmp("abc", "abd"), 0);
    EXPECT_GT(BIG_stricmp("abcd", "ABC"), 0);
    EXPECT_NE(BIG_stricmp("\xC9", "\xE9"), 0); // no folding outside A-Z
    EXPECT_EQ(BIG_stricmp("[", "["), 0);
    EXPECT_NE(BIG_stricmp("[", "{"), 0);
}

TEST(Big, BytesThatAreNoHeaderReadAsAnEmptyArchive) {
    const char junk[] = "RIFF\0\0\0\0\0\0\0\0\0\0\0\0";
    EXPECT_EQ(BIG_typeofheader(junk), 0);
    EXPECT_EQ(BIG_sizeofheader(junk), 0);
    EXPECT_EQ(BIG_count(junk), 0);
    int offset = 7;
    EXPECT_EQ(BIG_locateentryz(junk, nullptr, 0, &offset, nullptr), nullptr);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(BIG_checkheader(junk, sizeof junk, BIG_UNBOUNDED, "junk"), 0);
}

// Hostile headers: each is refused by the load-time check, and the bounded lookup reads nothing
// outside the bytes given (AddressSanitizer watches the exact-size copies).
struct Hostile {
    const char* label;
    void (*patch)(std::vector<uint8_t>& a, u32 headerSize);
    u32 archiveShrink; // bytes cut off the end of the archive
};

const Hostile kHostile[] = {
    {"header_size_beyond_file",
     [](std::vector<uint8_t>& a, u32) { ByteSpan(a).set_be_u32(12, static_cast<u32>(a.size()) + 1); }, 0},
    {"header_size_huge", [](std::vector<uint8_t>& a, u32) { ByteSpan(a).set_be_u32(12, 0xFFFFFFF0u); }, 0},
    {"count_beyond_directory", [](std::vector<uint8_t>& a, u32) { ByteSpan(a).set_be_u32(8, 5); }, 0},
    {"count_huge", [](std::vector<uint8_t>& a, u32) { ByteSpan(a).set_be_u32(8, 0xFFFFFFFFu); }, 0},
    {"unterminated_last_name",
     [](std::vector<uint8_t>& a, u32 hs) {
         // The last name's terminator becomes a letter: the name runs into the header's end.
         a[hs - 1] = 'x';
     },
     0},
    {"header_size_cuts_directory",
     [](std::vector<uint8_t>& a, u32 hs) { ByteSpan(a).set_be_u32(12, hs - 12); }, 0},
    {"width_zero", [](std::vector<uint8_t>& a, u32) { a[3] = '0'; }, 0},
    {"width_not_a_digit", [](std::vector<uint8_t>& a, u32) { a[3] = 'X'; }, 0},
    {"archive_truncated_in_header", [](std::vector<uint8_t>&, u32) {}, 50},
};

TEST(Big, HostileHeadersAreRefused) {
    for (const Hostile& h : kHostile) {
        SCOPED_TRACE(h.label);
        tools::big::Layout layout;
        std::vector<uint8_t> a = tools::big::write(sample_entries(), {}, &layout);
        h.patch(a, layout.headerSize);
        a.resize(std::min<size_t>(a.size(), layout.headerSize + 64) - h.archiveShrink);
        Exact e(a);
        EXPECT_EQ(BIG_checkheader(e.data.get(), static_cast<u32>(e.size), static_cast<u32>(e.size), h.label),
                  0);
        for (const char* name : {"level.viv", "empty.txt", "missing"})
            BIG_findentry(e.data.get(), static_cast<u32>(e.size), static_cast<u32>(e.size), name, 0, nullptr,
                          nullptr);
        for (int i = 0; i < 6; i++)
            BIG_findentry(e.data.get(), static_cast<u32>(e.size), static_cast<u32>(e.size), nullptr, i,
                          nullptr, nullptr);
        BIG_findin(e.data.get(), static_cast<u32>(e.size), "anim.bnk", nullptr);
    }
}

TEST(Big, EntryPastTheArchiveEndIsRefusedAlone) {
    tools::big::Layout layout;
    std::vector<uint8_t> a = tools::big::write(sample_entries(), {}, &layout);
    u32 size = static_cast<u32>(a.size());
    // anim.bnk (the third entry) claims one byte more than the archive holds.
    u32 entry3 = 16 + (8 + 10) + (8 + 9);
    ByteSpan(a).set_be_u32(entry3 + 4, size - layout.offsets[2] + 1);
    EXPECT_EQ(BIG_checkheader(a.data(), size, size, "past_end"), 1);
    u32 offset = 1, len = 1;
    EXPECT_EQ(BIG_findentry(a.data(), size, size, "anim.bnk", 0, &offset, &len), nullptr);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(BIG_findin(a.data(), size, "anim.bnk", nullptr), nullptr);
    EXPECT_NE(BIG_findentry(a.data(), size, size, "Comp.viv", 0, nullptr, nullptr), nullptr);
    // An offset that would wrap a 32-bit sum is refused the same way.
    ByteSpan(a).set_be_u32(entry3, 0xFFFFFFF0u);
    ByteSpan(a).set_be_u32(entry3 + 4, 0x20);
    EXPECT_EQ(BIG_findentry(a.data(), size, size, "anim.bnk", 0, nullptr, nullptr), nullptr);
}

TEST(Big, PartialHeaderFindsTheEntriesInMemory) {
    // The first 40 bytes of a header hold the fixed part and the first entry only.
    std::vector<uint8_t> a = tools::big::write(sample_entries());
    Exact part(std::vector<uint8_t>(a.begin(), a.begin() + 40));
    EXPECT_EQ(BIG_checkheader(part.data.get(), 40, BIG_UNBOUNDED, "partial"), 0);
    EXPECT_NE(BIG_findentry(part.data.get(), 40, BIG_UNBOUNDED, "level.viv", 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(BIG_findentry(part.data.get(), 40, BIG_UNBOUNDED, "anim.bnk", 0, nullptr, nullptr), nullptr);
}

TEST(Big, WriterRefusesValuesThatDoNotFit) {
    Options o;
    o.form = BIG_FORM_BIGW;
    o.width = 1;
    EXPECT_THROW(tools::big::write({{"big", std::vector<uint8_t>(300)}}, o), std::invalid_argument);
    o.width = 0;
    EXPECT_THROW(tools::big::write({}, o), std::invalid_argument);
    o.form = BIG_FORM_C0FB;
    EXPECT_THROW(tools::big::write({{std::string(70000, 'n'), {}}}, o), std::invalid_argument);
}

} // namespace
