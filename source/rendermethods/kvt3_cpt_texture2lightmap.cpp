// "Kvt3_Cpt_Texture2Lightmap": compartment geometry with three texture layers.
#include "source/rendermethods/kvt3method.h"

namespace {
constexpr RenderMethods::Member kMember{.family = RenderMethods::Family::Compartment,
                                        .combine = RenderMethods::Combine::ThreeLayer,
                                        .fields = RenderMethods::kCptThreeLayer.fields,
                                        .layers = 3};
} // namespace

KVT3_RENDER_METHOD(Kvt3_Cpt_Texture2Lightmap, RenderMethods::kCptThreeLayer, kMember, 6, 0x00, 0x00);
