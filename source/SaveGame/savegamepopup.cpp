// The save-game pop-ups' frame, coin, texts and archive.
#include "source/SaveGame/savegamepopup.h"

#include "lib/audio/snd.h"
#include "lib/system/synctask.h"
#include "source/FEEngine/feengine.h"
#include "source/FEEngine/feobject.h"
#include "source/FEEngine/fewidestring.h"
#include "source/GameCube/gbalink.h"
#include "source/UserInterface/feinterface.h"
#include "source/display/drawcontext.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/sprite.h"
#include "source/input/inputmanager.h"
#include "source/object/playerobject.h"
#include "source/screen.h"
#include "source/shell/shellmanager.h"
#include "source/sound/sound.h"
#include "source/sound/soundman.h"
#include "source/sound/soundsystem.h"
#include "source/system/debugmsg.h"
#include "source/system/tlt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace savegame_popup {

// Gives the save-game pages a common base: an engine with one package, a stack of pushed pop-ups
// and a frame function for modal loops. A caller pushes a pop-up, calls Wait until its condition
// holds, and pops it. Each Wait updates the front pop-up alone but draws the whole stack, and
// events raised by the engine reach the derived class through the Process functions. The archive
// is shared by all instances and lives as long as the instance count is above zero. The text
// helpers fill string objects through shared buffers and so are not reentrant.
constexpr const char* kArchive = "data\\SaveGame\\SaveGame.viv";
constexpr const char* kCoin = "data\\loading\\citation.gsh";
// In frames: the sound processor's load is sampled once in this many calls of Wait.
constexpr int kSoundProfilePeriod = 20;
// The coin's size and height are given before scaling; DrawCoin multiplies them by the screen's
// scale factors.
constexpr float kCoinHalfSize = 16.0f;
constexpr float kCoinY = 110.0f;

// Bytes of the UTF-8 sequence that starts with this lead byte.
int SequenceLength(u8 lead) {
    // Three bytes is the longest case because UTF16to8 encodes each 16-bit unit by itself. The
    // argument must be a lead byte, not a continuation byte.
    if (lead < 0x80) return 1;
    if (lead < 0xE0) return 2;
    return 3;
}

int EncodedLength(USTR_CHAR c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
}

// UTF-8 of the text, whole characters only, within `room` bytes; terminated. Returns the bytes.
int Utf8Within(char* out, int room, const USTR_CHAR* text) {
    int used = 0;
    for (; text && *text; ++text) {
        // Tested before writing, so a character is never cut in two. The room excludes the
        // terminator, so the buffer needs one byte more.
        if (used + EncodedLength(*text) > room) break;
        used += CSaveGamePopup::UTF16to8(out + used, text, 1, false);
    }
    out[used] = 0;
    return used;
}

// Scratch shared by every SetString call; its contents last only until the next one.
USTR_CHAR g_text[CSaveGamePopup::TEXT_UNITS];
char g_utf8[CSaveGamePopup::TEXT_UNITS];

} // namespace savegame_popup

bool CSaveGamePopup::s_bBackgroundEnabled = false;
// Front is the most recently pushed. The list does not own its pop-ups; each one takes itself off
// when destroyed.
std::list<CSaveGamePopup*> CSaveGamePopup::s_listPopups;
void* CSaveGamePopup::s_pAssets = nullptr;
int CSaveGamePopup::s_assetsSize = 0;
// Going from 0 to 1 loads the archive and going back to 0 frees it.
int CSaveGamePopup::s_uInstanceCount = 0;

