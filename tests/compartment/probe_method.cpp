/*
 * Builds a small prop in memory and supplies the render method that draws it, so a test can see
 * what state a draw ran with. ProbePropObject writes the three-vertex primitive and names the
 * method "Test_CptProbe"; the method registered at the end has a block that appends a record to
 * the list behind ProbeDraws before it submits the primitive. The two halves share one field
 * order: parameters, coordinates, colours, state, matrix. A change to it has to be made in the
 * builder, the attributes, the block and the field tables together.
 */
#include "tests/compartment/probe_method.h"

#include "lib/prism/geoprim.h"
#include "lib/prism/rendertemplate.h"
#include "lib/prism/viewport.h"
#include "source/display/globalcolormodifier.h"
#include "tools/modelobject/model_writer.h"

namespace compartment_test {

// The list is created on the first call and shared by reference. Nothing here empties it, so
// records pile up until a caller clears it.
std::vector<ProbeDraw>& ProbeDraws() {
    static std::vector<ProbeDraw> draws;
    return draws;
}

std::vector<u8> ProbePropObject(const char* name, u16 computation) {
    tools::modelobject::ModelObjectBuilder b;
    const int vertices = 3;
    const u32 parameters = b.Reserve(16);
    b.Put32(parameters, u32(vertices));
    const u32 coordinates = b.Reserve(12 * vertices);
    // Vertex i is (i, i % 2, -1), which gives (0, 0, -1), (1, 1, -1) and (2, 0, -1).
    for (int i = 0; i < vertices; ++i) {
        b.PutF32(coordinates + 12 * u32(i), float(i));
        b.PutF32(coordinates + 12 * u32(i) + 4, float(i % 2));
        b.PutF32(coordinates + 12 * u32(i) + 8, -1.0f);
    }
    const u32 colours = b.Reserve(4 * vertices);
    for (int i = 0; i < vertices; ++i)
        b.Put32(colours + 4 * u32(i), 0xFF8040FFu);
    const u32 state = b.Reserve(60);
    const u32 words[15] = {144, 3, 0, 16, 4, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1};
    for (int i = 0; i < 15; ++i)
        b.Put32(state + 4 * u32(i), words[i]);
    // The matrix field has no data in the object; it names a symbol instead, so the block reads
    // whatever matrix is bound when it draws.
    tools::modelobject::ModelObjectBuilder::Field matrix;
    matrix.count = 1;
    matrix.symbol = "Prism::ViewPort::gpModelMatrix";
    const u32 prim = b.Primitive("Test_CptProbe",
                                 {{1, parameters, ""}, {vertices, coordinates, ""}, {vertices, colours, ""},
                                  {1, state, ""}, matrix},
                                 std::nullopt);
    const u32 computationIndex = b.Reserve(4);
    // The 16-bit value goes in the upper half of the four-byte variable: 5 is stored as
    // 0x00050000.
    b.Put32(computationIndex, u32(computation) << 16);
    tools::modelobject::ModelObjectBuilder::Model model;
    model.program = b.Program({prim});
    model.variables = b.Variables({{"ComputationIndex::ComputationIndex", 1, computationIndex}});
    model.variableCount = 1;
    b.AddModel(model, name);
    return b.Write();
}

} // namespace compartment_test

namespace {

using PrismInternal::PCodeData;
using PrismInternal::StaticData;
using PrismInternal::VertexAttribute;

constexpr VertexAttribute kCptProbePosition{GX_VA_POS, 1, false, 12, GX_POS_XYZ, GX_F32, 0, 10};
constexpr VertexAttribute kCptProbeColour{GX_VA_CLR0, 2, false, 4, GX_CLR_RGBA, GX_RGBA8, 0, 14};
constexpr VertexAttribute kCptProbeAttributes[] = {kCptProbePosition, kCptProbeColour};

struct GeoPrim_Test_CptProbe : PrismInternal::GeoPrimStatics<GeoPrim_Test_CptProbe> {
    static constexpr unsigned char gDefaultPCode[] = {0x00, 0x00};
};
StaticData s_cptProbeStaticData;

void CompBlock000Test_CptProbe(PCodeData& pd, StaticData& sd) {
    compartment_test::ProbeDraw draw{};
    // With no matrix bound, the record keeps the zeroed model from its initialiser.
    if (const void* matrix = pd.mFields[4].Data()) draw.model = static_cast<const Prism::GlobalMatrix*>(matrix)->Get();
    draw.scale = GlobalColorModifier::GetScale();
    draw.offset = GlobalColorModifier::GetOffset();
    compartment_test::ProbeDraws().push_back(draw);
    sd.mState = static_cast<const Prism::GeoPrimState*>(pd.mFields[3].Data());
    PrismInternal::Submit(pd, sd);
}

constexpr PrismInternal::MethodDescription kCptProbeDescription{
    .statics = PrismInternal::StaticsOf<GeoPrim_Test_CptProbe>(),
    .staticData = &s_cptProbeStaticData,
    .computationField = -1,
    .attributes = kCptProbeAttributes,
    .numAttributes = 2,
    .numChannels = 1,
    .attributeSet = 0x1200,
    .vertexColours = true,
    .block0 = CompBlock000Test_CptProbe,
};

} // namespace

const char* const Test_CptProbe_FieldNames[] = {"Parameters", "Coordinates", "Colours", "State", "ModelMatrix", nullptr};
const int Test_CptProbe_FieldSizes[] = {16, 12, 4, 60, 64};
PRISM_RENDER_METHOD(Test_CptProbe, kCptProbeDescription);
