#pragma once
// The split-screen match options: map, weapon set, time and kill limits, friendly fire and free
// for all or team play ("MPGameOptions.fng"), the same settings as the single-player profile's
// defaults ("MPGameGlobalOptions.fng"), and the names the players show in the match. "Start
// Multiplayer" ends the shell and starts the match on the chosen map (mission 2).
//
// The options live in the game settings' multiplayer data while the screens change. Main thread.

#include "source/shell/packagehandler.h"

namespace mp_options {

constexpr int NUM_NAMES = 4;
constexpr int NAME_CHARS = 11;

// The match names of the players: a name chosen twice is shown with "-1", "-2", ...
struct SName {
    char name[NAME_CHARS + 1];
    int count; // 0: unique; n: the n-th of its name
};
extern SName Names[NUM_NAMES];
extern int validProNames;

// Lists a name (at most 11 characters kept); nothing once four are listed.
void AddName(const char* name);
// Name i as the match shows it (i 0-3, else null); "%s-%d" for a duplicate, one digit of the
// count for a name of 9 or more characters. The text lives in a buffer shared by all calls.
const char* GetName(int i);

// Whether a character is available: a locked one needs its cheat. `team` 0 or 1 with an index of
// that side's list (1-15); -1 with an index of the 30-entry list of both sides.
bool IsSkinUnlocked(int index, int team);
// Steps the list `list` of the handler's package forward (direction >= 0) or back while its shown
// member is not available; one pass over the list at most.
void ValidateSkin(const char* list, int team, PackageHandler* handler, int direction);

} // namespace mp_options

class HandlerMPGameOptions : public PackageHandler {
public:
    void Init(const char* name) override;
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
    // The option texts from the settings.
    void SetOptionsProperties();
    // Moves players of the larger side to the other until the sides are even.
    static void BalanceTeam();

    static int mBalanceOnce; // the automatic balance has run on this screen

    int m_map = 1;

protected:
    // Pad_Left / Pad_Right on the current button: 1 when it was an option of this screen.
    void Step(int direction);
};

class HandlerMPGameGlobalOptions final : public HandlerMPGameOptions {
public:
    void Init(const char* name) override;
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;

    int m_character = 0; // the profile's skin, 0-29
};
