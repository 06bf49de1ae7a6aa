// The platform layer under the library core (placeholder until the platform driver is built):
// real capabilities, defaults, clamps and voice ranges; start-up and shut-down succeed; stopping a
// slot frees its channels; the other calls are recorded.
#include "lib/audio/sndplatform.h"
#include "lib/audio/sndplatform_host.h"
#include "lib/audio/sndpatch.h"
#include "lib/audio/sndvoice.h"

#include <algorithm>

namespace {

// Stands in for a sound driver without making sound: calls from the library are noted in a log,
// and the answers come from fixed values or from one HostState that the sndplatform_host functions
// change. Caps must be filled before the output is set, since the speaker clamp reads them. The
// voice count computed there then bounds the software voice range and the channel check at stop.
constexpr u16 kOutputRate = 32000;
constexpr u32 kAramBase = 0; // where the audio memory's usable part starts (placeholder)
constexpr u32 kAramEnd = 0x800000;

// The initial values refuse nothing: mode 0 means no render mode is turned down, and an init
// result of 0 is success.
struct HostState {
    std::vector<sndplatform_host::Call> calls;
    int maxSpeakers = 4;
    int initResult = 0;
    int refusedMode = 0;
    int curFrame = 0;
    bool refusePacketChannels = false;
};

// Built on first use, so a call made during static initialization elsewhere still finds a
// constructed state.
HostState& host() {
    static HostState state;
    return state;
}

} // namespace

namespace sndplatform_host {

// Past 4096 entries further calls are silently left out, so a long run must clear the log for its
// counts to stay exact.
void record(const char* op, int slot, int value) {
    auto& calls = host().calls;
    if (calls.size() < 4096) calls.push_back({op, slot, value});
}

const std::vector<Call>& calls() {
    return host().calls;
}

// A slot of -2 matches every slot. It cannot be -1, which calls without a voice record as their
// slot.
int count(const char* op, int slot) {
    return static_cast<int>(std::count_if(host().calls.begin(), host().calls.end(), [&](const Call& c) {
        return c.op == op && (slot == -2 || c.slot == slot);
    }));
}

void clear() {
    host().calls.clear();
}

// Takes effect at the next SNDPLATFORM_outputcaps, which copies it into the caps.
void set_max_speakers(int speakers) {
    host().maxSpeakers = speakers;
}

void set_init_result(int result) {
    host().initResult = result;
}

void set_refused_render_mode(int mode) {
    host().refusedMode = mode;
}

void set_cur_frame(int frame) {
    host().curFrame = frame;
}

void set_refuse_packet_channels(bool refuse) {
    host().refusePacketChannels = refuse;
}

// Drops the log and puts every setting back to its initial value, unlike clear, which empties the
// log alone.
void reset() {
    host() = HostState{};
}

} // namespace sndplatform_host

int SNDPLATFORM_outputcaps() {
    SNDOUTPUTCAPS& caps = sndgs.opts.caps;
    caps = SNDOUTPUTCAPS{};
    caps.outputrates[0] = kOutputRate;
    caps.outputrates[1] = kOutputRate;
    caps.minspeakers = 1;
    caps.maxspeakers = static_cast<u8>(host().maxSpeakers);
    caps.maxswvoices = 32;
    caps.maxdspvoices = 48;
    caps.numhwvoices = 48;
    caps.numpktchannels = 8;
    caps.numrendermodes = 2;
    // The order is the order of preference: SNDI_validrendermodeflags walks the copied table from
    // the front, so 0x220 is offered before 0x024.
    caps.rendermodes[0] = 0x220;
    caps.rendermodes[1] = 0x024;
    const s16 angles[SND_MAXSPEAKERS][SND_MAXSPEAKERS] = {
        {0, 0, 0, 0},
        {16384, -16384, 0, 0},
        {16384, -32768, -16384, 0},
        {8192, 24576, -24576, -8192},
    };
    std::copy(&angles[0][0], &angles[0][0] + 16, &caps.speakerangles[0][0]);
    caps.memstart = kAramBase + 256;
    // The first 256 bytes are left out of the usable range: 0x800000 - 256 gives 8388352 bytes.
    caps.memsize = kAramEnd - caps.memstart;

    SNDSYSSETTINGS& s = sndgs.opts.settings;
    s.outputrate = kOutputRate;
    s.numswvoices = 8;
    s.numdspvoices = 48;
    s.numpktchannels = 8;
    s.numspeakers = 2;
    s.usearam = 1;
    s.numrendermodes = caps.numrendermodes;
    std::copy(std::begin(caps.rendermodes), std::end(caps.rendermodes), s.rendermodes);
    s.aramstart = caps.memstart;
    s.aramsize = static_cast<s32>(caps.memsize);
    sndplatform_host::record("outputcaps");
    return 0;
}

