// The block calculator.

#include "lib/realmc/blockcalc.h"

#include "lib/realmc/gcdriver.h"

namespace Realmc {

BlockCalculator::~BlockCalculator() = default;

BlockCalculatorImp::BlockCalculatorImp() : mDriver(nullptr), mTotal(0), mFiles(0), mSectorSize(0), mAdded(false) {}

// The driver and sector size are set after Clear, which resets only the totals and leaves both in
// place for the next count.
void BlockCalculatorImp::Init(GCDriver* driver, u32 sectorSize) {
    Clear();
    mDriver = driver;
    mSectorSize = sectorSize;
}

void BlockCalculatorImp::Clear() {
    mTotal = 0;
    mFiles = 0;
    mAdded = false;
}

u32 BlockCalculatorImp::GetResult() {
    return mTotal;
}

// Without a driver a file adds 0 blocks but is still counted. Files of 3 and 5 blocks return 3 and
// 5 and leave a total of 8.
u32 BlockCalculatorImp::SetFileInfo(const CardID& card, const FileInfo& info) {
    u32 blocks = mDriver ? mDriver->GetFileBlocks(card, &info) : 0;
    mTotal += blocks;
    ++mFiles;
    mAdded = true;
    return blocks;
}

} // namespace Realmc
