#pragma once
// Writes BIG archives in any of the three header forms, with or without the trailer, for tests,
// fuzz seeds, benchmarks and the sample disc. The layout follows lib/system/big.h.
//
// The writer lays out what it is told and checks only what it cannot write at all (a number that
// does not fit its field): hostile fixtures are made by patching the bytes it returns.

#include "lib/system/big.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tools::big {

struct Entry {
    std::string name;
    std::vector<uint8_t> data;
};

struct Options {
    int form = BIG_FORM_BIGF; // 1, 2 or 3
    int width = 4;            // form 3: width of the offset fields, 1 to 9
    bool trailer = false;
    char trailerLetter = 'L';
    int trailerNumber = 0; // 0 to 999, written as three digits
    uint32_t stamp = 0;
    uint32_t align = 1;     // each entry's data starts on a multiple of this (1 = packed)
    uint32_t headerPad = 0; // zero bytes added to the header after the directory
};

// Offset of the header fields and of each entry's data, as laid out by `write`.
struct Layout {
    uint32_t headerSize = 0;
    std::vector<uint32_t> offsets;
};

// Builds the archive. Throws std::invalid_argument when a value does not fit its field (an offset,
// a size or the header size of form 1, a width outside 1 to 9, a trailer number above 999).
std::vector<uint8_t> write(const std::vector<Entry>& entries, const Options& options = {},
                           Layout* layout = nullptr);

// Writes the archive to a file; false when the file cannot be written.
bool write_file(const std::string& path, const std::vector<Entry>& entries, const Options& options = {});

// Hostile variants of a form-2 archive as `write` lays it out (one entry or more), for the refusal
// tests of the readers that mount or load archives.
enum class Damage {
    CutInHalf,          // the file ends halfway: entries past the cut
    CountTooLarge,      // an entry count the directory cannot hold
    HeaderPastTheEnd,   // a header size larger than the file
    FirstOffsetPastEnd, // the first entry starts past the file's end
    FirstSizePastEnd,   // the first entry's bytes run far past the file's end
};
void damage(std::vector<uint8_t>& archive, Damage how);

} // namespace tools::big
