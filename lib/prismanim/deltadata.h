#pragma once
// Block-keyed delta-compressed animation data: the memory maps of kinds 17 to 21 (`DeltaQ`,
// `DeltaQFast`, `DeltaSingleQ` hold bone rotations; `DeltaF3`, `DeltaF1` float triples and single
// floats), what they share, and the check every such map passes when its bank is constructed.
//
// A map holds E elements (bones or channels) over `numFrames` frames. Frames are grouped in
// blocks of 2^s frames (s = the low 6 bits of `keyShift`); the first frame of a block is a key of
// K bytes per element, each further frame k a row of D bytes per element holding the change from
// frame k - 1. A full block is E x (K + D x (2^s - 1)) bytes rounded up to even; a last partial
// block of r frames is a key and r - 1 rows, unpadded. Constant elements (all forms but
// `DeltaSingleQ`) follow the blocks. `DeltaFormat` describes each form once: the bank's check, the
// evaluators and the writer in tools/anim all derive offsets and sizes from it.
//
// Frames lie at ticks 0, 1, 2, ... or, with a key-time table of `numFrames` - 1 big-endian u16
// ticks, frame 0 at tick 0 and frame f at keyTimes[f - 1]. A time is turned into a frame and a
// fraction toward the next frame by `FindDeltaFrame`; an evaluator moves its cached decoded frame
// to the frame asked for with `WalkDeltaBlock`.
//
// The bank refuses (with a message naming the field) a map with no frames, a shift above 16, a
// key-time table that is not strictly increasing, a bone or pose index past a pose, or any table,
// record, block or constant that does not lie inside the image. Everything here that reads a map
// in place (`DeltaMapView`) trusts a map that check accepted. Main thread.

#include "lib/prismanim/fnanim.h"
#include "platform/bytes.h"

