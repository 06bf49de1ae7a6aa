// "Particle": position "Coordinates" (three floats), normal "Normals" (signed 16-bit, 14 fraction
// bits), texture coordinate 0 "UV" (two floats), lit by nothing: the channel takes the register
// colours. "ViewMatrix" is in the field table but not read.
#include "source/rendermethods/block0method.h"

namespace {
struct GeoPrim_Particle : PrismInternal::GeoPrimStatics<GeoPrim_Particle> {
    static constexpr unsigned char gDefaultPCode[] = {0x04, 0x00, 0x00, 0x00};
};
PrismInternal::StaticData Particle_staticdata;
const char* const Particle_FieldNames[] = {"Parameters", "MVMatrix", "ViewMatrix", "Coordinates", "Normals",
                                           "UV",         "Texture",  "State",      nullptr};
const int Particle_FieldSizes[] = {16, 64, 64, 12, 6, 8, 88, 60};
constexpr PrismInternal::VertexAttribute kParticleAttributes[] = {{GX_VA_POS, 3, false, 12, GX_POS_XYZ, GX_F32, 0, 10},
                                                          {GX_VA_NRM, 4, false, 6, GX_NRM_XYZ, GX_S16, 14, 11},
                                                          {GX_VA_TEX0, 5, false, 8, GX_TEX_ST, GX_F32, 0, 16}};
} // namespace

void CompBlock000Particle(PrismInternal::PCodeData& pd, PrismInternal::StaticData& sd) {
    RenderMethods::SingleDrawBlock(RenderMethods::SingleDraw::Particle, pd, sd);
}

namespace {
constexpr PrismInternal::MethodDescription kParticleDescription = RenderMethods::DescribeBlock0(
    PrismInternal::StaticsOf<GeoPrim_Particle>(), &Particle_staticdata, kParticleAttributes, 3, 1, 0, 0x4600, false, CompBlock000Particle);
} // namespace

PRISM_RENDER_METHOD(Particle, kParticleDescription);
