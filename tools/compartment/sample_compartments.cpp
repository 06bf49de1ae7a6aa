// Compartments for tests, fuzz seeds and the sample disc.
#include "tools/compartment/sample_compartments.h"

#include "lib/prism/geoprimstate.h"
#include "lib/prism/geoprim.h"
#include "platform/bytes.h"
#include "source/system/crc.h"
#include "tools/cdb/cdb_scenes.h"
#include "tools/cdb/cdb_writer.h"
#include "tools/compartment/compartment_model.h"
#include "tools/shape/animated_shape.h"
#include "tools/shape/shape_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace tools::compartment {

// Builds ready-made compartments: a small one that uses many of the format's tables, a shared
// texture and collision image, box rooms with openings and solids, and an empty one. Corners
// become quantised vertex streams, the streams become geometries of a CompartmentModel, and the
// split model goes into a Compartment that write and write_rtc turn into files. RoomCompartment
// derives drawing, partition tree and collision from the same corners, so the three agree. The
// order of the surfaces here is shared by its tables of corners, normals, pieces and colours, and
// by the geometry indices in the tree's leaves.
const char* const kRoomSurfaceNames[kRoomSurfaces] = {"floor", "ceiling", "left", "right", "far", "back"};

namespace cpt_samples {

void PutU16(std::vector<u8>& out, u16 v) {
    out.push_back(u8(v >> 8));
    out.push_back(u8(v));
}

// Compartment positions: unsigned 16-bit, 8 fraction bits, relative to the offset.
u16 Position(float value, float offset) {
    // Value 1 with offset -8 is stored as 9 * 256 = 2304. Values below the offset collapse to 0,
    // and those about 256 units or more above it to 65535, so the offset must be at or below the
    // smallest coordinate.
    const float stored = std::round((value - offset) * 256.0f);
    return u16(std::clamp(stored, 0.0f, 65535.0f));
}

// A quad a-b-c-d as a triangle list (a b c, a c d) of one colour, its normal and texture corners.
rendermethods::Fixture QuadFixture(const std::string& method, const float (&corners)[4][3], u32 colour,
                                   const float offset[3], const float normal[3]) {
    // The streams are filled in step, one vertex at a time: 6 bytes of position, 4 of colour, 3 of
    // normal and 4 of texture corner. Each must end up with exactly f.vertices elements.
    rendermethods::Fixture f;
    f.method = method;
    f.type = Prism::PT_TRIANGLELIST;
    f.vertices = 6;
    std::copy(offset, offset + 3, f.offset);
    f.offset[3] = 0;
    static const int order[6] = {0, 1, 2, 0, 2, 3};
    // The first two corners get v = 1 and the last two v = 0, so a quad whose first edge is its
    // lower one shows the image's first row at the top.
    static const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int k : order) {
        for (int i = 0; i < 3; ++i)
            PutU16(f.positions, Position(corners[k][i], offset[i]));
        for (int i = 0; i < 4; ++i)
            f.colours.push_back(u8(colour >> (24 - 8 * i)));
        // Six fraction bits: 1 is stored as 64 and -1 as -64, so unit normals stay within a signed
        // byte.
        for (int i = 0; i < 3; ++i)
            f.normals.push_back(u8(s8(std::lround(normal[i] * 64.0f))));
        for (int i = 0; i < 2; ++i)
            PutU16(f.uvs[0], u16(s16(std::lround(uv[k][i] * 1024.0f))));
    }
    return f;
}

