#pragma once
// Records shared by the file system (filesys*.cpp) and its device layer (disc_device*.cpp). Nothing
// outside those files includes this header.

#include "lib/system/filesys.h"
#include "platform/dvd/dvd.h"
#include "platform/os/os.h"

struct BIGMOUNT_def;

// Commands of the operation slots.
enum : u8 {
    FILE_CMD_FREE = 0,
    FILE_CMD_OPEN = 2,
    FILE_CMD_CLOSE = 3,
    FILE_CMD_READ = 4,
    FILE_CMD_WRITE = 5,
    FILE_CMD_SIZE = 6,
    FILE_CMD_EXISTS = 8,
    FILE_CMD_MOUNT = 9,
    FILE_CMD_UNMOUNT = 10,
};

// Handle kinds.
enum : s32 { FILE_KIND_NONE = 0, FILE_KIND_BIGENTRY = 1, FILE_KIND_DISC = 2, FILE_KIND_HOST = 3 };

// Error codes kept in an operation for diagnostics; close, mount and unmount succeed only with 0.
enum : s32 {
    FILE_ERR_NONE = 0,
    FILE_ERR_UNMOUNT = 1,      // archive not mounted or still has open entries; device close failed
    FILE_ERR_NOHANDLE = 2,     // no free handle for an open or exists
    FILE_ERR_ARCHIVECLOSE = 3, // FILESYS_close of a mounted archive's own handle (refused)
    FILE_ERR_MOUNT = 4,        // archive cannot be opened, read, or is no valid BIG archive
    FILE_ERR_BADHANDLE = 6,    // read, write, size or close without a valid handle
    FILE_ERR_NAME = 7,         // name longer than 254 characters
    FILE_ERR_DEVICE = 8,       // the device refused or failed a transfer
};

constexpr int FILE_NAME_SIZE = 255;
constexpr int FILE_DEFAULT_HANDLES = 24;
constexpr int FILE_DEFAULT_OPERATIONS = 10;
constexpr int FILE_MAX_OPERATIONS = 256; // the slot index is 8 bits
constexpr u32 FILE_MOUNT_BUFFER = 2048;
constexpr u32 FILE_BIGHEADER_FIRST = 2704;
constexpr u32 FILE_BLOCK = 32768; // blocks of the blocking transfers
constexpr int FILE_TMP_FLAGS_FLIP = 0x100;

struct HANDLE_def {
    s32 kind;
    u8 inUse;
    char name[FILE_NAME_SIZE];
    u32 size;
    // Device part: the disc file record, the host descriptor, or the archive entry.
    DVDFileInfo dvd;
    s32 hostFd;
    BIGMOUNT_def* mount;
    u32 entryOffset;
};

struct FILEOPERATION_def {
    u16 serial;
    u8 command;
    u8 slot;
    u8 cancel;
    s32 status;
    s32 error;
    s32 priority;
    void* userData;
    u32 argument; // open mode; file offset; size; found flag
    s32 length;
    void* buffer;
    HANDLE_def* handle;
    FILE_CALLBACK callback;
    FILEOPERATION_def* next;
};

struct BIGMOUNT_def {
    u8* header;     // the archive's whole header ("bigfile buf")
    u32 headerSize; // bytes of the buffer: 2048 at first, then the header size
    s32 allocFlags;
    HANDLE_def* archive; // the archive file's own handle (kind 2 or 3)
    FILEOP mountOp;
    BIGMOUNT_def* next;
    u32 got;   // header bytes read so far (while mounting)
    u32 asked; // bytes asked by the read in flight (while mounting)
};

struct FILEDEVICE_def {
    s32 operationCount;
    s32 handleCount;
    s32 threshold;
    s32 queued;
    s32 callbackDepth;
    FILEOPERATION_def* active;
    FILEOPERATION_def* operations;
    HANDLE_def* handles;
    FILEOPERATION_def* queue;
    BIGMOUNT_def* mounted;
};

extern FILEDEVICE_def gFileDevice;
extern OSMutex FileMutex;

// Holds FileMutex for its scope.
struct FileLock {
    FileLock() { OSLockMutex(&FileMutex); }
    ~FileLock() { OSUnlockMutex(&FileMutex); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
};

// --- inside the file system ----------------------------------------------------------------
// Ends the active operation: called by the device layer when a read finishes, and by the commands
// that end at once.
void iFILE_CommandCompleteCallback(int success);
// Queues `op` (when given) and starts the head of the queue when nothing is active.
void iFILE_ExecCommand(FILEOPERATION_def* op);
FILEOPERATION_def* iFILE_findop(FILEOP op); // null for an invalid handle; caller holds FileMutex
FILEOP iFILE_opid(const FILEOPERATION_def* op);
FILEOPERATION_def* iFILE_reserveop(u8 command, int priority, void* userData);
HANDLE_def* iFILE_reservehandle(const char* name);
void iFILE_freehandle(HANDLE_def* handle);
bool iFILE_validhandle(const HANDLE_def* handle);
void* iFILE_malloc(const char* allocId, int size, int flags);
void iFILE_mfree(void* memory);
// Blocks the calling thread until done(data) is true, polling the synchronous tasks on the main
// thread; wakes early when an operation ends.
void iFILE_waituntil(bool (*done)(void* data), void* data);

// Carrying out the archive commands (filesys_mount.cpp).
bool iFILE_searcharchives(HANDLE_def* handle, const char* archiveName, const char* entryName);
bool iFILE_isarchivehandle(const HANDLE_def* handle);
bool iFILE_mountuses(const HANDLE_def* handle); // the handle is a mounted archive's own handle
void iFILE_unmountall();

// --- device layer (disc_device*.cpp) --------------------------------------------------------
void initfiledev();
void killfiledev();
bool openfile(const char* name, int mode, HANDLE_def* handle);
int closefile(HANDLE_def* handle); // 0 closed, 1 not
void readfile(HANDLE_def* handle, void* destination, u32 offset, u32 length);
int writefile(HANDLE_def* handle, const void* source, u32 offset, u32 length);
u32 getfilesize(HANDLE_def* handle);
int deletefile(const char* name);
