#pragma once
// Coded card texts. The card library's prompts and slot names may arrive as a code instead of a
// text: "$#!" (0x24 0x23 0x21), a decimal text number, and optionally a comma, one digit giving
// an argument count (0-7) and that many arguments, each after a comma and running to the next comma
// or the end ("$#!11,1,A"). The code stands for one of the built-in texts below, in which %1..%N
// are replaced by the arguments.
//
// Untrusted input: a number above the table (or none) leaves the text as it is; a bad count or
// argument list gives the built-in text without substitutions; a % followed by a digit outside
// 1..N is copied; every output is cut to its buffer (always terminated). Plain functions, any
// thread.

#include "lib/system/ustr.h"

constexpr int JP_SAVEGAME_NUM_TEXTS = 36;

// The built-in text of that number (0-35), else null.
const USTR_CHAR* JPSaveGameText(int id);
// The text starts with "$#!".
bool isJPSaveGameMessage(const USTR_CHAR* text);
// The text number of a coded text, else -1 (not coded, no digits, or a number that does not fit).
int JPSaveGameGetID(const USTR_CHAR* text);
// One text into `out` (`outSize` units with the terminator): a coded text as described above,
// anything else copied. Returns the text number when the text was coded with an argument list that
// was applied, else 0.
int JPSaveGameSubstitute(const USTR_CHAR* text, USTR_CHAR* out, int outSize);
// The main text and the first `optionCount` (at most 4) option texts, each into its own buffer of
// `outSize` units; an absent option gives an empty one. Returns the main text's number when it was
// coded with an argument list, else 0.
int JPSaveGameMessageProc(const USTR_CHAR* text, USTR_CHAR* textOut, const USTR_CHAR* const* options,
                          USTR_CHAR* const* optionsOut, int optionCount, int outSize);
