#pragma once
// Reading a primitive's field data in the render methods. Model data and the variables registered
// for the methods are big-endian; these read it into host values. A field whose data word is null
// (a hostile or unfinished model) reads as the neutral value: the identity matrix, zeros.
//
// Byte conversions of light colours, as the console's conversions store them:
//   - `ClampedByte`: clamped to 0..255, then truncated toward zero (NaN gives 0);
//   - `LowByteOfTruncated`: truncated toward zero to a 32-bit integer, saturating as the
//     processor's conversion does (NaN and values below -2^31 give 0x80000000, values from 2^31 on
//     0x7FFFFFFF), then its low 8 bits (1.2 x 255 = 306 gives 50).
//
// Main thread, inside the render methods.

#include "lib/prism/geoprim.h"
#include "lib/prism/transform.h"
#include "platform/bytes.h"

namespace RenderMethods {

inline const u8* FieldBytes(const PrismInternal::PCodeData& pd, int field) {
    return static_cast<const u8*>(pd.mFields[field].Data());
}

// What a model object's names resolved to, for the object being drawn (kept for the object last
// asked, by its link number, so that another object linked later at the same addresses is never
// taken for it):
//   - `ResolvedOutside`: `data` lies outside the object exactly where one of its undefined names
//     resolved (a registered variable, another object's symbol, a run-time object). An address at
//     an offset from such a place (a relocation addend) may run past the variable's end.
//   - `KnownTexture`: `data` is a texture reference the object's loader constructed over one of its
//     own stored records, lying apart from every other one (a reference constructed over another's
//     bytes holds none of its own), or one its typed "Prism::TAR" names resolved to outside it.
bool ResolvedOutside(const PrismInternal::ObjectExtent& object, const void* data);
bool KnownTexture(const PrismInternal::ObjectExtent& object, const void* data);

// The answers above come from the object's symbol tables, which `DynamicLoader::Release` frees. An
// owner that draws an object after releasing its loader (character meshes, whose loaders the
// animated-object factory releases once the level's objects are made) keeps what its names
// resolved to while the tables are there: `KeepObjectSymbols` before the release, and
// `ForgetObjectSymbols` when it no longer draws it; keeps of one object are counted.
void KeepObjectSymbols(const PrismInternal::ObjectExtent& object);
void ForgetObjectSymbols(const PrismInternal::ObjectExtent& object);

// A field's data as the compartment and mesh blocks may read `bytes` of it: data of a primitive
// built by code; while a model object is drawn, data inside the object for those bytes, or exactly
// what one of its names resolved to, when that is a registered variable at least that large (or
// one whose size nobody gave: another object's symbol). Anything else reads as null, the neutral
// value (counted in gUnreadableFields, the first reported).
const u8* ReadableField(const PrismInternal::PCodeData& pd, int field, unsigned bytes);
extern int gUnreadableFields;

// A 4 x 4 matrix of sixteen big-endian floats (row-major, row vectors); the identity for null.
Prism::Transform ReadMatrix(const void* data);
// The big-endian float at `index` of the data; 0 for null.
inline float ReadFloat(const void* data, int index) {
    return data ? load_be_f32(static_cast<const u8*>(data) + 4 * index) : 0.0f;
}

u8 ClampedByte(float value);
u8 LowByteOfTruncated(float value);

// The transposed matrix in the graphics processor's 3 x 4 layout (column vectors).
void ToHardware(const Prism::Transform& m, float out[3][4]);
// The same straight from big-endian data (the identity for null).
void ReadHardwareMatrix(const void* data, float out[3][4]);

} // namespace RenderMethods
