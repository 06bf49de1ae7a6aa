#pragma once
// Inside the audio library: the effects graph, the software reverb of effects bus A. A binary
// effects definition (supplied by the game as bus A's data, with its size) describes one graph of
// filters per output-channel count 1 to 6; MIX_initreverb builds the graph for the mixer's channel
// count, or the nearest smaller one that exists, and the mixer runs it once per slice over the wet
// buffer, adding its outputs into the mixer's output channels.
//
// Definition (big-endian; untrusted): byte 2 the revision (above 10 a splitter's output byte holds
// two output numbers, low and high nibble); bytes 8-31 six module counts, bytes 32-55 six
// connection counts, one per graph; from byte 56 each graph in turn, its modules then its
// connections. A module is {type, output map, A, B, C} (4 or 8 bytes by type; A-C signed 16-bit);
// a connection is 12 bytes {source index (32), destination index (32), source pin, destination
// pin, 2 unread}. The definition is checked whole before anything is built (counts and records
// inside it, a graph at or below the channel count, a source module, types below 10, output maps
// up to 6, indices and pins in range, each input fed once, no cycle, pull paths at most
// SNDFX_MAXDEPTH modules long); a refused definition leaves bus A dry with a message. The built
// graph reads the definition's module list in place, so the definition must stay in memory while
// the graph exists.
//
// The graph is pulled: each output's filter asks its inputs for the frames it needs; a splitter
// read by two outputs computes once and serves its second reader from its copy. Built, run and
// torn down with the library lock held.

#include "lib/audio/sfilter.h"

constexpr int SNDFX_HEADERBYTES = 56;
constexpr int SNDFX_MAXGRAPH = 6;
constexpr int SNDFX_MODULETYPES = 10;
constexpr int SNDFX_CONNECTIONBYTES = 12;
constexpr int SNDFX_MAXDEPTH = 64;

enum SNDFXMODULETYPE : u8 {
    SNDFXMOD_SOURCE = 0,
    SNDFXMOD_LOWPASSRC = 1,
    SNDFXMOD_LOWPASSFIR = 2,
    SNDFXMOD_HIGHPASSFIR = 3,
    SNDFXMOD_BANDPASSFIR = 4,
    SNDFXMOD_RESONATOR = 5,
    SNDFXMOD_AMPLIFIER = 6,
    SNDFXMOD_ECHO = 7,
    SNDFXMOD_MIXER = 8,
    SNDFXMOD_SPLITTER = 9,
};

extern const u8 filtermodsizetable[SNDFX_MODULETYPES]; // record bytes by type
extern const u16 filtersizetable[SNDFX_MODULETYPES];   // filter state bytes by type

// Where the chosen graph lies in a checked definition.
struct SNDFXLAYOUT {
    int graph;       // the graph's output-channel count g
    u32 modules;     // byte offset of its module list
    u32 connections; // byte offset of its connection list
    int modulecount;
    int connectioncount;
    int source; // index of its first source module
};

struct SNDFXGRAPHSTATE {
    u8 filehead[SNDFX_HEADERBYTES];
    s32 validstructoutputs; // the graph in use (g), 0 when none
    s32 lastoutputchannels;
    const u8* modlist;
    const u8* conlist;
    s32 modcount;
    SFILTERHEADER** pfilterlist;
    SFILTERHEADER** phead; // 7 entries by 1-based mixer output
    s32 FXfilterindex;
    u8 SNDMIXfxv2inited;
};
extern SNDFXGRAPHSTATE sndfxgraph;

// The 1-based mixer output of graph output w (1-6) for graph channel count g on m mixer outputs;
// 0 when the graph output has none.
int remap(int g, int m, int w);
// The mixer outputs (0-based) that also receive what the graph adds to output c; -1 ends the list.
const s8* SNDMIXI_tablecopyto(int g, int m, int c);

// Checks a definition of `bytes` bytes for a mixer of `outputs` channels: 0 with the layout filled,
// or -1 with a message naming what is wrong.
int SNDMIXI_checkfx(const void* definition, int bytes, int outputs, SNDFXLAYOUT* layout);
// Builds the checked graph: 0, or -6 (torn down again) when the library heap cannot hold it.
int SNDMIXI_initfx(int rate, const void* definition, const SNDFXLAYOUT& layout);
void SNDMIXI_modlapifxadd(int frames, int);
void SNDMIXI_restorefx2();
void SNDMIXI_hostresetfx();
