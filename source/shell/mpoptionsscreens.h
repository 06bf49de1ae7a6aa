#pragma once
// The split-screen match options: map, weapon set, time and kill limits, friendly fire and free
// for all or team play ("MPGameOptions.fng"), the same settings as the single-player profile's
// defaults ("MPGameGlobalOptions.fng"), and the names the players show in the match. "Start
// Multiplayer" ends the shell and starts the match on the chosen map (mission 2).
//
// The options live in the game settings' multiplayer data while the screens change. Main thread.

#include "source/shell/packagehandler.h"

struct SCoreGameSettings;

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

// What "Start Multiplayer" writes for a match on `map` (mission 2): the next mission and level,
// the multiplayer bit, the match's mission byte and map, whether the match is team play (from the
// mode word), and the pads that joined. The caller ends the current level.
void WriteMatchStart(SCoreGameSettings* data, int map, u8 joinedPlayers);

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
    // "Setup Menu" shows profile 0's name and character and the option texts again.
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
    // "ProfileName", "Character" and "CharPic" from profile 0; `m_character` its skin.
    void ShowProfile();

    int m_character = 0; // the profile's skin, 0-29
};

// The line-up of a match, "MPBots.fng": eight slots (A-H) of human players and bots with their side
// and character, edited through one cursor package "MPBotArrows.fng" per human pad. Every change
// rebuilds the settings' player and slot records; "MPBot Undo Changes" puts back what the screen
// found.
class HandlerMPBots final : public PackageHandler {
public:
    void Init(const char* name) override;
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
    // The settings' players and slots from the grid.
    void SetOptionsProperties();
    // A slot's side from its flag list: 0 when the American flag shows, else 1 (1 without a list).
    int WhichFlag(int slot);

    struct Undo {
        u8 botCount, numPlayers;
        s8 slotSkin[8];
        s32 slotHuman[8];
        u8 playerSkin[4], playerTeam[4];
    };
    Undo m_undo = {};

private:
    // The character list of a slot for its side and kind ("American%cN", "Japanese%c", ...).
    void ListName(int slot, int team, bool human, char* out, size_t size) const;
};

// One pad's cursor over the line-up ("MPBotArrows.fng").
class HandlerMPBotChild final : public PackageHandler {
public:
    void Init(const char* name) override;
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
    // Moves the cursor on the grid (up, down, left, right: dl, dc); false when the move is refused.
    bool Move(int dl, int dc);

    int m_editMode = 0;
    int m_column = 0;
    int m_line = 0;
    int m_player = 1; // 1-based position of the pad among the ready pads
};

// The line-up's shared cursor grid: 4 columns x 3 lines; lines 0 and 1 are slots 0-3 and 4-7,
// line 2 the ready button, which spans all four columns.
struct SPlayerBox {
    u8 owner; // control mask of the pad whose cursor is here; 0 free
    u8 isBot;
    u8 index; // character list index 1-15, 16 empty
    u8 team;
};
constexpr int PLAYER_BOX_COLUMNS = 4;
constexpr int PLAYER_BOX_LINES = 3;
extern SPlayerBox PlayerBoxes[PLAYER_BOX_COLUMNS][PLAYER_BOX_LINES];
