#pragma once
// The save pop-ups as the save points reach them (placeholder of the saved-games subsystem): the
// modal profile-name keyboard. No keyboard is shown: `CreateName` names player 0's profile only
// when a test has said that the player would enter a name (`s_bPlayerEntersName`), otherwise the
// player gives up. Main thread.

class CSaveGameKeyboardPopup {
public:
    static CSaveGameKeyboardPopup* Instance();
    // Shows the keyboard and returns when the player has entered a name (bit 26 of player 0's
    // option flags is then set) or given up.
    void CreateName();
    static void Shutdown();

    static bool s_bPlayerEntersName;
    static int s_shown;
};
