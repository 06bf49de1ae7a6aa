#pragma once
// The graphics processor's view of console memory: the checked mappings of platform/os, under the
// name the graphics code uses.

#include "platform/os/console_memory.h"

namespace gx {
namespace mem = platform::console_memory;
}
