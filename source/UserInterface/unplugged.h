#pragma once
// The controller-unplugged prompt that the shell manager and the pause menu own: they ask it to show
// the prompt for a pad whose controller went away. It draws nothing in this game (the pause menu
// and the front end show their own screens instead), so every operation is empty. Main thread.

class CUnplugged {
public:
    // What the prompt would ask for.
    enum ePrompt : int {
        PROMPT_RECONNECT = 0, // the controller of a pad was pulled out
    };

    CUnplugged() = default;
    ~CUnplugged() = default;
    CUnplugged(const CUnplugged&) = delete;
    CUnplugged& operator=(const CUnplugged&) = delete;

    void Init() {}
    void Display(int, ePrompt) {}

    void* m_pSprite = nullptr;
    void* m_pFont = nullptr;
};
