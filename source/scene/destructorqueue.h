#pragma once
// The destructor queue: objects marked for destruction wait here a number of frames, then their
// `Destroy()` runs (observer.h). One queue per program, created by `Init` during start-up (a mark
// before that creates it too).
//
// - `Add(object, n)`: n of 1, 0 or less is due at the next `Execute`, n > 1 at the n-th `Execute`
//   after the mark. A second mark of an object still queued is reported ("Object already added to
//   destructor queue. Ignoring duplicate request.") and the first count stands.
// - `Execute` (once per frame, not while paused): counts every entry down and takes the due ones out
//   first, then calls their `Destroy()` in creation order (the objects' serial numbers, not their
//   addresses, so replays match). `Destroy()` may mark, destroy or delete other objects: objects it
//   marks count from the next `Execute`; a queued or due object that is deleted leaves the queue
//   and is not destroyed again.
// - `Reset`: drops every entry without destroying anything (level shutdown and restart).
//
// Main thread only.

#include "platform/types.h"

#include <map>

class IDestructible;

class CDestructorQueue {
public:
    static void Init();
    static void Add(IDestructible& object, int frames);
    static void Execute();
    static void Reset();

    // What is queued (tests and diagnostics).
    static bool IsQueued(const IDestructible& object);
    static int Count();
    // Frames left of a waiting object; 0 when it is due or not queued.
    static int FramesLeft(const IDestructible& object);

private:
    friend class IDestructible;
    struct Entry {
        IDestructible* object;
        int frames;
    };

    // A queued object is being deleted: it leaves the queue.
    static void Forget(const IDestructible& object);

    std::map<u64, Entry> m_waiting;        // by serial number
    std::map<u64, IDestructible*> m_due;   // taken out by Execute, Destroy() not yet called
    static CDestructorQueue* s_pInstance;
};
