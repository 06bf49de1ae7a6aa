#pragma once
// The level property data (resource 7): every placed object of a level in one little-endian file,
// used in place where the level archive holds it.
//
// Layout. A 112-byte `BPDHeader` gives offsets (from the start of the file) and counts of: poly
// paths for the AI's splines, a table of offsets, the property-record list (records follow each
// other by their stored size; each starts with `xyzProperty_Struct`, kinds 1-14 then carry the core
// block and their own fields), the animated-light list, the light volumes, the flexible-property
// classes and records (flexprop.h), the string table and, in version 13, the A* area network. Offsets
// inside a record's core block and inside a kind-13 record's light fields are relative to the record;
// every other offset is relative to the file. An offset of 0 is none and stays 0.
//
// Loading. The file is little-endian like the host, so the byte-order conversion changes nothing.
// `LoadPropertyBPD` first validates the whole file (offsets, counts, record sizes, lists, strings,
// planes, lights, class descriptors and property data, all inside the file and their records; the
// walks bounded) and only then turns the offsets into 32-bit address words (`ptr32`) in place, once
// per image: the same image again, or a reload, is never patched twice. A file that fails is refused
// before anything is written, with a message naming the fault and its offset, and the level load stops
// as for a damaged level file. The image is registered as one read-only script region (scripts read
// property lists). Background job thread (level load) or main thread (restart and shutdown), never
// both at once.

#include "platform/types.h"
#include "source/ai_script/lightrecords.h"

#include <cstddef>
#include <string>

struct FlexPropClassFormat;
struct FlexPropRecord;
class CAreaPathNode;
struct PropVec3;
struct BPDPathFindingBSP;

// One poly path: the AI's spline-path manager turns its point offset into an address itself.
struct BPDPolyPath {
    s32 id;
    s32 numPoints;
    u32 points; // offset from the start of the file of numPoints x three floats
};

struct BPDHeader {
    s32 version;                          // 0x00: 13 carries the area network
    s32 unused04;                         // 0x04
    s32 unused08;                         // 0x08
    u8 unconverted0C[4];                  // 0x0C
    ptr32<BPDPolyPath> polyPaths;         // 0x10
    s32 numPolyPaths;                     // 0x14
    u32 pathFindingNodes;                 // 0x18: not read
    s32 numPathFindingNodes;              // 0x1C: not read
    ptr32<ptr32<u8>> table20;             // 0x20: offsets made absolute, read by nothing
    s32 numTable20;                       // 0x24
    ptr32<u8> records;                    // 0x28: the first property record
    s32 numRecords;                       // 0x2C: the fixed-layout triggers
    ptr32<KVT_animatedLight_Struct> animLights; // 0x30
    s32 numAnimLights;                    // 0x34
    ptr32<BPDLightVolume> lightVolumes;   // 0x38
    s32 numLightVolumes;                  // 0x3C
    ptr32<u8> classes;                    // 0x40: flexible-property class formats
    s32 numClasses;                       // 0x44
    ptr32<u8> properties;                 // 0x48: flexible-property records
    s32 numProperties;                    // 0x4C
    s32 unused50;                         // 0x50
    ptr32<u8> stringTable;                // 0x54
    ptr32<CAreaPathNode> areas;           // 0x58: the area network (version 13, aipathfinding.h)
    s32 numAreas;                         // 0x5C
    ptr32<PropVec3> vertices;             // 0x60
    s32 numVertices;                      // 0x64
    ptr32<BPDPathFindingBSP> bsps;        // 0x68: a partition per network
    s32 numBsps;                          // 0x6C
};

constexpr s32 BPD_VERSION_AREA_NETWORK = 13;
constexpr s32 BPD_LAYOUT_VERSION = 4;     // by-name reads of fixed records need this layout
constexpr s32 BPD_KIND_LAST = 14;
constexpr s32 BPD_COMPARTMENT_ACQUIRE_KEY = 0x4D078F23;

// The record header every property record starts with.
struct xyzProperty_Struct {
    s32 typeKey;        // 0x00
    u32 size;           // 0x04: of the whole record
    s32 layoutVersion;  // 0x08
    s32 kind;           // 0x0C: 1-14, 0 no core block
    f32 position[3];    // 0x10
    f32 orientation[4]; // 0x1C: quaternion x, y, z, w
};

