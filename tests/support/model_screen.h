#pragma once
// For tests that link and draw model objects outside the game loop: the program's screen made
// current (the graphics device with its model types and render methods, a render context, a frame
// begun) for as long as a `ModelScreen` lives, and files placed in console memory as the level
// loader places them.

#include "platform/types.h"

#include <vector>

namespace shooter_test {

class ModelScreen {
public:
    ModelScreen();
    ~ModelScreen();
    ModelScreen(const ModelScreen&) = delete;
    ModelScreen& operator=(const ModelScreen&) = delete;
};

// A copy of `bytes` in console memory at an `alignment`-byte boundary, for as long as the object lives.
class PlacedBytes {
public:
    explicit PlacedBytes(const std::vector<u8>& bytes, size_t alignment = 128);
    PlacedBytes(const PlacedBytes&) = delete;
    PlacedBytes& operator=(const PlacedBytes&) = delete;
    u8* data() const { return m_data; }
    u32 size() const { return m_size; }

private:
    std::vector<u8> m_storage;
    u8* m_data = nullptr;
    u32 m_size = 0;
};

} // namespace shooter_test
