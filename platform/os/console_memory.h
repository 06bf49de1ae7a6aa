#pragma once
// Console memory as the devices read and write it: 32-bit addresses checked against the process's
// mappings below 4 GiB before any access. The graphics decoder resolves display lists, vertex and
// matrix arrays, textures and palettes through `readable` and copy destinations through `writable`;
// the audio RAM transfers check their main-memory side the same way. Anything outside a mapping is
// refused (null), never dereferenced.
//
// Any thread. The mapping table is read from the kernel on first use and again (at most every few
// milliseconds) when a lookup misses, so memory mapped later is found.

#include "platform/types.h"

namespace platform::console_memory {

// Host pointer to [addr, addr + size) when the whole range is readable (writable), else null. A range
// of size 0 needs only a non-zero address.
const u8* readable(u32 addr, u32 size);
u8* writable(u32 addr, u32 size);

// Bytes readable from addr to the end of its mapping (0 when addr is not mapped).
u32 readable_extent(u32 addr);

// Tests and fuzzing: only [base, base + size) counts as console memory from now on (size 0 lifts
// the restriction). A fuzzer's process has memory below 4 GiB that is mapped but not its to read.
void restrict_to(const void* base, u32 size);

// The console address of a host pointer, or 0 when it does not fit in 32 bits.
inline u32 address_of(const void* p) {
    return ptr32<const void>::fits(p) ? static_cast<u32>(reinterpret_cast<uintptr_t>(p)) : 0;
}

} // namespace platform::console_memory
