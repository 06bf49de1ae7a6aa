// "Kvt3_Msh_Color": meshes in their vertex colours.
#include "source/rendermethods/kvt3method.h"

namespace {
constexpr RenderMethods::Member kMember{.family = RenderMethods::Family::Mesh,
                                        .combine = RenderMethods::Combine::VertexColour,
                                        .fields = RenderMethods::kMshColour.fields,
                                        .layers = 0};
} // namespace

KVT3_RENDER_METHOD(Kvt3_Msh_Color, RenderMethods::kMshColour, kMember, 2, 0x00, 0x00);
