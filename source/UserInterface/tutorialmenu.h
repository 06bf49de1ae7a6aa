#pragma once
// The co-op tutorial text box: a framed panel that fades in over the view of the player who walked
// into a script's trigger, shows one text of the prompt table (broken into lines) over an action
// line (text 992), and fades out when the script takes it away. One instance, `g_COOPTutorialScreen`.
//
// Who calls: the game loop `Init`s it when a level starts, `Reset`s it on a restart, `Shutdown`s it
// at the end and, while it is visible, `Draw`s it once a frame with `g_viewport` switched to the
// player's viewport; the tutorial built-ins record the player and the text and call
// `SetCoopTutorialDisplay`. Main thread.
//
// Layout: the box at (0, 112) of the viewport with the halves side by side, at (160, 0) with them
// one above the other; the text in the prompt font at 1.5 x 0.77 of its scale, lines 20 pixels
// apart. Alpha is authored (128 opaque) and moves by 12 a drawn frame.

#include "source/UserInterface/pausemenu.h"

class CPlayerObject;
class CSprite;

// The line ring: a text breaks into at most this many lines; a longer one reuses the first buffers.
constexpr int TUTORIAL_LINES = 20;
constexpr int TUTORIAL_LINE_BYTES = 512;
// Width units a line stays below (a byte below 0x80 is one unit, a multi-byte character two).
constexpr int TUTORIAL_LINE_LIMIT = 27;

// Breaks `text` into lines below `limit` width units each (no search for a word break; spaces
// that would start a line are skipped) into the ring, line i into buffer i mod 20. Returns the
// number of lines made. A character cut short by the end of the text ends it.
int BreakTutorialText(const char* text, int limit, char (&ring)[TUTORIAL_LINES][TUTORIAL_LINE_BYTES]);

class CTutorialMenu : public CUIObject {
public:
    static constexpr int kFadeStep = 12;
    static constexpr int kOpaque = 128;
    static constexpr int kActionMessage = 992;

    CTutorialMenu() = default;
    ~CTutorialMenu() override;
    CTutorialMenu(const CTutorialMenu&) = delete;
    CTutorialMenu& operator=(const CTutorialMenu&) = delete;

    // A level starts: active, no player, hidden, no message (closing keeps its value); in co-op
    // loads the box's picture when there is none.
    void Init();
    // A restart: as Init; the argument is not used.
    void Reset(const char* unused);
    // Deletes the box's picture.
    void Shutdown();
    void Update(float) override {}
    // Co-op only, while visible: one fade step, the box, the text's lines and the action line.
    void Draw() override;
    void ProcessUIEvent(unsigned, unsigned, FEObject*, FEPackage*) override {}
    void ProcessSoundEvent(unsigned, unsigned, FEObject*, FEPackage*) override {}
    // Shows the box (visible; a closing box still closes) or starts closing it, and sets or clears
    // the recorded player's tutorial hold.
    void SetCoopTutorialDisplay(bool show);
    // Uses a picture over a shape file the caller keeps (tests and tools without a level archive).
    void UseBoxPicture(struct ShapeFile* file);

    int m_active = 0;
    int m_visible = 0;
    int m_closing = 0;
    CSprite* m_pBoxSprite = nullptr;
    int m_alpha = 0;
    int m_message = 0;
    CPlayerObject* m_pPlayer = nullptr;

    // Calls seen, for the game loop's tests.
    int m_initCalls = 0;
    int m_resetCalls = 0;
    int m_shutdownCalls = 0;
    int m_drawCalls = 0;

private:
    char m_lines[TUTORIAL_LINES][TUTORIAL_LINE_BYTES] = {};
};

extern CTutorialMenu g_COOPTutorialScreen;
