// The level contents table: validation and in-place fix-up of "levelfile.lfc", and the queries by
// resource type.
#include "source/system/levelfile.h"
#include "source/system/levelfile_kinds.h"

#include "platform/bytes.h"
#include "platform/os/os.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt_private.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

// --- field readers --------------------------------------------------------------------------------

float LevelFileFields_::GetFloat(int index, float fallback) const {
    // The fallback passes through GetValue as its bit pattern, so a stored word and the fallback
    // are turned back by the same bit_cast and neither is converted numerically: word 0x3F800000
    // reads as 1.0.
    return std::bit_cast<float>(GetValue(index, std::bit_cast<u32>(fallback)));
}

const char* LevelFileFields_::GetString(int index) const {
    // The kind must be tested first: the conversion stores addresses only in string kinds, and a
    // plain integer or float word would otherwise be taken for a pointer.
    if (!IsString()) return nullptr;
    u32 v = GetValue(index, 0);
    return v ? reinterpret_cast<const char*>(static_cast<uintptr_t>(v)) : nullptr;
}

int TLT_GetNumFields(const LevelFileContentsStruct_* record) {
    return record ? static_cast<int>(record->m_fieldCount) : 0;
}

const LevelFileFields_* TLT_GetField(const LevelFileContentsStruct_* record, int field) {
    return record ? record->GetField(field) : nullptr;
}

int TLT_GetFieldNumValues(const LevelFileContentsStruct_* record, int field) {
    const LevelFileFields_* f = TLT_GetField(record, field);
    return f ? static_cast<int>(f->m_count) : 0;
}

u32 TLT_GetFieldValue(const LevelFileContentsStruct_* record, int field, int index, u32 fallback) {
    const LevelFileFields_* f = TLT_GetField(record, field);
    return f ? f->GetValue(index, fallback) : fallback;
}

// A null record lacks field 0 and gives 0 for a positive count; a count of 0 or less gives -1
// without looking at the record.
int TLT_FirstFieldWithoutValue(const LevelFileContentsStruct_* record, int count) {
    for (int n = 0; n < count; ++n) {
        const LevelFileFields_* f = TLT_GetField(record, n);
        if (!f || f->m_count == 0) return n;
    }
    return -1;
}

u32* TLT_GetFieldValueAddress(LevelFileContentsStruct_* record, int field) {
    const LevelFileFields_* f = TLT_GetField(record, field);
    if (!f || f->m_count == 0) return nullptr;
    // The const comes from the shared accessor only; the values lie in the loaded image, so a
    // write here changes what later readers of this field see. Just the first value is known to
    // exist, and m_count bounds the rest.
    return const_cast<u32*>(f->Values());
}

int TLT_GetFieldInt(const LevelFileContentsStruct_* record, int field, int fallback) {
    return static_cast<int>(TLT_GetFieldValue(record, field, 0, static_cast<u32>(fallback)));
}

float TLT_GetFieldFloat(const LevelFileContentsStruct_* record, int field, float fallback) {
    return std::bit_cast<float>(TLT_GetFieldValue(record, field, 0, std::bit_cast<u32>(fallback)));
}

u8 TLT_GetFieldByte(const LevelFileContentsStruct_* record, int field, u8 fallback) {
    // Keeps the low 8 bits of the word: 0x1FF reads as 0xFF.
    return static_cast<u8>(TLT_GetFieldValue(record, field, 0, fallback));
}

const char* TLT_GetFieldString(const LevelFileContentsStruct_* record, int field, int index) {
    const LevelFileFields_* f = TLT_GetField(record, field);
    return f ? f->GetString(index) : nullptr;
}

// --- validation and fix-up ------------------------------------------------------------------------

