#pragma once
// Writes user message tables (the ".str", ".off" and ".als" files of
// source/UserInterface/usermessagetable.h) from rows of {number, alias, text}: entry n holds the text
// of row n; numbers no row gives are empty texts. Used by the tests, the fuzz seeds and the sample
// disc (its prompt and subtitle tables, sample_messages.h).
//
// The alias file names one word per entry in entry order: a row's alias, or "-" for an entry
// without one (so the words keep their places). The strings file is padded with zeros to a multiple
// of 4 bytes (at least 4), which a reader ignores. The writer lays out what it is told: the hostile
// variants patch the files it makes.

#include <cstdint>
#include <string>
#include <vector>

namespace tools::usermsg {

struct Row {
    int number = 0;
    std::string alias; // empty: none
    std::string text;
};

struct Files {
    std::vector<uint8_t> strings, offsets, aliases;
};

// The three files of a table whose entries are 0 to the largest row number.
Files write(const std::vector<Row>& rows);

// Tables a reader must handle: refused whole (`refused`), or loaded (an over-long alias).
struct Hostile {
    std::string name;
    Files files;
    bool refused = true;
};
std::vector<Hostile> hostile_tables();

} // namespace tools::usermsg
