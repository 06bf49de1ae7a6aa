#pragma once
// The sky model for tests and the sample disc: a box around the eye seen from inside, its six faces
// one geometry each of the mesh vertex-colour method ("Kvt3_Msh_Color"), coloured from `bottom` at
// its lowest corners to `top` at its highest (0xRRGGBBAA as stored; the methods draw colours twice as
// bright, so 0x80 is full brightness). `SkyMeshFile` wraps the model object in a static mesh record
// (tools/objects/static_mesh_writer.h) as its model 0, without attach nodes.

#include "platform/types.h"

#include <vector>

namespace tools::world {

struct Sky {
    float half = 50.0f; // half the box's side, at most 127
    u32 top = 0x183868FFu;
    u32 bottom = 0x607080FFu;
};

std::vector<u8> SkyModelObject(const Sky& sky);
std::vector<u8> SkyMeshFile(const Sky& sky);

} // namespace tools::world
