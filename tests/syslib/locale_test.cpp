// Locale string databases written by the tools' writer: lookups by index and by id, the language
// state, and hostile images that must be refused.

#include "lib/system/locale.h"
#include "lib/system/locale_format.h"
#include "tools/locale/locale_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

namespace loc = tools::locale;

// A null result becomes the visible text <null>, so the expectations can tell a missing string
// from one that is present but empty. Other input is copied up to its zero terminator, which must
// exist.
std::u16string str(const u16* s) {
    if (s == nullptr) return u"<null>";
    std::u16string out;
    while (*s)
        out.push_back(static_cast<char16_t>(*s++));
    return out;
}

// The languages differ in length, four strings against five, so index 4 is missing in language 0
// and reads "Extra" in language 1. Index 2 is empty only in language 0.
loc::Database twoLanguages() {
    loc::Database db;
    db.languages = {{u"Yes", u"No", u"", u"Slot A"}, {u"Oui", u"Non", u"Vide", u"Fente A", u"Extra"}};
    return db;
}

// Stores the low byte first: 0x40000001 becomes 01 00 00 40. Nothing checks the range, so at + 4
// must not exceed the buffer's size.
void putLe32(std::vector<u8>& b, size_t at, u32 v) {
    for (int i = 0; i < 4; i++)
        b[at + i] = static_cast<u8>(v >> (8 * i));
}
u32 le32(const std::vector<u8>& b, size_t at) {
    // A u8 promotes to int, so shifting a top byte of 0x80 or more by 24 would reach the sign bit;
    // the cast makes that byte unsigned first.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<u32>(b[at + 3]) << 24;
}

TEST(SyslibLocale, LooksUpByIndexInTheCurrentLanguage) {
    std::vector<u8> image = loc::write(twoLanguages());
    // The database is used in place: LOCALE_create returns the image's own address. This separate
    // copy is what shows whether the bytes were changed, and the image must outlive db.
    const std::vector<u8> written = image;
    void* db = LOCALE_create(image.data(), static_cast<u32>(image.size()), 0);
    ASSERT_EQ(db, image.data());
    EXPECT_EQ(image, written) << "creating without swap changes nothing";
    ASSERT_EQ(LOCALE_create(image.data(), static_cast<u32>(image.size()), 1), image.data());
    EXPECT_EQ(image, written) << "the file's order is the machine's";

    EXPECT_EQ(LOCALE_getstate(db, LOCALE_STATE_LANGUAGE), 0);
    EXPECT_EQ(LOCALE_getstate(db, LOCALE_STATE_LANGUAGES), 2);
    EXPECT_EQ(LOCALE_getstate(db, LOCALE_STATE_STRINGS), 4);
    EXPECT_EQ(LOCALE_getstate(db, LOCALE_STATE_BYID), 0);
    EXPECT_EQ(LOCALE_getstate(db, 9), 0);
    EXPECT_EQ(str(LOCALE_getstr(db, 0)), u"Yes");
    EXPECT_EQ(str(LOCALE_getstr(db, 2)), u"");
    EXPECT_EQ(str(LOCALE_getstr(db, 3)), u"Slot A");
    // One past the last of language 0's four strings; the same index succeeds below once language
    // 1 is current.
    EXPECT_EQ(str(LOCALE_getstr(db, 4)), u"<null>");
    EXPECT_EQ(str(LOCALE_getstr(db, -1)), u"<null>");

    // Success returns the database itself and refusal returns null. The string count and the
    // lookups follow the new language at once, with no second LOCALE_create.
    ASSERT_EQ(LOCALE_setstate(db, LOCALE_STATE_LANGUAGE, 1), db);
    EXPECT_EQ(LOCALE_getstate(db, LOCALE_STATE_LANGUAGE), 1);
    EXPECT_EQ(LOCALE_getstate(db, LOCALE_STATE_STRINGS), 5);
    EXPECT_EQ(str(LOCALE_getstr(db, 1)), u"Non");
    EXPECT_EQ(str(LOCALE_getstr(db, 4)), u"Extra");

    // A language the database does not have is refused and the current one stays.
    EXPECT_EQ(LOCALE_setstate(db, LOCALE_STATE_LANGUAGE, 2), nullptr);
    EXPECT_EQ(LOCALE_setstate(db, LOCALE_STATE_LANGUAGE, -1), nullptr);
    EXPECT_EQ(LOCALE_getstate(db, LOCALE_STATE_LANGUAGE), 1);
    EXPECT_EQ(LOCALE_setstate(db, 5, 7), db); // other states: nothing
    EXPECT_EQ(LOCALE_getstate(db, LOCALE_STATE_LANGUAGE), 1);

    EXPECT_EQ(LOCALE_getstr(nullptr, 0), nullptr);
    EXPECT_EQ(LOCALE_getstate(nullptr, LOCALE_STATE_LANGUAGES), 0);
}

