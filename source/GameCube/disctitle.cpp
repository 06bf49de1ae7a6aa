// The title the disc requests show: the program's name.
#include "source/GameCube/discmessages.h"

#if SHOOTER_COOP
const char g_DiscTitle[] = "shooter_coop";
#else
const char g_DiscTitle[] = "shooter";
#endif
