#pragma once
// Writes effects definitions (format in lib/audio/sndfxgraph.h), the reverb graphs of effects bus
// A, for tests, fuzz seeds and the benchmark: a revision, then per graph (one per output-channel
// count 1 to 6) its modules and connections. The writer lays out what it is told, wrong or not;
// `hostile_definitions` derives the malformed variants the check must refuse.

#include "platform/types.h"

#include <string>
#include <vector>

namespace tools::fxdef {

struct Module {
    u8 type = 0;
    u8 map = 0; // output number 1-6, 0 none (a revision-above-10 splitter: two nibbles)
    s16 a = 0, b = 0, c = 0;
};
struct Connection {
    u32 from = 0;
    u32 to = 0;
    u8 fromPin = 1;
    u8 toPin = 1;
};
struct Graph {
    std::vector<Module> modules;
    std::vector<Connection> connections;
};
struct Definition {
    u8 revision = 1;
    Graph graphs[6]; // graphs[g - 1] serves g output channels
    // Counts written instead of the real ones when set (hostile definitions).
    s64 moduleCountOverride[6] = {-1, -1, -1, -1, -1, -1};
    s64 connectionCountOverride[6] = {-1, -1, -1, -1, -1, -1};
};

// The record length of a module type (4 or 8; types above 9 are written as 4 bytes).
int module_bytes(u8 type);
std::vector<u8> bytes(const Definition& definition);

// A small reverb for `g` outputs: the source, an echo and a low-pass per output, a splitter when
// two outputs share one echo.
Graph reverb(int g);

struct Hostile {
    std::string name;
    std::vector<u8> bytes;
    std::string why;
};
// A good definition first ("good"), then every malformed variant, each refused on a stereo mixer.
std::vector<Hostile> hostile_definitions();

} // namespace tools::fxdef
