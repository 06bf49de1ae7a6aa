/*
 * Builds a vertex-coloured box as model object bytes and can wrap it in a static mesh file. Each
 * face becomes six unindexed vertices, with positions packed to fixed point and colours blended by
 * height, and the six geometries then go to the compartment model writer. Values of 16 bits are
 * stored high byte first.
 */
#include "tools/world/sky_writer.h"

#include "platform/bytes.h"
#include "tools/compartment/compartment_model.h"
#include "tools/objects/static_mesh_writer.h"

#include <algorithm>
#include <cmath>

namespace tools::world {

namespace {

void SkyPutU16(std::vector<u8>& out, u16 v) {
    out.push_back(u8(v >> 8));
    out.push_back(u8(v));
}

// Mesh positions: signed 16-bit with 8 fraction bits.
u16 SkyPosition(float value) {
    // 50.0 becomes 12800. From 128.0 up the clamp holds the result at 32767, so a larger box would
    // be flattened rather than wrap to negative positions.
    return u16(s16(std::clamp(std::round(value * 256.0f), -32768.0f, 32767.0f)));
}

u32 SkyBlend(u32 bottom, u32 top, float t) {
    u32 out = 0;
    // Blends each byte on its own, so no channel carries into the next: 0x60 to 0x18 at t = 0.5
    // gives 0x3C. `t` has to lie in 0 to 1 for the result to fit its byte.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const float a = float((bottom >> shift) & 0xFF), b = float((top >> shift) & 0xFF);
        out |= u32(std::lround(a + (b - a) * t)) << shift;
    }
    return out;
}

} // namespace

std::vector<u8> SkyModelObject(const Sky& sky) {
    const float h = sky.half;
    const float lo[3] = {-h, -h, -h}, hi[3] = {h, h, h};
    // Counter-clockwise seen from inside the box.
    const float corners[6][4][3] = {
        {{lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]}, {lo[0], hi[1], lo[2]}}, // bottom
        {{lo[0], hi[1], hi[2]}, {hi[0], hi[1], hi[2]}, {hi[0], lo[1], hi[2]}, {lo[0], lo[1], hi[2]}}, // top
        {{lo[0], hi[1], lo[2]}, {lo[0], lo[1], lo[2]}, {lo[0], lo[1], hi[2]}, {lo[0], hi[1], hi[2]}}, // -x
        {{hi[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]}, {hi[0], hi[1], hi[2]}, {hi[0], lo[1], hi[2]}}, // +x
        {{lo[0], hi[1], lo[2]}, {hi[0], hi[1], lo[2]}, {hi[0], hi[1], hi[2]}, {lo[0], hi[1], hi[2]}}, // +y
        {{hi[0], lo[1], lo[2]}, {lo[0], lo[1], lo[2]}, {lo[0], lo[1], hi[2]}, {hi[0], lo[1], hi[2]}}, // -y
    };
    static const char* const names[6] = {"sky_bottom", "sky_top", "sky_west", "sky_east", "sky_north", "sky_south"};
    compartment::CompartmentModel model;
    for (int face = 0; face < 6; ++face) {
        compartment::Geometry g;
        g.name = names[face];
        rendermethods::Fixture& f = g.fixture;
        f.method = "Kvt3_Msh_Color";
        f.type = Prism::PT_TRIANGLELIST;
        f.vertices = 6;
        // Splits the quad along the diagonal from corner 0 to corner 2; both triangles keep the
        // winding of the corner table.
        static const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int k : order) {
            for (int i = 0; i < 3; ++i)
                SkyPutU16(f.positions, SkyPosition(corners[face][k][i]));
            // Maps height from -h..h to 0..1. With h = 50, a corner at -50 gets exactly `bottom`
            // and one at 50 exactly `top`. `half` must not be zero, as it is divided by here.
            const u32 colour = SkyBlend(sky.bottom, sky.top, (corners[face][k][2] + h) / (2.0f * h));
            for (int i = 0; i < 4; ++i)
                f.colours.push_back(u8(colour >> (24 - 8 * i)));
            for (int i = 0; i < 3; ++i)
                f.normals.push_back(0);
            for (int i = 0; i < 2; ++i)
                SkyPutU16(f.uvs[0], 0);
        }
        model.geometries.push_back(g);
    }
    // The distance from the centre to a corner, about 86.6 for a half side of 50, so the sphere
    // encloses the whole box.
    model.radius = h * std::sqrt(3.0f);
    model.models = {"sky"};
    return compartment::CompartmentModelObject(model);
}

std::vector<u8> SkyMeshFile(const Sky& sky) {
    return tools::objects::write_static_mesh({}, SkyModelObject(sky));
}

} // namespace tools::world
