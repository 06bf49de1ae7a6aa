// PrismAnim::Print and its sink.

#include "lib/prismanim/animprint.h"

#include <cstdarg>
#include <cstdio>

namespace PrismAnim {

namespace {
PrintSink gSink = nullptr;
bool gDebugPrint = false;
} // namespace

void Print(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (gSink) {
        gSink(text);
        return;
    }
    std::fputs(text, stdout);
    std::fflush(stdout); // in order with the host's reports on the error output
}

void SetDebugPrint(bool on) {
    gDebugPrint = on;
}

bool DebugPrintOn() {
    return gDebugPrint;
}

PrintSink SetPrintSink(PrintSink sink) {
    PrintSink previous = gSink;
    gSink = sink;
    return previous;
}

} // namespace PrismAnim
