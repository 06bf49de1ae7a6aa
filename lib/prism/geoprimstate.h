#pragma once
// Geometry primitive state: how a batch of primitives is rasterised and merged into the frame
// buffer (primitive type, depth test and writes, culling, alpha test, blending, transparency).
// Render methods apply one with `Use` before drawing.
//
// A state is a 60-byte record of fifteen big-endian words wherever it lives (inside a model object,
// where render methods read it, or built by code), so every field is a `BigEndian` word. The platform
// half keeps a copy of the last state applied (`gCurrentState`) and sends only what changed, except
// culling and the depth mode, which every `Use` sends; code that programs the same hardware settings
// directly clears `gStateInitialized` afterwards so that the next `Use` sends everything. It also
// owns the cached vertex descriptor shared by the render methods.
//
// The keyword tables turn the words of property strings ("Prism::ABM_BLEND", "Prism::GCBL_ONE")
// into values; an unknown word is reported and gives 0.
//
// Main thread only (while drawing and while linking model objects); the class data is not locked.

#include "lib/prism/prism_memory.h"
#include "lib/prism/prism_types.h"
#include "platform/bytes.h"

namespace Prism {

class DynamicLoader;

// Values come from model objects and property strings: every int is a valid value of these types.
enum PrimitiveType : int {
    PT_POINTLIST = 184,
    PT_LINELIST = 168,
    PT_LINESTRIP = 176,
    PT_LINELOOP = -1,
    PT_TRIANGLELIST = 144,
    PT_TRIANGLESTRIP = 152,
    PT_TRIANGLEFAN = 160,
    PT_QUADLIST = 128,
    PT_QUADSTRIP = -2,
    PT_POLYGON = -3,
    PT_SPRITE = -4,
};
enum Shading : int { S_FLAT = 0, S_GOURAUD = 1, S_SPECULAR = 2 };
enum AlphaBlendMode : int {
    ABM_OFF = 0,
    ABM_BLEND = 1,
    ABM_ADD = 2,
    ABM_ATTENUATE = 3,
    ABM_MODULATE = 4,
    ABM_SUBTRACT = 5,
    ABM_CUSTOM = 6,
};
enum AlphaTestMethod : int {
    ATM_NEVER = 0,
    ATM_LESS = 1,
    ATM_EQUAL = 2,
    ATM_LEQUAL = 3,
    ATM_GREATER = 4,
    ATM_NOTEQUAL = 5,
    ATM_GEQUAL = 6,
    ATM_ALWAYS = 7,
};
enum DepthTestMethod : int {
    DTM_NEVER = 0,
    DTM_LESS = 1,
    DTM_EQUAL = 2,
    DTM_LEQUAL = 3,
    DTM_GREATER = 4,
    DTM_NOTEQUAL = 5,
    DTM_GEQUAL = 6,
    DTM_ALWAYS = 7,
};
enum TransparencyMethod : int { TM_OPAQUE = 0, TM_ALPHA = 1, TM_CHROMAKEY = 2 };
enum TextureCoordType : int { TCT_STQ = 0, TCT_UV = 1 };
enum CullDirection : int { CD_CLOCKWISE = 0, CD_COUNTERCLOCKWISE = 1 };

class GeoPrimStateExtension {
public:
    constexpr GeoPrimStateExtension() = default; // every word 0

    // Depth writes: 1 on, 2 off (0 follows the frame).
    bool SetZWritesEnable(bool on);
    // Clockwise stores 2, anything else 1 (0 follows the frame).
    bool SetCullDirection(CullDirection direction);
    // The hardware blend of alpha blend mode 6 (which this sets).
    bool SetBlendMode(int blendMode, int sourceFactor, int destFactor, int logicOp);
    // Applies the state; false when this use switched to chroma-key transparency.
    bool Use() const;

    // Culling, depth mode and colour writes from the last state applied and the frame's settings.
    static void SetRenderContextStates();
    // The vertex descriptor for an attribute set (bits: 0 matrix index, 1-8 texture matrix indices,
    // 9 position, 10 normal, 11 normal/binormal/tangent, 12-13 colours, 14-21 texture coordinates)
    // with one data type (GXAttrType); a data type of -1 only records the pair (the caller set up
    // the descriptor itself). Nothing is sent when both equal the cached pair.
    static void SetCurrentVertex(unsigned attributes, unsigned dataType);
    static void GetCurrentVertex(unsigned& attributes, unsigned& dataType);
    static void SetAttributeFormat(int format, int attribute, int count, int type, unsigned char fraction);

