#pragma once
// Model objects whose models draw skin primitives ("Kvt3_Skin_LitTextureObjectFog",
// "Kvt3_PlayerSkin_LitTextureObjectFog"), for the model-draw fuzz target's seeds: a palette and the
// weight records inside the object, the model-view and view matrices bound to the registered global
// matrices, and each primitive's own stream calling a display list of direct matrix indices
// (3 x slot) and 16-bit indices.

#include "platform/types.h"
#include "tools/rendermethods/skin_fixture.h"

#include <string>
#include <vector>

namespace tools::rendermethods {

struct SkinModelPrimitive {
    std::string method = "Kvt3_Skin_LitTextureObjectFog";
    std::vector<WeightRecord> weights = {WeightRecord{}};
    s32 weightCount = -1;            // -1: the number of records
    std::vector<u8> slots = {0, 0, 0}; // one per vertex: the weight group (matrix index 3 x slot)
};

// One model "root" drawing the primitives in order over a palette of `paletteMatrices` matrices
// (field count `paletteCount`, -1: the number of matrices).
std::vector<u8> SkinModelObject(const std::vector<SkinModelPrimitive>& primitives, int paletteMatrices = 4,
                                s32 paletteCount = -1);

// --- character meshes ---------------------------------------------------------------------------
//
// A character's mesh object: one model "root" with one named geometry group per geometry (a name
// starting with '*' puts it in the second set), each drawing one skin primitive of a triangle list
// whose palette is the registered skinning buffer "PrismAnimationBuffer" (69 matrices), whose light
// block is the registered "g_pKVTLightBlock" and whose matrices are the registered model-view and
// view matrices. The skin texture is the object's own "SHAPE" symbol (a one-image shape file inside
// the object), bound through a stored "Prism::TAR" record named "kvt_tar_<shape>" that every
// primitive's "Texture" field points at, and listed under the shape's name in the model's shapes so
// that a mesh can rebind it to another shape file of the same image name.

struct CharacterVertex {
    float position[3] = {0, 0, 0}; // model (bind) space
    float normal[3] = {0, 0, 1};
    float uv[2] = {0, 0};
    int slot = 0; // the weight record (bone group) of the vertex
};

struct CharacterGeometry {
    std::string name;
    std::vector<WeightRecord> weights; // slot i: bones and weights
    std::vector<CharacterVertex> vertices; // a triangle list
};

struct CharacterMeshPlan {
    std::string method = "Kvt3_Skin_LitTextureObjectFog";
    std::vector<CharacterGeometry> geometries;
    std::string shape = "skin";  // at most four characters
    u32 textureSize = 16;
    std::vector<u8> rgba;        // textureSize^2 RGBA texels; empty: a generated picture
    float centre[3] = {0, 0, 1}; // the bounding sphere
    float radius = 1.5f;
    // Hostile objects: the name of this geometry is written last in the data, without its NUL; the
    // model's shape list names the primitives' state block instead of the texture reference.
    int unterminatedName = -1;
    bool shapeOverState = false;
};

std::vector<u8> CharacterMeshObject(const CharacterMeshPlan& plan);
// A shape file of one RGBA8 image named `shape` (what `Mesh::Bind` takes).
std::vector<u8> CharacterShapeFile(const std::string& shape, u32 size, const std::vector<u8>& rgba);

} // namespace tools::rendermethods
