// Placeholder bodies of the movie player.
#include "source/shell/movieplayer.h"

#include "platform/pad/milestones.h"
#include "platform/vi/vi.h"

#include <cstdio>

CMoviePlayer* CMoviePlayer::s_pCurrent = nullptr;
int CMoviePlayer::s_placeholderFrames = 0;
int CMoviePlayer::s_moviesPlayed = 0;
char CMoviePlayer::s_lastMovie[256] = {};
int CMoviePlayer::s_lastFramesShown = 0;
bool CMoviePlayer::s_lastStoppedByCallback = false;
void* g_pSpecificHeapBlock = nullptr;

CMoviePlayer::CMoviePlayer() {
    s_pCurrent = this;
}

CMoviePlayer::~CMoviePlayer() {
    if (s_pCurrent == this) s_pCurrent = nullptr;
}

void CMoviePlayer::SetupSubtitle(bool on, const char* text, const char*, const char*, const char*, int) {
    m_bSubtitles = on;
    std::snprintf(m_subtitleText, sizeof m_subtitleText, "%s", text ? text : "");
}

void CMoviePlayer::PlayMovie(void* memory, int size, const char* name, FrameCallback callback) {
    ++s_moviesPlayed;
    std::snprintf(s_lastMovie, sizeof s_lastMovie, "%s", name ? name : "");
    m_pMemory = memory;
    m_memorySize = size;
    VIInit();
    for (int frame = 0; frame < s_placeholderFrames; ++frame) {
        VIWaitForRetrace();
        ++m_framesShown;
        if (callback && !callback(this)) {
            m_bStoppedByCallback = true;
            break;
        }
    }
    s_lastFramesShown = m_framesShown;
    s_lastStoppedByCallback = m_bStoppedByCallback;
    platform::pad_report_movie_end(s_lastMovie); // played to its end or skipped
}

void SetupSpecificHeap(void* block, int) {
    g_pSpecificHeapBlock = block;
}

void ReleaseSpecificHeap() {
    g_pSpecificHeapBlock = nullptr;
}
