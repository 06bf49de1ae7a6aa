// The movie player: the movie heap and the framework's hooks over it, the subtitle files, and the
// play loop.

#include "source/shell/movieplayer.h"

#include "lib/prism/device.h"
#include "lib/prism/drawimmediate.h"
#include "lib/prism/rendercontext.h"
#include "lib/prism/viewport.h"
#include "lib/system/locale.h"
#include "lib/system/mathfun.h"
#include "lib/system/mem.h"
#include "lib/system/synctask.h"
#include "lib/system/thread.h"
#include "platform/bytes.h"
#include "platform/gx/gx.h"
#include "platform/pad/milestones.h"
#include "platform/vi/vi.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/screen.h"
#include "source/shell/rcmp/avplayer.h"
#include "source/shell/rcmp/gchw_vd.h"
#include "source/shell/rcmp/subtitles.h"
#include "source/shell/rcmp/vd_subtitle.h"
#include "source/system/debugmsg.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt.h"

#include <cstdio>
#include <cstring>

CMoviePlayer* g_pMoviePlayer = nullptr;
int s_iMemClass = 0;

namespace {
int s_iMemSpan = 0; // the movie heap's free span when it was made
} // namespace

namespace {

constexpr int kDecodeDelayMs = 33;
constexpr int kDecodeDelay50HzMs = 40;
constexpr float kFit50HzWide = 0.6608696f; // 76 / 115
constexpr float kFit50HzTall = 1.5131578f; // 115 / 76
constexpr float kSubtitleLookup50Hz = 1.2f;
constexpr float kSubtitleScale50HzX = 0.76f, kSubtitleScale50HzY = 1.15f;
constexpr int kHeapGranule = 64;

bool MovieIs50Hz() {
    return CScreen::m_sVideoMode == 1;
}

void* MovieFrameworkAlloc(const char* label, int size, int align, int offset, int flags) {
    return RCMPAlloc(label, size, align, offset, flags);
}

// Makes the movie heap the current allocation class for the engine allocator while it lives.
class MovieClassScope {
public:
    MovieClassScope() : m_previous(Pvx_setclassid(s_iMemClass)) {}
    ~MovieClassScope() { Pvx_setclassid(m_previous); }
    MovieClassScope(const MovieClassScope&) = delete;
    MovieClassScope& operator=(const MovieClassScope&) = delete;

private:
    int m_previous;
};

// The profile's effects volume (0 to 1) as a stream volume (0 to 127).
unsigned MovieVolume() {
    const SPlayerProfile* profile = g_GameSettings.GetProfile(0);
    const float volume = profile != nullptr ? profile->sfxVolume : 1.0f;
    return static_cast<unsigned>(MathFunClamp(MathFunTruncToInt(MathFunClamp(volume, 0.0f, 1.0f) * 127.0f), 0, 127));
}

} // namespace

// --- the movie heap ---------------------------------------------------------------------------------

void SetupSpecificHeap(void* block, int size) {
    s_iMemClass = 0;
    if (block == nullptr || size <= 0) return;
    const int number = MEMCLASS_getfree();
    const int span = number > 0 ? MEMCLASS_create(number, "RCMP", block, size, kHeapGranule, kHeapGranule, 0,
                                                  false, false, true)
                                : 0;
    if (span == 0) {
        DebugMsg("SetupSpecificHeap: no movie heap over %d bytes: the movie uses the general heap\n", size);
        return;
    }
    s_iMemClass = number;
    s_iMemSpan = span;
}

void ReleaseSpecificHeap() {
    if (s_iMemClass == 0) return;
    // The block goes back to its lender: a block still allocated in it would be overwritten.
    if (MEM_largestunused(s_iMemClass) != s_iMemSpan)
        DebugMsg("ReleaseSpecificHeap: blocks still allocated in the movie heap (%d of its %d bytes)\n",
                 s_iMemSpan - MEM_largestunused(s_iMemClass), s_iMemSpan);
    MEMCLASS_remove(s_iMemClass);
    s_iMemClass = 0;
}

void* RCMPAlloc(const char* label, int size, int align, int offset, int flags) {
    if (s_iMemClass != 0) return MEM_allocalign(label, size, align, offset, (flags & ~MEM_CLASSMASK) | s_iMemClass);
    return MEM_allocalign("source/shell/rcmpplayer:82", size, align != 0 ? align : 32, offset, MEM_FLAG_CLASSALIGN);
}

void RCMPFree(void* block) {
    MEM_free(block);
}

