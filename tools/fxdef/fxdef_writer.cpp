// The effects-definition writer: layout, a sample reverb and the hostile variants.
#include "tools/fxdef/fxdef_writer.h"

namespace tools::fxdef {
namespace {

// Turns an effects definition into its big-endian bytes and builds definitions to feed that step.
// `bytes` writes a 56-byte header with the revision at 2, six module counts from 8 and six
// connection counts from 32; then, graph after graph, the modules followed by the connections.
// `reverb` supplies a valid graph, and `hostile_definitions` copies a stereo definition made from
// it, or fills a fresh one, and breaks one rule in each. Connections name modules by their
// position in the graph, so the order in which modules are pushed matters throughout.
void fxdefPut32(std::vector<u8>& out, u32 v) {
    out.push_back(u8(v >> 24));
    out.push_back(u8(v >> 16));
    out.push_back(u8(v >> 8));
    out.push_back(u8(v));
}

void fxdefPut16(std::vector<u8>& out, s16 v) {
    out.push_back(u8(u16(v) >> 8));
    out.push_back(u8(v));
}

void fxdefStore32(std::vector<u8>& out, size_t at, u32 v) {
    out[at] = u8(v >> 24);
    out[at + 1] = u8(v >> 16);
    out[at + 2] = u8(v >> 8);
    out[at + 3] = u8(v);
}

// Index 1 is the two-channel graph; the other five stay empty and are written with counts of 0.
Definition stereoOnly(const Graph& g) {
    Definition d;
    d.graphs[1] = g;
    return d;
}

} // namespace

// Types 1, 4, 5 and 7 take 8 bytes. `bytes` relies on this to decide whether `b` and `c` are
// written, so for the other types those two values are dropped.
int module_bytes(u8 type) {
    static const u8 sizes[10] = {4, 8, 4, 4, 8, 8, 4, 8, 4, 4};
    return type < 10 ? sizes[type] : 4;
}

std::vector<u8> bytes(const Definition& d) {
    std::vector<u8> out(56, 0);
    out[2] = d.revision;
    for (int g = 0; g < 6; g++) {
        // Negative means not set, so an override of 0 counts. An override changes the header
        // alone; the records written below still follow the real vectors.
        const s64 mods =
            d.moduleCountOverride[g] >= 0 ? d.moduleCountOverride[g] : s64(d.graphs[g].modules.size());
        const s64 cons = d.connectionCountOverride[g] >= 0 ? d.connectionCountOverride[g]
                                                           : s64(d.graphs[g].connections.size());
        fxdefStore32(out, 8 + 4 * size_t(g), u32(mods));
        fxdefStore32(out, 32 + 4 * size_t(g), u32(cons));
    }
    for (const Graph& g : d.graphs) {
        for (const Module& m : g.modules) {
            out.push_back(m.type);
            out.push_back(m.map);
            fxdefPut16(out, m.a);
            // The echo {7, 0, 90, 37} becomes 07 00 00 5A 00 25 00 00.
            if (module_bytes(m.type) == 8) {
                fxdefPut16(out, m.b);
                fxdefPut16(out, m.c);
            }
        }
        for (const Connection& c : g.connections) {
            fxdefPut32(out, c.from);
            fxdefPut32(out, c.to);
            out.push_back(c.fromPin);
            out.push_back(c.toPin);
            out.push_back(0);
            out.push_back(0);
        }
    }
    return out;
}

// Any `g` other than 1 gives the two-output graph of six modules and five connections.
Graph reverb(int g) {
    Graph r;
    r.modules.push_back({0, 0});         // 0: the wet buffer
    r.modules.push_back({7, 0, 90, 37}); // 1: echo, feedback 90, 37 ms
    r.connections.push_back({0, 1});
    if (g == 1) {
        r.modules.push_back({1, 1, 0, 6000, 256}); // 2: low-pass 6 kHz to output 1
        r.connections.push_back({1, 2});
        return r;
    }
    r.modules.push_back({9, 0}); // 2: splitter
    r.connections.push_back({1, 2});
    r.modules.push_back({1, 1, 0, 5000, 256}); // 3: output 1
    r.modules.push_back({7, 0, 60, 23});       // 4: a second echo for output 2
    r.modules.push_back({1, 2, 0, 7000, 256}); // 5: output 2
    // The splitter feeds module 3 from its pin 1 and module 4 from its pin 2; both arrive at input
    // pin 1.
    r.connections.push_back({2, 3, 1, 1});
    r.connections.push_back({2, 4, 2, 1});
    r.connections.push_back({4, 5});
    return r;
}

std::vector<Hostile> hostile_definitions() {
    std::vector<Hostile> out;
    const Definition good = stereoOnly(reverb(2));
    out.push_back({"good", bytes(good), ""});
    {
        std::vector<u8> b = bytes(good);
        // Cuts inside the connection counts, leaving the module counts whole.
        b.resize(40);
        out.push_back({"short-header", b, "shorter than its 56-byte header"});
    }
    {
        Definition d = good;
        d.moduleCountOverride[1] = 1000;
        out.push_back({"modules-past-end", bytes(d), "a module count beyond the bytes"});
    }
    {
        Definition d = good;
        // At 12 bytes a connection this makes 0x180000000 bytes, more than 32 bits can hold.
        d.connectionCountOverride[1] = 0x20000000;
        out.push_back({"connections-past-end", bytes(d), "a connection count beyond the bytes"});
    }
    {
        Definition d;
        d.graphs[3] = reverb(2);
        out.push_back({"no-graph-at-or-below", bytes(d), "only a 4-channel graph for a stereo mixer"});
    }
    {
        Definition d = good;
        // Type 6 is as long as type 0, so every later record keeps its place and the missing
        // source is the one thing wrong.
        d.graphs[1].modules[0].type = 6;
        out.push_back({"no-source", bytes(d), "no module of type 0"});
    }
    {
        Definition d = good;
        d.graphs[1].modules[1].type = 10;
        out.push_back({"type-10", bytes(d), "a module type above 9"});
    }
    {
        Definition d = good;
        // The one-channel graph lies before the stereo one, so a reader has to step over its
        // records to reach the graph it wants.
        d.graphs[0].modules = {{0, 0}, {12, 1}};
        out.push_back({"type-12-in-earlier-graph", bytes(d), "a module type above 9 in a graph walked past"});
    }
    {
        Definition d = good;
        d.graphs[1].modules[3].map = 7;
        out.push_back({"map-7", bytes(d), "an output map above 6"});
    }
    {
        Definition d = good;
        d.revision = 11;
        // High nibble 7, low nibble 1: the first output number is valid and the second is not.
        // Revision 11 is what makes the map count as two nibbles.
        d.graphs[1].modules[2].map = 0x71;
        out.push_back({"splitter-map-7", bytes(d), "a splitter's second output number above 6"});
    }
    {
        Definition d = good;
        d.graphs[1].connections[0].to = 9;
        out.push_back({"index-outside", bytes(d), "a connection to module 9 of 6"});
    }
    {
        Definition d = good;
        d.graphs[1].connections[0].toPin = 3;
        out.push_back({"pin-3", bytes(d), "a pin other than 1 or 2"});
    }
    {
        Definition d = good;
        d.graphs[1].connections.push_back({4, 3, 1, 1});
        out.push_back({"input-fed-twice", bytes(d), "module 3's input 1 fed by two connections"});
    }
    {
        Definition d = good;
        // The two become modules 6 and 7. No path leads from them to an output, so a search that
        // starts at the outputs alone would not meet this cycle.
        d.graphs[1].modules.push_back({6, 0, 256});
        d.graphs[1].modules.push_back({6, 0, 256});
        d.graphs[1].connections.push_back({6, 7});
        d.graphs[1].connections.push_back({7, 6});
        out.push_back({"cycle", bytes(d), "two amplifiers feeding each other"});
    }
    {
        Definition d;
        Graph& g = d.graphs[1];
        g.modules.push_back({0, 0});
        // Each module feeds the next and the last alone has an output, so reaching the source from
        // there passes through all 71.
        for (u32 i = 1; i <= 70; i++) {
            g.modules.push_back({6, u8(i == 70 ? 1 : 0), 256});
            g.connections.push_back({i - 1, i});
        }
        out.push_back({"too-deep", bytes(d), "a pull path of 71 modules"});
    }
    {
        Definition d;
        Graph& g = d.graphs[1];
        g.modules.push_back({0, 1});
        for (int i = 0; i < 300; i++)
            g.modules.push_back({6, 0, 256});
        out.push_back({"too-many-modules", bytes(d), "301 modules in one graph"});
    }
    return out;
}

} // namespace tools::fxdef
