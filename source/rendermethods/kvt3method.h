/*
 * Builds render methods at compile time out of shared parts: a Layout says which fields a
 * primitive has and where, a Member says how its layers are drawn, and an attribute count says how
 * many vertex streams are read. KVT3_RENDER_METHOD joins them: Describe turns layout, family and
 * count into the description for PRISM_RENDER_METHOD, while the two block functions pass the
 * member to Block3 and Block4. Names, sizes, the Fields indices and the field numbers in the
 * attribute tables are tied together by position, so they have to change together. The tables are
 * constant and shared; each method gets its own StaticData.
 */
#pragma once
// The compartment ("Kvt3_Cpt_") and mesh ("Kvt3_Msh_") render methods as instances of one
// description: the field tables of their layouts, the vertex attributes and generators they share,
// and `KVT3_RENDER_METHOD`, which makes a method from a field layout, a member (blocks.h), its
// attribute count and its default stream.
//
// Vertex attributes, in this order, all indexed in vertex format 0 (a method uses the first
// `attributes` of them): position from "Coordinates" (stride 6, x y z, 8 fraction bits; unsigned
// 16-bit relative to "Offset" for compartments, signed 16-bit in model space for meshes), colour 0
// from "Colours" (RGBA8), normal from "Normals" (signed 8-bit, 6 fraction bits), texture
// coordinates 0-2 from "UV", "UV1", "UV2" (signed 16-bit, 10 fraction bits). One colour channel,
// vertex colours, and for each texture coordinate k a generator of k by the identity (2 x 4), set at
// a change of method. Blocks 3 and 4, chosen by the computation field.

#include "lib/prism/rendertemplate.h"
#include "source/rendermethods/blocks.h"

