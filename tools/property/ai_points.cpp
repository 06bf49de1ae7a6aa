// Cover points as flexible properties.
#include "tools/property/ai_points.h"

#include "tools/script/level_script.h"

#include <algorithm>
#include <cmath>

namespace tools::property {

namespace {

using namespace field_type;
const char* const kFields[] = {"ID", "Style", "Team", "AutoAdjustToGround", "TriggerClass"};

// Tells the two layouts apart by the first field alone. The first class of that name decides, and
// a name the file doesn't hold counts as the forward layout.
bool reversed(const PropertyFile& file, const std::string& cls) {
    for (const ClassDef& c : file.classes)
        if (c.name == cls) return !c.fields.empty() && c.fields.front().name == "TriggerClass";
    return false;
}

} // namespace

ClassDef cover_point_class() {
    return {kCoverPointClass, "", {{"ID", kInt, 0}, {"Style", kInt, 4}, {"Team", kInt, 8}, {"AutoAdjustToGround", kInt, 12},
                                   {"TriggerClass", kString, 16}}};
}

// Field i takes name 4 - i at offset 4 * i, so "TriggerClass" lands at 0, "Team" stays at 8 and
// "ID" ends at 16. Having "TriggerClass" in front is what `reversed` looks for, so the order here
// and that test must change together.
ClassDef cover_point_class_reversed(const std::string& name) {
    ClassDef c{name, "", {}};
    for (int i = 0; i < 5; ++i)
        c.fields.push_back({kFields[4 - i], i == 0 ? kString : kInt, 4 * i});
    return c;
}

namespace {

// `backwards` must match the layout of the class the point names, because the values carry only
// offsets and no field names.
PropertyDef make_point(const CoverPoint& point, bool backwards) {
    PropertyDef p;
    p.name = point.name;
    p.cls = point.cls;
    float fx = point.facing[0], fy = point.facing[1];
    const float length = std::sqrt(fx * fx + fy * fy);
    // A zero facing skips the division and stays zero, which leaves both the front and the right
    // row zero.
    if (length > 0.0f) fx /= length, fy /= length;
    p.front[0] = fx, p.front[1] = fy, p.front[2] = 0.0f;
    // Facing (0, 1) gives right (1, 0), and facing (1, 0) gives right (0, -1).
    p.right[0] = fy, p.right[1] = -fx, p.right[2] = 0.0f;
    for (int i = 0; i < 3; ++i)
        p.position[i] = point.position[i];
    const uint32_t words[4] = {static_cast<uint32_t>(point.id), static_cast<uint32_t>(point.style),
                               static_cast<uint32_t>(point.team), static_cast<uint32_t>(point.autoAdjust)};
    // The four words run up from 0 or down from 16: the style goes to 4 forwards and to 12
    // backwards. The string takes the slot left over, 16 or 0.
    for (int i = 0; i < 4; ++i)
        p.values.push_back({Value::WORD, backwards ? 16 - 4 * i : 4 * i, words[i], {}, {}});
    p.values.push_back({Value::STRING, backwards ? 0 : 16, 0, point.triggerClass, {}});
    // Five slots of four bytes, the same in both layouts.
    p.dataBytes = 20;
    return p;
}

} // namespace

// Uses the forward layout whatever `point.cls` says, as there is no file here to look the class up
// in.
PropertyDef cover_point(const CoverPoint& point) {
    return make_point(point, false);
}

void add_cover_points(PropertyFile& file, const std::vector<CoverPoint>& points) {
    const bool has = std::any_of(file.classes.begin(), file.classes.end(),
                                 [](const ClassDef& c) { return c.name == kCoverPointClass; });
    if (!has) file.classes.push_back(cover_point_class());
    // The layout is looked up for each point, so a reversed class must already be in the file
    // before this call; otherwise its points are written with forward offsets.
    for (const CoverPoint& point : points)
        file.properties.push_back(make_point(point, reversed(file, point.cls)));
}

void add_sample_cover_points(PropertyFile& file) {
    const char* const names[3] = {"CoverPointA", "CoverPointB", "CoverPointC"};
    std::vector<CoverPoint> points;
    for (int i = 0; i < 3; ++i) {
        CoverPoint p;
        p.name = names[i];
        p.id = kSampleCoverPointIds[i];
        p.style = kSampleCoverPointStyles[i];
        p.autoAdjust = i == 2 ? 1 : 0;
        p.triggerClass = tools::script::kSampleCoverPointClass;
        for (int k = 0; k < 3; ++k)
            p.position[k] = kSampleCoverPointAt[i][k];
        // Towards the player's start at the origin.
        p.facing[0] = -p.position[0], p.facing[1] = -p.position[1];
        points.push_back(p);
    }
    add_cover_points(file, points);
}

namespace {

// Facing (3, 4) has length 5 and gives front (0.6, 0.8) and right (0.8, -0.6).
void face(PropertyDef& p, const float facing[2]) {
    float fx = facing[0], fy = facing[1];
    const float length = std::sqrt(fx * fx + fy * fy);
    if (length > 0.0f) fx /= length, fy /= length;
    p.front[0] = fx, p.front[1] = fy, p.front[2] = 0.0f;
    p.right[0] = fy, p.right[1] = -fx, p.right[2] = 0.0f;
}

constexpr int32_t kFlexBool = 5;

} // namespace

ClassDef gun_way_point_class(const std::vector<FieldDef>& volumeFields) {
    ClassDef c{kGunWayPointClass, "", volumeFields};
    // The volume fields are taken as they come. One that reached past byte 31 would overlap
    // "eRuntimeBinding" at 32.
    c.fields.insert(c.fields.end(), {{"eRuntimeBinding", kEnum, 32},
                                     {"ChildType", kEnum, 36},
                                     {"TriggerClass", kString, 40},
                                     {"MMGLink", kInt, 44},
                                     {"Team", kInt, 48}});
    return c;
}

PropertyDef gun_way_point(const GunWayPoint& point) {
    PropertyDef p;
    p.name = point.name;
    p.cls = kGunWayPointClass;
    face(p, point.facing);
    for (int i = 0; i < 3; ++i)
        p.position[i] = point.position[i];
    // The id is written at offset 0, so the caller's volume fields need their id there. No values
    // are added for the volume offsets from 4 to 31.
    p.values = {{Value::WORD, 0, static_cast<uint32_t>(point.id), {}, {}},
                {Value::WORD, 32, 5, {}, {}},
                {Value::WORD, 36, kMountedGunWayPointChildType, {}, {}},
                {Value::STRING, 40, 0, point.triggerClass, {}},
                {Value::WORD, 44, static_cast<uint32_t>(point.link), {}, {}},
                {Value::WORD, 48, static_cast<uint32_t>(point.team), {}, {}}};
    // The last field, "Team", starts at 48 and takes four bytes.
    p.dataBytes = 52;
    return p;
}

ClassDef buddy_checkpoint_class() {
    return {kBuddyCheckpointClass,
            "",
            {{"NodeID", kInt, 0}, {"IsFirst", kFlexBool, 4}, {"NextNodeID", kInt, 8}, {"TriggerClass", kString, 12}}};
}

void add_buddy_checkpoints(PropertyFile& file, const std::vector<BuddyCheckpoint>& checkpoints) {
    const bool has = std::any_of(file.classes.begin(), file.classes.end(),
                                 [](const ClassDef& c) { return c.name == kBuddyCheckpointClass; });
    if (!has) file.classes.push_back(buddy_checkpoint_class());
    // The links are written as given: a `nextNodeId` is not checked against the other checkpoints'
    // ids, and list order plays no part in the chain. A checkpoint has no facing, so its rows keep
    // the defaults of `PropertyDef`.
    for (const BuddyCheckpoint& cp : checkpoints) {
        PropertyDef p;
        p.name = cp.name;
        p.cls = kBuddyCheckpointClass;
        for (int i = 0; i < 3; ++i)
            p.position[i] = cp.position[i];
        p.values = {{Value::WORD, 0, static_cast<uint32_t>(cp.nodeId), {}, {}},
                    {Value::WORD, 4, cp.isFirst ? 1u : 0u, {}, {}},
                    {Value::WORD, 8, static_cast<uint32_t>(cp.nextNodeId), {}, {}},
                    {Value::STRING, 12, 0, cp.triggerClass, {}}};
        p.dataBytes = 16;
        file.properties.push_back(p);
    }
}

} // namespace tools::property
