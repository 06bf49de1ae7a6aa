#pragma once
// The computation blocks of the render methods with one block, `CompBlock000<Name>`: the two skin
// methods, the two single-draw methods and "Particle". Unlike the compartment and mesh blocks they
// set up state, matrices and channels only when `mCompBlockChanged` is set, so the set-up holds for
// a run of primitives of one method within one model's draw.
//
// Skin block (fields of `kSkinFields`), for "Kvt3_Skin_LitTextureObjectFog" (`fog` true: fog
// switched on) and "Kvt3_PlayerSkin_LitTextureObjectFog" (`fog` false: switched off):
//   1. every primitive: the weight groups' matrices (skin.h); a primitive whose weights cannot be
//      used (no records, a bone past the palette's element count; a palette inside the model
//      object being drawn counts only the matrices that lie inside it) is skipped before anything
//      is written, and the next primitive sets everything up again;
//   2. on a block change: the primitive's state; fog; the light block's directional lights
//      (lightblock.h) on colour 0 (lit, ambient and material from the registers, diffuse clamp),
//      alpha 0 and colour 1/alpha 1 unlit from the registers; over-bright off; the state applied;
//   3. "Texture" bound when input 0 changed; the stages sent; the primitive's display list (no
//      default submission: a skin primitive carries its own stream; no position matrix is loaded,
//      every vertex names its slot).
//
// Single-draw blocks ("SingleDrawGouraud", "SingleDrawTexture", "Particle"), on a block change: the
// state; fog off (not touched by "Particle"); transposed "MVMatrix" as position matrix 0, made
// current; Gouraud: no generators and the vertex-colour stage; channels unlit from the vertex
// ("Particle": one channel from the registers, which the render function set to white);
// over-bright off; the state applied. Then, textured methods, "Texture" bound when input 0 changed;
// the stages sent; the default submission (the drawers' `gpDisplayList`) or the primitive's list.
//
// Main thread, inside a render function.

#include "lib/prism/rendertemplate.h"

namespace RenderMethods {

// Field indices of the skin methods.
struct SkinFields {
    static constexpr int parameters = 0, palette = 1, weights = 2, mvMatrix = 3, viewMatrix = 4,
                         lightSources = 5, coordinates = 6, normals = 7, uv = 8, texture = 9, state = 10;
};

enum class SingleDraw { Gouraud, Texture, Particle };

// Field indices of the single-draw and particle methods.
struct SingleDrawFields {
    int mvMatrix = 1;
    int texture = -1;
    int state = 4;
};
constexpr SingleDrawFields kGouraudFields{1, -1, 4};
constexpr SingleDrawFields kTextureFields{1, 5, 6};
constexpr SingleDrawFields kParticleFields{1, 6, 7};

void SkinBlock(bool fog, PrismInternal::PCodeData& pd, PrismInternal::StaticData& sd);
void SingleDrawBlock(SingleDraw kind, PrismInternal::PCodeData& pd, PrismInternal::StaticData& sd);

} // namespace RenderMethods
