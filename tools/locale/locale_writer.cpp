// Writer of locale string databases.

#include "tools/locale/locale_writer.h"

#include "lib/system/locale_format.h"
#include "platform/bytes.h"

#include <algorithm>
#include <stdexcept>

using namespace locale_format;

namespace tools::locale {

namespace {

// The layout is computed before anything is written: every store lies inside `out`.
void putLe16(std::vector<u8>& out, size_t at, u32 v) {
    ByteSpan(out).set_le_u16(at, static_cast<u16>(v));
}

void putLe32(std::vector<u8>& out, size_t at, u32 v) {
    ByteSpan(out).set_le_u32(at, v);
}

u32 checked32(size_t v) {
    // Sizes and offsets are computed as size_t, so they are checked here before being narrowed to
    // the 32-bit fields of the file.
    if (v > 0xFFFFFFFFu) throw std::length_error("locale database larger than 4 GiB");
    return static_cast<u32>(v);
}

} // namespace

std::vector<u8> write(const Database& db) {
    // The language count is stored in 16 bits, so a larger one would be cut off when written.
    if (db.languages.size() > 0xFFFF) throw std::length_error("too many languages");
    std::vector<IndexEntry> index = db.index;
    // Sorts a copy, leaving the caller's database as it was; entries with the same id keep the
    // order they were given in.
    std::stable_sort(index.begin(), index.end(),
                     [](const IndexEntry& a, const IndexEntry& b) { return a.id < b.id; });

    const size_t languages = db.languages.size();
    size_t at = HEADER_SIZE + languages * LANGUAGE_TABLE_OFFSET_SIZE;
    const size_t indexAt = at;
    // Without `byId` the index takes no room and its entries are ignored; the header's index
    // offset and flags then stay 0 from the buffer's initial fill.
    if (db.byId) at += INDEX_HEADER_SIZE + index.size() * INDEX_ENTRY_SIZE;
    std::vector<size_t> tableAt(languages);
    for (size_t l = 0; l < languages; l++) {
        tableAt[l] = at;
        at += TABLE_HEADER_SIZE + db.languages[l].size() * TABLE_OFFSET_SIZE;
    }
    const size_t stringsAt = at;
    for (const auto& strings : db.languages)
        for (const std::u16string& s : strings)
            at += (s.size() + 1) * CHAR_SIZE;

    // The zero fill matters: string terminators are never stored explicitly, only skipped over.
    std::vector<u8> out(at, 0);
    if (db.byId) {
        putLe32(out, INDEX_OFFSET_AT, checked32(indexAt));
        out[FLAGS_AT] = FLAG_BY_ID;
        putLe32(out, indexAt + INDEX_COUNT_AT, checked32(index.size()));
        for (size_t i = 0; i < index.size(); i++) {
            size_t entry = indexAt + INDEX_ENTRIES_AT + i * INDEX_ENTRY_SIZE;
            putLe16(out, entry + INDEX_ENTRY_ID_AT, index[i].id);
            putLe16(out, entry + INDEX_ENTRY_STRING_AT, index[i].index);
        }
    }
    putLe16(out, LANGUAGE_COUNT_AT, static_cast<u32>(languages));
    putLe16(out, CURRENT_LANGUAGE_AT, db.currentLanguage);

    // Runs on across all languages without a reset, visiting strings in the order in which the
    // sizes were added up above.
    size_t stringAt = stringsAt;
    for (size_t l = 0; l < languages; l++) {
        const auto& strings = db.languages[l];
        putLe32(out, LANGUAGE_TABLES_AT + l * LANGUAGE_TABLE_OFFSET_SIZE, checked32(tableAt[l]));
        putLe32(out, tableAt[l] + TABLE_COUNT_AT, checked32(strings.size()));
        for (size_t i = 0; i < strings.size(); i++) {
            // String offsets count from the start of their language's table, not of the file: a
            // string at 100 in a table at 40 is stored as 60.
            putLe32(out, tableAt[l] + TABLE_OFFSETS_AT + i * TABLE_OFFSET_SIZE,
                    checked32(stringAt - tableAt[l]));
            for (char16_t c : strings[i]) {
                putLe16(out, stringAt, c);
                stringAt += CHAR_SIZE;
            }
            stringAt += CHAR_SIZE; // the 0 character
        }
    }
    return out;
}

} // namespace tools::locale