// --- the player ---------------------------------------------------------------------------------------

void CMoviePlayer::InitClass() {
    RCMP::rcmp_sys.SetREALDefaults();
}

CMoviePlayer::CMoviePlayer() {
    g_pMoviePlayer = this;
}

CMoviePlayer::~CMoviePlayer() {
    if (g_pMoviePlayer == this) g_pMoviePlayer = nullptr;
}

void CMoviePlayer::SetupSubtitle(bool wide, const char* textFile, const char* fontFile, const char* spareFile,
                                 const char* tableFile, int option) {
    m_bWideText = wide ? 1 : 0;
    std::snprintf(m_szTextFile, sizeof m_szTextFile, "%s", textFile ? textFile : "");
    std::snprintf(m_szFontFile, sizeof m_szFontFile, "%s", fontFile ? fontFile : "");
    std::snprintf(m_szSpareFile, sizeof m_szSpareFile, "%s", spareFile ? spareFile : "");
    std::snprintf(m_szSubtitleFile, sizeof m_szSubtitleFile, "%s", tableFile ? tableFile : "");
    m_iSubtitleOption = option;
    m_bSubtitles = 1;
    // The font's extension becomes "gfn" (a name without one, or ending in ".", stays as it is).
    char* dot = std::strrchr(m_szFontFile, '.');
    if (dot != nullptr && dot[1] != '\0') {
        const size_t at = static_cast<size_t>(dot + 1 - m_szFontFile);
        std::snprintf(dot + 1, sizeof m_szFontFile - at, "%s", "gfn");
    }
}

void CMoviePlayer::SetMemory(void* heap, int heapSize) {
    SetupSpecificHeap(heap, heapSize);
    m_pszMovie = nullptr;
    m_pTextData = m_pFontData = nullptr;
    m_pFont = nullptr;
    m_pAbortCallback = nullptr;
    m_pPlayer = nullptr;
    m_pVideo = nullptr;
    m_pFrame = nullptr;
    m_pSubtitles = nullptr;
    m_pSubtitleView = nullptr;
    RCMP::rcmp_sys.m_pAlloc = MovieFrameworkAlloc;
    RCMP::rcmp_sys.m_pFree = RCMPFree;
    RCMP::rcmp_sys.m_iMemoryClass = s_iMemClass;
}

void CMoviePlayer::CleanMemory() {
    delete m_pVideo; // gives the frame it holds back to the decoder
    m_pVideo = nullptr;
    delete m_pPlayer;
    m_pPlayer = nullptr;
    TLT_CloseFile(m_pTextData);
    m_pTextData = nullptr;
    if (m_pFont != nullptr) FONT_destroy(m_pFont);
    m_pFont = nullptr;
    TLT_CloseFile(m_pFontData);
    m_pFontData = nullptr;
    delete m_pSubtitleView;
    m_pSubtitleView = nullptr;
    delete m_pSubtitles;
    m_pSubtitles = nullptr;
    m_pFrame = nullptr;
    m_pszMovie = nullptr;
    m_pAbortCallback = nullptr;
    ReleaseSpecificHeap();
    RCMP::rcmp_sys.m_iMemoryClass = 0;
}

bool CMoviePlayer::PlayMovie(void* heap, int heapSize, const char* path, AbortCallback abort) {
    SetMemory(heap, heapSize);
    if (m_bSubtitles) {
        TLT_ForceLoadFileNormalLocked(true);
        SetupSubtitle();
        TLT_ForceLoadFileNormalLocked(false);
    }
    const bool result = Play(path, abort);
    // The film is over, played to its end, skipped, or one that could not start: a pad script may
    // wait for it (`after movie-end`).
    platform::pad_report_movie_end(path);
    CleanMemory();
    ClearTimer();
    return result;
}

