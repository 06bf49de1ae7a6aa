#pragma once
// Geometry primitives, their p-code and the draw state the render methods share.
//
// A primitive (`Prism::GeoPrim`) is a big-endian record wherever it lives: inside a model object
// (relocated by the dynamic loader) or built by code (`GeoPrimWithFields<N>`, written through the
// same setters). Word 0 is the address of its `Prism::RenderMethod`, word 1 the address of its
// p-code (0: the method's default stream), then one field entry per field name of the method: a
// signed count and the address of the field's data. Addresses are 32-bit console addresses.
//
// `ProcessPCode` is the first step of every render function (`rendertemplate.h`). It trusts the
// stream's structure: streams of model objects are verified once when the model is constructed
// (`model.h`), default streams and primitives built by code are the program's own. What it checks
// at every draw are run-time values only: space in the per-frame buffer (uploads and scratch blocks
// go through `GCBuffer::Reserve`, which reports the first refusal of a frame), the element count
// word of a sized scratch block, and variation offsets, which are applied only while the moved
// address stays inside the object being drawn (`SetObjectExtent`). A draw whose buffer space cannot
// be had is skipped (`ProcessPCode` answers false).
//
// Main thread only; the draw state is global and carried from primitive to primitive of one model.

#include "lib/prism/prism_types.h"
#include "platform/bytes.h"
#include "platform/types.h"

namespace Prism {

class DynamicLoader;
class RenderMethod;

// One field entry of a primitive: element count and data address, big-endian.
struct GeoPrimField {
    BigEndian<s32> mCount{};
    BigEndian<u32> mData{};

    void* Data() const { return ptr32<void>::from_word(mData).get(); }
    void SetData(const void* data) { mData = ptr32<const void>(data).word(); }
};
static_assert(sizeof(GeoPrimField) == 8 && alignof(GeoPrimField) == 1);

struct GeoPrim {
    BigEndian<u32> mRenderMethod{};
    BigEndian<u32> mPCode{};
    // The field entries follow the two words.

    RenderMethod* GetRenderMethod() const { return ptr32<RenderMethod>::from_word(mRenderMethod).get(); }
    void SetRenderMethod(RenderMethod* method) { mRenderMethod = ptr32<RenderMethod>(method).word(); }
    const u8* GetPCode() const { return ptr32<const u8>::from_word(mPCode).get(); }
    void SetPCode(const u8* code) { mPCode = ptr32<const u8>(code).word(); }
    GeoPrimField* Fields() { return reinterpret_cast<GeoPrimField*>(reinterpret_cast<u8*>(this) + 8); }
    const GeoPrimField* Fields() const {
        return reinterpret_cast<const GeoPrimField*>(reinterpret_cast<const u8*>(this) + 8);
    }

    // Primitives need no preparation on this platform.
    static int Optimize(int) { return 1; }

    static const void* gLastIdentifier; // identifier of the method that drew the previous primitive
    static int gLastCompBlockIdx;       // computation block of the previous primitive
};
static_assert(sizeof(GeoPrim) == 8 && alignof(GeoPrim) == 1);

// A primitive built by code, with room for its N field entries.
template <int N> struct GeoPrimWithFields : GeoPrim {
    GeoPrimField mFieldEntries[N]{};
};
static_assert(sizeof(GeoPrimWithFields<3>) == 8 + 3 * 8);

} // namespace Prism

namespace PrismInternal {

struct MethodDescription;

// P-code instruction codes.
enum PCode : unsigned char {
    PC_END = 0,
    PC_NOP = 1,
    PC_VARIATION = 2,
    PC_UPLOAD = 3,
    PC_INPUT_DIRTY = 4,
    PC_SCRATCH_FIXED = 5,
    PC_SCRATCH_SIZED = 6,
    PC_DISPLAY_LIST = 7,
    PC_INDEX8 = 8,
    PC_NUM_CODES = 9, // codes from here on are not valid
};

// Instruction length by code, 0 meaning variable (codes 3, 5 and 6) or not valid.
extern const unsigned char pcodestride[10];

// The working record of one draw, on the render function's stack. The caller sets the method's
// identifier and statics (mIdentifier to mDefaultPCode) before `ProcessPCode`.
struct PCodeData {
    Prism::GeoPrimField* mFields = nullptr;
    const unsigned char* mFirstVariation = nullptr;
    const void* mIdentifier = nullptr;
    int mCompBlock = 0;
    void** mVolatileData = nullptr;
    const void** mLastVolatileSource = nullptr;
    int mNumVolatiles = 0;
    void** mScratchFixed = nullptr;
    void** mScratchSized = nullptr;
    int mNumScratchFixed = 0; // entries of mScratchFixed and mScratchSized; entries beyond are not kept
    int mNumScratchSized = 0;
    const unsigned char* mDefaultPCode = nullptr;
    const void* mDisplayList = nullptr;
    unsigned mDisplayListSize = 0;
    int mInputChanged[8] = {};
    int mIndex8[24] = {};
    int mCompBlockChanged = 0;
    int mMethodChanged = 0;
    int mDirectCall = 0;
    int mUsingDefault = 0;
    // Which instructions of the variation run were applied (bit k: the k-th of the run); one whose
    // address would leave the object is not, and is not undone either.
    unsigned long long mVariationsApplied = 0;
    const MethodDescription* mpMethod = nullptr; // the drawing method (set by the render function)
};

// Interprets the primitive's stream into pd. computationField: index of the field whose first
// signed 16-bit value (big-endian) is the computation-block number, or -1. False when the draw
// must be skipped: its uploads or scratch blocks do not fit in the per-frame buffer, or a sized
// scratch block's count word cannot be used. Variations applied so far are undone by
// `UndoVariations` in either case.
bool ProcessPCode(PCodeData& pd, Prism::GeoPrim* prim, int computationField);

// Moves each field of the variation run back (after the draw).
void UndoVariations(PCodeData& pd);

// The variation of the model being drawn.
extern int CurrentVariation;

// Scale-and-offset matrix of the model being drawn: rows (sx, 0, 0, ox), (0, sy, 0, oy),
// (0, 0, sz, oz), (0, 0, 0, 1).
extern MATRIX4 ModelScale;
void ModelSetScale(const COORD4& scale, const COORD4& offset);

// Where a model object lies: the data sections of a linked object, or (for code that has no
// loader) up to two plain ranges.
struct ObjectExtent {
    const Prism::DynamicLoader* loader = nullptr;
    // Distinct for every linked object checked while the program runs (0 for plain ranges), so that
    // what is remembered of one object is never taken for another linked at the same addresses.
    unsigned link = 0;
    const unsigned char* begin[2] = {};
    const unsigned char* end[2] = {};

    // [p, p + bytes) lies inside one section (or range).
    bool Contains(const void* p, unsigned long long bytes) const;
    // The bytes from p to the end of the section (or range) holding it; 0 when none does.
    unsigned long long Available(const void* p) const;

private:
    // Whether a section (or range) holds p, and how many bytes from p it holds (the most of any).
    bool Locate(const void* p, unsigned long long& available) const;
};

// The object whose model is being drawn: variation offsets are applied only while the moved address
// stays inside it. Null for primitives built by code, which are trusted.
extern const ObjectExtent* gpDrawnObject;

// How many of `wanted` bytes at `data` a render method may read for the primitive it draws: all of
// them for primitives built by code; for a model object's, as far as the object reaches past
// `data`, or as far as the registered variable at `data` reaches; none elsewhere.
unsigned long long DrawnReadableBytes(const void* data, unsigned long long wanted);

} // namespace PrismInternal
