// The card operations the screens call, as placeholders until the card front end exists: what they
// answer comes from `g_MemoryCardPlaceholder`, which starts with no card usable.
#include "source/SaveGame/memorycard.h"

#include "source/game_logic/profile.h"
#include "source/system/debugmsg.h"

SMemoryCardPlaceholder g_MemoryCardPlaceholder;

namespace memorycard_screens {

constexpr s16 kSlotNames[CMemoryCard::NUM_DEVICES][7] = {{'S', 'l', 'o', 't', ' ', 'A', 0},
                                                          {'S', 'l', 'o', 't', ' ', 'B', 0}};
constexpr s16 kNoStatus[1] = {0};

} // namespace memorycard_screens

const s16* CMCDevice::GetName() const {
    return memorycard_screens::kSlotNames[m_index < CMemoryCard::NUM_DEVICES ? m_index : 0];
}

const s16* CMCDevice::GetStatusText() const {
    return memorycard_screens::kNoStatus;
}

bool CMCDevice::IsAvailable() const {
    return m_index < CMemoryCard::NUM_DEVICES && g_MemoryCardPlaceholder.slots[m_index].available;
}

bool CMCDevice::WasJustInserted() const {
    if (m_index >= CMemoryCard::NUM_DEVICES) return false;
    bool& flag = g_MemoryCardPlaceholder.slots[m_index].justInserted;
    const bool was = flag;
    flag = false;
    return was;
}

bool CMCDevice::WasJustRemoved() const {
    if (m_index >= CMemoryCard::NUM_DEVICES) return false;
    bool& flag = g_MemoryCardPlaceholder.slots[m_index].justRemoved;
    const bool was = flag;
    flag = false;
    return was;
}

void CMCDevice::Update(bool force) {
    ++g_MemoryCardPlaceholder.updates;
    if (force) ++g_MemoryCardPlaceholder.forcedUpdates;
}

bool CMCDevice::ChangeOfState() {
    const bool changed = g_MemoryCardPlaceholder.changeOfState;
    g_MemoryCardPlaceholder.changeOfState = false;
    return changed;
}

bool CMCDevice::IsSelectable() const {
    return g_MemoryCardPlaceholder.selectable;
}

CMCDevice* CMemoryCard::GetDevice(unsigned i) {
    return i < NUM_DEVICES ? &m_devices[i] : nullptr;
}

void CMemoryCard::ScanVisibly(ScanTask& task, int device) {
    ++g_MemoryCardPlaceholder.scans;
    // A copy: a task may change the list it is told about.
    const std::vector<SMemoryCardPlaceholder::File> files = g_MemoryCardPlaceholder.files;
    for (const SMemoryCardPlaceholder::File& file : files)
        if (device < 0 || file.device == static_cast<unsigned>(device)) task.Execute(file.name.c_str(), file.device);
}

int CMemoryCard::Save(SPlayerProfile& profile) {
    ++g_MemoryCardPlaceholder.saves;
    g_MemoryCardPlaceholder.lastSaved = &profile;
    return g_MemoryCardPlaceholder.saveResult;
}

bool CMemoryCard::Load(const char* name, unsigned int device, SPlayerProfile& profile) {
    ++g_MemoryCardPlaceholder.loads;
    if (!name) return false;
    for (const SMemoryCardPlaceholder::File& file : g_MemoryCardPlaceholder.files) {
        if (file.device != device || file.name != name) continue;
        if (!ProfileFromCardPayload(file.payload.data(), static_cast<u32>(file.payload.size()), profile)) {
            DebugMsg("card: profile \"%s\" on device %u could not be read\n", name, device);
            return false;
        }
        profile.cardDevice = static_cast<s32>(device);
        return true;
    }
    return false;
}

void CMemoryCard::SetQuiet(bool quiet) {
    g_MemoryCardPlaceholder.quiet = quiet;
}
