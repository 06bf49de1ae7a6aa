// Music maps, projects and tracks: registration with its checks, track creation and destruction,
// the busy marker and project selection.
#include "lib/audio/trwd.h"
#include "lib/audio/trwd_private.h"
#include "lib/audio/trwdx.h"
#include "platform/bytes.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

TRWDPROJECT trwdprojects[TRWD_MAXPROJECTS];
TRWDSTATE trwd = {0, 0, 100, ' ', 0, {0}, nullptr, nullptr};

namespace trwd_map_detail {

// Null selects the console glue TRWDX_glue, so the library works without any call to TRWD_setglue.
const TRWDGLUE* s_glue = nullptr;

// The map's checks: every offset, count and index the engine follows.
struct MapView {
    const u8* m;
    u32 size;
    // The order of the two tests keeps the subtraction from wrapping: size - at is only formed
    // once at <= size holds. With size 100, 8 bytes at 96 fail because only 4 remain.
    bool has(u64 at, u64 bytes) const { return at <= size && bytes <= size - at; }
    s32 s32at(u32 at) const { return s32(load_be_u32(m + at)); }
};

// Walks the map once to locate its tables and again to check the indices in it. The output is
// written only after the last check, so a refused map leaves it untouched. It fills in neither the
// key nor the map pointer; the caller does that.
bool checkmap(const u8* m, u32 size, TRWDPROJECT* out) {
    MapView v{m, size};
    if (!v.has(0, TRWD_MAPHEADER)) return false;
    const u8 T = m[13], S = m[14], E = m[15], A = m[16], k = m[17];
    const u16 N = load_be_u16(m + 18);
    // At least one node is required because the tables behind the nodes are located from the last
    // node's record.
    if (T > TRWD_MAXTRACKS || N == 0 || !v.has(TRWD_MAPHEADER, 2u * N)) return false;
    // Node records.
    u64 tables = 0;
    for (u32 n = 0; n < N; n++) {
        const s16 word = s16(load_be_u16(m + TRWD_MAPHEADER + 2 * n));
        if (word < 0) return false;
        // Node words count units of 4 bytes: word 10 places the record at byte 40. Negative words
        // were refused above, which lets trwdmap::node repeat this conversion without a test.
        const u32 at = u32(word) * 4;
        // A record is 12 bytes plus 4 for each branch, and the branch count is its byte 11. The
        // fixed part must be proven inside the map before that count is read, so the two tests
        // cannot be swapped. A count of 3 makes 24 bytes.
        if (!v.has(at, 12) || !v.has(at, 12 + 4u * m[at + 11])) return false;
        // The tables begin behind the record of the highest-numbered node, wherever the other
        // records lie.
        if (n == u32(N) - 1) tables = u64(at) + 12 + 4u * m[at + 11];
    }
    const u64 eventstates = tables;
    // One byte per combination of track, state and event, padded to a multiple of 4: 2 tracks, 3
    // states and 5 events need 30 bytes and take 32.
    const u64 statebytes = (u64(T) * S * E + 3) & ~u64(3);
    const u64 actions = eventstates + statebytes;
    const u64 routes = actions + 4u * A;
    if (!v.has(eventstates, statebytes + 4u * A)) return false;
    // The map stores no route count, so every word from here to the end of the map counts as a
    // possible entry. This is an upper bound that keeps reads inside the map, not the number of
    // real routes.
    const u32 routecount = routes <= size ? u32((size - routes) / 4) : 0;
    if (k >= routecount) return false;
    // Entry k of the route table holds the word offset of the track table. The sample table
    // follows that table's T words and is taken to run to the end of the map, 8 bytes a sample.
    const s32 trackword = v.s32at(u32(routes) + 4u * k);
    if (trackword < 0 || !v.has(u64(trackword) * 4, 4u * T)) return false;
    const u64 samples = u64(trackword) * 4 + 4u * T;
    const u32 samplecount = u32((size - samples) / 8);
    // Route lists named by nodes: both bounds inside the map, in order, their entries naming nodes.
    auto routeok = [&](u32 r) {
        // Route r runs from entry r - 1 up to entry r, which leaves 0 free to mean no route.
        // Entries 50 and 53 give three words, at bytes 200 to 211.
        if (r == 0) return true;
        if (r >= routecount) return false;
        const s32 a = v.s32at(u32(routes) + 4 * (r - 1)), b = v.s32at(u32(routes) + 4 * r);
        if (a < 0 || b < a || !v.has(u64(a) * 4, (u64(b) - u64(a)) * 4)) return false;
        for (s32 w = a; w < b; w++) {
            const s16 to = s16(load_be_u32(m + u32(w) * 4) & 0xffff);
            // Only numbers at or above the node count are refused. A negative one passes, and
            // trwdmap::node answers it with null.
            if (to >= s32(N)) return false;
        }
        return true;
    };
    // This needs a second pass over the nodes: the sample and route limits are known only after
    // the first pass has located the tables.
    for (u32 n = 0; n < N; n++) {
        const u8* r = m + u32(s16(load_be_u16(m + TRWD_MAPHEADER + 2 * n))) * 4;
        const s16 sample = s16(load_be_u16(r));
        if (r[2] >= T || (r[3] & 0x7f) >= S) return false;
        // Samples are numbered from 1, so a number equal to samplecount is still valid, and zero
        // or less means no sample.
        if (sample > 0 && u32(sample) > samplecount) return false;
        if (!routeok(r[10])) return false;
        for (u32 b = 0; b < r[11]; b++)
            if (s16(load_be_u16(r + 12 + 4 * b + 2)) >= s32(N)) return false;
    }
    // trwdmap::action uses these bytes as indices into the action words without testing them, so
    // each has to be below A here.
    for (u64 i = 0; i < u64(T) * S * E; i++)
        if (m[eventstates + i] >= A) return false;
    for (u32 a = 0; a < A; a++)
        if (s16(load_be_u16(m + actions + 4 * a + 2)) >= s32(N)) return false;
    out->eventstates = u32(eventstates);
    out->actions = u32(actions);
    out->routes = u32(routes);
    out->tracktable = u32(trackword) * 4;
    out->samples = u32(samples);
    out->samplecount = samplecount;
    out->routecount = routecount;
    out->voice = m[12];
    out->tracks = T;
    out->states = S;
    out->events = E;
    out->actionwords = A;
    out->nodes = N;
    return true;
}

// Gives the position of the lowest set bit among the top four, or 4 when none is set: 0x20000000
// gives 1.
int instanceof(u32 key) {
    for (int i = 0; i < 4; i++)
        if (key & (0x10000000u << i)) return i;
    return 4;
}

} // namespace trwd_map_detail

