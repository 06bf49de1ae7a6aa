#pragma once
// The graphics library's message output. Every part of the library reports through
// `Prism::PrintMessage(level, format, ...)`: printed, printf-style, to the standard output (the
// console's debug output) when `level` is at most `Prism::gPrintVerboseness` (2); higher levels
// stay silent. Level 0 is for what must be seen (the video mode chosen, a refused allocation, a
// malformed model object). The library reports and carries on. Any thread.
// `Prism::gMessageOutput` chooses another stream (a program whose standard output is a report,
// like the benchmarks' JSON, sends the messages to the error output).

#include <cstdio>

namespace Prism {

extern int gPrintVerboseness;
extern std::FILE* gMessageOutput; // null: the standard output

void PrintMessage(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace Prism
