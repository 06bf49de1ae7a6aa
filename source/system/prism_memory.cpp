/*
 * Routes the graphics library's allocations to the engine allocator and names each block after the
 * engine's current allocation id and the library's label. Nothing is redirected until
 * Prism_installMemory has set both hooks. Prism_new reads Prism_mem_class on every call, so a
 * change of flags affects later blocks and leaves existing ones alone.
 */
#include "source/system/prism_memory.h"

#include "lib/prism/device.h"
#include "source/system/debugmsg.h"
#include "source/tl/pvx_memory.h"

#include <climits>
#include <cstdio>
#include <cstring>

int Prism_mem_class = PVX_FLAG_CLASSALIGN;

namespace {

constexpr int kAllocIdChars = 255;

bool IsLabel(const char* text, const char* label) {
    return text && std::strcmp(text, label) == 0;
}

} // namespace

// An empty string counts as missing, like null. "Effects" with "Prism::TAR new" gives "(Effects)
// Prism::TAR new".
void Prism_allocId(char* id, unsigned size, const char* memLabel, const char* label) {
    const bool hasMemLabel = memLabel && *memLabel;
    const bool hasLabel = label && *label;
    if (hasMemLabel && hasLabel)
        std::snprintf(id, size, "(%s) %s", memLabel, label);
    else if (hasMemLabel)
        std::snprintf(id, size, "(%s)Prism", memLabel);
    else if (hasLabel)
        std::snprintf(id, size, "(top level) %s", label);
    else
        std::snprintf(id, size, "(top level) unknown Prism");
}

void* Prism_new(unsigned size, const char* label) {
    const char* memLabel = Pvx_getallocid();
    // Only reports; the allocation still goes ahead.
    if ((IsLabel(memLabel, "Effects") || IsLabel(memLabel, "Player")) && IsLabel(label, "Prism::TAR new"))
        DebugMsg("Possible leak");
    if (size > static_cast<unsigned>(INT_MAX)) return nullptr; // more than the allocator can take
    char id[kAllocIdChars + 1];
    Prism_allocId(id, sizeof id, memLabel, label);
    return Pvx_alloc(id, static_cast<int>(size), Prism_mem_class);
}

void Prism_delete(void* pointer, unsigned) {
    Pvx_free(pointer);
}

void Prism_installMemory() {
    Prism::Device::SetNewOverride(Prism_new);
    Prism::Device::SetDeleteOverride(Prism_delete);
}
