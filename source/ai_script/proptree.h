#pragma once
// The prop tree (level resource 6) and proximity triggers.
//
// The image. A two-dimensional kd tree over the level's ground plan whose leaves list the trigger
// and light-volume references reaching into them. It is stored big-endian (the console's order) and
// used in place: `PropTreeCheckImage` proves the whole structure once at load (the root offset at
// 0x24, every node and leaf inside the file, no node reached twice, depth at most
// PROPTREE_MAX_DEPTH, each leaf's lists inside the file, at most 32 references per leaf in strictly
// ascending order); afterwards every field is read through the big-endian accessors without further
// checks and nothing is rewritten, so a reload does nothing. The image belongs to the level archive.
//
// Layout (offsets from the start of the file; all values big-endian):
//   header: u32 root node offset at 0x24;
//   node (16 bytes): f32 split 0x00, u32 low child 0x04, u32 high child 0x08, u8 low is a leaf 0x0C,
//     u8 high is a leaf 0x0D;
//   leaf (48 bytes): u32 reference count 0x00; u16 counts 0x04, 0x06, 0x08; f32 min x, max x, min y,
//     max y 0x0C..0x18; list offsets 0x1C (count 0x08), 0x20 references (count 0x00), 0x24 (count
//     0x04), 0x28 (count 0x06), 0x2C (no count). Only the references are read.
//   reference (u16): bits 15..14 kind (0 fixed-layout trigger, 1 flexible trigger, 2 light volume),
//     bits 13..0 the trigger or light-volume number.
//
// Each frame (`UpdateProximityTriggerStatus`, from the script update) every tracked object finds its
// leaf (reusing the last one while it still contains the object), tests itself against the leaf's
// volumes and turns the differences to the previous frame into enter and leave events, messages and
// light-volume calls. References past the trigger table or the light volumes are ignored and
// reported once per load. Main thread only; events and messages may run scripts re-entrantly.

#include "platform/types.h"

#include <string>

class BSGO_Basic;
class CVector3;
class TriggerObject;
class FlexProp;
class ISceneNode;
class CPlayerObject;
struct KVT_core_Struct;
struct BPDLightVolume;
struct _ProximityData;

constexpr u32 PROPTREE_ROOT_OFFSET = 0x24;
constexpr u32 PROPTREE_NODE_BYTES = 16;
constexpr u32 PROPTREE_LEAF_BYTES = 48;
constexpr int PROPTREE_MAX_DEPTH = 64;
constexpr int PROPTREE_MAX_REFERENCES = 32;
constexpr u32 PROPTREE_KIND_FIXED = 0;
constexpr u32 PROPTREE_KIND_FLEXIBLE = 1;
constexpr u32 PROPTREE_KIND_LIGHT = 2;
constexpr u32 PROPTREE_LADDER_KEY = 0x2070A66D;

// Script events raised on a flexible trigger's script object.
constexpr unsigned short PROX_EVENT_ENEMY_ENTER = 260;
constexpr unsigned short PROX_EVENT_ENEMY_LEAVE = 261;
constexpr unsigned short PROX_EVENT_PLAYER_ENTER = 262;
constexpr unsigned short PROX_EVENT_PLAYER_LEAVE = 263;
constexpr unsigned short PROX_EVENT_PLAYER_ACTIVATE = 264;
constexpr unsigned short PROX_EVENT_PLAYER_DEACTIVATE = 393; // co-op: the use control let go
constexpr unsigned short PROX_EVENT_PLAYER_SELECT = 394;     // co-op: the select control

struct SPropTreeFault {
    u32 offset = 0;
    std::string what;
};
// Proves the image's structure (see above); false with the offset and reason of the first fault.
bool PropTreeCheckImage(const u8* image, u32 size, SPropTreeFault* fault);

// The loaded tree: the image (null when none) and its size; the root node's offset.
extern const u8* g_pPBSPHeader;
extern u32 g_uPBSPSize;
extern u32 g_uPBSPHead;

// Gets the tree from the level archive and checks it; a reload keeps the loaded tree. A tree that
// fails the check is refused with a message and the level load stops as for a damaged file. No name
// or a missing file leaves the level without proximity triggers.
void LoadPropBSPTree(const char* name, bool reload);
// Uses an image already in memory (tests, tools): checked, then kept by address. False when refused.
bool PropTreeUseImage(const u8* image, u32 size, const char* name);
// Forgets the tree (with the property data).
void ReleasePropBSPTree();

// The per-frame pass: players with trigger checks on, soldiers, animated mechanics, moving
// destructables and moving tanks, in that order.
void UpdateProximityTriggerStatus();
// One object's update; the number of references in its leaf (0 without proximity data, for a
// released script object or without a tree).
int UpdateProximityTriggerState(BSGO_Basic* object, bool isEnemy, bool skipFlexible, bool lightsOnly);
int ForceUpdateProximityTriggerStatus(BSGO_Basic* object, bool lightsOnly);
// The use control: activates every reference the object is inside.
void TriggerActivateMessages(BSGO_Basic* object, bool isEnemy);
// Co-op: the use control let go (or the controller removed) and the select control. For every
// script trigger (a flexible trigger, reference kind 1) the object is inside, event 393 or 394 is
// raised at once on the trigger's script, the object's script object as the sender. Deactivation
// makes the object's player the triggering player; selection leaves it. Fixed triggers and light
// volumes get nothing. The flag is the caller's and changes nothing here.
void TriggerDeActivateMessages(BSGO_Basic* object, bool flag);
void TriggerDeActivateMessageList(BSGO_Basic* object, unsigned short entry, bool flag);
void TriggerSelectMessages(BSGO_Basic* object);
void TriggerSelectMessageList(BSGO_Basic* object, unsigned short entry);

// Volume tests (inclusive).
bool IsPointInTrigger(const CVector3& point, TriggerObject& trigger);
bool IsPointInTrigger(const CVector3& point, const KVT_core_Struct* record);
bool IsPointInFlexTrigger(const CVector3& point, FlexProp* property);
bool IsPointInLightVolume(const CVector3& point, const BPDLightVolume* volume);

// The player the last player event came from (null until one).
extern CPlayerObject* g_pTriggeringPlayer;

// Passes run and the script timers' clock at the last one (the frame order is checked by tests).
struct SPropTreeLog {
    int updates = 0;
    float clockAtUpdate = 0.0f;
    int forcedUpdates = 0;              // ForceUpdateProximityTriggerStatus calls
    BSGO_Basic* lastForced = nullptr;   // the object of the latest
};
extern SPropTreeLog g_PropTreeLog;

// Installed by the bot layer: a bot entering a flexible trigger.
typedef void (*PropTreeBotTriggerHook)(ISceneNode* bot, TriggerObject* trigger);
void PropTreeSetBotTriggerHook(PropTreeBotTriggerHook hook);