using namespace trwd_map_detail;

const TRWDGLUE& TRWDI_glue() { return s_glue ? *s_glue : TRWDX_glue; }
void TRWD_setglue(const TRWDGLUE* glue) { s_glue = glue; }

// Does not wait: if the marker is anything but 0 it fails at once. The acquire order pairs with
// the release store in TRWDI_release, so a new holder sees what the last one wrote.
bool TRWDI_take() {
    int idle = 0;
    return trwd.busy.compare_exchange_strong(idle, -1, std::memory_order_acquire);
}

void TRWDI_release() {
    // Cleared while the marker is still held; after the store below another caller may already
    // have set its own current project.
    trwd.current = nullptr;
    trwd.busy.store(0, std::memory_order_release);
}

// The handle must share at least one bit with the key in each of its top two hex digits. Several
// projects can match one handle, and -1 matches every registered project.
bool TRWDI_matches(const TRWDPROJECT& p, u32 handle) {
    return p.map && (p.key & handle & 0xf0000000u) && (p.key & handle & 0x0f000000u);
}

// ---- map views ------------------------------------------------------------------------------

const u8* trwdmap::node(const TRWDPROJECT* p, int n) {
    // checkmap has proven every record to lie inside the map, so a node number in range needs no
    // further test. A project without a map has no nodes to give.
    if (!p->map || n < 0 || n >= p->nodes) return nullptr;
    return p->map + u32(s16(load_be_u16(p->map + TRWD_MAPHEADER + 2 * n))) * 4;
}

int trwdmap::sample(const TRWDPROJECT* p, int n) {
    const u8* r = node(p, n);
    return r ? s16(load_be_u16(r)) : 0;
}

int trwdmap::samplestart(const TRWDPROJECT* p, int n) {
    const int s = sample(p, n);
    // Sample 3 is read 16 bytes into the table, as numbering starts at 1.
    return s > 0 ? s32(load_be_u32(p->map + p->samples + 8 * (s - 1))) : 0;
}

int trwdmap::samplelength(const TRWDPROJECT* p, int n) {
    const int s = sample(p, n);
    if (s <= 0) return 0;
    // Lengths beyond about two hours are taken as that, so that sums of them stay in range.
    const s32 length = s32(load_be_u32(p->map + p->samples + 8 * (s - 1) + 4));
    return length < 0 ? 0 : length > TRWD_MAXLENGTH ? TRWD_MAXLENGTH : length;
}

