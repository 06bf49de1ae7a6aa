#pragma once
// Models: records inside model objects that draw their primitives through the render methods, with
// switchable geometry groups, three kinds of child lists, a bounding sphere for culling, named
// variables, model shapes (the texture references of each texture slot) and a variation patch
// list applied before every draw. Also the run-time assembled `DynamicModel` of the immediate-mode
// drawers, and the registration of shape-file entries as named symbols.
//
// Every record here is big-endian plain data laid over the relocated object (pointer words are
// 32-bit console addresses). The device registers the constructor type "Model" (record size 224):
// `ModelConstructor` checks the model once, with everything it reaches, against the object that
// holds it (`model_check.cpp`), notes the object in a side table and cuts what it refuses, each
// refusal reported once with the object, the model and the offset:
//   - a program whose counts or pointers leave the object: the model's program word becomes 0;
//   - a primitive whose method is not a registered render method, whose record, stream, display
//     list or field data is not sound: its program slot becomes 0 and `Draw` skips it;
//   - a group switch table, variable table or model-shape list outside the object: cut (0);
//   - a child list with a cycle, more than 32 levels or a record outside: the link becomes 0;
//   - a patch list whose pairs leave the object, are not 4-aligned or would write into a model,
//     program, primitive, stream, variable table, model-shape list or patch list of any checked
//     tree of the object: the model's patch-list word becomes 0;
//   - a record the draw reads that overlaps data written after the check (constructed records of
//     the object, models' own matrices, variation and last-draw words, the entries of their geometry
//     switch tables, which compartments write): cut as above, the root not drawn at all.
// `Draw` then trusts the model and checks only run-time values: per-frame buffer space (the draw is
// skipped, reported once a frame), variation offsets (applied only while the address stays inside
// the object), the scratch count word, and a nesting depth of 32. A model that was never checked
// (a "Model" symbol too small for the record is not constructed) draws nothing.
//
// Main thread only.

#include "lib/prism/geoprim.h"
#include "lib/prism/prism_memory.h"
#include "lib/prism/prism_types.h"
#include "platform/bytes.h"

namespace Prism {
class DynamicLoader;
class TAR;
} // namespace Prism

namespace PrismInternal {

// A bit-field image: a 16-bit bit count, then (count + 7) / 8 bytes, bit i being bit (i mod 8) of
// byte i / 8.
struct BitField {
    BigEndian<u16> mCount;
    // The bits follow.

    bool Test(int i) const {
        const unsigned char* bits = reinterpret_cast<const unsigned char*>(this) + 2;
        return i >= 0 && i < mCount.get() && (bits[i / 8] >> (i % 8) & 1);
    }
    int GetMemoryImageSize() const { return (mCount.get() + 7) / 8 + 2; }
};
static_assert(sizeof(BitField) == 2);

// Model constructor and destructor of the constructor pool (type "Model").
constexpr unsigned kModelRecordSize = 224;
void ModelConstructor(void* address, Prism::DynamicLoader* loader, const char* name);
void ModelDestructor(void* address);

// The checked object a constructed model lies in (null when it was not constructed).
const ObjectExtent* FindModelObject(const void* model);

// Whether game code may write the `bytes` at `p` while the object of the checked `model` stays
// linked (a variable's storage it fills every frame): they lie inside that object and overlap no
// record its draws follow (models, programs, primitives, streams, variable tables, model-shape and
// patch lists, texture references) nor any record its constructors built. False for a model that
// was not checked. Meant for load time: it walks the object's symbols.
bool IsRunTimeData(const void* model, const void* p, unsigned long long bytes);

constexpr int kMaxModelDepth = 32; // levels of a model tree, the root included

// The name a shape-file entry is known by: its long name when it has one of at most four characters,
// else its four-character directory name without trailing spaces. `out` holds 5 bytes.
void ShapeEntryName(const void* shapeFile, int index, char* out);

} // namespace PrismInternal

namespace Prism {

// A variation patch list: a count word, then that many {address of a 32-bit word, value} pairs.
struct Variation {
    BigEndian<s32> mCount;
    struct Pair {
        BigEndian<u32> mAddress;
        BigEndian<u32> mValue;
    };
    Pair* Pairs() { return reinterpret_cast<Pair*>(reinterpret_cast<u8*>(this) + 4); }
};
static_assert(sizeof(Variation) == 4 && sizeof(Variation::Pair) == 8);

class Model {
public:
    struct Variable {
        BigEndian<u32> mName;
        BigEndian<s16> mField4;
        BigEndian<u16> mFlags;
        BigEndian<u32> mWord8;
        BigEndian<u32> mStorage;

        const char* GetName() const { return ptr32<const char>::from_word(mName).get(); }
        void* GetStorage() const { return ptr32<void>::from_word(mStorage).get(); }
        bool IsModifiable() const { return (mFlags.get() & 3) != 0; }
    };
    static_assert(sizeof(Variable) == 16);

    // The pair {first record, count} at the start of the model record.
    struct VariableTable {
        BigEndian<u32> mFirst;
        BigEndian<s32> mCount;

