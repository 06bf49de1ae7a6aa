#pragma once
// Disc-drive checks (the start-up's view): the drive state, the synchronous task that holds the
// game while the drive has a problem, the level-on-this-disc check and the disc swap.
//
// Placeholder until the disc messages exist: the drive is classified and a problem is waited out
// (serving console-reset requests and waiting for the video retrace), but no message is drawn and
// the ROM font is not prepared. A disc swap waits a bounded time (`SWAP_DISCS_WAIT_RETRACES`) for
// the other disc and then counts as given up, since the host cannot have a disc inserted by hand.
//
// Main thread (the synchronous tasks run there).

#include "platform/types.h"

// Drive states.
enum DiscDriveState : s32 {
    DISC_READY = 0,
    DISC_BUSY = 1,
    DISC_COVER_OPEN = 2,
    DISC_INSERT_DISC_1 = 3,
    DISC_INSERT_DISC_2 = 4,
    DISC_READ_ERROR = 5,
};

constexpr int SWAP_DISCS_WAIT_RETRACES = 600;

// Classifies the drive (a state 1 right after a request for a disc repeats that request).
int CheckDiscDriveStatus();
// The synchronous task the start-up registers (SYNCTASK_add(..., -1, 0)): serves console-reset
// requests and, while the drive state is above 1, keeps checking and waits for the retrace.
int CheckDiscDriveSyncTask(int argument, int lateness);
// Builds the disc-message glyphs once (nothing yet).
void InitRomFont();
// True when the inserted disc holds "data/%d/%d_%d/comp.viv".
bool LevelExistsOnCurrentDisc(int mission, int level);
// Asks for the other disc and waits until it is in; false when it did not come (the player gave
// up). `mode` is not used.
bool SwapDiscs(int mode);
// Serves a console-reset request if one is due (the reset does not return).
void ServeResetRequest();
