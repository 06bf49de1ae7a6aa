// The join screens' bookkeeping of the split-screen and co-op set-up: which pad drives which join
// package (its control mask and port), which pads joined (`m_joinedMask`, rebuilt every step from the
// waiting packages), join packages pushed and popped as controllers come and go, and the two co-op
// player records.
#include "source/shell/shellmanager.h"

#include "source/game_logic/gamesettings.h"
#include "source/input/inputmanager.h"
#include "source/system/debugmsg.h"

#include <bit>

namespace shell_join {

// Keeps join packages, pads and player records in step by walking the engine's active packages and
// comparing name hashes. Two numberings are in play: packages and records remember a port, while
// control masks and `m_joinedMask` have one bit per device, so code here keeps translating between
// them. `DoPackageControlMaskUpdating` rebuilds the joined bits, and the co-op player count is
// simply the number of those bits, so the co-op steps depend on that rebuild. Record 0 of
// `m_coopJoin` is the upper half of the screen.
constexpr u32 kPadBits = 0xF;
constexpr u32 kAllPads = 255;
constexpr u8 kNoPort = 0xFF;
constexpr u32 kCoopUpperHalf = 0xAF; // every pad may join there
constexpr u32 kCoopLowerHalf = 0xB0; // no pad
constexpr u8 kCoopGameKind = 5;
constexpr u8 kCoopPlayers = 2;

// The names of the join screens' packages, as hashes made once.
struct JoinPackages {
    u32 split = FEHashUpper("4WaySplit.fng");
    u32 coopSplit = FEHashUpper("Coop4WaySplit.fng");
    u32 join = FEHashUpper("MPJoin.fng");
    u32 waitingJoin = FEHashUpper("MPWaitingJoin.fng");
};
const JoinPackages& names() {
    static const JoinPackages packages;
    return packages;
}

// The first active package of that name other than `except`, or null.
FEPackage* find_active(const FEEngine* engine, u32 name, const FEPackage* except = nullptr) {
    // Callers may pass `m_pEngine` unchecked: a null engine finds nothing, and a package found
    // proves the engine is there, so they use it afterwards without a test.
    if (!engine) return nullptr;
    for (FEPackage* p = engine->activePackages.GetFirst(); p; p = FENextPackage(p))
        if (p != except && p->GetNameHash() == name) return p;
    return nullptr;
}

} // namespace shell_join

// --- the split screen ------------------------------------------------------------------------------

void ShellManager::DoMPJoinScreenUpdate() {
    using namespace shell_join;
    if (m_playersLocked) return;
    FEPackage* split = find_active(m_pEngine, names().split);
    if (!split) return;
    for (int port = 0; port < g_inputMgr.GetNumPorts(); ++port) {
        FEPackage* package = m_pEngine->activePackages.FindPackage(static_cast<unsigned char>(port));
        const bool active = g_inputMgr.IsActive(static_cast<signed char>(port));
        if (!active && package) {
            m_pEngine->QueuePackagePop(package);
        } else if (active && !package) {
            // A connected pad that no device reads yet gets its package once it has one.
            const int device = g_inputMgr.FindDeviceIDFromPortNum(static_cast<unsigned char>(port));
            // The mask bit comes from the device, not the port: device 2 gives 1 << 2 = 4. The
            // test also keeps a negative number out of the shift.
            if (device >= 0) m_pEngine->QueuePackagePush("MPJoin.fng", split, 1ul << device);
        }
    }
}

void ShellManager::DoPackageControlMaskUpdating() {
    using namespace shell_join;
    if (!find_active(m_pEngine, names().split) && !find_active(m_pEngine, names().coopSplit)) return;
    // Only the four pad bits are cleared, so 0x35 becomes 0x30, and the waiting packages found
    // below put theirs back. With neither split screen open the function has already returned and
    // the mask keeps its last value.
    m_joinedMask &= static_cast<u8>(~kPadBits);
    for (FEPackage* p = m_pEngine->activePackages.GetFirst(); p; p = FENextPackage(p)) {
        const u32 name = p->GetNameHash();
        if (name == names().join || name == names().waitingJoin) {
            // A port whose device cannot be found leaves the package as it is.
            const int device = g_inputMgr.FindDeviceIDFromPortNum(p->port);
            // A joined player skipped here has also lost the bit cleared above, so he is not
            // counted until his device is found again.
            if (device < 0) continue;
            p->controlMask = 1u << device;
            if (name == names().waitingJoin) m_joinedMask |= static_cast<u8>(1u << device);
        } else if (name == names().split || name == names().coopSplit) {
            p->controlMask = kAllPads;
            p->port = kNoPort;
        }
    }
}