bool CMoviePlayer::SetupSubtitle() {
    if (!TLT_FileExists(m_szTextFile) || !TLT_FileExists(m_szFontFile) || !TLT_FileExists(m_szSubtitleFile))
        return false;
    // The files go into the movie heap by their allocation flags; the heap is not made the current
    // class here, as whatever else the loads make (the disc layer's caches) must outlive the movie.
    int textSize = 0, fontSize = 0, tableSize = 0;
    m_pTextData = TLT_LoadFileNormal(m_szTextFile, &textSize, s_iMemClass);
    m_pFontData = TLT_LoadFileNormal(m_szFontFile, &fontSize, s_iMemClass);
    void* table = TLT_LoadFileNormal(m_szSubtitleFile, &tableSize, RCMP::rcmp_sys.m_iMemoryClass);

    if (m_pFontData != nullptr) m_pFont = FONT_create(m_pFontData, static_cast<unsigned>(fontSize));
    if (m_pTextData != nullptr && table != nullptr) {
        m_pSubtitles = new RCMP::AV_SUBTITLE_ARRAY();
        if (m_pSubtitles != nullptr) m_pSubtitles->Init(table, static_cast<unsigned>(tableSize));
        m_bWideText = 1;
        void* strings = LOCALE_create(m_pTextData, static_cast<u32>(textSize), 1);
        if (strings != nullptr) LOCALE_setstate(strings, LOCALE_STATE_LANGUAGE, 0);
        if (strings == nullptr || m_pFont == nullptr || m_pSubtitles == nullptr)
            DebugMsg("CMoviePlayer: the subtitles of %s cannot be shown (%s refused)\n", m_szSubtitleFile,
                     strings == nullptr ? m_szTextFile : m_szFontFile);
        else
            m_pSubtitleView = new RCMP::VD_SUBTITLE();
        if (m_pSubtitleView != nullptr) {
            m_pSubtitleView->Init(strings, m_bWideText != 0, m_pFont, nullptr, m_pSubtitles);
            if (MovieIs50Hz()) m_pSubtitleView->SetScale(kSubtitleScale50HzX, kSubtitleScale50HzY);
        }
    }
    TLT_CloseFile(table);
    return true;
}

RCMP::AV_SUBTITLE* CMoviePlayer::GetSubtitle() const {
    if (m_pSubtitles == nullptr) return nullptr;
    float position = m_fFramePos;
    if (MovieIs50Hz()) position *= kSubtitleLookup50Hz;
    return m_pSubtitles->FindSubtitle(RCMP::FramePositionToIndex(position));
}

