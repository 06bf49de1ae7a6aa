// The program loader: the persistent block and its magics, the start states, and the two reset
// sources (the console's button and the controller combination).
#include "source/system/kvtloader.h"

#include "lib/system/padlib.h"
#include "platform/bytes.h"
#include "platform/dvd/dvd.h"
#include "platform/host/restart.h"
#include "platform/os/os.h"
#include "platform/vi/vi.h"
#include "source/game_logic/gamesettings.h"
#include "source/system/debugmsg.h"

#include <cstring>

static_assert(sizeof(SCoreGameSettings) <= KVT_RESERVED_GAME_DATA);

KvtLoaderGc* KvtLoaderGc::m_pLoaderGc = nullptr;

namespace {

// The block's header words, big-endian as the block's layout has them.
struct PersistentHeader {
    BigEndian<u32> validMagic;
    BigEndian<u32> returningMagic;
    BigEndian<u32> resetLatch;
};
static_assert(sizeof(PersistentHeader) == KVT_HEADER_BYTES);

// Used only when the host cannot map a block: the run then works, but nothing crosses a restart.
alignas(64) u8 s_fallbackBlock[KVT_PERSISTENT_BYTES];

KvtRestartSteps s_restartSteps = {};

PersistentHeader& Header() {
    return *reinterpret_cast<PersistentHeader*>(KvtPersistentBlock());
}

} // namespace

u8* KvtPersistentBlock() {
    static u8* g_pPersistent = nullptr;
    if (!g_pPersistent) {
        g_pPersistent = static_cast<u8*>(platform::persistent_block(KVT_PERSISTENT_BYTES));
        if (!g_pPersistent) {
            DebugMsg("KvtLoader: no persistent block; the game data will not survive a restart\n");
            g_pPersistent = s_fallbackBlock;
        }
    }
    return g_pPersistent;
}

// --- KvtLoader ----------------------------------------------------------------------------------

KvtLoader* KvtLoader::Instance() {
    return KvtLoaderGc::InstanceGc();
}

SCoreGameSettings* KvtLoader::GameData() {
    return KvtLoaderGc::GameDataGc();
}

KvtLoader::KvtLoader(bool valid)
    : m_tvFormat(0), m_loadingScreenName{}, m_bGameDataValid(valid ? 1 : 0), m_bResetAllowed(1) {
    if (valid) return;
    SCoreGameSettings* data = GameData();
    std::memset(static_cast<void*>(data), 0, sizeof(SCoreGameSettings));
    data->currentSave.SetMissionAndLevel(SHELL_MISSION, SHELL_LEVEL);
    data->numPlayers = 1;
}

// --- KvtLoaderGc --------------------------------------------------------------------------------

KvtLoaderGc::KvtLoaderGc(bool valid) : KvtLoader(valid), m_bResetRequested(0), m_gotReset{}, m_resetTime{} {}

KvtLoaderGc* KvtLoaderGc::CreateFromBlock() {
    PersistentHeader& h = Header();
    if (h.returningMagic.get() != KVT_RETURNING_MAGIC) {
        // Power-on or a console reset: nothing of the block is trusted.
        h.resetLatch = 0;
        h.validMagic = 0;
    }
    return new KvtLoaderGc(h.validMagic.get() == KVT_VALID_MAGIC);
}

KvtLoaderGc* KvtLoaderGc::InstanceGc() {
    if (!m_pLoaderGc) m_pLoaderGc = CreateFromBlock();
    return m_pLoaderGc;
}

SCoreGameSettings* KvtLoaderGc::GameDataGc() {
    return reinterpret_cast<SCoreGameSettings*>(KvtPersistentBlock() + KVT_HEADER_BYTES);
}

void KvtLoaderGc::SetReturningFlag() {
    Header().returningMagic = KVT_RETURNING_MAGIC;
}

void KvtLoaderGc::ClearReturningFlag() {
    Header().returningMagic = 0;
}

int KvtLoaderGc::WasResetButtonPressed() {
    return static_cast<int>(Header().resetLatch.get());
}

void KvtLoaderGc::ResetButtonPressed(bool pressed) {
    Header().resetLatch = pressed ? 1u : 0u;
}

void KvtLoaderGc::SetRestartSteps(const KvtRestartSteps& steps) {
    s_restartSteps = steps;
}

const KvtRestartSteps& KvtLoaderGc::RestartSteps() {
    return s_restartSteps;
}

void KvtLoaderGc::ValidateGameData() {
    Header().validMagic = KVT_VALID_MAGIC;
}

void KvtLoaderGc::InvalidateGameData() {
    Header().validMagic = 0;
}

void KvtLoaderGc::Initialize() {
    DVDSetAutoFatalMessaging(TRUE);
    m_tvFormat = VIGetTvFormat();
    for (int i = 0; i < 2; ++i) {
        OSGetResetButtonState();
        VIWaitForRetrace();
    }
}

bool KvtLoaderGc::IsResetConsoleRequested() {
    if (OSGetResetButtonState()) {
        if (!WasResetButtonPressed()) ResetButtonPressed(true);
    } else if (WasResetButtonPressed()) {
        // Released: a press that began before a restart through the boot stub completes here.
        ResetButtonPressed(false);
        InvalidateGameData();
        RequestReset();
    }
    CheckForControllerReset();
    return m_bResetRequested && m_bResetAllowed;
}

void KvtLoaderGc::CheckForControllerReset() {
    PAD_update();
    for (int port = 0; port < 4; ++port) {
        const PADStatus* status = PAD_getdataptr(port);
        if (!status || status->err != PAD_ERR_NONE) continue; // keeps its state
        if ((status->button & KVT_RESET_BUTTONS) == KVT_RESET_BUTTONS) {
            // Milliseconds from the whole time base: its low 32 bits wrap every 106 seconds, and
            // a hold across the wrap must not look like a hold of 106 seconds.
            s64 now = OSTicksToMilliseconds(OSGetTime());
            if (!m_gotReset[port]) m_resetTime[port] = now;
            if (now - m_resetTime[port] > static_cast<s64>(KVT_RESET_HOLD_MS)) {
                InvalidateGameData();
                RequestReset();
            }
            m_gotReset[port] = 1;
        } else {
            m_gotReset[port] = 0;
        }
    }
}

void KvtLoaderGc::ResetConsole() {
    VISetBlack(TRUE);
    VIFlush();
    VIWaitForRetrace();
    OSResetSystem(OS_RESET_RESTART, 0x80000000u, FALSE);
}
