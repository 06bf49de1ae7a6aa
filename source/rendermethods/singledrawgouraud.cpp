// "SingleDrawGouraud": vertices made at run time with a colour each, uploaded into the frame's buffer
// (position from slot 0, three floats; colour 0 from slot 1, RGBA8), drawn from the default stream.
#include "source/rendermethods/block0method.h"

namespace {
struct GeoPrim_SingleDrawGouraud : PrismInternal::GeoPrimStatics<GeoPrim_SingleDrawGouraud, 2> {
    static constexpr unsigned char gDefaultPCode[] = {0x03, 0x02, 0x0C, 0x03, 0x04, 0xFF, 0xFF, 0x00, 0x00};
};
PrismInternal::StaticData SingleDrawGouraud_staticdata;
const char* const SingleDrawGouraud_FieldNames[] = {"Parameters", "MVMatrix", "Coordinates", "Colours", "State",
                                                    nullptr};
const int SingleDrawGouraud_FieldSizes[] = {16, 64, 12, 4, 60};
constexpr PrismInternal::VertexAttribute kSingleDrawGouraudAttributes[] = {
    {GX_VA_POS, 0, true, 12, GX_POS_XYZ, GX_F32, 0, 10}, {GX_VA_CLR0, 1, true, 4, GX_CLR_RGBA, GX_RGBA8, 0, 14}};
} // namespace

void CompBlock000SingleDrawGouraud(PrismInternal::PCodeData& pd, PrismInternal::StaticData& sd) {
    RenderMethods::SingleDrawBlock(RenderMethods::SingleDraw::Gouraud, pd, sd);
}

namespace {
constexpr PrismInternal::MethodDescription kSingleDrawGouraudDescription = RenderMethods::DescribeBlock0(
    PrismInternal::StaticsOf<GeoPrim_SingleDrawGouraud>(), &SingleDrawGouraud_staticdata, kSingleDrawGouraudAttributes, 2, 0, 1, 0x1200, true, CompBlock000SingleDrawGouraud);
} // namespace

PRISM_RENDER_METHOD(SingleDrawGouraud, kSingleDrawGouraudDescription);