bool CMoviePlayer::Play(const char* path, AbortCallback abort) {
    bool result = true;
    bool done = false;
    const int decodeDelay = MovieIs50Hz() ? kDecodeDelay50HzMs : kDecodeDelayMs;
    m_pszMovie = path;
    m_pAbortCallback = abort;
    m_pFrame = nullptr;

    Prism::Device* device = Prism::Device::Get();
    Prism::RenderContext* context = device != nullptr ? device->GetCurrentRenderContext() : nullptr;
    Prism::DrawTextured* drawer = nullptr;
    Prism::ViewPort* viewport = nullptr;
    float w = 640.0f, h = 448.0f;
    if (context != nullptr) {
        // The player's own drawing objects come from the movie heap. Only they do: anything else made
        // while the movie starts (the stream's file, the disc layer's caches) may outlive the movie,
        // and the framework's objects name the heap themselves.
        MovieClassScope heapScope;
        drawer = new Prism::DrawTextured();
        drawer->Init();
        viewport = context->NewViewPort();
        context->GetSize(w, h);
        if (viewport != nullptr) {
            MATRIX4 identity{};
            for (int i = 0; i < 4; i++)
                identity.m[i][i] = 1.0f;
            viewport->SetViewMatrix(identity);
            viewport->SetShape(0.0f, 0.0f, w, h, 0.0f, 1.0f);
            viewport->SetOrthographicScreenSpace(0.0f, 200.0f);
        }
    }
    auto release = [&] {
        if (viewport != nullptr) context->DeleteViewPort(viewport);
        delete drawer;
    };

    m_pPlayer = new RCMP::AV_PLAYER(path, kStreamBufferBytes, nullptr, kAudioBufferBytes, RCMP::AV_PLAYER::LOAD_STREAM,
                                    RCMP::AV_PLAYER::SOUND_ON);
    if (m_pPlayer != nullptr && m_pPlayer->m_hVideoStream != nullptr)
        STREAM_setgreedylevel(m_pPlayer->m_hVideoStream, kGreedyLevel);
    m_pFrame = m_pPlayer != nullptr ? m_pPlayer->GetFirstFrame(1, decodeDelay) : nullptr;
    int fw = 0, fh = 0;
    if (m_pFrame != nullptr && m_pFrame->GetShape() != nullptr) {
        fw = static_cast<s16>(load_be_u16(m_pFrame->GetShape() + 4));
        fh = static_cast<s16>(load_be_u16(m_pFrame->GetShape() + 6));
    }
    if (m_pFrame == nullptr || fw <= 0 || fh <= 0) {
        if (m_pFrame != nullptr) m_pPlayer->m_pDecoder->ReleaseFrame(m_pFrame);
        m_pFrame = nullptr;
        release();
        return true;
    }

    m_pPlayer->SetVol(MovieVolume());
    m_pPlayer->Pause();
    SetSpeed(0.0f);

    float sx = w / static_cast<float>(fw);
    float sy = h / static_cast<float>(fh);
    if (sx >= sy) {
        sx = MovieIs50Hz() ? sy * kFit50HzWide : sy;
    } else {
        sy = MovieIs50Hz() ? sx * kFit50HzTall : sx;
    }
    const float x = (w - static_cast<float>(fw) * sx) * 0.5f;
    const float y = (h - static_cast<float>(fh) * sy) * 0.5f;

    // Without a render context (tests) nothing is drawn: the loop holds the frame shown itself.
    RCMP::FRAME* held = nullptr;
    if (context != nullptr) {
        m_pVideo = RCMP::Prism_VD_create(m_pPlayer->m_pDecoder, m_pFrame, device, context);
        if (m_pVideo == nullptr) {
            m_pPlayer->m_pDecoder->ReleaseFrame(m_pFrame);
            m_pFrame = nullptr;
            release();
            return true;
        }
        m_pVideo->SetPosition(x, y, 0.0f);
        m_pVideo->SetScale(sx, sy);
    } else {
        VIInit(); // idempotent: the retrace paces the passes
    }

    DebugMsg("movie %s: %d x %d, %.3f frames a second%s\n", path, fw, fh,
             static_cast<double>(m_pPlayer->m_pDecoder->GetFrameRate()),
             m_pPlayer->m_bAudioPresent ? ", with sound" : "");
    if (context != nullptr) {
        context->EndFrame();
        --g_beginEndNestLevel;
    }
    // The film's clock (its sound and the pictures it picks) starts at a retrace, so its pictures
    // meet the same retraces whenever the caller got here: what the caller did before the film
    // (how long a level took to load) leaves no trace in the film's pace.
    VIWaitForRetrace();
    m_pPlayer->UnPause();
    SetSpeed(1.0f);
    m_pPlayer->SetSubtitle(m_pSubtitles);
    m_fFramePos = 0.0f;

    int pictures = 1, passes = 0;
    while (!done) {
        passes++;
        if (m_pFrame != nullptr) {
            if (m_pVideo != nullptr) {
                context->BeginFrame();
                ++g_beginEndNestLevel;
                if (viewport != nullptr) {
                    viewport->BeginView();
                    viewport->ClearViewPort(static_cast<Prism::ClearFlags>(7));
                }
                m_pVideo->Draw(m_pFrame);
                if (m_pSubtitleView != nullptr) m_pSubtitleView->Draw(drawer, GetSubtitle());
                if (viewport != nullptr) viewport->EndView();
                context->EndFrame();
                --g_beginEndNestLevel;
            } else {
                if (m_pFrame != held) {
                    if (held != nullptr) m_pPlayer->m_pDecoder->ReleaseFrame(held);
                    held = m_pFrame;
                }
                VIWaitForRetrace();
            }
        }
        if (m_pAbortCallback != nullptr && !m_pAbortCallback(this)) {
            done = true;
            result = false;
        }
        SYNCTASK_run(0);
        THREAD_yieldticks(1);
        // A stopped movie decodes nothing more: no frame is left that no one holds.
        if (!done && m_pPlayer->IsTimeForDecode()) {
            if (m_pVideo != nullptr) m_pVideo->CompleteDraw();
            m_fFramePos = m_pPlayer->m_fTargetPosition;
            m_pFrame = m_pPlayer->GetFrame(m_fFramePos);
            if (m_pFrame != nullptr) pictures++;
        }
        if (m_pFrame == nullptr) done = true;
    }
    DebugMsg("movie %s: %s (passes: %d, pictures shown: %d)\n", path,
             result ? "played to the end" : "stopped by the caller", passes, pictures);
    if (held != nullptr) m_pPlayer->m_pDecoder->ReleaseFrame(held);

    if (context != nullptr) {
        // The caller gets its frame back with none in flight and the pacing idle, as after a load:
        // the film's last picture has left the graphics processor, and a retrace has passed since.
        // The caller's next frame then goes out at the first retrace after it is done, so the
        // caller's frames keep no trace of the film's pace or of how long its stream took to end.
        GXDrawDone();
        VIWaitForRetrace();
        context->BeginFrame();
        ++g_beginEndNestLevel;
    }
    release();
    return result;
}
