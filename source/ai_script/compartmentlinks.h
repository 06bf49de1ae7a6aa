#pragma once
// A co-op level's compartment connection file: which of its (at most 32) compartments border each
// other. The file is 32 little-endian 32-bit words, word i a mask whose bit j says that compartment j
// borders compartment i. The masks are taken as they stand: a border listed one way is followed
// one way. A file shorter than 128 bytes is refused; a longer one is read for its first 128 bytes.
//
// The reader is shared by the scripting start-up (bsutil.h, which loads the file the level settings
// name), the tools and the fuzz target. It reads bytes only and never writes through them.

#include "platform/types.h"

#include <cstddef>

constexpr int COOP_MAX_COMPARTMENTS = 32;
constexpr size_t COOP_CONNECTION_FILE_BYTES = COOP_MAX_COMPARTMENTS * 4;
// The hop count of a compartment the search has not reached: farther than any compartment can be.
constexpr int COOP_UNREACHED_HOPS = COOP_MAX_COMPARTMENTS;

// Reads the 32 masks into `masks`. False (and `masks` untouched) when the file is too short; `why`
// then says so.
bool ReadCompartmentConnections(const void* data, size_t size, u32 masks[COOP_MAX_COMPARTMENTS],
                                const char** why);

// The bit of a compartment id in a mask: 1 << id for ids 0 to 31, no bit for any other id.
constexpr u32 CompartmentBit(int id) {
    return id >= 0 && id < COOP_MAX_COMPARTMENTS ? 1u << id : 0u;
}
