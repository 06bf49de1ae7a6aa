// "SingleDrawTexture": vertices made at run time with a colour and texture coordinates each,
// uploaded into the frame's buffer (position slot 0, three floats; colour 0 slot 1, RGBA8; texture
// coordinate 0 slot 2, two floats), drawn from the default stream with "Texture".
#include "source/rendermethods/block0method.h"

namespace {
struct GeoPrim_SingleDrawTexture : PrismInternal::GeoPrimStatics<GeoPrim_SingleDrawTexture, 3> {
    static constexpr unsigned char gDefaultPCode[] = {0x04, 0x00, 0x03, 0x02, 0x0C, 0x03, 0x04,
                                                      0x04, 0x08, 0xFF, 0xFF, 0x00, 0x00};
};
PrismInternal::StaticData SingleDrawTexture_staticdata;
const char* const SingleDrawTexture_FieldNames[] = {"Parameters", "MVMatrix", "Coordinates", "Colours", "UV",
                                                    "Texture",    "State",    nullptr};
const int SingleDrawTexture_FieldSizes[] = {16, 64, 12, 4, 8, 88, 60};
constexpr PrismInternal::VertexAttribute kSingleDrawTextureAttributes[] = {{GX_VA_POS, 0, true, 12, GX_POS_XYZ, GX_F32, 0, 10},
                                                          {GX_VA_CLR0, 1, true, 4, GX_CLR_RGBA, GX_RGBA8, 0, 14},
                                                          {GX_VA_TEX0, 2, true, 8, GX_TEX_ST, GX_F32, 0, 16}};
} // namespace

void CompBlock000SingleDrawTexture(PrismInternal::PCodeData& pd, PrismInternal::StaticData& sd) {
    RenderMethods::SingleDrawBlock(RenderMethods::SingleDraw::Texture, pd, sd);
}

namespace {
constexpr PrismInternal::MethodDescription kSingleDrawTextureDescription = RenderMethods::DescribeBlock0(
    PrismInternal::StaticsOf<GeoPrim_SingleDrawTexture>(), &SingleDrawTexture_staticdata, kSingleDrawTextureAttributes, 3, 1, 1, 0x5200, true, CompBlock000SingleDrawTexture);
} // namespace

PRISM_RENDER_METHOD(SingleDrawTexture, kSingleDrawTextureDescription);