int SNDPLATFORM_outputset() {
    // Once the library is running, the applied settings win and edits made since are undone. Voice
    // slots are already laid out by then.
    if (sndgs.inited) sndgs.opts.settings = sndgs.applied;
    SNDSYSSETTINGS copy = sndgs.opts.settings;
    const SNDOUTPUTCAPS& caps = sndgs.opts.caps;
    copy.outputrate = kOutputRate;
    copy.numspeakers = std::clamp(copy.numspeakers, caps.minspeakers, caps.maxspeakers);
    copy.numswvoices = std::min<u8>(copy.numswvoices, 32);
    copy.numdspvoices = std::min<u8>(copy.numdspvoices, 48);
    copy.numpktchannels = std::min<u8>(copy.numpktchannels, 32);
    if (!sndgs.inited) {
        // Default settings give 8 + 48 = 56 voices. The clamped counts are stored with the total,
        // so the ranges in SNDPLATFORM_getvoicerange agree with it.
        sndgs.numvoices = static_cast<u16>(copy.numswvoices + copy.numdspvoices);
        sndgs.opts.settings = copy;
    }
    sndplatform_host::record("outputset");
    return 0;
}

int SNDPLATFORM_init() {
    sndplatform_host::record("init");
    return host().initResult;
}

int SNDPLATFORM_restore() {
    sndplatform_host::record("restore");
    return 0;
}

// DSP voices come first and software voices follow: 0 to 47 and 48 to 55 by default, with end
// exclusive. Other flags leave both outputs untouched, so the caller must preset them.
void SNDPLATFORM_getvoicerange(int flags, int* first, int* end) {
    if (flags == SND_RENDER_DSP) {
        *first = 0;
        *end = sndgs.opts.settings.numdspvoices;
    } else if (flags == SND_RENDER_SOFTWARE) {
        *first = sndgs.opts.settings.numdspvoices;
        *end = sndgs.numvoices;
    }
}

int SNDPLATFORM_outputlatency() {
    return SND_ERR_NOTSUPPORTED;
}

int SNDPLATFORM_setvol(int slot) {
    sndplatform_host::record("setvol", slot);
    return 0;
}

int SNDPLATFORM_setpitch(int slot) {
    sndplatform_host::record("setpitch", slot, sndgs.chanpub[slot].pitchsent);
    return 0;
}

void SNDPLATFORM_set3dpos(int slot) {
    sndplatform_host::record("set3dpos", slot, sndgs.chanpub[slot].azimuth);
}

int SNDPLATFORM_stop(int slot) {
    sndplatform_host::record("stop", slot);
    // The channel list may hold unused or out-of-range entries, which are skipped. If the slot is
    // not in its own list it is freed separately, so it is released either way.
    const CHANPUB& c = sndgs.chanpub[slot];
    bool any = false;
    for (s16 ch : c.chan) {
        if (ch < 0 || ch >= sndgs.numvoices) continue;
        SNDVOICEI_free(ch);
        any = any || ch == slot;
    }
    if (!any) SNDVOICEI_free(slot);
    return 0;
}

int SNDPLATFORM_filteradd(int slot, SNDFILTERDEF*) {
    sndplatform_host::record("filteradd", slot);
    return 0;
}

void iSNDserve() {
    sndplatform_host::record("serve");
}

int SNDPLATFORM_asyncresolvetimbre(SNDIPATCHHEADER*, char*, int* firstoffset) {
    sndplatform_host::record("asyncresolvetimbre", -1, firstoffset ? *firstoffset : 0);
    return 0;
}

int SNDPLATFORM_playtimbre(SNDIPATCHHEADER*, void*, int slot, int timemult, int, int, int) {
    sndplatform_host::record("playtimbre", slot, timemult);
    const int refused = host().refusedMode;
    // A refusal leaves the allocated channels to the caller, which frees them and tries its next
    // render mode. The comparison is with the mode after masking by the patch's flags.
    return refused != 0 && sndgs.chanpub[slot].rendermode == refused ? SND_ERR_NOVOICE : 0;
}

int SNDPLATFORM_getcurframe(int slot) {
    sndplatform_host::record("getcurframe", slot);
    return host().curFrame;
}

int SNDPLATFORM_packetoverhead() {
    return 9700;
}

int SNDPLATFORM_packetplaycreate(int pktchan, void*) {
    sndplatform_host::record("packetplaycreate", -1, pktchan);
    // A refusal here reaches the caller of SNDPKTPLAY_create as SND_ERR_NOMEMORY.
    return host().refusePacketChannels ? SND_ERR_NOVOICE : 0;
}

int SNDPLATFORM_packetplay(int pktchan, int slot, int, int, int, int, SNDSAMPLEFORMAT*, SNDSAMPLEATTR*) {
    sndplatform_host::record("packetplay", slot, pktchan);
    const int refused = host().refusedMode;
    return refused != 0 && sndgs.chanpub[slot].rendermode == refused ? SND_ERR_NOVOICE : 0;
}

int SNDPLATFORM_packetplaydestroy(int pktchan) {
    sndplatform_host::record("packetplaydestroy", -1, pktchan);
    return 0;
}
