// "Kvt3_Cpt_Texture1": compartment geometry with one texture layer.
#include "source/rendermethods/kvt3method.h"

namespace {
constexpr RenderMethods::Member kMember{.family = RenderMethods::Family::Compartment,
                                        .combine = RenderMethods::Combine::Single,
                                        .fields = RenderMethods::kCptOneLayer.fields,
                                        .layers = 1};
} // namespace

KVT3_RENDER_METHOD(Kvt3_Cpt_Texture1, RenderMethods::kCptOneLayer, kMember, 4, 0x00, 0x00);
