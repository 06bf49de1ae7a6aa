// Delta-compressed maps: layout and broken variants.

#include "tools/anim/delta_writer.h"

#include "lib/prismanim/deltadata.h"

#include <algorithm>

namespace tools::anim {

using PrismAnim::DeltaFormat;

// Lays out a delta-compressed map in an image and, on request, damages one part of it in a
// finished bank. The format looked up from the kind says how wide the indices are and where each
// head field sits; an unknown kind gets a shared default format, so the reference stays valid. The
// map writer places the tables, head, records, blocks and constants in order and returns where
// each landed. The breaking step depends on those offsets, so it runs last, on the completed
// image, and only after the caller has checked that the data has what the break needs.
const DeltaFormat& DeltaMapData::Format() const {
    static const DeltaFormat none{};
    const DeltaFormat* f = PrismAnim::GetDeltaFormat(kind);
    return f ? *f : none;
}

namespace {

void PutIndex(ByteWriter& out, const DeltaFormat& f, u16 index) {
    if (f.indexBytes == 1)
        out.put_u8(u8(index));
    else
        out.put_be_u16(index);
}

// Pads forward only: output already at or past the place is left as it is.
void PadTo(ByteWriter& out, size_t at) {
    if (out.size() < at) out.put_fill(at - out.size());
}

} // namespace

DeltaMapOffsets WriteDeltaMap(ImageWriter& w, const DeltaMapData& d) {
    const DeltaFormat& f = d.Format();
    ByteWriter& out = w.out();
    DeltaMapOffsets o;
    // The flag decides, not the list: an empty table still gets an offset, and so a pointer in the
    // head.
    if (d.hasKeyTimes) {
        w.align(2);
        o.keyTimes = w.size();
        for (u16 tick : d.keyTimes)
            out.put_be_u16(tick);
    }
    if (!d.indices.empty()) {
        w.align(2);
        o.indices = w.size();
        for (u16 index : d.indices)
            PutIndex(out, f, index);
    }

    w.align(4);
    o.map = w.size();
    const size_t m = o.map;
    // The whole head is reserved first and then patched field by field, because the places and
    // widths of its fields depend on the format.
    out.put_fill(f.headBytes);
    out.patch_be_u16(m, d.kind);
    out.patch_be_u16(m + 2, d.checksum);
    out.patch_be_u16(m + f.numFramesAt, d.numFrames);
    if (f.numElementsBytes == 1)
        out.patch_u8(m + f.numElementsAt, u8(d.indices.size()));
    else
        out.patch_be_u16(m + f.numElementsAt, u16(d.indices.size()));
    // Offset 0 holds the kind, so a zero place can mean that the format has no constant count.
    if (f.numConstAt) out.patch_u8(m + f.numConstAt, u8(d.constIndices.size()));
    out.patch_u8(m + f.keyShiftAt, d.keyShift);
    // `npos` marks a table that was not written; its word in the head then keeps the fill.
    if (o.keyTimes != DeltaMapOffsets::npos) w.patch_pointer(m + f.keyTimesAt, o.keyTimes);
    if (o.indices != DeltaMapOffsets::npos) w.patch_pointer(m + f.indicesAt, o.indices);

    o.physical = w.size();
    out.put_bytes(d.physical.data(), d.physical.size());

    PrismAnim::DeltaHead head;
    head.numFrames = d.numFrames;
    head.numElements = u32(d.indices.size());
    head.numConst = u32(d.constIndices.size());
    head.keyShift = d.keyShift;
    // The stored byte keeps the full value, while the shift used here is masked to stay below 64:
    // 70 becomes 6.
    head.shift = d.keyShift & 63;
    PrismAnim::DeltaLayout l;
    // If no layout can be computed, the parts below simply follow one another without padding.
    const bool laidOut = PrismAnim::ComputeDeltaLayout(f, head, m, l);
    // Taken before any padding, so it marks the end of the physical records; `PhysicalCut` relies
    // on that.
    o.dataStart = w.size();
    // A block holds 1 << shift frames and starts where the frame's low bits are zero. With shift
    // 4, frame 32 opens block 2, at dataStart + 2 * blockBytes.
    for (size_t frame = 0; frame < d.frames.size(); ++frame) {
        // A block starts at its place: the padding of the block before it.
        if (laidOut && (frame & ((size_t(1) << head.shift) - 1)) == 0)
            PadTo(out, m + l.dataStart + (frame >> head.shift) * l.blockBytes);
        out.put_bytes(d.frames[frame].data(), d.frames[frame].size());
    }
    // The last block may hold fewer frames than the others; it is filled to its full extent so
    // that the constants land where the layout puts them.
    if (laidOut) PadTo(out, m + l.dataEnd);
    o.dataEnd = w.size();

    if (laidOut) PadTo(out, m + l.constIndices);
    o.constIndices = w.size();
    for (u16 index : d.constIndices)
        PutIndex(out, f, index);
    if (laidOut && !d.constIndices.empty()) PadTo(out, m + l.constValues);
    o.constValues = w.size();
    out.put_bytes(d.constValues.data(), d.constValues.size());
    o.end = w.size();
    return o;
}

// `None` is not listed, so each entry stands for real damage. The size must agree with the
// declaration in the header.
const DeltaBreak kDeltaBreaks[13] = {
    DeltaBreak::NoFrames,         DeltaBreak::KeyShift17,         DeltaBreak::KeyShift40,
    DeltaBreak::KeyTimesEqual,    DeltaBreak::KeyTimesDecreasing, DeltaBreak::KeyTimesOutside,
    DeltaBreak::IndicesOutside,   DeltaBreak::IndexPastPose,      DeltaBreak::ConstIndexPastPose,
    DeltaBreak::PhysicalCut,      DeltaBreak::BlocksCut,          DeltaBreak::ConstIndicesCut,
    DeltaBreak::ConstValuesCut,
};

const char* DeltaBreakName(DeltaBreak broken) {
    switch (broken) {
    case DeltaBreak::None: return "none";
    case DeltaBreak::NoFrames: return "no frames";
    case DeltaBreak::KeyShift17: return "key shift 17";
    case DeltaBreak::KeyShift40: return "key shift 40";
    case DeltaBreak::KeyTimesEqual: return "equal key times";
    case DeltaBreak::KeyTimesDecreasing: return "decreasing key times";
    case DeltaBreak::KeyTimesOutside: return "key times outside";
    case DeltaBreak::IndicesOutside: return "indices outside";
    case DeltaBreak::IndexPastPose: return "index past a pose";
    case DeltaBreak::ConstIndexPastPose: return "constant index past a pose";
    case DeltaBreak::PhysicalCut: return "physical records cut";
    case DeltaBreak::BlocksCut: return "blocks cut";
    case DeltaBreak::ConstIndicesCut: return "constant indices cut";
    case DeltaBreak::ConstValuesCut: return "constant values cut";
    }
    return "?";
}

// Guards `Break`, which uses table offsets and tick positions unchecked. Breaks that only
// overwrite a field of the head need no table, so they fall to the default.
bool DeltaBreakApplies(const DeltaMapData& d, DeltaBreak broken) {
    const size_t ticks = d.hasKeyTimes ? d.keyTimes.size() : 0;
    switch (broken) {
    case DeltaBreak::KeyTimesEqual: return ticks >= 2;
    // The last tick becomes its predecessor minus 1, so a predecessor of 0 would wrap to 65535
    // instead of decreasing.
    case DeltaBreak::KeyTimesDecreasing: return ticks >= 2 && d.keyTimes[ticks - 2] >= 1;
    case DeltaBreak::IndicesOutside:
    case DeltaBreak::IndexPastPose:
    case DeltaBreak::PhysicalCut:
    case DeltaBreak::BlocksCut: return !d.indices.empty();
    case DeltaBreak::ConstIndexPastPose:
    case DeltaBreak::ConstIndicesCut:
    case DeltaBreak::ConstValuesCut: return !d.constIndices.empty();
    default: return true;
    }
}

// Several breaks share one field, and a cut is named after the part in which the image ends. Index
// and constant names come from the format, since they differ by kind.
std::string DeltaBreakField(const DeltaMapData& d, DeltaBreak broken) {
    const DeltaFormat& f = d.Format();
    switch (broken) {
    case DeltaBreak::None: return "";
    case DeltaBreak::NoFrames: return "numFrames";
    case DeltaBreak::KeyShift17:
    case DeltaBreak::KeyShift40: return "keyShift";
    case DeltaBreak::KeyTimesEqual:
    case DeltaBreak::KeyTimesDecreasing:
    case DeltaBreak::KeyTimesOutside: return "keyTimes";
    case DeltaBreak::IndicesOutside:
    case DeltaBreak::IndexPastPose: return f.indicesName;
    case DeltaBreak::ConstIndexPastPose:
    case DeltaBreak::ConstIndicesCut: return f.constIndicesName;
    case DeltaBreak::PhysicalCut: return "physical records";
    case DeltaBreak::BlocksCut: return "blocks";
    case DeltaBreak::ConstValuesCut: return f.constValuesName;
    }
    return "";
}

namespace {

void Break(DeltaBank& b, const DeltaMapData& d, DeltaBreak broken) {
    const DeltaFormat& f = d.Format();
    Image& image = b.bank.image;
    // This pointer serves only the cases that overwrite bytes in place; the cases that cut resize
    // the image and do not use it afterwards.
    u8* bytes = image.bytes.data();
    const DeltaMapOffsets& o = b.map;
    const size_t ticks = d.keyTimes.size();
    // One-byte indices are held to the bone count, wider ones to the pose's floats. With width 3
    // the value is POSE_FLOATS - 2, so just the third float falls outside.
    const u16 pastPose = f.indexBytes == 1 ? u16(PrismAnim::MAX_POSE_BONES)
                                           : u16(PrismAnim::POSE_FLOATS - f.width + 1);
    auto cut = [&image](size_t size) {
        image.bytes.resize(size);
        image.pointers.erase(std::remove_if(image.pointers.begin(), image.pointers.end(),
                                            [size](u32 at) { return at + 4 > size; }),
                             image.pointers.end());
    };
    switch (broken) {
    case DeltaBreak::None: break;
    case DeltaBreak::NoFrames: store_be_u16(bytes + o.map + f.numFramesAt, 0); break;
    case DeltaBreak::KeyShift17: bytes[o.map + f.keyShiftAt] = 17; break;
    case DeltaBreak::KeyShift40: bytes[o.map + f.keyShiftAt] = 40; break;
    case DeltaBreak::KeyTimesEqual: store_be_u16(bytes + o.keyTimes + 2, d.keyTimes[0]); break;
    case DeltaBreak::KeyTimesDecreasing:
        // Ticks 5, 9, 12 become 5, 9, 8: the last entry is at byte 2 * 2 = 4 of the table.
        store_be_u16(bytes + o.keyTimes + 2 * (ticks - 1), u16(d.keyTimes[ticks - 2] - 1));
        break;
    case DeltaBreak::KeyTimesOutside: image.SetRawWord(o.map + f.keyTimesAt, 0xFFFFFFF0u); break;
    case DeltaBreak::IndicesOutside: image.SetRawWord(o.map + f.indicesAt, 0xFFFFFFF0u); break;
    case DeltaBreak::IndexPastPose:
        if (f.indexBytes == 1)
            bytes[o.indices] = u8(pastPose);
        else
            store_be_u16(bytes + o.indices, pastPose);
        break;
    case DeltaBreak::ConstIndexPastPose:
        if (f.indexBytes == 1)
            bytes[o.constIndices] = u8(pastPose);
        else
            store_be_u16(bytes + o.constIndices, pastPose);
        break;
    case DeltaBreak::PhysicalCut: cut(o.dataStart - 1); break;
    case DeltaBreak::BlocksCut: cut(o.dataEnd - 1); break;
    // The end is worked out from the index count, because padding may lie between the indices and
    // the values.
    case DeltaBreak::ConstIndicesCut: cut(o.constIndices + d.constIndices.size() * f.indexBytes - 1); break;
    case DeltaBreak::ConstValuesCut: cut(o.end - 1); break;
    }
}

} // namespace

// The map is appended to a finished bank and the bank's map pointer is then aimed at it. The
// damage comes after `take`, since it edits the image's bytes directly and a later patch could
// undo it.
DeltaBank WriteDeltaBank(const DeltaMapData& data, DeltaBreak broken) {
    BankWriter w;
    w.add_animation(1, std::nullopt);
    DeltaBank b;
    b.bank = w.finish();
    ImageWriter rest(b.bank.image);
    b.map = WriteDeltaMap(rest, data);
    rest.patch_pointer(b.bank.maps, b.map.map);
    b.bank.image = rest.take();
    Break(b, data, broken);
    return b;
}

} // namespace tools::anim
