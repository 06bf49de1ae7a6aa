#pragma once
// The host side of the memory cards: the directory that holds the card images. The host front end
// attaches `--cards DIR` before the game runs; tests attach a temporary directory and detach it
// when done.
//
// Slot A holds "DIR/slot_a.card", slot B "DIR/slot_b.card". A missing image is an empty slot,
// except in slot A: there a new card sits, and its image (formatted, no files, 128 sectors of 8192
// bytes) is written, with DIR itself, when the game first mounts it, so that players can save
// without setting anything up. An image that is a foreign device (`card_image.h`) puts that device
// in the slot. Attaching writes nothing.
//
// Called when no card call is running (from the host's main thread, or from a test between calls).

#include "platform/types.h"

#include <string>

namespace platform {

// Attaches `dir` (after detaching what was attached before: mounts, open images and faults go).
// An empty `dir` attaches nothing: both slots are empty.
void card_attach(const std::string& dir);
// Closes the images and empties both slots.
void card_detach();
bool card_attached();

// The image file of a slot ("" when nothing is attached).
std::string card_image_path(s32 chan);

// What each slot holds, for the start-up log: "slot A formatted, 128 sectors, 1 file; slot B empty".
std::string card_summary();

} // namespace platform
