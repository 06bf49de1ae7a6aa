// Prism::PrintMessage.

#include "lib/prism/message.h"

#include <cstdarg>
#include <cstdio>

namespace Prism {

int gPrintVerboseness = 2;

void PrintMessage(int level, const char* format, ...) {
    if (level > gPrintVerboseness) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout); // in order with the host's reports on the error output
}

} // namespace Prism
