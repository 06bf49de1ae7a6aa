#pragma once
// Prompt texts of the card library: formatting a text of the game's prompt database (a locale
// string database, lib/system/locale.h, that the game created and validated) with its arguments.
//
// A text may name arguments as % and one digit (%1 is the first). The type string says what each
// argument is: c a character, d an integer (written in decimal), p a pointer, s a 16-bit text
// (copied); c and p write nothing. A double quote in the text is dropped. Output is 16-bit units,
// cut at TEXT_UNITS - 1 units and terminated, into one of five buffers used in turn: a text stays
// valid for the next four formattings.
//
// Called on the card thread under the library's lock (and by `GetCardName` under the same lock).

#include "platform/types.h"

#include <cstdint>

namespace Realmc {

constexpr int TEXT_UNITS = 2048;
constexpr int TEXT_BUFFERS = 5;
constexpr int TEXT_MAX_ARGUMENTS = 9; // %1 .. %9

extern u16 gTrcMsgBuffer[TEXT_BUFFERS][TEXT_UNITS];
extern int gTrcMsgBufferIndex;

// One argument as a caller collected it: a number or a pointer, as its type says.
typedef intptr_t TextArgument;

class Locale {
public:
    Locale() : mTrcFile(nullptr) {}

    // The prompt database (null: none; every text is then missing).
    void SetTrcFile(const void* database) { mTrcFile = database; }
    const void* GetTrcFile() const { return mTrcFile; }

    // Text `id` formatted with the arguments `types` announces; null when the database has no
    // such text.
    const u16* GetString(int id, const char* types, ...);
    // The same with collected arguments (`count` of them; positions without one write nothing).
    const u16* GetStringArgs(int id, const char* types, const TextArgument* arguments, int count);

    // 16-bit units before the terminator; 0 for null.
    static int GetWstrLength(const u16* text);

private:
    const void* mTrcFile;
};

} // namespace Realmc
