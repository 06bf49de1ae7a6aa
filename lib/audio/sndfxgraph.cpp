// The effects graph of bus A: the definition check, the graph's building and tear-down, and the
// per-slice effects stage that pulls it over the wet buffer.
#include "lib/audio/sndfxgraph.h"
#include "lib/audio/sndmix.h"

#include "platform/bytes.h"
#include "platform/os/os.h"

#include <algorithm>
#include <cstring>

// Turns an effects definition into a graph of filters and runs the wet buffer through it for each
// mixer slice. MIX_initreverb removes the old graph, has SNDMIXI_checkfx validate the data and
// fill in a layout, and has SNDMIXI_initfx build from that layout; only then does it hook up the
// stage. The stage gives the wet buffer to the source module, asks the module at each output for
// its result and mixes that into the bus. The graph lives in sndfxgraph, shared by building,
// tear-down and stage, so the stage must be unhooked before the graph is freed.
SNDFXGRAPHSTATE sndfxgraph;

// Record sizes in bytes, indexed by module type. A record is a type byte, a map byte and 16-bit
// parameters, so 4 bytes hold one parameter and 8 hold three. Both tables must keep the same type
// order.
const u8 filtermodsizetable[SNDFX_MODULETYPES] = {4, 8, 4, 4, 8, 8, 4, 8, 4, 4};
const u16 filtersizetable[SNDFX_MODULETYPES] = {
    sizeof(SRCSTATE),   sizeof(LPFRCSTATE), sizeof(LPFSTATE),  sizeof(HPFSTATE),   sizeof(BPFSTATE),
    sizeof(RESONSTATE), sizeof(AMPLFSTATE), sizeof(ECHOSTATE), sizeof(MIXERSTATE), sizeof(SPLITSTATE),
};

