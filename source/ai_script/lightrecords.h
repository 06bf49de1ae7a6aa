#pragma once
// The light records of the level property data: animated lights, light volumes and their lights.
//
// The property-data loader converts these records in place to the machine's byte order and turns
// their stored offsets into addresses before anything else reads them, so from then on they are
// plain structures: numbers in machine order, every address a 32-bit `ptr32` word. Only these
// types read the records' bytes; the offsets below are pinned by the assertions at the end, so a
// layout slip fails to compile. The loader proves, before it hands a record on, that every address
// it holds points inside the loaded file and that its counts fit there; the light code then follows
// them freely and only refuses a null table or a count below 1.
//
// Who reads what:
// - `KVT_animatedLight_Struct` (124 bytes, a kind-13 record and the records of the animated-light
//   list registered with `CLight::Register`): position, radius, property id, light type id, play
//   mode, frame count and colour table (source/display/light.h).
// - `BPDLightVolume` (48 bytes): light count, lights and priority (the light-volume manager,
//   source/display/lightvolume.h); the planes belong to the trigger code, which decides whether a
//   point is inside (a point is inside when a·x + b·y + c·z + d >= 0 for every plane; a volume
//   without planes is everywhere).
// - `BPDLight` (48 bytes): kind, direction, colour (0 to 1) and intensity.
//
// Main thread; the records belong to the property data and live until it is released.

#include "platform/types.h"

#include <cstddef>

// One plane of a light volume: the points with a·x + b·y + c·z + d >= 0 lie on its inner side.
struct PropPlane4 {
    f32 a, b, c, d;
};

// One light of a light volume.
struct BPDLight {
    enum EKind : s32 {
        KIND_AMBIENT = 1,
        KIND_DIRECTIONAL = 2,
    };

    s32 kind;          // 0x00: 1 ambient, 2 directional (the light code ignores or reads others)
    f32 unused[3];     // 0x04: converted, not read
    f32 direction[3];  // 0x10: where a directional light comes from
    f32 colour[3];     // 0x1C: red, green, blue, 0 to 1
    f32 intensity;     // 0x28
    u32 pad;           // 0x2C: not converted
};

// A region of the level with its own lights.
struct BPDLightVolume {
    f32 bounds[6];             // 0x00: read by nothing here
    s32 numPlanes;             // 0x18
    ptr32<PropPlane4> planes;  // 0x1C
    s32 numLights;             // 0x20
    ptr32<BPDLight> lights;    // 0x24
    s32 priority;              // 0x28: the higher wins where volumes overlap
    u32 pad;                   // 0x2C: not converted
};

// An animated light: a placed point light whose colour plays from a table. The record starts with
// the header and core block every placed record has; the last 12 bytes are the light's own.
struct KVT_animatedLight_Struct {
    enum EPlayMode : u8 {
        PLAY_ONCE = 0,
        PLAY_LOOP = 1,
        PLAY_BACK_AND_FORTH = 2,
    };

    // Record header.
    s32 typeKey;          // 0x00: CRC of the record type's name
    u32 size;             // 0x04: of the whole record in bytes
    s32 layoutVersion;    // 0x08
    s32 kind;             // 0x0C: 13 for an animated light
    f32 position[3];      // 0x10
    f32 orientation[4];   // 0x1C: quaternion x, y, z, w
    // Core block.
    s16 proximityType;    // 0x2C
    s16 radius;           // 0x2E: "Proximity1", in sixteenths; the light's reach
    s16 proximity2;       // 0x30
    s16 proximity3;       // 0x32
    u8 flagByte;          // 0x34
    u8 team;              // 0x35
    s16 typeFlags;        // 0x36
    s16 id;               // 0x38: the property id scripts activate and deactivate lights by
    s16 retriggerTime;    // 0x3A
    s16 nonVisDestructTime; // 0x3C
    u8 unconverted[2];    // 0x3E
    ptr32<const char> script;           // 0x40
    ptr32<u32> group;                   // 0x44
    u32 lightTypeId;                    // 0x48: "ChildType"; what creation by type matches
    ptr32<const char> childScript;      // 0x4C
    u32 childStartMethod;               // 0x50
    ptr32<const char> szChildStartMethod; // 0x54
    ptr32<u32> messageLists[6];         // 0x58: the six proximity and activation message lists
    // The light's own fields.
    u8 playMode;                        // 0x70: EPlayMode
    u8 unused71;                        // 0x71
    s16 frameCount;                     // 0x72: entries of the colour table
    ptr32<const u8> colourTable;        // 0x74: red, green, blue, alpha bytes per frame
    ptr32<const f32> values;            // 0x78: value-count floats, not read by the lights
};

static_assert(sizeof(PropPlane4) == 16);
static_assert(sizeof(BPDLight) == 48);
static_assert(offsetof(BPDLight, direction) == 0x10);
static_assert(offsetof(BPDLight, colour) == 0x1C);
static_assert(offsetof(BPDLight, intensity) == 0x28);
static_assert(sizeof(BPDLightVolume) == 48);
static_assert(offsetof(BPDLightVolume, numPlanes) == 0x18);
static_assert(offsetof(BPDLightVolume, planes) == 0x1C);
static_assert(offsetof(BPDLightVolume, numLights) == 0x20);
static_assert(offsetof(BPDLightVolume, lights) == 0x24);
static_assert(offsetof(BPDLightVolume, priority) == 0x28);
static_assert(sizeof(KVT_animatedLight_Struct) == 124);
static_assert(offsetof(KVT_animatedLight_Struct, position) == 16);
static_assert(offsetof(KVT_animatedLight_Struct, radius) == 46);
static_assert(offsetof(KVT_animatedLight_Struct, id) == 56);
static_assert(offsetof(KVT_animatedLight_Struct, lightTypeId) == 72);
static_assert(offsetof(KVT_animatedLight_Struct, messageLists) == 0x58);
static_assert(offsetof(KVT_animatedLight_Struct, playMode) == 112);
static_assert(offsetof(KVT_animatedLight_Struct, frameCount) == 114);
static_assert(offsetof(KVT_animatedLight_Struct, colourTable) == 116);
static_assert(offsetof(KVT_animatedLight_Struct, values) == 120);
