#pragma once
// The game's debug-message sink: printf-style lines from every subsystem ("WARNING: ...",
// "main: level 1_1 loaded"). Silent by default; with the host's `--log` the formatted line goes
// to the console report channel (OSReport: stderr, or the sink a test installed). A line is cut
// at 1023 characters. Any console thread; nothing is formatted while logging is off.

void DebugMsg(const char* format, ...) __attribute__((format(printf, 1, 2)));