namespace {

// A half-open byte range [start, end) of the image taken by one structure.
struct Span {
    u32 start;
    u32 end;
};

// A read-only pass over the image while it is still big-endian. structure() must succeed before
// strings() runs: the second follows offsets the first has checked and searches the span list the
// first has sorted.
class Checker {
public:
    Checker(const u8* image, u32 size, const char* label)
        : m_view(image, size), m_size(size), m_label(label) {}

    // Returns false so that a check can report and refuse in one statement.
    bool fail(const char* what, u64 offset) {
        OSReport("ERROR: level contents file %s refused: %s (offset %llu)\n", m_label, what,
                 static_cast<unsigned long long>(offset));
        return false;
    }

    // Claims [offset, offset + bytes) for a structure: inside the file, 4-byte aligned, and the sum
    // of all claims within the file's size (so that shared structures cannot multiply the work).
    bool claim(u64 offset, u64 bytes, const char* what) {
        if (offset % 4) return fail("structure not 4-byte aligned", offset);
        // The offset is compared first, so the subtraction cannot wrap. With a size of 100, offset
        // 96 and 8 bytes are refused because only 4 remain.
        if (offset > m_size || bytes > m_size - offset) return fail(what, offset);
        m_claimed += bytes;
        if (m_claimed > m_size) return fail("structures overlap", offset);
        // An empty claim leaves no span. A field without values at offset 40 claims nothing at 48,
        // where the next structure may start; an empty span sorted after that structure would look
        // like an overlap.
        if (bytes) m_spans.push_back({static_cast<u32>(offset), static_cast<u32>(offset + bytes)});
        return true;
    }

    bool structure() {
        // These two words can be read before the header is claimed because LevelFile_Load has
        // already refused images shorter than the header.
        u32 count = m_view.be_u32(8);
        u32 table = m_view.be_u32(12);
        if (!claim(0, LFC_HEADER_SIZE, "header")) return false;
        // The product is formed in 64 bits: 0x15555556 records of 12 bytes would wrap to 8 in 32
        // bits and pass the check.
        if (!claim(table, static_cast<u64>(count) * LFC_RECORD_SIZE, "record table outside the file"))
            return false;
        for (u32 i = 0; i < count; i++) {
            u32 rec = table + i * LFC_RECORD_SIZE;
            u32 fields = m_view.be_u32(rec + 4);
            u32 fieldTable = m_view.be_u32(rec + 8);
            // The field table of an empty record is never read, but convert() still turns its
            // offset into an address, so the offset may reach the end of the file and no further.
            if (fields == 0) {
                if (fieldTable > m_size) return fail("field table outside the file", rec + 8);
                continue;
            }
            if (!claim(fieldTable, static_cast<u64>(fields) * 4, "field table outside the file"))
                return false;
            for (u32 j = 0; j < fields; j++) {
                u32 field = m_view.be_u32(fieldTable + j * 4);
                // The header is claimed before its value count is read, so the read at field + 4
                // stays inside the file.
                if (!claim(field, LFC_FIELD_HEADER_SIZE, "field outside the file")) return false;
                u32 values = m_view.be_u32(field + 4);
                // The field's header was claimed; its values follow it.
                if (!claim(static_cast<u64>(field) + LFC_FIELD_HEADER_SIZE, static_cast<u64>(values) * 4,
                           "field values outside the file"))
                    return false;
            }
        }
        // Once the spans are sorted by start, comparing neighbours is enough to find an overlap,
        // and string() can search them by halving.
        std::sort(m_spans.begin(), m_spans.end(),
                  [](const Span& a, const Span& b) { return a.start < b.start; });
        for (size_t k = 1; k < m_spans.size(); k++)
            if (m_spans[k].start < m_spans[k - 1].end) return fail("structures overlap", m_spans[k].start);
        return true;
    }

