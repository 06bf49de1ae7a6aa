#pragma once
// Writes interactive-music maps (format in lib/audio/trwd.h) for tests, fuzz seeds and the sample
// disc: nodes with their branches, loop points, progress markers, grids and routes, the
// event-state table, actions and the sample table. `hostile_maps` derives the malformed variants
// the library must refuse.

#include "platform/types.h"

#include <string>
#include <vector>

namespace tools::music {

struct Branch {
    s8 low = 0, high = 127;
    s16 target = -1;
};

struct Node {
    s16 sample = 0; // > 0 a segment, 0 a progress marker, -1 a loop point, other < 0 pass-through
    u8 track = 0;
    u8 state = 0;
    bool restore = false;
    u8 bars = 0, beats = 0;
    s8 grid = 0; // 0 none, 127 end-aligned, -1 beat match, else a note value
    u8 interval = 0, first = 0;
    s8 loops = 0;
    u8 route = 0; // route list applied when leaving the node, 0 none
    std::vector<Branch> branches;
};

struct Action {
    u8 volume = 0x80; // bit 7: keep the volume
    u8 flags = 0;     // bits 0-1 transition, 6 synchronised, 7 immediate
    s16 target = -1;
};

struct Sample {
    s32 start = 0;  // word offset in the stream file, or the first patch of a bank
    s32 length = 0; // ms
};

struct Route {
    u16 from, to;
};

struct Map {
    u32 version = 0x03020000;
    u8 voice = 0;
    u8 tracks = 1, states = 1, events = 1;
    std::vector<Node> nodes;
    std::vector<u8> eventStates; // tracks x states x events: S x (e + t x E) + s; missing entries 0
    std::vector<Action> actions;
    std::vector<std::vector<Route>> routes; // route lists 1, 2, ...
    std::vector<Sample> samples;            // sample 1 first
    // The event-state entry of event e, track t, state s.
    void set(int e, int t, int s, u8 action);
};

std::vector<u8> write(const Map& map);

// Byte offsets of a written map's parts, for hostile variants and tests.
struct Layout {
    std::vector<u32> nodes;
    u32 eventStates = 0, actions = 0, routeOffsets = 0, trackTable = 0, samples = 0;
};
Layout layout(const Map& map);

// The map where nothing plays: one pass-through node, one event with no effect.
Map silent_map();
// One stream track: node 0 plays nothing; event 0 enters segment A, event 1 segment B (through a
// progress marker each), every segment looping on itself. `lengths` in ms of A and B; `starts`
// their word offsets in the music file.
Map two_segment_map(s32 startA, s32 lengthA, s32 startB, s32 lengthB);
// One stream track whose node 0, a progress marker, leads into a segment looping on itself: a jump
// to node 0 (the music's start) plays it for good; the map's one event has no effect. `start` its
// word offset, `length` in ms.
Map one_segment_map(s32 start, s32 length);

struct Hostile {
    std::string name;
    std::vector<u8> bytes;
    std::string why;
};
// A good map first ("good"), then every malformed variant.
std::vector<Hostile> hostile_maps();

} // namespace tools::music
