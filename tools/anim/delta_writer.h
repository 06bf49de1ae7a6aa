#pragma once
// Writer of the block-keyed delta-compressed maps (kinds 17 to 21), for the animation library's
// tests, fuzz seeds and benchmarks. The data arrives already quantised (`DeltaMapData`: the bytes
// of every key, row, physical record and constant); the writer lays it out as the form places it
// (lib/prismanim/deltadata.h: head, physical records, blocks padded to even, constant indices and
// values at their alignments), with its key-time and index tables in front of the map.
//
// `WriteDeltaBank` makes a bank of that one map placed last in the image, and can break any field
// the bank checks (`DeltaBreak`): a cut variant ends the image inside the part it names, so the
// check meets exactly that fault. Placed images must start at a 4-byte aligned address (the
// constant tables' alignment counts from the map's address).

#include "tools/anim/bank_writer.h"

#include <string>
#include <vector>

namespace PrismAnim {
struct DeltaFormat;
}

namespace tools::anim {

struct DeltaMapData {
    u16 kind = 0;
    u16 checksum = 0;
    u16 numFrames = 0;
    u8 keyShift = 0;           // as stored; the shift is its low 6 bits
    bool hasKeyTimes = false;  // a table of numFrames - 1 ticks, else a null word
    std::vector<u16> keyTimes; //
    std::vector<u16> indices;  // per element: its bone number, or its pose-array index
    std::vector<u8> physical;  // the elements' physical records
    // Per frame: a key of every element (the first frame of a block) or a row of every element.
    std::vector<std::vector<u8>> frames;
    std::vector<u16> constIndices;
    std::vector<u8> constValues; // the constant elements' keys or values

    const PrismAnim::DeltaFormat& Format() const;
};

// Image offsets of what `WriteDeltaMap` wrote (npos: not written).
struct DeltaMapOffsets {
    static constexpr size_t npos = ~size_t(0);
    size_t keyTimes = npos;
    size_t indices = npos;
    size_t map = 0;
    size_t physical = 0;
    size_t dataStart = 0;
    size_t dataEnd = 0;
    size_t constIndices = 0;
    size_t constValues = 0;
    size_t end = 0;
};

// The tables, then the map (4-aligned) with pointers to them.
DeltaMapOffsets WriteDeltaMap(ImageWriter& w, const DeltaMapData& data);

// Every field the bank checks, broken.
enum class DeltaBreak {
    None,
    NoFrames,           // numFrames 0
    KeyShift17,         // blocks of 2^17 frames
    KeyShift40,         // a shift that would overflow a 32-bit block size
    KeyTimesEqual,      // two equal ticks
    KeyTimesDecreasing, // the last tick before the one ahead of it
    KeyTimesOutside,    // the table's address outside the image
    IndicesOutside,     // the index table's address outside the image
    IndexPastPose,      // the first element's bone (or pose floats) past a pose
    ConstIndexPastPose, // the first constant element's, likewise
    PhysicalCut,        // the image ends inside the physical records
    BlocksCut,          // ... inside the blocks
    ConstIndicesCut,    // ... inside the constant indices
    ConstValuesCut,     // ... inside the constant values
};
extern const DeltaBreak kDeltaBreaks[13];
const char* DeltaBreakName(DeltaBreak broken);
// Whether the data has what the break needs (elements, constants, a table of two ticks or more).
bool DeltaBreakApplies(const DeltaMapData& data, DeltaBreak broken);
// The field the bank's refusal names.
std::string DeltaBreakField(const DeltaMapData& data, DeltaBreak broken);

struct DeltaBank {
    BankImage bank;
    DeltaMapOffsets map;
};

// A bank of one animation (id 1) whose map lies last in the image, broken as asked.
DeltaBank WriteDeltaBank(const DeltaMapData& data, DeltaBreak broken = DeltaBreak::None);

} // namespace tools::anim