    // A string value: it starts outside every structure and ends, terminated, before the next one.
    bool string(u32 offset, u32 where) {
        if (offset >= m_size) return fail("string outside the file", where);
        // Finds the first span that ends after the offset; sorted spans that do not overlap also
        // have rising ends, which the search relies on. If that span starts at or before the
        // offset, the offset lies inside it.
        auto it = std::upper_bound(m_spans.begin(), m_spans.end(), offset,
                                   [](u32 v, const Span& s) { return v < s.end; });
        if (it != m_spans.end() && it->start <= offset) return fail("string inside a structure", where);
        // Gap k lies before span k, and the last gap follows every span. With spans [0,16),
        // [16,28) and [40,48), offset 30 falls in gap 2, which runs from 28 to 40.
        size_t gap = static_cast<size_t>(it - m_spans.begin());
        u32 limit = it != m_spans.end() ? it->start : m_size;
        // Sized at the first string, when the span list is complete; adding spans later would
        // shift the gap numbers.
        if (m_lastNul.empty()) m_lastNul.assign(m_spans.size() + 1, kUnknown);
        // Each gap is scanned once however many strings point into it, so many values sharing one
        // long gap do not repeat the work.
        if (m_lastNul[gap] == kUnknown) {
            u32 start = gap ? m_spans[gap - 1].end : 0;
            m_lastNul[gap] = kNone;
            // Here p is one past the byte examined, so the unsigned counter stops properly even
            // when the gap starts at 0.
            for (u32 p = limit; p > start; p--) {
                if (m_view.data()[p - 1] == 0) {
                    m_lastNul[gap] = p - 1;
                    break;
                }
            }
        }
        // A last NUL at or after the offset ends the string within its gap: with the NUL at 35,
        // offset 30 passes and 37 fails. kNone needs its own test because it is a large number
        // that would pass the comparison.
        if (m_lastNul[gap] == kNone || m_lastNul[gap] < offset) return fail("string not terminated", where);
        return true;
    }

    bool strings() {
        u32 count = m_view.be_u32(8);
        u32 table = m_view.be_u32(12);
        for (u32 i = 0; i < count; i++) {
            u32 rec = table + i * LFC_RECORD_SIZE;
            u32 fields = m_view.be_u32(rec + 4);
            u32 fieldTable = m_view.be_u32(rec + 8);
            for (u32 j = 0; j < fields; j++) {
                // No bounds are checked here, since structure() has claimed every table and field
                // this loop reaches; an empty record's unclaimed table is skipped as its field
                // count is 0.
                u32 field = m_view.be_u32(fieldTable + j * 4);
                if (!LFC_IsStringKind(m_view.be_u32(field))) continue;
                u32 values = m_view.be_u32(field + 4);
                for (u32 k = 0; k < values; k++) {
                    u32 where = field + LFC_FIELD_HEADER_SIZE + k * 4;
                    u32 v = m_view.be_u32(where);
                    // Zero stands for no string and is not looked up.
                    if (v && !string(v, where)) return false;
                }
            }
        }
        return true;
    }

private:
    static constexpr u32 kUnknown = 0xFFFFFFFFu;
    static constexpr u32 kNone = 0xFFFFFFFEu;

