#pragma once
// For the fuzz targets that load level property data: the property loader knows the image it patched
// last by its address and its bytes, and takes an image equal to it at that address as patched,
// without validating it again. The fuzzer can rebuild such an image (it learns the patched words from
// the loader's comparison) and the script host can put it where the last one lay, so for that input
// "the load refuses exactly what validation refuses" does not hold. A target remembers what each
// accepted input left and asks before it compares.

#include <cstdint>
#include <utility>
#include <vector>

namespace fuzz {

class LastPatchedImage {
public:
    // True when `bytes`, lying at `at`, repeat the image the last accepted input left there.
    bool Repeats(const uint8_t* at, const std::vector<uint8_t>& bytes) const {
        return at == m_at && bytes == m_bytes;
    }
    // The image an accepted input left at `at`, as it is when the target is done with it.
    void Remember(const uint8_t* at, std::vector<uint8_t> bytes) {
        m_at = at;
        m_bytes = std::move(bytes);
    }

private:
    const uint8_t* m_at = nullptr;
    std::vector<uint8_t> m_bytes;
};

} // namespace fuzz
