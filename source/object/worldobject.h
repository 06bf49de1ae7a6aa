#pragma once
// The world object that streams compartments (placeholder of the game-object subsystem): requests,
// streamed progress (three steps per compartment, one step per update while requests are
// outstanding), release and the lending of compartment memory.
//
// Interim loading: the first `Acquire` loads the shared compartment; when a request finishes, its
// three files are read whole from the level's mounted compartment archive (mounted on first need)
// into aligned engine blocks, and a compartment is built over them (`Init` with the image, database
// and relocation file; `InitCDB` when there is no image). A missing image or database is allowed (the
// compartment then holds what there is); a refused image leaves a compartment that is not ready.
// Releasing a compartment (outside the acquired set, `ReleaseAll`, destruction) runs its `DeInit`,
// destroys it and frees its blocks, in that order. Main thread (`Acquire` also from the level
// load's background thread, while nothing else runs the world object).

#include "source/scene/scenenode.h"

class CCompartment;
class CRtcFile;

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

    // The compartment built for loaded id `id`, null when none was (tests).
    CCompartment* GetCompartment(int id) const;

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
    // A loaded compartment and the blocks its files were read into (.cpt, .cdb, .rtc).
    struct SLoadedCompartment {
        CCompartment* compartment = nullptr;
        CRtcFile* rtc = nullptr;
        void* files[3] = {};
    };
    void LoadCompartment(SLoadedCompartment& slot, int id);
    void ReleaseCompartment(SLoadedCompartment& slot);

    SLoadedCompartment m_compartments[MAX_COMPARTMENTS]; // beside m_loaded
    bool m_bArchiveTried = false;
    void* m_pBorrowed = nullptr;
    int m_stepOfRequest = 0;
};
