#pragma once
// A split-screen match (`--match`) or a level (`--level`) started from the command line: the host
// hands it over before the game's main runs; at a power-on start the game writes into the settings
// what the match options screen's "Start Multiplayer" (or the level screen's launch) writes, with
// the line-up the shell's screens would have made, and plays that level instead of the front end.
// A restarted start (a level change, a match restart) keeps the settings it finds. Main thread.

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

struct SCommandLineLevel {
    // The campaigns' missions: the campaign's levels are mission 1's (its level SHELL_LEVEL is the
    // front end), the co-op campaign's mission 5's.
    static constexpr int kCampaign = 1;
    static constexpr int kCoop = 5;

    bool requested = false;
    int mission = kCampaign; // kCampaign, or kCoop in the co-op program
    int level = 1;
};

// Called by the host before the game starts, with a level of the program's own campaign that is on
// the disc (the host checks both).
void SetCommandLineLevel(const SCommandLineLevel& level);

// Writes the requested level into `data` as the level screen's launch does: the campaign (one player,
// no port locked for the pause menu) or the co-op campaign (both players, on ports 0 and 1), and the
// level becomes the current one. Returns false (nothing written) when no level was requested.
bool ApplyCommandLineLevel(SCoreGameSettings* data);

// Whether the game starts in a level of the command line's (`--match` or `--level`) instead of the
// front end.
bool CommandLineStartRequested();
