// The card operations the screens call, as placeholders until the card front end exists: what they
// answer comes from `g_MemoryCardPlaceholder`, which starts with no card usable.
#include "source/SaveGame/memorycard.h"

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
    return g_MemoryCardPlaceholder.available;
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