// The quad a-b-c-d cut into cells x cells quads, as one triangle list: point lights light vertices.
rendermethods::Fixture GridFixture(const std::string& method, const float (&corners)[4][3], int cells, u32 colour,
                                   const float offset[3], const float normal[3]) {
    // QuadFixture supplies the method, type and offset. Its streams are dropped again below unless
    // the quad stays whole, which is the case for a cell count of 1 or less.
    rendermethods::Fixture f = QuadFixture(method, corners, colour, offset, normal);
    if (cells <= 1) return f;
    for (auto* v : {&f.positions, &f.colours, &f.normals, &f.uvs[0]})
        v->clear();
    f.vertices = 6 * cells * cells;
    // Bilinear over the quad: u runs from corner 0 to corner 1, and from 3 to 2 on the opposite
    // edge; v runs from the first of these edges to the second.
    auto at = [&](float u, float v, int i) {
        const float top = corners[0][i] + (corners[1][i] - corners[0][i]) * u;
        const float bottom = corners[3][i] + (corners[2][i] - corners[3][i]) * u;
        return top + (bottom - top) * v;
    };
    static const int order[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    for (int cy = 0; cy < cells; ++cy)
        for (int cx = 0; cx < cells; ++cx)
            for (const auto& k : order) {
                // Both cells beside a shared edge compute it from the same integers, for example
                // (0 + 1) / 4 and (1 + 0) / 4, so their vertices are identical and no gap opens.
                const float u = float(cx + k[0]) / float(cells), v = float(cy + k[1]) / float(cells);
                for (int i = 0; i < 3; ++i)
                    PutU16(f.positions, Position(at(u, v, i), offset[i]));
                for (int i = 0; i < 4; ++i)
                    f.colours.push_back(u8(colour >> (24 - 8 * i)));
                for (int i = 0; i < 3; ++i)
                    f.normals.push_back(u8(s8(std::lround(normal[i] * 64.0f))));
                PutU16(f.uvs[0], u16(s16(std::lround(u * 1024.0f))));
                // Turned over to match QuadFixture, where corner 0 has v = 1. The image therefore
                // spans the whole quad once, not once per cell.
                PutU16(f.uvs[0], u16(s16(std::lround((1.0f - v) * 1024.0f))));
            }
    return f;
}

std::vector<u8> ShapeOfColour(const std::string& name, u32 rgba, int side) {
    tools::shape::Entry e;
    e.name = name;
    e.image = tools::shape::image(tools::shape::RGBA8, s16(side), s16(side));
    std::vector<u8> texels = tools::shape::picture(u32(side), u32(side), rgba);
    // Mixes the picture half and half with the colour. Each term is halved before the sum, which
    // so stays at or below 127 + 127 and cannot overflow a byte. Alpha is left as the picture has
    // it.
    for (size_t t = 0; t < texels.size(); t += 4)
        for (int k = 0; k < 3; ++k)
            texels[t + size_t(k)] = u8((texels[t + size_t(k)] / 2) + (u8(rgba >> (24 - 8 * k)) / 2));
    e.image.data = tools::shape::texels(tools::shape::RGBA8, u32(side), u32(side), texels, 0, true);
    return tools::shape::write({e});
}

// One image of one colour.
std::vector<u8> PlainShape(const std::string& name, u32 rgba, int side) {
    tools::shape::Entry e;
    e.name = name;
    e.image = tools::shape::image(tools::shape::RGBA8, s16(side), s16(side));
    std::vector<u8> texels(size_t(side) * size_t(side) * 4);
    // t % 4 picks the channel, red from the top byte of rgba down to alpha from the lowest.
    for (size_t t = 0; t < texels.size(); ++t)
        texels[t] = u8(rgba >> (24 - 8 * (t % 4)));
    e.image.data = tools::shape::texels(tools::shape::RGBA8, u32(side), u32(side), texels, 0, true);
    return tools::shape::write({e});
}

float Mid(float a, float b) {
    return 0.5f * (a + b);
}

} // namespace cpt_samples

std::vector<u8> FrameShapes(const std::string& name, int frames) {
    tools::shape::AnimationDef def;
    def.name = name;
    def.frames = frames;
    return tools::shape::animation(def);
}

// --- the fixture ------------------------------------------------------------------------------------

Geometry ColourGeometry(const std::string& name, u32 colour, float x) {
    // A unit square facing +z. With the offset at -8, x = 0 is stored as 2048, and coordinates
    // down to -8 remain possible.
    const float corners[4][3] = {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}};
    const float offset[3] = {-8, -8, -8}, normal[3] = {0, 0, 1};
    Geometry g;
    g.name = name;
    g.fixture = cpt_samples::QuadFixture("Kvt3_Cpt_Color", corners, colour, offset, normal);
    return g;
}

