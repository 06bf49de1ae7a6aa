#pragma once
// The card driver: the only caller of the console's card interface (platform/card/card.h). It
// turns the library's file operations into card calls, hides the card's sectors behind one
// sector-sized buffer, and writes and checks the header every library file carries.
//
// Card-file layout (ordinary files; words big-endian, offsets from the file's start):
//   0        data size (the payload's bytes)
//   4, 36    two comment lines of 32 bytes, zero-padded, cut at 32
//   68       the banner when there is one: 96 x 32, RGB5A3 6144 bytes or C8 3584 (with palette)
//   68 + b   the icons: 32 x 32 each, RGB5A3 2048 bytes or C8 1536
//   H        header checksum: the sum of bytes 0 .. H-1, each taken as a signed 8-bit value
//   H + 4    the payload; zeros after it to the end of the file's last sector
// The file takes `GetFileBlocks` whole sectors. Shared record files (file class 1) have no header.
//
// A file's header is checked when it is opened: a checksum that differs is DRV_BROKEN, whatever the
// size word says. A card file is untrusted input: a read never goes past the file's sectors (a file
// too short for its header, or for the payload the description asks for, answers DRV_LIMIT).
//
// Threads: only the library's card thread calls the driver (tools and tests call it from one
// thread). `CardRemovalCallback` runs as an interrupt and only clears `mIsCardPresent`. The sector
// buffer is shared by the three descriptors: one file is read or written at a time.
//
// Every card call that answers busy is repeated after a 1 ms sleep (`CARDSetAttributes` at once),
// at most BUSY_RETRIES times; then the operation answers DRV_BUSY.

#include "lib/realmc/cardtypes.h"
#include "platform/card/card.h"

#include <cstddef>

namespace Realmc {

class DeviceDriver {
public:
    virtual ~DeviceDriver();
};

// An open file of any device.
class CmnFileDescriptor : public OpenFileDescriptor {
public:
    static constexpr u32 TAG = 0x524D4306;
    static constexpr u32 MODE_CREATE = OPEN_CREATE; // the open-mode bit: create and write

    CmnFileDescriptor();
    virtual void Clear(); // description and in-use cleared, open mode 1
    virtual void Init(const CardID& card, const FileInfo& info, FileOpenMode mode);

    s32 mFileNumber;
    u32 mTag;
    CardID mCard;
    FileInfo mInfo;
    u32 mOpenMode;
    bool mInUse;
};

// An open file on a console card, with its place in the sector buffer.
class GcFileDescriptor : public CmnFileDescriptor {
public:
    GcFileDescriptor();
    void Clear() override;
    void Init(const CardID& card, const FileInfo& info, FileOpenMode mode) override;

    CARDFileInfo mFileInfo;
    CARDStat mStat;
    u32 mBufferPos;    // position inside the sector at mSectorOffset
    u32 mSectorOffset; // file offset of the sector that holds the file position
    u32 mDataOffset;   // where the payload begins (H + 4)
    bool mDirty;       // the buffer holds bytes not yet on the card
    s8 mCreateResult;  // shared record files: how the create went
    bool mReload;      // the buffer does not hold the sector at mSectorOffset
    bool mHasHeader;
    s32 mWriteError; // bytes of a create-mode file were dropped by a failed flush: the close fails
};

// A place in the card's directory and what was found there.
struct FindInfoStruct {
    CardID card;
    const char* name; // terminated; kept by the driver until the next search call
    u32 length;       // allocated bytes
    u32 time;         // seconds since 2000-01-01
    s32 nextEntry;    // the next directory entry to look at
    char gameCode[4];
    char makerCode[2];

    void Clear(); // everything but the card
};

class GCDriver : public DeviceDriver {
public:
    static constexpr u32 MEMCARD_SECTOR_SIZE = 8192;
    static constexpr int WORK_AREA_SIZE = 40960;
    static constexpr int FILE_DESCRIPTORS = 3;
    static constexpr int BUSY_RETRIES = 1000;
    static constexpr u32 HEADER_FIXED = 68; // size word and the two comment lines
    static constexpr u32 COMMENT_BYTES = 32;
    static constexpr u32 BANNER_RGB5A3_BYTES = 6144;
    static constexpr u32 BANNER_C8_BYTES = 3584;
    static constexpr u32 ICON_RGB5A3_BYTES = 2048;
    static constexpr u32 ICON_C8_BYTES = 1536;
    static constexpr s32 DIRECTORY_ENTRIES = CARD_MAX_FILE; // entries 0-126

    // A card is mounted; a card was seen since the last removal.
    static bool mMounted;
    static bool mIsCardPresent;

    explicit GCDriver(const ConfigSettings* config);
    ~GCDriver() override;
    // Driver objects live in the library's memory (the sized vectors).
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size);

