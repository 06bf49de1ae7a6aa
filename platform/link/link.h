#pragma once
// The console's handheld-link library as the game calls it. A handheld on a controller port is
// reached over the serial bus with a few transfers: reset it, read its status byte, read a word it
// has put out, write a word to it, and the boot transfer that sends it a program. Every transfer
// that the handheld answers gives its status byte after the transfer.
//
// On the host no handheld is present unless a test attaches one (`link_host.h`); the serial
// interface probe (`SIProbe`, platform/pad/pad.h) then answers SI_GBA on that port. Transfers are
// synchronous and cost no console time: a caller that waits for the handheld polls, and sleeps
// between polls itself.
//
// Results: GBA_READY when the handheld answered; GBA_NOT_READY when nothing answers (no handheld,
// one that stays silent, the library not initialised, a port outside 0-3); GBA_BOOT_REFUSED for a
// boot without a program. Words travel as four bytes in the order given (the game reads them as
// big-endian words). Any console thread; each port is meant to be driven by one thread at a time.

#include "platform/types.h"

extern "C++" {

constexpr s32 GBA_READY = 0;
constexpr s32 GBA_NOT_READY = 1;
constexpr s32 GBA_BUSY = 2;
constexpr s32 GBA_BOOT_REFUSED = 4;

// The handheld's status byte.
constexpr u8 GBA_STATUS_WORD_FOR_CONSOLE = 0x08;  // the handheld has put out a word not yet read
constexpr u8 GBA_STATUS_WORD_FOR_HANDHELD = 0x02; // the console's last word is not yet taken
constexpr u8 GBA_STATUS_PROGRAM_FLAGS = 0x30;     // two flags that the handheld's program sets

// Starts the library (again): every port's transfers may begin.
void GBAInit();
s32 GBAGetStatus(s32 chan, u8* status);
s32 GBAReset(s32 chan, u8* status);
// Reads the word the handheld put out into `data` (four bytes).
s32 GBARead(s32 chan, u8* data, u8* status);
// Writes four bytes from `data` to the handheld.
s32 GBAWrite(s32 chan, const u8* data, u8* status);
// Sends the handheld a program to run (`length` bytes; `paletteColor` and `paletteSpeed` choose
// the boot logo's colours).
s32 GBAJoyBoot(s32 chan, s32 paletteColor, s32 paletteSpeed, const u8* program, s32 length, u8* status);
// GBA_NOT_READY while the library is not initialised, else GBA_READY; `percent` (may be null)
// receives the progress of a boot, 100 when none runs.
s32 GBAGetProcessStatus(s32 chan, u8* percent);

} // extern "C++"