// Events arriving while this runs reach the empty base handlers, since the derived part does not
// exist yet. A failed archive load leaves m_pPackage null and is not tried again until the
// instance count has returned to 0.
CSaveGamePopup::CSaveGamePopup(const char* package) {
    using namespace savegame_popup;
    std::snprintf(m_szPackage, sizeof m_szPackage, "%s", package ? package : "");
    if (s_uInstanceCount == 0) {
        s_pAssets = TLT_LoadFileNormal(kArchive, &s_assetsSize, 0);
        if (!s_pAssets) DebugMsg("CSaveGamePopup: cannot load %s\n", kArchive);
    }
    m_pEngine = new FEEngine;
    m_pInterface = new CFEInterface(m_pEngine);
    // Engine and interface refer to each other, so both must exist before the package is pushed.
    m_pEngine->gameInterface = m_pInterface;
    m_pEngine->SetExecution(true);
    m_pEngine->SetNumJoyPads(4);
    if (s_pAssets) m_pInterface->SetBigFilePtr(static_cast<char*>(s_pAssets), static_cast<u32>(s_assetsSize));
    m_pInterface->RegisterUIObject(this);
    if (s_pAssets) m_pPackage = m_pEngine->PushPackage(m_szPackage, 0, 255);
    if (!m_pPackage) DebugMsg("CSaveGamePopup: package %s could not be loaded\n", m_szPackage);

    // The forced mode is switched on for the coin's load alone and off again straight after, so
    // later loads are not affected.
    TLT_ForceLoadFileNormalLocked(true);
    m_pCoin = new CSprite(kCoin, CSprite::LOAD_NORMAL);
    TLT_ForceLoadFileNormalLocked(false);
    ++s_uInstanceCount;
}

CSaveGamePopup::~CSaveGamePopup() {
    // Done first, so that Wait can no longer reach a pop-up that is being destroyed, even if it
    // was never popped.
    s_listPopups.remove(this);
    if (m_pPackage) m_pEngine->UnloadPackage(m_pPackage);
    m_pPackage = nullptr;
    // The engine unloads what is left through the interface, so it goes first.
    delete m_pEngine;
    delete m_pInterface;
    // The decrement stands first in the test so that it happens even when there is no archive. The
    // archive is closed only after the engine and interface are gone, as the packages came from
    // it.
    if (--s_uInstanceCount == 0 && s_pAssets) {
        TLT_CloseFile(s_pAssets);
        s_pAssets = nullptr;
        s_assetsSize = 0;
    }
    delete m_pCoin;
}

void CSaveGamePopup::Push() {
    // Removing it first keeps the list free of duplicates: pushing a pop-up that is already listed
    // moves it to the front.
    s_listPopups.remove(this);
    s_listPopups.push_front(this);
    m_coinFrame = 0;
    OnPush();
}

// Static, so it takes the front pop-up whichever that is. Nested pop-ups must therefore be popped
// in the reverse order of their pushes.
void CSaveGamePopup::Pop() {
    if (!s_listPopups.empty()) s_listPopups.pop_front();
}

void CSaveGamePopup::Update(float ticks) {
    // Controllers are checked here only when neither the game loop nor a level reload is in
    // progress.
    if (!g_GameFlow.m_bInGameLoop && !g_GameFlow.m_bReloadLevel) g_inputMgr.CheckControllers(true);
    // The product is truncated to a whole number: 1.0 tick gives 20, and 1.07 gives 21.
    m_pEngine->Update(static_cast<long>(ticks * 20.0f));
}

// Fakes the turn by scaling the width with the cosine. At scale 1 the quad is 32 wide at angle 0,
// has no width at a quarter turn, and at a half turn has halfWidth -16, which mirrors the image.
// centreX comes already scaled, while the height is scaled here.
void CSaveGamePopup::DrawCoin(float centreX, float angle) {
    const float sx = CScreen::m_sWidthScale;
    const float sy = CScreen::m_sHeightScale;
    const float halfWidth = savegame_popup::kCoinHalfSize * sx * std::cos(angle);
    const float halfHeight = savegame_popup::kCoinHalfSize * sy;
    const float y = savegame_popup::kCoinY * sy;
    _spritepolyvert v[4] = {
        {0.0f, 0.0f, centreX - halfWidth, y - halfHeight, 1.0f, 128, 128, 128, 255},
        {1.0f, 0.0f, centreX + halfWidth, y - halfHeight, 1.0f, 128, 128, 128, 255},
        {1.0f, 1.0f, centreX + halfWidth, y + halfHeight, 1.0f, 128, 128, 128, 255},
        {0.0f, 1.0f, centreX - halfWidth, y + halfHeight, 1.0f, 128, 128, 128, 255},
    };
    m_pCoin->DrawPoly(v, 4, CSprite::POLY_TRIFAN);
}

