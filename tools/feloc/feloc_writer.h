#pragma once
// Writer of the front end's `.loc` string texts (the format is described at the top of
// source/FEEngine/felocalizer.h): used by the tests, the fuzz seeds and the sample disc. Host tool
// code; any thread.
//
// Printable ASCII (32-126) is written as itself with a backslash doubled; every other unit or
// byte as "\ddd\" with its decimal value. A text unit of 0 cannot be written (it would end the
// text where it is read) and is refused with std::invalid_argument.

#include "platform/types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools::feloc {

struct Label {
    std::string name;
    std::optional<std::string> platform; // "[PLATFORM]" line when present
    std::optional<std::string> comment;  // "[COMMENT]"
    std::optional<std::string> flags;    // "[FLAGS]"
    // One entry per language, in the text's language order: a text line when present.
    std::vector<std::optional<std::u16string>> texts;
};

struct LocText {
    std::vector<std::string> languages; // 7-bit names
    std::vector<Label> labels;
    std::string languagesLine = "Languages"; // the count follows after one space
    std::string newline = "\r\n";
};

// The escaped form of 16-bit text and of 8-bit text (bytes taken as 0-255).
std::string escape(std::u16string_view text);
std::string escape(std::string_view text);

// The text: header, language count and names, then each label with its notes and texts.
std::vector<u8> write(const LocText& text);

} // namespace tools::feloc
