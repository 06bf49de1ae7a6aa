#pragma once
// Counting what a test's captured text (reports, journals) says.

#include <cstddef>
#include <string>

namespace console_test {

// How many times `what` stands in `text` (overlapping places count).
inline size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace console_test
