#pragma once
// Compartments for tests, fuzz seeds and the sample disc, written with compartment_writer.h and
// compartment_model.h (the game's compartment render methods must be registered: every program that
// links the game has them).
//
// `FixtureCompartment`: one of everything the loader links. Textures "tex0"; animated shape "anm0"
// (three frames); swap shapes "swp0" and "swp1" (two frames each); model table {A, an empty entry,
// B}: A has geometries 0 "floor" (vertex colour, a material-animation matrix), 1 "wall" (textured
// with "swp0") and 2 "sign" (textured with "anm0"), B geometry 0 "door" (textured with "swp1");
// texture swaps: "swp0" on geometry "1" of loaded model 0, a record whose shape is missing (stored
// index 7), "swp1" on geometry "0" of loaded model 1; instance definitions of type 1 (a prop of two
// variations, three placements) and type 0 (two placements); one material animation on model 0
// from geometry 0, with the primer table {0, 2} over 3 geometries; a tree whose root branch holds a
// leaf (model 0: geometries 0 and 1, the second with flag bit 1; model 1: geometry 0) and a bare
// "PartitionNode"; an embedded surface table. Model A and the first prop are split for the
// relocation file; B and the second prop are whole.
//
// The sample disc: a shared compartment (texture block with "wall", no model table, an embedded
// surface table) with the level's shared collision database; rooms (floor, ceiling, two side walls,
// a far wall at +y textured with "wall" from the shared block, and a back wall), each surface a
// geometry of its own vertex colour and a leaf of its own, with their collision databases; and a
// compartment without models.

#include "tools/compartment/compartment_model.h"
#include "tools/compartment/compartment_writer.h"

#include <string>
#include <vector>

namespace tools::compartment {

struct Files {
    std::vector<u8> cpt, cdb, rtc;
};

struct Fixture {
    Compartment description;
    Layout layout;
    Files files;
};
Fixture FixtureCompartment();

// A room between two corners (at most 256 units on a side), with its surfaces' vertex colours
// (0xRRGGBBAA as stored; the compartment methods draw colours twice as bright, so 0x80 is full
// brightness and the defaults show as 806040 brown, C8C8C8 grey, C04040 red, 40C040 green, the far
// wall's texture as it is, 404040 dark grey): floor (z = min), ceiling (z = max), left (x = min),
// right (x = max), far (y = max), back (y = min). Every entry asks for lit computation (flag bit 1),
// so point lights that reach a surface light it.
struct Room {
    float min[3] = {-4, -2, -2};
    float max[3] = {4, 12, 3};
    u32 colours[6] = {0x403020FFu, 0x646464FFu, 0x602020FFu, 0x206020FFu, 0x808080FFu, 0x202020FFu};
    std::string farTexture = "wall"; // a shape of the shared block; empty: the far wall has none
    // Every surface without a texture of its own shows a white texture of the compartment's block
    // ("litw") through "Kvt3_Cpt_Texture1", whose normals point lights use; false: vertex colours
    // only ("Kvt3_Cpt_Color").
    bool litSurfaces = false;
    // Each surface as cells x cells quads: lights light vertices, so a light near a surface shows
    // only where vertices lie near it.
    int cells = 1;
    // An opening in the far wall from x = farOpening[0] to farOpening[1] and from z = farOpening[2]
    // up to the ceiling (the wall is then three quads around it, in its geometry and its database);
    // an empty x span: none.
    float farOpening[3] = {0, 0, 0};
    // Openings in the floor and the ceiling: the rectangle from (x0, y0) to (x1, y1), given as
    // {x0, x1, y0, y1} (the surface is then up to four quads around it, in its geometry and its
    // database); an empty span: none. A floor opening over another room's ceiling opening makes a
    // shaft between them.
    float floorOpening[4] = {0, 0, 0, 0};
    float ceilingOpening[4] = {0, 0, 0, 0};
    // Solids standing on the floor, each drawn as its own geometry after the six surfaces (with
    // its own leaf in the tree) and in the database: a block is a box from min to max without its
    // bottom; a ramp rises from min[2] at y = min[1] to max[2] at y = max[1] (its slope and two
    // sides: its high end leans on whatever stands there, a platform).
    struct Solid {
        float min[3] = {0, 0, 0};
        float max[3] = {1, 1, 1};
        u32 colour = 0x606060FFu;
        bool ramp = false;
    };
    std::vector<Solid> solids;
};
constexpr int kRoomSurfaces = 6;
extern const char* const
    kRoomSurfaceNames[kRoomSurfaces]; // "floor", "ceiling", "left", "right", "far", "back"
Files RoomCompartment(const Room& room);

// The shared compartment's image, the level's shared collision database and the texture block.
std::vector<u8> SharedCompartmentImage();
std::vector<u8> SharedCollisionDatabase();
std::vector<u8> SharedTextures();

// A compartment without models: a one-leaf tree and a floor as its database.
Files EmptyCompartment();

// A geometry of one quad of vertex colour `colour` ("Kvt3_Cpt_Color") over x..x+1, 0..1 at z 0.
Geometry ColourGeometry(const std::string& name, u32 colour, float x);

// A shape file of `frames` images named `name` then the next names ("anm0", "anm1" ...), 8 x 8.
std::vector<u8> FrameShapes(const std::string& name, int frames);

} // namespace tools::compartment