int trwdmap::beats(const TRWDPROJECT* p, int n) {
    const u8* r = node(p, n);
    const int b = r ? r[4] * r[5] : 0;
    return b > 0 ? b : 1; // a segment without bars or beats is one beat
}

TRWDACTION trwdmap::action(const TRWDPROJECT* p, int event, int track, int state) {
    // A track, event or state the map does not describe keeps everything as it is.
    if (event < 0 || event >= p->events || track < 0 || track >= p->tracks || state < 0 || state >= p->states)
        return TRWDACTION{0x80, 0, -1};
    // States vary fastest, then events, then tracks. With 3 states and 5 events, track 1, event 2,
    // state 1 is byte 3 * (2 + 1 * 5) + 1 = 22. That byte picks one of the 4-byte action words.
    const u32 at = p->eventstates + u32(p->states * (event + track * p->events) + state);
    const u8* a = p->map + p->actions + 4u * p->map[at];
    return TRWDACTION{a[0], a[1], s16(load_be_u16(a + 2))};
}

// The requests lie in the same block as the track, right behind its fixed part, so they live and
// move with the memory the caller gave to TRWD_createtrackfrombuf.
TRWDREQUEST* TRWDI_ring(TRWDTRACK* t) {
    return reinterpret_cast<TRWDREQUEST*>(reinterpret_cast<u8*>(t) + TRWD_TRACKBYTES);
}

// ---- projects -------------------------------------------------------------------------------

void TRWDI_init() {
    if (trwd.busy.load(std::memory_order_acquire) != 0) return;
    for (TRWDPROJECT& p : trwdprojects) {
        p.map = nullptr;
        for (TRWDTRACK*& t : p.track)
            t = nullptr;
    }
    trwd.initialised = 1;
    trwd.paused = 0;
    trwd.current = nullptr;
}

// With -1 this tries to take the marker and returns its value afterwards. With the slot of a
// registered project it makes that project current and puts its key in the marker. Any other slot
// frees the marker and returns 0, leaving trwd.current as it was.
int TRWDI_switchproject(int slot) {
    if (slot == -1) {
        int idle = 0;
        trwd.busy.compare_exchange_strong(idle, -1, std::memory_order_acquire);
        return trwd.busy.load(std::memory_order_relaxed);
    }
    if (slot >= 0 && slot < TRWD_MAXPROJECTS && trwdprojects[slot].map) {
        trwd.current = &trwdprojects[slot];
        // A registered key is never 0, so the marker still reads as held while it names the
        // project.
        trwd.busy.store(int(trwdprojects[slot].key), std::memory_order_relaxed);
        return int(trwdprojects[slot].key);
    }
    trwd.busy.store(0, std::memory_order_release);
    return 0;
}

// Wants the exact key, without track bits, unlike TRWDI_matches. When no project has it, the
// current project stays unchanged.
TRWDPROJECT* TRWDI_switchvoice(u32 key) {
    for (TRWDPROJECT& p : trwdprojects)
        if (p.map && p.key == key) return trwd.current = &p;
    return nullptr;
}

TRWDTRACK* TRWDI_gettrackptr(int handle) {
    for (TRWDPROJECT& p : trwdprojects) {
        if (!TRWDI_matches(p, u32(handle))) continue;
        const u32 bits = u32(handle) & 0x00ffffffu;
        // __builtin_ctz is undefined for 0, so a handle without track bits must leave here. With
        // several bits the lowest wins: 6 gives track 1.
        if (bits == 0) return nullptr;
        return p.track[__builtin_ctz(bits)];
    }
    return nullptr;
}

int TRWDI_numtracks(u32 voiceMask) {
    int n = 0;
    for (int s = 0; s < TRWD_MAXPROJECTS; s++) {
        // Bit 24 + s selects position s in trwdprojects, so 0x02000000 counts the tracks of the
        // second entry only.
        if (!(voiceMask & (0x01000000u << s))) continue;
        for (TRWDTRACK* t : trwdprojects[s].track)
            n += t != nullptr;
    }
    return n;
}

// Insertion sort by signed key, so keys with the top bit set come first and free entries, with key
// 0, precede the positive ones. Whole entries are swapped: a pointer or reference taken before may
// name another project afterwards.
void TRWDI_sortprojects() {
    for (int i = 1; i < TRWD_MAXPROJECTS; i++)
        for (int j = i; j > 0 && s32(trwdprojects[j].key) < s32(trwdprojects[j - 1].key); j--)
            std::swap(trwdprojects[j], trwdprojects[j - 1]);
}

