#pragma once
// Writes level contents tables ("levelfile.lfc", layout in source/system/levelfile.h) for tests,
// fuzz seeds and the sample disc.
//
// Layout written: the 16-byte header, the record table, then per record its field table and its
// fields, then every distinct string once, NUL-terminated; the file is padded to a multiple of 4.
// The writer lays out what it is told: hostile fixtures are made by patching the bytes it returns
// at the offsets it reports in `Layout`.

#include "source/system/levelfile.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tools::lfc {

// Kinds of plain fields as the tools label them; the engine reads every kind other than 0 and 4 as
// plain words, so the labels only make fixtures readable.
constexpr uint32_t KIND_INT = 1;
constexpr uint32_t KIND_FLOAT = 2;
constexpr uint32_t KIND_KEY = 3;

struct Field {
    uint32_t kind = KIND_INT;
    std::vector<uint32_t> values;                    // plain kinds; raw offsets of a string kind
    std::vector<std::optional<std::string>> strings; // string kinds (0, 4); nullopt is written as 0

    static Field Int(int32_t v) { return Ints({v}); }
    static Field Ints(const std::vector<int32_t>& v);
    static Field Float(float v) { return Floats({v}); }
    static Field Floats(const std::vector<float>& v);
    static Field Key(uint32_t v) { return Words(KIND_KEY, {v}); }
    static Field Byte(uint8_t v) { return Words(KIND_INT, {v}); }
    static Field Words(uint32_t kind, const std::vector<uint32_t>& v);
    static Field FileName(const std::string& s) { return Strings(LFC_KIND_FILENAME, {s}); }
    static Field Name(const std::string& s) { return Strings(LFC_KIND_NAME, {s}); }
    static Field Strings(uint32_t kind, const std::vector<std::optional<std::string>>& s);
};

struct Record {
    uint32_t type = 0;
    std::vector<Field> fields;
};

struct Options {
    uint32_t version = LFC_VERSION;
    uint32_t checkWord = LFC_CHECKWORD;
};

// Where `write` put things (byte offsets in the file).
struct Layout {
    uint32_t recordTable = 0;
    std::vector<uint32_t> fieldTables;         // per record
    std::vector<std::vector<uint32_t>> fields; // per record, per field
    std::map<std::string, uint32_t> strings;   // each distinct string
    uint32_t stringArea = 0;                   // first string
};

std::vector<uint8_t> write(const std::vector<Record>& records, const Options& options = {},
                           Layout* layout = nullptr);

// Sets field `field` of the first record of `type` in `records` to `value`, adding the record when
// there is none; fields it has to add before `field` are integers 0.
void set_field(std::vector<Record>& records, uint32_t type, int field, const Field& value);

} // namespace tools::lfc
