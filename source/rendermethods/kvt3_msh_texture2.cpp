// "Kvt3_Msh_Texture2": meshes with two texture layers.
#include "source/rendermethods/kvt3method.h"

namespace {
// Holds the same values as kDrawMshTwoLayer in kvt3method.h, so a change to how meshes with two
// layers are drawn has to be made in both places.
constexpr RenderMethods::Member kMember{.family = RenderMethods::Family::Mesh,
                                        .combine = RenderMethods::Combine::TwoLayer,
                                        .fields = RenderMethods::kMshTwoLayer.fields,
                                        .layers = 2};
} // namespace

KVT3_RENDER_METHOD(Kvt3_Msh_Texture2, RenderMethods::kMshTwoLayer, kMember, 5, 0x04, 0x00, 0x04, 0x01, 0x00, 0x00);
