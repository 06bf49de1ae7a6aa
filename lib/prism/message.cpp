// Prism::PrintMessage.

#include "lib/prism/message.h"

#include <cstdarg>
#include <cstdio>

namespace Prism {

int gPrintVerboseness = 2;
std::FILE* gMessageOutput = nullptr;

void PrintMessage(int level, const char* format, ...) {
    if (level > gPrintVerboseness) return;
    va_list args;
    va_start(args, format);
    std::FILE* out = gMessageOutput ? gMessageOutput : stdout;
    std::vfprintf(out, format, args);
    va_end(args);
    std::fflush(out); // in order with the host's reports on the error output
}

} // namespace Prism
