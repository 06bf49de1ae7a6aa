#pragma once
// Relocatable big-endian images for the animation library's fixtures: banks, their maps and
// skeleton records. Pointer words are written as offsets into the image and listed; placing the
// image in memory turns each listed word into the console address of its target, as the loader
// leaves a linked object. A word not listed stays as written (0 is a null pointer), which is how
// tests write an address that points elsewhere.

#include "platform/bytes.h"

#include <vector>

namespace tools::anim {

struct Image {
    std::vector<u8> bytes;
    std::vector<u32> pointers; // offsets of the pointer words

    // Copies the bytes to `dst` (which must lie below 4 GiB) and relocates the pointer words there.
    void PlaceAt(u8* dst) const;

    // Overwrites the word at `offset` with a raw value that is no pointer (not relocated).
    void SetRawWord(size_t offset, u32 value);
    // Makes the word at `offset` a pointer to image offset `target`.
    void SetPointer(size_t offset, u32 target);
};

// An image placed in memory, exactly its size (so that a read past its end is a read past the
// allocation): the bytes live in the engine allocator's arena, below 4 GiB.
class PlacedImage {
public:
    explicit PlacedImage(const Image& image);
    PlacedImage(const PlacedImage&) = delete;
    PlacedImage& operator=(const PlacedImage&) = delete;

    u8* data() { return m_bytes.data(); }
    const u8* data() const { return m_bytes.data(); }
    size_t size() const { return m_bytes.size(); }
    ByteView view() const { return ByteView(m_bytes.data(), m_bytes.size()); }
    // The console address of image offset `offset`.
    u32 address(size_t offset) const;

private:
    std::vector<u8> m_bytes;
};

// Builds an image front to back.
class ImageWriter {
public:
    ImageWriter() = default;
    // Goes on writing after the end of `image`, keeping its pointer words.
    explicit ImageWriter(const Image& image);

    ByteWriter& out() { return m_out; }
    size_t size() const { return m_out.size(); }
    void align(size_t alignment) { m_out.align(alignment); }

    // A pointer word to image offset `target` (which may be written later).
    void put_pointer(size_t target);
    void put_null() { m_out.put_be_u32(0); }
    // Turns the word at `at` into a pointer to `target`.
    void patch_pointer(size_t at, size_t target);

    Image take();

private:
    ByteWriter m_out;
    std::vector<u32> m_pointers;
};

} // namespace tools::anim
