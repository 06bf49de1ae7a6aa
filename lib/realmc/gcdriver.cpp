// The card driver: construction, results, mounting, card-wide operations and the directory. The
// file operations are in gcdriver_file.cpp.

#include "lib/realmc/gcdriver.h"

#include "lib/realmc/gcdriver_busy.h"
#include "lib/realmc/memvectors.h"

#include <cstring>

namespace Realmc {

using gcdriver_busy::CardCall;

// Static because the removal callback receives no driver object; every driver therefore shares
// both flags.
bool GCDriver::mMounted = false;
bool GCDriver::mIsCardPresent = false;

DeviceDriver::~DeviceDriver() = default;

// --- descriptors ---------------------------------------------------------------------------------

CmnFileDescriptor::CmnFileDescriptor() : mFileNumber(-1), mTag(TAG), mCard{0, 0}, mInfo{}, mOpenMode(OPEN_READ), mInUse(false) {}

void CmnFileDescriptor::Clear() {
    mInfo = FileInfo{};
    mInUse = false;
    mOpenMode = OPEN_READ;
}

// Copies the description's pointers, not what they point to: names, comments and pictures must
// outlive their use through the descriptor. The descriptor still counts as free until mInUse is
// set.
void CmnFileDescriptor::Init(const CardID& card, const FileInfo& info, FileOpenMode mode) {
    mCard = card;
    mInfo = info;
    mOpenMode = mode;
    mInUse = false;
}

GcFileDescriptor::GcFileDescriptor() {
    GcFileDescriptor::Clear();
}

void GcFileDescriptor::Clear() {
    CmnFileDescriptor::Clear();
    std::memset(&mFileInfo, 0, sizeof mFileInfo);
    // Zero would name slot A, so -1 marks a descriptor with no channel.
    mFileInfo.chan = -1;
    std::memset(&mStat, 0, sizeof mStat);
    mBufferPos = 0;
    mSectorOffset = 0;
    mDataOffset = 0;
    mDirty = false;
    mCreateResult = 0;
    // Position 0 looks like a valid place in the buffer; this flag says its sector has not been
    // loaded yet.
    mReload = true;
    mHasHeader = false;
    mWriteError = DRV_READY;
    mFileNumber = -1;
}

void GcFileDescriptor::Init(const CardID& card, const FileInfo& info, FileOpenMode mode) {
    // Has to run first, since it would wipe the description and mode stored by the next call.
    Clear();
    CmnFileDescriptor::Init(card, info, mode);
}

void FindInfoStruct::Clear() {
    name = nullptr;
    length = 0;
    time = 0;
    nextEntry = 0;
    std::memset(gameCode, 0, sizeof gameCode);
    std::memset(makerCode, 0, sizeof makerCode);
}

// --- the driver ----------------------------------------------------------------------------------

namespace {

void* AllocateFromConfig(const ConfigSettings& config, const char* tag, int size) {
    // The card library needs its work area and transfer buffers aligned to 32 bytes.
    void* block = config.alloc ? config.alloc(tag, size, 32, 0, 0) : nullptr;
    return CheckAllocation(block, tag, size);
}

} // namespace

GCDriver::GCDriver(const ConfigSettings* config)
    : mSectorSize(MEMCARD_SECTOR_SIZE), mConfig(config ? *config : ConfigSettings{}), mWorkArea(nullptr),
      mSectorBuffer(nullptr), mBufferOwner(nullptr), mMountedCard{0, 0}, mFind(nullptr), mFindStat{}, mFindName{} {
    // Reads mConfig, which the initialiser list has already filled; a null `config` gives settings
    // with no functions.
    mWorkArea = AllocateFromConfig(mConfig, "GC Memcard Wrk", WORK_AREA_SIZE);
    mSectorBuffer = static_cast<u8*>(AllocateFromConfig(mConfig, "GC Memcard I/O", int(mSectorSize)));
    CARDInit();
}

GCDriver::~GCDriver() {
    if (mConfig.free) {
        if (mWorkArea) mConfig.free(mWorkArea);
        if (mSectorBuffer) mConfig.free(mSectorBuffer);
    }
}

void* GCDriver::operator new(std::size_t size) {
    return AllocateMemSize("GCDriver", int(size), 32, 0, 0);
}

// The destructor is virtual, so `size` is that of the whole object and matches the size given to
// AllocateMemSize.
void GCDriver::operator delete(void* block, std::size_t size) {
    FreeMemSize(block, int(size));
}

s32 GCDriver::ConvertCardResult(s32 cardResult) {
    // Card results from 0 down to CARD_RESULT_CANCELED are the driver's codes negated: -3, no
    // card, becomes 3, DRV_NOCARD. The fatal error lies outside that range and is mapped by
    // itself; positive values become DRV_OTHER.
    if (cardResult <= 0 && cardResult >= CARD_RESULT_CANCELED) return -cardResult;
    if (cardResult == CARD_RESULT_FATAL_ERROR) return DRV_FATAL;
    return DRV_OTHER;
}

// Compares addresses only and never reads through `handle`, so a foreign pointer just yields null.
// A match does not mean that the descriptor is in use.
GcFileDescriptor* GCDriver::ConvertFileHandleToDescriptor(OpenFileDescriptor* handle) {
    for (GcFileDescriptor& d : mFiles)
        if (handle == &d) return &d;
    return nullptr;
}

// Reserves nothing: the same descriptor is returned again until its mInUse is set.
GcFileDescriptor* GCDriver::FindFreeFileDescriptor() {
    for (GcFileDescriptor& d : mFiles)
        if (!d.mInUse) return &d;
    return nullptr;
}

// --- cards ---------------------------------------------------------------------------------------

s32 GCDriver::CardExists(const CardID& card) {
    s32 sectorSize = 0;
    s32 r = CardCall([&] { return CARDProbeEx(card.channel, nullptr, &sectorSize); });
    // The driver's one buffer holds a single sector of 8192 bytes, so a card with another sector
    // size cannot be used.
    if (r == DRV_READY && u32(sectorSize) != MEMCARD_SECTOR_SIZE) return DRV_WRONGDEVICE;
    return r;
}

s32 GCDriver::Mount(const CardID& card) {
    mMounted = false;
    s32 r = CardCall([&] { return CARDProbeEx(card.channel, nullptr, nullptr); });
    if (r != DRV_READY) return r;
    r = CardCall([&] { return CARDMount(card.channel, mWorkArea, CardRemovalCallback); });
    // A broken card or one with another encoding still goes on to the check. The final result is
    // the check's, so a broken mount followed by a good check answers DRV_READY.
    if (r != DRV_READY && r != DRV_ENCODING && r != DRV_BROKEN) return r;
    r = CardCall([&] { return CARDCheck(card.channel); });
    // A card that is still broken or wrongly encoded counts as mounted too; callers must look at
    // the result, not only at mMounted.
    if (r == DRV_READY || r == DRV_BROKEN || r == DRV_ENCODING) {
        mMounted = true;
        mMountedCard = card;
    }
    if (r != DRV_NOCARD) mIsCardPresent = true;
    return r;
}

s32 GCDriver::Unmount(const CardID& card) {
    if (!mMounted) return DRV_READY;
    // Both flags are cleared before the card call, so they stay cleared even when it fails.
    mMounted = false;
    mIsCardPresent = false;
    return CardCall([&] { return CARDUnmount(card.channel); });
}

void GCDriver::CardRemovalCallback(s32, s32) {
    // mMounted is left alone, so a later Unmount still makes its card call.
    mIsCardPresent = false;
}

bool GCDriver::IsCardPresent() {
    return mIsCardPresent;
}

u32 GCDriver::GetSectorSize(const CardID& card) {
    auto ask = [&](s32* result) -> u32 {
        u32 size = 0;
        *result = CardCall([&] { return CARDGetSectorSize(card.channel, &size); });
        return size;
    };
    auto mounted = [](s32 r) { return r == DRV_READY || r == DRV_BROKEN || r == DRV_ENCODING; };

    s32 r = DRV_READY;
    u32 size = 0;
    // Only the channel matters here; the file class does not change which card is mounted.
    if (mMounted && mMountedCard.channel == card.channel) {
        size = ask(&r);
    } else {
        bool restore = mMounted;
        CardID previous = mMountedCard;
        // Both mounts would use the same work area, so the previous card has to go before the
        // other one is mounted.
        if (restore) Unmount(previous);
        r = Mount(card);
        if (mounted(r)) {
            size = ask(&r);
            Unmount(card);
        }
        // The result of this mount is dropped: `r` still describes the card that was asked about.
        if (restore) Mount(previous);
    }
    if (r == DRV_READY) return size;
    return r == DRV_NOCARD ? MEMCARD_SECTOR_SIZE : 0;
}

s32 GCDriver::GetFreeCardSpace(const CardID& card, int* blocks, int* files) {
    s32 bytes = 0, entries = 0;
    s32 r = CardCall([&] { return CARDFreeBlocks(card.channel, &bytes, &entries); });
    // Every failure, a missing card included, is reported as DRV_FATAL, and the outputs are not
    // written.
    if (r != DRV_READY) return DRV_FATAL;
    // The card reports free bytes: 483328 bytes / 8192 gives 59 blocks.
    if (blocks) *blocks = int(u32(bytes) / mSectorSize);
    if (files) *files = entries;
    return DRV_READY;
}

s32 GCDriver::DeleteFile(const CardID& card, const FileInfo* info) {
    if (!info || !info->name) return DRV_NOFILE;
    if (card.fileClass == FILE_CLASS_SHARED) {
        s32 number = -1;
        // Shared record files are deleted by directory number, so the name is looked up first, in
        // slot A by default.
        s32 r = FindFileNumber(info->name, &number);
        if (r != DRV_READY) return r;
        return CardCall([&] { return CARDFastDelete(card.channel, number); });
    }
    return CardCall([&] { return CARDDelete(card.channel, info->name); });
}

s32 GCDriver::RenameFile(const CardID& card, const FileInfo* info, const char* newName) {
    if (!info || !info->name || !newName) return DRV_NOFILE;
    return CardCall([&] { return CARDRename(card.channel, info->name, newName); });
}

s32 GCDriver::FormatCard(const CardID& card) {
    return CardCall([&] { return CARDFormat(card.channel); });
}

s32 GCDriver::SetAttributes(CardID card, const char* name, FileAttribute attributes) {
    // Shared record files are numbered on the card in slot A; ordinary files on their own card.
    s32 lookIn = card.fileClass == FILE_CLASS_SHARED ? CARD_SLOT_A : card.channel;
    s32 number = -1;
    s32 r = FindFileNumber(name, &number, lookIn);
    if (r != DRV_READY) return r;
    // Only the low eight bits of `attributes` reach the card. The last argument makes a busy call
    // repeat at once instead of after a sleep.
    return CardCall([&] { return CARDSetAttributes(card.channel, number, u8(attributes)); }, false);
}

// --- directory -----------------------------------------------------------------------------------

s32 GCDriver::FindFirst(const CardID& card, FindInfoStruct* find) {
    if (!find) return DRV_NOFILE;
    find->Clear();
    find->card = card;
    // The driver keeps the caller's record and FindNext writes into it, so it must stay alive for
    // the whole search.
    mFind = find;
    return FindNext();
}

s32 GCDriver::FindNext() {
    if (!mFind) return DRV_NOFILE;
    while (mFind->nextEntry >= 0 && mFind->nextEntry < DIRECTORY_ENTRIES) {
        // Advances before the call, so the next search resumes after this entry and a failing
        // entry is not tried twice.
        s32 entry = mFind->nextEntry++;
        s32 r = CardCall([&] { return CARDGetStatus(mFind->card.channel, entry, &mFindStat); });
        // Any failure skips the entry, not just an empty one; if all fail, the search ends with
        // DRV_NOFILE.
        if (r != DRV_READY) continue;
        std::memcpy(mFindName, mFindStat.fileName, CARD_FILENAME_MAX);
        // A name that fills all CARD_FILENAME_MAX characters has no terminator on the card; the
        // buffer has one extra byte for it.
        mFindName[CARD_FILENAME_MAX] = '\0';
        mFind->name = mFindName;
        mFind->length = mFindStat.length;
        mFind->time = mFindStat.time;
        std::memcpy(mFind->gameCode, mFindStat.gameName, sizeof mFind->gameCode);
        std::memcpy(mFind->makerCode, mFindStat.company, sizeof mFind->makerCode);
        return DRV_READY;
    }
    return DRV_NOFILE;
}

s32 GCDriver::FindFileNumber(const char* name, s32* number, s32 channel) {
    s32 found = -1;
    s32 result = DRV_NOFILE;
    // A null name skips the loop and answers DRV_NOFILE with number -1.
    for (s32 entry = 0; name && entry < DIRECTORY_ENTRIES; ++entry) {
        CARDStat stat;
        s32 r = CardCall([&] { return CARDGetStatus(channel, entry, &stat); });
        // Empty entries and files this program may not access are passed over. Any other failure
        // ends the search and is returned, unlike in FindNext.
        if (r == DRV_NOFILE || r == DRV_NOPERM) continue;
        if (r != DRV_READY) {
            result = r;
            break;
        }
        // The bounded compare copes with unterminated names; characters of `name` past the limit
        // are ignored.
        if (std::strncmp(stat.fileName, name, CARD_FILENAME_MAX) == 0) {
            found = entry;
            result = DRV_READY;
            break;
        }
    }
    // Written on failure too, as -1.
    if (number) *number = found;
    return result;
}

} // namespace Realmc
