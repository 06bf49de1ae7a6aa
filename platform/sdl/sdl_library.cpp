// Loads SDL2 with dlopen and resolves the functions the host calls.
#include "platform/sdl/sdl_library.h"

#include <dlfcn.h>
#include <mutex>

namespace platform {
namespace {

// The library's run-time name (its soname), then the development link as a last resort.
constexpr const char* kSdlLibraryNames[] = {"libSDL2-2.0.so.0", "libSDL2.so"};

struct SdlLoad {
    std::once_flag once;
    SdlLibrary table;
    bool loaded = false;
    std::string error;
};

SdlLoad& sdl_load() {
    static SdlLoad* load = new SdlLoad; // never destroyed: SDL's threads may outlive static destructors
    return *load;
}

void load_sdl(SdlLoad& load) {
    void* handle = nullptr;
    std::string why;
    for (const char* name : kSdlLibraryNames) {
        handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (handle) break;
        const char* message = dlerror();
        if (why.empty()) why = message ? message : name;
    }
    if (!handle) {
        // The first name's message is the one a user can act on.
        load.error = "SDL2 cannot be loaded (" + why + ")";
        return;
    }
#define PLATFORM_SDL_RESOLVE(name)                                                                  \
    load.table.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                   \
    if (!load.table.name) {                                                                         \
        load.error = "SDL2 has no " #name " (a newer SDL2 is needed)";                       \
        dlclose(handle);                                                                            \
        load.table = SdlLibrary{};                                                                  \
        return;                                                                                     \
    }
    PLATFORM_SDL_FUNCTIONS(PLATFORM_SDL_RESOLVE)
#undef PLATFORM_SDL_RESOLVE
    load.loaded = true;
}

} // namespace

const SdlLibrary* sdl_library(std::string* error) {
    SdlLoad& load = sdl_load();
    std::call_once(load.once, [&] { load_sdl(load); });
    if (load.loaded) return &load.table;
    if (error) *error = load.error;
    return nullptr;
}

} // namespace platform