        const Variable* begin() const { return ptr32<const Variable>::from_word(mFirst).get(); }
        const Variable* end() const { return begin() ? begin() + (mCount.get() > 0 ? mCount.get() : 0) : nullptr; }
        // The first record whose name begins with `prefix`, or end().
        const Variable* find_first(const char* prefix) const;
        // The position after the last record whose name begins with `prefix`, or end().
        const Variable* find_end(const char* prefix) const;
    };

    struct TARList {
        const char* mName = nullptr;
        int mCount = 0;
        int mVariationOffset = 0;
        BigEndian<u32>* mpTARs = nullptr; // the first texture pointer
        PrismInternal::BitField* mpBits = nullptr;
    };

    class ModelShape {
    public:
        class TAR_iterator {
        public:
            TAR_iterator(BigEndian<u32>* tars, int index, int count, int variationOffset,
                         PrismInternal::BitField* bits)
                : mpTARs(tars), mIndex(index), mVariationOffset(variationOffset), mpBits(bits) {
                (void)count; // the end is an iterator at index count
            }
            TAR* operator*() const;
            TAR_iterator& operator++() {
                ++mIndex;
                return *this;
            }
            bool operator==(const TAR_iterator& other) const { return mIndex == other.mIndex; }
            bool operator!=(const TAR_iterator& other) const { return mIndex != other.mIndex; }

        private:
            BigEndian<u32>* mpTARs;
            int mIndex;
            int mVariationOffset;
            PrismInternal::BitField* mpBits;
        };
    };

    // Walks the model-shape list: name pointer, count n, n texture pointers, bit field (padded to 4).
    class ModelShape_iterator {
    public:
        // The variation word comes from the object: its offset wraps as the console's multiply does.
        ModelShape_iterator(int* record, int variation)
            : mpRecord(reinterpret_cast<u8*>(record)),
              mVariationOffset(static_cast<int>(static_cast<u32>(variation) * 96u)) {}
        bool AtEnd() const;
        ModelShape_iterator& operator++();
        const char* Name() const;
        int Count() const;
        ModelShape::TAR_iterator begin() const;
        ModelShape::TAR_iterator end() const;
        PrismInternal::BitField* Bits() const;
        BigEndian<u32>* TARs() const;
        int VariationOffset() const { return mVariationOffset; }

    private:
        u8* mpRecord;
        int mVariationOffset;
    };

    void Draw(const MATRIX4& m);
    void SetTextures(const char* shapeFile);
    TARList GetTARList(const char* name) const;
    void Optimize();
    static void Patch(Variation* list);
    void CheckIfSafeToDelete();

    VariableTable& Variables() { return *reinterpret_cast<VariableTable*>(this); }
    const VariableTable& Variables() const { return *reinterpret_cast<const VariableTable*>(this); }
    Model* Child(int list) const { return ptr32<Model>::from_word(mChildren[list]).get(); }
    Model* Next() const { return ptr32<Model>::from_word(mNextSibling).get(); }
    BigEndian<u32>* Program() const { return ptr32<BigEndian<u32>>::from_word(mProgram).get(); }
    MATRIX4 LocalMatrix() const;

    BigEndian<u32> mVariables;      // 0
    BigEndian<s32> mVariableCount;  // 4
    BigEndian<u32> mWord8;          // 8
    BigEndian<f32> mLocalMatrix[16]; // 12
    BigEndian<f32> mScale[4];       // 76
    BigEndian<f32> mOffset[4];      // 92
    BigEndian<f32> mBoxMin[4];      // 108: axis-aligned bounding box in model space, read by the
    BigEndian<f32> mBoxMax[4];      // 124  game's static meshes (not by the library)
    BigEndian<f32> mSphereCentre[3]; // 140
    BigEndian<f32> mSphereRadius;   // 152
    BigEndian<s32> mGroupCount;     // 156
    BigEndian<u32> mGroupNames;     // 160
    BigEndian<u32> mChildren[3];    // 164: parent's matrix, own local matrix, local relative to the parent
    BigEndian<u32> mNextSibling;    // 176
    u8 mBytes180[8];                // 180
    BigEndian<u32> mModelShapes;    // 188
    BigEndian<s32> mVariation;      // 192
    BigEndian<u32> mGroupSwitches;  // 196
    BigEndian<s32> mDrawable;       // 200
    BigEndian<u32> mProgram;        // 204
    BigEndian<u32> mPatchList;      // 208
    u8 mBytes212[8];                // 212
    BigEndian<u32> mLastDrawFrame;  // 220

private:
    void DrawAt(const MATRIX4& m, int depth);
};
static_assert(sizeof(Model) == PrismInternal::kModelRecordSize && alignof(Model) == 1);

class DynamicModel : public PrismInternal::PrismAllocated {
public:
    DynamicModel();
    ~DynamicModel();
    DynamicModel(const DynamicModel&) = delete;
    DynamicModel& operator=(const DynamicModel&) = delete;

    int AddGeoPrim(GeoPrim* prim); // the new index; -1 when the array could not grow
    void SetModelMatrix(const MATRIX4& m) { mMatrix = m; }
    void Draw();

    MATRIX4 mMatrix;
    int mCapacity = 0;
    int mCount = 0;
    GeoPrim** mpPrims = nullptr;
};

} // namespace Prism
