#pragma once
// Writes particle definition records (level contents types 18 and 19, layout in
// source/gfx/particledef.h) for tests, fuzz seeds, the benchmark and the sample disc. Every property
// has a named member; `record` lays out all 50 in order. The writer lays out what it is told: values
// out of range stay out of range (the loader clamps them), and `hostile_records` derives the records
// the loader must refuse.

#include "tools/lfc/lfc_writer.h"

#include <string>
#include <vector>

namespace tools::particles {

struct Colour {
    int r = 255, g = 255, b = 255;
};
struct Vec {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// A procedural definition (type 18). The defaults make a small white puff that lives one second.
struct ProcDef {
    std::string name = "puff"; // the CRC (property 0) is the name's, unless `crc` is set
    unsigned crc = 0;
    int priority = 1;
    std::string texture = "softdisc.gsh"; // empty: written as no string
    int rate = 1;
    int delay = 1;
    float systemLifetime = 0.5f;
    Vec locMin, locMax;
    Vec velMin, velMax;
    Vec acceleration;
    Colour birthA, birthB, deathA, deathB;
    int birthAlphaA = 128, birthAlphaB = 128, deathAlpha = 0;
    int renderType = 2;
    float widthMin = 0.1f, widthMax = 0.1f, heightMin = 0.1f, heightMax = 0.1f;
    float growth = 1.0f;
    float particleLifetime = 1.0f;
    float spinMin = 0.0f, spinMax = 0.0f;
    int noFog = 0;
    float fadeIn = 0.0f, fadeOut = 0.0f;
    float drawBias = 0.0f;
};

// A mesh definition (type 19).
struct MeshDef {
    std::string name = "chunks";
    unsigned crc = 0;
    int priority = 1;
    std::string mesh = "chunk.msh";
    unsigned maxParticles = 8;
    float systemLife = 1.0f, systemLifeVariance = 0.0f;
    float particleLife = 1.0f, particleLifeVariance = 0.0f;
    float emitInterval = 0.1f, emitCount = 1.0f;
    Vec startPos, startBox, startDir{0.0f, 0.0f, 1.0f};
    float dirSpread = 0.0f, startSpeed = 1.0f, startSpeedVariance = 0.0f;
    Vec accel;
    float damping = 0.0f;
    float yaw = 0, yawVariance = 0, pitch = 0, pitchVariance = 0, roll = 0, rollVariance = 0;
    float yawRate = 0, yawRateVariance = 0, pitchRate = 0, pitchRateVariance = 0, rollRate = 0, rollRateVariance = 0;
    float scaleStart = 1.0f, scaleStartVariance = 0.0f, scaleEnd = 1.0f, scaleEndVariance = 0.0f;
    float startColour[4] = {255, 255, 255, 255};
    float endColour[4] = {255, 255, 255, 255};
};

// A decal kind (type 34, source/gfx/decals.h). The defaults make a 0.1-unit mark without spin.
struct DecalKind {
    std::string name = "bullethole"; // the CRC (property 0) is the name's, unless `crc` is set
    unsigned crc = 0;
    std::string texture = "bullethole.gsh"; // empty: written as no string
    float halfWidth = 0.05f, halfHeight = 0.05f;
    float scaleMin = 1.0f, scaleMax = 1.0f;
    float spinDegrees = 0.0f;
};

// A glare kind (source/gfx/glare.h): the level's first kind is a type-15 record (`first`), every
// later one type 16. Distances and angles (degrees) are written as given.
struct GlareKind {
    std::string name = "glare"; // the CRC (property 0) is the name's, unless `crc` is set
    unsigned crc = 0;
    std::string texture = "softdisc.gsh"; // empty: written as no string
    float radius = 0.5f;
    float nearDist = 0.0f, farDist = 0.0f;
    float innerDegrees = 0.0f, outerDegrees = 0.0f;
    bool first = true;
};

// The name CRC the game looks effects up by.
unsigned crc_of(const ProcDef& d);
unsigned crc_of(const MeshDef& d);
unsigned crc_of(const DecalKind& d);
unsigned crc_of(const GlareKind& d);

lfc::Record record(const ProcDef& d);
lfc::Record record(const MeshDef& d);
lfc::Record record(const DecalKind& d);
lfc::Record record(const GlareKind& d);

// The definitions of the sample disc's level: "muzzle_smoke" and "muzzle_puff" (grey puffs that rise
// and fade within a second) and "enemyhit" (a small red burst), all over "softdisc.gsh".
std::vector<ProcDef> sample_level_defs();

// The bullet impacts of the sample disc's level: "impact_chips", a few small grey chips (the mesh
// "chip.msh") thrown out of the struck surface, tumbling and falling, gone within a second; and the
// mark "bullethole" (a dark round mark over "bullethole.gsh", half-size 0.05, scaled 0.8-1.2, spun
// up to 180 degrees either way).
MeshDef sample_impact_chips();
DecalKind sample_bullet_hole();
// The sample level's glare kind "window_glare" (over "softdisc.gsh", radius 1, near 2, far 40,
// angles 20 and 60 degrees).
GlareKind sample_window_glare();
// The chip mesh's file.
std::vector<unsigned char> chip_mesh_file();

struct Hostile {
    std::string name;
    lfc::Record record;
};
// Records the loader must refuse (too few properties, a property without a value) or take as inert
// (no texture name, a texture that is not a shape file); every one names `crc` in property 0.
std::vector<Hostile> hostile_records(unsigned crc);

} // namespace tools::particles
