#pragma once
// Writes movie subtitle tables (the text format in source/shell/rcmp/subtitles.h) and the string
// files their rows name (tools/locale): for tests, fuzz seeds and the sample disc.

#include "platform/types.h"

#include <string>
#include <vector>

namespace tools::mad {

struct SubtitleTable {
    std::vector<std::string> columns;           // the header's cells
    std::vector<std::vector<std::string>> rows; // each row's cells, in column order
    std::string lineEnd = "\n";                 // "\r\n" for carriage returns
    bool lastLineEnd = true;                    // end the last row with a line end
};

// The table's text: cells joined by tabs, lines by `lineEnd`.
std::string subtitle_text(const SubtitleTable& table);
std::vector<u8> subtitle_file(const SubtitleTable& table);

// A string file of one language holding `strings` (string i is id i).
std::vector<u8> subtitle_strings(const std::vector<std::u16string>& strings);

} // namespace tools::mad
