// "Kvt3_Cpt_Color": compartment geometry in its vertex colours.
#include "source/rendermethods/kvt3method.h"

namespace {
constexpr RenderMethods::Member kMember{.family = RenderMethods::Family::Compartment,
                                        .combine = RenderMethods::Combine::VertexColour,
                                        .fields = RenderMethods::kCptColour.fields,
                                        .layers = 0};
} // namespace

KVT3_RENDER_METHOD(Kvt3_Cpt_Color, RenderMethods::kCptColour, kMember, 2, 0x00, 0x00);
