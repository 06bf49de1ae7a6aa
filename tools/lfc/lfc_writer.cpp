// Level contents table writer: header, record table, field tables and fields, string area.

#include "tools/lfc/lfc_writer.h"

#include "platform/bytes.h"

#include <algorithm>
#include <bit>

namespace tools::lfc {

// Signed values are stored as their two's complement bit pattern, so -1 becomes 0xFFFFFFFF.
// `write` then treats every plain field as unsigned words, whatever its kind.
Field Field::Ints(const std::vector<int32_t>& v) {
    Field f;
    f.kind = KIND_INT;
    for (int32_t x : v)
        f.values.push_back(static_cast<uint32_t>(x));
    return f;
}

// Keeps the IEEE bits instead of converting the number: 1.0f is stored as 0x3F800000, not as 1.
Field Field::Floats(const std::vector<float>& v) {
    Field f;
    f.kind = KIND_FLOAT;
    for (float x : v)
        f.values.push_back(std::bit_cast<uint32_t>(x));
    return f;
}

// With a string kind this fills `values` and leaves `strings` empty, which is how a caller puts
// chosen offsets into a string field.
Field Field::Words(uint32_t kind, const std::vector<uint32_t>& v) {
    Field f;
    f.kind = kind;
    f.values = v;
    return f;
}

Field Field::Strings(uint32_t kind, const std::vector<std::optional<std::string>>& s) {
    Field f;
    f.kind = kind;
    f.strings = s;
    return f;
}

namespace {

// A string-kind field made of strings; one made of raw words (`Field::Words`) writes them as given.
bool writes_strings(const Field& f) {
    // When a string-kind field has both lists filled, `strings` wins; when both are empty it
    // counts as a string field with count 0.
    return LFC_IsStringKind(f.kind) && (!f.strings.empty() || f.values.empty());
}

} // namespace

// Works in two passes: the first assigns every offset in `l`, the second emits the bytes in that
// same order. Nothing is patched afterwards, so a change to what one pass covers must be matched
// in the other.
std::vector<uint8_t> write(const std::vector<Record>& records, const Options& options, Layout* layout) {
    Layout l;
    // Structures first: their sizes fix every offset before any string is placed.
    uint32_t at = LFC_HEADER_SIZE;
    l.recordTable = at;
    at += static_cast<uint32_t>(records.size()) * LFC_RECORD_SIZE;
    for (const Record& r : records) {
        l.fieldTables.push_back(at);
        at += static_cast<uint32_t>(r.fields.size()) * 4;
        std::vector<uint32_t> offsets;
        for (const Field& f : r.fields) {
            offsets.push_back(at);
            size_t count = writes_strings(f) ? f.strings.size() : f.values.size();
            // Each value or string reference takes one 4-byte word after the field header, so a
            // field with three values adds 12 bytes to it.
            at += LFC_FIELD_HEADER_SIZE + static_cast<uint32_t>(count) * 4;
        }
        l.fields.push_back(std::move(offsets));
    }
    l.stringArea = at;
    for (const Record& r : records)
        for (const Field& f : r.fields)
            if (writes_strings(f))
                for (const auto& s : f.strings)
                    if (s && !l.strings.count(*s)) {
                        // The first use of a string fixes its offset and later uses share it. An
                        // empty string still gets an offset and one byte for its NUL, unlike
                        // nullopt, which is written as 0.
                        l.strings[*s] = at;
                        at += static_cast<uint32_t>(s->size()) + 1;
                    }

    ByteWriter w;
    w.put_be_u32(options.version);
    w.put_be_u32(options.checkWord);
    w.put_be_u32(static_cast<uint32_t>(records.size()));
    w.put_be_u32(l.recordTable);
    for (size_t i = 0; i < records.size(); i++) {
        w.put_be_u32(records[i].type);
        w.put_be_u32(static_cast<uint32_t>(records[i].fields.size()));
        w.put_be_u32(l.fieldTables[i]);
    }
    for (size_t i = 0; i < records.size(); i++) {
        for (uint32_t offset : l.fields[i])
            w.put_be_u32(offset);
        for (const Field& f : records[i].fields) {
            w.put_be_u32(f.kind);
            if (writes_strings(f)) {
                w.put_be_u32(static_cast<uint32_t>(f.strings.size()));
                for (const auto& s : f.strings)
                    w.put_be_u32(s ? l.strings.at(*s) : 0);
            } else {
                w.put_be_u32(static_cast<uint32_t>(f.values.size()));
                for (uint32_t v : f.values)
                    w.put_be_u32(v);
            }
        }
    }
    // Strings in the order of their offsets.
    std::vector<std::pair<uint32_t, const std::string*>> ordered;
    for (const auto& [s, offset] : l.strings)
        ordered.push_back({offset, &s});
    // The map iterates alphabetically, while offsets were handed out by first use, so the strings
    // must be sorted by offset to land where the fields point.
    std::sort(ordered.begin(), ordered.end());
    for (const auto& [offset, s] : ordered)
        w.put_cstr(s->c_str());
    w.align(4);
    // Moved only now because the loops above still read `l`, and `ordered` points at its keys.
    if (layout) *layout = std::move(l);
    return w.take();
}

void set_field(std::vector<Record>& records, uint32_t type, int field, const Field& value) {
    // A negative index leaves `records` untouched; this has to come before the casts to size_t
    // below.
    if (field < 0) return;
    Record* record = nullptr;
    for (Record& r : records)
        if (r.type == type) {
            record = &r;
            break;
        }
    if (!record) {
        records.push_back(Record{type, {}});
        // Taken after push_back, which may move the vector's elements.
        record = &records.back();
    }
    // Setting field 3 of a record with one field grows it to four: 1 and 2 stay integer 0, and 3
    // is overwritten below.
    if (record->fields.size() <= static_cast<size_t>(field))
        record->fields.resize(static_cast<size_t>(field) + 1, Field::Int(0));
    record->fields[static_cast<size_t>(field)] = value;
}

} // namespace tools::lfc
