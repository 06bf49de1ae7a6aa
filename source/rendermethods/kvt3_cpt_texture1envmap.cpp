// "Kvt3_Cpt_Texture1Envmap": compartment geometry with a texture and a sphere map.
#include "source/rendermethods/kvt3method.h"

namespace {
constexpr RenderMethods::Member kMember{.family = RenderMethods::Family::Compartment,
                                        .combine = RenderMethods::Combine::SphereMap,
                                        .fields = RenderMethods::kCptSphere.fields,
                                        .layers = 1, .bindsLayer1 = true};
} // namespace

KVT3_RENDER_METHOD(Kvt3_Cpt_Texture1Envmap, RenderMethods::kCptSphere, kMember, 4, 0x00, 0x00);
