// The debug-message sink.
#include "source/system/debugmsg.h"

#include "platform/os/host.h"

#include <cstdarg>
#include <cstdio>

// Expands the message into a 1024-byte stack buffer, then reports it through "%s" so leftover
// percent signs stay literal.
void DebugMsg(const char* format, ...) {
    if (!platform::logging() || !format) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    OSReport("%s", line);
}
