#pragma once
// The render-function template: what every render method does around its computation blocks, and
// the submission that ends every block. A method is written as a description and its blocks only:
//
//   - per-method statics: `struct GeoPrim_<Name> : GeoPrimStatics<GeoPrim_<Name>, volatiles, fixed
//     scratch entries, sized scratch entries>` with a `static constexpr unsigned char
//     gDefaultPCode[]`;
//   - `<Name>_FieldNames` (null-terminated) and `<Name>_FieldSizes`;
//   - `static PrismInternal::StaticData <Name>_staticdata;`
//   - the computation blocks `CompBlock000<Name>` (or `CompBlock003<Name>` and `CompBlock004<Name>`),
//     each ending with `Submit(pd, sd)`;
//   - a `constexpr PrismInternal::MethodDescription` (`Describe...` fields below);
//   - `PRISM_RENDER_METHOD(Name, description)`, which defines `Render<Name>` and the method object
//     `rm_<Name>` that the device registers under "<Name>".
//
// `RenderPrimitive` is `Render<Name>` steps 1 to 7: the method's statics into the draw record, the
// p-code, the colour-channel and texture resets when the block changed, the vertex descriptor when
// the method or an index width changed, formats, generators and channels when the method changed,
// the arrays every time, the block, and the variation offsets undone. A draw whose per-frame buffer
// space cannot be had is skipped.
//
// `Submit`: the block's primitive state, the texture environment, then the default submission (a
// primitive without a stream: indices 0, 1, 2 ... for every attribute, through the drawers' scratch
// display list `gpDisplayList` when one is set) or the primitive's display list (the raw call
// command while nothing changed since the previous primitive, else `GXCallDisplayList`). The FIFO
// writes of one submission are never interleaved with other commands.
//
// Main thread only.

#include "lib/prism/geoprim.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/rendermethod.h"
#include "platform/gx/gx.h"

namespace PrismInternal {

// One per method, zero at start.
struct StaticData {
    int mNumAttributes = 0;
    const Prism::GeoPrimState* mState = nullptr; // set by the computation block
    unsigned mVertexAttributes = 0;
    int mIndex8[24] = {};
    int mCurrentVertexSet = 0;
    int mVertexColours = 0;
};

typedef void (*CompBlock)(PCodeData& pd, StaticData& sd);

// One indexed vertex attribute of vertex format 0.
struct VertexAttribute {
    GXAttr attribute;   // hardware attribute (GX_VA_POS ...)
    int source;         // field index, or upload slot when `upload`
    bool upload;        // the source is the slot's last copy in the per-frame buffer
    unsigned char stride;
    GXCompCnt count;
    GXCompType type;
    unsigned char fraction;
    int component;      // vertex component number of the 8-bit index flags (position 10, normal 11,
                        // colour 0 14, texture coordinates 16 and up)
};

// One texture-coordinate generator (`TARExtension::SetTexCoordGen`).
struct TexCoordGen {
    int coordinate;
    int type;
    int source;
    int matrix;
    bool normalise;
    int postMatrix;
};

// Addresses of a method's per-method statics (`StaticsOf<GeoPrim_<Name>>()`).
struct MethodStatics {
    const void* identifier;
    const unsigned char* defaultPCode;
    int numVolatiles;
    void** volatileData;
    const void** lastVolatileSource;
    void** scratchFixed;
    int numScratchFixed;
    void** scratchSized;
    int numScratchSized;
};

struct MethodDescription {
    MethodStatics statics;
    StaticData* staticData;
    int computationField = -1; // field whose first 16-bit value selects the block, or -1
    const VertexAttribute* attributes = nullptr;
    int numAttributes = 0;
    bool directMatrixIndex = false; // skins: the position/normal matrix index is sent with each vertex
    const TexCoordGen* texGens = nullptr;
    int numTexGens = 0;
    int numChannels = 0;
    unsigned attributeSet = 0; // bit mask of GeoPrimStateExtension::SetCurrentVertex
    bool vertexColours = false;
    bool testsDefault = true; // false for the skin methods, which always call the display list
    // Block 0 for every method but the compartment and mesh ones, which have blocks 3 and 4 (and
    // draw nothing for any other computation value).
    CompBlock block0 = nullptr;
    CompBlock block3 = nullptr;
    CompBlock block4 = nullptr;
};

// The per-method statics of a render method; `Method` (the class deriving from this) tells the
// methods apart and declares `static constexpr unsigned char gDefaultPCode[]`.
template <typename Method, int NumVolatiles = 0, int NumScratchFixed = 0, int NumScratchSized = 0>
struct GeoPrimStatics {
    static inline unsigned gIdentifier = 0; // never read; its address identifies the method
    static constexpr int gNumVolatiles = NumVolatiles;
    static inline void* gVolatileData[NumVolatiles > 0 ? NumVolatiles : 1] = {};
    static inline const void* gLastVolatileSource[NumVolatiles > 0 ? NumVolatiles : 1] = {};
    static inline void* gNoUploadsConstantSize[NumScratchFixed > 0 ? NumScratchFixed : 1] = {};
    static inline void* gNoUploadsVariableSize[NumScratchSized > 0 ? NumScratchSized : 1] = {};
    static constexpr int kNumScratchFixed = NumScratchFixed;
    static constexpr int kNumScratchSized = NumScratchSized;
};

template <typename Method> constexpr MethodStatics StaticsOf() {
    return MethodStatics{&Method::gIdentifier,          Method::gDefaultPCode,    Method::gNumVolatiles,
                         Method::gVolatileData,         Method::gLastVolatileSource, Method::gNoUploadsConstantSize,
                         Method::kNumScratchFixed,      Method::gNoUploadsVariableSize, Method::kNumScratchSized};
}

// `Render<Name>` of a method.
void RenderPrimitive(const MethodDescription& method, Prism::GeoPrim* prim);
// The end of every computation block.
void Submit(const PCodeData& pd, StaticData& sd);
// The default submission alone (step 3 of `Submit`).
void DefaultSubmission(const PCodeData& pd, StaticData& sd);

// The immediate-mode drawers' scratch display list (first word -1 until built) and its size; null
// and 0 at every other time.
extern void* gpDisplayList;
extern unsigned gDisplayListSize;

} // namespace PrismInternal

// Defines `Render<Name>` and the method object `rm_<Name>` (global) from `<Name>_FieldNames`,
// `<Name>_FieldSizes` and a description.
#define PRISM_RENDER_METHOD(Name, description)                                                                \
    void Render##Name(Prism::GeoPrim* prim) { PrismInternal::RenderPrimitive(description, prim); }            \
    Prism::RenderMethod rm_##Name(Render##Name, Name##_FieldNames, Name##_FieldSizes, #Name, &(description))
