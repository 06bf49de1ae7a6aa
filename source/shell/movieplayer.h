#pragma once
// The movie player as the game loop reaches it (placeholder of the movie subsystem). The player
// decodes nothing: `PlayMovie` "plays" a movie of `s_placeholderFrames` frames (0 unless a test
// sets it), each frame waiting one video field and then asking the per-frame callback, which may
// stop the movie by answering false. It keeps the skippable flag and the subtitle names the loop
// sets. Main thread.

#include "platform/types.h"

class CMoviePlayer {
public:
    typedef bool (*FrameCallback)(CMoviePlayer* player);

    static void InitClass() {}
    // A skippable player that becomes the current one; the destructor clears the current player.
    CMoviePlayer();
    ~CMoviePlayer();
    CMoviePlayer(const CMoviePlayer&) = delete;
    CMoviePlayer& operator=(const CMoviePlayer&) = delete;

    void SetupSubtitle(bool on, const char* text, const char* font, const char* back, const char* time,
                       int language);
    // Plays `name` to its end or until `callback` answers false; `memory` (none when null) is the
    // block the player works in.
    void PlayMovie(void* memory, int size, const char* name, FrameCallback callback);

    static CMoviePlayer* GetCurrent() { return s_pCurrent; }

    s32 m_bSkippable = 1;

    // Placeholder bookkeeping (tests).
    static int s_placeholderFrames;
    static int s_moviesPlayed;
    static char s_lastMovie[256];
    static int s_lastFramesShown;
    static bool s_lastStoppedByCallback;
    int m_framesShown = 0;
    bool m_bStoppedByCallback = false;
    void* m_pMemory = nullptr;
    int m_memorySize = 0;
    bool m_bSubtitles = false;
    char m_subtitleText[256] = {};

private:
    static CMoviePlayer* s_pCurrent;
};

// Makes `block` (size bytes) a temporary heap for the allocations that follow; a null block sets
// none. ReleaseSpecificHeap removes it. Placeholder: the block is recorded, allocations are not
// redirected yet.
void SetupSpecificHeap(void* block, int size);
void ReleaseSpecificHeap();
extern void* g_pSpecificHeapBlock;
