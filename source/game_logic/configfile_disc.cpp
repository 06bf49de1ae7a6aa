// The configuration file read straight from the disc, and the whole-file load behind CConfigFile.
#include "platform/dvd/dvd.h"
#include "platform/os/os.h"
#include "source/GameCube/dvdsaferead.h"
#include "source/game_logic/configfile.h"
#include "source/game_logic/configfile_load.h"
#include "source/system/debugmsg.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt.h"

namespace {

// A configuration file is a few kilobytes of text; anything near this size is not one.
constexpr u32 kMaxConfigBytes = 1u << 24;

} // namespace

unsigned char* LoadGameConfigFile(int& size) {
    s32 entry = DVDConvertPathToEntrynum("data/game.cfg");
    if (entry < 0) return nullptr;
    DVDFileInfo file;
    if (!DVDFastOpen(entry, &file)) return nullptr;
    u32 length = DVDGetLength(&file);
    if (length == 0 || length > kMaxConfigBytes) {
        if (length) DebugMsg("LoadGameConfigFile: data/game.cfg is %u bytes; not read\n", length);
        DVDClose(&file);
        return nullptr;
    }
    s32 rounded = static_cast<s32>((length + 31) & ~31u);
    auto* buffer = static_cast<unsigned char*>(Pvx_allocalign("game.cfg", rounded, 64, PVX_FLAG_CLASSALIGN));
    if (!buffer) {
        DVDClose(&file);
        return nullptr;
    }
    s32 got = DVDSafeRead(&file, buffer, rounded, 0);
    DVDClose(&file);
    if (got != rounded) {
        Pvx_free(buffer);
        return nullptr;
    }
    size = rounded;
    return buffer;
}

void* ConfigFile_LoadWhole(const char* path, int* size) {
    return TLT_LoadFileNormal(path, size, 0);
}

void ConfigFile_Close(void* data) {
    if (data) TLT_CloseFile(data);
}
