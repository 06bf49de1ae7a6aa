// Delta-compressed maps: the forms, their layout, the check of the bank pass, frame lookup and
// the length rule.

#include "lib/prismanim/deltadata.h"

#include "lib/prismanim/animbank.h"
#include "lib/prismanim/animkinds.h"
#include "lib/prismanim/animprint.h"
#include "lib/prismanim/memorypool.h"


namespace PrismAnim {

// Turns the head of a delta-compressed map into offsets, sizes and pointers, driven by one table
// row per form. The bank's check, the constant-table accessors and the view binding all go through
// `ReadDeltaHead` and then `ComputeDeltaLayout`, so what was checked is what is later read.
// `CheckDeltaMap` has to accept a map first, because the readers after it do no bounds tests of
// their own. A channel binds its view in `SetAnimMemoryMap`, and its length and bone queries
// answer from that view. The decode counters are plain globals shared by every channel.
DeltaDecodeCounts gDeltaDecodeCounts;

namespace {

// clang-format off
constexpr DeltaFormat kFormats[] = {
    // kind head phys K D const idx width float  frames elems n const times idx shift
    {AnimTypeId::DeltaQ,       18, 12, 6, 3, 6, 1, 4, false, 4, 6, 1, 7, 8, 12, 16,
     "boneIndices", "constBoneIndices", "constKeys"},
    {AnimTypeId::DeltaQFast,   18, 16, 6, 3, 6, 1, 4, false, 4, 6, 1, 7, 8, 12, 16,
     "boneIndices", "constBoneIndices", "constKeys"},
    {AnimTypeId::DeltaSingleQ, 16, 14, 2, 1, 0, 1, 4, false, 4, 6, 1, 0, 8, 12, 7,
     "boneIndices", "", ""},
    {AnimTypeId::DeltaF3,      20, 36, 6, 3, 12, 2, 3, true, 12, 14, 2, 17, 8, 4, 16,
     "outputIndices", "constOutputIndices", "constValues"},
    {AnimTypeId::DeltaF1,      20, 12, 2, 1, 4, 2, 1, true, 12, 14, 2, 17, 8, 4, 16,
     "outputIndices", "constOutputIndices", "constValues"},
};
// clang-format on

// `offset` moved up to the next multiple of `alignment` (a power of two) of the address.
u64 AlignAt(u64 mapAddress, u64 offset, u64 alignment) {
    // The outer mask turns a full step of `alignment` into 0 when the address is already aligned.
    // With address 2, offset 7 and alignment 4, the sum 9 is 1 past a multiple, so 3 is added and
    // the offset becomes 10 (address 12).
    return offset + ((alignment - ((mapAddress + offset) & (alignment - 1))) & (alignment - 1));
}

u32 Index(const DeltaFormat& f, const u8* table, u32 i) {
    return f.indexBytes == 1 ? table[i] : load_be_u16(table + 2 * size_t(i));
}

// Each index of a table names a bone (rotation forms) or `width` floats (float forms) inside a pose.
bool CheckIndices(MapCheck& check, const DeltaFormat& f, const u8* table, u32 count, const char* what) {
    for (u32 i = 0; i < count; ++i) {
        const u32 index = Index(f, table, i);
        // The index size selects the test: one-byte entries are bone numbers, two-byte entries are
        // pose positions that need room for `width` floats.
        if (!(f.indexBytes == 1 ? check.Bone(index, what) : check.Output(index, f.width, what))) return false;
    }
    return true;
}

} // namespace

// The result points into the static table, so a view may keep it for as long as it likes.
const DeltaFormat* GetDeltaFormat(int kind) {
    for (const DeltaFormat& f : kFormats)
        if (f.kind == kind) return &f;
    return nullptr;
}

DeltaHead ReadDeltaHead(const DeltaFormat& f, const ByteView& map) {
    DeltaHead h;
    h.numFrames = map.be_u16(f.numFramesAt);
    h.numElements = f.numElementsBytes == 1 ? map.byte(f.numElementsAt) : map.be_u16(f.numElementsAt);
    // Offset 0 marks a form without constants; reading byte 0 of the map instead would give a
    // false count.
    h.numConst = f.numConstAt ? map.byte(f.numConstAt) : 0;
    h.keyShift = map.byte(f.keyShiftAt);
    h.shift = h.keyShift & 63;
    h.keyTimes = map.be_u32(f.keyTimesAt);
    h.indices = map.be_u32(f.indicesAt);
    return h;
}

// Example, `DeltaQ` at an even address with 1 element, shift 2, 10 frames and 2 constants: data
// starts at 18 + 12 = 30, a full block is 6 + 3 x 3 = 15 bytes padded to 16, and two of them end
// at 62. The 2 frames left add 6 + 3, so data ends at 71. Constant indices take 71 and 72, values
// start at 74 and end at 86.
bool ComputeDeltaLayout(const DeltaFormat& f, const DeltaHead& h, u64 mapAddress, DeltaLayout& out) {
    // Tested before the shift is used: the stored 6 bits can reach 63, and later sums rely on the
    // block size staying small.
    if (h.shift > kMaxDeltaShift) return false;
    DeltaLayout l;
    const u64 e = h.numElements;
    const u64 frames = u64(1) << h.shift;
    l.physical = f.headBytes;
    l.dataStart = l.physical + e * f.physicalBytes;
    l.keyStride = e * f.keyBytes;
    l.rowStride = e * f.rowBytes;
    l.blockBytes = (l.keyStride + l.rowStride * (frames - 1) + 1) & ~u64(1);
    l.fullBlocks = h.numFrames >> h.shift;
    l.partialFrames = u32(h.numFrames & (frames - 1));
    l.dataEnd = l.dataStart + l.fullBlocks * l.blockBytes;
    // The guard matters because `partialFrames - 1` would wrap at 0. With shift 16 no block is
    // ever full, and the whole map is this one partial block.
    if (l.partialFrames) l.dataEnd += l.keyStride + l.rowStride * (l.partialFrames - 1);
    if (f.floatForm) {
        l.constIndices = AlignAt(mapAddress, l.dataEnd, 2);
        l.constValues = AlignAt(mapAddress, l.constIndices + u64(h.numConst) * f.indexBytes, 4);
    } else {
        l.constIndices = l.dataEnd;
        l.constValues = AlignAt(mapAddress, l.constIndices + u64(h.numConst) * f.indexBytes, 2);
    }
    l.end = h.numConst ? l.constValues + u64(h.numConst) * f.constValueBytes : l.dataEnd;
    out = l;
    return true;
}

bool CheckDeltaMap(MapCheck& check) {
    const DeltaFormat* f = GetDeltaFormat(check.Kind());
    if (!f) return check.Refuse("not a delta-compressed kind");
    const ByteView map = check.Map();
    if (!map.has(0, f->headBytes)) return check.Refuse("the head (%u bytes) runs past the image", f->headBytes);
    const DeltaHead h = ReadDeltaHead(*f, map);
    // Has to come before the key-time check, which is passed `numFrames - 1` and would wrap at 0.
    if (h.numFrames == 0) return check.Refuse("numFrames is 0");
    if (h.shift > kMaxDeltaShift)
        return check.Refuse("keyShift %u makes blocks of 2^%u frames, past the %u a frame count can need",
                            h.keyShift, h.shift, 1u << kMaxDeltaShift);

    DeltaLayout l;
    // The result can be ignored because the shift was tested just above. The real address is
    // passed in since the padding before the constants depends on it.
    ComputeDeltaLayout(*f, h, reinterpret_cast<uintptr_t>(map.data()), l);
    const u64 size = map.size();
    // The limits are tested in the order the parts lie in the map, so the message names the first
    // part that does not fit.
    if (l.dataStart > size)
        return check.Refuse("physical records (%u x %u bytes) run past the image", h.numElements, f->physicalBytes);
    if (l.dataEnd > size)
        return check.Refuse("blocks (%llu bytes for %u frames of %u elements) run past the image",
                            static_cast<unsigned long long>(l.dataEnd - l.dataStart), h.numFrames, h.numElements);
    if (l.constIndices + u64(h.numConst) * f->indexBytes > size)
        return check.Refuse("%s (%u entries) run past the image", f->constIndicesName, h.numConst);
    if (l.end > size) return check.Refuse("%s (%u entries) run past the image", f->constValuesName, h.numConst);

    size_t at = 0;
    const ByteView& image = check.Image();
    if (!check.Pointer(h.indices, u64(h.numElements) * f->indexBytes, f->indicesName, at, h.numElements == 0))
        return false;
    // The entries are read only once the table is known to lie inside the image. With no elements
    // the word may be null, and `at` is then no usable offset.
    if (h.numElements && !CheckIndices(check, *f, image.data() + at, h.numElements, f->indicesName)) return false;
    if (!CheckIndices(check, *f, map.data() + l.constIndices, h.numConst, f->constIndicesName)) return false;

    return CheckKeyTimes(check, h.keyTimes, h.numFrames - 1);
}

bool CheckKeyTimes(MapCheck& check, u32 word, u32 entries, bool nullable) {
    size_t at = 0;
    if (!check.Pointer(word, 2 * u64(entries), "keyTimes", at, nullable || entries == 0)) return false;
    if (at == MapCheck::kNull) return true;
    const ByteView& image = check.Image();
    // Starts at 1, so the first tick may be 0. Strict increase keeps the divisor in
    // `FindDeltaFrame` above zero.
    for (u32 i = 1; i < entries; ++i) {
        const u32 before = image.be_u16(at + 2 * size_t(i - 1)), tick = image.be_u16(at + 2 * size_t(i));
        if (tick <= before)
            return check.Refuse("keyTimes are not strictly increasing: entry %u is %u after %u", i, tick, before);
    }
    return true;
}

float GetDeltaLength(const DeltaFormat& f, u32 numFrames, const u8* keyTimes) {
    if (!keyTimes || numFrames < 2) return float(numFrames);
    // The last frame's tick is entry `numFrames - 2`, as frame 0 has no entry. A last tick of
    // 65535 gives 65536 for the rotation forms but wraps to 0 for the float forms.
    const u32 last = load_be_u16(keyTimes + 2 * size_t(numFrames - 2)) + 1;
    return float(f.floatForm ? u16(last) : last);
}

// Example with ticks 3, 7, 12 (4 frames), time 8.5 and cached frame 1: the search starts at entry
// 0, moves on to entry 1 (7 <= 8) and stops before 12. That gives frame 2 with fraction (8.5 - 7)
// / (12 - 7) = 0.3.
DeltaTime FindDeltaFrame(float t, u32 numFrames, const u8* keyTimes, int cached) {
    DeltaTime at{0, 0.0f, false};
    if (!(t >= 0.0f) || numFrames < 2) return at; // negative or NaN; or nothing to move to
    const int last = int(numFrames) - 1;
    if (!keyTimes) {
        // Comes before the conversion to int, which is undefined for a float too large to fit.
        if (t >= float(last)) {
            at.frame = last;
            return at;
        }
        at.frame = int(t);
        at.frac = t - float(at.frame);
        at.interpolate = at.frac != 0.0f;
        return at;
    }
    // Ticks are 16-bit: any time past the largest is past every key.
    const u32 tick = t < 65536.0f ? u32(t) : 65536u;
    auto key = [keyTimes](int i) { return u32(load_be_u16(keyTimes + 2 * size_t(i))); };
    // Frame f has its tick in entry f - 1, hence the offset. The clamps keep a missing or outdated
    // cached frame inside the table's `last` entries.
    int i = cached - 1;
    if (i < 0) i = 0;
    if (i > last - 1) i = last - 1;
    if (key(i) > tick) {
        while (i > 0 && key(i) > tick)
            --i;
        // The walk back can stop at entry 0 with its tick still ahead; the time then lies between
        // tick 0 and the first entry, which is frame 0.
        at.frame = key(i) > tick ? 0 : i + 1;
    } else {
        while (i + 1 <= last - 1 && key(i + 1) <= tick)
            ++i;
        at.frame = i + 1;
    }
    // Must precede the fraction: the last frame has no following entry to read.
    if (at.frame == last) return at;
    const u32 tau = at.frame ? key(at.frame - 1) : 0;
    if (t == float(tau)) return at;
    at.frac = (t - float(tau)) / float(key(at.frame) - tau);
    at.interpolate = true;
    return at;
}

namespace {

// Where an accepted map's constant indices or constant values lie.
const u8* ConstTable(const AnimMemoryMap* map, bool values) {
    // Dereferenced without a test, so the map must be of one of the kinds in the table.
    const DeltaFormat& f = *GetDeltaFormat(map->GetType());
    const u8* base = map->Bytes();
    DeltaLayout l;
    ComputeDeltaLayout(f, ReadDeltaHead(f, ByteView(base, f.headBytes)), reinterpret_cast<uintptr_t>(base), l);
    return base + (values ? l.constValues : l.constIndices);
}

// The kind is read from the map before the bank is asked, so a pointer that is not null must
// already be readable.
bool IsAcceptedOf(const AnimMemoryMap* map, int kind) {
    return map && map->GetType() == kind && AnimBank::IsAccepted(map);
}

} // namespace

const u8* DeltaConstBones::GetConstBoneIdx() const {
    return ConstTable(this, false);
}
const u8* DeltaConstBones::GetConstPhysical() const {
    return ConstTable(this, true);
}

const DeltaQ* DeltaQ::From(const AnimMemoryMap* map) {
    return IsAcceptedOf(map, AnimTypeId::DeltaQ) ? static_cast<const DeltaQ*>(map) : nullptr;
}

const DeltaQFast* DeltaQFast::From(const AnimMemoryMap* map) {
    return IsAcceptedOf(map, AnimTypeId::DeltaQFast) ? static_cast<const DeltaQFast*>(map) : nullptr;
}

bool DeltaMapView::Bind(const DeltaFormat& form, const AnimMemoryMap* map) {
    *this = DeltaMapView();
    if (!IsAcceptedOf(map, form.kind)) return false;
    const u8* base = map->Bytes();
    const DeltaHead h = ReadDeltaHead(form, ByteView(base, form.headBytes));
    DeltaLayout l;
    if (!ComputeDeltaLayout(form, h, reinterpret_cast<uintptr_t>(base), l)) return false;
    // Set only after every test has passed, since `Bound()` looks at this field alone. The view
    // keeps the address, so `form` must outlive it.
    format = &form;
    keyTimes = h.keyTimes ? ptr32<const u8>::from_word(h.keyTimes).get() : nullptr;
    indices = h.indices ? ptr32<const u8>::from_word(h.indices).get() : nullptr;
    physical = base + l.physical;
    blocks.dataStart = base + l.dataStart;
    blocks.blockBytes = size_t(l.blockBytes);
    blocks.keyStride = size_t(l.keyStride);
    blocks.rowStride = size_t(l.rowStride);
    // For a form without constants both pointers land at the end of the blocks; `numConst` is then
    // 0 and nothing may be read through them.
    constIndices = base + l.constIndices;
    constValues = base + l.constValues;
    numFrames = h.numFrames;
    numElements = h.numElements;
    numConst = h.numConst;
    shift = h.shift;
    return true;
}

// The caller has to test for null; a missing manager and a refused block give the same message.
void* NewDeltaBuffer(u32 bytes, const char* what) {
    MemoryPoolManager* manager = MemoryPoolManager::gMemoryManager;
    void* buffer = manager ? manager->NewBlockAux(bytes) : nullptr;
    if (!buffer) Print("PrismAnim: no memory for %s (%u bytes); the channel writes nothing\n", what, bytes);
    return buffer;
}

// Accepts null. The block goes to the manager current at this moment, as nothing records which one
// it came from.
void FreeDeltaBuffer(void* buffer) {
    if (buffer && MemoryPoolManager::gMemoryManager) MemoryPoolManager::gMemoryManager->DeleteBlockAux(buffer);
}

// --- FnDeltaBlockMap ------------------------------------------------------------------------------

void FnDeltaBlockMap::SetAnimMemoryMap(const AnimMemoryMap* map) {
    FnAnimMemoryMap::SetAnimMemoryMap(map);
    // `GetType()` is the channel's own kind, so a map of a different delta kind fails to bind and
    // the view is emptied, dropping pointers into the previous map.
    const DeltaFormat* format = GetDeltaFormat(GetType());
    if (!format || !mView.Bind(*format, map)) mView = DeltaMapView();
}

bool FnDeltaBlockMap::GetLength(float& length) const {
    if (!mView.Bound()) return false;
    length = mView.Length();
    return true;
}

bool FnDeltaBlockMap::GetAnimatedBonesAux(BoneMask* mask, int& count, int& lowest, int& highest) {
    if (!mView.Bound() || !mask) return false;
    const bool bones = mView.format->indexBytes == 1;
    // Testing before the decrement lets the unsigned counter reach element 0 and stop, and skips
    // the loop when there are no elements.
    for (u32 i = mView.numElements; i-- > 0;) {
        const u32 index = Index(*mView.format, mView.indices, i);
        // A pose index of 27 belongs to bone 27 / 12 = 2, as does 24, so several elements can
        // report the same bone. The count and range build on what the caller passed in; they are
        // not reset here.
        AddAnimatedBone(mask, int(bones ? index : index / SQT_FLOATS), count, lowest, highest);
    }
    return true;
}

} // namespace PrismAnim
