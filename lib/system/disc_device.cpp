// The device layer under the file system: opening files on the disc or the development host, and
// the read thread that carries out every read.
//
// The file system runs one command at a time, so one read request (`gCurRead`) and one bounce
// buffer serve the whole program; the read thread is their only user. `readfile` stores the request
// and posts one message; every finished disc transfer posts one more, and so does the end of the
// split read. Completion reaches the file system through `iFILE_CommandCompleteCallback` on the
// read thread.

#include "lib/system/disc_device.h"
#include "lib/system/filesys_private.h"
#include "lib/system/hostfile.h"
#include "lib/system/real.h"
#include "lib/system/thread.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr OSPriority kReadThreadPriority = 2;
constexpr s32 kDiscPriority = 2;
constexpr int kReadQueueLength = 32;
constexpr int kDriveWaitMs = 100;

// The request as `readfile` handed it over.
struct ReadRequest {
    HANDLE_def* handle;
    u8* destination;
    u32 offset;
    u32 length;
};

OSThread ReadFileThread;
alignas(32) u8 ReadFileThreadStackMem[8192];
OSMessageQueue ReadFileThreadMsgQ;
OSMessage ReadFileThreadMsgs[kReadQueueLength];
FILEREAD_def gCurRead;
ReadRequest gCurRequest;
alignas(32) u8 gBounce[FILE_BOUNCE_SIZE];
s32 gLastTransferResult;
bool gDeviceRunning;

void post() {
    if (!OSSendMessage(&ReadFileThreadMsgQ, nullptr, OS_MESSAGE_NOBLOCK))
        OSReport("file device: read thread queue full\n");
}

// Disc completion, on the CPU as an interrupt: one message per finished transfer.
void AyncDVDCallback(s32 result, DVDFileInfo*) {
    gLastTransferResult = result;
    post();
}

bool dvd_transfer(void* context, void* destination, u32 length, u32 offset) {
    HANDLE_def* handle = static_cast<HANDLE_def*>(context);
    return DVDReadAsyncPrio(&handle->dvd, destination, static_cast<s32>(length), static_cast<s32>(offset),
                            AyncDVDCallback, kDiscPriority) != FALSE;
}

// The split read has finished: wake the loop that waits for it.
void QEndOp() {
    post();
}

bool read_host(const ReadRequest& r) {
    if (PClseek(r.handle->hostFd, static_cast<int>(r.offset), PC_SEEK_SET) != static_cast<int>(r.offset))
        return false;
    return PCread(r.handle->hostFd, r.destination, static_cast<int>(r.length)) == static_cast<int>(r.length);
}

bool read_disc(const ReadRequest& r) {
    OSMessage msg;
    FILE_splitstart(&gCurRead, gBounce, r.destination, r.offset, r.length, dvd_transfer, r.handle);
    if (gCurRead.state == FILE_READ_FINISHED) QEndOp();
    for (;;) {
        OSReceiveMessage(&ReadFileThreadMsgQ, &msg, OS_MESSAGE_BLOCK);
        if (gCurRead.state == FILE_READ_FINISHED) break;
        bool ok = gLastTransferResult >= 0;
        if (!ok) OSReport("file device: disc transfer failed (%d)\n", static_cast<int>(gLastTransferResult));
        FILE_splitcontinue(&gCurRead, ok);
        if (gCurRead.state == FILE_READ_FINISHED) QEndOp();
    }
    return !gCurRead.failed;
}

bool drive_settled(s32 status) {
    return status == DVD_STATE_END || status == DVD_STATE_BUSY || status == DVD_STATE_PAUSING;
}

void* ReadFileThreadFunc(void*) {
    for (;;) {
        OSMessage msg;
        OSReceiveMessage(&ReadFileThreadMsgQ, &msg, OS_MESSAGE_BLOCK);
        ReadRequest r = gCurRequest;
        bool ok = false;
        if (r.handle && r.handle->kind == FILE_KIND_HOST)
            ok = read_host(r);
        else if (r.handle && r.handle->kind == FILE_KIND_DISC)
            ok = read_disc(r);
        // Hold the completion while the drive reports a problem (cover open, no disc, retry ...):
        // the disc checks show their message meanwhile.
        while (!drive_settled(DVDGetDriveStatus()))
            THREAD_yield(kDriveWaitMs);
        iFILE_CommandCompleteCallback(ok ? 1 : 0);
    }
    return nullptr;
}

