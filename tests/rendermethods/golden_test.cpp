// Golden journals: one primitive of each method through each block, from a change of method:
// matrices, channels, lights, generators, stages, texture loads and the decoded vertices.
#include "tests/rendermethods/method_test.h"

#include "source/rendermethods/rendermethods.h"

namespace rendermethods_test {
namespace {

class GoldenJournal : public MethodTest, public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(GoldenJournal, OnePrimitive) {
    const Prism::RenderMethod* method = RenderMethods::kRenderMethods[std::get<0>(GetParam())];
    const int block = std::get<1>(GetParam());
    rm::Fixture f;
    f.method = method->mName;
    f.block = s16(block);
    // Two compartment lights in view, and a view that turns and moves.
    f.lights = {rm::Light{300.0f, 128.0f, 64.0f, 40.0f, 10.0f, 20.0f, 30.0f},
                rm::Light{0.0f, 255.0f, 0.0f, 10.0f, -5.0f, 0.0f, 2.0f}};
    f.activeLights[0] = 1;
    f.activeLights[1] = 0;
    const float view[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, -50, 1};
    std::copy(view, view + 16, f.viewMatrix);
    const float mv[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 3, 4, -20, 1};
    std::copy(mv, mv + 16, f.mvMatrix);
    f.offset[0] = 100.0f;
    f.offset[1] = -50.0f;
    f.offset[2] = 8.0f;
    f.renderFlags[2] = 6.0f;
    f.matAnim[0][12] = 0.25f;
    f.matAnim[1][13] = 0.5f;
    EXPECT_TRUE(MatchesGolden(std::string(method->mName) + "_block" + std::to_string(block), DrawOne(f)));
}

std::string Name(const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
    return std::string(RenderMethods::kRenderMethods[std::get<0>(info.param)]->mName) + "_" +
           std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Methods, GoldenJournal,
                         ::testing::Combine(::testing::Range(0, 20), ::testing::Values(3, 4)), Name);

} // namespace
} // namespace rendermethods_test
