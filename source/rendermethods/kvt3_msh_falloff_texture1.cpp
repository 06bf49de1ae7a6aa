// "Kvt3_Msh_Falloff_Texture1": meshes with one texture, fading out at grazing angles.
#include "source/rendermethods/kvt3method.h"

namespace {
constexpr RenderMethods::Member kMember{.family = RenderMethods::Family::Mesh,
                                        .combine = RenderMethods::Combine::Falloff,
                                        .fields = RenderMethods::kMshOneLayer.fields,
                                        .layers = 1, .litBlock4 = false};
} // namespace

KVT3_RENDER_METHOD(Kvt3_Msh_Falloff_Texture1, RenderMethods::kMshOneLayer, kMember, 4, 0x04, 0x00, 0x00, 0x00);
