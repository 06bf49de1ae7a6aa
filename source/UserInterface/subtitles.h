#pragma once
// The subtitle queue (placeholder of the game interface): start, restart, update and shutdown as
// the game loop calls them, the subtitle of a sound alias and the request to show one. Nothing is
// shown: the requests are recorded. Main thread.

#include "platform/types.h"
#include "source/display/fog.h"

#include <vector>

void StartupSubtitles();
void UpdateSubtitles(float ticks);
void RestartSubtitles();
void ShutdownSubtitles();

struct SSubtitleCounts {
    int startups = 0;
    int restarts = 0;
    int shutdowns = 0;
};
extern SSubtitleCounts g_SubtitleCounts;

// Shows subtitle number `index` in `colour` (recorded in g_SubtitlesShown).
void DisplaySubtitle(int index, CColor colour);
// The subtitle index of a sound alias CRC, or -1 when it has none: the alias's entry in
// g_SubtitleIndexTable (filled by tests), else -1. "Plane_Bullet_Impact" and "tank_turret_move_lp"
// never have one.
int GetSubtitleIndexFromCRC(unsigned crc);

struct SSubtitleShown {
    int index;
    CColor colour;
};
extern std::vector<SSubtitleShown> g_SubtitlesShown;
struct SSubtitleAlias {
    u32 crc;
    int index;
};
extern std::vector<SSubtitleAlias> g_SubtitleIndexTable;