namespace cpt_samples {

Geometry TexturedGeometry(const std::string& name, const std::string& shape, float x) {
    const float corners[4][3] = {{x, 2, 0}, {x + 1, 2, 0}, {x + 1, 3, 0}, {x, 3, 0}};
    const float offset[3] = {-8, -8, -8}, normal[3] = {0, 0, 1};
    Geometry g;
    g.name = name;
    g.fixture = QuadFixture("Kvt3_Cpt_Texture1", corners, 0xFFFFFFFFu, offset, normal);
    g.shapes = {shape};
    return g;
}

} // namespace cpt_samples

Fixture FixtureCompartment() {
    Fixture out;
    Compartment& c = out.description;
    c.textures = cpt_samples::ShapeOfColour("tex0", 0x808080FFu, 8);
    c.animShapes = std::vector<std::vector<u8>>{FrameShapes("anm0", 3)};
    c.swapShapes = std::vector<std::vector<u8>>{FrameShapes("swp0", 2), FrameShapes("swp1", 2)};

    CompartmentModel a;
    // The order sets the geometry indices used further down: the wall is geometry 1, which the
    // first swap record names as "1" and the second entry of the tree leaf draws.
    a.geometries = {ColourGeometry("floor", 0x806040FFu, 0),
                    cpt_samples::TexturedGeometry("wall", "swp0", 1),
                    cpt_samples::TexturedGeometry("sign", "anm0", 2)};
    a.centre[0] = 1.5f;
    a.radius = 3;
    CompartmentModel b;
    b.geometries = {cpt_samples::TexturedGeometry("door", "swp1", 4)};
    // Three forms of table entry: an object split between image and relocation file, an entry of
    // size 0, and a whole object in the image. The last has no relocation half, so write_rtc adds
    // no section for it.
    c.models = std::vector<Object>{CompartmentModelSplit(a), Object{}, Object{CompartmentModelObject(b), {}}};

    SwapRecord wall;
    wall.shape = "swp0";
    wall.geometry = "1";
    wall.model = 0;
    // Names a shape that is in neither shape table, with an index beyond the two swap shapes, to
    // cover a record that matches nothing.
    SwapRecord missing;
    missing.shape = "none";
    missing.shapeIndex = 7;
    SwapRecord door;
    door.shape = "swp1";
    door.geometry = "0";
    door.model = 1;
    c.swaps = std::vector<SwapRecord>{wall, missing, door};

    CompartmentModel prop;
    prop.geometries = {ColourGeometry("crate", 0x906030FFu, 6)};
    prop.models = {"crate_a", "crate_b"};
    CompartmentModel barrel;
    barrel.geometries = {ColourGeometry("barrel", 0x303090FFu, 7)};
    InstanceDef varied;
    // Split like the first model. The model table has three entries, so this object's relocations
    // get key 3.
    varied.objects = {CompartmentModelSplit(prop)};
    varied.type = 1;
    varied.placements.resize(3);
    for (int k = 0; k < 3; ++k)
        varied.placements[size_t(k)].matrix[12] = float(k);
    InstanceDef plain;
    plain.objects = {Object{CompartmentModelObject(barrel), {}}};
    plain.type = 0;
    plain.placements.resize(2);
    plain.placements[1].offset[0] = 254;
    c.instances = std::vector<InstanceDef>{varied, plain};

    MaterialAnim anim;
    anim.model = 0;
    anim.firstGeometry = 0;
    anim.keys = {MaterialAnimKey{}, MaterialAnimKey{0.5f, 0, 1, 1, 0, 0, 0}};
    c.materialAnims = std::vector<MaterialAnim>{anim};
    // Two primers over three geometries, the first starting at geometry 0 and the second at
    // geometry 2.
    c.primers[0] = PrimerTable{3, {0, 2}};

    const float centre[3] = {0, 0, 0}, half[3] = {8, 8, 8}, leafHalf[3] = {2, 2, 2};
    // One node of each class: a branch root, a leaf with entry lists for two models, and a default
    // node that the line after turns into a PLAIN one without lists.
    c.tree = {Node::Branch(centre, half, 1, 2),
              Node::Leaf(centre, leafHalf,
                         {std::vector<Node::Entry>{{0, 0}, {1, 2}}, std::vector<Node::Entry>{{0, 0}}}),
              Node{}};
    c.tree[2].kind = Node::PLAIN;
    c.embeddedCDB = tools::cdb::surface_image({0x0000, 0x0002, 0x0004});

    out.files.cpt = write(c, &out.layout);
    out.files.rtc = write_rtc(c);
    out.files.cdb = tools::cdb::write(tools::cdb::floor_scene());
    return out;
}

