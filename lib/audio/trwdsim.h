#pragma once
// A simulated glue for the music library: no audio, a scripted clock, and a timeline per track on
// which queued segments play one after the other. Segment lengths come from a table of sample
// starts; a request held with -1 waits for its release. Every call is recorded. Used by tests,
// the map fuzz target and the benchmark; one instance at a time (the library's glue is global).

#include "lib/audio/trwd.h"

#include <map>
#include <string>
#include <vector>

struct TRWDSIMREQUEST {
    int id;
    int start;  // the sample start it was queued with
    int length; // ms
    int beat;
    int volume;
    bool held;
    int begins; // absolute ms once it is placed on the timeline, -1 while held
};

struct TRWDSIMTRACK {
    bool used = false;
    std::string file;
    std::string name;
    int requests = 2;
    int volume = 127;
    int fade = -1;
    int paused = 0;
    std::vector<TRWDSIMREQUEST> queue; // played and unplayed, in order
};

struct TRWDSIM {
    int now = 0;
    int nextId = 1;
    int fails = 0; // queuefile answers -13 while above 0 (counted down)
    std::map<int, int> lengths; // sample start -> ms (unknown starts: 1000 ms)
    TRWDSIMTRACK tracks[24];
    std::vector<std::string> calls;
    void (*service)() = nullptr;
    void (*timer)() = nullptr;
    void (*cleanup)() = nullptr;

    // The request playing on `slot` at the current time, or null.
    const TRWDSIMREQUEST* playing(int slot) const;
    // Installs this simulation as the library's glue (null: none).
    static void install(TRWDSIM* sim);
};

extern const TRWDGLUE TRWDSIM_glue;
