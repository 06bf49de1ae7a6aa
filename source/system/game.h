#pragma once
// The game singleton: the owner of the background job thread. `Game::GetSingleton()` answers the
// one static instance, `g_KvtGame`, built among the static constructors.
//
// Calling order: `Init` once per program run from the engine start-up (`InitCORE`), which starts
// the worker "Background" (three job slots, a 0x18000-byte stack, library priority -3); `DeInit`
// from `ShutdownCORE` just before the restart between levels, which waits for the running job.
// Both on the main thread. In between any console thread may queue jobs on
// `GetBackgroundThread()`; the level load queues the one that runs its fix-up phases.

#include "source/system/job_worker.h"

class Game {
public:
    virtual ~Game() = default;
    virtual bool Init() = 0;
    virtual bool DeInit() = 0;
    virtual Thread* GetBackgroundThread() = 0;

    static Game* GetSingleton();
};

class KvtGame : public Game {
public:
    static constexpr int JOB_SLOTS = 3;
    static constexpr int STACK_SIZE = 0x18000;

    bool Init() override;
    bool DeInit() override;
    Thread* GetBackgroundThread() override { return &m_thread; }

private:
    Thread m_thread;
};

extern KvtGame g_KvtGame;