// --- the sample disc --------------------------------------------------------------------------------

std::vector<u8> SharedTextures() {
    return cpt_samples::ShapeOfColour("wall", 0xB07050FFu, 32);
}

std::vector<u8> SharedCompartmentImage() {
    Compartment c;
    // No models and no tree are set, so the image carries just the textures and the embedded
    // database that ends it.
    c.textures = SharedTextures();
    c.embeddedCDB = tools::cdb::surface_image({0x0000, 0x0002, 0x0004});
    return write(c);
}

std::vector<u8> SharedCollisionDatabase() {
    // Material 0 (the rooms' floors and walls) sounds as concrete (sound index 7) underfoot; a bullet
    // that strikes it leaves a "bullethole" mark and throws "impact_chips".
    return tools::cdb::material_image(
        {{0x0000, 7, GetStringCRC("bullethole"), GetStringCRC("impact_chips")}, {0x0002, 0, 0, 0}});
}

// The far wall's quads around its opening (the whole wall without one), counter-clockwise seen from
// inside the room.
static std::vector<std::array<std::array<float, 3>, 4>> RoomFarWallPieces(const Room& room) {
    const float* lo = room.min;
    const float* hi = room.max;
    const float y = hi[1];
    auto quad = [y](float x0, float x1, float z0, float z1) {
        return std::array<std::array<float, 3>, 4>{{{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}}};
    };
    // The opening is clipped to the wall. It has a left, a right and a lower edge but no upper
    // one: it always reaches up to the ceiling.
    const float x0 = std::max(room.farOpening[0], lo[0]), x1 = std::min(room.farOpening[1], hi[0]);
    const float z0 = std::clamp(room.farOpening[2], lo[2], hi[2]);
    // An opening that is empty, inverted or wholly outside the wall has no area left after
    // clipping, and the wall stays in one piece.
    if (!(x1 > x0) || !(hi[2] > z0)) return {quad(lo[0], hi[0], lo[2], hi[2])};
    std::vector<std::array<std::array<float, 3>, 4>> pieces;
    // First the strip below the opening over the full width, then what is left beside it. A wall
    // with x 0 to 10 and an opening from 4 to 6 down to the floor gives two pieces, 0 to 4 and 6
    // to 10.
    if (z0 > lo[2]) pieces.push_back(quad(lo[0], hi[0], lo[2], z0));
    if (x0 > lo[0]) pieces.push_back(quad(lo[0], x0, z0, hi[2]));
    if (hi[0] > x1) pieces.push_back(quad(x1, hi[0], z0, hi[2]));
    return pieces;
}

