/*
 * Turns a Map into a big-endian binary image. layout() first computes where each part lies, then
 * write() fills a zeroed buffer at those offsets, so the two must agree on order and record sizes.
 * The builder functions assemble small Maps whose nodes refer to one another by index.
 * hostile_maps() starts from one of them and breaks it either before or after it is written.
 */
#include "tools/music/music_writer.h"

#include <cstring>

namespace tools::music {

namespace {

// Stores in place without growing the buffer, so `at` + 2 must lie within it.
void put16(std::vector<u8>& out, u32 at, u16 v) {
    out[at] = u8(v >> 8);
    out[at + 1] = u8(v);
}

void put32(std::vector<u8>& out, u32 at, u32 v) {
    out[at] = u8(v >> 24);
    out[at + 1] = u8(v >> 16);
    out[at + 2] = u8(v >> 8);
    out[at + 3] = u8(v);
}

u32 align4(u32 v) { return (v + 3) & ~3u; }

u32 routeEntries(const Map& map) {
    u32 n = 0;
    for (const std::vector<Route>& r : map.routes)
        n += u32(r.size());
    return n;
}

} // namespace

// The index depends on `states` and `events`, so set the counts before the first call; changing
// them later would leave entries in the wrong cells. With two events and one state, event 1 of
// track 0 lands at 1 * (1 + 0 * 2) + 0 = 1.
void Map::set(int e, int t, int s, u8 action) {
    const size_t size = size_t(tracks) * states * events;
    if (eventStates.size() < size) eventStates.resize(size, 0);
    eventStates[size_t(states * (e + t * events) + s)] = action;
}

// For two_segment_map the header and five node offsets take 46 bytes, so nodes start at 48. Their
// records of 12, 16, 16, 16 and 16 bytes put the event states at 124, the actions at 128 and the
// samples at 144.
Layout layout(const Map& map) {
    Layout l;
    u32 at = align4(36 + 2 * u32(map.nodes.size()));
    for (const Node& n : map.nodes) {
        l.nodes.push_back(at);
        at += 12 + 4 * u32(n.branches.size());
    }
    l.eventStates = at;
    l.actions = l.eventStates + align4(u32(map.tracks) * map.states * map.events);
    l.routeOffsets = l.actions + 4 * u32(map.actions.size());
    // The extra entry in the offset table is for the track table, which follows the route lists.
    const u32 lists = l.routeOffsets + 4 * (u32(map.routes.size()) + 1);
    l.trackTable = lists + 4 * routeEntries(map);
    l.samples = l.trackTable + 4 * map.tracks;
    return l;
}

// Whatever is not stored explicitly stays zero, including the track table and the padding. Counts
// of actions, routes and branches are one byte each, so they must not exceed 255.
std::vector<u8> write(const Map& map) {
    const Layout l = layout(map);
    std::vector<u8> out(l.samples + 8 * map.samples.size(), 0);
    std::memcpy(out.data(), "TWDx", 4);
    put32(out, 4, map.version);
    out[12] = map.voice;
    out[13] = map.tracks;
    out[14] = map.states;
    out[15] = map.events;
    out[16] = u8(map.actions.size());
    out[17] = u8(map.routes.size()); // the track table's entry in the route-offset table
    put16(out, 18, u16(map.nodes.size()));
    for (size_t i = 0; i < map.nodes.size(); i++) {
        const Node& n = map.nodes[i];
        const u32 at = l.nodes[i];
        // Offsets are stored in 4-byte units. Nothing is lost, since nodes start aligned and their
        // sizes are multiples of four: byte 48 becomes 12.
        put16(out, 36 + 2 * u32(i), u16(at / 4));
        put16(out, at, u16(n.sample));
        out[at + 2] = n.track;
        out[at + 3] = u8((n.state & 0x7f) | (n.restore ? 0x80 : 0));
        out[at + 4] = n.bars;
        out[at + 5] = n.beats;
        out[at + 6] = u8(n.grid);
        out[at + 7] = n.interval;
        out[at + 8] = n.first;
        out[at + 9] = u8(n.loops);
        out[at + 10] = n.route;
        out[at + 11] = u8(n.branches.size());
        for (size_t b = 0; b < n.branches.size(); b++) {
            const u32 br = at + 12 + 4 * u32(b);
            out[br] = u8(n.branches[b].low);
            out[br + 1] = u8(n.branches[b].high);
            put16(out, br + 2, u16(n.branches[b].target));
        }
    }
    // A short table leaves its missing entries at zero; one longer than the counts allow is cut,
    // so it cannot run into the actions.
    for (size_t i = 0; i < map.eventStates.size() && i < size_t(map.tracks) * map.states * map.events; i++)
        out[l.eventStates + i] = map.eventStates[i];
    for (size_t a = 0; a < map.actions.size(); a++) {
        const u32 at = l.actions + 4 * u32(a);
        out[at] = map.actions[a].volume;
        out[at + 1] = map.actions[a].flags;
        put16(out, at + 2, u16(map.actions[a].target));
    }
    // Position of the first route list in 4-byte units. It advances by one per route, so lists lie
    // back to back, and a route from 3 to 3 is the word 0x00030003.
    u32 word = (l.routeOffsets + 4 * (u32(map.routes.size()) + 1)) / 4;
    for (size_t r = 0; r < map.routes.size(); r++) {
        put32(out, l.routeOffsets + 4 * u32(r), word);
        for (const Route& e : map.routes[r])
            put32(out, 4 * word++, u32(e.from) << 16 | e.to);
    }
    put32(out, l.routeOffsets + 4 * u32(map.routes.size()), l.trackTable / 4);
    for (size_t s = 0; s < map.samples.size(); s++) {
        put32(out, l.samples + 8 * u32(s), u32(map.samples[s].start));
        put32(out, l.samples + 8 * u32(s) + 4, u32(map.samples[s].length));
    }
    return out;
}

Map silent_map() {
    Map m;
    Node idle;
    idle.sample = -2;
    m.nodes = {idle};
    m.actions = {Action{}};
    // The value is already zero; the call is what gives the table its size.
    m.set(0, 0, 0, 0);
    return m;
}

Map two_segment_map(s32 startA, s32 lengthA, s32 startB, s32 lengthB) {
    Map m;
    m.events = 2;
    Node idle;
    idle.sample = -2;
    // The branch range covers every s8 value, so the marker leads to `to` in all cases.
    auto marker = [](s16 to) {
        Node n;
        n.sample = 0;
        n.grid = 127; // the new segment starts where the one playing ends
        n.branches = {Branch{-128, 127, to}};
        return n;
    };
    auto segment = [](s16 sample, s16 self) {
        Node n;
        n.sample = sample;
        n.bars = 1;
        n.beats = 4;
        n.branches = {Branch{-128, 127, self}};
        return n;
    };
    // 0 idle, 1 marker A, 2 A, 3 marker B, 4 B.
    m.nodes = {idle, marker(2), segment(1, 2), marker(4), segment(2, 4)};
    // The actions enter the markers, nodes 1 and 3, and not the segments behind them. Volume 127
    // has bit 7 clear, so it is applied and not skipped.
    m.actions = {Action{127, 1, 1}, Action{127, 1, 3}};
    m.set(0, 0, 0, 0);
    m.set(1, 0, 0, 1);
    m.samples = {Sample{startA, lengthA}, Sample{startB, lengthB}};
    return m;
}

Map one_segment_map(s32 start, s32 length) {
    Map m;
    // A track plays on from a segment only once it has passed a progress marker: the jump's node is
    // one, leading into the segment.
    Node marker;
    marker.sample = 0;
    marker.branches = {Branch{-128, 127, 1}};
    Node loop;
    loop.sample = 1;
    loop.bars = 1;
    loop.beats = 4;
    loop.branches = {Branch{-128, 127, 1}};
    m.nodes = {marker, loop};
    m.actions = {Action{}};
    m.set(0, 0, 0, 0);
    m.samples = {Sample{start, length}};
    return m;
}

// The base map gets one route list, used by node 1, so that the route checks have something to
// break.
std::vector<Hostile> hostile_maps() {
    Map base = two_segment_map(0, 2000, 1000, 2000);
    base.routes = {{Route{3, 3}}};
    base.nodes[1].route = 1;
    const std::vector<u8> good = write(base);
    const Layout l = layout(base);
    std::vector<Hostile> out = {{"good", good, ""}};
    // Patches bytes of the finished file, for faults in its structure. `mapped` below changes the
    // Map before writing, so offsets stay consistent and just a reference is wrong.
    auto variant = [&](const std::string& name, const std::string& why, auto change) {
        std::vector<u8> b = good;
        change(b);
        out.push_back({name, b, why});
    };
    auto mapped = [&](const std::string& name, const std::string& why, auto change) {
        Map m = base;
        change(m);
        out.push_back({name, write(m), why});
    };
    variant("magic", "wrong magic", [](std::vector<u8>& b) { b[3] = 'X'; });
    variant("version", "wrong version", [](std::vector<u8>& b) { b[5] = 0x01; });
    variant("header", "shorter than its header", [](std::vector<u8>& b) { b.resize(30); });
    // Removes the length of the last sample, whose entry is 8 bytes long.
    variant("truncated", "the sample table cut off", [](std::vector<u8>& b) { b.resize(b.size() - 4); });
    variant("node-table", "more nodes than the file holds", [](std::vector<u8>& b) { put16(b, 18, 0x7fff); });
    variant("node-offset", "a node past the end", [](std::vector<u8>& b) { put16(b, 36, 0x7fff); });
    variant("node-negative", "a negative node offset", [](std::vector<u8>& b) { put16(b, 36, 0x8000); });
    variant("branches", "a branch count past the end",
            [&](std::vector<u8>& b) { b[l.nodes.back() + 11] = 200; });
    variant("tracks", "more than 24 tracks", [](std::vector<u8>& b) { b[13] = 25; });
    variant("route-index", "the track table's route entry past the end", [](std::vector<u8>& b) { b[17] = 200; });
    // With a single route list, entry 0 is that list and entry 1, four bytes on, is the track
    // table.
    variant("track-table", "the track table past the end",
            [&](std::vector<u8>& b) { put32(b, l.routeOffsets + 4, 0x7fffffff); });
    variant("route-list", "a route list past the end",
            [&](std::vector<u8>& b) { put32(b, l.routeOffsets, 0x00ffffff); });
    // The map has nodes 0 to 4, so 5 is the first index out of range.
    mapped("branch-target", "a branch to a node that does not exist",
           [](Map& m) { m.nodes[2].branches[0].target = 5; });
    mapped("action-target", "an action entering a node that does not exist", [](Map& m) { m.actions[1].target = 9; });
    mapped("event-state", "an event-state entry past the action table", [](Map& m) { m.set(1, 0, 0, 7); });
    mapped("sample", "a segment past the sample table", [](Map& m) { m.nodes[4].sample = 3; });
    mapped("state", "a node state past the states", [](Map& m) { m.nodes[2].state = 3; });
    mapped("track", "a node played by a track the map lacks", [](Map& m) { m.nodes[2].track = 1; });
    mapped("route-target", "a route to a node that does not exist", [](Map& m) {
        m.routes[0][0].to = 40;
        m.nodes[1].route = 1;
    });
    return out;
}

} // namespace tools::music