    BigEndian<s32> mPrimitiveType{};
    BigEndian<s32> mDepthTestMethod{};
    BigEndian<s32> mAlphaBlendMode{};
    BigEndian<s32> mAlphaCompareValue{};
    BigEndian<s32> mAlphaTestMethod{};
    BigEndian<s32> mTransparencyMethod{};
    BigEndian<s32> mCustomBlendMode{};
    BigEndian<s32> mCustomSourceFactor{};
    BigEndian<s32> mCustomDestFactor{};
    BigEndian<s32> mCustomLogicOp{};
    BigEndian<s32> mCullDirection{}; // 0 follows the frame, 1 counter-clockwise, 2 clockwise
    BigEndian<s32> mDepthWrites{};   // 0 follows the frame, 1 on, 2 off
    BigEndian<u32> mAlphaTestEnable{};
    BigEndian<u32> mCullEnable{};
    BigEndian<u32> mAlphaWrites{};

    static GeoPrimStateExtension gCurrentState;
    static int gStateInitialized;
    static int gCullClockwise;
    static int gZWritesEnable;
    static int gColourWritesEnable;
    static unsigned gVertexFormat;
    static unsigned gVertexDataType;
};

class GeoPrimState : public GeoPrimStateExtension, public PrismInternal::PrismAllocated {
public:
    GeoPrimState(); // triangles, less-or-equal, no blending, alpha test greater than 16, opaque

    bool SetPrimitiveType(PrimitiveType type); // a type this platform does not draw stores points; false
    bool GetPrimitiveType(PrimitiveType& type) const;
    bool SetShading(Shading) { return false; }
    bool SetCullEnable(bool on);
    bool SetDepthTestMethod(DepthTestMethod method);
    bool SetAlphaBlendMode(AlphaBlendMode mode);
    bool SetAlphaTestEnable(bool on);
    bool SetAlphaCompareValue(int value);
    bool SetAlphaTestMethod(AlphaTestMethod method);
    bool SetTextureEnable(bool) { return false; }
    bool SetTextureCoordType(TextureCoordType) { return false; }
    bool SetTransparencyMethod(TransparencyMethod method);
    bool GetTransparencyMethod(TransparencyMethod& method) const;
    bool SetChromaColour(Colour) { return false; }
};
static_assert(sizeof(GeoPrimStateExtension) == 60 && sizeof(GeoPrimState) == 60);
static_assert(alignof(GeoPrimState) == 1);

} // namespace Prism

namespace PrismInternal {

struct Property;

// Values of the words of property strings: the common table (Prism::PT_, S_, ABM_, ATM_, TM_, DTM_,
// TCT_, CD_, DBT_) and the platform table (Prism::GCBM_, GCBL_, GCLO_, GCA_, GCCC_, GCCT_). An unknown
// word is reported at level 0 and gives 0 (the second form also answers false).
int StringToCommonStateEnum(const char* value);
int StringToPlatformStateEnum(const char* value);
bool StringToPlatformStateEnum(const char* value, int& result);

// The run-time allocation pool's functions for "Prism::GeoPrimState": one state from a property
// string (property.h). "UID" sets `owned`; GCEXTOBJ_SetZWritesEnable, _SetCullDirection,
// _SetBlendMode, _SetCurrentVertex and _SetAttributeFormat are the platform's properties (the last two
// act on the hardware at once, so values it does not take are refused with a report); every other name
// goes to `HandleDefaultStateProp`. The count is left alone.
void* RuntimeAllocGeoPrimStateConstructor(const char* properties, Prism::DynamicLoader* loader, int& count,
                                          bool& owned, const char* name);
void RuntimeAllocGeoPrimStateDestructor(void* object, int count);
// The common properties (SetPrimitiveType, SetShading, SetCullEnable, SetTextureEnable,
// SetTextureCoordType, SetDepthTestMethod, SetTransparencyMethod, SetChromaColour, SetAlphaBlendMode,
// SetAlphaTestEnable, SetAlphaCompareValue, SetAlphaTestMethod), each with exactly one value; false
// for any other property.
bool HandleDefaultStateProp(Prism::GeoPrimState& state, const Property& property);

} // namespace PrismInternal
