// The blocking disc read (see dvdsaferead.h).
#include "source/GameCube/dvdsaferead.h"

#include "lib/system/thread.h"
#include "platform/vi/vi.h"
#include "source/GameCube/discchecks.h"
#include "source/game_logic/loadscreen.h"

namespace {

// Checks until the drive is ready, serving resets; true when a message appeared meanwhile.
bool WaitUntilReady() {
    bool shown = false;
    for (;;) {
        ServeResetRequest();
        const int state = CheckDiscDriveStatus();
        if (state == DISC_READY) return shown;
        // Being busy does not count as a message, so a plain spin-up never makes the caller
        // discard a finished read.
        if (state > DISC_BUSY) shown = true;
        VIWaitForRetrace();
    }
}

// Four statuses end the wait; any other, such as waiting in the queue, still counts as busy.
bool ReadBusy(const DVDFileInfo* file) {
    const s32 status = DVDGetFileInfoStatus(file);
    return status != DVD_STATE_END && status != DVD_STATE_CANCELED && status != DVD_STATE_FATAL_ERROR &&
           status != DVD_STATE_IGNORED;
}

} // namespace

s32 DVDSafeRead(DVDFileInfo* file, void* buffer, s32 length, s32 offset) {
    bool shown = WaitUntilReady();
    for (;;) {
        // Screen and sound come back before the new attempt, and the flag starts clear so that
        // attempt is judged by itself.
        if (shown) {
            DiscErrorCleared();
            shown = false;
        }
        if (!DVDReadAsyncPrio(file, buffer, length, offset, nullptr, 2)) return DVD_RESULT_FATAL_ERROR;
        while (ReadBusy(file)) {
            ServeResetRequest();
            if (CheckDiscDriveStatus() > DISC_BUSY) {
                shown = true;
                VIWaitForRetrace();
            } else {
                // Without a message there is no retrace wait, so a short read need not cost a
                // whole frame.
                THREAD_yield(1);
            }
        }
        // A problem may appear just as the read ends, so the drive is checked once more before the
        // data is accepted.
        if (WaitUntilReady()) shown = true;
        if (!shown) {
            const s32 status = DVDGetFileInfoStatus(file);
            return status == DVD_STATE_END ? length : DVD_RESULT_FATAL_ERROR;
        }
        DVDCancel(&file->cb);
    }
}
