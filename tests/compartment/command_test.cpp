// The draw commands of a compartment: its models into bins 3 and 8, its prop placements into bin 9
// with their matrices, and what the commands do when they run.

#include "tests/compartment/draw_fixture.h"

#include "source/display/globalcolormodifier.h"
#include "tests/compartment/probe_method.h"
#include "tools/compartment/compartment_model.h"
#include "tools/compartment/sample_compartments.h"

#include <cmath>

namespace compartment_test {
namespace {

namespace tc = tools::compartment;

// Builds a compartment with two models and one prop placed twice, queues its draw commands, then
// runs them. The test looks at the result twice: first at the queued commands, for their bins,
// sort keys, data words and matrices, and after ExecCommands at what the probe method recorded for
// each draw. SetUp puts the global colour modifier in its initial state and empties the probe's
// record, since both are shared between tests.
class Commands : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        GlobalColorModifier::Init();
        ProbeDraws().clear();
    }
};

// Commands hold pointers as 32-bit words, so expected addresses are converted in the same way
// before comparing.
u32 Word(const void* p) {
    return ptr32<const void>(p).word();
}

// Compares exactly, without a tolerance, which suits matrices that are copied and not computed.
bool SameMatrix(const CMatrix& a, const float (&b)[16]) {
    for (int i = 0; i < 16; ++i)
        if (a.m[i] != b[i]) return false;
    return true;
}

