#pragma once
// The level property data (placeholder): loading it names the file and counts the loads; freeing
// it forgets the triggers made from the preload list. Background job thread (level load) or main
// thread (restart and shutdown), never both at once.

// Loads the property data file `name` (resource 7's first field); `reload` on a restart.
void LoadPropertyBPD(const char* name, bool reload);
void FreePropertyMemory();

struct SPropertyDataLog {
    int loads = 0;
    int reloads = 0;
    int frees = 0;
};
extern SPropertyDataLog g_PropertyDataLog;
