#pragma once
// The AI as the game loop reaches it: set-up per level, restart in place and shutdown, and the AI's
// diagnostic hook. `AI::Initialize` runs on the background job thread (the AI fix-up phase), before
// any AI object exists; the rest on the main thread.
//
// Initialize (level load): the grenade-response tables, then the A* search-node pool.
// Restart (level restart) and Shutdown: every nav point and gag action unregistered, every mounted
// gun, feeder and gun trigger deregistered, the grenade-response tables re-initialised (restart) or
// shut down, then the cover points, the location targets, the network volumes (and with them the
// links between networks) and the area nodes' in-area state reset, in this order.

class CAIObject;

namespace AI {
void Initialize();
void Restart();
void Shutdown();

// Where an AI object's diagnostics go: the formatted line (cut at 511 characters) to the installed
// sink, else nowhere. Tests install a sink to read what the AI reports.
void Log(CAIObject* object, const char* format, ...) __attribute__((format(printf, 2, 3)));
using LogSink = void (*)(CAIObject* object, const char* line);
// Installs `sink` (null: discard) and answers the one it replaces.
LogSink SetLogSink(LogSink sink);

// Calls so far (tests).
struct SCounts {
    int initialize = 0;
    int restart = 0;
    int shutdown = 0;
};
extern SCounts g_counts;
} // namespace AI