namespace {

// The largest graph the check accepts: more modules would not fit the library heap anyway.
constexpr int kFxMaxModules = 256;

// Mixer outputs (1-based) of graph outputs 1-6, by graph channel count g and mixer count m.
constexpr s8 kFxMap[SNDFX_MAXGRAPH][SNDFX_MAXGRAPH][SNDFX_MAXGRAPH] = {
    // g = 1
    {{1}, {1}, {1}, {1}, {1}, {1}},
    // g = 2
    {{}, {1, 2}, {1, 3}, {1, 3}, {1, 4}, {1, 4}},
    // g = 3
    {{}, {}, {1, 2, 3}, {1, 0, 3}, {2, 1, 4}, {2, 1, 4}},
    // g = 4
    {{}, {}, {}, {1, 2, 3, 4}, {1, 3, 4, 5}, {1, 3, 4, 5}},
    // g = 5
    {{}, {}, {}, {}, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
    // g = 6
    {{}, {}, {}, {}, {}, {1, 2, 3, 4, 5, 6}},
};

// Copies of a graph output onto other mixer outputs, by g, m and the 0-based mixer output c.
struct FxCopyRow {
    // g and m count channels from 1, while c and the targets are 0-based output indexes.
    s8 g, m, c;
    s8 targets[SNDFX_MAXGRAPH]; // -1 ends
};
// A graph of 2 on a mixer of 6 feeds outputs 0 and 3; its rows copy 0 onto 1 and 2, and 3 onto 4.
// Combinations without a row have no copies.
constexpr FxCopyRow kFxCopies[] = {
    {1, 2, 0, {1, -1}},
    {1, 3, 0, {1, 2, -1}},
    {1, 4, 0, {1, 2, 3, -1}},
    {1, 5, 0, {1, 2, 3, 4, -1}},
    {1, 6, 0, {1, 2, 3, 4, 5, -1}},
    {2, 3, 0, {1, -1}},
    {2, 4, 0, {1, -1}},
    {2, 4, 2, {3, -1}},
    {2, 5, 0, {1, 2, -1}},
    {2, 5, 3, {4, -1}},
    {2, 6, 0, {1, 2, -1}},
    {2, 6, 3, {4, -1}},
    {3, 4, 0, {1, -1}},
    {3, 4, 2, {3, -1}},
    {3, 5, 1, {2, -1}},
    {3, 5, 3, {4, -1}},
    {3, 6, 1, {2, -1}},
    {3, 6, 3, {4, -1}},
    {4, 5, 0, {1, -1}},
    {4, 6, 0, {1, -1}},
};
// An empty list that callers can walk like the others, with no null test.
constexpr s8 kFxNoCopies[1] = {-1};

// Returns -1 so that a failed check can report and leave in one statement.
int fxRefuse(const char* what, long at) {
    OSReport("MIX_initreverb: effects definition: %s (offset %ld); bus A stays dry\n", what, at);
    return -1;
}

s32 fxParam(const u8* record, int index) {
    // Parameters are signed big-endian values behind the type and map bytes, so index 1 is bytes 4
    // and 5 of the record.
    return static_cast<s16>(load_be_u16(record + 2 + 2 * index));
}

// With a header byte 2 above 10, a splitter's map byte holds two outputs, one in each half.
// Otherwise the whole byte is one output.
bool fxSplitterPairs(const u8* head) {
    return head[2] > 10;
}

} // namespace

// Arguments and result count from 1, and 0 means the graph output goes nowhere. remap(2, 4, 2) is
// 3, while remap(3, 4, 2) is 0.
int remap(int g, int m, int w) {
    if (g < 1 || g > SNDFX_MAXGRAPH || m < 1 || m > SNDFX_MAXGRAPH || w < 1 || w > SNDFX_MAXGRAPH) return 0;
    return kFxMap[g - 1][m - 1][w - 1];
}

const s8* SNDMIXI_tablecopyto(int g, int m, int c) {
    for (const FxCopyRow& row : kFxCopies)
        if (row.g == g && row.m == m && row.c == c) return row.targets;
    return kFxNoCopies;
}

// --- the check ------------------------------------------------------------------------------------

int SNDMIXI_checkfx(const void* definition, int bytes, int outputs, SNDFXLAYOUT* layout) {
    const u8* d = static_cast<const u8*>(definition);
    // Must come before the loads below, which read the header up to byte 55.
    if (d == nullptr || bytes < SNDFX_HEADERBYTES) return fxRefuse("shorter than its 56-byte header", bytes);
    const u64 size = static_cast<u64>(bytes);
    const int m = std::clamp(outputs, 1, SNDFX_MAXGRAPH);
    u32 modules[SNDFX_MAXGRAPH], connections[SNDFX_MAXGRAPH];
    for (int i = 0; i < SNDFX_MAXGRAPH; i++) {
        // Six module counts lie at bytes 8 to 31 and six connection counts at 32 to 55, one pair
        // for each graph channel count.
        modules[i] = load_be_u32(d + 8 + 4 * i);
        connections[i] = load_be_u32(d + 32 + 4 * i);
    }
    // Takes the largest graph that does not exceed the mixer's outputs: with 4 outputs and graphs
    // for 2 and 6 channels, g ends at 2.
    int g = m;
    while (g > 0 && modules[g - 1] == 0)
        g--;
    if (g == 0) return fxRefuse("no graph for the mixer's channel count or fewer", 8);

    // Walk to the chosen graph: every record of the graphs before it, and its own, inside.
    u64 at = SNDFX_HEADERBYTES;
    u64 modStart = 0, conStart = 0;
    for (int graph = 1; graph <= g; graph++) {
        // The smallest record is 4 bytes, so a larger count cannot fit. This also bounds the loop
        // below.
        if (modules[graph - 1] > size / 4) return fxRefuse("a module count larger than the definition", 8);
        modStart = at;
        for (u32 i = 0; i < modules[graph - 1]; i++) {
            // Tested before the type byte is read. The second test after the step keeps at no
            // greater than size, so size - at further down cannot wrap.
            if (at >= size) return fxRefuse("a module runs past the end", static_cast<long>(at));
            const u8 type = d[at];
            if (type >= SNDFX_MODULETYPES) return fxRefuse("a module type above 9", static_cast<long>(at));
            at += filtermodsizetable[type];
            if (at > size) return fxRefuse("a module runs past the end", static_cast<long>(at));
        }
        conStart = at;
        if (static_cast<u64>(connections[graph - 1]) * SNDFX_CONNECTIONBYTES > size - at)
            return fxRefuse("a connection runs past the end", static_cast<long>(at));
        at += static_cast<u64>(connections[graph - 1]) * SNDFX_CONNECTIONBYTES;
    }

    const int count = static_cast<int>(modules[g - 1]);
    if (count > kFxMaxModules)
        return fxRefuse("more than 256 modules in the graph", static_cast<long>(modStart));
    const bool pairs = fxSplitterPairs(d);
    int source = -1;
    u64 rec = modStart;
    for (int i = 0; i < count; i++) {
        const u8 type = d[rec];
        const u8 map = d[rec + 1];
        const bool twoOutputs = pairs && type == SNDFXMOD_SPLITTER;
        // In a paired map, 0x42 means outputs 2 and 4, and each half is tested on its own. An
        // output of 0 is allowed and means none.
        if (twoOutputs ? ((map & 15) > SNDFX_MAXGRAPH || (map >> 4) > SNDFX_MAXGRAPH) : map > SNDFX_MAXGRAPH)
            return fxRefuse("an output map above 6", static_cast<long>(rec + 1));
        // The first source found becomes the graph's input.
        if (type == SNDFXMOD_SOURCE && source < 0) source = i;
        rec += filtermodsizetable[type];
    }
    if (source < 0) return fxRefuse("no source module in the graph", static_cast<long>(modStart));

    // Connections: indices and pins in range, each input fed once; then no cycle and no pull path
    // deeper than the limit (the pulls recurse).
    const u32 conCount = connections[g - 1];
    // A module has two input pins, so more connections than twice the modules must feed some pin
    // twice. Refusing here also limits the work of the loops below.
    if (conCount > 2u * static_cast<u32>(count))
        return fxRefuse("an input fed twice", static_cast<long>(conStart));
    u8 fed[kFxMaxModules] = {};
    s16 pending[kFxMaxModules] = {};
    for (u32 i = 0; i < conCount; i++) {
        const u8* c = d + conStart + static_cast<u64>(i) * SNDFX_CONNECTIONBYTES;
        const u32 from = load_be_u32(c), to = load_be_u32(c + 4);
        const u8 fromPin = c[8], toPin = c[9];
        const long where = static_cast<long>(conStart + static_cast<u64>(i) * SNDFX_CONNECTIONBYTES);
        if (from >= static_cast<u32>(count) || to >= static_cast<u32>(count))
            return fxRefuse("a connection names a module outside the graph", where);
        if (fromPin < 1 || fromPin > 2 || toPin < 1 || toPin > 2)
            return fxRefuse("a pin other than 1 or 2", where);
        // Pins 1 and 2 double as bits: after pin 1 is fed the mask is 1, pin 2 makes it 3, and a
        // second connection to either is refused. Outputs may feed several inputs.
        if (fed[to] & toPin) return fxRefuse("an input fed twice", where);
        fed[to] |= toPin;
        pending[to]++;
    }
    // Longest chains in topological order: a module's depth is one more than its deepest input.
    u8 depth[kFxMaxModules] = {};
    // A module enters the queue once, when its last open input is resolved, so one entry per
    // module is enough.
    s16 queue[kFxMaxModules];
    int head = 0, tail = 0;
    for (int i = 0; i < count; i++)
        if (pending[i] == 0) {
            depth[i] = 1;
            queue[tail++] = static_cast<s16>(i);
        }
    while (head < tail) {
        const int v = queue[head++];
        for (u32 i = 0; i < conCount; i++) {
            const u8* c = d + conStart + static_cast<u64>(i) * SNDFX_CONNECTIONBYTES;
            if (load_be_u32(c) != static_cast<u32>(v)) continue;
            const u32 to = load_be_u32(c + 4);
            // A module at depth 64 may end a chain but not feed another.
            if (depth[v] >= SNDFX_MAXDEPTH)
                return fxRefuse("a pull path deeper than 64 modules", static_cast<long>(conStart));
            depth[to] = std::max<u8>(depth[to], static_cast<u8>(depth[v] + 1));
            if (--pending[to] == 0) queue[tail++] = static_cast<s16>(to);
        }
    }
    // Modules on a cycle keep waiting for each other and never enter the queue, so the queue ends
    // up shorter than the module count.
    if (tail != count) return fxRefuse("the connections form a cycle", static_cast<long>(conStart));

    // Written only when every test has passed; on refusal the caller's layout is untouched.
    layout->graph = g;
    layout->modules = static_cast<u32>(modStart);
    layout->connections = static_cast<u32>(conStart);
    layout->modulecount = count;
    layout->connectioncount = static_cast<int>(conCount);
    layout->source = source;
    return 0;
}

// --- building and tear-down -----------------------------------------------------------------------

namespace {

// Creates module `type`'s filter in `state` and sets it up from the record's parameters.
void fxCreateModule(SFILTERHEADER* state, const u8* record, int rate) {
    // Rates and the parameters scaled alongside them are passed in units of 1/256, so a rate of
    // 32000 becomes 8192000. Parameters passed without the factor go in as stored.
    const s32 R = rate * 256;
    const u8 type = record[0];
    // Parameters are read only when a case asks for them. A 4-byte record holds just the first,
    // and reading B or C there would take bytes of the next record.
    auto A = [&] { return fxParam(record, 0); };
    auto B = [&] { return fxParam(record, 1); };
    auto C = [&] { return fxParam(record, 2); };
    switch (type) {
    case SNDFXMOD_SOURCE:
        SFILTER_createSOURCE(static_cast<SRCSTATE*>(state));
        break;
    case SNDFXMOD_LOWPASSRC: {
        SFILTER_createLPFRC(static_cast<LPFRCSTATE*>(state));
        const s32 w[3] = {B() * 256, R, C()};
        SFILTER_modifyLPFRC(static_cast<LPFRCSTATE*>(state), w);
        break;
    }
    case SNDFXMOD_LOWPASSFIR: {
        SFILTER_createLPFFIR8(static_cast<LPFSTATE*>(state));
        const s32 w[2] = {A() * 256, R};
        SFILTER_modifyLPFFIR8(static_cast<LPFSTATE*>(state), w);
        break;
    }
    case SNDFXMOD_HIGHPASSFIR: {
        SFILTER_createHPFFIR8(static_cast<HPFSTATE*>(state));
        const s32 w[2] = {A() * 256, R};
        SFILTER_modifyHPFFIR8(static_cast<HPFSTATE*>(state), w);
        break;
    }
    case SNDFXMOD_BANDPASSFIR: {
        SFILTER_createBPFFIR8(static_cast<BPFSTATE*>(state));
        // The rate comes last here, whereas the other filters that take one expect it second.
        const s32 w[3] = {B() * 256, C() * 256, R};
        SFILTER_modifyBPFFIR8(static_cast<BPFSTATE*>(state), w);
        break;
    }
    case SNDFXMOD_RESONATOR: {
        SFILTER_createRESON(static_cast<RESONSTATE*>(state));
        const s32 w[4] = {A() * 256, R, B() * 256, C()};
        SFILTER_modifyRESON(static_cast<RESONSTATE*>(state), w);
        break;
    }
    case SNDFXMOD_AMPLIFIER: {
        SFILTER_createAMPLF(static_cast<AMPLFSTATE*>(state));
        const s32 w[1] = {A()};
        SFILTER_modifyAMPLF(static_cast<AMPLFSTATE*>(state), w);
        break;
    }
    case SNDFXMOD_ECHO: {
        SFILTER_createECHO(static_cast<ECHOSTATE*>(state));
        const s32 w[3] = {A(), R, B() * 256};
        SFILTER_modifyECHO(static_cast<ECHOSTATE*>(state), w);
        break;
    }
    case SNDFXMOD_MIXER:
        SFILTER_createMIX(static_cast<MIXERSTATE*>(state));
        break;
    // Only the splitter is left for this case, because SNDMIXI_checkfx refuses types above 9.
    default:
        SFILTER_createSPLIT(static_cast<SPLITSTATE*>(state));
        break;
    }
}

} // namespace

// Expects a layout that SNDMIXI_checkfx made from the same definition, since the records are
// walked here without bounds tests. On failure everything already built is torn down again.
int SNDMIXI_initfx(int rate, const void* definition, const SNDFXLAYOUT& layout) {
    const u8* d = static_cast<const u8*>(definition);
    const int m = sndmix.numoutputs;
    std::memcpy(sndfxgraph.filehead, d, SNDFX_HEADERBYTES);
    sndfxgraph.validstructoutputs = layout.graph;
    sndfxgraph.lastoutputchannels = layout.graph;
    // These point into the caller's definition, which therefore has to stay in memory as long as
    // they are used; only the header is copied.
    sndfxgraph.modlist = d + layout.modules;
    sndfxgraph.conlist = d + layout.connections;
    sndfxgraph.modcount = 0;
    sndfxgraph.FXfilterindex = layout.source;
    // Seven entries, so that mixer outputs 1 to 6 index it directly and entry 0 stays unused.
    sndfxgraph.phead = static_cast<SFILTERHEADER**>(SNDI_New(7 * sizeof(SFILTERHEADER*)));
    sndfxgraph.pfilterlist = static_cast<SFILTERHEADER**>(
        SNDI_New(static_cast<unsigned>(layout.modulecount) * sizeof(SFILTERHEADER*)));
    if (sndfxgraph.phead == nullptr || sndfxgraph.pfilterlist == nullptr) {
        OSReport(
            "MIX_initreverb: no room for the effects graph's tables in the audio heap; bus A stays dry\n");
        SNDMIXI_restorefx2();
        return SND_ERR_NOMEMORY;
    }
    const bool pairs = fxSplitterPairs(d);
    const u8* record = sndfxgraph.modlist;
    for (int i = 0; i < layout.modulecount; i++) {
        const u8 type = record[0];
        auto* f = static_cast<SFILTERHEADER*>(SNDI_New(filtersizetable[type]));
        if (f == nullptr) {
            OSReport(
                "MIX_initreverb: no room for module %d of the effects graph in the audio heap; bus A stays "
                "dry\n",
                i);
            SNDMIXI_restorefx2();
            return SND_ERR_NOMEMORY;
        }
        fxCreateModule(f, record, rate);
        sndfxgraph.pfilterlist[i] = f;
        // Raised only once the module is created and listed, so a failure on the next one makes
        // SNDMIXI_restorefx2 release exactly those that exist.
        sndfxgraph.modcount = i + 1;
        const u8 map = record[1];
        const bool twoOutputs = pairs && type == SNDFXMOD_SPLITTER;
        const int w1 = twoOutputs ? (map & 15) : map;
        const int w2 = twoOutputs ? (map >> 4) : 0;
        for (int w : {w1, w2}) {
            const int out = w != 0 ? remap(layout.graph, m, w) : 0;
            // When two modules claim the same output, the later record wins.
            if (out > 0) sndfxgraph.phead[out] = f;
        }
        record += filtermodsizetable[type];
    }
    // Done after all modules exist, because a connection may name a module that comes later in the
    // list.
    for (int i = 0; i < layout.connectioncount; i++) {
        const u8* c = sndfxgraph.conlist + static_cast<size_t>(i) * SNDFX_CONNECTIONBYTES;
        SFILTER_connect(sndfxgraph.pfilterlist[load_be_u32(c)], sndfxgraph.pfilterlist[load_be_u32(c + 4)],
                        c[8], c[9]);
    }
    // The graph starts from silence instead of whatever the wet buffer still held.
    std::memset(sndfx, 0, sizeof sndfx);
    sndfxgraph.SNDMIXfxv2inited = 1;
    return 0;
}

// Copes with a half-built graph and with none at all: each table is tested for null, and the
// pointers are cleared, so a second call does nothing more to the heap.
void SNDMIXI_restorefx2() {
    if (sndfxgraph.pfilterlist) {
        for (int i = 0; i < sndfxgraph.modcount; i++) {
            SFILTERHEADER* f = sndfxgraph.pfilterlist[i];
            if (f == nullptr) continue;
            // The filter's own clean-up needs its state, so it runs before that memory is deleted.
            if (f->restore) f->restore(f);
            SNDI_Delete(f);
        }
        SNDI_Delete(sndfxgraph.pfilterlist);
    }
    if (sndfxgraph.phead) {
        std::memset(sndfxgraph.phead, 0, 7 * sizeof(SFILTERHEADER*));
        SNDI_Delete(sndfxgraph.phead);
    }
    sndfxgraph.pfilterlist = nullptr;
    sndfxgraph.phead = nullptr;
    sndfxgraph.modlist = nullptr;
    sndfxgraph.conlist = nullptr;
    sndfxgraph.modcount = 0;
    sndfxgraph.validstructoutputs = 0;
    sndfxgraph.SNDMIXfxv2inited = 0;
    std::memset(sndfx, 0, sizeof sndfx);
}

// Forgets the graph without freeing it or running the filters' clean-up. Use SNDMIXI_restorefx2
// while the graph's memory is still to be given back.
void SNDMIXI_hostresetfx() {
    sndfxgraph = SNDFXGRAPHSTATE{};
}

// --- the effects stage ----------------------------------------------------------------------------

void SNDMIXI_modlapifxadd(int frames, int) {
    const int g = sndfxgraph.validstructoutputs;
    const int m = sndmix.numoutputs;
    if (sndfxgraph.SNDMIXfxv2inited && g > 0 && sndfxgraph.modcount > 0) {
        // Every pull ends at this source, so it must be handed the wet buffer before any module is
        // processed.
        SFILTER_initSOURCE(static_cast<SRCSTATE*>(sndfxgraph.pfilterlist[sndfxgraph.FXfilterindex]), sndfx,
                           SNDMIX_SLICEFRAMES);
        bool done[SNDMIX_MAXOUTPUTS] = {};
        for (int c = 0; c < m; c++) {
            SFILTERHEADER* f = sndfxgraph.phead[c + 1];
            // An output is passed over when a copy has already filled it or when no module feeds
            // it.
            if (done[c] || f == nullptr) continue;
            // The module fetches its inputs through its connections, and the result is left in
            // work[1], which the mixing below reads. A return of 0 or less means nothing to mix,
            // so the copies are skipped too.
            const int r = f->process(f, frames, sndmix.work[0], sndmix.work[1], c + 1);
            done[c] = true;
            if (r <= 0) continue;
            sndmix.mixc(frames, sndmix.work[1], sndmix.mix[c], 1.0f);
            // The same result is mixed onto the copy targets, so one process call serves them all.
            // With a graph of 2 on 4 outputs, output 0 also fills output 1, which the outer loop
            // then skips.
            for (const s8* t = SNDMIXI_tablecopyto(g, m, c); *t >= 0; t++) {
                if (*t >= m) continue;
                sndmix.mixc(frames, sndmix.work[1], sndmix.mix[*t], 1.0f);
                done[*t] = true;
            }
        }
    }
    // Runs even without a graph, so sends do not pile up from slice to slice. The clamp keeps the
    // clear within one slice.
    std::memset(sndfx, 0, sizeof(float) * static_cast<size_t>(std::clamp(frames, 0, SNDMIX_SLICEFRAMES)));
}

// --- the mixer's entry points -----------------------------------------------------------------------

void MIX_initreverb(int rate, void* definition, int bytes) {
    SNDSYS_entercritical();
    // The stage is unhooked before the old graph is freed, and the critical section covers the
    // whole exchange.
    sndmix.fxstage = nullptr;
    sndmix.wetenabled = 0;
    SNDMIXI_restorefx2();
    SNDFXLAYOUT layout{};
    // The order matters: nothing is built from a definition that failed the check. If any step
    // fails, the hook stays null and the wet path off, so the sound plays dry.
    if (sndmix.created && SNDMIXI_checkfx(definition, bytes, sndmix.numoutputs, &layout) == 0 &&
        SNDMIXI_initfx(rate, definition, layout) == 0) {
        sndmix.fxstage = SNDMIXI_modlapifxadd;
        sndmix.wetenabled = 1;
    }
    SNDSYS_leavecritical();
}

// Goes in the same order as the start of MIX_initreverb, unhooking the stage before its graph is
// freed.
void MIX_restorereverb() {
    SNDSYS_entercritical();
    sndmix.fxstage = nullptr;
    SNDMIXI_restorefx2();
    sndmix.wetenabled = 0;
    SNDSYS_leavecritical();
}

// Hands out the live buffer, not a copy. What is written there counts for one slice, because the
// effects stage clears it after use.
float* MIX_getwetbuffer() {
    return sndfx;
}
