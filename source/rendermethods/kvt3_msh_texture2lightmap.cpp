// "Kvt3_Msh_Texture2Lightmap": meshes with three texture layers.
#include "source/rendermethods/kvt3method.h"

namespace {
constexpr RenderMethods::Member kMember{.family = RenderMethods::Family::Mesh,
                                        .combine = RenderMethods::Combine::ThreeLayer,
                                        .fields = RenderMethods::kMshThreeLayer.fields,
                                        .layers = 3};
} // namespace

KVT3_RENDER_METHOD(Kvt3_Msh_Texture2Lightmap, RenderMethods::kMshThreeLayer, kMember, 6, 0x04, 0x00, 0x04, 0x01, 0x04, 0x02, 0x00, 0x00);