namespace PrismAnim {

class MapCheck;

// Dequantisation constants, the single-precision values of the quotients.
constexpr float kUnit16 = 2.0f / 65535.0f; // signed units (u x this - 1) and unit ranges (u x this)
constexpr float kUnit15 = 2.0f / 32767.0f;
constexpr float kUnit12 = 2.0f / 4095.0f;
constexpr float kUnit8 = 2.0f / 255.0f;
constexpr float kStep6 = 1.0f / 63.0f;
constexpr float kStep7 = 1.0f / 127.0f;
constexpr float kStep8 = 1.0f / 255.0f;
constexpr float kStep4 = 1.0f / 15.0f;
constexpr float kStep16 = 1.0f / 65535.0f;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kAngle16 = float(2.0 * 3.14159265358979323846 / 65535.0);

// The largest shift a map may use: 2^16 frames hold any 16-bit frame count.
constexpr u32 kMaxDeltaShift = 16;

// One form's layout, field by field.
struct DeltaFormat {
    u16 kind;
    u8 headBytes;       // the physical records start here
    u8 physicalBytes;   // per element
    u8 keyBytes;        // K, per element
    u8 rowBytes;        // D, per element
    u8 constValueBytes; // per constant element; 0: the form has none
    u8 indexBytes;      // 1: bone numbers; 2: pose-array indices
    u8 width;           // pose floats an element writes
    bool floatForm;     // constants aligned as the float forms place them; 16-bit length
    // Head field offsets; numConstAt 0 when the form has none.
    u8 numFramesAt, numElementsAt, numElementsBytes, numConstAt, keyTimesAt, indicesAt, keyShiftAt;
    // Field names in messages.
    const char* indicesName;
    const char* constIndicesName;
    const char* constValuesName;
};

// The form of kinds 17 to 21, or null.
const DeltaFormat* GetDeltaFormat(int kind);

// The head of a map, as stored.
struct DeltaHead {
    u32 numFrames = 0;
    u32 numElements = 0;
    u32 numConst = 0;
    u32 keyShift = 0; // the byte as stored
    u32 shift = 0;    // its low 6 bits
    u32 keyTimes = 0; // address word, 0 for none
    u32 indices = 0;  // address word
};

// Reads the head from the start of `map`; a head that runs past the view reads as zeros past it
// and fails the view.
DeltaHead ReadDeltaHead(const DeltaFormat& format, const ByteView& map);

// Where everything of a map lies, in bytes from the map's start. Only for shifts up to
// kMaxDeltaShift; sizes are 64-bit so no count can overflow them.
struct DeltaLayout {
    u64 physical = 0;
    u64 dataStart = 0;
    u64 blockBytes = 0;   // a full block, padded to even
    u64 keyStride = 0;    // E x K
    u64 rowStride = 0;    // E x D
    u32 fullBlocks = 0;
    u32 partialFrames = 0;
    u64 dataEnd = 0;      // the end of the last block
    u64 constIndices = 0; // the constant elements' indices
    u64 constValues = 0;  // their values
    u64 end = 0;          // one past the last byte the map needs
};

// Alignment of the constant tables counts from the map's address `mapAddress`. False for a
// shift past kMaxDeltaShift.
bool ComputeDeltaLayout(const DeltaFormat& format, const DeltaHead& head, u64 mapAddress, DeltaLayout& out);

// The check of kinds 17 to 21 in the bank pass (animkinds.h).
bool CheckDeltaMap(MapCheck& check);

// A key-time table at `word` of `entries` big-endian u16 ticks, inside the image and strictly
// increasing; a null word is refused unless `nullable` or there are no entries.
bool CheckKeyTimes(MapCheck& check, u32 word, u32 entries, bool nullable = true);

// The length in ticks: `numFrames`, or the last key time + 1 (a 16-bit sum for the float forms).
// A table with one frame has no entries: the length is then 1.
float GetDeltaLength(const DeltaFormat& format, u32 numFrames, const u8* keyTimes);

// A time turned into a frame: `frame`, and whether to interpolate toward frame + 1 by `frac`.
struct DeltaTime {
    int frame;
    float frac;
    bool interpolate;
};

// Frame lookup. Without a table frame = the time truncated, at most the last frame; with one, the
// last frame whose tick is at or before the time, searched from the cached frame `cached` (-1
// for none) so that playback near it costs a comparison or two. A time on a frame's tick, and
// any time at or past the last frame, gives that frame without interpolation. Time 0 is looked up
// like any other: a table whose first tick is 0 gives frame 1 there. Negative times and NaN give
// frame 0 exactly.
DeltaTime FindDeltaFrame(float t, u32 numFrames, const u8* keyTimes, int cached);

// Keys and rows of the block data, for an accepted map.
struct DeltaBlocks {
    const u8* dataStart = nullptr;
    size_t blockBytes = 0;
    size_t keyStride = 0;
    size_t rowStride = 0;

    const u8* Key(int block) const { return dataStart + size_t(block) * blockBytes; }
    // Row `row` (0-based: row r leads from frame r to frame r + 1 of the block).
    const u8* Row(int block, int row) const { return Key(block) + keyStride + size_t(row) * rowStride; }
};

// An accepted map, bound in place.
struct DeltaMapView {
    const DeltaFormat* format = nullptr;
    const u8* keyTimes = nullptr; // big-endian u16 ticks, or null
    const u8* indices = nullptr;  // bone numbers or big-endian u16 pose indices
    const u8* physical = nullptr;
    DeltaBlocks blocks;
    const u8* constIndices = nullptr;
    const u8* constValues = nullptr;
    u32 numFrames = 0;
    u32 numElements = 0;
    u32 numConst = 0;
    u32 shift = 0;