void ShellManager::RemoveMPViewPorts() {
    using namespace shell_join;
    if (!m_pEngine) return;
    for (FEPackage* p = m_pEngine->activePackages.GetFirst(); p; p = FENextPackage(p))
        if (p->GetNameHash() == names().join || p->GetNameHash() == names().waitingJoin)
            m_pEngine->QueuePackagePop(p);
}

// --- co-op -----------------------------------------------------------------------------------------

void ShellManager::DoCoopPackageControlMaskUpdating() {
    using namespace shell_join;
    if (m_playersLocked || GetNumCoopPlayers() != 1) return;
    FEPackage* waiting = find_active(m_pEngine, names().waitingJoin);
    FEPackage* join = find_active(m_pEngine, names().join);
    // Has to run after `DoPackageControlMaskUpdating`, which supplies the count and may have
    // narrowed this mask to one pad. If device 1 has joined, the result is 0xF & ~2 = 0xD: every
    // pad but his.
    if (waiting && join) join->controlMask = kPadBits & ~waiting->controlMask;
}

void ShellManager::DoCoopJoinInfoUpdating() {
    if (m_playersLocked) return;
    SCoreGameSettings* data = g_GameSettings.Data();
    for (int i = 0; i < 2; ++i) {
        ShellJoinRecord& record = m_coopJoin[i];
        if (record.port == -1) continue;
        const int device = g_inputMgr.FindDeviceIDFromPortNum(static_cast<unsigned char>(record.port));
        // The port identifies the player and the device is looked up afresh each time; while none
        // is found, the old mask and profile stay.
        if (device < 0) continue;
        record.mask = 1 << device;
        data->profileOfPlayer[i] = static_cast<s8>(device);
    }
}

void ShellManager::DoCoopJoinScreenUpdate() {
    using namespace shell_join;
    if (m_playersLocked || !find_active(m_pEngine, names().coopSplit)) return;
    for (int i = 0; i < 2; ++i) {
        const s8 port = m_coopJoin[i].port;
        if (!m_coopJoin[i].package || port == -1 || g_inputMgr.IsActive(port)) continue;
        for (FEPackage* p = m_pEngine->activePackages.GetFirst(); p; p = FENextPackage(p)) {
            if (p->GetNameHash() != names().waitingJoin || p->port != static_cast<u8>(port)) continue;
            // `DoCoopUnjoin` clears the record, so the loop compares against the local copy of its
            // port, taken beforehand.
            DoCoopUnjoin(p, port);
            static const u32 unjoin = FEHashUpper("FE Player Unjoin");
            m_pEngine->QueueMessage(unjoin, nullptr, p, FEMessageTarget(FE_TARGET_OWN_PACKAGE), 0);
        }
    }
}

void ShellManager::ResetCoopJoinInfo(signed char i) {
    for (int record = 0; record < 2; ++record)
        if (i == -1 || i == record) m_coopJoin[record] = ShellJoinRecord{nullptr, -1, 0};
}

void ShellManager::ResetCoopJoinInfoFromPortNum(unsigned char port) {
    // As `s8`, port 255 becomes -1, the value an empty record holds.
    for (int record = 0; record < 2; ++record)
        if (m_coopJoin[record].port == static_cast<s8>(port)) {
            ResetCoopJoinInfo(static_cast<signed char>(record));
            return;
        }
}

