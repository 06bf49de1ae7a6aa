#pragma once
// Motion data: the recorded paths that props and hierarchy parts play back. Each comes from an MVD
// file in the level's motion archive "mvd.viv", found by its name without the path.
//
// The file, little-endian, from untrusted disc data:
//   0 a word not read | 4 ticks per frame (s32) | 8 frame count (s32) | 12 relative flag (s32)
//   16 + 32 i: frame i: position x, y, z (f32), a word not read, rotation (4 x f32)
// A file is refused (null and a message naming it) when it is shorter than its header, its frame
// count is negative or needs more bytes than the file has, its ticks per frame are 0 or less, or a
// value (or a summed position) is not finite. When the relative flag is set the stored positions
// are steps: each frame's position becomes the sum of the steps up to and including it.
//
// `InitMotionData` reads each file once into a checked `MotionData` in host order (the image is
// never changed) and answers the same object for every later load of it; the objects live until
// `MotionDataShutdown` (the static-object factory's shutdown). Main thread, or the background job
// thread during the level's fix-up phase.

#include "platform/types.h"

#include <vector>

struct MotionFrame {
    float position[3];
    float rotation[4];
};

struct MotionData {
    static constexpr u32 kHeaderBytes = 16;
    static constexpr u32 kFrameBytes = 32;

    s32 ticksPerFrame = 0;
    s32 frameCount = 0;
    s32 relative = 0;
    bool patched = false; // relative steps already summed
    std::vector<MotionFrame> frames;
};

// A new MotionData read from `size` bytes at `file` (relative steps not yet summed), or null with a
// message naming `name`. The caller deletes it.
MotionData* MotionDataRead(const void* file, u32 size, const char* name);
// Sums a relative file's steps into positions, once; false (positions left as they were) when a
// sum is not finite.
bool PatchUpMVDFile(MotionData* data);
// The motion data of `fileName` (its path is ignored) from the level's motion archive: null for a
// null or empty name, a missing file (with a message) or a refused one.
MotionData* InitMotionData(const char* fileName);
// Deletes every motion data object made by InitMotionData.
void MotionDataShutdown();
// How many files InitMotionData holds (tests).
int MotionDataCount();
