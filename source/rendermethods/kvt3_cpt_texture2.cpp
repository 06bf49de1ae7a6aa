// "Kvt3_Cpt_Texture2": compartment geometry with two texture layers.
#include "source/rendermethods/kvt3method.h"

namespace {
constexpr RenderMethods::Member kMember{.family = RenderMethods::Family::Compartment,
                                        .combine = RenderMethods::Combine::TwoLayer,
                                        .fields = RenderMethods::kCptTwoLayer.fields,
                                        .layers = 2};
} // namespace

KVT3_RENDER_METHOD(Kvt3_Cpt_Texture2, RenderMethods::kCptTwoLayer, kMember, 5, 0x00, 0x00);