    ByteView m_view;
    u32 m_size;
    const char* m_label;
    // Total of the bytes claimed; limiting it to the file size also bounds the loops when many
    // table entries name the same field.
    u64 m_claimed = 0;
    std::vector<Span> m_spans;
    std::vector<u32> m_lastNul; // per gap between structures: the last NUL in it
};

// Converts a checked table in place: host-order words, offsets turned into addresses.
void convert(u8* image, LevelFileTable* out) {
    // Each word must be read as big-endian once, before it is overwritten, so the code keeps
    // counts and offsets in locals. The claims do not overlap, so no word is converted twice
    // through a shared structure.
    auto word = [image](u32 offset) { return load_be_u32(image + offset); };
    auto put = [image](u32 offset, u32 v) { std::memcpy(image + offset, &v, 4); };
    auto address = [image](u32 offset) { return ptr32<u8>(image + offset).word(); };

    u32 count = word(8);
    u32 table = word(12);
    put(0, word(0));
    put(4, word(4));
    put(8, count);
    put(12, address(table));
    for (u32 i = 0; i < count; i++) {
        u32 rec = table + i * LFC_RECORD_SIZE;
        u32 fields = word(rec + 4);
        u32 fieldTable = word(rec + 8);
        put(rec, word(rec));
        put(rec + 4, fields);
        put(rec + 8, address(fieldTable));
        for (u32 j = 0; j < fields; j++) {
            u32 field = word(fieldTable + j * 4);
            u32 kind = word(field);
            u32 values = word(field + 4);
            bool isString = LFC_IsStringKind(kind);
            for (u32 k = 0; k < values; k++) {
                u32 at = field + LFC_FIELD_HEADER_SIZE + k * 4;
                u32 v = word(at);
                // Zero stays zero, which GetString reads as no string. With the image at
                // 0x10000000, string offset 0x120 becomes 0x10000120, while a plain word only
                // changes its byte order.
                put(at, isString && v ? address(v) : v);
            }
            put(field, kind);
            put(field + 4, values);
            // The table entry is replaced last; its offset was taken into `field` above and still
            // led to the values.
            put(fieldTable + j * 4, address(field));
        }
    }
    out->begin = reinterpret_cast<LevelFileContentsStruct_*>(image + table);
    out->end = out->begin + count;
    out->count = static_cast<int>(count);
}

} // namespace

bool LevelFile_Load(void* image, u32 size, const char* label, LevelFileTable* out) {
    *out = LevelFileTable();
    if (!label) label = "levelfile.lfc";
    auto* bytes = static_cast<u8*>(image);
    Checker check(bytes, image ? size : 0, label);
    if (!image || size < LFC_HEADER_SIZE) return check.fail("shorter than its header", 0);
    if (reinterpret_cast<uintptr_t>(image) % 4) return check.fail("not 4-byte aligned in memory", 0);
    // The end address is the highest one the conversion can store, so testing it covers every
    // offset in the image.
    if (!ptr32<u8>::fits(bytes + size)) return check.fail("not in 32-bit addressable memory", 0);

    u32 version = load_be_u32(bytes);
    u32 checkWord = load_be_u32(bytes + 4);
    if (version != LFC_VERSION) {
        OSReport("Error: version check failed on level contents file\n");
        OSReport("       Engine is version %d.  File is version %d.\n", static_cast<int>(LFC_VERSION),
                 static_cast<int>(version));
    }
    if (checkWord != LFC_CHECKWORD) {
        OSReport("Error: checksum failed on level contents file\n");
        OSReport("       Engine checksum = %d.  File checksum = %d.\n", static_cast<int>(LFC_CHECKWORD),
                 static_cast<int>(checkWord));
        OSReport(
            "Use Toilet to generate a new tltheader for the engine or get a new definition.crd and reprocess "
            "your level\n");
    }
    // Both passes finish before convert() writes its first byte, which is what leaves a refused
    // image unchanged.
    if (!check.structure() || !check.strings()) return false;
    convert(bytes, out);
    return true;
}

// --- the loader's table -----------------------------------------------------------------------------

