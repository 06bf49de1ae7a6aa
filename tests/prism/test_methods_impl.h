/*
 * Defines five render methods for the tests, together with the call counters and the matrix log
 * that their blocks write. Each method has its own namespace, where a constexpr MethodDescription
 * ties together the statics type with its default stream, the attribute table, a StaticData object
 * and the block functions. A block receives the primitive's PCodeData, raises its counter and
 * hands over to DrawWithState, which puts the state pointer into the StaticData and submits. The
 * PRISM_RENDER_METHOD lines at the end turn the descriptions into the methods. Counters and log
 * are shared by the methods and are not reset here, so a test has to clear them or compare against
 * earlier values.
 */
#pragma once
// Definitions of the test render methods of "tests/prism/test_methods.h"; included by one file of a
// program.

#include "lib/prism/viewport.h"
#include "tests/prism/test_methods.h"

namespace prism_test {

// The index is the block number, not the method: block 0 of four different methods counts in [0],
// and no block here writes [1] or [2].
int gBlockCalls[5] = {};
std::vector<MATRIX4> gModelMatrices;

namespace {

using PrismInternal::PCodeData;
using PrismInternal::StaticData;
using PrismInternal::VertexAttribute;

// stateField is an index into the method's field tables, and the field's data is cast without a
// check, so it has to name the 60-byte "State" entry. mState is set before Submit because Submit
// gets the state through sd; the pointer stays in sd after the call.
void DrawWithState(PCodeData& pd, StaticData& sd, int stateField) {
    sd.mState = static_cast<const Prism::GeoPrimState*>(pd.mFields[stateField].Data());
    PrismInternal::Submit(pd, sd);
}

// The second value is the index of the field that supplies the data (1 "Coordinates", 2 "Colours",
// 4 "UV") and the fourth repeats that field's size: three f32 make 12 bytes, RGBA8 makes 4, two
// f32 make 8. Changing a field table means changing these too.
constexpr VertexAttribute kPosition{GX_VA_POS, 1, false, 12, GX_POS_XYZ, GX_F32, 0, 10};
constexpr VertexAttribute kColour{GX_VA_CLR0, 2, false, 4, GX_CLR_RGBA, GX_RGBA8, 0, 14};
constexpr VertexAttribute kUV{GX_VA_TEX0, 4, false, 8, GX_TEX_ST, GX_F32, 0, 16};

} // namespace

// --- Test_PosColour ----------------------------------------------------------------------------------

namespace pos_colour {
// Names and sizes are parallel: entry i of one belongs to entry i of the other. Only the names end
// with a nullptr, so the names array is one longer.
const char* const Test_PosColour_FieldNames[] = {"Parameters", "Coordinates", "Colours", "State", nullptr};
const int Test_PosColour_FieldSizes[] = {16, 12, 4, 60};
struct GeoPrim_Test_PosColour : PrismInternal::GeoPrimStatics<GeoPrim_Test_PosColour> {
    static constexpr unsigned char gDefaultPCode[] = {0x00, 0x00};
};
// Not const, because the block writes mState into it on each draw; the constexpr description holds
// only its address.
StaticData staticdata;
void CompBlock000Test_PosColour(PCodeData& pd, StaticData& sd) {
    ++gBlockCalls[0];
    DrawWithState(pd, sd, 3);
}
constexpr VertexAttribute kAttributes[] = {kPosition, kColour};
// The counts are written by hand and have to agree with the arrays they describe. Members not
// named here, such as block3, block4 and texGens, keep their defaults. The method has no
// computation field, which is given as -1.
constexpr PrismInternal::MethodDescription kDescription{
    .statics = PrismInternal::StaticsOf<GeoPrim_Test_PosColour>(),
    .staticData = &staticdata,
    .computationField = -1,
    .attributes = kAttributes,
    .numAttributes = 2,
    .numChannels = 1,
    .attributeSet = 0x1200,
    .vertexColours = true,
    .block0 = CompBlock000Test_PosColour,
};
} // namespace pos_colour

// --- Test_PosColourUV --------------------------------------------------------------------------------

namespace pos_colour_uv {
const char* const Test_PosColourUV_FieldNames[] = {"Parameters", "Coordinates", "Colours", "State", "UV", nullptr};
// "UV" is appended after "State", so the indices 1 to 3 are the same as in Test_PosColour and the
// block can still pass 3.
const int Test_PosColourUV_FieldSizes[] = {16, 12, 4, 60, 8};
struct GeoPrim_Test_PosColourUV : PrismInternal::GeoPrimStatics<GeoPrim_Test_PosColourUV> {
    static constexpr unsigned char gDefaultPCode[] = {0x04, 0x00, 0x00, 0x00};
};
StaticData staticdata;
void CompBlock000Test_PosColourUV(PCodeData& pd, StaticData& sd) {
    ++gBlockCalls[0];
    DrawWithState(pd, sd, 3);
}
constexpr VertexAttribute kAttributes[] = {kPosition, kColour, kUV};
// The generator takes the first texture coordinate through the identity matrix, so the st pair of
// the vertex reaches GX_TEXCOORD0 unchanged.
constexpr PrismInternal::TexCoordGen kTexGens[] = {
    {GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, false, GX_PTIDENTITY}};
// The UV attribute needs three entries to agree: numAttributes is 3, numTexGens is 1 and
// attributeSet differs from that of the methods without UV.
constexpr PrismInternal::MethodDescription kDescription{
    .statics = PrismInternal::StaticsOf<GeoPrim_Test_PosColourUV>(),
    .staticData = &staticdata,
    .computationField = -1,
    .attributes = kAttributes,
    .numAttributes = 3,
    .texGens = kTexGens,
    .numTexGens = 1,
    .numChannels = 1,
    .attributeSet = 0x5200,
    .vertexColours = true,
    .block0 = CompBlock000Test_PosColourUV,
};
} // namespace pos_colour_uv

// --- Test_Blocks -------------------------------------------------------------------------------------

namespace blocks {
const char* const Test_Blocks_FieldNames[] = {"Parameters", "Coordinates", "Colours", "State",
                                              "GeomName_ComputationIndex", nullptr};
const int Test_Blocks_FieldSizes[] = {16, 12, 4, 60, 4};
struct GeoPrim_Test_Blocks : PrismInternal::GeoPrimStatics<GeoPrim_Test_Blocks> {
    static constexpr unsigned char gDefaultPCode[] = {0x00, 0x00};
};
StaticData staticdata;
// Counts in [3], while block 4 counts in [4]; both draw alike, so the counters are what tells a
// test which block ran.
void CompBlock003Test_Blocks(PCodeData& pd, StaticData& sd) {
    ++gBlockCalls[3];
    DrawWithState(pd, sd, 3);
}
void CompBlock004Test_Blocks(PCodeData& pd, StaticData& sd) {
    ++gBlockCalls[4];
    DrawWithState(pd, sd, 3);
}
constexpr VertexAttribute kAttributes[] = {kPosition, kColour};
// computationField is 4, the index of "GeomName_ComputationIndex" in the field tables. Only blocks
// 3 and 4 are given; block0 keeps its default.
constexpr PrismInternal::MethodDescription kDescription{
    .statics = PrismInternal::StaticsOf<GeoPrim_Test_Blocks>(),
    .staticData = &staticdata,
    .computationField = 4,
    .attributes = kAttributes,
    .numAttributes = 2,
    .numChannels = 1,
    .attributeSet = 0x1200,
    .vertexColours = true,
    .block3 = CompBlock003Test_Blocks,
    .block4 = CompBlock004Test_Blocks,
};
} // namespace blocks

// --- Test_Upload -------------------------------------------------------------------------------------

namespace upload {
const char* const Test_Upload_FieldNames[] = {"Parameters", "Coordinates", "Colours", "State", nullptr};
const int Test_Upload_FieldSizes[] = {16, 12, 4, 60};
// The other methods leave the three numeric arguments of GeoPrimStatics at their defaults; the two
// slots asked for here are the ones kAttributes refers to.
struct GeoPrim_Test_Upload : PrismInternal::GeoPrimStatics<GeoPrim_Test_Upload, 2, 1, 1> {
    static constexpr unsigned char gDefaultPCode[] = {0x03, 0x01, 0x0C, 0x02, 0x04, 0xFF, 0xFF, 0x00, 0x00};
};
StaticData staticdata;
void CompBlock000Test_Upload(PCodeData& pd, StaticData& sd) {
    ++gBlockCalls[0];
    DrawWithState(pd, sd, 3);
}
// With the third value true, the second is an upload slot and no longer a field index: positions
// are slot 0 although "Coordinates" is field 1, and colours are slot 1 although "Colours" is field
// 2.
constexpr VertexAttribute kAttributes[] = {{GX_VA_POS, 0, true, 12, GX_POS_XYZ, GX_F32, 0, 10},
                                           {GX_VA_CLR0, 1, true, 4, GX_CLR_RGBA, GX_RGBA8, 0, 14}};
constexpr PrismInternal::MethodDescription kDescription{
    .statics = PrismInternal::StaticsOf<GeoPrim_Test_Upload>(),
    .staticData = &staticdata,
    .computationField = -1,
    .attributes = kAttributes,
    .numAttributes = 2,
    .numChannels = 1,
    .attributeSet = 0x1200,
    .vertexColours = true,
    .block0 = CompBlock000Test_Upload,
};
} // namespace upload

// --- Test_Model --------------------------------------------------------------------------------------

namespace model {
const char* const Test_Model_FieldNames[] = {"Parameters", "Coordinates", "Colours", "State", "MVMatrix", nullptr};
// The 64 bytes of "MVMatrix" are 16 elements of 4 bytes, read by the block as a GlobalMatrix.
const int Test_Model_FieldSizes[] = {16, 12, 4, 60, 64};
struct GeoPrim_Test_Model : PrismInternal::GeoPrimStatics<GeoPrim_Test_Model> {
    static constexpr unsigned char gDefaultPCode[] = {0x00, 0x00};
};
StaticData staticdata;
// The matrix is copied out through Get() before the draw is submitted. A primitive without matrix
// data is still counted and drawn but logs nothing, so gModelMatrices can hold fewer entries than
// gBlockCalls[0] has counted.
void CompBlock000Test_Model(PCodeData& pd, StaticData& sd) {
    ++gBlockCalls[0];
    if (const void* matrix = pd.mFields[4].Data())
        gModelMatrices.push_back(static_cast<const Prism::GlobalMatrix*>(matrix)->Get());
    DrawWithState(pd, sd, 3);
}
constexpr VertexAttribute kAttributes[] = {kPosition, kColour};
constexpr PrismInternal::MethodDescription kDescription{
    .statics = PrismInternal::StaticsOf<GeoPrim_Test_Model>(),
    .staticData = &staticdata,
    .computationField = -1,
    .attributes = kAttributes,
    .numAttributes = 2,
    .numChannels = 1,
    .attributeSet = 0x1200,
    .vertexColours = true,
    .block0 = CompBlock000Test_Model,
};
} // namespace model

} // namespace prism_test

using namespace prism_test::model;
// The using directives add up down the file, so by the second method an unqualified kDescription
// would be ambiguous; that is why the descriptions are given with their full names. The field
// tables and GeoPrim types carry the method's name and stay unique.
PRISM_RENDER_METHOD(Test_Model, prism_test::model::kDescription);
using namespace prism_test::pos_colour;
PRISM_RENDER_METHOD(Test_PosColour, prism_test::pos_colour::kDescription);
using namespace prism_test::pos_colour_uv;
PRISM_RENDER_METHOD(Test_PosColourUV, prism_test::pos_colour_uv::kDescription);
using namespace prism_test::blocks;
PRISM_RENDER_METHOD(Test_Blocks, prism_test::blocks::kDescription);
using namespace prism_test::upload;
PRISM_RENDER_METHOD(Test_Upload, prism_test::upload::kDescription);
