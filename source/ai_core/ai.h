#pragma once
// The AI as the game loop reaches it (placeholder of the AI subsystem): set-up per level, restart
// in place and shutdown, and the global AI clock the frame update feeds. Nothing thinks yet; the
// area network's state is reset here (the search-node pool at initialisation; the in-area flags,
// the network volumes and the links between networks at restart and shutdown).
// `AI::Initialize` runs on the background job thread (the AI fix-up phase); the rest on the main
// thread.

namespace AI {
void Initialize();
void Restart();
void Shutdown();

// Calls so far (tests).
struct SCounts {
    int initialize = 0;
    int restart = 0;
    int shutdown = 0;
};
extern SCounts g_counts;
} // namespace AI
