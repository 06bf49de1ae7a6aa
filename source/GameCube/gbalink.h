#pragma once
// The handheld link's live map. During a campaign level a handheld on a controller port can show
// a map of the level: every frame `GBALink::Update` lists the players and the soldiers and marked
// objects near them (up to 64 map objects), packs the list into a 512-byte packet and runs the
// port loop (gbacomms.h), which sends the packet to every handheld that has completed the
// handshake.
//
// Map objects: type 1-15 (0: none), x and y (the world position times 8, truncated; the packet
// keeps the low 16 bits), direction 0-7 (`mapDirection`). Players are type 1; soldiers 12 when
// their AI object's side byte is 1, else 13; static objects their map type when it is above 0.
// Players come first, then the scene's nodes in order that lie in a box of x +-160, y +-240
// around any player (edges included), until 64 are listed.
//
// Packet: 128 big-endian words, two per object, objects 0-63 in order:
//   first  = (type + 64) << 24 | x << 8 | counter << 4 | map
//   second = (type + 64) << 24 | y << 8 | direction << 4 | check
// with x, y the low 16 bits, counter the packet counter (4 bits, raised after each object, so
// consecutive objects carry consecutive values and it runs on from packet to packet), map the
// campaign level - 1 (4 bits) and check `CalcCrc`.
//
// Only in mission 1, levels 1-11, and only after `Init`, which never runs on the front end: the
// front end and the other missions list and send nothing. Main thread.

#include "lib/system/vmath.h"
#include "platform/types.h"

namespace GBALink {
// Once per program run, never on the front end: starts the port threads and clears the list.
void Init();
// Once per frame: the list, the packet, the controllers and the port loop.
void Update();
bool IsInitialised();
// Ends the port threads and forgets `Init` (tests; a program run ends with the restart).
void Shutdown();
} // namespace GBALink

struct GBAMapObject {
    s32 type;
    s32 x;
    s32 y;
    s32 direction;
};

constexpr int GBA_MAX_OBJECTS = 64;
constexpr int GBA_PACKET_WORDS = 2 * GBA_MAX_OBJECTS;
constexpr int GBA_PACKET_BYTES = 4 * GBA_PACKET_WORDS;
constexpr int GBA_TYPE_PLAYER = 1;
constexpr int GBA_TYPE_SOLDIER_SIDE_1 = 12;
constexpr int GBA_TYPE_SOLDIER_OTHER = 13;
constexpr float GBA_BOX_HALF_X = 160.0f;
constexpr float GBA_BOX_HALF_Y = 240.0f;
constexpr float GBA_POSITION_SCALE = 8.0f;

// Every entry's type := 0.
void InitObjectList();
// Stores the object at `index` when index <= 63 and 1 <= type <= 15; answers whether it did.
bool AddObjectToList(int index, int type, int x, int y, int direction);
// The map number := n mod 16.
void ObjectList_SetCurrentGBAMap(int n);
int ObjectList_GetCurrentGBAMap();
const GBAMapObject& ObjectList_Get(int index); // index 0-63
// Writes the packet for all 64 entries into `buffer` (GBA_PACKET_BYTES), raising the packet
// counter once per entry.
void CreateCommsDataFromObjectList(u8* buffer);
// The low 16 bits of a coordinate.
u32 ApplyXScaling(s32 x);
u32 ApplyYScaling(s32 y);
// The check value: the low 4 bits of the 32-bit sum of `first` shifted right by 0 to 31 bits and
// `second` shifted right by 8 to 31 bits.
u32 CalcCrc(u32 first, u32 second);
// The direction sector 0-7 of a heading: 0 is +y, 2 is +x, 4 is -y, 6 is -x (45-degree sectors
// centred on those). A heading that is not a direction gives 0.
int mapDirection(const CVector3& v);
