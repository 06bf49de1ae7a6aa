#pragma once
// The heads-up display (placeholder of the game interface): one per player, drawn by the frame
// drawing and reset at every level run; the class is shut down with the level. Nothing is drawn;
// the calls are counted (tests). Main thread.

class CSprite;

// The two team icons of multiplayer (allied team 0, the other team 1), also drawn by the soldiers'
// team flags. (Placeholder: null until the display loads them; tests may set them.)
inline CSprite* g_pAlliedIcon = nullptr;
inline CSprite* g_pJapaneseIcon = nullptr;

class CHeadsUpDisplay {
public:
    // Updates and draws the player's display.
    void Draw(float ticks) {
        (void)ticks;
        ++m_draws;
    }
    // Draws the frag count ("%4d/%d").
    // (Placeholder: counts, and keeps the frame view port it would draw in.)
    void DrawFragCount(bool, bool);
    // Learns its player and loads its pictures (placeholder: counted).
    void Init() { ++m_inits; }
    // Shows a damage direction marker: 1 front, 2 right, 3 behind, 4 left.
    // (Placeholder: the latest marker is kept, the markers are counted and the first 16 logged.)
    void AddHitDirection(unsigned marker) {
        m_lastHitDirection = marker;
        if (m_hitDirections < kHitDirectionLog) m_hitDirectionLog[m_hitDirections] = marker;
        ++m_hitDirections;
    }
    // Starts a transition of the cinematic bars over `time` in the given style.
    // (Placeholder: the last transition is kept and the transitions counted.)
    void LetterboxTransition(float time, int style) {
        m_letterboxTime = time;
        m_letterboxStyle = style;
        ++m_letterboxTransitions;
    }
    // Clears its state.
    void Reset() { ++m_resets; }
    // Frees every display sprite and the time-stamp font.
    static void Shutdown() { ++s_shutdowns; }

    // The letterbox-display word, set by the scripts: while the first player's is non-zero the
    // weapon model and its flash are not drawn; while a player's is set its fire and weapon
    // buttons are ignored and its display is drawn even in the front end.
    int m_bLetterbox = 0;
    float m_letterboxTime = 0.0f;
    int m_letterboxStyle = 0;
    int m_letterboxTransitions = 0;

    int m_draws = 0;
    int m_fragCountDraws = 0;
    float m_fragCountLeft = -1.0f, m_fragCountTop = -1.0f;
    int m_resets = 0;
    int m_inits = 0;
    unsigned m_lastHitDirection = 0;
    int m_hitDirections = 0;
    static constexpr int kHitDirectionLog = 16;
    unsigned m_hitDirectionLog[kHitDirectionLog] = {};
    static int s_shutdowns;
};

// Widens the letterbox bars by `amount` (a negative amount narrows them).
// (Placeholder: the amounts are added up in `g_letterboxWidthChange` and the calls counted.)
void ChangeLetterboxWidth(float amount);
inline float g_letterboxWidthChange = 0.0f;
inline int g_letterboxWidthChanges = 0;

// Shows and fades the collected-documents text at a level's start.
void UpdateXFilesText(float ticks);
