// The card operations the screens call, as placeholders until the card front end exists: what they
// answer comes from `g_MemoryCardPlaceholder`, which starts with no card usable. The devices the
// screens are handed are placeholders too; the console's own are in mcdevice.h.
#include "source/SaveGame/memorycard.h"

#include "source/game_logic/profile.h"
#include "source/system/debugmsg.h"

SMemoryCardPlaceholder g_MemoryCardPlaceholder;

namespace memorycard_screens {

constexpr s16 kSlotNames[CMemoryCard::NUM_DEVICES][7] = {{'S', 'l', 'o', 't', ' ', 'A', 0},
                                                          {'S', 'l', 'o', 't', ' ', 'B', 0}};
constexpr s16 kNoStatus[1] = {0};

// A slot as the screens see it until they are handed the console's devices (mcdevice.h).
class PlaceholderDevice : public CMemoryCard::Device {
public:
    explicit PlaceholderDevice(unsigned index) : m_index(index) {}
    const s16* GetName() const override { return kSlotNames[m_index]; }
    unsigned GetIndex() const override { return m_index; }
    bool IsAvailable() const override { return g_MemoryCardPlaceholder.slots[m_index].available; }
    bool WasJustInserted() const override { return take(g_MemoryCardPlaceholder.slots[m_index].justInserted); }
    bool WasJustRemoved() const override { return take(g_MemoryCardPlaceholder.slots[m_index].justRemoved); }
    void GetStats(unsigned int& freeBlocks, unsigned int& freeFiles) const override { freeBlocks = freeFiles = 0; }
    int GetStatus() const override { return IsAvailable() ? 0 : 1; }
    const s16* GetStatusText() const override { return kNoStatus; }
    void IssueCache() override {}
    int CheckCache() override { return 2; }
    bool IsSelectable() const override { return g_MemoryCardPlaceholder.selectable; }

private:
    static bool take(bool& flag) {
        const bool was = flag;
        flag = false;
        return was;
    }
    unsigned m_index;
};

PlaceholderDevice g_devices[CMemoryCard::NUM_DEVICES] = {PlaceholderDevice(0), PlaceholderDevice(1)};

} // namespace memorycard_screens

void CMemoryCard::Device::Update(bool force) {
    ++g_MemoryCardPlaceholder.updates;
    if (force) ++g_MemoryCardPlaceholder.forcedUpdates;
}

bool CMemoryCard::Device::ChangeOfState() {
    const bool changed = g_MemoryCardPlaceholder.changeOfState;
    g_MemoryCardPlaceholder.changeOfState = false;
    return changed;
}

CMemoryCard::Device* CMemoryCard::GetDevice(unsigned i) {
    return i < NUM_DEVICES ? &memorycard_screens::g_devices[i] : nullptr;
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
    s_bVerbose = !quiet;
}
