// The frame count, in a unit of its own: code that only needs to know whether a new frame began (the
// compartment light cache) links it without the frame loop.
#include "source/game_logic/gameloop.h"

int g_logicalFrameNum = 0;

int GetFrameCount() {
    return g_logicalFrameNum;
}
