#pragma once
// The subtitle queue (placeholder of the game interface): start, restart, update and shutdown as
// the game loop calls them. Nothing is shown. Main thread.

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
