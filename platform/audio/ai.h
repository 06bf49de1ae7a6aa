#pragma once
// The audio interface: the console's output stage at 32000 Hz. The frames themselves come from the
// host (audio_host.h); `AIInit` is accepted for the driver's start-up and changes nothing.

#include "platform/types.h"

extern "C++" {

void AIInit(u8* stack); // null: the interface's own stack

} // extern "C++"