// The floor's (`ceiling` false) or the ceiling's quads around its opening, counter-clockwise seen
// from inside the room; the whole surface without one.
static std::vector<std::array<std::array<float, 3>, 4>> RoomHorizontalPieces(const Room& room, bool ceiling) {
    const float* lo = room.min;
    const float* hi = room.max;
    const float* hole = ceiling ? room.ceilingOpening : room.floorOpening;
    const float z = ceiling ? hi[2] : lo[2];
    auto quad = [z, ceiling](float x0, float x1, float y0, float y1) {
        // The ceiling lists its corners with y reversed, so that it faces down into the room while
        // the floor faces up.
        if (ceiling) return std::array<std::array<float, 3>, 4>{{{x0, y1, z}, {x1, y1, z}, {x1, y0, z}, {x0, y0, z}}};
        return std::array<std::array<float, 3>, 4>{{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}};
    };
    const float x0 = std::max(hole[0], lo[0]), x1 = std::min(hole[1], hi[0]);
    const float y0 = std::max(hole[2], lo[1]), y1 = std::min(hole[3], hi[1]);
    if (!(x1 > x0) || !(y1 > y0)) return {quad(lo[0], hi[0], lo[1], hi[1])};
    // Two strips over the full width before and after the opening, then the two sides between
    // them. In a 10 by 10 floor with a hole from 4 to 6 both ways, the sides cover only y 4 to 6,
    // so no pieces overlap. A hole as large as the surface gives none.
    std::vector<std::array<std::array<float, 3>, 4>> pieces;
    if (y0 > lo[1]) pieces.push_back(quad(lo[0], hi[0], lo[1], y0));
    if (hi[1] > y1) pieces.push_back(quad(lo[0], hi[0], y1, hi[1]));
    if (x0 > lo[0]) pieces.push_back(quad(lo[0], x0, y0, y1));
    if (hi[0] > x1) pieces.push_back(quad(x1, hi[0], y0, y1));
    return pieces;
}