// Keeps the pointer and does not copy the map, so the caller's memory must stay valid until the
// project's last track is destroyed. Success returns the voice number from the map, not the key.
int TRWD_addmapfile(const void* map, int size) {
    if (!trwd.initialised) TRWDI_init();
    if (!TRWDI_take()) return TRWD_ERR_BUSY;
    const u8* m = static_cast<const u8*>(map);
    int result = TRWD_ERR_REFUSED;
    TRWDPROJECT proj{};
    // The size is tested before any header byte is read. A voice below 4 keeps its key bit within
    // 0x0f000000.
    if (m && size >= TRWD_MAPHEADER && std::memcmp(m, "TWDx", 4) == 0 && (load_be_u32(m + 4) >> 16) == TRWD_VERSION &&
        m[12] < 4 && checkmap(m, u32(size), &proj)) {
        int same = 0, free = -1;
        for (int s = 0; s < TRWD_MAXPROJECTS; s++) {
            if (trwdprojects[s].map && trwdprojects[s].voice == proj.voice) same++;
            if (!trwdprojects[s].map && free < 0) free = s;
        }
        if (free >= 0 && same < 4) {
            TRWDPROJECT& p = trwdprojects[free];
            p = proj;
            // The upper digit comes from how many maps already use the voice, the lower one from
            // the voice itself: a second map for voice 2 gets 0x24000000.
            p.key = (0x10000000u << same) | (0x01000000u << proj.voice);
            p.map = m;
            p.mapsize = u32(size);
            TRWDI_switchvoice(p.key);
            p.master = -1;
            p.masterlatency = 0;
            p.taskperiod = 50;
            p.timerperiod = 10;
            p.crossfade = 1000;
            p.control = 0;
            p.queue[0].pending = 0;
            p.queue[1].pending = 0;
            result = proj.voice;
        }
    }
    TRWDI_release();
    return result;
}

// ---- tracks ---------------------------------------------------------------------------------

int TRWD_overheadtrack(int depth, int packets) {
    // Rounds down to a multiple of 16 and then adds 16, so sums of 96 and 100 both give 112.
    return ((TRWDI_glue().overheadtrack(depth, packets) + TRWD_TRACKBYTES + 16 * depth) & ~15) + 16;
}

// Writes exactly eight characters and a terminator: the instance digit, then letters of the base
// name up to the first non-letter, then spaces. For key 0x21000000, "music/boss1.mus" becomes
// "2boss" and three spaces.
void TRWDI_shortname(char* out, const char* file, u32 key) {
    const char* base = file ? file : "";
    for (const char* c = base; *c; c++)
        if (*c == '/' || *c == ':' || *c == '\\') base = c + 1;
    char text[160];
    std::snprintf(text, sizeof text, "%x%s", instanceof(key) + 1, base);
    bool letters = true;
    for (int i = 0; i < 8; i++) {
        if (i >= 1 && (text[i] == 0 || !std::isalpha(static_cast<unsigned char>(text[i])))) letters = false;
        out[i] = i == 0 || letters ? text[i] : ' ';
    }
    out[8] = 0;
}

int TRWD_createtrack(int key, int index, const char* file, int latency, SNDPLAYOPTS* opts, int depth, int packets,
                     void* memory, int size) {
    return TRWD_createtrackfrombuf(key, index, file, latency, opts, depth, packets, memory, size, nullptr);
}

