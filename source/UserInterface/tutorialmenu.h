#pragma once
// The co-op tutorial text box: a panel that scripts open in the view of the player who triggered
// them. This is its placeholder: the operations keep their final signatures and the fields their
// meaning (shown, closing, the player and the message), and the level's set-up, restart, teardown
// and drawing are counted, so the game loop's calls can be followed; the box itself (sprite, fade,
// text) is not drawn yet. One instance, `g_COOPTutorialScreen`. Main thread.

#include "source/UserInterface/pausemenu.h"

class CPlayerObject;

class CTutorialMenu : public CUIObject {
public:
    CTutorialMenu() = default;
    ~CTutorialMenu() override;
    CTutorialMenu(const CTutorialMenu&) = delete;
    CTutorialMenu& operator=(const CTutorialMenu&) = delete;

    // A level starts: active, no player, hidden, no message (closing keeps its value).
    void Init();
    // A restart: as Init; the argument is not used.
    void Reset(const char* unused);
    void Shutdown();
    void Update(float) override {}
    void Draw() override;
    void ProcessUIEvent(unsigned, unsigned, FEObject*, FEPackage*) override {}
    void ProcessSoundEvent(unsigned, unsigned, FEObject*, FEPackage*) override {}
    // Shows the box (visible) or starts closing it.
    void SetCoopTutorialDisplay(bool show);

    int m_active = 0;
    int m_visible = 0;
    int m_closing = 0;
    int m_alpha = 0;
    int m_message = 0;
    CPlayerObject* m_pPlayer = nullptr;

    // Calls seen, for the game loop's tests.
    int m_initCalls = 0;
    int m_resetCalls = 0;
    int m_shutdownCalls = 0;
    int m_drawCalls = 0;
};

extern CTutorialMenu g_COOPTutorialScreen;
