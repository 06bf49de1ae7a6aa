#pragma once
// How the configuration file reaches memory (private to the configuration-file code): the whole
// file through the level resource loader's plain file load, released with the loader's close.

// A buffer holding the whole file, its size in `size`; null for a missing file or an empty path.
void* ConfigFile_LoadWhole(const char* path, int* size);
void ConfigFile_Close(void* data);
