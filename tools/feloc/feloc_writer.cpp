// Writer of `.loc` string texts.

#include "tools/feloc/feloc_writer.h"

#include <stdexcept>

namespace tools::feloc {

namespace {

// The backslash (92) lies inside the printable range, so it must be tested first or it would go
// out single and read as the start of an escape. Numbers carry no padding, since the closing
// backslash ends them: 10 becomes "\10\" and 233 becomes "\233\".
void put_unit(std::string& out, unsigned unit) {
    if (unit == 0) throw std::invalid_argument(".loc text with a unit of 0");
    if (unit == '\\')
        out += "\\\\";
    else if (unit >= 32 && unit <= 126)
        out += static_cast<char>(unit);
    else
        out += "\\" + std::to_string(unit) + "\\";
}

} // namespace

std::string escape(std::u16string_view text) {
    std::string out;
    for (char16_t unit : text)
        put_unit(out, unit);
    return out;
}

std::string escape(std::string_view text) {
    std::string out;
    // Where char is signed, byte 0xE9 is negative and would widen to a huge unit; going through
    // unsigned char keeps it 233.
    for (char byte : text)
        put_unit(out, static_cast<unsigned char>(byte));
    return out;
}

std::vector<u8> write(const LocText& text) {
    std::string out;
    auto line = [&](const std::string& s) { out += s + text.newline; };
    line("[HEADER]");
    line(text.languagesLine + " " + std::to_string(text.languages.size()));
    for (const std::string& language : text.languages)
        line(escape(language));
    for (const Label& label : text.labels) {
        line("[LABEL] " + escape(label.name));
        if (label.platform) line("[PLATFORM] " + escape(*label.platform));
        if (label.comment) line("[COMMENT] " + escape(*label.comment));
        if (label.flags) line("[FLAGS] " + escape(*label.flags));
        // The loop below indexes `languages` by text position, so extra texts would read past its
        // end. Fewer texts are fine: the remaining languages get no line.
        if (label.texts.size() > text.languages.size())
            throw std::invalid_argument(".loc label with more texts than languages");
        for (size_t i = 0; i < label.texts.size(); ++i)
            if (label.texts[i]) line("[" + text.languages[i] + "] " + escape(*label.texts[i]));
    }
    return std::vector<u8>(out.begin(), out.end());
}

} // namespace tools::feloc
