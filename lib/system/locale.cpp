// Locale string databases: validation at creation, then lookups by index and by id.

#include "lib/system/locale.h"

#include "lib/system/locale_format.h"
#include "platform/bytes.h"
#include "platform/os/os.h"

#include <bit>
#include <cstdint>

using namespace locale_format;

// The file's characters are little-endian, as the host's: preparing them needs no conversion.
static_assert(std::endian::native == std::endian::little, "locale strings are used in the file's order");

namespace {

// After validation the image is read without checks: every offset was proven inside it.
u16 le16(const u8* p) {
    return load_le_u16(p);
}
u32 le32(const u8* p) {
    return load_le_u32(p);
}

bool refuse(const char* what, size_t offset) {
    OSReport("LOCALE_create: bad locale database: %s (offset 0x%llx)\n", what,
             static_cast<unsigned long long>(offset));
    return false;
}

bool validate(const u8* b, u32 size) {
    if (reinterpret_cast<uintptr_t>(b) % CHAR_SIZE != 0) return refuse("image not 2-byte aligned", 0);
    const ByteView v(b, size);
    if (!v.has(0, HEADER_SIZE)) return refuse("image shorter than its header", size);

    const u32 languages = v.le_u16(LANGUAGE_COUNT_AT);
    if (languages == 0) return refuse("no languages", LANGUAGE_COUNT_AT);
    if (!v.has(LANGUAGE_TABLES_AT, size_t{languages} * LANGUAGE_TABLE_OFFSET_SIZE))
        return refuse("language offsets past the end", LANGUAGE_TABLES_AT);
    if (v.le_u16(CURRENT_LANGUAGE_AT) >= languages)
        return refuse("current language unknown", CURRENT_LANGUAGE_AT);

    // Nothing may lie over the header: its current language changes at run time.
    const size_t dataStart = LANGUAGE_TABLES_AT + size_t{languages} * LANGUAGE_TABLE_OFFSET_SIZE;

    // A string is terminated when a 0 character lies at or after its start: find the last one.
    size_t lastZero = SIZE_MAX; // none
    for (size_t p = size & ~size_t{1}; p >= CHAR_SIZE;) {
        p -= CHAR_SIZE;
        if (v.le_u16(p) == 0) {
            lastZero = p;
            break;
        }
    }

    // Every language has its own list of string offsets; lists that together exceed the image
    // overlap, and are refused so that checking them stays linear in the image's size.
    size_t totalStrings = 0;
    for (u32 l = 0; l < languages; l++) {
        const size_t at = LANGUAGE_TABLES_AT + size_t{l} * LANGUAGE_TABLE_OFFSET_SIZE;
        const size_t table = v.le_u32(at);
        if (table < dataStart || !v.has(table, TABLE_HEADER_SIZE))
            return refuse("language table outside the data", at);
        const size_t count = v.le_u32(table + TABLE_COUNT_AT);
        if (!v.has(table + TABLE_OFFSETS_AT, count * TABLE_OFFSET_SIZE))
            return refuse("string offsets past the end", table + TABLE_COUNT_AT);
        totalStrings += count;
        if (totalStrings * TABLE_OFFSET_SIZE > size) return refuse("string offset lists overlap", table);
        for (size_t i = 0; i < count; i++) {
            const size_t entry = table + TABLE_OFFSETS_AT + i * TABLE_OFFSET_SIZE;
            const size_t string = table + v.le_u32(entry); // after its table, so after the header
            if (!v.has(string, CHAR_SIZE)) return refuse("string past the end", entry);
            if (string % CHAR_SIZE != 0) return refuse("string not 2-byte aligned", entry);
            if (lastZero == SIZE_MAX || string > lastZero) return refuse("string not terminated", string);
        }
    }

    if (v.byte(FLAGS_AT) & FLAG_BY_ID) {
        const size_t index = v.le_u32(INDEX_OFFSET_AT);
        if (index < dataStart || !v.has(index, INDEX_HEADER_SIZE))
            return refuse("id index outside the data", INDEX_OFFSET_AT);
        const size_t count = v.le_u32(index + INDEX_COUNT_AT);
        if (!v.has(index + INDEX_ENTRIES_AT, count * INDEX_ENTRY_SIZE))
            return refuse("id index entries past the end", index + INDEX_COUNT_AT);
        // The lookup is a bisection: the ids must be ascending, each once.
        for (size_t i = 1; i < count; i++) {
            const size_t entry = index + INDEX_ENTRIES_AT + i * INDEX_ENTRY_SIZE;
            if (v.le_u16(entry + INDEX_ENTRY_ID_AT) <= v.le_u16(entry - INDEX_ENTRY_SIZE + INDEX_ENTRY_ID_AT))
                return refuse("id index not in ascending order", entry);
        }
    }
    return v.ok();
}

const u8* languageTable(const u8* b) {
    u32 current = le16(b + CURRENT_LANGUAGE_AT);
    return b + le32(b + LANGUAGE_TABLES_AT + current * LANGUAGE_TABLE_OFFSET_SIZE);
}

// Bisection over the sorted index; the string index of the id, or -1.
int indexOfId(const u8* b, u16 id) {
    const u8* index = b + le32(b + INDEX_OFFSET_AT);
    const u8* entries = index + INDEX_ENTRIES_AT;
    s64 lo = 0;
    s64 hi = static_cast<s64>(le32(index + INDEX_COUNT_AT)) - 1;
    while (lo <= hi) {
        s64 mid = lo + (hi - lo) / 2;
        const u8* entry = entries + mid * INDEX_ENTRY_SIZE;
        u16 entryId = le16(entry + INDEX_ENTRY_ID_AT);
        if (entryId == id) return le16(entry + INDEX_ENTRY_STRING_AT);
        if (entryId < id)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

} // namespace

void* LOCALE_create(void* image, u32 size, int swap) {
    if (image == nullptr) {
        OSReport("LOCALE_create: no image\n");
        return nullptr;
    }
    if (!validate(static_cast<const u8*>(image), size)) return nullptr;
    // The characters are little-endian in the file and on this machine: `swap` has nothing to turn.
    (void)swap;
    return image;
}

void* LOCALE_setstate(void* image, int what, int value) {
    if (image == nullptr) return nullptr;
    u8* b = static_cast<u8*>(image);
    if (what == LOCALE_STATE_LANGUAGE) {
        if (value < 0 || value >= le16(b + LANGUAGE_COUNT_AT)) {
            OSReport("LOCALE_setstate: language %d is not in the database\n", value);
            return nullptr;
        }
        store_le_u16(b + CURRENT_LANGUAGE_AT, static_cast<u16>(value));
    }
    return image;
}

int LOCALE_getstate(void* image, int what) {
    if (image == nullptr) return 0;
    const u8* b = static_cast<const u8*>(image);
    switch (what) {
    case LOCALE_STATE_LANGUAGE:
        return le16(b + CURRENT_LANGUAGE_AT);
    case LOCALE_STATE_LANGUAGES:
        return le16(b + LANGUAGE_COUNT_AT);
    case LOCALE_STATE_STRINGS:
        return static_cast<int>(le32(languageTable(b) + TABLE_COUNT_AT));
    case LOCALE_STATE_BYID:
        return b[FLAGS_AT] & FLAG_BY_ID;
    default:
        return 0;
    }
}

const u16* LOCALE_getstr(void* image, int id) {
    if (image == nullptr) return nullptr;
    const u8* b = static_cast<const u8*>(image);
    s64 index = id;
    if (b[FLAGS_AT] & FLAG_BY_ID) index = indexOfId(b, static_cast<u16>(id));
    const u8* table = languageTable(b);
    if (index < 0 || index >= static_cast<s64>(le32(table + TABLE_COUNT_AT))) return nullptr;
    const u8* string = table + le32(table + TABLE_OFFSETS_AT + index * TABLE_OFFSET_SIZE);
    return reinterpret_cast<const u16*>(string);
}
