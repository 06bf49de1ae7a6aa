#pragma once
// The building blocks the sample disc's front-end packages share (fng_shell.cpp): tracks, placed
// objects, coloured state scripts, menu texts and screens, package responses and the keyboard.

#include "tools/fng/fng_writer.h"

#include <vector>

namespace tools::fng::fng_shell {

constexpr FEColor kWhite(255, 255, 255, 255);
constexpr FEColor kClear(255, 255, 255, 0);
constexpr FEColor kYellow(0, 220, 255, 255); // b, g, r, a

// A track holding one value from the start (a base key alone).
Track constant(u16 field, std::vector<u32> value);
Object placed(u32 type, const char* name, u32 guid, FEVector3 position, FEVector3 size, FEColor colour,
              std::vector<Track> more, u32 length, u32 flags);
// A state script that only sets the colour.
Script coloured(const char* name, FEColor colour);
// A menu package whose background sends `setup` as it comes up.
Package menu_screen(const char* name, const char* setup);
// A plain string at a place, with the states the screens give.
Object text_at(const char* name, u32 guid, const char16_t* shown, float x, float y, float scale, bool button = false,
               const char* message = nullptr);
// Package responses: the message goes on to the game, switches to a package, or pops this one.
ResponseList to_game(const char* padMessage, const char* gameMessage);
ResponseList switch_on(const char* message, const char* package);
ResponseList pop_on(const char* message);
// A titled screen whose background sends the set-up messages as it comes up.
Package titled_screen(const char* name, const char16_t* title, std::vector<const char*> setup);
// The keyboard's typed letters ("Letter0"..).
void add_keyboard(Package& p, int letters);

} // namespace tools::fng::fng_shell