    static s32 ConvertCardResult(s32 cardResult);
    // The descriptor behind a handle; null for anything that is not one of ours.
    GcFileDescriptor* ConvertFileHandleToDescriptor(OpenFileDescriptor* handle);
    GcFileDescriptor* FindFreeFileDescriptor();

    s32 CardExists(const CardID& card);
    s32 Mount(const CardID& card);
    s32 Unmount(const CardID& card);
    static void CardRemovalCallback(s32 channel, s32 result);
    static bool IsCardPresent();
    // The card's sector size, mounting it for the question when needed (another channel's mount
    // is restored). No card: 8192; another failure: 0.
    u32 GetSectorSize(const CardID& card);

    // Sectors a file takes (header, checksum and payload); `dataOffset` gets H + 4.
    u32 GetFileBlocks(const CardID& card, const FileInfo* info, u32* dataOffset = nullptr);
    static u32 GetBannerSize(const FileInfo* info);
    static u32 GetIconSize(const FileInfo* info);

    s32 OpenFile(const CardID& card, const FileInfo* info, FileOpenMode mode, OpenFileDescriptor** handle);
    // Writes what is buffered, closes, and sets the status record of a created file; the first
    // failure is the result. The descriptor is freed in every case.
    s32 CloseFile(OpenFileDescriptor* handle);
    // Positions count from the payload's start. `done` gets the bytes moved without error.
    s32 ReadFile(OpenFileDescriptor* handle, void* buffer, int bytes, int* done);
    s32 WriteFile(OpenFileDescriptor* handle, const void* buffer, int bytes, int* done);
    s32 Seek(OpenFileDescriptor* handle, int offset, SeekFrom from);
    s32 FlushWriteBuffer(OpenFileDescriptor* handle);
    u32 GetOpenFileSize(OpenFileDescriptor* handle);

    s32 GetFreeCardSpace(const CardID& card, int* blocks, int* files);
    s32 DeleteFile(const CardID& card, const FileInfo* info);
    s32 RenameFile(const CardID& card, const FileInfo* info, const char* newName);
    // The directory status of this program's file `name` on the card: DRV_READY and `stat`,
    // DRV_NOFILE, or the card's failure. A file the driver created and closed carries its comment
    // address; one whose close never came does not.
    s32 GetFileStatus(const CardID& card, const char* name, CARDStat* stat);
    s32 FormatCard(const CardID& card);
    s32 SetAttributes(CardID card, const char* name, FileAttribute attributes);

    s32 FindFirst(const CardID& card, FindInfoStruct* find);
    s32 FindNext();
    // The directory number of a file named `name` on the card in `channel` (slot A unless said).
    s32 FindFileNumber(const char* name, s32* number, s32 channel = CARD_SLOT_A);

    u32 SectorSize() const { return mSectorSize; }

private:
    s32 OpenOrdinary(GcFileDescriptor* d, bool create, u32 blocks);
    s32 WriteHeaderData(GcFileDescriptor* d);
    s32 VerifyHeaderChecksum(GcFileDescriptor* d);
    s32 SetHeaderInfo(GcFileDescriptor* d);
    // Moves up to `bytes` from the file position through the sector buffer, handing each piece to
    // `take` (which may copy or sum it).
    template <typename Take> s32 ReadThrough(GcFileDescriptor* d, u32 bytes, int* done, Take take);
    // Makes `d` the user of the sector buffer: another descriptor's buffered bytes are written
    // first (their failure refuses the claim and keeps them), and `d` reloads what it needs.
    s32 ClaimBuffer(GcFileDescriptor* d);
    s32 WriteSector(GcFileDescriptor* d);
    s32 Flush(GcFileDescriptor* d);
    void FreeDescriptor(GcFileDescriptor* d);

    s32 NGCLedgerCreate(GcFileDescriptor* d);
    s32 NGCLedgerSeek(GcFileDescriptor* d, int offset, SeekFrom from);
    s32 NGCLedgerRead(GcFileDescriptor* d, void* buffer, int bytes, int* done);
    s32 NGCLedgerWrite(GcFileDescriptor* d, const void* buffer, int bytes, int* done);
    s32 NGCLedgerClose(GcFileDescriptor* d);

    GcFileDescriptor mFiles[FILE_DESCRIPTORS];
    u32 mSectorSize;
    ConfigSettings mConfig;
    void* mWorkArea;
    u8* mSectorBuffer;
    GcFileDescriptor* mBufferOwner; // whose sector the buffer holds
    CardID mMountedCard;
    FindInfoStruct* mFind;
    CARDStat mFindStat;
    char mFindName[CARD_FILENAME_MAX + 1];
};

} // namespace Realmc
