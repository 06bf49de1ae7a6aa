// The level's compartment archive: mounted for compartment streaming, its header kept for the size
// queries; compartment file names come from the contents table.
#include "source/system/tlt_private.h"

#include "lib/system/big.h"
#include "source/system/pvx_alloc.h"

#include <climits>
#include <cstdio>

namespace {

int compartment_size(const char* format, int n) {
    const void* header = g_toilet.compartmentHeader;
    if (!header) return -1;
    char name[TLT_NAME_SIZE];
    std::snprintf(name, sizeof name, format, g_toilet.mission, g_toilet.level, n);
    u32 size = 0;
    if (!BIG_findentry(header, static_cast<u32>(BIG_sizeofheader(header)), BIG_UNBOUNDED, name, 0, nullptr,
                       &size))
        return -1;
    return size > static_cast<u32>(INT_MAX) ? -1 : static_cast<int>(size);
}

// Contents-table number `3n + k` of compartment n; an empty name for a number no int holds.
void compartment_name(int n, int k, char* buffer, int size) {
    if (n < 0 || n > (INT_MAX - 2) / 3) {
        if (buffer && size > 0) buffer[0] = '\0';
        return;
    }
    GetCompartmentNameFromIndex(3 * n + k, buffer, size);
}

} // namespace

void TLT_ReleaseCompartments() {
    if (g_toilet.compartmentArchive) FILESYS_delbigsync(g_toilet.compartmentArchive, sync_priority);
    g_toilet.compartmentArchive = nullptr;
    if (g_toilet.compartmentHeader) Pvx_free(g_toilet.compartmentHeader);
    g_toilet.compartmentHeader = nullptr;
}

int TLT_InitCompartment() {
    TLT_ReleaseCompartments();
    char path[TLT_NAME_SIZE];
    TLT_LevelPath(path, sizeof path, szTLT_CompartmentFile);
    FILEHANDLE archive = nullptr;
    if (!FILESYS_addbigsync(path, 0x400, sync_priority, &archive)) {
        TLT_Message("ERROR: compartment archive %s could not be mounted\n", path);
        return 0;
    }
    g_toilet.compartmentArchive = archive;
    g_toilet.compartmentHeader = FILE_loadbigheader(path, 0x400);
    if (!g_toilet.compartmentHeader) {
        TLT_Message("ERROR: compartment archive %s has no valid header\n", path);
        TLT_ReleaseCompartments();
        return 0;
    }
    // Every room streams from this archive while the level runs: an entry past its end (the file cut
    // short, or a damaged directory) is refused now, for the whole archive.
    const u32 archiveSize = static_cast<u32>(FILE_size(path));
    const void* header = g_toilet.compartmentHeader;
    const u32 headerSize = static_cast<u32>(BIG_sizeofheader(header));
    const int count = BIG_count(header);
    for (int i = 0; i < count; ++i) {
        if (!BIG_findentry(header, headerSize, archiveSize, nullptr, i, nullptr, nullptr)) {
            TLT_Message("ERROR: compartment archive %s refused: entry %d lies outside its %u bytes\n", path, i,
                        archiveSize);
            TLT_ReleaseCompartments();
            return 0;
        }
    }
    return 1;
}

bool TLT_IsCompartmentReady() {
    return g_toilet.compartmentHeader != nullptr;
}

int GetVisualSizeFromIndex(int n) {
    return compartment_size("%d_%d_Art_c%d.cpt", n);
}

int GetCollisionSizeFromIndex(int n) {
    return compartment_size("%d_%d_C_c%d.cdb", n);
}

int GetRTCSizeFromIndex(int n) {
    return compartment_size("%d_%d_Art_c%d.rtc", n);
}

void GetCompartmentCDBNameFromIndex(int n, char* buffer, int size) {
    compartment_name(n, 0, buffer, size);
}

void GetCompartmentCPTNameFromIndex(int n, char* buffer, int size) {
    compartment_name(n, 1, buffer, size);
}

void GetCompartmentRTCNameFromIndex(int n, char* buffer, int size) {
    compartment_name(n, 2, buffer, size);
}