TEST(SyslibLocale, LooksUpByIdThroughTheIndex) {
    loc::Database desc = twoLanguages();
    desc.byId = true;
    // Pairs of id and string index, listed out of order. LOCALE_create refuses an index whose ids
    // do not ascend, so this image loads only if the writer sorts them.
    desc.index = {{300, 3}, {10, 1}, {65535, 0}, {20, 7}, {15, 4}};
    std::vector<u8> image = loc::write(desc);
    void* db = LOCALE_create(image.data(), static_cast<u32>(image.size()), 1);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(LOCALE_getstate(db, LOCALE_STATE_BYID), 1);

    struct Case {
        int id;
        const char16_t* language0;
        const char16_t* language1;
    };
    // Each lookup takes two steps: id 300 gives index 3, which is "Slot A" in language 0 and
    // "Fente A" in language 1. A miss at either step gives null.
    const Case cases[] = {
        {10, u"No", u"Non"},        {300, u"Slot A", u"Fente A"},
        {65535, u"Yes", u"Oui"},    {-1, u"Yes", u"Oui"}, // ids compare as 16 bits
        {15, u"<null>", u"Extra"},                        // index 4 exists only in the second language
        {20, u"<null>", u"<null>"},                       // index 7 exists in neither
        {11, u"<null>", u"<null>"},                       // not in the index
        {0, u"<null>", u"<null>"},  {1000, u"<null>", u"<null>"},
    };
    for (int language = 0; language < 2; language++) {
        LOCALE_setstate(db, LOCALE_STATE_LANGUAGE, language);
        for (const Case& c : cases)
            EXPECT_EQ(str(LOCALE_getstr(db, c.id)), language == 0 ? c.language0 : c.language1)
                << "id " << c.id << " language " << language;
    }
}