enum EPropertyKind : s32 {
    KIND_NONE = 0,
    KIND_CORE = 1,
    KIND_MECHANIC = 2,
    KIND_ENEMY = 3,
    KIND_POWERUP = 4,
    KIND_WAYPOINT = 5,
    KIND_PATHPOINT = 6,
    KIND_ENVMOD = 7,
    KIND_MECHANIC_ENVMOD = 8,
    KIND_PROJECTILE_GENERATOR = 9,
    KIND_PROJECTILE_TARGET = 10,
    KIND_CAMERA_SHAKER = 11,
    KIND_PLAYER_PATH_CONTROLLER = 12,
    KIND_ANIMATED_LIGHT = 13,
    KIND_FOG_PARAMS = 14,
};

// The core block of kinds 1-14 (and the whole of a kind-1 record).
struct KVT_core_Struct {
    xyzProperty_Struct header;
    s16 proximityType;                    // 0x2C
    s16 proximity[3];                     // 0x2E: sixteenths
    u8 flagByte;                          // 0x34
    u8 team;                              // 0x35
    s16 typeFlags;                        // 0x36
    s16 id;                               // 0x38
    s16 retriggerTime;                    // 0x3A
    s16 nonVisDestructTime;               // 0x3C
    u8 unconverted3E[2];                  // 0x3E
    ptr32<const char> script;             // 0x40
    ptr32<u32> group;                     // 0x44: list
    u32 childType;                        // 0x48
    ptr32<const char> childScript;        // 0x4C
    u32 childStartMethod;                 // 0x50
    ptr32<const char> szChildStartMethod; // 0x54
    ptr32<u32> messageLists[6];           // 0x58: enter/exit by player and enemy, activation by each
};

struct KVT_mechanic_Struct {
    KVT_core_Struct core;
    u8 hitPoints;  // 0x70
    u8 dumpCount;  // 0x71
    u8 pad72[2];
    u32 dump;      // 0x74
};

struct KVT_enemy_Struct {
    KVT_core_Struct core;
    u8 hitPoints, dumpCount, byte72, accuracy;                 // 0x70
    u8 rateOfFire, trackingDelay, byte76, aggression;          // 0x74
    u8 dodge, reactionDelay, pathTraversal, byte7B;            // 0x78
    u8 byte7C, pad7D;                                          // 0x7C
    s16 sixteenths7E[3];                                       // 0x7E
    s16 pathId;                                                // 0x84
    s16 sixteenths86[5];                                       // 0x86: 0x8A "AttackDistance"
    u32 dump, uniform, weaponSlot[3], gear[2], head;           // 0x90
};

struct KVT_powerup_Struct {
    KVT_core_Struct core;
    u8 powerUpCount; // 0x70
    u8 pad71[3];
};

struct KVT_wayPoint_Struct {
    KVT_core_Struct core;
    u8 flags; // 0x70: eight flags
    u8 pad71[3];
};

struct KVT_envMod_Struct {
    KVT_core_Struct core;
    u32 word70;
};

struct KVT_mechanicEnvMod_Struct {
    KVT_core_Struct core;
    u8 byte70, byte71;
    u8 pad72[2];
    u32 word74, word78;
};

struct KVT_projectileGenerator_Struct {
    KVT_core_Struct core;
    u8 byte70, byte71;
    s16 short72;
    u32 words[9]; // 0x74..0x94
};

struct KVT_projectileGeneratorTarget_Struct {
    KVT_core_Struct core;
    u8 byte70, byte71;
    s16 short72;
    u32 words[6]; // 0x74..0x88
};

struct KVT_cameraShaker_Struct {
    KVT_core_Struct core;
    u8 byte70, byte71;
    u8 pad72[2];
    u32 words[5]; // 0x74..0x84
};

struct KVT_playerPathController_Struct {
    KVT_core_Struct core;
    u8 byte70, byte71;
    s16 short72, short74;
    u8 pad76[2];
    u32 word78, word7C;
};

