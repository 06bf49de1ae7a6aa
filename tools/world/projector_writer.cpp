// Projector kinds for tests and the sample disc.
#include "tools/world/projector_writer.h"

#include "source/display/projector.h"
#include "source/system/crc.h"
#include "tools/shape/shape_writer.h"

#include <algorithm>
#include <cmath>

namespace tools::world {

tools::lfc::Record ProjectorRecord(const ProjectorKind& kind) {
    tools::lfc::Record record;
    record.type = CProjector::RESOURCE_TYPE;
    record.fields.push_back(tools::lfc::Field::Key(kind.id));
    // Fields are told apart by position, so without the shape file the record ends at its key;
    // anything added after it would move down one place.
    if (!kind.shapeFile) return record;
    record.fields.push_back(tools::lfc::Field::FileName(*kind.shapeFile));
    record.fields.push_back(tools::lfc::Field::Int(kind.type));
    for (float value : {kind.width, kind.height, kind.nearDist, kind.farDist})
        record.fields.push_back(tools::lfc::Field::Float(value));
    return record;
}

std::vector<u8> BlobShapeFile(int side) {
    std::vector<u8> rgba(size_t(side) * size_t(side) * 4, 0);
    const float centre = (side - 1) * 0.5f;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Distance from the centre in half-sides. With side 32 the centre is 15.5: texel (15,
            // 15) gives about 0.044 and alpha 243, while corner (0, 0) gives about 1.37, which the
            // clamp turns into 0. Only the alpha byte is written, so the colour stays black.
            const float r = std::hypot(x - centre, y - centre) / (side * 0.5f);
            rgba[(size_t(y) * side + x) * 4 + 3] = u8(std::clamp(1.0f - r, 0.0f, 1.0f) * 255.0f);
        }
    tools::shape::Entry entry;
    entry.name = "blob";
    entry.image.kind = tools::shape::RGBA8;
    entry.image.width = s16(side);
    entry.image.height = s16(side);
    entry.image.data = tools::shape::texels(tools::shape::RGBA8, u32(side), u32(side), rgba, 0, true);
    return tools::shape::write({entry});
}

ProjectorKind ShadowProjectorKind() {
    ProjectorKind kind;
    kind.id = GetStringCRC(kShadowProjectorName);
    kind.shapeFile = kShadowShapeFile;
    kind.type = 1;
    kind.width = 0.6f;
    kind.height = 0.6f;
    kind.nearDist = 0.1f;
    kind.farDist = 3.0f;
    return kind;
}

void AddSampleProjectors(tools::level::LevelPlan& plan) {
    // The record refers to the shape by file name, so both use the same constant and have to be
    // added to the same level.
    plan.levelFiles.push_back({kShadowShapeFile, BlobShapeFile()});
    plan.records.push_back(ProjectorRecord(ShadowProjectorKind()));
}

} // namespace tools::world