namespace RenderMethods {

// --- field layouts -------------------------------------------------------------------------------

struct Layout {
    // Field names in field order, ended by a null pointer. A name's position is the field number
    // that the indices in this header refer to.
    const char* const* names;
    // Bytes per field, parallel to `names` but without an end mark, so it needs exactly one entry
    // for each name before the null. For a vertex stream the entry is the size of one element: 6
    // for "Coordinates" is three 16-bit values.
    const int* sizes;
    // Field numbers by role, copied into the members so that the block functions can find their
    // data. A -1 in a layer's slot means the layout has no such field.
    Fields fields;
    // Number of the field that selects the computation block. It stands apart from `fields`
    // because Describe passes it to the method description, while the members take only `fields`.
    int computation;
};

// "Kvt3_Cpt_Color"
inline constexpr const char* kCptColourNames[] = {"Parameters",
                                                  "MVMatrix",
                                                  "ViewMatrix",
                                                  "Lights",
                                                  "Coordinates",
                                                  "Colours",
                                                  "State",
                                                  "Offset",
                                                  "GeomName_ActiveLights",
                                                  "GeomName_ComputationIndex",
                                                  nullptr};
// Ten sizes for fields 0 to 9. Without "Normals" and "UV", "State" moves up to field 6, the number
// the attribute tables use for normals, so a method on this layout can take only the first two
// attributes.
inline constexpr int kCptColourSizes[] = {16, 64, 64, 16, 6, 4, 60, 16, 16, 4};
// "State" is the seventh name and so index 6; the computation index is the last name, 9. No
// texture or matrix index is given, as the layout has no such field.
inline constexpr Layout kCptColour{kCptColourNames, kCptColourSizes,
                                   Fields{.state = 6, .offset = 7, .activeLights = 8}, 9};

// "Kvt3_Cpt_Texture1", "Kvt3_Cpt_Falloff_Texture1", "Kvt3_Cpt_Falloff_Texture1Envmap"
inline constexpr const char* kCptOneLayerNames[] = {"Parameters",
                                                    "MVMatrix",
                                                    "ViewMatrix",
                                                    "Lights",
                                                    "Coordinates",
                                                    "Colours",
                                                    "Normals",
                                                    "UV",
                                                    "State",
                                                    "GeomName_Texture",
                                                    "Offset",
                                                    "RenderFlags",
                                                    "GeomName_ActiveLights",
                                                    "GeomName_MatAnim0",
                                                    "GeomName_ComputationIndex",
                                                    nullptr};
// Fields 4 to 7 are the vertex streams: 6 bytes of position, 4 of colour, 3 of normal and 4 of
// texture coordinate, the same strides as in kCompartmentAttributes. Four attributes are the most
// that fit, since field 8 is already "State".
inline constexpr int kCptOneLayerSizes[] = {16, 64, 64, 16, 6, 4, 3, 4, 60, 88, 16, 16, 16, 64, 4};
// Only slot 0 of `texture` and `matAnim` is filled: field 9 is the layer's texture, field 13 its
// matrix.
inline constexpr Layout kCptOneLayer{kCptOneLayerNames, kCptOneLayerSizes,
                                     Fields{.state = 8,
                                            .offset = 10,
                                            .renderFlags = 11,
                                            .activeLights = 12,
                                            .texture = {9, -1, -1},
                                            .matAnim = {13, -1, -1}},
                                     14};

// "Kvt3_Cpt_Texture1Envmap"
inline constexpr const char* kCptSphereNames[] = {"Parameters",
                                                  "MVMatrix",
                                                  "ViewMatrix",
                                                  "Lights",
                                                  "Coordinates",
                                                  "Colours",
                                                  "Normals",
                                                  "UV",
                                                  "State",
                                                  "GeomName_Texture",
                                                  "GeomName_Texture1",
                                                  "Offset",
                                                  "RenderFlags",
                                                  "GeomName_ActiveLights",
                                                  "GeomName_MatAnim0",
                                                  "GeomName_ComputationIndex",
                                                  nullptr};
// The one-layer sizes with a second 88 inserted at index 10 for "GeomName_Texture1". Each later
// field moves up by one, "Offset" for example from 10 to 11.
inline constexpr int kCptSphereSizes[] = {16, 64, 64, 16, 6, 4, 3, 4, 60, 88, 88, 16, 16, 16, 64, 4};
// Two textures but one matrix: the second texture has neither a "UV1" stream nor a
// "GeomName_MatAnim1" field, so slot 1 of `matAnim` stays -1 and four attributes remain the most a
// method can take.
inline constexpr Layout kCptSphere{kCptSphereNames, kCptSphereSizes,
                                   Fields{.state = 8,
                                          .offset = 11,
                                          .renderFlags = 12,
                                          .activeLights = 13,
                                          .texture = {9, 10, -1},
                                          .matAnim = {14, -1, -1}},
                                   15};

// "Kvt3_Cpt_Texture1Lightmap", "Kvt3_Cpt_Texture2", "Kvt3_Cpt_Texture2Envmap", "Kvt3_Cpt_Falloff_Texture2"
inline constexpr const char* kCptTwoLayerNames[] = {"Parameters",
                                                    "MVMatrix",
                                                    "ViewMatrix",
                                                    "Lights",
                                                    "Coordinates",
                                                    "Colours",
                                                    "Normals",
                                                    "UV",
                                                    "UV1",
                                                    "State",
                                                    "GeomName_Texture",
                                                    "GeomName_Texture1",
                                                    "Offset",
                                                    "RenderFlags",
                                                    "GeomName_ActiveLights",
                                                    "GeomName_MatAnim0",
                                                    "GeomName_MatAnim1",
                                                    "GeomName_ComputationIndex",
                                                    nullptr};
// Entry 8 is the 4-byte "UV1" stream, which pushes "State" from 8 to 9 compared with one layer.
// One more texture and one more matrix bring the table to 18 entries.
inline constexpr int kCptTwoLayerSizes[] = {16, 64, 64, 16, 6, 4, 3, 4, 4, 60, 88, 88, 16, 16, 16, 64, 64, 4};
// Layer k has its texture at field 10 + k and its matrix at 15 + k. "UV1" is the fifth attribute,
// so a method that reads coordinates for both layers needs an attribute count of 5.
inline constexpr Layout kCptTwoLayer{kCptTwoLayerNames, kCptTwoLayerSizes,
                                     Fields{.state = 9,
                                            .offset = 12,
                                            .renderFlags = 13,
                                            .activeLights = 14,
                                            .texture = {10, 11, -1},
                                            .matAnim = {15, 16, -1}},
                                     17};

// "Kvt3_Cpt_Texture2Lightmap"
inline constexpr const char* kCptThreeLayerNames[] = {"Parameters",
                                                      "MVMatrix",
                                                      "ViewMatrix",
                                                      "Lights",
                                                      "Coordinates",
                                                      "Colours",
                                                      "Normals",
                                                      "UV",
                                                      "UV1",
                                                      "UV2",
                                                      "State",
                                                      "GeomName_Texture",
                                                      "GeomName_Texture1",
                                                      "GeomName_Texture2",
                                                      "Offset",
                                                      "RenderFlags",
                                                      "GeomName_ActiveLights",
                                                      "GeomName_MatAnim0",
                                                      "GeomName_MatAnim1",
                                                      "GeomName_MatAnim2",
                                                      "GeomName_ComputationIndex",
                                                      nullptr};
// 21 entries for fields 0 to 20. A layer takes three entries in three separate places (4 for
// coordinates, 88 for the texture, 64 for the matrix), so adding or removing one shifts "State"
// and what follows it.
inline constexpr int kCptThreeLayerSizes[] = {16, 64, 64, 16, 6,  4,  3,  4,  4,  4, 60,
                                              88, 88, 88, 16, 16, 16, 64, 64, 64, 4};
// With three layers no slot is -1. The vertex streams fill fields 4 to 9, which is why "State"
// comes at 10 and all six attributes can be used.
inline constexpr Layout kCptThreeLayer{kCptThreeLayerNames, kCptThreeLayerSizes,
                                       Fields{.state = 10,
                                              .offset = 14,
                                              .renderFlags = 15,
                                              .activeLights = 16,
                                              .texture = {11, 12, 13},
                                              .matAnim = {17, 18, 19}},
                                       20};

// "Kvt3_Msh_Color"
inline constexpr const char* kMshColourNames[] = {"Parameters",   "MVMatrix",         "ViewMatrix",
                                                  "LightSources", "Coordinates",      "Colours",
                                                  "State",        "ComputationIndex", nullptr};
// Mesh layouts have the 112-byte light block in field 3, where compartments have 16 bytes of
// "Lights". 112 equals kLightBlockSize, the size that lightblock.cpp checks for before it reads
// the block.
inline constexpr int kMshColourSizes[] = {16, 64, 64, 112, 6, 4, 60, 4};
// Neither `offset` nor `activeLights` is set, because the mesh layouts name no such fields. As in
// kCptColour, "State" at 6 limits a method to two attributes.
inline constexpr Layout kMshColour{kMshColourNames, kMshColourSizes, Fields{.state = 6}, 7};

// "Kvt3_Msh_Texture1", "Kvt3_Msh_Texture1Envmap", "Kvt3_Msh_Texture2Envmap", "Kvt3_Msh_Falloff_Texture1",
// "Kvt3_Msh_Falloff_Texture1Envmap"
inline constexpr const char* kMshOneLayerNames[] = {
    "Parameters",        "MVMatrix", "ViewMatrix", "LightSources", "Coordinates", "Colours",
    "Normals",           "UV",       "State",      "Texture",      "RenderFlags", "ComputationIndex",
    "GeomName_MatAnim0", nullptr};
// Thirteen entries, with the 4-byte computation index at 11 and the 64-byte matrix after it at 12,
// the other way round from the compartment layouts.
inline constexpr int kMshOneLayerSizes[] = {16, 64, 64, 112, 6, 4, 3, 4, 60, 88, 16, 4, 64};
// The computation index is 11 and not the last field, so it cannot be derived from the number of
// names as it could for compartments.
inline constexpr Layout kMshOneLayer{
    kMshOneLayerNames, kMshOneLayerSizes,
    Fields{.state = 8, .renderFlags = 10, .texture = {9, -1, -1}, .matAnim = {12, -1, -1}}, 11};

// "Kvt3_Msh_Texture1Lightmap", "Kvt3_Msh_Texture2", "Kvt3_Msh_Falloff_Texture2"
inline constexpr const char* kMshTwoLayerNames[] = {"Parameters",
                                                    "MVMatrix",
                                                    "ViewMatrix",
                                                    "LightSources",
                                                    "Coordinates",
                                                    "Colours",
                                                    "Normals",
                                                    "UV",
                                                    "UV1",
                                                    "State",
                                                    "Texture",
                                                    "Texture1",
                                                    "RenderFlags",
                                                    "ComputationIndex",
                                                    "GeomName_MatAnim0",
                                                    "GeomName_MatAnim1",
                                                    nullptr};
// Sixteen entries. Compared with one layer, the 4 at index 8 ("UV1"), the 88 at 11 ("Texture1")
// and the 64 at 15 ("GeomName_MatAnim1") are new.
inline constexpr int kMshTwoLayerSizes[] = {16, 64, 64, 112, 6, 4, 3, 4, 4, 60, 88, 88, 16, 4, 64, 64};
// The computation index 13 sits between "RenderFlags" at 12 and the matrices at 14 and 15. A light
// map has no field of its own here: it is layer 1, with its texture in "Texture1" and its
// coordinates in "UV1".
inline constexpr Layout kMshTwoLayer{
    kMshTwoLayerNames, kMshTwoLayerSizes,
    Fields{.state = 9, .renderFlags = 12, .texture = {10, 11, -1}, .matAnim = {14, 15, -1}}, 13};

// "Kvt3_Msh_Texture2Lightmap"
inline constexpr const char* kMshThreeLayerNames[] = {"Parameters",
                                                      "MVMatrix",
                                                      "ViewMatrix",
                                                      "LightSources",
                                                      "Coordinates",
                                                      "Colours",
                                                      "Normals",
                                                      "UV",
                                                      "UV1",
                                                      "UV2",
                                                      "State",
                                                      "Texture",
                                                      "Texture1",
                                                      "Texture2",
                                                      "RenderFlags",
                                                      "ComputationIndex",
                                                      "GeomName_MatAnim0",
                                                      "GeomName_MatAnim1",
                                                      "GeomName_MatAnim2",
                                                      nullptr};
// Nineteen entries: ten up to "UV2", then state, three textures, flags, the computation index and
// three matrices.
inline constexpr int kMshThreeLayerSizes[] = {16, 64, 64, 112, 6,  4, 3,  4,  4, 4,
                                              60, 88, 88, 88,  16, 4, 64, 64, 64};
// The indices follow from the order of the names: three textures starting at 11 end at 13, so the
// flags are 14, the computation index 15 and the matrices 16 to 18, with the null at 19.
inline constexpr Layout kMshThreeLayer{
    kMshThreeLayerNames, kMshThreeLayerSizes,
    Fields{.state = 10, .renderFlags = 14, .texture = {11, 12, 13}, .matAnim = {16, 17, 18}}, 15};

// --- the members --------------------------------------------------------------------------------

// Members that draw alike share one description.
inline constexpr Member kDrawCptVertexColour{
    .family = Family::Compartment, .combine = Combine::VertexColour, .fields = kCptColour.fields};
// Its indices come from kCptOneLayer, so it belongs with that layout in KVT3_RENDER_METHOD, which
// takes the two separately and does not compare them. Paired with kCptTwoLayer, for example, field
// 9 would be "State" instead of the texture.
inline constexpr Member kDrawCptSingle{
    .family = Family::Compartment, .combine = Combine::Single, .fields = kCptOneLayer.fields, .layers = 1};
// The layer count matches the filled slots of `texture` and `matAnim` in kCptTwoLayer; a third
// layer would meet the -1 in slot 2.
inline constexpr Member kDrawCptTwoLayer{
    .family = Family::Compartment, .combine = Combine::TwoLayer, .fields = kCptTwoLayer.fields, .layers = 2};
// One layer with coordinates and a matrix, plus a second texture at field 10 that is flagged by
// `bindsLayer1` instead of being counted. Counted as a layer, it would meet the -1 in slot 1 of
// `matAnim`.
inline constexpr Member kDrawCptSphereMap{.family = Family::Compartment,
                                          .combine = Combine::SphereMap,
                                          .fields = kCptSphere.fields,
                                          .layers = 1,
                                          .bindsLayer1 = true};
// Among the compartment layouts kCptThreeLayer alone fills slot 2 of `texture` and `matAnim`, so
// three layers can be asked for only with its fields.
inline constexpr Member kDrawCptThreeLayer{.family = Family::Compartment,
                                           .combine = Combine::ThreeLayer,
                                           .fields = kCptThreeLayer.fields,
                                           .layers = 3};
// Layer 1 is bound with its matrix and generator, though no stage reads it.
inline constexpr Member kDrawCptSingleBindingTwo{
    .family = Family::Compartment, .combine = Combine::Single, .fields = kCptTwoLayer.fields, .layers = 2};
// Uses the same fields as kDrawCptSingle and differs in `combine` and `litBlock4`. The four
// falloff members are the ones here that set `litBlock4` to false; the others keep the default of
// Member.
inline constexpr Member kDrawCptFalloff{.family = Family::Compartment,
                                        .combine = Combine::Falloff,
                                        .fields = kCptOneLayer.fields,
                                        .layers = 1,
                                        .litBlock4 = false};
// Same fields and layer count as kDrawCptTwoLayer and kDrawCptSingleBindingTwo, so the choice of
// member alone decides between these three ways of drawing, without a new layout.
inline constexpr Member kDrawCptTwoLayerFalloff{.family = Family::Compartment,
                                                .combine = Combine::TwoLayerFalloff,
                                                .fields = kCptTwoLayer.fields,
                                                .layers = 2,
                                                .litBlock4 = false};
// Leaves `layers` at its default, since kMshColour has no texture, coordinate or matrix field for
// a layer to use.
inline constexpr Member kDrawMshVertexColour{
    .family = Family::Mesh, .combine = Combine::VertexColour, .fields = kMshColour.fields};
// `family` also reaches Describe, which picks the position format by it: a member of the wrong
// family would have its vertices decoded with the wrong sign.
inline constexpr Member kDrawMshSingle{
    .family = Family::Mesh, .combine = Combine::Single, .fields = kMshOneLayer.fields, .layers = 1};
// Draws a light map as an ordinary second layer: Kvt3_Msh_Texture1Lightmap passes this member with
// five attributes, so both "UV" and "UV1" are read.
inline constexpr Member kDrawMshTwoLayer{
    .family = Family::Mesh, .combine = Combine::TwoLayer, .fields = kMshTwoLayer.fields, .layers = 2};
// Kvt3_Msh_Texture2Lightmap passes this with six attributes, the count that gives each of the
// three layers its own texture coordinate and generator.
inline constexpr Member kDrawMshThreeLayer{
    .family = Family::Mesh, .combine = Combine::ThreeLayer, .fields = kMshThreeLayer.fields, .layers = 3};
// The mesh counterpart of kDrawCptFalloff: apart from the family and the field numbers the two
// hold the same values.
inline constexpr Member kDrawMshFalloff{.family = Family::Mesh,
                                        .combine = Combine::Falloff,
                                        .fields = kMshOneLayer.fields,
                                        .layers = 1,
                                        .litBlock4 = false};
// Takes both layers of kMshTwoLayer, so a method using it needs five attributes if each layer is
// to have its own coordinates.
inline constexpr Member kDrawMshTwoLayerFalloff{.family = Family::Mesh,
                                                .combine = Combine::TwoLayerFalloff,
                                                .fields = kMshTwoLayer.fields,
                                                .layers = 2,
                                                .litBlock4 = false};

// --- vertex attributes and generators --------------------------------------------------------------

inline constexpr PrismInternal::VertexAttribute kCompartmentAttributes[] = {
    {GX_VA_POS, 4, false, 6, GX_POS_XYZ, GX_U16, 8, 10},
    {GX_VA_CLR0, 5, false, 4, GX_CLR_RGBA, GX_RGBA8, 0, 14},
    {GX_VA_NRM, 6, false, 3, GX_NRM_XYZ, GX_S8, 6, 11},
    {GX_VA_TEX0, 7, false, 4, GX_TEX_ST, GX_S16, 10, 16},
    {GX_VA_TEX1, 8, false, 4, GX_TEX_ST, GX_S16, 10, 17},
    {GX_VA_TEX2, 9, false, 4, GX_TEX_ST, GX_S16, 10, 18}};
// Differs from the compartment table only in the signed position type. The raw value 0xFF00 is
// -256 / 256 = -1.0 here, but 65280 / 256 = 255.0 for a compartment. The second number of each
// entry is the field number, so these tables rely on the vertex streams starting at field 4 in
// every layout.
inline constexpr PrismInternal::VertexAttribute kMeshAttributes[] = {
    {GX_VA_POS, 4, false, 6, GX_POS_XYZ, GX_S16, 8, 10},
    {GX_VA_CLR0, 5, false, 4, GX_CLR_RGBA, GX_RGBA8, 0, 14},
    {GX_VA_NRM, 6, false, 3, GX_NRM_XYZ, GX_S8, 6, 11},
    {GX_VA_TEX0, 7, false, 4, GX_TEX_ST, GX_S16, 10, 16},
    {GX_VA_TEX1, 8, false, 4, GX_TEX_ST, GX_S16, 10, 17},
    {GX_VA_TEX2, 9, false, 4, GX_TEX_ST, GX_S16, 10, 18}};
// A method takes the first `attributes` - 3 entries, so entry k has to stay at index k and belong
// to the texture coordinate at index 3 + k of the attribute tables.
inline constexpr PrismInternal::TexCoordGen kIdentityGens[] = {
    {GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, false, GX_PTIDENTITY},
    {GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_TEX1, GX_IDENTITY, false, GX_PTIDENTITY},
    {GX_TEXCOORD2, GX_TG_MTX2x4, GX_TG_TEX2, GX_IDENTITY, false, GX_PTIDENTITY}};

// The attribute set of the first n attributes (position, colour 0, normal, texture coordinates).
constexpr unsigned AttributeSet(int attributes) {
    // One bit per attribute, in the order of the attribute tables and not in ascending order:
    // colour 0 (bit 12) comes before normal (bit 10). That is why the set is looked up and not
    // made by shifting a run of ones.
    constexpr unsigned kBits[] = {1u << 9, 1u << 12, 1u << 10, 1u << 14, 1u << 15, 1u << 16};
    unsigned set = 0;
    // A count of 0 gives an empty set. A count above 6 would read past kBits, which the compiler
    // rejects here because the macro evaluates Describe as a constant expression.
    for (int a = 0; a < attributes; ++a)
        set |= kBits[a];
    return set;
}
// Pins the sets for the counts that suit the layouts: 2 for colour only, then 4, 5 and 6 for one
// to three texture coordinates. For example, 2 gives 0x200 | 0x1000 = 0x1200, and 4 adds 0x400 and
// 0x4000. A count of 3 is not checked, as no layout has normals without texture coordinates.
static_assert(AttributeSet(2) == 0x1200 && AttributeSet(4) == 0x5600 && AttributeSet(5) == 0xD600 &&
              AttributeSet(6) == 0x1D600);

// Derives the parts of a method that depend on its layout, family and attribute count, so that a
// method lists just those. `attributes` must not exceed the vertex streams of `layout`: the
// attribute tables name fields by number, and one stream too many would take "State" for vertex
// data. The macro stores the result as a constexpr object, which needs the address of a StaticData
// with static storage.
constexpr PrismInternal::MethodDescription Describe(const PrismInternal::MethodStatics& statics,
                                                    PrismInternal::StaticData* staticData,
                                                    const Layout& layout, Family family, int attributes,
                                                    PrismInternal::CompBlock block3,
                                                    PrismInternal::CompBlock block4) {
    // The generator count leaves out position, colour and normal and stops at zero: 6 attributes
    // give 3 generators, 4 give 1, and the colour layouts' 2 give 0 instead of -1. Any family
    // other than Compartment gets the mesh attributes.
    return PrismInternal::MethodDescription{
        .statics = statics,
        .staticData = staticData,
        .computationField = layout.computation,
        .attributes = family == Family::Compartment ? kCompartmentAttributes : kMeshAttributes,
        .numAttributes = attributes,
        .texGens = kIdentityGens,
        .numTexGens = attributes - 3 > 0 ? attributes - 3 : 0,
        .numChannels = 1,
        .attributeSet = AttributeSet(attributes),
        .vertexColours = true,
        .block3 = block3,
        .block4 = block4,
    };
}

} // namespace RenderMethods

