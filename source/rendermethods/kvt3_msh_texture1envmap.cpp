// "Kvt3_Msh_Texture1Envmap": meshes drawn as with one texture layer (no sphere map).
#include "source/rendermethods/kvt3method.h"

namespace {
constexpr RenderMethods::Member kMember{.family = RenderMethods::Family::Mesh,
                                        .combine = RenderMethods::Combine::Single,
                                        .fields = RenderMethods::kMshOneLayer.fields,
                                        .layers = 1};
} // namespace

KVT3_RENDER_METHOD(Kvt3_Msh_Texture1Envmap, RenderMethods::kMshOneLayer, kMember, 4, 0x04, 0x00, 0x00, 0x00);
