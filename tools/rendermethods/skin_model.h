#pragma once
// Model objects whose models draw skin primitives ("Kvt3_Skin_LitTextureObjectFog",
// "Kvt3_PlayerSkin_LitTextureObjectFog"), for the model-draw fuzz target's seeds: a palette and the
// weight records inside the object, the model-view and view matrices bound to the registered global
// matrices, and each primitive's own stream calling a display list of direct matrix indices
// (3 x slot) and 16-bit indices.

#include "platform/types.h"
#include "tools/rendermethods/skin_fixture.h"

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

} // namespace tools::rendermethods
