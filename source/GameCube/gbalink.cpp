// The handheld map: the object list, the packet and the per-frame update.
#include "source/GameCube/gbalink.h"

#include "lib/system/mathfun.h"
#include "platform/bytes.h"
#include "platform/pad/pad.h"
#include "source/GameCube/gbacomms.h"
#include "source/ai_core/aiobject.h"
#include "source/system/debugmsg.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/playerobject.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"

#include <cmath>

namespace {

constexpr int kCampaignMission = 1;
constexpr int kFirstMapLevel = 1;
constexpr int kLastMapLevel = 11;
constexpr int kMaxType = 15;
// Keeps the top byte of both words at 0x40 for an empty entry and 0x41 to 0x4F for types 1 to 15.
constexpr s32 kTypeBias = 64;

GBAMapObject s_objects[GBA_MAX_OBJECTS];
int s_map = 0;
bool s_initialised = false;

struct Box {
    float minX, maxX, minY, maxY;
    bool Contains(const CVector3& p) const { return p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY; }
};

s32 MapCoordinate(float world) {
    return MathFunTruncToInt(world * GBA_POSITION_SCALE);
}

// The map type a scene node shows as, 0 for none.
int MapTypeOf(ISceneNode& node) {
    if (node.AsSoldierObject()) {
        const CAIObject* ai = node.GetAIObject();
        return ai && ai->GetTeam() == 1 ? GBA_TYPE_SOLDIER_SIDE_1 : GBA_TYPE_SOLDIER_OTHER;
    }
    // A map type of 0 or below becomes 0, so the caller drops the node with a single test.
    if (const CStaticObject* object = node.AsStaticObject())
        return object->GetMapType() > 0 ? object->GetMapType() : 0;
    return 0;
}

// Lists the players and the nodes near them.
void BuildObjectList(const CScene& scene) {
    // Filled by `numBoxes`, not by player slot, so an absent player leaves no unset box in the
    // range searched below. Without players no box exists and no node is listed.
    Box boxes[CScene::MAX_PLAYERS];
    int numBoxes = 0;
    int count = 0;
    for (int i = 0; i < CScene::MAX_PLAYERS; ++i) {
        CPlayerObject* player = scene.GetPlayer(i);
        if (!player) continue;
        CVector3 position;
        CVector3 forward;
        player->GetPosition(position);
        player->GetForward(forward);
        boxes[numBoxes++] = {position.x - GBA_BOX_HALF_X, position.x + GBA_BOX_HALF_X,
                             position.y - GBA_BOX_HALF_Y, position.y + GBA_BOX_HALF_Y};
        // `count` rises only when the entry was stored, which keeps the list free of gaps.
        if (AddObjectToList(count, GBA_TYPE_PLAYER, MapCoordinate(position.x), MapCoordinate(position.y),
                            mapDirection(forward)))
            ++count;
    }
    for (ISceneNode* node = scene.GetNodesBegin(); node != scene.GetNodesEnd() && count < GBA_MAX_OBJECTS;
         node = node->GetNextNode()) {
        CVector3 position;
        node->GetPosition(position);
        bool near = false;
        for (int b = 0; b < numBoxes && !near; ++b)
            near = boxes[b].Contains(position);
        if (!near) continue;
        const int type = MapTypeOf(*node);
        if (type == 0) continue;
        CVector3 forward;
        node->GetForward(forward);
        // A static object's map type above 15 is refused here; `count` then stays and the next
        // node takes the same index.
        if (AddObjectToList(count, type, MapCoordinate(position.x), MapCoordinate(position.y), mapDirection(forward)))
            ++count;
    }
}

} // namespace

// Only the type is cleared. The other fields keep their earlier values and are still packed, so an
// entry's type decides whether the rest means anything.
void InitObjectList() {
    for (GBAMapObject& object : s_objects)
        object.type = 0;
}

bool AddObjectToList(int index, int type, int x, int y, int direction) {
    if (index < 0 || index >= GBA_MAX_OBJECTS || type < 1 || type > kMaxType) return false;
    s_objects[index] = {type, x, y, direction};
    return true;
}

void ObjectList_SetCurrentGBAMap(int n) {
    s_map = n & 15;
}

int ObjectList_GetCurrentGBAMap() {
    return s_map;
}

const GBAMapObject& ObjectList_Get(int index) {
    // An index out of range gives entry 0, so the reference is valid for any argument.
    return s_objects[index >= 0 && index < GBA_MAX_OBJECTS ? index : 0];
}

