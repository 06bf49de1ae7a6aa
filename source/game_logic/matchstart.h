#pragma once
// A split-screen match started from the command line (`--match`): the host hands it over before the
// game's main runs; at a power-on start the game writes into the settings what the match options
// screen's "Start Multiplayer" writes, with the line-up the shell's screens would have made, and
// plays the match's level instead of the front end. A restarted start (a level change, a match
// restart) keeps the settings it finds. Main thread.

#include "platform/types.h"

struct SCoreGameSettings;

struct SCommandLineMatch {
    bool requested = false;
    bool team = false; // team play; false: free for all
    int humans = 1;    // 1-4, on ports 0 up
    int bots = 0;      // 0-7; humans + bots at most 8
};

// Called by the host before the game starts; a match outside the limits is the host's to refuse.
void SetCommandLineMatch(const SCommandLineMatch& match);
const SCommandLineMatch& GetCommandLineMatch();

// Writes the requested match into `data`: the multiplayer bit (and the team bit); mission byte 2,
// map 1, weapon set 1, no time or kill limit; the humans' records (sides alternating from side 0,
// names "Player1" ..., their ports, maximum health 100); the slots: the humans, then the bots on
// characters 1, 2 ... on sides that go on alternating; the match's level becomes the current one.
// Returns false (nothing written) when no match was requested.
bool ApplyCommandLineMatch(SCoreGameSettings* data);
