#pragma once
// Projector kinds for tests and the sample disc: the level contents record of type 16 that defines
// one (source/display/projector.h gives its fields) and the round blob shape file that character
// shadows throw.

#include "platform/types.h"
#include "tools/level/level_writer.h"
#include "tools/lfc/lfc_writer.h"

#include <optional>
#include <string>
#include <vector>

namespace tools::world {

struct ProjectorKind {
    u32 id = 0;                           // field 0: the name CRC callers ask for
    std::optional<std::string> shapeFile; // field 1 (nullopt: the field is left out)
    s32 type = 0;                         // field 2
    float width = 1.0f, height = 1.0f;    // fields 3, 4: at one unit ahead of the apex
    float nearDist = 0.1f, farDist = 4.0f; // fields 5, 6
};
tools::lfc::Record ProjectorRecord(const ProjectorKind& kind);

// A blob: one RGBA8 image "blob" of side x side texels, black, opaque at its centre and fading to
// clear at its rim.
std::vector<u8> BlobShapeFile(int side = 32);

// The character shadows' kind: "npcshadow", its shape file in the level archive.
constexpr const char kShadowProjectorName[] = "npcshadow";
constexpr const char kShadowShapeFile[] = "npcshadow.gsh";
ProjectorKind ShadowProjectorKind();
// Adds the shadow kind's record and shape file to a level.
void AddSampleProjectors(tools::level::LevelPlan& plan);

} // namespace tools::world
