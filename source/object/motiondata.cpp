// Motion data: the checked reader of MVD files and the once-per-file cache.
#include "source/object/motiondata.h"

#include "platform/bytes.h"
#include "source/system/debugmsg.h"
#include "source/system/tlt.h"
#include "source/tl/pvx_memory.h"

#include <cmath>
#include <cstring>
#include <map>

namespace {

// Keyed by the address of the file image, not by its name. A null value marks a file that was
// refused. The map is created on first use.
std::map<const void*, MotionData*>& MotionDataCache() {
    static std::map<const void*, MotionData*> cache;
    return cache;
}

// Returns a pointer into `path`, not a copy. Both slash kinds count, so "a\b/c.mvd" gives "c.mvd",
// and a path ending in a slash gives an empty name.
const char* MotionBaseName(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') base = p + 1;
    return base;
}

} // namespace

MotionData* MotionDataRead(const void* file, u32 size, const char* name) {
    if (!name) name = "(unnamed)";
    const u8* bytes = static_cast<const u8*>(file);
    // Checked before any header word is read, because the loads below reach up to byte 16.
    if (!bytes || size < MotionData::kHeaderBytes) {
        DebugMsg("Motion file %s: %u bytes cannot hold its header; refused\n", name, size);
        return nullptr;
    }
    const s32 ticksPerFrame = static_cast<s32>(load_le_u32(bytes + 4));
    const s32 frameCount = static_cast<s32>(load_le_u32(bytes + 8));
    const s32 relative = static_cast<s32>(load_le_u32(bytes + 12));
    if (ticksPerFrame <= 0) {
        DebugMsg("Motion file %s: %d ticks per frame; refused\n", name, ticksPerFrame);
        return nullptr;
    }
    // The sign is tested first, since a negative count would turn into a huge unsigned one. The
    // product is taken in 64 bits: 134217728 frames of 32 bytes would wrap to 0 in 32 bits and
    // pass. A file of 80 bytes holds exactly two frames (16 + 2 * 32).
    if (frameCount < 0 ||
        MotionData::kHeaderBytes + static_cast<u64>(frameCount) * MotionData::kFrameBytes > size) {
        DebugMsg("Motion file %s: %d frames do not fit in its %u bytes; refused\n", name, frameCount, size);
        return nullptr;
    }
    MotionData* data = PVX_NEW(MotionData)();
    if (!data) return nullptr;
    data->ticksPerFrame = ticksPerFrame;
    data->frameCount = frameCount;
    data->relative = relative;
    data->frames.resize(static_cast<size_t>(frameCount));
    for (s32 i = 0; i < frameCount; ++i) {
        const u8* at = bytes + MotionData::kHeaderBytes + static_cast<size_t>(i) * MotionData::kFrameBytes;
        MotionFrame& frame = data->frames[static_cast<size_t>(i)];
        for (int k = 0; k < 3; ++k)
            frame.position[k] = load_le_f32(at + 4 * k);
        for (int k = 0; k < 4; ++k)
            frame.rotation[k] = load_le_f32(at + 16 + 4 * k);
        bool finite = true;
        for (float v : frame.position)
            finite = finite && std::isfinite(v);
        for (float v : frame.rotation)
            finite = finite && std::isfinite(v);
        if (!finite) {
            DebugMsg("Motion file %s: frame %d holds a value that is not finite; refused\n", name, i);
            // The half-filled object has not been handed to anyone yet, so it is deleted here.
            delete data;
            return nullptr;
        }
    }
    return data;
}

bool PatchUpMVDFile(MotionData* data) {
    // Null data, absolute positions and data already summed all count as success. Absolute data is
    // marked patched as well.
    if (!data || data->patched || !data->relative) {
        if (data) data->patched = true;
        return true;
    }
    // The sums are built in a copy, so a failure halfway leaves the original steps intact.
    std::vector<MotionFrame> frames = data->frames;
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (MotionFrame& frame : frames)
        for (int k = 0; k < 3; ++k) {
            sum[k] += frame.position[k];
            // Finite steps can still overflow when added up, so each running sum is checked too.
            // As an example, steps of 1, 2 and -0.5 on one axis become positions 1, 3 and 2.5.
            if (!std::isfinite(sum[k])) return false;
            frame.position[k] = sum[k];
        }
    data->frames.swap(frames);
    // Without this flag a second call would sum the finished positions again.
    data->patched = true;
    return true;
}

MotionData* InitMotionData(const char* fileName) {
    if (!fileName || !*fileName) return nullptr;
    const char* name = MotionBaseName(fileName);
    int size = 0;
    bool prepared = false;
    void* file = TLT_LoadFromMVDBigFile(name, &size, &prepared);
    if (!file) {
        DebugMsg("InitMotionData: motion file %s not found in %s\n", name, szTLT_MVDFile);
        return nullptr;
    }
    auto& cache = MotionDataCache();
    // The archive is asked first because the key is the address it returns. A hit may be null: a
    // file refused earlier gives null again without being parsed.
    auto found = cache.find(file);
    if (found != cache.end()) return found->second;
    // A size of zero or less is passed as 0, which the reader refuses as too short for a header.
    MotionData* data = MotionDataRead(file, size > 0 ? static_cast<u32>(size) : 0u, name);
    if (data && !PatchUpMVDFile(data)) {
        DebugMsg("Motion file %s: a summed position is not finite; refused\n", name);
        delete data;
        data = nullptr;
    }
    // A refused file is remembered too, so it is reported once.
    if (!data) TLT_FailLoad("ERROR: level file %s refused\n", name);
    // Stored only after the steps are summed, so later callers never receive unsummed positions.
    cache[file] = data;
    // The host keeps motion data in ordinary memory: there are no virtual-memory pages to flush.
    return data;
}

void MotionDataShutdown() {
    // Pointers handed out by InitMotionData are invalid after this. Null entries of refused files
    // are harmless to delete.
    for (auto& [file, data] : MotionDataCache())
        delete data;
    // Emptied so that a later load cannot find a deleted object.
    MotionDataCache().clear();
}

int MotionDataCount() {
    int count = 0;
    for (const auto& entry : MotionDataCache())
        count += entry.second != nullptr;
    return count;
}
