// The event channels (kinds 1 and 24): the cursor walk that reports the events of a step, raw
// events, and Csis events with their bit-packed parameters.

#include "lib/prismanim/animkinds.h"
#include "lib/prismanim/channels.h"

#include <new>

namespace PrismAnim {

namespace {

// Reports timed events to client handlers as playback steps from one time to the next, and
// validates the event maps beforehand. `EvalEvent` keeps a cursor and the last time between calls,
// so a forward step resumes where the previous one stopped; it relies on events being stored in
// ascending time. It reaches each format through `Count`, `TimeOf` and `Report`, and `Report`
// hands a decoded record to `Call`. The reads in `Report` are unchecked, so the limits set by the
// check functions must stay in step with them.
constexpr size_t kRawEvents = 8;
constexpr size_t kRawEventBytes = 16;
constexpr size_t kCsisEvents = 20;
constexpr size_t kCsisEventBytes = 8;
constexpr size_t kCsisTypes = 12;
constexpr size_t kCsisTypeBytes = 12;

// An event without a receiver is dropped silently: no table, an index past the table, or an empty
// slot.
void Call(EventHandler** handlers, u32 index, const void* record, const void* data, float t1) {
    if (!handlers || index >= u32(MAX_EVENT_HANDLERS)) return;
    if (EventHandler* h = handlers[index]) h->HandleEvent(record, data, t1);
}

// A Csis type's parameter count, widths, bases and first parameter.
struct CsisType {
    u32 handler;
    u32 count;
    u16 eventId;
    u32 first;
};

CsisType ReadCsisType(const u8* types, u32 type) {
    // Type records follow the table's 12-byte head, so type 2 starts at byte 12 + 2 x 12 = 36.
    const u8* t = types + kCsisTypes + kCsisTypeBytes * size_t(type);
    return {load_be_u32(t), load_be_u16(t + 4), load_be_u16(t + 6), load_be_u32(t + 8)};
}

} // namespace

// --- reporting ------------------------------------------------------------------------------------

void FnEventChannel::SetAnimMemoryMap(const AnimMemoryMap* map) {
    // The cursor indexes the events of one map, so it must restart when the map changes.
    FnCheckedMap::SetAnimMemoryMap(map);
    mCursor = 0;
    mLastTime = 0.0f;
}

bool FnEventChannel::EvalEvent(float t0, float t1, EventHandler** handlers, void* userData) {
    if (!mpMap) return false;
    const s32 count = s32(Count());
    if (count == 0) {
        mLastTime = t1;
        return true;
    }
    // Keeps the cursor on an existing event, since the backward walk below reads its time at once.
    s32 c = mCursor < 0 ? 0 : mCursor >= count ? count - 1 : mCursor;
    // The cursor is only a valid starting point for times at or after the last one. The walk stops
    // on the last event at or before t0, or at -1, and the increment then lands on the first event
    // after t0.
    if (t0 < mLastTime) { // time went backwards
        while (c >= 0 && TimeOf(u32(c)) > t0)
            --c;
        ++c;
    }
    // An event exactly at t0 belongs to the previous step and is skipped.
    while (c < count && TimeOf(u32(c)) <= t0)
        ++c;
    // With times 1, 2, 2, 5 and t0 = t1 = 2, the cursor has reached 3; the walk goes back to 0,
    // the increment gives 1, and both events at 2 are reported below.
    if (t0 == t1) { // an event lying exactly at t1 is reported again
        if (c > count - 1) c = count - 1;
        while (c >= 0 && TimeOf(u32(c)) >= t1)
            --c;
        ++c;
    } else if (t1 < t0) { // the caller wrapped around: the rest, then from the start
        for (; c < count; ++c)
            Report(u32(c), t1, handlers, userData);
        c = 0;
    }
    for (; c < count && TimeOf(u32(c)) <= t1; ++c)
        Report(u32(c), t1, handlers, userData);
    // The stored cursor stays on the last event after the end is reached. It is not reported
    // twice, because the next forward step skips times up to its t0.
    if (c >= count) c = count - 1;
    mCursor = c;
    mLastTime = t1;
    return true;
}

// --- raw events -----------------------------------------------------------------------------------

FnRawEventChannel::FnRawEventChannel() : FnEventChannel(AnimTypeId::RawEventChannel) {}

u32 FnRawEventChannel::Count() const {
    return MapU32(Bytes(), 4);
}

float FnRawEventChannel::TimeOf(u32 event) const {
    return MapF32(Bytes(), kRawEvents + kRawEventBytes * event + 4);
}

void FnRawEventChannel::Report(u32 event, float t1, EventHandler** handlers, void* userData) const {
    // The client's `userData` is passed on directly as the event's data; the eight payload bytes
    // travel inside the record.
    const u8* e = Bytes() + kRawEvents + kRawEventBytes * event;
    EventRecord record{load_be_u32(e), load_be_f32(e + 4), {}};
    for (int i = 0; i < 8; ++i)
        record.data[i] = e[8 + i];
    Call(handlers, record.handler, &record, userData, t1);
}

// --- Csis events ----------------------------------------------------------------------------------

FnCsisEventChannel::FnCsisEventChannel() : FnEventChannel(AnimTypeId::CsisEventChannel) {}

u32 FnCsisEventChannel::Count() const {
    return MapU32(Bytes(), 4);
}

float FnCsisEventChannel::TimeOf(u32 event) const {
    return MapF32(Bytes(), kCsisEvents + kCsisEventBytes * event + 4);
}

void FnCsisEventChannel::Report(u32 event, float t1, EventHandler** handlers, void* userData) const {
    const u8* map = Bytes();
    const u8* e = map + kCsisEvents + kCsisEventBytes * event;
    const u8* types = MapPointer(map, 8);
    const u8* offsets = MapPointer(map, 12);
    const u8* bits = MapPointer(map, 16);
    const CsisType type = ReadCsisType(types, load_be_u16(e));
    const u8* bases = MapPointer(types, 4);
    const u8* widths = MapPointer(types, 8);

    // The array lives on the stack, so a handler must copy any parameters it wants to keep after
    // the call. Its size holds because `CheckCsisEvents` refuses larger counts.
    s32 parameters[MAX_CSIS_PARAMETERS];
    const u8* stream = bits + load_be_u16(offsets + 2 * size_t(load_be_u16(e + 2)));
    u32 position = 0; // runs on from parameter to parameter
    for (u32 p = 0; p < type.count; ++p) {
        const u32 width = widths[type.first + p];
        u32 value = 0;
        // Bits are taken lowest first and may cross bytes. From byte 0xB5, a width of 3 gives 5
        // and a following width of 5 gives 22. A width of 0 leaves just the base.
        for (u32 bit = 0; bit < width; ++bit, ++position)
            value |= u32(stream[position >> 3] >> (position & 7) & 1u) << bit;
        // The unsigned addition wraps, which lets a base be negative: 5 plus 0xFFFFFFFE gives 3.
        parameters[p] = s32(value + load_be_u32(bases + 4 * size_t(type.first + p)));
    }
    const EventRecord record{type.handler, load_be_f32(e + 4), {}};
    const CsisEventData data{userData, type.eventId, type.count, parameters};
    Call(handlers, type.handler, &record, &data, t1);
}

// --- checks ---------------------------------------------------------------------------------------

namespace {

bool CheckRawEvents(MapCheck& check) {
    const ByteView map = check.Map();
    const u32 count = map.be_u32(4);
    // The product is taken in 64 bits, so a huge count cannot wrap into a small size that would
    // pass.
    if (!map.ok() || !map.has(kRawEvents, u64(count) * kRawEventBytes))
        return check.Refuse("%u events run past the image", count);
    return true;
}

bool CheckCsisEvents(MapCheck& check) {
    const ByteView map = check.Map();
    const ByteView& image = check.Image();
    const u32 count = map.be_u32(4);
    const u32 typesWord = map.be_u32(8), offsetsWord = map.be_u32(12), bitsWord = map.be_u32(16);
    if (!map.ok() || !map.has(kCsisEvents, u64(count) * kCsisEventBytes))
        return check.Refuse("%u events run past the image", count);
    // Without events `Report` never runs, so the table pointers may hold anything.
    if (count == 0) return true;
    size_t types = 0, offsets = 0, bits = 0, bases = 0, widths = 0;
    if (!check.Pointer(typesWord, kCsisTypes, "event-type table", types) ||
        !check.Pointer(bitsWord, 1, "bit stream", bits) || !check.Pointer(offsetsWord, 2, "bit offsets", offsets))
        return false;
    const u32 basesWord = image.be_u32(types + 4), widthsWord = image.be_u32(types + 8);
    for (u32 i = 0; i < count; ++i) {
        const size_t e = kCsisEvents + kCsisEventBytes * size_t(i);
        const u32 typeIndex = map.be_u16(e), instance = map.be_u16(e + 2);
        // The index comes from the event, so the record it selects must be inside the image before
        // `ReadCsisType` reads it.
        if (!image.has(types + kCsisTypes, (u64(typeIndex) + 1) * kCsisTypeBytes))
            return check.Refuse("event %u: type %u lies past the image", i, typeIndex);
        if (!image.has(offsets, (u64(instance) + 1) * 2))
            return check.Refuse("event %u: the bit offset of instance %u lies past the image", i, instance);
        const CsisType type = ReadCsisType(image.data() + types, typeIndex);
        if (type.count > u32(MAX_CSIS_PARAMETERS))
            return check.Refuse("event %u: %u parameters, more than %d", i, type.count, MAX_CSIS_PARAMETERS);
        // A type without parameters reads no bases, widths or bits, so those ranges are not
        // required to exist.
        if (type.count == 0) continue;
        const u64 last = u64(type.first) + type.count;
        if (!check.Pointer(basesWord, last * 4, "parameter base values", bases) ||
            !check.Pointer(widthsWord, last, "parameter widths", widths))
            return false;
        u64 total = 0;
        for (u32 p = 0; p < type.count; ++p) {
            const u32 width = image.byte(widths + type.first + p);
            // `Report` shifts a 32-bit value by up to width - 1, which is defined only for widths
            // up to 32.
            if (width > 32) return check.Refuse("event %u: parameter %u is %u bits wide, more than 32", i, p, width);
            total += width;
        }
        // The instance's offset counts bytes, not bits. The bit total is rounded up, so 13 bits
        // need 2 bytes from there.
        const u64 start = image.be_u16(offsets + 2 * size_t(instance));
        if (!image.has(bits, start + (total + 7) / 8))
            return check.Refuse("event %u: %llu parameter bits from byte %llu of the bit stream run past the image",
                                i, static_cast<unsigned long long>(total), static_cast<unsigned long long>(start));
    }
    return true;
}

FnAnim* ConstructRawEvents(void* block) {
    return new (block) FnRawEventChannel;
}

FnAnim* ConstructCsisEvents(void* block) {
    return new (block) FnCsisEventChannel;
}

} // namespace

// The size and the constructor must name the same class, since placement new does not check the
// block's size.
const KindOps gRawEventOps = {u32(sizeof(FnRawEventChannel)), ConstructRawEvents, CheckRawEvents, nullptr};
const KindOps gCsisEventOps = {u32(sizeof(FnCsisEventChannel)), ConstructCsisEvents, CheckCsisEvents, nullptr};

} // namespace PrismAnim