// One render method: `layout` and `member` (above), the number of vertex attributes, then the bytes
// of its default stream.
#define KVT3_RENDER_METHOD(Name, layout, member, attributes, ...)                                            \
    namespace {                                                                                              \
    struct GeoPrim_##Name : PrismInternal::GeoPrimStatics<GeoPrim_##Name> {                                  \
        static constexpr unsigned char gDefaultPCode[] = {__VA_ARGS__};                                      \
    };                                                                                                       \
    PrismInternal::StaticData Name##_staticdata;                                                                  \
    const char* const* const Name##_FieldNames = RenderMethods::layout.names;                                \
    const int* const Name##_FieldSizes = RenderMethods::layout.sizes;                                        \
    }                                                                                                        \
    void CompBlock003##Name(PrismInternal::PCodeData& pd, PrismInternal::StaticData& sd) {                   \
        RenderMethods::Block3(RenderMethods::member, pd, sd);                                                \
    }                                                                                                        \
    void CompBlock004##Name(PrismInternal::PCodeData& pd, PrismInternal::StaticData& sd) {                   \
        RenderMethods::Block4(RenderMethods::member, pd, sd);                                                \
    }                                                                                                        \
    namespace {                                                                                              \
    constexpr PrismInternal::MethodDescription k##Name##Description = RenderMethods::Describe(               \
        PrismInternal::StaticsOf<GeoPrim_##Name>(), &Name##_staticdata, RenderMethods::layout,                     \
        RenderMethods::member.family, attributes, CompBlock003##Name, CompBlock004##Name);                   \
    }                                                                                                        \
    PRISM_RENDER_METHOD(Name, k##Name##Description)
