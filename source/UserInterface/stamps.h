#pragma once
// The level stamps (placeholder of the game interface): the landmark and time lines shown when a
// level starts, which the level settings' loader takes from the prompt table. Kept, not drawn yet.
// Main thread, and the background job thread while the level settings load.

void SetLandmarkStampString(const char* text);
void SetTimeStampString(const char* text);
// The two stamp lines as last set (empty for none).
const char* GetLandmarkStampString();
const char* GetTimeStampString();
