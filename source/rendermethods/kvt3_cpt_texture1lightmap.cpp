// "Kvt3_Cpt_Texture1Lightmap": compartment geometry with a texture and a light map.
#include "source/rendermethods/kvt3method.h"

namespace {
constexpr RenderMethods::Member kMember{.family = RenderMethods::Family::Compartment,
                                        .combine = RenderMethods::Combine::TwoLayer,
                                        .fields = RenderMethods::kCptTwoLayer.fields,
                                        .layers = 2};
} // namespace

KVT3_RENDER_METHOD(Kvt3_Cpt_Texture1Lightmap, RenderMethods::kCptTwoLayer, kMember, 5, 0x00, 0x00);
