// The reader of a co-op level's compartment connection file.
#include "source/ai_script/compartmentlinks.h"

#include "platform/bytes.h"

// One length check ahead of the loop covers every read in it, so the masks are filled completely
// or not at all.
bool ReadCompartmentConnections(const void* data, size_t size, u32 masks[COOP_MAX_COMPARTMENTS], const char** why) {
    const ByteView file(data, size);
    if (!file.has(0, COOP_CONNECTION_FILE_BYTES)) {
        if (why) *why = "shorter than its 128 bytes (32 masks)";
        return false;
    }
    // Word 31 starts at byte 124 and ends at 127, the last byte checked.
    for (int i = 0; i < COOP_MAX_COMPARTMENTS; i++)
        masks[i] = file.le_u32(static_cast<size_t>(i) * 4);
    if (why) *why = nullptr;
    return true;
}
