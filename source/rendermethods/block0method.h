#pragma once
// Descriptions of the render methods with one computation block (block0.h). `DescribeBlock0` makes
// one from its attributes, generators, channels and attribute set. The two skin methods share theirs
// (`SKIN_RENDER_METHOD`): the field table, vertex attributes (direct matrix index; position
// "Coordinates" signed 16-bit with 10 fraction bits; normal "Normals" signed 8-bit with 6; texture
// coordinate 0 "UV" signed 16-bit with 10; all indexed in vertex format 0), one generator (texture
// coordinate 0 by the identity), no channels at a change of method, no vertex colours, and no
// default submission.

#include "lib/prism/rendertemplate.h"
#include "source/rendermethods/block0.h"

namespace RenderMethods {

inline constexpr const char* kSkinFieldNames[] = {"Parameters", "PalletMatrix", "Weights", "MVMatrix",
                                                  "ViewMatrix", "LightSources", "Coordinates", "Normals",
                                                  "UV", "Texture", "State", nullptr};
inline constexpr int kSkinFieldSizes[] = {16, 4, 16, 64, 64, 112, 6, 3, 4, 88, 60};

inline constexpr PrismInternal::VertexAttribute kSkinAttributes[] = {
    {GX_VA_POS, SkinFields::coordinates, false, 6, GX_POS_XYZ, GX_S16, 10, 10},
    {GX_VA_NRM, SkinFields::normals, false, 3, GX_NRM_XYZ, GX_S8, 6, 11},
    {GX_VA_TEX0, SkinFields::uv, false, 4, GX_TEX_ST, GX_S16, 10, 16}};

// Texture coordinate 0 by the identity (2 x 4), the generator of every textured single-block method.
inline constexpr PrismInternal::TexCoordGen kTexture0Gen[] = {
    {GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, false, GX_PTIDENTITY}};

// A method without computation field, drawn by `block0`. `generators` of kTexture0Gen (0 or 1).
constexpr PrismInternal::MethodDescription DescribeBlock0(const PrismInternal::MethodStatics& statics,
                                                          PrismInternal::StaticData* staticData,
                                                          const PrismInternal::VertexAttribute* attributes,
                                                          int numAttributes, int generators, int channels,
                                                          unsigned attributeSet, bool vertexColours,
                                                          PrismInternal::CompBlock block0, bool skin = false) {
    return PrismInternal::MethodDescription{
        .statics = statics,
        .staticData = staticData,
        .computationField = -1,
        .attributes = attributes,
        .numAttributes = numAttributes,
        .directMatrixIndex = skin,
        .texGens = kTexture0Gen,
        .numTexGens = generators,
        .numChannels = channels,
        .attributeSet = attributeSet,
        .vertexColours = vertexColours,
        .testsDefault = !skin,
        .block0 = block0,
    };
}

constexpr PrismInternal::MethodDescription DescribeSkin(const PrismInternal::MethodStatics& statics,
                                                        PrismInternal::StaticData* staticData,
                                                        PrismInternal::CompBlock block0) {
    return DescribeBlock0(statics, staticData, kSkinAttributes, 3, 1, 0, 0x4601, false, block0, true);
}

} // namespace RenderMethods

// The per-method statics of a skin method: input 0 changed, one fixed scratch block of 1 element of
// 0 bytes.
#define SKIN_RENDER_METHOD(Name, fog)                                                                          \
    namespace {                                                                                               \
    struct GeoPrim_##Name : PrismInternal::GeoPrimStatics<GeoPrim_##Name, 0, 1, 0> {                           \
        static constexpr unsigned char gDefaultPCode[] = {0x04, 0x00, 0x05, 0x00, 0x01, 0x00, 0x00,            \
                                                          0x00, 0x00, 0x00, 0x00};                             \
    };                                                                                                        \
    PrismInternal::StaticData Name##_staticdata;                                                                  \
    const char* const* const Name##_FieldNames = RenderMethods::kSkinFieldNames;                              \
    const int* const Name##_FieldSizes = RenderMethods::kSkinFieldSizes;                                      \
    }                                                                                                         \
    void CompBlock000##Name(PrismInternal::PCodeData& pd, PrismInternal::StaticData& sd) {                    \
        RenderMethods::SkinBlock(fog, pd, sd);                                                                \
    }                                                                                                         \
    namespace {                                                                                               \
    constexpr PrismInternal::MethodDescription k##Name##Description =                                         \
        RenderMethods::DescribeSkin(PrismInternal::StaticsOf<GeoPrim_##Name>(), &Name##_staticdata, CompBlock000##Name);\
    }                                                                                                         \
    PRISM_RENDER_METHOD(Name, k##Name##Description)
