#pragma once
// The sample disc's split-screen set-up and match options packages (shell.viv): the number of
// players, the 4-way split screen, and per pad the join, waiting, profile list and name entry
// screens, placed in the pad's quarter by its "Quadrant Group"; then the match options.
//
// The flow they carry: Multiplayer on the main menu opens "4WaySplit.fng"; each pad joins with A
// on its "MPJoin.fng" and, once all have joined, START on a "MPWaitingJoin.fng" gives every pad
// its profile list; the new-profile row (or a listed profile) puts the pad on a waiting screen,
// ready; when all are ready the name entries come one pad at a time, then "MPGameOptions.fng",
// where left and right step the options, X opens the line-up and START starts the match.

#include "tools/big/big_writer.h"
#include "tools/fng/fng_writer.h"

namespace tools::fng {

std::vector<u8> number_of_players_package();
std::vector<u8> split_screen_package();
// The parent screen of a set-up's per-pad packages ("4WaySplit.fng", "Coop4WaySplit.fng"): its
// title above the quarters (4-way) or between the halves (co-op); the set-up's messages go on to
// the game, and "Split Screen Back" (Back on a join screen) switches it to the main menu.
std::vector<u8> split_parent_package(const char* name, const char16_t* title);
std::vector<u8> join_package();
std::vector<u8> waiting_join_package();
// "MPWaiting.fng", "MPWaitingCreate.fng", "MPWaitingLoad.fng" or "MPWaitingEdit.fng".
std::vector<u8> waiting_package(const char* name);
std::vector<u8> mp_select_profile_package();
std::vector<u8> mp_name_entry_package();
std::vector<u8> mp_game_options_package();
// The profile's match defaults ("Setup Menu"): the match options' rows, "CharacterSelectionButton"
// with the lists "Character1".."30" and "CharPic1".."30", "ProfileName"; START sends "Save
// Profile", Back "Pad_Back", and "Launch Global Options" goes back to "Option_overlay.fng".
std::vector<u8> mp_game_global_options_package();
// The line-up ("MPBots.fng": per slot A-H the flag list "Flag%c" and the character lists
// "American%c", "Japanese%c" for bots, "American%cN", "Japanese%cN" for players, members 1-16, 16
// the empty slot) and one pad's cursor over it ("MPBotArrows.fng": "PlayerButton1".."8",
// "TeamButton1".."8", "ReadyButton", "ButtonGroup"); X on the options screen opens it, and left
// and right on a button in edit mode send "PChar%d"/"NChar%d" or "PTeam%d"/"NTeam%d" for its slot.
std::vector<u8> mp_bots_package();
std::vector<u8> mp_bot_arrows_package();
// All of the above by their file names.
std::vector<big::Entry> multiplayer_packages();

} // namespace tools::fng
