// The table of the game's render methods.
#include "source/rendermethods/rendermethods.h"

// Gathers the address of every render method object declared below into one constant table, with
// its length beside it and a separate symbol that the linker can be told to keep. Asking for that
// symbol brings in this object, and the table's addresses in turn pull in the methods.
extern Prism::RenderMethod rm_Kvt3_Cpt_Color;
extern Prism::RenderMethod rm_Kvt3_Cpt_Texture1;
extern Prism::RenderMethod rm_Kvt3_Cpt_Texture1Lightmap;
extern Prism::RenderMethod rm_Kvt3_Cpt_Texture1Envmap;
extern Prism::RenderMethod rm_Kvt3_Cpt_Texture2;
extern Prism::RenderMethod rm_Kvt3_Cpt_Texture2Lightmap;
extern Prism::RenderMethod rm_Kvt3_Cpt_Texture2Envmap;
extern Prism::RenderMethod rm_Kvt3_Cpt_Falloff_Texture1;
extern Prism::RenderMethod rm_Kvt3_Cpt_Falloff_Texture2;
extern Prism::RenderMethod rm_Kvt3_Cpt_Falloff_Texture1Envmap;
extern Prism::RenderMethod rm_Kvt3_Msh_Color;
extern Prism::RenderMethod rm_Kvt3_Msh_Texture1;
extern Prism::RenderMethod rm_Kvt3_Msh_Texture1Lightmap;
extern Prism::RenderMethod rm_Kvt3_Msh_Texture2;
extern Prism::RenderMethod rm_Kvt3_Msh_Texture2Lightmap;
extern Prism::RenderMethod rm_Kvt3_Msh_Texture1Envmap;
extern Prism::RenderMethod rm_Kvt3_Msh_Texture2Envmap;
extern Prism::RenderMethod rm_Kvt3_Msh_Falloff_Texture1;
extern Prism::RenderMethod rm_Kvt3_Msh_Falloff_Texture2;
extern Prism::RenderMethod rm_Kvt3_Msh_Falloff_Texture1Envmap;
extern Prism::RenderMethod rm_Kvt3_Skin_LitTextureObjectFog;
extern Prism::RenderMethod rm_Kvt3_PlayerSkin_LitTextureObjectFog;
extern Prism::RenderMethod rm_SingleDrawGouraud;
extern Prism::RenderMethod rm_SingleDrawTexture;
extern Prism::RenderMethod rm_Particle;

namespace RenderMethods {

// Taking an address needs no constructor to have run, so the table is filled before dynamic
// initialisation starts, when the methods it points at may not be constructed yet. An entry whose
// method is defined nowhere fails at link time.
Prism::RenderMethod* const kRenderMethods[] = {
    &rm_Kvt3_Cpt_Color,
    &rm_Kvt3_Cpt_Texture1,
    &rm_Kvt3_Cpt_Texture1Lightmap,
    &rm_Kvt3_Cpt_Texture1Envmap,
    &rm_Kvt3_Cpt_Texture2,
    &rm_Kvt3_Cpt_Texture2Lightmap,
    &rm_Kvt3_Cpt_Texture2Envmap,
    &rm_Kvt3_Cpt_Falloff_Texture1,
    &rm_Kvt3_Cpt_Falloff_Texture2,
    &rm_Kvt3_Cpt_Falloff_Texture1Envmap,
    &rm_Kvt3_Msh_Color,
    &rm_Kvt3_Msh_Texture1,
    &rm_Kvt3_Msh_Texture1Lightmap,
    &rm_Kvt3_Msh_Texture2,
    &rm_Kvt3_Msh_Texture2Lightmap,
    &rm_Kvt3_Msh_Texture1Envmap,
    &rm_Kvt3_Msh_Texture2Envmap,
    &rm_Kvt3_Msh_Falloff_Texture1,
    &rm_Kvt3_Msh_Falloff_Texture2,
    &rm_Kvt3_Msh_Falloff_Texture1Envmap,
    &rm_Kvt3_Skin_LitTextureObjectFog,
    &rm_Kvt3_PlayerSkin_LitTextureObjectFog,
    &rm_SingleDrawGouraud,
    &rm_SingleDrawTexture,
    &rm_Particle,
};
// The table has no null terminator, so a reader needs this count. Taken from the array, it follows
// each added entry (25 now).
const int kNumRenderMethods = sizeof kRenderMethods / sizeof kRenderMethods[0];

} // namespace RenderMethods

// A const at namespace scope is private to its file in C++ unless declared extern first; without
// this line the linker could not find the symbol by name.
extern const int render_methods_linked;
const int render_methods_linked = 1;