void ShellManager::SetCoopJoinInfo(FEPackage* package, unsigned long mask) {
    int i = 0;
    // A record is free when its package is null, so after the first player leaves, the next to
    // join takes record 0 even while record 1 is held.
    while (i < 2 && m_coopJoin[i].package)
        ++i;
    if (i == 2) {
        DebugMsg("shell: a third co-op join is ignored (both players have joined)\n");
        return;
    }
    // The port comes from the package's own control mask, not from `mask`, so that mask must
    // already be down to one pad. With 0xD the device is -1, the record gets port -1, and the
    // per-step updates pass it over.
    const signed char device = GetDeviceIndexFromControlMask(package ? package->controlMask : 0);
    m_coopJoin[i].package = package;
    m_coopJoin[i].port = device >= 0 ? g_inputMgr.GetPortNum(static_cast<unsigned char>(device)) : -1;
    m_coopJoin[i].mask = static_cast<int>(mask);
    if (device >= 0) g_GameSettings.Data()->profileOfPlayer[i] = device;
}

bool ShellManager::IsCoopOnTop(unsigned char mask) const {
    return IsCoopOnTopFromPortNum(static_cast<unsigned char>(GetPortNumFromControlMask(mask)));
}

bool ShellManager::IsCoopOnTopFromPortNum(unsigned char port) const {
    return m_coopJoin[0].port == static_cast<s8>(port);
}

void ShellManager::DoCoopUnjoin(FEPackage* package, signed char port) {
    using namespace shell_join;
    if (!package) return;
    // Saved now because the package's mask may be overwritten below; `upper` is likewise worked
    // out before the record is reset.
    const u32 mask = package->controlMask;
    if (port == -1) port = GetPortNumFromControlMask(mask);
    const bool upper = port == m_coopJoin[0].port;
    if (upper)
        m_coopTopTaken = 0;
    else
        m_coopBottomTaken = 0;
    ResetCoopJoinInfoFromPortNum(static_cast<unsigned char>(port));
    // The leaver's bit must go before the count. With devices 0 and 2 joined the mask is 5; if
    // device 2 leaves, 5 & ~4 = 1, one player is left, and this package opens to 0xF & ~1 = 0xE.
    m_joinedMask &= static_cast<u8>(~(mask & 0xFF));

    const unsigned left = GetNumCoopPlayers();
    if (left == 1) {
        // The other player stays: every other pad may join here.
        if (FEPackage* other = find_active(m_pEngine, names().waitingJoin, package)) {
            package->port = kNoPort;
            package->controlMask = kPadBits & ~other->controlMask;
        }
    } else if (left == 0) {
        // Nobody is left: the upper half opens to every pad again, whichever half he held.
        FEPackage* other = find_active(m_pEngine, names().join, package);
        if (!other) other = find_active(m_pEngine, names().waitingJoin, package);
        if (other) {
            package->port = kNoPort;
            other->port = kNoPort;
            package->controlMask = upper ? kCoopUpperHalf : kCoopLowerHalf;
            // If the last player left the upper half, `package` gets 0xAF and `other` 0xB0; from
            // the lower half it is the reverse. Either way just one of the two has pad bits set.
            other->controlMask = upper ? kCoopLowerHalf : kCoopUpperHalf;
        }
    }
}

unsigned ShellManager::GetNumCoopPlayers() const {
    return static_cast<unsigned>(std::popcount(static_cast<unsigned>(m_joinedMask & shell_join::kPadBits)));
}

signed char ShellManager::GetDeviceIndexFromControlMask(unsigned long mask) const {
    // The inverse of `1 << device` for the four pads; zero and masks of several pads give -1.
    switch (mask) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return -1; // not one pad
    }
}

signed char ShellManager::GetPortNumFromControlMask(unsigned long mask) const {
    const signed char device = GetDeviceIndexFromControlMask(mask);
    return device >= 0 ? g_inputMgr.GetPortNum(static_cast<unsigned char>(device)) : -1;
}

// --- leaving the shell for a co-op game ------------------------------------------------------------

void ShellManager::StartCoopCampaign() {
    SCoreGameSettings* data = g_GameSettings.Data();
    // Swaps the multiplayer flag for the co-op one and leaves the other mode flags as they were.
    data->modeFlags = (data->modeFlags & ~MODE_MULTIPLAYER) | MODE_COOP;
    data->gameKind = shell_join::kCoopGameKind;
    data->numPlayers = shell_join::kCoopPlayers;
    g_GameFlow.m_bExitLevel = 1;
}

void ShellManager::SetStartMPDataFromShell() {
    // An empty ready mask leaves the joined players already in the settings alone.
    if (m_readyMask) g_GameSettings.Data()->joinedPlayers = m_readyMask;
    StartCoopCampaign();
}
