/*
 * Stands in for the audio side of the music library by computing what would be playing from a
 * clock that the owner of the TRWDSIM moves. Queued requests are given start times by settle, and
 * the status, time and readiness queries compare those with the current time. All glue functions
 * work on the one installed simulation, so TRWDSIM::install has to come before the library creates
 * tracks. Nothing runs by itself: the service and timer functions are only stored for the owner to
 * call.
 */
#include "lib/audio/trwdsim.h"

#include <algorithm>
#include <cstdio>

namespace trwdsim_detail {

TRWDSIM* s_sim = nullptr;

TRWDSIMTRACK* track(int slot) {
    if (!s_sim || slot < 0 || slot >= 24 || !s_sim->tracks[slot].used) return nullptr;
    return &s_sim->tracks[slot];
}

// Passes three numbers whatever the format uses; snprintf ignores the surplus ones.
void note(const char* format, int a, int b = 0, int c = 0) {
    if (!s_sim) return;
    char line[96];
    std::snprintf(line, sizeof line, format, a, b, c);
    s_sim->calls.push_back(line);
}

// Places released requests on the timeline: each begins when the one before it ends.
void settle(TRWDSIMTRACK* t) {
    int end = -1;
    for (TRWDSIMREQUEST& r : t->queue) {
        // A held request also blocks everything queued behind it.
        if (r.held) break;
        // A request that already has a start keeps it. At time 500, one following a request that
        // ends at 1200 begins at 1200; had that ended at 300, it would begin at 500.
        if (r.begins < 0) r.begins = std::max(s_sim->now, end);
        end = r.begins + r.length;
    }
}

const TRWDSIMREQUEST* find(TRWDSIMTRACK* t, int id) {
    for (const TRWDSIMREQUEST& r : t->queue)
        if (r.id == id) return &r;
    return nullptr;
}

int unfinished(TRWDSIMTRACK* t) {
    int n = 0;
    // Counts requests that are playing as well as those not yet placed, so the playing one takes
    // up one of the track's places.
    for (const TRWDSIMREQUEST& r : t->queue)
        n += r.begins < 0 || r.begins + r.length > s_sim->now;
    return n;
}

int milliseconds() { return s_sim ? s_sim->now : 0; }
int overheadtrack(int, int) { return 0; }

int createtrack(const char* file, const char* name, SNDPLAYOPTS*, int requests, int, void*, int, void*) {
    if (!s_sim) return -13;
    for (int s = 0; s < 24; s++) {
        if (s_sim->tracks[s].used) continue;
        s_sim->tracks[s] = TRWDSIMTRACK{};
        s_sim->tracks[s].used = true;
        s_sim->tracks[s].file = file ? file : "";
        s_sim->tracks[s].name = name ? name : "";
        s_sim->tracks[s].requests = requests;
        note("create %d", s);
        return s;
    }
    return -13;
}

int destroytrack(int slot) {
    TRWDSIMTRACK* t = track(slot);
    if (!t) return -8;
    t->used = false;
    note("destroy %d", slot);
    return 0;
}

int queuefile(int slot, int hold, const char*, int offset, int volume, int beat, int) {
    TRWDSIMTRACK* t = track(slot);
    if (!t) return -8;
    // A scripted failure comes before any change, so the queue, volume and ids stay as they were.
    if (s_sim->fails > 0) {
        s_sim->fails--;
        return -13;
    }
    settle(t);
    const auto known = s_sim->lengths.find(offset);
    const int length = known != s_sim->lengths.end() ? known->second : 1000;
    if (volume >= 0) t->volume = volume;
    const TRWDSIMREQUEST r{s_sim->nextId++, offset, length, beat, volume, hold < 0, -1};
    t->queue.push_back(r);
    settle(t);
    note("queue %d %d %d", slot, offset, beat);
    return r.id;
}

int modifyhold(int slot, int) {
    TRWDSIMTRACK* t = track(slot);
    if (!t) return -8;
    // Releases every held request on the track, whatever hold value is passed.
    for (TRWDSIMREQUEST& r : t->queue)
        r.held = false;
    settle(t);
    note("release %d", slot);
    return 0;
}

int readyfornewrequest(int slot) {
    TRWDSIMTRACK* t = track(slot);
    return t && unfinished(t) < t->requests ? 1 : 0;
}

int timeremaining(int slot, int id) {
    TRWDSIMTRACK* t = track(slot);
    if (!t) return 0;
    settle(t);
    const TRWDSIMREQUEST* r = find(t, id);
    if (!r) return 0;
    if (r->begins < 0) return r->length;
    // A request begun at 1000 with length 400 has 300 left at 1100, and 0 once it is over.
    return std::clamp(r->begins + r->length - s_sim->now, 0, r->length);
}

int status(int slot, int* position, int* remaining) {
    *position = *remaining = -1;
    TRWDSIMTRACK* t = track(slot);
    if (!t) return -8;
    settle(t);
    const TRWDSIMREQUEST* r = s_sim->playing(slot);
    if (!r) return -8;
    *position = s_sim->now - r->begins;
    *remaining = r->begins + r->length - s_sim->now;
    return r->id;
}

int getvolume(int slot) {
    TRWDSIMTRACK* t = track(slot);
    return t ? t->volume : -8;
}

int volume(int slot, int v) {
    TRWDSIMTRACK* t = track(slot);
    if (!t) return -8;
    // fade records only the target and never moves the volume, so this refuses until the volume is
    // brought to the target some other way, such as by a queuefile with that volume.
    if (t->fade >= 0 && t->volume != t->fade) return -8;
    t->fade = -1;
    t->volume = v;
    return 0;
}

int fade(int slot, int v, int ms) {
    TRWDSIMTRACK* t = track(slot);
    if (!t) return -8;
    t->fade = v;
    note("fade %d %d %d", slot, v, ms);
    return 0;
}

int pause(int slot, int p) {
    TRWDSIMTRACK* t = track(slot);
    if (!t) return -8;
    t->paused = p;
    note("pause %d %d", slot, p);
    return 0;
}

int stop(int slot) {
    TRWDSIMTRACK* t = track(slot);
    if (!t) return -8;
    t->queue.clear();
    note("stop %d", slot);
    return 0;
}

void initservice(void (*service)(), void (*timer)(), void (*cleanup)()) {
    if (!s_sim) return;
    s_sim->service = service;
    s_sim->timer = timer;
    s_sim->cleanup = cleanup;
    note("service %d", 1);
}

void endservice() {
    if (!s_sim || !s_sim->service) return;
    void (*cleanup)() = s_sim->cleanup;
    // Cleared before cleanup runs, so a nested call returns at the guard above.
    s_sim->service = s_sim->timer = s_sim->cleanup = nullptr;
    note("service %d", 0);
    if (cleanup) cleanup();
}

} // namespace trwdsim_detail

using namespace trwdsim_detail;

const TRWDSIMREQUEST* TRWDSIM::playing(int slot) const {
    if (slot < 0 || slot >= 24) return nullptr;
    // The end is exclusive: at the instant one request ends, the next one is found.
    for (const TRWDSIMREQUEST& r : tracks[slot].queue)
        if (r.begins >= 0 && r.begins <= now && now < r.begins + r.length) return &r;
    return nullptr;
}

// The simulation is not copied or owned, so it must outlive its use. Null returns the library to
// its console glue.
void TRWDSIM::install(TRWDSIM* sim) {
    s_sim = sim;
    TRWD_setglue(sim ? &TRWDSIM_glue : nullptr);
}

const TRWDGLUE TRWDSIM_glue = {milliseconds, overheadtrack, createtrack, destroytrack, queuefile, modifyhold,
                               readyfornewrequest, timeremaining, status, getvolume, volume, fade, pause, stop,
                               initservice, endservice};