// Builds the track inside the caller's block: the record, its request ring, and the rest for the
// glue. Nothing is allocated here, and TRWD_destroy hands the block back. The result is a handle
// or an error code.
int TRWD_createtrackfrombuf(int key, int index, const char* file, int latency, SNDPLAYOPTS* opts, int depth,
                            int packets, void* memory, int size, void* image) {
    if (!trwd.initialised || !TRWDI_take()) return TRWD_ERR_BUSY;
    TRWDPROJECT* p = TRWDI_switchvoice(u32(key));
    // The library's own share of the block, rounded as in TRWD_overheadtrack but without the
    // glue's part. A negative depth counts as 0, since it is refused only below.
    const int record = ((TRWD_TRACKBYTES + 16 * (depth > 0 ? depth : 0)) & ~15) + 16;
    int result;
    if (p == nullptr || memory == nullptr || index < 0 || index >= TRWD_MAXTRACKS || depth < 1 || depth > 255 ||
        size < record) {
        result = p == nullptr || memory == nullptr || size < record ? TRWD_ERR_BUSY : TRWD_ERR_TAKEN;
    } else if (p->track[index]) {
        result = TRWD_ERR_TAKEN;
    } else {
        std::memset(memory, 0, size_t(record));
        TRWDTRACK* t = new (memory) TRWDTRACK{};
        t->index = u8(index);
        t->control = p->control;
        t->fadetarget = -1;
        t->volscale = s8(trwd.defaultscale);
        t->loopcount = 0;
        // Stored in 16 bits, so 70000 becomes 65535 instead of wrapping to 4464.
        t->latency = u16(latency < 0 ? 0 : latency > 0xffff ? 0xffff : latency);
        t->beat = t->latency < 50 ? 0 : -1;
        t->ringlen = u8(depth);
        t->loopnode = -1;
        t->event = -1;
        t->record = -1;
        t->volume = 127;
        t->node = -1;
        t->savedvolume = 0xff;
        t->savednode = -1;
        t->lastrequest = -1;
        std::snprintf(t->file, sizeof t->file, "%s", file ? file : ""); // cut at 127 characters
        TRWDI_shortname(t->shortname, t->file, u32(key));
        for (int i = 0; i < depth; i++)
            TRWDI_ring(t)[i] = TRWDREQUEST{-1, 0, 0, -1};
        p->track[index] = t;
        // The track is entered in the project first, so a count of 1 means it is the only one and
        // the service has to start. That must come before createtrack, because the console glue
        // clears all its slots when its service starts.
        if (TRWDI_numtracks(0x0f000000u) == 1)
            TRWDI_glue().initservice(TRWDI_servicetask, TRWDI_servicetimer, TRWDI_destroyall);
        const int glue = TRWDI_glue().createtrack(t->file, t->shortname, opts, depth, packets,
                                                  static_cast<u8*>(memory) + record, size - record, image);
        if (glue < 0) {
            p->track[index] = nullptr;
            result = glue;
        } else {
            t->glue = glue;
            t->lastrequest = -1;
            // The track bit joins the key: index 3 under key 0x11000000 gives 0x11000008.
            result = int(u32(key) | (1u << index));
        }
    }
    TRWDI_release();
    return result;
}

// Destroys at most one track per call, the lowest one named in the first matching project that has
// such a track. Returns the block given at creation for the caller to reuse or free, or null if
// nothing was destroyed.
void* TRWD_destroy(int handle) {
    if (!trwd.initialised || !TRWDI_take()) return nullptr;
    void* memory = nullptr;
    for (int s = 0; s < TRWD_MAXPROJECTS && !memory; s++) {
        TRWDPROJECT& p = trwdprojects[s];
        if (!TRWDI_matches(p, u32(handle))) continue;
        for (int j = 0; j < TRWD_MAXTRACKS; j++) {
            if (!p.track[j] || !(u32(handle) & (1u << j))) continue;
            TRWDTRACK* t = p.track[j];
            TRWDI_glue().destroytrack(t->glue);
            p.track[j] = nullptr;
            memory = t;
            bool empty = true;
            for (TRWDTRACK* other : p.track)
                empty = empty && other == nullptr;
            // A project lasts as long as its tracks: with the last one gone the map pointer is
            // dropped and the entry becomes free. After the sort, p may refer to another project,
            // so the loop must not go on using it.
            if (empty) {
                p.map = nullptr;
                p.key = 0;
                TRWDI_sortprojects();
            }
            break;
        }
    }
    // Ending the service calls back into TRWDI_destroyall, which clears trwd.initialised; the next
    // TRWD_addmapfile then starts afresh.
    if (memory && TRWDI_numtracks(0x0f000000u) == 0) TRWDI_glue().endservice();
    TRWDI_release();
    return memory;
}

void TRWDI_destroyall() {
    TRWD_destroy(-1); // the service ends only from inside TRWD_destroy: this finds the marker held
    trwd.initialised = 0;
    trwd.busy.store(0, std::memory_order_release);
}

// Forgets all tracks without calling the glue or handing back their memory, frees the marker
// whoever holds it, and returns to the console glue.
void TRWDI_hostreset() {
    for (TRWDPROJECT& p : trwdprojects)
        p = TRWDPROJECT{};
    trwd.initialised = 0;
    trwd.paused = 0;
    trwd.defaultscale = 100;
    trwd.passmark = ' ';
    trwd.now = 0;
    trwd.busy.store(0);
    trwd.current = nullptr;
    trwd.progress = nullptr;
    s_glue = nullptr;
}
