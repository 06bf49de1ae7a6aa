#pragma once
// SDL2, loaded on first use. The host's window and sound output call SDL through the table that
// `sdl_library` returns; the program itself does not link SDL, so a run without a window or a
// sound device (every test, a headless run) never loads it. SDL's headers give the types and
// constants; the functions come from the shared library found at run time.

#include <SDL.h>

#include <string>

namespace platform {

// The SDL functions the host uses, as (name) entries; each becomes a member of `SdlLibrary` with
// SDL's own signature.
#define PLATFORM_SDL_FUNCTIONS(X)                                                                   \
    X(SDL_Init)                                                                                     \
    X(SDL_InitSubSystem)                                                                            \
    X(SDL_Quit)                                                                                     \
    X(SDL_QuitSubSystem)                                                                            \
    X(SDL_SetHint)                                                                                  \
    X(SDL_GetError)                                                                                 \
    X(SDL_GetTicks)                                                                                 \
    X(SDL_CreateWindow)                                                                             \
    X(SDL_DestroyWindow)                                                                            \
    X(SDL_CreateRenderer)                                                                           \
    X(SDL_DestroyRenderer)                                                                          \
    X(SDL_GetRendererOutputSize)                                                                    \
    X(SDL_SetRenderDrawColor)                                                                       \
    X(SDL_RenderClear)                                                                              \
    X(SDL_RenderCopy)                                                                               \
    X(SDL_RenderPresent)                                                                            \
    X(SDL_CreateTexture)                                                                            \
    X(SDL_DestroyTexture)                                                                           \
    X(SDL_UpdateTexture)                                                                            \
    X(SDL_WaitEventTimeout)                                                                         \
    X(SDL_PollEvent)                                                                                \
    X(SDL_GetKeyboardState)                                                                         \
    X(SDL_GameControllerOpen)                                                                       \
    X(SDL_GameControllerClose)                                                                      \
    X(SDL_GameControllerGetJoystick)                                                                \
    X(SDL_GameControllerGetButton)                                                                  \
    X(SDL_GameControllerGetAxis)                                                                    \
    X(SDL_GameControllerRumble)                                                                     \
    X(SDL_JoystickInstanceID)                                                                       \
    X(SDL_OpenAudioDevice)                                                                          \
    X(SDL_CloseAudioDevice)                                                                         \
    X(SDL_PauseAudioDevice)                                                                         \
    X(SDL_GetCurrentAudioDriver)

struct SdlLibrary {
#define PLATFORM_SDL_MEMBER(name) decltype(&::name) name = nullptr;
    PLATFORM_SDL_FUNCTIONS(PLATFORM_SDL_MEMBER)
#undef PLATFORM_SDL_MEMBER
};

// The loaded library, or null (with `error` saying why: no SDL2 installed, or one that lacks a
// function) when it cannot be had. Loads once; later calls return the same table or the same error.
// Safe to call from any thread. The library stays loaded until the program ends.
const SdlLibrary* sdl_library(std::string* error);

} // namespace platform
