#pragma once
// The world object that streams compartments (placeholder of the game-object subsystem): requests,
// streamed progress (three steps per compartment, one step per update while requests are
// outstanding), release and the lending of compartment memory. No compartment file is read yet.
// Main thread.

#include "source/scene/scenenode.h"

class CWorldObject : public ISceneNode {
public:
    static constexpr int MAX_IDS = 4;
    static constexpr int MAX_COMPARTMENTS = 32;
    static constexpr int STEPS_PER_COMPARTMENT = 3;
    static constexpr int BLOCK_SIZE = 0x40000;
    static constexpr int NUM_BLOCKS = 4;

    struct SAcquireSet {
        int ids[MAX_IDS];
    };

    CWorldObject();
    ~CWorldObject() override;

    CWorldObject* AsWorldObject() override { return this; }
    const CWorldObject* AsWorldObject() const override { return this; }

    // Stores the ids as the game settings' current compartments; cancels requests for compartments
    // outside the set, releases loaded ones outside it (script message 51 each) and requests the
    // missing ones. `resetProgress` zeroes the requested count and the progress.
    void Acquire(const SAcquireSet& ids, bool resetProgress, bool restart);
    // Services the streamer: one step of progress while requests are outstanding.
    void BeginUpdate(float ticks) override;
    void ReleaseAll();
    // Draws the shadows of the visible compartments (none yet: compartments do not draw).
    void DrawShadows(CDrawContext& context) { (void)context; }
    // Lends compartment memory: size -1 asks for all four blocks (and is set to their size); more
    // than four blocks gives null and size 0.
    void* Borrow(int& size);
    void Return();

    int m_outstandingRequests = 0;
    int m_requestedCount = 0;
    int m_progress = 0; // steps

    // Placeholder bookkeeping (tests).
    bool m_bSharedLoaded = false;
    int m_loaded[MAX_COMPARTMENTS] = {};
    int m_numLoaded = 0;
    int m_requests[MAX_COMPARTMENTS] = {};
    int m_numRequests = 0; // m_outstandingRequests mirrors it
    int m_acquireCount = 0;
    int m_releaseAllCount = 0;
    bool m_lastRestartFlag = false;

private:
    void* m_pBorrowed = nullptr;
    int m_stepOfRequest = 0;
};