    // Binds `map` if it is of the form's kind and a live bank accepted it; false otherwise (and
    // the view stays empty).
    bool Bind(const DeltaFormat& form, const AnimMemoryMap* map);
    bool Bound() const { return format != nullptr; }
    float Length() const { return GetDeltaLength(*format, numFrames, keyTimes); }
};

// The rotation forms with constant bones, as maps of a bank that accepted them: where their
// constant bone numbers lie (right after the last block) and their constant keys (the next even
// address). Laid over the map in place, like `AnimMemoryMap`; `From` answers null for a map of
// another kind or one no live bank accepted.
class DeltaConstBones : public AnimMemoryMap {
public:
    const u8* GetConstBoneIdx() const;
    const u8* GetConstPhysical() const;
};

class DeltaQ : public DeltaConstBones {
public:
    static const DeltaQ* From(const AnimMemoryMap* map);
};

class DeltaQFast : public DeltaConstBones {
public:
    static const DeltaQFast* From(const AnimMemoryMap* map);
};

// How many block keys and rows the evaluators decoded (a key or a row of all elements counts
// once), for tests and benchmarks.
struct DeltaDecodeCounts {
    u64 keys = 0;
    u64 rows = 0;
};
extern DeltaDecodeCounts gDeltaDecodeCounts;

// The block walk: moves a cache holding frame `from` (-1: nothing) to frame `to`. The key of
// `to`'s block is decoded afresh when nothing is cached, the block changes, `to` lies before
// `from` without `reverse`, or `to` is the block's first frame and `reloadOnFirst`; then rows are
// added forward up to `to` or, stepping back, subtracted. The cache provides
// `Key(block)`, `AddRows(block, first, end)` (rows first .. end - 1 in order) and
// `SubRows(block, first, end)` (rows first - 1 down to end). Answers whether rows were applied.
template <typename Cache>
inline bool WalkDeltaBlock(int from, int to, u32 shift, bool reloadOnFirst, bool reverse, Cache& cache) {
    const int mask = (1 << shift) - 1;
    const int block = to >> shift;
    const int v = to & mask;
    int u = from & mask;
    if (from < 0 || (from >> shift) != block || (to < from && !reverse) || (v == 0 && reloadOnFirst)) {
        cache.Key(block);
        ++gDeltaDecodeCounts.keys;
        u = 0;
    }
    if (u < v) {
        cache.AddRows(block, u, v);
        gDeltaDecodeCounts.rows += u64(v - u);
        return true;
    }
    if (u > v) {
        cache.SubRows(block, u, v);
        gDeltaDecodeCounts.rows += u64(u - v);
        return true;
    }
    return false;
}

// What every block-keyed delta channel shares: the map bound in place (`SetAnimMemoryMap` binds
// an accepted map of the channel's kind, anything else leaves it unbound), the length, `Eval` as
// an unmasked `EvalSQT`, and the bones it animates (each element's bone number, or its pose index
// / 12, last element first; constant elements are not reported). Unbound, they answer false.
class FnDeltaBlockMap : public FnAnimMemoryMap {
public:
    void Eval(float, float t, float* out) override { EvalSQT(t, out, nullptr); }
    bool GetLength(float& length) const override;
    bool GetAnimatedBones(BoneMask* mask, int& count, int& lowest, int& highest) override {
        return CollectAnimatedBones(mask, count, lowest, highest);
    }
    bool GetAnimatedBonesAux(BoneMask* mask, int& count, int& lowest, int& highest) override;
    void SetAnimMemoryMap(const AnimMemoryMap* map) override;

protected:
    explicit FnDeltaBlockMap(AnimTypeId::Type type) : FnAnimMemoryMap(type) {}

    DeltaMapView mView;
};

// Buffers of the delta channels, from the current memory manager's size classes (not cleared).
// Null, with a message naming `what`, when the manager refuses them.
void* NewDeltaBuffer(u32 bytes, const char* what);
void FreeDeltaBuffer(void* buffer);

// Whether frame + 1 lies in frame's block.
inline bool NextInBlock(int frame, u32 shift) {
    return ((frame + 1) >> shift) == (frame >> shift);
}

} // namespace PrismAnim
