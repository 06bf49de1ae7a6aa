#pragma once
// A small family of restorable classes and the writer of their images, for the serializer's tests,
// fuzz target and benchmarks. They exercise what the game's classes use: pointer fields to other
// records (shared, cyclic), a derived class, strings and word tables in blocks, raw pointers into
// the middle of records, and a record whose size depends on a count it holds.
//
// Image: an 8-byte header (word 0: offset of the root record; word 4: 1 when the graph must be
// acyclic), then the records. Record layouts, big-endian, offsets from the record's start:
//
//   Sample::Node (24 bytes)  0 class word; 4 u32 value; 8 offset of `left`; 12 offset of `right`
//                            (both records of any sample class, 0 = none); 16 offset of the name
//                            (a block of length + 1 bytes rounded up to 4, NUL-terminated);
//                            20 u32 name length (without the NUL)
//   Sample::Leaf (32 bytes)  a Node, then 24 u32 count; 28 offset of `count` u32 words (a block of
//                            its own, or a place inside a record already restored)
//   Sample::List (8 + 4 n)   0 class word; 4 u32 n; 8 n offsets of records of any sample class

#include "source/system/serialize.h"
#include "tools/serialimage/serial_image.h"

#include <string>
#include <vector>

namespace tools::serialimage {

class SampleNode : public Serializable {
public:
    static constexpr u32 kSize = 24;
    explicit SampleNode(const NoInit& init);
    void Serialize(Serialize::Any& s) override;
    unsigned SizeOf() const override { return kSize; }
    const char* ClassName() const override { return "Sample::Node"; }

    u32 value = 0;
    Serializable* left = nullptr;
    Serializable* right = nullptr;
    const char* name = nullptr; // inside the image
    u32 nameLength = 0;
};

class SampleLeaf : public SampleNode {
public:
    static constexpr u32 kSize = 32;
    explicit SampleLeaf(const NoInit& init) : SampleNode(init) {}
    void Serialize(Serialize::Any& s) override;
    unsigned SizeOf() const override { return kSize; }
    const char* ClassName() const override { return "Sample::Leaf"; }

    u32 count = 0;
    const u8* table = nullptr; // `count` big-endian words inside the image

    u32 word(u32 i) const;
};

class SampleList : public Serializable {
public:
    explicit SampleList(const NoInit& init);
    void Serialize(Serialize::Any& s) override;
    // 8 + 4 n in 32-bit arithmetic, as the record states it (a huge n wraps).
    unsigned SizeOf() const override;
    const char* ClassName() const override { return "Sample::List"; }

    u32 count = 0;
    Serializable** items = nullptr; // graph storage
};

// How many sample objects have been made from records (their NoInit constructors).
extern unsigned g_sampleRestoreCount;

struct SampleResult {
    bool ok = false;
    std::string error;
    Serializable* root = nullptr;
};

// Restores an image written in the sample layout (the header's acyclic flag applied).
SampleResult restore_sample(std::vector<u8>& image, Serialize::Graph& graph);

// Writes sample images. Returns offsets; fields are filled with the set_* calls.
class SampleWriter {
public:
    SampleWriter();
    u32 node(u32 value, const std::string& name = "");
    u32 leaf(u32 value, const std::vector<u32>& words, const std::string& name = "");
    u32 list(const std::vector<u32>& items);
    void set_left(u32 node, u32 target);
    void set_right(u32 node, u32 target);
    void set_root(u32 target);
    void set_acyclic(bool acyclic);

    // The underlying writer, for hostile patches.
    Writer& raw() { return m_writer; }
    std::vector<u8> take() { return m_writer.take(); }

private:
    Writer m_writer;
};

// A few images covering the features above, for fuzz seeds and benchmarks.
std::vector<std::vector<u8>> sample_seed_images();

} // namespace tools::serialimage