int TLT_Load_InitContent() {
    Toilet& t = g_toilet;
    // A table already converted for this archive is kept. It may lie inside the archive itself,
    // and a second conversion would take host-order words for big-endian ones.
    if (t.contents.begin && t.contentsSource == t.levelArchive) return 1;
    // The table is emptied before the copy is freed because its pointers may lead into that copy.
    // If loading then fails, readers find no records and the next call tries again.
    t.contents = LevelFileTable();
    if (t.contentsCopy) Pvx_free(t.contentsCopy);
    t.contentsCopy = nullptr;
    t.contentsSource = nullptr;

    int size = 0;
    void* file = TLT_LoadFileFromLevelBigFile(szTLT_LevelFile, &size);
    if (!file) {
        // Failure is reported through TLT_FailLoad; the return value is 1 on this path as on
        // success.
        TLT_FailLoad("ERROR: the level archive holds no %s; the level cannot be loaded\n", szTLT_LevelFile);
        return 1;
    }
    void* image = file;
    if (reinterpret_cast<uintptr_t>(file) % 4) {
        // Stored unaligned inside the archive: convert an aligned copy instead.
        image = Pvx_alloc(szTLT_LevelFile, size > 0 ? size : 1, 0x400);
        if (!image) {
            TLT_FailLoad("ERROR: no memory for %s\n", szTLT_LevelFile);
            return 1;
        }
        std::memcpy(image, file, static_cast<size_t>(size));
        // Recorded before validation so that the refusal below can free it; on success it must
        // live as long as the table.
        t.contentsCopy = image;
    }
    // Filled locally, so g_toilet.contents receives a table only after it has passed.
    LevelFileTable table;
    if (!LevelFile_Load(image, static_cast<u32>(size), szTLT_LevelFile, &table)) {
        if (t.contentsCopy) Pvx_free(t.contentsCopy);
        t.contentsCopy = nullptr;
        TLT_FailLoad("ERROR: %s refused; the level cannot be loaded\n", szTLT_LevelFile);
        return 1;
    }
    t.contents = table;
    t.contentsSource = t.levelArchive;
    return 1;
}

LevelFileTable TLT_GetContents() {
    return g_toilet.contents;
}

LevelFileContentsStruct_* TLT_FindNextResourceByType(int type, LevelFileContentsStruct_* record) {
    const LevelFileTable& c = g_toilet.contents;
    if (!c.begin) return nullptr;
    LevelFileContentsStruct_* p = c.begin;
    if (record) {
        // Only a record of this table moves the search on; anything else finds nothing.
        uintptr_t at = reinterpret_cast<uintptr_t>(record), begin = reinterpret_cast<uintptr_t>(c.begin);
        if (record < c.begin || record >= c.end || (at - begin) % sizeof(LevelFileContentsStruct_))
            return nullptr;
        p = record + 1;
    }
    // Matches come in table order, and passing each result back in walks through all records of
    // the type.
    for (; p < c.end; ++p)
        if (p->m_type == static_cast<u32>(type)) return p;
    return nullptr;
}

LevelFileContentsStruct_* TLT_FindNextResourceByTypeAndVal(int type, int field, u32 value,
                                                           LevelFileContentsStruct_* /*start*/) {
    for (LevelFileContentsStruct_* r = TLT_FindNextResourceByType(type, nullptr); r;
         r = TLT_FindNextResourceByType(type, r)) {
        const LevelFileFields_* f = r->GetField(field);
        // Only the field's first value is compared, and the first matching record in table order
        // wins.
        if (f && f->m_count > 0 && f->Values()[0] == value) return r;
    }
    return nullptr;
}

void TLT_InitResourceType(void (*function)(LevelFileContentsStruct_* record), int type) {
    if (!function) return;
    // The next record is looked up from r after the callback returns, so the callback may rewrite
    // values but must leave this table loaded.
    for (LevelFileContentsStruct_* r = TLT_FindNextResourceByType(type, nullptr); r;
         r = TLT_FindNextResourceByType(type, r))
        function(r);
}

void GetCompartmentNameFromIndex(int number, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    // Emptied first, so an unknown number or a missing name gives an empty string.
    buffer[0] = '\0';
    LevelFileContentsStruct_* r =
        TLT_FindNextResourceByTypeAndVal(TLT_RES_COMPARTMENT_NAME, 1, static_cast<u32>(number), nullptr);
    // No matching record leaves r null, which the reader accepts and answers with null.
    const char* name = TLT_GetFieldString(r, 0);
    // Cuts a long name to fit and always terminates it: a size of 8 keeps 7 characters.
    if (name) std::snprintf(buffer, static_cast<size_t>(size), "%s", name);
}
