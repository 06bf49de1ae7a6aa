#pragma once
// Diagnostics of the animation library. Everything the library reports (a refused bank, map or
// skeleton, a refused pool request) goes through `PrismAnim::Print`, printf-style, to the standard
// output, not through the game's debug messages, so that a refused level bank is visible in every
// build. Debug traces go the same way but only behind `SetDebugPrint`. A test installs a sink to
// read what was said. Main thread.

namespace PrismAnim {

using PrintSink = void (*)(const char* text);

// Formats the message (at most 511 characters are kept) and hands it to the sink, or prints it.
void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Installs `sink` (null: the standard output again) and answers the previous one.
PrintSink SetPrintSink(PrintSink sink);

// The library's debug traces (the locomotion blenders' facings, alignments and timings) are
// printed only while this switch is on; it is off at start-up.
void SetDebugPrint(bool on);
bool DebugPrintOn();

} // namespace PrismAnim
