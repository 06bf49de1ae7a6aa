// Subtitle tables and their string files.

#include "tools/mad/subtitle_writer.h"

#include "tools/locale/locale_writer.h"

namespace tools::mad {

// Joins each line's cells with tabs and adds the table's line end, giving the text that
// subtitle_file passes on byte for byte. subtitle_strings shares none of this: it hands its
// strings to the locale writer as a database of one language.
std::string subtitle_text(const SubtitleTable& table) {
    std::string text;
    auto line = [&](const std::vector<std::string>& cells, bool last) {
        for (size_t i = 0; i < cells.size(); i++) {
            if (i > 0) text += '\t';
            text += cells[i];
        }
        if (!last || table.lastLineEnd) text += table.lineEnd;
    };
    // With no rows the header is the last line, so `lastLineEnd` applies to it.
    line(table.columns, table.rows.empty());
    for (size_t r = 0; r < table.rows.size(); r++)
        line(table.rows[r], r + 1 == table.rows.size());
    return text;
}

std::vector<u8> subtitle_file(const SubtitleTable& table) {
    const std::string text = subtitle_text(table);
    return std::vector<u8>(text.begin(), text.end());
}

std::vector<u8> subtitle_strings(const std::vector<std::u16string>& strings) {
    tools::locale::Database db;
    db.languages = {strings};
    return tools::locale::write(db);
}

} // namespace tools::mad