// A solid's faces as quads counter-clockwise seen from outside, with their normals; a ramp's sides
// are triangles (a quad whose last corner repeats its third).
struct SolidFace {
    float corners[4][3];
    float normal[3];
};
static std::vector<SolidFace> RoomSolidFaces(const Room::Solid& s) {
    const float x0 = s.min[0], y0 = s.min[1], z0 = s.min[2], x1 = s.max[0], y1 = s.max[1], z1 = s.max[2];
    if (s.ramp) {
        // The slope climbs along +y, and its normal is (0, -rise, run) over the length: rise 3 and
        // run 4 give (0, -0.6, 0.8). A ramp without rise or run gets a normal straight up instead
        // of a division by zero.
        const float rise = z1 - z0, run = y1 - y0, length = std::sqrt(rise * rise + run * run);
        const float ny = length > 0 ? -rise / length : 0.0f, nz = length > 0 ? run / length : 1.0f;
        // The slope and the two triangular sides; no face is made for the underside or the upright
        // end at y1.
        return {{{{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z1}, {x0, y1, z1}}, {0, ny, nz}},
                {{{x0, y1, z0}, {x0, y0, z0}, {x0, y1, z1}, {x0, y1, z1}}, {-1, 0, 0}},
                {{{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y1, z1}}, {1, 0, 0}}};
    }
    // The top and the four sides, without a face for the underside.
    return {{{{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}, {0, 0, 1}},
            {{{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}, {0, -1, 0}},
            {{{x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}}, {0, 1, 0}},
            {{{x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}}, {-1, 0, 0}},
            {{{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}, {1, 0, 0}}};
}

Files RoomCompartment(const Room& room) {
    const float* lo = room.min;
    const float* hi = room.max;
    // The surfaces with an opening are drawn and collide as the pieces around it.
    std::vector<std::array<std::array<float, 3>, 4>> pieces[kRoomSurfaces];
    pieces[0] = RoomHorizontalPieces(room, false);
    pieces[1] = RoomHorizontalPieces(room, true);
    pieces[4] = RoomFarWallPieces(room);
    const auto& farPieces = pieces[4];
    const bool farOpen = farPieces.size() != 1 || farPieces[0][0][2] != lo[2] || farPieces[0][2][2] != hi[2];
    // Floor and ceiling repeat the clipping test of RoomHorizontalPieces instead of counting
    // pieces, because a hole over the whole surface leaves no pieces and still counts as an
    // opening. The left, right and back surfaces are never open.
    auto opened = [&](int s) {
        if (s == 4) return farOpen;
        if (s > 1) return false;
        const float* hole = s == 0 ? room.floorOpening : room.ceilingOpening;
        return std::min(hole[1], hi[0]) > std::max(hole[0], lo[0]) && std::min(hole[3], hi[1]) > std::max(hole[2], lo[1]);
    };
    // Corners of each surface, counter-clockwise seen from inside the room.
    const float corners[kRoomSurfaces][4][3] = {
        {{lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]}, {lo[0], hi[1], lo[2]}}, // floor
        {{lo[0], hi[1], hi[2]},
         {hi[0], hi[1], hi[2]},
         {hi[0], lo[1], hi[2]},
         {lo[0], lo[1], hi[2]}}, // ceiling
        {{lo[0], hi[1], lo[2]}, {lo[0], lo[1], lo[2]}, {lo[0], lo[1], hi[2]}, {lo[0], hi[1], hi[2]}}, // left
        {{hi[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]}, {hi[0], hi[1], hi[2]}, {hi[0], lo[1], hi[2]}}, // right
        {{lo[0], hi[1], lo[2]}, {hi[0], hi[1], lo[2]}, {hi[0], hi[1], hi[2]}, {lo[0], hi[1], hi[2]}}, // far
        {{hi[0], lo[1], lo[2]}, {lo[0], lo[1], lo[2]}, {lo[0], lo[1], hi[2]}, {hi[0], lo[1], hi[2]}}, // back
    };
    const float normals[kRoomSurfaces][3] = {{0, 0, 1},  {0, 0, -1}, {1, 0, 0},
                                             {-1, 0, 0}, {0, -1, 0}, {0, 1, 0}};

    CompartmentModel model;
    // Each surface adds one geometry, so geometry s is surface s. The leaves below rely on this,
    // and solid i follows as geometry kRoomSurfaces + i.
    for (int s = 0; s < kRoomSurfaces; ++s) {
        const bool farTextured = s == 4 && !room.farTexture.empty();
        const bool textured = farTextured || room.litSurfaces;
        Geometry g;
        g.name = kRoomSurfaceNames[s];
        const char* method = textured ? "Kvt3_Cpt_Texture1" : "Kvt3_Cpt_Color";
        // The room's minimum corner is the position offset, so stored positions start at 0 and a
        // room may span just under 256 units along each axis.
        g.fixture = cpt_samples::GridFixture(method, corners[s], room.cells, room.colours[s], lo, normals[s]);
        // The grid is thrown away and each piece drawn as a single quad, so room.cells has no
        // effect here. The geometry is added even when there are no pieces, which keeps the later
        // indices in place.
        if (opened(s)) {
            // One triangle list of the pieces around the opening.
            g.fixture.vertices = 0;
            for (auto* v : {&g.fixture.positions, &g.fixture.colours, &g.fixture.normals, &g.fixture.uvs[0]})
                v->clear();
            for (const auto& piece : pieces[s]) {
                float quad[4][3];
                for (int k = 0; k < 4; ++k)
                    for (int i = 0; i < 3; ++i)
                        quad[k][i] = piece[k][i];
                const rendermethods::Fixture part =
                    cpt_samples::QuadFixture(method, quad, room.colours[s], lo, normals[s]);
                g.fixture.vertices += part.vertices;
                g.fixture.positions.insert(g.fixture.positions.end(), part.positions.begin(), part.positions.end());
                g.fixture.colours.insert(g.fixture.colours.end(), part.colours.begin(), part.colours.end());
                g.fixture.normals.insert(g.fixture.normals.end(), part.normals.begin(), part.normals.end());
                g.fixture.uvs[0].insert(g.fixture.uvs[0].end(), part.uvs[0].begin(), part.uvs[0].end());
            }
        }
        if (textured) {
            // A far texture wins over the plain one. It is only named here: the image's own
            // texture block holds nothing but "litw", and that only when room.litSurfaces is set.
            g.shapes = {farTextured ? room.farTexture : std::string("litw")};
            // Each surface binds its own texture: the compartment methods' default stream marks no
            // input changed, so a surface after another of the same method would keep its texture.
            g.fixture.ownStream = true;
            g.fixture.streamHead = {PrismInternal::PC_INPUT_DIRTY, 0};
        }
        model.geometries.push_back(g);
    }
    for (size_t i = 0; i < room.solids.size(); ++i) {
        const Room::Solid& solid = room.solids[i];
        Geometry g;
        g.name = "solid" + std::to_string(i);
        const char* method = room.litSurfaces ? "Kvt3_Cpt_Texture1" : "Kvt3_Cpt_Color";
        bool first = true;
        for (const SolidFace& face : RoomSolidFaces(solid)) {
            const rendermethods::Fixture part =
                cpt_samples::QuadFixture(method, face.corners, solid.colour, lo, face.normal);
            // The first face supplies the method, type and offset as well as its vertices; the
            // other faces only append to the streams.
            if (first) {
                g.fixture = part;
                first = false;
                continue;
            }
            g.fixture.vertices += part.vertices;
            g.fixture.positions.insert(g.fixture.positions.end(), part.positions.begin(), part.positions.end());
            g.fixture.colours.insert(g.fixture.colours.end(), part.colours.begin(), part.colours.end());
            g.fixture.normals.insert(g.fixture.normals.end(), part.normals.begin(), part.normals.end());
            g.fixture.uvs[0].insert(g.fixture.uvs[0].end(), part.uvs[0].begin(), part.uvs[0].end());
        }
        if (room.litSurfaces) {
            g.shapes = {std::string("litw")};
            g.fixture.ownStream = true;
            g.fixture.streamHead = {PrismInternal::PC_INPUT_DIRTY, 0};
        }
        model.geometries.push_back(g);
    }
    float half[3], centre[3];
    for (int i = 0; i < 3; ++i) {
        centre[i] = cpt_samples::Mid(lo[i], hi[i]);
        half[i] = 0.5f * (hi[i] - lo[i]);
    }
    std::copy(centre, centre + 3, model.centre);
    // Half the room's diagonal, so the sphere reaches the corners: half sizes 3, 4 and 12 give 13.
    model.radius = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);

    Compartment c;
    if (room.litSurfaces) c.textures = cpt_samples::PlainShape("litw", 0xFFFFFFFFu, 8);
    c.models = std::vector<Object>{CompartmentModelSplit(model)};
    c.primers[0] = PrimerTable{u32(kRoomSurfaces + room.solids.size()), {0}};

    // One leaf per surface, a thin box around it; branches around their children.
    auto leaf = [&](int s) {
        float lc[3], lh[3];
        for (int i = 0; i < 3; ++i) {
            float a = corners[s][0][i], b = a;
            for (int k = 1; k < 4; ++k) {
                a = std::min(a, corners[s][k][i]);
                b = std::max(b, corners[s][k][i]);
            }
            lc[i] = cpt_samples::Mid(a, b);
            // A surface is flat along one axis, where its half extent would be 0; the floor of
            // 0.05 gives its box some thickness.
            lh[i] = std::max(0.5f * (b - a), 0.05f);
        }
        return Node::Leaf(lc, lh, {std::vector<Node::Entry>{{u32(s), 2}}});
    };
    // 0: root {1, 2}; 1: {floor, ceiling}; 2: {far, 3}; 3: {4, back}; 4: {left, right}.
    c.tree = {Node::Branch(centre, half, 1, 2),
              Node::Branch(centre, half, 5, 6),
              Node::Branch(centre, half, 7, 3),
              Node::Branch(centre, half, 4, 8),
              Node::Branch(centre, half, 9, 10),
              leaf(0),
              leaf(1),
              leaf(4),
              leaf(5),
              leaf(2),
              leaf(3)};
    // Every branch has two real children at this point, so raising each child index by one is
    // enough. A missing child, -1, would turn into 0 and point back at the root.
    if (!room.solids.empty()) {
        // The solids hang under a new root beside the surfaces' tree: root {1, solids}, the
        // surfaces' tree moved down one place, then a chain of branches, each {solid leaf, next}.
        for (Node& n : c.tree)
            if (n.kind == Node::BRANCH)
                for (int& child : n.children) ++child;
        // The size is read before the insertion: 11 nodes give second child 12, which is the index
        // of the next node pushed.
        c.tree.insert(c.tree.begin(), Node::Branch(centre, half, 1, int(c.tree.size()) + 1));
        const size_t n = room.solids.size();
        for (size_t i = 0; i < n; ++i) {
            const Room::Solid& solid = room.solids[i];
            float sc[3], sh[3];
            for (int k = 0; k < 3; ++k) {
                sc[k] = cpt_samples::Mid(solid.min[k], solid.max[k]);
                sh[k] = std::max(0.5f * (solid.max[k] - solid.min[k]), 0.05f);
            }
            const Node solidLeaf = Node::Leaf(sc, sh, {std::vector<Node::Entry>{{u32(kRoomSurfaces + i), 2}}});
            // The last solid has no successor and takes the place of a branch. Two solids give
            // branch 12 with children 13 and 14, both leaves; a single one is the leaf 12. The
            // chain gets one level deeper per solid, and a tree 300 branches deep is one that
            // broken_images expects to be refused.
            if (i + 1 == n) {
                c.tree.push_back(solidLeaf);
                break;
            }
            const int here = int(c.tree.size());
            c.tree.push_back(Node::Branch(centre, half, here + 1, here + 2));
            c.tree.push_back(solidLeaf);
        }
    }

    tools::cdb::Soup soup;
    // Splits along the same diagonal as QuadFixture, so collision and drawn triangles match. Each
    // quad brings its own four vertices.
    auto addQuad = [&soup](const float (&quad)[4][3]) {
        const int first = int(soup.vertices.size());
        for (int k = 0; k < 4; ++k)
            soup.vertices.push_back(CVector3(quad[k][0], quad[k][1], quad[k][2]));
        soup.tris.push_back({{first, first + 1, first + 2}, 0x8000, 0});
        soup.tris.push_back({{first, first + 2, first + 3}, 0x8000, 0});
    };
    for (int s = 0; s < kRoomSurfaces; ++s) {
        if (opened(s)) {
            for (const auto& piece : pieces[s]) {
                float quad[4][3];
                for (int k = 0; k < 4; ++k)
                    for (int i = 0; i < 3; ++i)
                        quad[k][i] = piece[k][i];
                addQuad(quad);
            }
            continue;
        }
        addQuad(corners[s]);
    }
    for (const Room::Solid& solid : room.solids)
        for (const SolidFace& face : RoomSolidFaces(solid)) {
            const int first = int(soup.vertices.size());
            for (int k = 0; k < 4; ++k)
                soup.vertices.push_back(CVector3(face.corners[k][0], face.corners[k][1], face.corners[k][2]));
            soup.tris.push_back({{first, first + 1, first + 2}, 0x8000, 0});
            // A ramp's side repeats its third corner, so its second triangle would have no area
            // and is kept out of the collision soup. The comparison can be exact because both
            // corners are built from the same values.
            const bool triangle = std::equal(face.corners[2], face.corners[2] + 3, face.corners[3]);
            if (!triangle) soup.tris.push_back({{first, first + 2, first + 3}, 0x8000, 0});
        }
    Files files;
    files.cpt = write(c);
    files.rtc = write_rtc(c);
    files.cdb = tools::cdb::write(tools::cdb::build_from_soup(soup));
    return files;
}

Files EmptyCompartment() {
    Compartment c;
    const float centre[3] = {0, 0, 0}, half[3] = {5, 5, 1};
    // A single leaf without a model list and no model table, so the relocation file gets no
    // sections; the collision database still has a floor.
    c.tree = {Node::Leaf(centre, half, {})};
    Files files;
    files.cpt = write(c);
    files.rtc = write_rtc(c);
    files.cdb = tools::cdb::write(tools::cdb::floor_scene());
    return files;
}

} // namespace tools::compartment