TEST_F(Commands, ModelsAndPlacementsGoToTheirBinsAndDrawWithTheirMatricesAndColours) {
    tc::CompartmentModel a, b;
    a.geometries = {tc::ColourGeometry("a", 0x80808080u, 0)};
    a.centre[0] = 100; // model 0 is keyed by its address whatever its distance
    b.geometries = {tc::ColourGeometry("b", 0x80808080u, 1)};
    // 3 * 3 + 4 * 4 gives the key of 25 expected below; a plain distance would give 5.
    b.centre[0] = 3, b.centre[1] = 4;
    tc::InstanceDef props;
    props.objects = {tc::Object{ProbePropObject("prop", 9), {}}};
    props.type = 0;
    props.placements.resize(2);
    // A quarter turn about z, 10 ahead; and 20 ahead, tinted.
    const float first[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 10, 0, 1};
    const float second[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 20, 0, 1};
    std::copy(first, first + 16, props.placements[0].matrix);
    std::copy(second, second + 16, props.placements[1].matrix);
    // Scale bytes are divided by 255, so 51 becomes 0.2. Offset bytes are centred on 127: 127
    // gives 0, 254 gives 1 and 0 gives -1.
    const u8 scale[4] = {255, 51, 0, 255}, offset[4] = {127, 254, 0, 127};
    std::copy(scale, scale + 4, props.placements[1].scale);
    std::copy(offset, offset + 4, props.placements[1].offset);
    tc::Compartment description;
    description.models = std::vector<tc::Object>{tc::CompartmentModelSplit(a), tc::CompartmentModelSplit(b)};
    description.instances = std::vector<tc::InstanceDef>{props};
    tc::Layout layout;
    // The layout reports where each part was written in the image, which the check on the
    // placement's address needs.
    const std::vector<u8> image = tc::write(description, &layout);
    Built c(tc::Files{image, {}, tc::write_rtc(description)});
    ASSERT_TRUE(c.initialised) << Captured();
    Prism::Model* prop = c->GetInstanceModel(0, 0);
    ASSERT_NE(prop, nullptr) << Captured();

    DrawView(*c);

    // The counts are asserted before a command is fetched by index, so a missing command ends the
    // test here.
    ASSERT_EQ(context->GetCommandCount(RENDER_BIN_COMPARTMENT), 1u);
    const DrawCommandData& model0 = context->GetCommand(RENDER_BIN_COMPARTMENT, 0);
    EXPECT_EQ(model0.command.key1, Word(&c.Model(0)));
    EXPECT_EQ(model0.command.data[1], Word(&c.Model(0)));
    EXPECT_EQ(model0.command.data[0], Word(c.compartment));
    ASSERT_EQ(context->GetCommandCount(RENDER_BIN_COMPARTMENT_2), 1u);
    const DrawCommandData& model1 = context->GetCommand(RENDER_BIN_COMPARTMENT_2, 0);
    EXPECT_EQ(model1.command.key1, 25u) << "the squared distance from the camera to its sphere's centre";
    EXPECT_EQ(model1.command.key2, Word(&c.Model(1)));
    EXPECT_EQ(model1.command.data[3], 1u);

    ASSERT_EQ(context->GetCommandCount(RENDER_BIN_TRANSLUCENT), 2u);
    for (u32 i = 0; i < 2; ++i) {
        const DrawCommandData& placement = context->GetCommand(RENDER_BIN_TRANSLUCENT, i);
        // The test does not rely on the order within the bin. It tells the placements apart by
        // key, the squared distance: 10 * 10 = 100 or 20 * 20 = 400.
        const bool near = placement.command.key1 == 100;
        SCOPED_TRACE(near ? "first placement" : "second placement");
        EXPECT_EQ(placement.command.key1, near ? 100u : 400u);
        EXPECT_EQ(placement.command.key2, Word(prop));
        EXPECT_EQ(placement.command.data[1], Word(prop));
        EXPECT_EQ(placement.command.data[2], 0u) << "the definition's type";
        // The word is the address of the placement's own record in the image: 16 bytes into the
        // definition for the first, and 80 bytes further for the second.
        EXPECT_EQ(placement.command.data[3], layout.instances[0] + 16 + (near ? 0u : 80u) + Word(c.files->cpt.data()));
        EXPECT_TRUE(SameMatrix(placement.modelMatrix, near ? first : second));
    }
    // The queued model matrix was given back: a command added now carries the identity.
    context->AddCommand(RENDER_BIN_12, DrawCommand());
    CMatrix identity;
    identity.GetSlot(0);
    EXPECT_TRUE(SameMatrix(context->GetCommand(RENDER_BIN_12, 0).modelMatrix, identity.m));

    // Points into the prop's live variable storage, so the same address can be read before and
    // after the commands run.
    u8* computation = VariableStorage(*prop, "ComputationIndex::ComputationIndex");
    ASSERT_NE(computation, nullptr);
    EXPECT_EQ(load_be_u16(computation), 9);
    context->ExecCommands();
    // Queuing left the 9 the prop was built with; running the commands is what replaces it with 3.
    EXPECT_EQ(load_be_u16(computation), 3);

    // Farther first; each drawn with its matrix and colours.
    ASSERT_EQ(ProbeDraws().size(), 2u);
    const ProbeDraw& far = ProbeDraws()[0];
    const ProbeDraw& near = ProbeDraws()[1];
    // m[3][1] is element 13 of the flat sixteen, the shift along y. In the same way m[0][1] and
    // m[1][0] are elements 1 and 4, the 1 and -1 of the quarter turn.
    EXPECT_EQ(far.model.m[3][1], 20.0f);
    EXPECT_EQ(near.model.m[0][1], 1.0f);
    EXPECT_EQ(near.model.m[1][0], -1.0f);
    EXPECT_EQ(near.model.m[3][1], 10.0f);
    // The first placement was given no colours, so it must draw with scale 1 and offset 0, even
    // though the tinted one was drawn just before it.
    EXPECT_EQ(near.scale.r, 1.0f);
    EXPECT_EQ(near.offset.g, 0.0f);
    EXPECT_NEAR(far.scale.g, 0.2f, 1e-6f);
    EXPECT_EQ(far.scale.b, 0.0f);
    EXPECT_NEAR(far.offset.g, 1.0f, 1e-6f);
    EXPECT_NEAR(far.offset.b, -1.0f, 1e-6f);
    EXPECT_EQ(far.offset.r, 0.0f);
    // The modifier is back at its defaults.
    const CNormColor after = GlobalColorModifier::GetScale();
    EXPECT_EQ(after.g, 1.0f);
    EXPECT_EQ(GlobalColorModifier::GetOffset().g, 0.0f);
}

} // namespace
} // namespace compartment_test
