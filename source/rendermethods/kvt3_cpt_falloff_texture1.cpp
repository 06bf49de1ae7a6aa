// "Kvt3_Cpt_Falloff_Texture1": compartment geometry with one texture, fading out at grazing angles.
#include "source/rendermethods/kvt3method.h"

namespace {
constexpr RenderMethods::Member kMember{.family = RenderMethods::Family::Compartment,
                                        .combine = RenderMethods::Combine::Falloff,
                                        .fields = RenderMethods::kCptOneLayer.fields,
                                        .layers = 1, .litBlock4 = false};
} // namespace

KVT3_RENDER_METHOD(Kvt3_Cpt_Falloff_Texture1, RenderMethods::kCptOneLayer, kMember, 4, 0x00, 0x00);
