#pragma once
// The save-game pop-ups: modal front-end pages pushed over whatever is on screen while a card
// operation runs or the player names a profile. Each pop-up owns a front-end engine and the
// in-game front-end interface over it, pushes its own package from the pop-ups' archive
// "data\SaveGame\SaveGame.viv" (loaded by the first pop-up made, freed with the last), and draws a
// spinning coin on each side. `Wait` draws one whole frame (the game behind when the background is
// on, then every pushed pop-up, oldest first) and keeps input, sound and the synchronous tasks
// going, so a caller's modal loop can poll while the screen stays alive. Main thread only.
//
// A pop-up whose package could not be had (no archive, a missing or refused package) stays
// constructed with no package: it draws nothing and `HasPackage` says so, so that its users never
// wait for an answer nobody can give.

#include "lib/system/ustr.h"
#include "platform/types.h"
#include "source/UserInterface/pausemenu.h"

#include <list>

class CFEInterface;
class CSprite;
class FEEngine;
class FEObject;
class FEPackage;
class FEString;

class CSaveGamePopup : public CUIObject {
public:
    // The coin's turn: a frame counter 0..32, one step per drawn frame.
    static constexpr int COIN_FRAMES = 33;
    // Longest text a pop-up shows, in 16-bit units and in UTF-8 bytes (terminator excluded).
    static constexpr int TEXT_UNITS = 1536;
    static constexpr int WRAP_COLUMNS = 40;

    explicit CSaveGamePopup(const char* package);
    ~CSaveGamePopup() override;
    CSaveGamePopup(const CSaveGamePopup&) = delete;
    CSaveGamePopup& operator=(const CSaveGamePopup&) = delete;

    // Puts the pop-up in front of the pushed ones, restarts the coin and calls OnPush.
    void Push();
    // Takes the front pop-up off the list (none: nothing).
    static void Pop();
    // One frame of a modal loop (see the header comment).
    static void Wait();

    void Update(float ticks) override;
    void Draw() override;
    void ProcessUIEvent(unsigned msg, unsigned mask, FEObject* object, FEPackage* package) override;
    void ProcessSoundEvent(unsigned msg, unsigned mask, FEObject* object, FEPackage* package) override;
    virtual void OnUIEvent(unsigned, FEObject*) {}
    virtual void OnSoundEvent(unsigned, FEObject*) {}
    virtual void OnPush() {}

    // Sets a string object's text (null object: nothing; null text: empty). Without wrap the text is
    // copied. With wrap every UTF-8 byte of the text gets its own unit, sign-extended; "\n" (a
    // backslash and n) becomes a line break, and a break follows a character once more than 40
    // columns were on the line before it (one column for an ASCII character, two for any other).
    // Texts are cut at 1535 units, wrapped ones at whole characters within 1535 UTF-8 bytes. The
    // object is marked changed.
    static void SetString(FEString* object, const USTR_CHAR* text, bool wrap);
    // UTF-8 of `count` 16-bit characters (stopping early at a 0): one byte below 0x80, two below
    // 0x800, else three. Counting only writes nothing; otherwise the output is terminated. Returns
    // the bytes (terminator excluded).
    static int UTF16to8(char* out, const USTR_CHAR* in, int count, bool countOnly);

    static void EnableBackground() { s_bBackgroundEnabled = true; }
    static void DisableBackground() { s_bBackgroundEnabled = false; }
    static bool IsBackgroundEnabled() { return s_bBackgroundEnabled; }

    // The pushed pop-ups, most recent first.
    static const std::list<CSaveGamePopup*>& Pushed() { return s_listPopups; }
    // How many pop-ups exist, and the archive they share (null while none exists or it is missing).
    static int InstanceCount() { return s_uInstanceCount; }
    static const void* Assets() { return s_pAssets; }

    FEEngine* Engine() const { return m_pEngine; }
    FEPackage* Package() const { return m_pPackage; }
    bool HasPackage() const { return m_pPackage != nullptr; }
    const char* PackageName() const { return m_szPackage; }
    bool IsVisible() const { return m_bVisible; }
    void SetVisible(bool visible) { m_bVisible = visible; }
    int CoinFrame() const { return m_coinFrame; }

protected:
    FEEngine* m_pEngine = nullptr;
    CFEInterface* m_pInterface = nullptr;
    FEPackage* m_pPackage = nullptr;
    CSprite* m_pCoin = nullptr;
    int m_coinFrame = 0;
    bool m_bVisible = true;
    char m_szPackage[64] = {};

private:
    void DrawCoin(float centreX, float angle);

    static bool s_bBackgroundEnabled;
    static std::list<CSaveGamePopup*> s_listPopups;
    static void* s_pAssets;
    static int s_assetsSize;
    static int s_uInstanceCount;
};