// Copies `name` into `out` with every backslash turned into a slash; false when it does not fit.
bool slashed(const char* name, char (&out)[FILE_NAME_SIZE]) {
    size_t n = std::strlen(name);
    if (n >= sizeof out) return false;
    for (size_t i = 0; i <= n; i++)
        out[i] = name[i] == '\\' ? '/' : name[i];
    return true;
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Length of the host prefix the name starts with ("hd:\", "hd:/" or "hd:"), 0 for none; letter
// case is folded on the name's side only.
size_t host_prefix(const char* name) {
    for (const char* prefix : {"hd:\\", "hd:/", "hd:"}) {
        size_t n = std::strlen(prefix);
        size_t i = 0;
        while (i < n && name[i] && lower(name[i]) == prefix[i])
            i++;
        if (i == n) return n;
    }
    return 0;
}

bool open_host(const char* name, int mode, HANDLE_def* handle) {
    char path[FILE_NAME_SIZE];
    if (!slashed(name, path)) return false;
    int fd = -1;
    switch (mode & 7) {
    case 1:
        fd = PCopen(path, PC_OPEN_READ, 0);
        break;
    case 0:
        fd = PCopen(path, PC_OPEN_READWRITE, 0);
        break;
    case 2:
        fd = PCopen(path, PC_OPEN_READWRITE, 0);
        if (fd == -1) fd = PCcreat(path, 0);
        break;
    case 6:
        fd = PCcreat(path, 0);
        break;
    default:
        REAL_abortmessage("openfile - ILLEGAL OPEN MODE (%d).\n", mode);
        return false;
    }
    if (fd == -1) return false;
    handle->hostFd = fd;
    handle->kind = FILE_KIND_HOST;
    return true;
}

bool open_disc(const char* name, HANDLE_def* handle) {
    char path[FILE_NAME_SIZE];
    if (!slashed(name, path)) return false;
    s32 entry = DVDConvertPathToEntrynum(path);
    if (entry == -1) return false;
    if (!DVDFastOpen(entry, &handle->dvd)) {
        DVDClose(&handle->dvd);
        return false;
    }
    handle->kind = FILE_KIND_DISC;
    return true;
}

} // namespace

void* ReadFileThreadStack = ReadFileThreadStackMem + sizeof ReadFileThreadStackMem;
int ReadFileThreadStackSize = sizeof ReadFileThreadStackMem;

void initfiledev() {
    if (gDeviceRunning) return;
    std::memset(&gCurRead, 0, sizeof gCurRead);
    std::memset(&gCurRequest, 0, sizeof gCurRequest);
    OSInitMessageQueue(&ReadFileThreadMsgQ, ReadFileThreadMsgs, kReadQueueLength);
    gFileSysOpts.readThreadStack = ReadFileThreadStack;
    gFileSysOpts.readThreadStackSize = ReadFileThreadStackSize;
    if (!OSCreateThread(&ReadFileThread, ReadFileThreadFunc, nullptr, ReadFileThreadStack,
                        static_cast<u32>(ReadFileThreadStackSize), kReadThreadPriority,
                        OS_THREAD_ATTR_DETACH)) {
        OSReport("file device: cannot create the read thread\n");
        return;
    }
    OSResumeThread(&ReadFileThread);
    PCinit();
    gDeviceRunning = true;
}

void killfiledev() {
    if (!gDeviceRunning) return;
    OSCancelThread(&ReadFileThread);
    gDeviceRunning = false;
}

bool openfile(const char* name, int mode, HANDLE_def* handle) {
    if (!name || !handle) return false;
    if (mode & 1) {
        size_t prefix = host_prefix(name);
        if (prefix) return open_host(name + prefix, mode, handle);
        return open_disc(name, handle);
    }
    return open_host(name, mode, handle);
}

int closefile(HANDLE_def* handle) {
    switch (handle->kind) {
    case FILE_KIND_DISC:
        return DVDClose(&handle->dvd) ? 0 : 1;
    case FILE_KIND_HOST:
        return PCclose(handle->hostFd) != 0 ? 0 : 1;
    default:
        return 1;
    }
}

void readfile(HANDLE_def* handle, void* destination, u32 offset, u32 length) {
    gCurRequest = ReadRequest{handle, static_cast<u8*>(destination), offset, length};
    post();
}

int writefile(HANDLE_def* handle, const void* source, u32 offset, u32 length) {
    if (handle->kind != FILE_KIND_HOST) return -1;
    if (PClseek(handle->hostFd, static_cast<int>(offset), PC_SEEK_SET) != static_cast<int>(offset)) return -1;
    if (PCwrite(handle->hostFd, source, static_cast<int>(length)) != static_cast<int>(length)) return -1;
    return 1;
}

u32 getfilesize(HANDLE_def* handle) {
    switch (handle->kind) {
    case FILE_KIND_DISC:
        return DVDGetLength(&handle->dvd);
    case FILE_KIND_HOST: {
        int here = PClseek(handle->hostFd, 0, PC_SEEK_CUR);
        int end = PClseek(handle->hostFd, 0, PC_SEEK_END);
        PClseek(handle->hostFd, here, PC_SEEK_SET);
        return end < 0 ? 0 : static_cast<u32>(end);
    }
    default:
        return 0;
    }
}

int deletefile(const char*) {
    return -1;
}