u32 ApplyXScaling(s32 x) {
    // The cast keeps negative values in two's complement: world -1 is -8 on the map and becomes
    // 0xFFF8. The mask keeps the sign bits out of the type byte once the value is shifted left by
    // 8.
    return static_cast<u32>(x) & 0xFFFF;
}

u32 ApplyYScaling(s32 y) {
    return static_cast<u32>(y) & 0xFFFF;
}

// Unsigned wrap-around does no harm, because only the low 4 bits count. With first 0x10 and second
// 0 the sum is 16 + 8 + 4 + 2 + 1 = 31, giving 15. The second loop starts at 8, so the low byte of
// `second`, where the check itself goes, has no influence and the value is the same before and
// after it is merged in.
u32 CalcCrc(u32 first, u32 second) {
    u32 sum = 0;
    for (int shift = 0; shift < 32; ++shift)
        sum += first >> shift;
    for (int shift = 8; shift < 32; ++shift)
        sum += second >> shift;
    return sum & 15;
}

void CreateCommsDataFromObjectList(u8* buffer) {
    for (int i = 0; i < GBA_MAX_OBJECTS; ++i) {
        const GBAMapObject& object = s_objects[i];
        const u32 type = static_cast<u32>(object.type + kTypeBias) << 24;
        // For a player at world (10, -1) facing +x, with counter 5 and map 2, `first` is
        // 0x41005052. `second` is 0x41FFF820 before the check, which is 14, and 0x41FFF82E after
        // it.
        const u32 first = type | ApplyXScaling(object.x) << 8 | static_cast<u32>(GBAComms_GetPacketCounter() & 15) << 4 |
                          static_cast<u32>(s_map & 15);
        u32 second = type | ApplyYScaling(object.y) << 8 | (static_cast<u32>(object.direction) & 15) << 4;
        second |= CalcCrc(first, second);
        store_be_u32(buffer + 8 * i, first);
        store_be_u32(buffer + 8 * i + 4, second);
        GBAComms_IncPacketCounter();
    }
}

int mapDirection(const CVector3& v) {
    constexpr float kPi = 3.14159265f;
    constexpr float kTwoPi = 2.0f * kPi;
    // A NaN would pass through the arithmetic to the integer conversion, which has no defined
    // result for it.
    if (std::isnan(v.x) || std::isnan(v.y)) return 0;
    const float y = MathFunClamp(v.y, -1.0f, 1.0f); // a heading that is not of unit length
    float angle = std::acos(y);
    // `acos` covers only 0 to pi, so the sign of x picks the half of the circle. Heading (-1, 0)
    // gives pi/2 and becomes 3pi/2.
    if (v.x < 0.0f) angle = kTwoPi - angle;
    // Half a sector is added so that truncation yields sectors centred on the axes: heading (1, 0)
    // gives 5pi/8, which is 2.5 sectors, so 2. Headings just left of +y pass 2pi here and wrap to
    // sector 0.
    angle += kPi / 8.0f;
    if (angle > kTwoPi) angle -= kTwoPi;
    // The mask turns 8 into 0 when the angle is exactly 2pi.
    return MathFunTruncToInt(angle / (kPi / 4.0f)) & 7;
}

namespace GBALink {

void Init() {
    // A call on the front end leaves the flag unset, so a later call on a level can still start
    // the link.
    if (s_initialised || g_GameSettings.CurrentLevelIsShell()) return; // never on the front end
    GBAComms_Init();
    InitObjectList();
    s_initialised = true;
    DebugMsg("GBA: link started on %d ports\n", GBA_PORTS);
}

void Update() {
    if (!s_initialised) return;
    const int level = g_GameSettings.GetCurrentLevel();
    if (g_GameSettings.GetCurrentMission() != kCampaignMission || level < kFirstMapLevel || level > kLastMapLevel)
        return;
    // The order matters: `BuildObjectList` writes only the front entries, so the old ones must be
    // cleared first, and the packet takes in both the map number and the list, so it is built
    // after them and before the port loop sends it.
    InitObjectList();
    ObjectList_SetCurrentGBAMap(level - 1);
    BuildObjectList(g_scene);
    CreateCommsDataFromObjectList(GBAComms_GetCommsBuffer());
    PADStatus pads[PAD_MAX_CONTROLLERS];
    PADRead(pads);
    GBAComms_Loop(pads);
}

bool IsInitialised() {
    return s_initialised;
}

void Shutdown() {
    GBAComms_Shutdown();
    s_initialised = false;
}

} // namespace GBALink
