#pragma once
// The memory-card library as the game uses it. The game never calls the console's card interface
// itself: all card work goes through this library, whose driver (gcdriver.h) is the only caller of
// platform/card.
//
// What the game sees: the card and file records (cardtypes.h), the message record the library
// answers with (message.h), the block calculator (blockcalc.h) and the memory vectors through which
// the library takes memory from the game (memvectors.h).

#include "lib/realmc/blockcalc.h"
#include "lib/realmc/cardtypes.h"
#include "lib/realmc/memvectors.h"
#include "lib/realmc/message.h"
