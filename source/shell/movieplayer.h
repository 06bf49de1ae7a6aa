#pragma once
// The movie player: plays one .MAD movie full screen, with optional subtitles, on the calling thread
// (the main thread), and returns when the movie ends or the caller's abort callback says stop. It is
// the game's one front to the movie stream framework (source/shell/rcmp). Callers: the level's intro
// and outro movies (game loop) and the shell's films. Each caller makes a player, optionally names
// the subtitle files (`SetupSubtitle`), calls `PlayMovie` once and destroys the player.
//
// What callers rely on:
// - `PlayMovie` returns only when the movie is over: false when the abort callback stopped it, true
//   otherwise (also when the movie could not be started). The callback may be null; it runs once per
//   pass on the calling thread, so a caller can do its own work there (the level intro advances the
//   level load from it).
// - The render context is left inside a frame as it was found: the player ends the caller's frame
//   before its first pass and begins a new one before it returns (`g_beginEndNestLevel` follows),
//   with no frame in flight and a retrace past the last one, so the caller's next frame goes out at
//   the first retrace after it is done, whatever the film's length. A movie that cannot be started
//   touches no frame. Without a render context (tests) the passes are
//   paced by the video retrace and nothing is drawn.
// - The film's clock (its sound with it) starts at a retrace, after the caller's frame has ended:
//   its pictures meet the same retraces whenever the caller calls, so what the caller did before
//   (a level load of any length) does not move them.
// - Each pass yields one tick and runs the synchronous tasks, so level loading, streaming and sound
//   go on meanwhile.
// - Everything the movie makes is freed before `PlayMovie` returns. A block the caller lends becomes
//   the movie's heap (the memory class "RCMP", alignment and granularity 64) for every framework
//   allocation; it is removed again before the call returns. Afterwards the game loop's frame timer
//   is reset, so the movie does not count as one long game frame.
//
// Subtitles: the string file (a locale database, language 0), the font (its extension forced to
// "gfn") and the subtitle table (source/shell/rcmp/subtitles.h) must all exist; a string file or font
// that is refused, or a table without rows, leaves the movie without subtitles. In the 50 Hz video
// mode the subtitle lookup runs 1.2 times ahead and the text is scaled 0.76 x 1.15.
//
// Picture: scaled to fill the screen's width or height, whichever it reaches first, and centred (in
// the 50 Hz mode the other axis is stretched by 115/76). Frames are decoded only when the movie
// clock reaches the next one; other passes redraw.

#include "lib/prism/font.h"
#include "platform/types.h"

namespace RCMP {
class AV_PLAYER;
class VIDEO_DRIVER;
class FRAME;
class AV_SUBTITLE;
class AV_SUBTITLE_ARRAY;
class VD_SUBTITLE;
} // namespace RCMP

class CMoviePlayer {
public:
    typedef bool (*AbortCallback)(CMoviePlayer* player);

    static constexpr int kNameSize = 512;
    static constexpr int kStreamBufferBytes = 0x80000;
    static constexpr int kAudioBufferBytes = 0x10000;
    static constexpr int kGreedyLevel = 0x40000;

    // The framework's memory hooks on the system heap. Once, at start-up.
    static void InitClass();

    // Skippable; becomes `g_pMoviePlayer` (which the destructor clears).
    CMoviePlayer();
    ~CMoviePlayer();
    CMoviePlayer(const CMoviePlayer&) = delete;
    CMoviePlayer& operator=(const CMoviePlayer&) = delete;

    // Names the subtitle files: the string file, the font, a spare name (recorded only), the table,
    // and an option recorded with them. Null names count as empty.
    void SetupSubtitle(bool wide, const char* textFile, const char* fontFile, const char* spareFile,
                       const char* tableFile, int option);
    // Plays `path` with `heap` (heapSize bytes; none when null) as the movie's memory.
    bool PlayMovie(void* heap, int heapSize, const char* path, AbortCallback abort);
    void SetSpeed(float) {}

    // The steps of PlayMovie.
    void SetMemory(void* heap, int heapSize);
    void CleanMemory();
    bool SetupSubtitle();
    RCMP::AV_SUBTITLE* GetSubtitle() const;
    bool Play(const char* path, AbortCallback abort);

    s32 m_bSkippable = 1;
    s32 m_bSubtitles = 0;
    s32 m_bWideText = 0;
    char m_szTextFile[kNameSize] = {};
    char m_szFontFile[kNameSize] = {};
    char m_szSpareFile[kNameSize] = {};
    char m_szSubtitleFile[kNameSize] = {};
    s32 m_iSubtitleOption = 0;
    const char* m_pszMovie = nullptr;
    void* m_pTextData = nullptr;
    void* m_pFontData = nullptr;
    FONT* m_pFont = nullptr;
    AbortCallback m_pAbortCallback = nullptr;
    RCMP::AV_PLAYER* m_pPlayer = nullptr;
    RCMP::VIDEO_DRIVER* m_pVideo = nullptr;
    RCMP::FRAME* m_pFrame = nullptr;
    float m_fFramePos = 0.0f;
    RCMP::AV_SUBTITLE_ARRAY* m_pSubtitles = nullptr;
    RCMP::VD_SUBTITLE* m_pSubtitleView = nullptr;
};

// The player made last; null once it is destroyed.
extern CMoviePlayer* g_pMoviePlayer;
// The movie heap's memory class; 0 while there is none.
extern int s_iMemClass;

// Makes `block` (size bytes) the movie heap: a memory class "RCMP" over it. Without a block (or when
// no class can be made over it) there is none and movie memory comes from the general heap.
void SetupSpecificHeap(void* block, int size);
void ReleaseSpecificHeap();
// The framework's hooks while a movie plays: from the movie heap when there is one, else from the
// general heap; (address + offset) meets the alignment (0: the default) and `size` bytes follow.
void* RCMPAlloc(const char* label, int size, int align, int offset, int flags);
void RCMPFree(void* block);