void CSaveGamePopup::Draw() {
    // Returns before the coin counter moves, so a hidden pop-up resumes its coin where it stopped.
    if (!m_bVisible) return;
    m_pEngine->Render();
    if (!m_pCoin) return;
    const int n = m_coinFrame;
    m_coinFrame = (m_coinFrame + 1) % COIN_FRAMES;
    // Frame 32 stands at about 349 degrees and the next is frame 0. A frame at 360 degrees would
    // repeat frame 0, so the division is by the number of frames.
    const float angle = static_cast<float>(n) * 2.0f * std::numbers::pi_v<float> / static_cast<float>(COIN_FRAMES);
    const float c = CScreen::m_sVideoMode == 0 ? 95.0f : 75.0f;
    DrawCoin(c * CScreen::m_sWidthScale, angle);
    // Mirrors the left coin in a 640-wide layout, less 5: with c = 95 the centres are 95 and 540,
    // with c = 75 they are 75 and 560, before scaling.
    DrawCoin((640.0f - c - 5.0f) * CScreen::m_sWidthScale, angle);
}

// The engine's event entry point; it passes on only the message and the object, which is all the
// derived pop-ups handle.
void CSaveGamePopup::ProcessUIEvent(unsigned msg, unsigned, FEObject* object, FEPackage*) {
    OnUIEvent(msg, object);
}

void CSaveGamePopup::ProcessSoundEvent(unsigned msg, unsigned, FEObject* object, FEPackage*) {
    OnSoundEvent(msg, object);
}

// The order matters: the game is drawn first as background, input is read before the front pop-up
// uses it, and the pop-ups go over the game. Pop-ups behind the front one are drawn but get no
// update, so they stand still.
void CSaveGamePopup::Wait() {
    if (s_bBackgroundEnabled) Gameloop_Draw(g_frameDel);
    g_inputMgr.Update(g_frameDel);
    if (!s_listPopups.empty()) s_listPopups.front()->Update(g_frameDel);

    // The viewport covers the full screen before the frustum of player 0 and the orthographic
    // context are set from it.
    g_viewport.SetRect(0.0f, 0.0f, static_cast<float>(g_screen.GetWidth()), static_cast<float>(g_screen.GetHeight()));
    if (CPlayerObject* player = g_pPlayers[0]) player->m_frustum.Set(player->m_camera, g_screen, g_viewport);
    CDrawContext* ortho = g_screen.GetOrthographicDrawContext();
    if (ortho) {
        ortho->SetViewport(g_viewport);
        ortho->BeginDraw(false);
    }
    // The list has the newest pop-up first, so walking it backwards draws the newest last and on
    // top.
    for (auto it = s_listPopups.rbegin(); it != s_listPopups.rend(); ++it)
        (*it)->Draw();
    // Drawn after the pop-ups so that the unplugged notice lies over them; the shell and the pause
    // screen each keep their own.
    if (g_GameSettings.CurrentLevelIsShell()) {
        g_Shell.UpdateUnplugged();
        g_Shell.DrawUnplugged();
    } else {
        g_PauseScreen.UpdateUnplugged();
        g_PauseScreen.DrawUnplugged();
    }
    if (ortho) ortho->EndDraw();

    if (!g_bDisableSound) {
        // Streams and schedule are serviced inside one critical section, and the load sampling
        // stays outside it. Enter and leave must remain paired.
        SNDSYS_entercritical();
        g_SoundMan.ServiceStreams();
        g_SoundMan.m_schedule.Update(1.0f);
        SNDSYS_leavecritical();
        // The counter is tested before it is increased, so a count starting at 0 samples at 0, 20,
        // 40 and so on.
        if (g_SoundMan.m_frameCounter++ % savegame_popup::kSoundProfilePeriod == 0)
            g_SoundMan.m_iopLoad = SNDPROFILE_iopcpu();
    }
    SYNCTASK_run(0);
    SoundSync();
    GBALink::Update();
    WaitScreen();
}

