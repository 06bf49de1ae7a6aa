#pragma once
// A whole file read in one call. The tests' own code compiles without optimisation, where reading
// through a stream iterator goes a byte at a time (seconds for a run's sound or a level's files).

#include <fstream>
#include <string>

namespace mainroad_test {

// Fills `bytes` (a std::string or a vector of bytes) with the file at `path`; false when it cannot
// be opened or read.
template <class Bytes>
bool ReadFileBytes(const std::string& path, Bytes* bytes) {
    bytes->clear();
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 0) return false;
    bytes->resize(size_t(size));
    in.seekg(0);
    return size == 0 || bool(in.read(reinterpret_cast<char*>(bytes->data()), size));
}

} // namespace mainroad_test
