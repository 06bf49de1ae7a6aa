// The p-code interpreter and the draw state shared by the render methods.

#include "lib/prism/geoprim.h"

#include "lib/prism/dynamicloader.h"
#include "lib/prism/rendercontext.h"
#include "lib/prism/rendermethod.h"

#include <algorithm>
#include <cstring>

namespace Prism {

// Turns a primitive's byte stream into the working record of one draw, and keeps the globals that
// carry over to the next draw. ProcessPCode compares the method and computation block with those
// of the previous draw, then walks the stream, moving field addresses, copying changed field data
// into the per-frame buffer and setting aside scratch blocks there. Moved addresses are written
// into the primitive itself, so UndoVariations has to run before the same primitive is processed
// again. While gpDrawnObject is set, ObjectExtent decides which moves are accepted and how far a
// render method may read.
constinit const void* GeoPrim::gLastIdentifier = nullptr;
constinit int GeoPrim::gLastCompBlockIdx = -1;

} // namespace Prism

namespace PrismInternal {

constinit const unsigned char pcodestride[10] = {1, 1, 6, 0, 2, 0, 0, 9, 2, 0};
constinit int CurrentVariation = 0;
constinit MATRIX4 ModelScale = {};
constinit const ObjectExtent* gpDrawnObject = nullptr;

namespace {

// The per-frame buffer's next free byte rounded up to 32, without passing its end.
void AlignBuffer(Prism::GCBuffer* buffer) {
    if (!buffer || !buffer->mbegin) return;
    const uintptr_t end = reinterpret_cast<uintptr_t>(buffer->mbegin) + buffer->msize;
    // Adding 31 and clearing the low five bits rounds up: 0x1005 becomes 0x1020, while 0x1020
    // stays as it is.
    uintptr_t at = (reinterpret_cast<uintptr_t>(buffer->mcurrent) + 31) & ~uintptr_t(31);
    if (at > end) at = end;
    buffer->mcurrent = reinterpret_cast<unsigned char*>(at);
}

// Space for `bytes` at the 32-aligned next free byte; with no bytes the position is only aligned
// (and the answer may be null when there is no buffer). Null when they do not fit.
void* ReserveBlock(Prism::GCBuffer* buffer, unsigned long long bytes, bool& fits) {
    fits = true;
    if (bytes == 0) {
        AlignBuffer(buffer);
        return buffer ? buffer->mcurrent : nullptr;
    }
    // Reserve takes a 32-bit size, so a larger total is turned away here; the cast would wrap it
    // to a small number and yield a block that is too short.
    void* p = buffer && bytes <= 0xFFFFFFFFull ? buffer->Reserve(static_cast<unsigned>(bytes), 32) : nullptr;
    if (!p) {
        fits = false;
        if (buffer && bytes > 0xFFFFFFFFull) buffer->Reserve(0xFFFFFFFFu, 32); // reported as a refusal
    }
    return p;
}

unsigned long long RoundUp32(unsigned long long bytes) {
    return (bytes + 31) & ~31ull;
}

// Applies one variation instruction at `code` (6 bytes); answers whether it moved the field.
bool ApplyVariation(PCodeData& pd, const Prism::GeoPrim* prim, const unsigned char* code) {
    Prism::GeoPrimField& field = pd.mFields[code[1]];
    // The offset is a signed big-endian word behind the field index, scaled by the variation
    // number: 0x40 with variation 2 moves the address by 0x80.
    const s64 delta = s64(static_cast<s32>(load_be_u32(code + 2))) * CurrentVariation;
    const u32 moved = static_cast<u32>(s64(field.mData.get()) + delta);
    if (gpDrawnObject) {
        const Prism::RenderMethod* method = prim->GetRenderMethod();
        const int size = method ? method->mFieldSizes[code[1]] : 1;
        const s64 target = s64(field.mData.get()) + delta;
        // The range test uses the 64-bit target because `moved` has lost its upper bits and could
        // wrap round to an address inside the object. A refused field keeps its old address.
        if (target <= 0 || target > 0xFFFFFFFFll ||
            !gpDrawnObject->Contains(ptr32<void>::from_word(moved).get(), size > 0 ? size : 1))
            return false;
    }
    field.mData = moved;
    return true;
}

} // namespace

bool ObjectExtent::Locate(const void* p, unsigned long long& available) const {
    if (loader) {
        const void* start = nullptr;
        unsigned size = 0;
        if (!loader->GetSection(p, start, size)) return false;
        // For p 0x40 bytes into a section of 0x100, 0xC0 bytes remain.
        available = size - static_cast<unsigned long long>(static_cast<const unsigned char*>(p) -
                                                           static_cast<const unsigned char*>(start));
        return true;
    }
    const unsigned char* at = static_cast<const unsigned char*>(p);
    bool found = false;
    available = 0;
    for (int i = 0; i < 2; ++i) {
        // A pointer equal to the end counts as held, with zero bytes available. Where one range
        // ends at the start of the other, the larger remainder wins.
        if (!begin[i] || at < begin[i] || at > end[i]) continue;
        available = std::max(available, static_cast<unsigned long long>(end[i] - at));
        found = true;
    }
    return found;
}

bool ObjectExtent::Contains(const void* p, unsigned long long bytes) const {
    unsigned long long available = 0;
    return Locate(p, available) && bytes <= available;
}

unsigned long long ObjectExtent::Available(const void* p) const {
    unsigned long long available = 0;
    return p && Locate(p, available) ? available : 0;
}

unsigned long long DrawnReadableBytes(const void* data, unsigned long long wanted) {
    if (!gpDrawnObject) return wanted;
    if (!data) return 0;
    const unsigned long long inside = gpDrawnObject->Available(data);
    // Zero means that the object does not hold the address, or that it lies exactly at an end; the
    // size registered for a variable at that address then sets the limit.
    if (inside) return std::min(wanted, inside);
    return std::min<unsigned long long>(wanted, Prism::DynamicLoader::RegisteredVarSize(data));
}

void ModelSetScale(const COORD4& scale, const COORD4& offset) {
    ModelScale = MATRIX4{{{scale.x, 0.0f, 0.0f, offset.x},
                          {0.0f, scale.y, 0.0f, offset.y},
                          {0.0f, 0.0f, scale.z, offset.z},
                          {0.0f, 0.0f, 0.0f, 1.0f}}};
}

bool ProcessPCode(PCodeData& pd, Prism::GeoPrim* prim, int computationField) {
    pd.mFields = prim->Fields();
    pd.mUsingDefault = 0;
    pd.mMethodChanged = pd.mIdentifier != Prism::GeoPrim::gLastIdentifier;
    // Remembered even when this draw is refused further down, so a following draw with the same
    // identifier does not count as a method change.
    Prism::GeoPrim::gLastIdentifier = pd.mIdentifier;
    pd.mDirectCall = 1;
    pd.mVariationsApplied = 0;
    for (int& flag : pd.mIndex8)
        flag = 0;

    if (pd.mMethodChanged) {
        for (int& flag : pd.mInputChanged)
            flag = 1;
        if (Prism::RenderMethod::gCleanUpFunction) {
            void (*cleanUp)() = Prism::RenderMethod::gCleanUpFunction;
            // Cleared before the call, so the function runs once and a new one installed during
            // the clean-up is not lost.
            Prism::RenderMethod::gCleanUpFunction = nullptr;
            cleanUp();
        }
    } else {
        for (int& flag : pd.mInputChanged)
            flag = 0;
    }

    Prism::GCBuffer* buffer = Prism::RenderContextExtension::GetCurrentVolatileBuffer();
    const unsigned char* code = prim->GetPCode();
    if (!code) {
        code = pd.mDefaultPCode;
        pd.mUsingDefault = 1;
    }
    pd.mFirstVariation = nullptr;
    int variations = 0;
    bool fits = true;

    // A refusal stops the walk after the current instruction, but the computation block state
    // below the loop is still brought up to date.
    while (code && *code != PC_END && fits) {
        switch (*code) {
        case PC_VARIATION:
            if (!pd.mFirstVariation) pd.mFirstVariation = code;
            // Bit k stands for the k-th variation instruction, and the mask has 64 bits; later
            // ones are stepped over without being applied. UndoVariations counts again from
            // mFirstVariation through adjacent instructions, so the numbering agrees only when
            // they stand together in the stream.
            if (variations < 64 && ApplyVariation(pd, prim, code)) pd.mVariationsApplied |= 1ull << variations;
            ++variations;
            code += 6;
            break;
        case PC_UPLOAD: {
            // Forgetting the sources makes the comparisons below fail for fields that have data,
            // so a new method gets its own copies.
            if (pd.mMethodChanged)
                for (int i = 0; i < pd.mNumVolatiles; ++i)
                    pd.mLastVolatileSource[i] = nullptr;
            unsigned long long total = 0;
            const unsigned char* pair = code + 1;
            // The first pass only adds up sizes, so that one reservation covers the whole upload.
            // Each pair is a field index and the bytes per element: 10 elements of 12 bytes add
            // 120. A field still at the address last copied is left out.
            for (int i = 0; *pair != 0xFF; ++i, pair += 2) {
                if (i >= pd.mNumVolatiles) continue;
                const Prism::GeoPrimField& field = pd.mFields[pair[0]];
                if (pd.mLastVolatileSource[i] == field.Data()) continue;
                const s32 count = field.mCount;
                if (count < 0 || (count > 0 && !field.Data())) fits = false;
                else total += static_cast<unsigned long long>(count) * pair[1];
            }
            // ReserveBlock starts by setting `fits` to true, so it must not be called once a bad
            // count has cleared it.
            unsigned char* dest = fits ? static_cast<unsigned char*>(ReserveBlock(buffer, total, fits)) : nullptr;
            if (fits && total) {
                Prism::RenderContextExtension::StartDataStuffing(dest, static_cast<unsigned>(total));
                pair = code + 1;
                // This pass has to skip exactly the pairs the first one skipped, or the bytes
                // written would not match the reserved total. Uploads are packed without padding
                // between them.
                for (int i = 0; *pair != 0xFF; ++i, pair += 2) {
                    if (i >= pd.mNumVolatiles) continue;
                    const Prism::GeoPrimField& field = pd.mFields[pair[0]];
                    if (pd.mLastVolatileSource[i] == field.Data()) continue;
                    const unsigned bytes = static_cast<unsigned>(field.mCount.get()) * pair[1];
                    pd.mVolatileData[i] = dest;
                    Prism::RenderContextExtension::StuffData(field.Data(), bytes);
                    pd.mLastVolatileSource[i] = field.Data();
                    dest += bytes;
                }
                Prism::RenderContextExtension::StopDataStuffing();
            }
            // The 0xFF end mark occupies a whole pair, hence two bytes.
            code = pair + 2;
            break;
        }
        case PC_INPUT_DIRTY:
            if (code[1] < 8) pd.mInputChanged[code[1]] = 1;
            // A direct call is ruled out even when the input number is too large to be recorded.
            pd.mDirectCall = 0;
            code += 2;
            break;
        case PC_SCRATCH_FIXED: {
            unsigned long long total = 0;
            const unsigned char* entry = code + 1;
            // Entries are a 16-bit count and a unit size, ended by a zero count. Each block is
            // rounded up separately so that the next one starts aligned: 5 units of 12 bytes are
            // 60, taking 64.
            for (; load_be_u16(entry) != 0; entry += 3)
                total += RoundUp32(static_cast<unsigned long long>(load_be_u16(entry)) * entry[2]);
            unsigned char* at = static_cast<unsigned char*>(ReserveBlock(buffer, total, fits));
            if (fits) {
                entry = code + 1;
                for (int i = 0; load_be_u16(entry) != 0; ++i, entry += 3) {
                    // Blocks beyond the method's table still use up their space, which keeps the
                    // positions in step with the total.
                    if (i < pd.mNumScratchFixed) pd.mScratchFixed[i] = at;
                    if (at) at += RoundUp32(static_cast<unsigned long long>(load_be_u16(entry)) * entry[2]);
                }
            }
            code = entry + 3;
            break;
        }
        case PC_SCRATCH_SIZED: {
            unsigned long long total = 0;
            const unsigned char* pair = code + 1;
            for (; *pair != 0xFF; pair += 2) {
                const unsigned char* data = static_cast<const unsigned char*>(pd.mFields[pair[0]].Data());
                // The element count is the second big-endian word of the field's data, so null
                // data leaves nothing to size the block by and the draw is refused. A count of 100
                // at 6 bytes gives 600, rounded up to 608.
                if (!data) fits = false;
                else total += RoundUp32(static_cast<unsigned long long>(load_be_u32(data + 4)) * pair[1]);
            }
            unsigned char* at = fits ? static_cast<unsigned char*>(ReserveBlock(buffer, total, fits)) : nullptr;
            if (fits) {
                pair = code + 1;
                for (int i = 0; *pair != 0xFF; ++i, pair += 2) {
                    const unsigned char* data = static_cast<const unsigned char*>(pd.mFields[pair[0]].Data());
                    if (i < pd.mNumScratchSized) pd.mScratchSized[i] = at;
                    if (at) at += RoundUp32(static_cast<unsigned long long>(load_be_u32(data + 4)) * pair[1]);
                }
            }
            code = pair + 2;
            break;
        }
        case PC_DISPLAY_LIST:
            pd.mDisplayList = ptr32<const void>::from_word(load_be_u32(code + 1)).get();
            pd.mDisplayListSize = load_be_u32(code + 5);
            code += 9;
            break;
        case PC_INDEX8:
            if (code[1] < 24) pd.mIndex8[code[1]] = 1;
            code += 2;
            break;
        default:
            // Codes without a length end the stream rather than loop on it.
            if (*code >= PC_NUM_CODES || pcodestride[*code] == 0) {
                code = nullptr;
                break;
            }
            code += pcodestride[*code];
            break;
        }
    }

    pd.mCompBlock = 0;
    if (computationField >= 0) {
        // Read after the stream has run, so a variation that moved this field selects the block at
        // the new address. Without a field or its data the number is 0.
        const unsigned char* data = static_cast<const unsigned char*>(pd.mFields[computationField].Data());
        if (data) pd.mCompBlock = static_cast<s16>(load_be_u16(data));
    }
    pd.mCompBlockChanged = pd.mMethodChanged || pd.mCompBlock != Prism::GeoPrim::gLastCompBlockIdx;
    // The direct call survives only if no input was marked dirty and both the method and the block
    // are those of the previous draw.
    if (pd.mDirectCall) pd.mDirectCall = !pd.mCompBlockChanged;
    Prism::GeoPrim::gLastCompBlockIdx = pd.mCompBlock;
    return fits;
}

// Subtracts the same products that ApplyVariation added, so CurrentVariation must not change
// between the two. Several moves of one field can be undone in forward order, because only their
// sum matters.
void UndoVariations(PCodeData& pd) {
    const unsigned char* code = pd.mFirstVariation;
    if (!code) return;
    for (int k = 0; *code == PC_VARIATION; ++k, code += 6) {
        if (k >= 64 || !(pd.mVariationsApplied & (1ull << k))) continue;
        Prism::GeoPrimField& field = pd.mFields[code[1]];
        const s64 delta = s64(static_cast<s32>(load_be_u32(code + 2))) * CurrentVariation;
        field.mData = static_cast<u32>(s64(field.mData.get()) - delta);
    }
}

} // namespace PrismInternal