// Call it with countOnly to learn the size, then again to write; out is not touched when counting.
// U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC. A null input gives 0 bytes.
int CSaveGamePopup::UTF16to8(char* out, const USTR_CHAR* in, int count, bool countOnly) {
    int bytes = 0;
    for (int i = 0; in && i < count && in[i]; ++i) {
        const unsigned c = in[i];
        const int length = savegame_popup::EncodedLength(static_cast<USTR_CHAR>(c));
        if (!countOnly) {
            char* p = out + bytes;
            if (length == 1) {
                p[0] = static_cast<char>(c);
            } else if (length == 2) {
                p[0] = static_cast<char>(0xC0 | (c >> 6));
                p[1] = static_cast<char>(0x80 | (c & 0x3F));
            } else {
                p[0] = static_cast<char>(0xE0 | (c >> 12));
                p[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                p[2] = static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        bytes += length;
    }
    // The terminator is not in the returned count, so the buffer needs one byte more than that.
    if (!countOnly && out) out[bytes] = 0;
    return bytes;
}

void CSaveGamePopup::SetString(FEString* object, const USTR_CHAR* text, bool wrap) {
    using namespace savegame_popup;
    if (!object) return;
    // Leaves one unit for the terminator in both buffers.
    constexpr int room = TEXT_UNITS - 1;
    int used = 0;
    // Units are copied as they are here, so a backslash followed by n stays two characters.
    if (!wrap) {
        for (; text && *text && used < room; ++text)
            g_text[used++] = *text;
    } else {
        const int bytes = Utf8Within(g_utf8, room, text);
        int columns = 0;
        for (int i = 0; i < bytes;) {
            const u8 lead = static_cast<u8>(g_utf8[i]);
            // Looking one byte ahead is valid even at the last byte, where it meets the
            // terminator. The loop steps over whole sequences, so lead is never a byte from the
            // middle of a character.
            if (lead == '\\' && g_utf8[i + 1] == 'n') {
                if (used + 1 > room) break;
                g_text[used++] = 10;
                columns = 0;
                i += 2;
                continue;
            }
            const int length = std::min(SequenceLength(lead), bytes - i);
            // Tested before this character is counted. In ASCII text the 42nd character is the
            // first to find 41 columns, so a line holds 42 characters; with two-column characters
            // it holds 22. Spaces are not considered, so a word can be split.
            const bool breakAfter = columns > WRAP_COLUMNS;
            // Checks the character and its line break together, so neither is written without the
            // other. Breaks add units beyond the UTF-8 bytes, so the earlier limit on bytes is not
            // enough.
            if (used + length + (breakAfter ? 1 : 0) > room) break;
            // Bytes from 0x80 up are sign-extended: 0xC3 becomes the unit 0xFFC3, while ASCII
            // bytes keep their value.
            for (int k = 0; k < length; ++k)
                g_text[used++] = static_cast<USTR_CHAR>(static_cast<s16>(static_cast<s8>(g_utf8[i + k])));
            columns += lead < 0x80 ? 1 : 2;
            if (breakAfter) {
                g_text[used++] = 10;
                columns = 0;
            }
            i += length;
        }
    }
    g_text[used] = 0;
    // Assigning an empty text would keep the old one: an empty text is a new, empty string.
    if (used == 0)
        object->text = FEWideString();
    else
        object->text = reinterpret_cast<const s16*>(g_text);
    object->flags |= FE_OBJ_CHANGED;
}
