// "Kvt3_Msh_Texture1Lightmap": meshes with a texture and a light map.
#include "source/rendermethods/kvt3method.h"

namespace {
constexpr RenderMethods::Member kMember{.family = RenderMethods::Family::Mesh,
                                        .combine = RenderMethods::Combine::TwoLayer,
                                        .fields = RenderMethods::kMshTwoLayer.fields,
                                        .layers = 2};
} // namespace

KVT3_RENDER_METHOD(Kvt3_Msh_Texture1Lightmap, RenderMethods::kMshTwoLayer, kMember, 5, 0x04, 0x00, 0x04, 0x01, 0x00, 0x00);
