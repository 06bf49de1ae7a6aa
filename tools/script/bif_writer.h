#pragma once
// Writes the bif data file of a level (layout in source/ai_script/bsstruct.h): the rows that bind
// the BIFNCALL row indexes of script code to the engine's built-ins by the CRC-32 of their
// upper-case names. Little-endian. Host tool code.

#include "source/ai_script/bsstruct.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tools::script {

struct BifRow {
    std::string name; // the built-in's script name (any case)
    int16_t pop = 0;  // P: words the call removes from the stack
    int16_t args = 0; // A: words from the stack top to the word below the first argument
    bool operator==(const BifRow&) const = default;
};

// The rows a level's code calls, in row order.
class BifTable {
public:
    // The row of that name (compared ignoring case), appended when absent.
    uint16_t row(const std::string& name, int16_t pop, int16_t args);
    // The counts of the row of that name replaced (a level whose program reads more arguments than
    // the row was first written with); nothing when absent.
    void set_counts(const std::string& name, int16_t pop, int16_t args);
    const std::vector<BifRow>& rows() const { return m_rows; }

private:
    std::vector<BifRow> m_rows;
};

struct BifOptions {
    int32_t version = BS_BIF_VERSION;
    int32_t checkWord = BS_BIF_CHECK_WORD;
    uint32_t rowOffset = BS_BIF_HEADER_SIZE; // where the rows start
    int32_t countDelta = 0;                  // added to the stored row count (broken files)
};

// CRC-32 of the name in upper case: the key a row stores.
uint32_t bif_name_crc(const std::string& name);
std::vector<uint8_t> write_bif(const std::vector<BifRow>& rows, const BifOptions& options = {});

// Files the binding must refuse (it binds no rows): each wrong in one checked field, with a piece of
// the refusal message. Built over `rows` (at least one).
struct BrokenBif {
    std::string what;
    std::vector<uint8_t> bytes;
    std::string message;
};
std::vector<BrokenBif> broken_bifs(const std::vector<BifRow>& rows);

} // namespace tools::script
