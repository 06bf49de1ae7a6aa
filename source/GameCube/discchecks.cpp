// Disc-drive checks (placeholder: classification and waits, no messages).
#include "source/GameCube/discchecks.h"

#include "platform/dvd/dvd.h"
#include "platform/vi/vi.h"
#include "source/system/debugmsg.h"
#include "source/system/kvtloader.h"

#include <cstdio>
#include <cstring>

namespace {

int s_lastState = DISC_READY;

int ClassifyDrive() {
    switch (DVDGetDriveStatus()) {
    case DVD_STATE_BUSY:
    case DVD_STATE_WAITING:
    case DVD_STATE_MOTOR_STOPPED:
    case DVD_STATE_PAUSING:
        return DISC_BUSY;
    case DVD_STATE_NO_DISK:
    case DVD_STATE_WRONG_DISK: {
        DVDDiskID* id = DVDGetCurrentDiskID();
        return (id && id->diskNumber == 1) ? DISC_INSERT_DISC_2 : DISC_INSERT_DISC_1;
    }
    case DVD_STATE_COVER_OPEN:
        return DISC_COVER_OPEN;
    case DVD_STATE_RETRY:
        return DISC_READ_ERROR;
    case DVD_STATE_FATAL_ERROR:
        // The disc library has shown its own fatal-error report; the drive is stopped for good.
        DebugMsg("ERROR: fatal disc drive error\n");
        for (;;)
            VIWaitForRetrace();
    default:
        return DISC_READY;
    }
}

} // namespace

void ServeResetRequest() {
    KvtLoaderGc* loader = KvtLoaderGc::InstanceGc();
    if (loader->IsResetConsoleRequested()) KvtLoaderGc::ResetConsole();
}

int CheckDiscDriveStatus() {
    int state = ClassifyDrive();
    if (state == DISC_BUSY && (s_lastState == DISC_INSERT_DISC_1 || s_lastState == DISC_INSERT_DISC_2))
        state = s_lastState;
    else
        s_lastState = state;
    if (state > DISC_BUSY) DebugMsg("disc: drive state %d\n", state);
    return state;
}

int CheckDiscDriveSyncTask(int, int) {
    ServeResetRequest();
    int state = CheckDiscDriveStatus();
    while (state > DISC_BUSY) {
        ServeResetRequest();
        VIWaitForRetrace();
        state = CheckDiscDriveStatus();
    }
    return 0;
}

void InitRomFont() {}

bool LevelExistsOnCurrentDisc(int mission, int level) {
    char path[64];
    snprintf(path, sizeof path, "data/%d/%d_%d/comp.viv", mission, mission, level);
    return DVDConvertPathToEntrynum(path) >= 0;
}

bool SwapDiscs(int) {
    DVDDiskID* current = DVDGetCurrentDiskID();
    static DVDDiskID id;
    std::memset(&id, 0, sizeof id);
    std::memcpy(id.gameName, DVD_GAME_CODE, sizeof id.gameName);
    std::memcpy(id.company, DVD_MAKER_CODE, sizeof id.company);
    id.diskNumber = static_cast<u8>(1 - (current ? current->diskNumber : 0));
    id.gameVersion = DVD_GAME_VERSION;

    static DVDCommandBlock block;
    std::memset(&block, 0, sizeof block);
    while (!DVDChangeDiskAsync(&block, &id, nullptr)) {
        ServeResetRequest();
        VIWaitForRetrace();
    }
    bool swapped = false;
    for (int i = 0; i < SWAP_DISCS_WAIT_RETRACES; ++i) {
        ServeResetRequest();
        s32 status = DVDGetCommandBlockStatus(&block);
        if (status == DVD_STATE_END) {
            swapped = true;
            break;
        }
        if (status == DVD_STATE_FATAL_ERROR || status == DVD_STATE_CANCELED) break;
        VIWaitForRetrace();
    }
    if (!swapped) DVDCancel(&block);
    DebugMsg("END SwapDiscs\n");
    return swapped;
}
