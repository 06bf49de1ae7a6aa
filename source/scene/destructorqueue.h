#pragma once
// The deferred-destruction queue (placeholder of the scene layer): the calls of the frame update,
// the restart in place and the level shutdown. Nothing is queued yet. Main thread.

class CDestructorQueue {
public:
    static void Init() {}
    static void Execute() {}
    // Empties the queue without destroying anything.
    static void Reset() { ++s_resetCount; }
    static int s_resetCount;
};
