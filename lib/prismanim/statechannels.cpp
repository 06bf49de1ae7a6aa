// The state channel (kind 16: records of packed fields decoded into the client's State block) and
// the phase channel (kind 14: the locomotion phase sampled as bytes).

#include "lib/prismanim/animkinds.h"
#include "lib/prismanim/channels.h"

#include <cstring>
#include <new>

namespace PrismAnim {

namespace {

// --- state ----------------------------------------------------------------------------------------

struct StateLayout {
    u32 records;
    u32 fields;
    // Distance between record starts, including the 4-byte start time that opens each record.
    u32 stride;
    size_t descriptors; // 10
    size_t first;       // the first record
};

// Descriptors take 2 bytes each from byte 10, and the records start at the next multiple of 4: 2
// fields end at 14, so the first record is at 16. Callers must have at least 10 bytes of map.
StateLayout ReadStateLayout(const u8* map) {
    const u32 fields = map[8];
    return {MapU16(map, 6), fields, map[9], 10, (10 + 2 * size_t(fields) + 3) & ~size_t(3)};
}

// The order matters: WalkFields tells the forms apart with <= kBits4 and <= kU32, which leaves 6
// and 7 as the unknown forms.
enum : u32 { kBits1, kBits2, kBits4, kU8, kU16, kU32 };

// A descriptor packs the stored form in its top 3 bits, the written size less one in bits 11 and
// 12, and the State offset in the low byte. 0x6804 gives form 3 (kU8), size 2 and offset 4.
u32 FieldForm(u16 descriptor) {
    return descriptor >> 13;
}
u32 FieldSize(u16 descriptor) {
    return (descriptor >> 11 & 3u) + 1;
}
u32 FieldOffset(u16 descriptor) {
    return descriptor & 0xFFu;
}
// Bytes a stored form takes from the current byte (sub-byte forms: bits).
u32 FormBits(u32 form) {
    switch (form) {
    case kBits1: return 1;
    case kBits2: return 2;
    case kBits4: return 4;
    case kU8: return 8;
    case kU16: return 16;
    case kU32: return 32;
    default: return 0;
    }
}

// Walks a record's fields: `field(descriptor, value)` for each, in order. Sub-byte forms are read
// most significant bit first, the byte advancing once its 8 bits are used; u8, u16 and u32 forms
// are read at the current byte and advance it by their size. A field of unknown form reads
// nothing and repeats the previous field's value. `data` may be null to only measure: the answer
// is the bytes the fields reach.
template <typename F> size_t WalkFields(const u8* map, const StateLayout& l, const u8* data, F field) {
    size_t byte = 0;
    // Whole-byte forms leave this bit position alone. With fields of 4 bits, u8, 4 bits, the u8
    // reads byte 0 again and the last field takes the low half of byte 1.
    u32 bit = 0;
    u32 value = 0;
    size_t reach = 0;
    for (u32 i = 0; i < l.fields; ++i) {
        const u16 d = MapU16(map, l.descriptors + 2 * size_t(i));
        const u32 form = FieldForm(d);
        if (form <= kBits4) {
            const u32 width = FormBits(form);
            // Cleared for each sub-byte field but not for an unknown form, which is how the
            // previous value gets repeated.
            value = 0;
            for (u32 n = 0; n < width; ++n) {
                // Updated per bit because a field may straddle two bytes, as a 4-bit field
                // starting at bit 6 does.
                reach = byte + 1 > reach ? byte + 1 : reach;
                // From a byte 0xB4 (1011 0100), a 4-bit field gives 11 and a 2-bit field after it
                // gives 1.
                if (data) value = value << 1 | (data[byte] >> (7 - bit) & 1u);
                if (++bit == 8) {
                    bit = 0;
                    ++byte;
                }
            }
        } else if (form <= kU32) {
            const u32 bytes = FormBits(form) / 8;
            reach = byte + bytes > reach ? byte + bytes : reach;
            if (data) value = bytes == 1 ? data[byte] : bytes == 2 ? load_be_u16(data + byte) : load_be_u32(data + byte);
            byte += bytes;
        }
        field(d, value);
    }
    return reach;
}

// Only the bytes named by the descriptors are written; the rest of the State keeps what the caller
// had there. The offsets are not checked here, since CheckState has already bounded them.
void DecodeRecord(const u8* map, const StateLayout& l, u32 record, State* state) {
    // The 4 skips the record's start time.
    const u8* data = map + l.first + size_t(l.stride) * record + 4;
    WalkFields(map, l, data, [state](u16 d, u32 value) {
        const u32 at = FieldOffset(d);
        switch (FieldSize(d)) {
        case 1: state->bytes[at] = u8(value); break;
        case 2: {
            const u16 v = u16(value);
            // The value is narrowed to the written size, then copied in native byte order; memcpy
            // allows an odd offset.
            std::memcpy(state->bytes + at, &v, 2);
            break;
        }
        case 4: std::memcpy(state->bytes + at, &value, 4); break;
        default: break; // size 3 writes nothing
        }
    });
}

float RecordStart(const u8* map, const StateLayout& l, u32 record) {
    return MapF32(map, l.first + size_t(l.stride) * record);
}

bool CheckState(MapCheck& check) {
    const ByteView map = check.Map();
    if (!map.has(0, 10)) return check.Refuse("the head runs past the image");
    const StateLayout l = ReadStateLayout(map.data());
    if (!map.has(l.descriptors, 2 * size_t(l.fields))) return check.Refuse("%u field descriptors run past the image", l.fields);
    for (u32 i = 0; i < l.fields; ++i) {
        const u16 d = map.be_u16(l.descriptors + 2 * size_t(i));
        const u32 size = FieldSize(d);
        // Size 3 is exempt because DecodeRecord writes nothing for it.
        if (size != 3 && FieldOffset(d) + size > u32(STATE_BYTES))
            return check.Refuse("field %u writes %u bytes at %u, past the %d-byte state", i, size, FieldOffset(d),
                                STATE_BYTES);
    }
    // An empty channel is valid; EvalState and FindTime then return false.
    if (l.records == 0) return true;
    // This also keeps the stride - 4 below from wrapping round.
    if (l.stride < 4) return check.Refuse("a record stride of %u bytes holds no start time", l.stride);
    // With null data only the descriptors are read, so the record bytes can be measured before
    // they are known to be inside the image.
    const size_t reach = WalkFields(map.data(), l, nullptr, [](u16, u32) {});
    // The fields may reach past the stride into the next record, so the last record needs the
    // larger of the two. For 3 records of stride 8 from 16 whose fields reach 6 bytes, the end is
    // 16 + 16 + 4 + 6 = 42.
    const u64 end = l.first + u64(l.stride) * (l.records - 1) + 4 + (reach > l.stride - 4 ? reach : l.stride - 4);
    if (!map.has(0, end)) return check.Refuse("%u records of %u bytes run past the image", l.records, l.stride);
    return true;
}

// --- phase ----------------------------------------------------------------------------------------

constexpr u8 kPhaseHeadInBegin = 1; // flag bit 0 clear: the first head byte adds to the begin frame
constexpr u8 kPhaseCyclic = 2;

// The head takes at least 2 bytes whatever the map says, and the samples begin after it, at 10 +
// head.
u32 PhaseHead(const u8* map) {
    return map[9] < 2 ? 2u : map[9];
}

// The lowest set bit among 3 to 6 selects 1, 2, 4 or 8 frames per sample: flags 0x20 give 4, and
// 0x30 give 2. The result is never 0, so it can be divided by.
u32 PhaseStep(u8 flags) {
    for (u32 bit = 3, step = 1; bit <= 6; ++bit, step <<= 1)
        if (flags >> bit & 1u) return step;
    return 1;
}

// The last sample index: samples cover k = 0 to L / step + 1.
s32 PhaseLastSample(s32 last, u32 step) {
    // With last = 30 and step 4 this is 8, so there are nine samples. The extra one gives the
    // final partial step something to blend towards.
    return last / s32(step) + 1;
}

// Maps 0 to 255 onto -180 to 180 degrees; byte 51 becomes 72 - 180 = -108.
float PhaseAngle(u8 b) {
    return float(b) / 255.0f * 360.0f - 180.0f;
}

bool CheckPhase(MapCheck& check) {
    const ByteView map = check.Map();
    if (!map.has(0, 10)) return check.Refuse("the head runs past the image");
    const s32 last = s32(map.be_u16(4)) - 1;
    // The count comes from the same helpers as PhaseAt uses, so the check and the evaluation must
    // change together.
    const u32 samples = u32(PhaseLastSample(last, PhaseStep(map.byte(8)))) + 1;
    if (!map.has(10 + PhaseHead(map.data()), samples))
        return check.Refuse("%u head bytes and %u samples run past the image", PhaseHead(map.data()), samples);
    return true;
}

FnAnim* ConstructState(void* block) {
    return new (block) FnRawStateChan;
}

FnAnim* ConstructPhase(void* block) {
    return new (block) FnPhaseChan;
}

} // namespace

// --- state ----------------------------------------------------------------------------------------

FnRawStateChan::FnRawStateChan() : FnCheckedMap(AnimTypeId::RawStateChan) {}

void FnRawStateChan::SetAnimMemoryMap(const AnimMemoryMap* map) {
    FnCheckedMap::SetAnimMemoryMap(map);
    // The cursor indexes the previous map's records, so a new map starts again at 0.
    mCursor = 0;
}

bool FnRawStateChan::EvalState(float t, State* state) {
    const u8* map = Bytes();
    if (!map || !state) return false;
    const StateLayout l = ReadStateLayout(map);
    if (l.records == 0) return false;
    // Playback usually moves a little at a time, so the search starts at the last record used.
    s32 c = mCursor < 0 || u32(mCursor) >= l.records ? 0 : mCursor;
    // Finds the last record starting at or before t, provided the start times rise. With starts 0,
    // 10 and 20, t = 15 gives record 1. A t before the first start still decodes record 0.
    if (t >= RecordStart(map, l, u32(c))) {
        while (u32(c) + 1 < l.records && RecordStart(map, l, u32(c) + 1) <= t)
            ++c;
    } else {
        while (c > 0 && RecordStart(map, l, u32(c)) > t)
            --c;
    }
    mCursor = c;
    DecodeRecord(map, l, u32(c), state);
    return true;
}

bool FnRawStateChan::FindTime(const StateTest& test, float from, float& found) {
    const u8* map = Bytes();
    if (!map) return false;
    const StateLayout l = ReadStateLayout(map);
    for (u32 r = 0; r < l.records; ++r) {
        const float start = RecordStart(map, l, r);
        // Strictly later, so passing a found time back as from moves on to the next match. Written
        // as a negation, it also skips a NaN start.
        if (!(start > from)) continue;
        // A zeroed State for each record keeps one record's bytes from affecting the test of the
        // next; bytes no field writes are tested as 0.
        State state{};
        DecodeRecord(map, l, r, &state);
        if (test.Test(state)) {
            found = start;
            return true;
        }
    }
    return false;
}

bool FnRawStateChan::GetLength(float& frames) const {
    if (!mpMap) return false;
    frames = float(MapU16(Bytes(), 4));
    return true;
}

// --- phase ----------------------------------------------------------------------------------------

FnPhaseChan::FnPhaseChan() : FnCheckedMap(AnimTypeId::PhaseChan) {}

void FnPhaseChan::SetAnimMemoryMap(const AnimMemoryMap* map) {
    FnCheckedMap::SetAnimMemoryMap(map);
    // The defaults come first so that binding a null map still leaves a usable step of 1.
    mReserved16 = 0;
    mBeginFrame = 0;
    mHeadInBegin = 0;
    mFrameStep = 1;
    if (const u8* m = Bytes()) {
        mBeginFrame = MapU16(m, 6);
        mHeadInBegin = (m[8] & kPhaseHeadInBegin) ? 0 : 1;
        mFrameStep = u8(PhaseStep(m[8]));
    }
}

float FnPhaseChan::PhaseAt(float t) const {
    const u8* map = Bytes();
    if (!map) return 0.0f;
    const s32 last = s32(MapU16(map, 4)) - 1;
    const s32 step = mFrameStep;
    const u8* samples = map + 10 + PhaseHead(map);
    const s32 lastSample = PhaseLastSample(last, u32(step));
    if (t != t) t = 0.0f;
    // Wrapping needs last > 0, as fmod by 0 would give NaN. With L = 30, t = 35 becomes 5 and t =
    // -5 becomes 25, while 30 itself stays.
    if ((map[8] & kPhaseCyclic) && last > 0) {
        const float L = float(last);
        if (t < 0.0f)
            t = L - std::fmod(-t, L);
        else if (t > L)
            t = std::fmod(t - L, L);
    }
    // k = t truncated, divided by the step; kept to the samples the channel has.
    const float whole = Trunc(t);
    // The range is tested in float first, so a huge t is never converted to an integer it does not
    // fit.
    s32 k = whole <= 0.0f ? 0 : whole >= float(lastSample * step) ? lastSample : s32(whole) / step;
    if (k > lastSample) k = lastSample;
    // For t = 13.5 and step 4, k is 3 and f is (13.5 - 12) / 4 = 0.375. A negative t without
    // wrapping gives a negative f, which extends the first segment backwards.
    const float f = (t - float(k * step)) / float(step);
    const float a = PhaseAngle(samples[k]);
    if (k < lastSample) return (1.0f - f) * a + f * PhaseAngle(samples[k + 1]);
    // The last sample has no successor, so the slope from the one before it is carried on: a + f x
    // (a - previous).
    return (1.0f + f) * a - f * PhaseAngle(samples[k - 1]);
}

void FnPhaseChan::Eval(float, float t1, float* out) {
    if (mpMap && out) out[0] = PhaseAt(t1);
}

bool FnPhaseChan::GetLength(float& frames) const {
    if (!mpMap) return false;
    frames = float(MapU16(Bytes(), 4));
    return true;
}

// The size must be that of the class the constructor builds, because construction is placed in a
// block supplied by the caller. Neither kind has a prepare step.
const KindOps gStateOps = {u32(sizeof(FnRawStateChan)), ConstructState, CheckState, nullptr};
const KindOps gPhaseOps = {u32(sizeof(FnPhaseChan)), ConstructPhase, CheckPhase, nullptr};

} // namespace PrismAnim