struct KVT_fogParams_Struct {
    KVT_core_Struct core;
    s16 short70, short72, short74;
    u8 pad76[2];
    u32 word78, word7C;
};

static_assert(sizeof(BPDPolyPath) == 12);
static_assert(sizeof(BPDHeader) == 112);
static_assert(offsetof(BPDHeader, records) == 0x28);
static_assert(offsetof(BPDHeader, stringTable) == 0x54);
static_assert(offsetof(BPDHeader, numBsps) == 0x6C);
static_assert(sizeof(xyzProperty_Struct) == 44);
static_assert(sizeof(KVT_core_Struct) == 0x70);
static_assert(offsetof(KVT_core_Struct, flagByte) == 0x34);
static_assert(offsetof(KVT_core_Struct, id) == 0x38);
static_assert(offsetof(KVT_core_Struct, script) == 0x40);
static_assert(offsetof(KVT_core_Struct, childType) == 0x48);
static_assert(offsetof(KVT_core_Struct, messageLists) == 0x58);
static_assert(sizeof(KVT_mechanic_Struct) == 0x78);
static_assert(offsetof(KVT_mechanic_Struct, dump) == 0x74);
static_assert(sizeof(KVT_enemy_Struct) == 176);
static_assert(offsetof(KVT_enemy_Struct, pathId) == 0x84);
static_assert(offsetof(KVT_enemy_Struct, dump) == 0x90);
static_assert(offsetof(KVT_enemy_Struct, head) == 0xAC);
static_assert(sizeof(KVT_powerup_Struct) == 0x74);
static_assert(sizeof(KVT_wayPoint_Struct) == 0x74);
static_assert(sizeof(KVT_envMod_Struct) == 0x74);
static_assert(sizeof(KVT_mechanicEnvMod_Struct) == 0x7C);
static_assert(sizeof(KVT_projectileGenerator_Struct) == 0x98);
static_assert(sizeof(KVT_projectileGeneratorTarget_Struct) == 0x8C);
static_assert(sizeof(KVT_cameraShaker_Struct) == 0x88);
static_assert(sizeof(KVT_playerPathController_Struct) == 0x80);
static_assert(offsetof(KVT_playerPathController_Struct, word78) == 0x78);
static_assert(sizeof(KVT_fogParams_Struct) == 0x80);
static_assert(offsetof(KVT_fogParams_Struct, word78) == 0x78);
static_assert(sizeof(KVT_animatedLight_Struct) == 124);

// The smallest record size of a kind (its layout); 44 for kind 0 and unknown kinds.
u32 BPDKindLayoutSize(s32 kind);

// The loaded file (null when none), the first record, the light volumes.
extern BPDHeader* g_pBPDHeader;
extern u8* g_pRawPropertyData;
extern BPDLightVolume* g_pLightVolumes;

// Why a file was refused: the fault and its offset from the start of the file.
struct SBPDFault {
    std::string what;
    u32 offset = 0;
};
// Checks a whole unpatched file of `size` bytes; false with the first fault.
bool BPDValidate(const u8* image, u32 size, SBPDFault* fault);

// Loads the file `name` (resource 7's first field) from the level archive, or, with `reload` (a
// restart within the level), re-counts the triggers and starts them again without touching the file.
// False when the file is missing or refused (the level load is then failed).
bool LoadPropertyBPD(const char* name, bool reload);
// Patches a validated image in place (steps of the load after the header): the 0x20 table, the
// animated lights (registered with the lights), the light volumes, the record list, the string table
// and the flexible properties. Answers the record list's size in bytes.
int PatchUpAllPropertyData(BPDHeader* header);
// Record-relative offsets of a core block made absolute.
void PatchUpCore(KVT_core_Struct* core);
// The two array offsets of an animated light made absolute against `base`.
void PatchUpAnimLight(KVT_animatedLight_Struct* light, u8* base);
// Notes a write into the loaded image after its patch-up (a trigger's position moved), so that the
// image is still known as patched.
void BPDImageWritten(const void* at, u32 bytes);
// Releases the level's property data at the scripting system's shutdown.
void FreePropertyMemory();
