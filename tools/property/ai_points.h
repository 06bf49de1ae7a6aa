#pragma once
// The AI's placed points as flexible properties: cover points (class "CoverPoint": "ID", "Style",
// "Team", "AutoAdjustToGround" and the string "TriggerClass", empty for a point without a script of
// its own), mounted-gun way points (class "MountedGunWayPoint": the volume fields, binding 5, the
// way-point child type, "TriggerClass", the gun's "MMGLink" and the gun's "Team") and buddy-lead
// checkpoints (class "BuddyLeadCheckpoint": "NodeID", "IsFirst", "NextNodeID", "TriggerClass"). The
// facing is the property's front row; right is front turned a quarter to the right and up is +z.
// Host tool code.

#include "tools/property/property_writer.h"

#include <string>
#include <vector>

namespace tools::property {

constexpr const char* kCoverPointClass = "CoverPoint";

struct CoverPoint {
    std::string name = "CoverPoint";
    int32_t id = 0;
    int32_t style = 0;
    int32_t team = 0;
    int32_t autoAdjust = 0;
    std::string triggerClass;
    float position[3] = {0, 0, 0};
    float facing[2] = {0, 1}; // on the ground plane, normalised by the writer
    std::string cls = kCoverPointClass;
};

// The class: "ID" at 0, "Style" 4, "Team" 8, "AutoAdjustToGround" 12, "TriggerClass" 16.
ClassDef cover_point_class();
// A class of the same fields laid out the other way round ("TriggerClass" at 0, ..., "ID" at 16), as
// another tool version might write it.
ClassDef cover_point_class_reversed(const std::string& name);
PropertyDef cover_point(const CoverPoint& point);
// Adds the class once, then the points as properties (a point of another class names it in `cls`,
// whose class the caller adds).
void add_cover_points(PropertyFile& file, const std::vector<CoverPoint>& points);

// Level 1_1's cover points, on the first room's floor (network 0) facing the player's start so that a
// soldier there is hidden from it, and without scripts: A behind the tank (style 0), B on the far
// right (style 1), C on the left (style 2, auto-adjusting, written 0.5 above the floor). Seen from the
// soldier's place with the start as the threat, A and B lie away from the threat (A the nearer) and C
// towards it. They follow every other trigger of the level in the trigger table.
constexpr int32_t kSampleCoverPointIds[3] = {40, 41, 42};
constexpr int32_t kSampleCoverPointStyles[3] = {0, 1, 2};
constexpr float kSampleCoverPointAt[3][3] = {
    {-1.0f, 10.6f, kSampleRoomFloorZ}, {3.2f, 11.0f, kSampleRoomFloorZ}, {-3.0f, 4.5f, kSampleRoomFloorZ + 0.5f}};
void add_sample_cover_points(PropertyFile& file);

constexpr const char* kGunWayPointClass = "MountedGunWayPoint";
constexpr const char* kBuddyCheckpointClass = "BuddyLeadCheckpoint";

struct GunWayPoint {
    std::string name = "GunWayPoint";
    int32_t id = 0;
    int32_t link = 0; // "MMGLink": the gun a script registers under the same code
    int32_t team = 0;
    std::string triggerClass;
    float position[3] = {0, 0, 0};
    float facing[2] = {0, 1}; // where the gun points, normalised by the writer
};

struct BuddyCheckpoint {
    std::string name = "BuddyCheckpoint";
    int32_t nodeId = 0;
    int32_t nextNodeId = 0; // 0 ends the chain
    bool isFirst = false;
    std::string triggerClass;
    float position[3] = {0, 0, 0};
};

// The way points' class: `volumeFields` (data offsets 0-31), then "eRuntimeBinding" 32, "ChildType"
// 36, "TriggerClass" 40, "MMGLink" 44, "Team" 48.
ClassDef gun_way_point_class(const std::vector<FieldDef>& volumeFields);
PropertyDef gun_way_point(const GunWayPoint& point);
// "NodeID" 0, "IsFirst" 4 (bool), "NextNodeID" 8, "TriggerClass" 12.
ClassDef buddy_checkpoint_class();
// Adds the class once, then the checkpoints.
void add_buddy_checkpoints(PropertyFile& file, const std::vector<BuddyCheckpoint>& checkpoints);

} // namespace tools::property
