#pragma once
// What a program run leaves behind, read back by the main-road tests: whole files, digest files
// (--frame-digests, "NNNNNN DIGEST" a line) and WAV files (--audio wav:FILE, 16-bit PCM).

#include "platform/types.h"
#include "tests/mainroad/file_bytes.h"
#include "tests/mainroad/wav_file.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace mainroad_test {

inline std::string ReadWholeFile(const std::string& path, bool* found) {
    std::string text;
    *found = ReadFileBytes(path, &text);
    return text;
}

// The lines of a file (a digest file's, say).
inline std::vector<std::string> ReadLines(const std::string& path, bool* found) {
    std::istringstream in(ReadWholeFile(path, found));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace mainroad_test