TEST(SyslibLocale, RefusesMalformedImages) {
    using namespace locale_format;
    loc::Database desc = twoLanguages();
    desc.byId = true;
    desc.index = {{10, 1}, {20, 2}, {30, 3}};
    const std::vector<u8> good = loc::write(desc);
    // Offsets are taken from the intact image, so the damage below can hit fields inside the first
    // language's table and the id index. They hold for each copy, since all start with the same
    // layout.
    const u32 table0 = le32(good, LANGUAGE_TABLES_AT);
    const u32 index = le32(good, INDEX_OFFSET_AT);

    struct Case {
        const char* what;
        std::function<void(std::vector<u8>&)> damage;
    };
    // Each entry breaks the intact image in its own way. Some numbers are picked to wrap in 32
    // bits: 0x40000001 four-byte offsets take 0x100000004 bytes, which truncates to 4 and would
    // pass a careless size check. In the index, the second id, 20, becomes 5 or 10 after a first
    // id of 10, giving a descending pair and a duplicate.
    const Case cases[] = {
        {"shorter than the header", [](std::vector<u8>& b) { b.resize(HEADER_SIZE - 1); }},
        {"no languages", [](std::vector<u8>& b) { b[LANGUAGE_COUNT_AT] = 0; }},
        {"language offsets past the end", [](std::vector<u8>& b) { b[LANGUAGE_COUNT_AT + 1] = 0xFF; }},
        {"current language unknown", [](std::vector<u8>& b) { b[CURRENT_LANGUAGE_AT] = 2; }},
        {"table at the very end",
         [](std::vector<u8>& b) { putLe32(b, LANGUAGE_TABLES_AT, static_cast<u32>(b.size())); }},
        {"table over the header", [](std::vector<u8>& b) { putLe32(b, LANGUAGE_TABLES_AT, 0); }},
        {"table past the end", [](std::vector<u8>& b) { putLe32(b, LANGUAGE_TABLES_AT, 0xFFFFFFF0u); }},
        {"string count whose size overflows",
         [&](std::vector<u8>& b) { putLe32(b, table0 + TABLE_COUNT_AT, 0x40000001u); }},
        {"string count past the end",
         [&](std::vector<u8>& b) { putLe32(b, table0 + TABLE_COUNT_AT, static_cast<u32>(b.size() / 4)); }},
        {"string past the end",
         [&](std::vector<u8>& b) { putLe32(b, table0 + TABLE_OFFSETS_AT, static_cast<u32>(b.size())); }},
        {"string offset wraps",
         [&](std::vector<u8>& b) { putLe32(b, table0 + TABLE_OFFSETS_AT, 0xFFFFFFFEu); }},
        {"string not aligned",
         [&](std::vector<u8>& b) {
             // Strings are made of 16-bit units, so adding one to a valid even offset makes it odd
             // while barely moving it.
             putLe32(b, table0 + TABLE_OFFSETS_AT, le32(b, table0 + TABLE_OFFSETS_AT) + 1);
         }},
        {"last string not terminated", [](std::vector<u8>& b) { b.resize(b.size() - CHAR_SIZE); }},
        {"odd size cuts the terminator", [](std::vector<u8>& b) { b.resize(b.size() - 1); }},
        {"two tables share one offset list",
         [&](std::vector<u8>& b) {
             // Both languages on the same table, its list stretched over most of the image.
             putLe32(b, LANGUAGE_TABLES_AT + 4, table0);
             // Counts the whole four-byte slots between the start of the list and the end of the
             // image. The division rounds down, so with 103 bytes left it gives 25 slots and the
             // list still fits.
             putLe32(b, table0 + TABLE_COUNT_AT,
                     static_cast<u32>((b.size() - table0 - TABLE_OFFSETS_AT) / 4));
             for (u32 at = table0 + TABLE_OFFSETS_AT; at + 4 <= b.size(); at += 4)
                 putLe32(b, at, 0);
         }},
        {"index over the header", [](std::vector<u8>& b) { putLe32(b, INDEX_OFFSET_AT, 0); }},
        {"index past the end",
         [](std::vector<u8>& b) { putLe32(b, INDEX_OFFSET_AT, static_cast<u32>(b.size()) - 8); }},
        {"index count past the end",
         [&](std::vector<u8>& b) { putLe32(b, index + INDEX_COUNT_AT, 0x40000000u); }},
        {"index not ascending", [&](std::vector<u8>& b) { b[index + INDEX_ENTRIES_AT + 4] = 5; }},
        {"index id twice", [&](std::vector<u8>& b) { b[index + INDEX_ENTRIES_AT + 4] = 10; }},
    };
    {
        // The undamaged image must load first; otherwise the refusals below would prove nothing
        // about the damage.
        std::vector<u8> copy = good;
        ASSERT_NE(LOCALE_create(copy.data(), static_cast<u32>(copy.size()), 1), nullptr);
    }
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one case's damage out of the next.
        std::vector<u8> copy = good;
        c.damage(copy);
        // An exact-size buffer, so that a read past the end shows under the sanitizers.
        std::vector<u8> exact(copy);
        EXPECT_EQ(LOCALE_create(exact.data(), static_cast<u32>(exact.size()), 1), nullptr) << c.what;
    }

    // Without the id flag the index is never looked at.
    std::vector<u8> plain = good;
    // Clears the flag that byId set, so the impossible index offset written next must not matter.
    plain[FLAGS_AT] = 0;
    putLe32(plain, INDEX_OFFSET_AT, 0xFFFFFFFFu);
    EXPECT_NE(LOCALE_create(plain.data(), static_cast<u32>(plain.size()), 1), nullptr);

    // A misaligned image cannot hand out 16-bit strings.
    std::vector<u8> shifted(good.size() + 1);
    // The same good bytes, moved to an odd address: the vector's storage is aligned, so data() + 1
    // is not. Only the address can cause the refusal.
    std::copy(good.begin(), good.end(), shifted.begin() + 1);
    EXPECT_EQ(LOCALE_create(shifted.data() + 1, static_cast<u32>(good.size()), 1), nullptr);
    EXPECT_EQ(LOCALE_create(nullptr, 100, 1), nullptr);
}

// A language with no strings is valid, and so is an empty string. Index 0 gives null in the first
// language, but in the second it points to a bare terminator, which str turns into empty text
// instead of <null>.
TEST(SyslibLocale, AcceptsEmptyLanguagesAndStrings) {
    loc::Database desc;
    desc.languages = {{}, {u""}};
    std::vector<u8> image = loc::write(desc);
    void* db = LOCALE_create(image.data(), static_cast<u32>(image.size()), 1);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(LOCALE_getstr(db, 0), nullptr);
    LOCALE_setstate(db, LOCALE_STATE_LANGUAGE, 1);
    EXPECT_EQ(str(LOCALE_getstr(db, 0)), u"");
}

} // namespace
