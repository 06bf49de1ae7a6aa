// Formatting prompt texts.

#include "lib/realmc/prompts.h"

#include "lib/system/locale.h"

#include <cstdarg>

namespace Realmc {

// Expands prompt texts from a string database into a ring of shared buffers. GetString gathers its
// variable arguments by type letter into an array and hands them to GetStringArgs, which looks up
// the text, replaces argument names and writes through PromptOutput. The buffers and their index
// are global to all Locale objects, so callers must not format at the same time.
u16 gTrcMsgBuffer[TEXT_BUFFERS][TEXT_UNITS];
int gTrcMsgBufferIndex = 0;

namespace {

// Appends to one output buffer, never past its last unit (kept for the terminator).
struct PromptOutput {
    u16* text;
    int length = 0;

    void Put(u16 unit) {
        if (length < TEXT_UNITS - 1) text[length++] = unit;
    }
    void PutNumber(s32 value) {
        // Widened first because the positive value of -2147483648 does not fit in 32 bits.
        s64 v = value;
        if (v < 0) {
            Put(u16('-'));
            v = -v;
        }
        char digits[12];
        int n = 0;
        // Digits come out lowest first, so 105 is stored as 5, 0, 1 and written backwards. The
        // loop runs at least once, which gives 0 its digit.
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v > 0);
        while (n > 0)
            Put(u16(digits[--n]));
    }
    void PutText(const u16* s) {
        for (; s && *s && length < TEXT_UNITS - 1; ++s)
            Put(*s);
    }
};

} // namespace

const u16* Locale::GetString(int id, const char* types, ...) {
    TextArgument arguments[TEXT_MAX_ARGUMENTS] = {};
    int count = 0;
    va_list list;
    va_start(list, types);
    for (int i = 0; types && types[i]; ++i) {
        TextArgument value = 0;
        switch (types[i]) {
        case 'c':
        case 'd':
            value = va_arg(list, int);
            break;
        case 'p':
            value = reinterpret_cast<TextArgument>(va_arg(list, void*));
            break;
        case 's':
            value = reinterpret_cast<TextArgument>(va_arg(list, const u16*));
            break;
        default: // takes no argument, keeps its position
            break;
        }
        // Arguments past the ninth are still taken from the list but not kept.
        if (i < TEXT_MAX_ARGUMENTS) {
            arguments[i] = value;
            count = i + 1;
        }
    }
    va_end(list);
    return GetStringArgs(id, types, arguments, count);
}

const u16* Locale::GetStringArgs(int id, const char* types, const TextArgument* arguments, int count) {
    if (!mTrcFile || id < 0 || id > 0xFFFF) return nullptr;
    const u16* source = LOCALE_getstr(const_cast<void*>(mTrcFile), id);
    if (!source) return nullptr;

    u16* buffer = gTrcMsgBuffer[gTrcMsgBufferIndex];
    PromptOutput out{buffer};
    for (const u16* p = source; *p; ++p) {
        if (*p == u16('"')) continue;
        if (*p != u16('%')) {
            out.Put(*p);
            continue;
        }
        // % and a digit name an argument; a % before anything else is dropped.
        if (p[1] < u16('0') || p[1] > u16('9')) continue;
        // Only one digit is read, so %12 means argument 1 followed by a literal 2.
        int n = *++p - u16('0');
        if (n < 1 || n > count || n > TEXT_MAX_ARGUMENTS || !arguments) continue;
        char type = 0;
        // Steps to the nth letter instead of indexing it, so a type string shorter than n stops at
        // its terminator and the argument writes nothing.
        for (int i = 0; types && i < n; ++i) {
            type = types[i];
            if (!type) break;
        }
        if (type == 'd')
            out.PutNumber(s32(arguments[n - 1]));
        else if (type == 's')
            out.PutText(reinterpret_cast<const u16*>(arguments[n - 1]));
    }
    buffer[out.length] = 0;
    // Advances only after a text was written, so a failed lookup uses up no buffer.
    gTrcMsgBufferIndex = (gTrcMsgBufferIndex + 1) % TEXT_BUFFERS;
    return buffer;
}

int Locale::GetWstrLength(const u16* text) {
    int n = 0;
    while (text && text[n])
        ++n;
    return n;
}

} // namespace Realmc
