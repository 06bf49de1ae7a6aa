#pragma once
// The computation blocks of the compartment ("Kvt3_Cpt_") and mesh ("Kvt3_Msh_") render methods,
// written once and instanced per method by `KVT3_RENDER_METHOD` (kvt3method.h). A method is a
// `Member`: its family, its texture combine, the indices of the fields its blocks read, and whether
// block 4 lights it.
//
// Block 3, for every primitive (nothing here tests mCompBlockChanged; only the texture bindings
// follow the stream's input-changed flags):
//   the "State" field becomes the primitive's state; textured members switch fog on when
//   "RenderFlags"[0] is exactly 1.0 and off when exactly 0.0 (any other value leaves it); the
//   combine's stages and generators; position matrix 0 (compartments: translate("Offset") x
//   "ViewMatrix", meshes: "MVMatrix"; transposed) made current; the combine's matrix step (the
//   sphere map's texture matrix 9, the falloff members' normal matrix); channels unlit from the
//   vertex; the falloff channel (light 7 at the eye on colour 1/alpha 1); `SetPS2StyleOverBright(true,
//   false)`; layer 0 bound (`TAR::Use`) when input 0 changed and its transposed "...MatAnim0" loaded
//   as texture matrix 0 with generator 0 every time; layers 1 and 2 through `TARExtension::Use` with
//   palette slot k; the submission.
// Block 4 is block 3 with the normal matrix ("MVMatrix", transposed) and lights in place of the
// unlit channels: compartments up to four point lights from "Lights" by "GeomName_ActiveLights"
// (see `LoadPointLights`), meshes the light block (lightblock.h). The falloff members' block 4 is
// their block 3.
// Meshes drawn while the global colour scale's alpha (globalcolormodifier.h) is below 1 fade: alpha
// 0 lit with no lights, material (vertex) alpha x that scale in the ambient register, and the state
// drawn with alpha blending; both are put back after the submission.
//
// Hostile model data: a texture field is bound only when it holds a texture reference the loader
// made or resolved by its type (`TextureField`); a light block only inside the object or the
// registered one (lightblock.h); a light number outside "Lights" is skipped and reported once
// (`LoadPointLights`); float flags are compared, never converted out of range.
//
// Shared with the other render methods: the unlit channels and the vertex-colour stage.
//
// Main thread only.

#include "lib/prism/rendertemplate.h"

namespace Prism {
class TAR;
}

namespace RenderMethods {

enum class Family { Compartment, Mesh };

enum class Combine {
    VertexColour,    // stage 0 = the rasterised colour, no generators
    Single,          // nothing programmed: texture 0 x rasterised colour
    TwoLayer,        // three stages: layer 1 blended over layer 0 by its alpha
    SphereMap,       // three stages: texture 0 plus the sphere map of layer 1
    ThreeLayer,      // four stages, by the mode "RenderFlags"[2]
    Falloff,         // three stages: alpha x falloff twice
    TwoLayerFalloff, // five stages
};

// Field indices of a member (-1: the member has no such field).
struct Fields {
    int mvMatrix = 1;
    int viewMatrix = 2;
    int lights = 3; // "Lights" (compartments) or "LightSources" (meshes)
    int state = -1;
    int offset = -1;
    int renderFlags = -1;
    int activeLights = -1;
    int texture[3] = {-1, -1, -1};
    int matAnim[3] = {-1, -1, -1};
};

struct Member {
    Family family;
    Combine combine;
    Fields fields;
    int layers = 0;           // texture layers bound with matrix and generator
    bool bindsLayer1 = false; // the sphere map: layer 1 bound without matrix or generator
    bool litBlock4 = true;    // false: block 4 is block 3
};

void Block3(const Member& member, PrismInternal::PCodeData& pd, PrismInternal::StaticData& sd);
void Block4(const Member& member, PrismInternal::PCodeData& pd, PrismInternal::StaticData& sd);

// Colour 0/alpha 0 unlit (ambient and material from the vertex, diffuse clamp) and colour 1/alpha 1
// unlit from the vertex; without vertex colours, one channel and both from the registers.
void SetUnlitChannels(bool vertexColours);
// No texture-coordinate generators; stage 0 without texture: the rasterised colour and alpha
// unchanged.
void SetVertexColourCombine();

// The texture reference a field holds, or null: no data, or (while a model object is drawn) data
// inside the object that is not a reference the loader constructed there, or data outside it that
// none of the object's typed "Prism::TAR" names resolved to (a variable of another kind, which may
// be smaller than a reference: counted in gForeignTextures, the first reported).
Prism::TAR* TextureField(const PrismInternal::PCodeData& pd, int field);
extern int gForeignTextures;

// Compartment block 4's point lights: for each entry of the active-light list until -1 or four
// loaded, the record of that number in the light table (`lightRecords` records of 32 bytes: red,
// green, blue on 0-255, range, world x, y, z, one word not read). Colour bytes clamped to 0..255
// then truncated, alpha 255; position = view x (x, y, z, 1) given as position and direction; spot
// (360, 1); distance attenuation (range x 0.5, 0.25, steep); loaded as hardware light n. A number
// below -1 or at or past `lightRecords` is skipped (counted in gSkippedLightNumbers, the first
// reported). Answers the mask of the lights loaded.
u32 LoadPointLights(const void* activeLights, const void* lights, int lightRecords, const void* viewMatrix);
extern int gSkippedLightNumbers;

} // namespace RenderMethods
