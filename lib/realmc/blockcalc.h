#pragma once
// Adding up the card space of files: the game asks how many blocks (sectors) a set of files needs
// before it saves (`Interface::GetBlockCalculator`). Card thread or game thread, one at a time.

#include "lib/realmc/cardtypes.h"

namespace Realmc {

class GCDriver;

class BlockCalculator {
public:
    virtual void Clear() = 0;
    virtual u32 GetResult() = 0;
    // Adds a file; returns its blocks.
    virtual u32 SetFileInfo(const CardID& card, const FileInfo& info) = 0;
    virtual ~BlockCalculator();
};

class BlockCalculatorImp : public BlockCalculator {
public:
    BlockCalculatorImp();
    void Init(GCDriver* driver, u32 sectorSize);
    void Clear() override;
    u32 GetResult() override;
    u32 SetFileInfo(const CardID& card, const FileInfo& info) override;

    u32 FileCount() const { return mFiles; }
    u32 SectorSize() const { return mSectorSize; }
    bool Added() const { return mAdded; }

private:
    GCDriver* mDriver;
    u32 mTotal;
    u32 mFiles;
    u32 mSectorSize;
    bool mAdded;
};

} // namespace Realmc
