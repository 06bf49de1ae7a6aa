#pragma once
// The static loading screen: a full-screen picture shown while a level loads, with a loading bar
// that grows with the load's progress and two citation badges that turn like coins, and the
// loading text shown before a level restarts in place. The start-up and the level load drive it
// frame by frame, outside the game loop: `StartLoading` chooses the picture and loads the bar and
// the badge, `DrawScreens` (or `DrawScreensFull`) puts the picture into both display buffers with
// the screen's clearing off, `DrawLoadingProgress` draws the bar and the badges over it on every
// pass of the load's wait, and `StopLoading` frees the bar and the badge.
//
// Every frame drawn here runs through the screen's orthographic draw context (`BeginDraw(true)`,
// the drawing, `EndDraw`) and then waits for the next retrace (`WaitScreen`). Authored colours use
// 128 as full intensity (source/UserInterface/uicolour.h).
//
// Disc data: a picture, bar or badge file that is missing or damaged gives an empty sprite; a
// missing picture shows as a black screen (with one debug line), a missing bar or badge is not
// drawn. Main thread only.

#include "source/game_logic/gameloop.h"

#include <string>
#include <vector>

class CScreen;
class CSprite;

class CStaticScreen {
public:
    // Picture names: "data\loading\<mission>\[<lang>\]load<mission>_<level>.gsh" and
    // "data\loading\[<lang>\]return.gsh" (63 characters at most).
    static constexpr int kPictureNameBytes = 64;
    // The load bar's rows and the badges' place, on the 640 x 448 reference screen.
    static constexpr float kBarTop = 361.0f;
    static constexpr float kBarBottom = 366.0f;
    static constexpr float kBadgeY = 60.0f;
    static constexpr float kBadgeHalfSize = 16.0f;
    // The badge counter runs 0..32 and the badge turns by this a frame: about once in 33 frames.
    static constexpr int kCitationFrames = 33;
    static constexpr float kCitationStep = 0.19039956f;

    CStaticScreen() = default;
    ~CStaticScreen();
    CStaticScreen(const CStaticScreen&) = delete;
    CStaticScreen& operator=(const CStaticScreen&) = delete;
    // Frees the bar and the badge and puts every member back to its first value (tests).
    void Reset();

    // Remembers the screen and clears the picture name.
    void Init(CScreen* screen);
    // Chooses the picture of `mission`, `level` (the shell's return picture for mission 1 level 16,
    // unless `forcePicture` with localized pictures) and loads the bar and the badge. The language
    // comes from the game settings; `language` is not used.
    void StartLoading(int mission, int level, int language, bool forcePicture);
    // The picture into both display buffers, with the screen's clearing switched off; `Full` adds
    // the full bar and both badges at rest.
    void DrawScreens();
    void DrawScreensFull();
    // One frame: the picture over the whole screen (black when it has no texture).
    void DrawLoadingScreen(CSprite& picture);
    // One frame: the picture, the full bar and both badges at their full width.
    void DrawLoadingScreenFull(CSprite& picture);
    // One frame of progress: the bar to `fraction` (0 to 1) and the badges a step further. `name`
    // (what is loading) is not drawn.
    void DrawLoadingProgress(float fraction, const char* name);
    // Frees the bar and the badge.
    void StopLoading();
    // Prompt 1 of the pop-up handler's table in the level's "objFont.gfn", in three frames.
    void DrawLoadingText();

    // The picture name `StartLoading` would choose (into `out`, kPictureNameBytes bytes).
    static void PictureName(char* out, int mission, int level, int language, bool localized, bool forcePicture);

    CScreen* m_pScreen = nullptr;
    CSprite* m_pLoadBar = nullptr;
    CSprite* m_pCitation = nullptr;
    int m_nCitationFrame = 0;
    char m_szPicture[kPictureNameBytes] = {};
    // Which film the load starts with; the start-up owns it and the pause menu reads it.
    EPlayIntroMovie m_playIntroMovie = PLAY_INTRO_LEVEL;

    // What the load showed (tests): the progress of each frame whose fraction or name changed,
    // and the number of `DrawScreens`/`DrawScreensFull` calls.
    int m_drawScreens = 0;
    std::vector<float> m_progressLog;
    std::vector<std::string> m_progressNames;

private:
    void DrawPictureFrame(CSprite& picture, bool full);
    void DrawBar(float fraction);
    void DrawBadges(float angle);
    void LogProgress(float fraction, const char* name);
};

extern CStaticScreen g_StaticScreen;
