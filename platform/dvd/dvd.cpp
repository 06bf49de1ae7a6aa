// The disc: a host directory per disc, a drive thread that serves commands in priority order, and
// completions delivered as interrupts (on the virtual clock, reads an idle drive could start at once
// are served on the CPU and complete by an alarm: see `serve_on_cpu_locked`).
#include "platform/dvd/dvd.h"

#include "platform/dvd/dvd_faults.h"
#include "platform/dvd/dvd_host.h"
#include "platform/dvd/dvd_paths.h"
#include "platform/os/host.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

constexpr int kPriorities = 4;

struct Entry {
    int disc;
    std::string hostPath;
    u32 length;
};

// What the console thread is waiting for in a blocking call.
struct Waiter {
    OSThreadQueue queue;
    volatile bool done;
    s32 result;
};

struct Command {
    enum Kind { Read, ChangeDisk } kind = Read;
    DVDCommandBlock* block = nullptr;
    s32 prio = 2;
    // read
    s32 entry = -1;
    u8* addr = nullptr;
    u32 length = 0;
    u32 offset = 0;
    // disc change
    DVDDiskID wanted{};
    int newDisc = -1;
    // outcome, written by the drive before the completion is raised
    s32 result = DVD_RESULT_GOOD;
    bool failed = false;
    bool cancel = false;
    bool raised = false; // its completion is on the way to the CPU
    DVDCBCallback cancelCallback = nullptr;
    u64 serial = 0;
    Waiter* waiter = nullptr;
};

struct Drive {
    std::mutex mutex;
    std::condition_variable wake;
    std::thread thread;
    bool mounted = false;
    bool quit = false;

    std::string discDirs[2];
    int discCount = 0;
    int currentDisc = 0;
    DVDDiskID id{};

    std::vector<Entry> entries;
    std::map<std::pair<int, std::string>, s32> entryIndex;

    std::deque<Command*> queues[kPriorities];
    Command* active = nullptr;
    std::map<const DVDCommandBlock*, Command*> byBlock; // queued, in transfer or completing
    std::map<u64, Command*> live; // by serial: a completion finds its command, or learns it was dropped
    u64 nextSerial = 1;
    int completing = 0; // completions raised whose handler has not run yet

    DiscFault forced = DiscFault::None;
    u32 failReads = 0;
    bool held = false;
    bool waitingForDisc = false; // a disc change asks for a disc that is not mounted
    bool autoFatal = false;
    bool fatalReported = false;
    bool holdingClock = false;
    unsigned transfers = 0;
};

Drive& drive() {
    static Drive* d = new Drive; // outlives every thread that may still touch it at exit
    return *d;
}

OSThreadQueue& cancel_queue() {
    static OSThreadQueue q{nullptr, nullptr};
    return q;
}

s32 fault_state(DiscFault f) {
    switch (f) {
    case DiscFault::None:
        return DVD_STATE_END;
    case DiscFault::CoverOpen:
        return DVD_STATE_COVER_OPEN;
    case DiscFault::NoDisk:
        return DVD_STATE_NO_DISK;
    case DiscFault::WrongDisk:
        return DVD_STATE_WRONG_DISK;
    case DiscFault::Retry:
        return DVD_STATE_RETRY;
    case DiscFault::Fatal:
        return DVD_STATE_FATAL_ERROR;
    case DiscFault::MotorStopped:
        return DVD_STATE_MOTOR_STOPPED;
    }
    return DVD_STATE_END;
}

bool stopped_locked(const Drive& d) {
    return d.forced != DiscFault::None || d.held || d.waitingForDisc;
}

bool queued_locked(const Drive& d) {
    for (const auto& q : d.queues)
        if (!q.empty()) return true;
    return false;
}

Command* next_locked(const Drive& d) {
    for (const auto& q : d.queues)
        if (!q.empty()) return q.front();
    return nullptr;
}

// The drive holds the virtual clock while it has work it will finish by itself: a command it can
// serve, a transfer, or a completion not yet delivered. A stopped drive waits for the host or a
// test, so time must be free to move.
void update_clock_locked(Drive& d) {
    bool want = d.active || d.completing > 0 || (d.mounted && !stopped_locked(d) && queued_locked(d));
    if (want && !d.holdingClock) {
        d.holdingClock = true;
        host_work_begin();
    } else if (!want && d.holdingClock) {
        d.holdingClock = false;
        host_work_end();
    }
}

void set_identity_locked(Drive& d, int disc) {
    d.currentDisc = disc;
    memset(&d.id, 0, sizeof d.id);
    memcpy(d.id.gameName, DVD_GAME_CODE, 4);
    memcpy(d.id.company, DVD_MAKER_CODE, 2);
    d.id.diskNumber = u8(disc);
    d.id.gameVersion = DVD_GAME_VERSION;
}

void complete_interrupt(void* context);

// Hands a finished (or cancelled) command to the CPU.
void raise_completion_locked(Drive& d, Command* c) {
    ++d.completing;
    c->raised = true;
    raise_interrupt(complete_interrupt, reinterpret_cast<void*>(uintptr_t(c->serial)));
}

// Reads `c` from its host file: bytes past the end of the file read as zero.
bool transfer(const Entry& e, const Command& c) {
    int fd = open(e.hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); // never hang on a swapped-in pipe
    if (fd < 0) {
        host_error("disc: cannot open %s for reading", e.hostPath.c_str());
        return false;
    }
    u32 available = c.offset < e.length ? e.length - c.offset : 0;
    u32 want = std::min(available, c.length);
    u32 got = 0;
    bool ok = true;
    while (got < want) {
        ssize_t n = pread(fd, c.addr + got, want - got, off_t(c.offset) + got);
        if (n < 0) {
            ok = false;
            host_error("disc: read error in %s", e.hostPath.c_str());
            break;
        }
        if (n == 0) break; // the file shrank: the rest reads as zero
        got += u32(n);
    }
    close(fd);
    if (ok) memset(c.addr + got, 0, c.length - got);
    return ok;
}

void drive_thread() {
    Drive& d = drive();
    std::unique_lock<std::mutex> lock(d.mutex);
    while (!d.quit) {
        Command* c = stopped_locked(d) ? nullptr : next_locked(d);
        if (!c) {
            update_clock_locked(d);
            d.wake.wait(lock);
            continue;
        }
        if (c->kind == Command::ChangeDisk) {
            int disc = -1;
            if (memcmp(c->wanted.gameName, DVD_GAME_CODE, 4) == 0 &&
                memcmp(c->wanted.company, DVD_MAKER_CODE, 2) == 0 && c->wanted.diskNumber < d.discCount)
                disc = c->wanted.diskNumber;
            if (disc < 0) {
                // Stays at the head of its queue until it is cancelled.
                d.waitingForDisc = true;
                update_clock_locked(d);
                continue;
            }
            d.queues[c->prio].pop_front();
            c->newDisc = disc;
            c->result = DVD_RESULT_GOOD;
            raise_completion_locked(d, c);
            continue;
        }
        if (d.failReads > 0) {
            // The read fails: the drive asks for a retry and keeps the command.
            --d.failReads;
            d.forced = DiscFault::Retry;
            update_clock_locked(d);
            continue;
        }
        d.queues[c->prio].pop_front();
        d.active = c;
        Entry e = d.entries[size_t(c->entry)];
        lock.unlock();
        bool ok = transfer(e, *c);
        lock.lock();
        d.active = nullptr;
        ++d.transfers;
        c->failed = !ok;
        c->result = ok ? s32(c->length) : DVD_RESULT_FATAL_ERROR;
        raise_completion_locked(d, c);
    }
    update_clock_locked(d);
}

// Runs on the CPU: settles the command block and calls back. `counted`: the completion was raised
// as an interrupt (and holds the virtual clock), not timed by an alarm.
void complete_command(u64 serial, bool counted) {
    Drive& d = drive();
    Command* c;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        if (counted) --d.completing;
        auto it = d.live.find(serial);
        if (it == d.live.end()) { // dropped by an unmount
            update_clock_locked(d);
            return;
        }
        c = it->second;
        d.live.erase(it);
        d.byBlock.erase(c->block);
        if (c->kind == Command::ChangeDisk && !c->cancel && c->newDisc >= 0)
            set_identity_locked(d, c->newDisc);
        update_clock_locked(d);
    }
    DVDCommandBlock* b = c->block;
    s32 result = c->result;
    if (c->cancel) {
        b->state = DVD_STATE_CANCELED;
        result = DVD_RESULT_CANCELED;
    } else if (c->failed) {
        b->state = DVD_STATE_FATAL_ERROR;
    } else {
        b->state = DVD_STATE_END;
        if (c->kind == Command::Read) b->transferredSize = c->length;
    }
    if (c->waiter) {
        c->waiter->result = result;
        c->waiter->done = true;
        OSWakeupThread(&c->waiter->queue);
    }
    if (b->callback) b->callback(result, b);
    if (c->cancel && c->cancelCallback) c->cancelCallback(DVD_RESULT_GOOD, b);
    delete c;
    OSWakeupThread(&cancel_queue());
}

void complete_interrupt(void* context) {
    complete_command(u64(reinterpret_cast<uintptr_t>(context)), true);
}

// The completion of a read served on the CPU (see `serve_on_cpu_locked`), due one tick after it was
// asked for. Owned by its alarm, which frees it when it fires.
struct TimedCompletion {
    OSAlarm alarm; // first member: the handler gets its address
    u64 serial;
};

void timed_completion(OSAlarm* alarm, OSContext*) {
    auto* t = reinterpret_cast<TimedCompletion*>(alarm);
    u64 serial = t->serial;
    delete t;
    complete_command(serial, false);
}

// On the virtual clock, a read that an idle drive could start at once is transferred here, on the
// CPU, and completes by an alarm one tick of console time later. Its completion then comes when the
// clock next moves (every console thread waiting), never at whichever switch point the drive
// thread's host I/O happened to finish before: the same inputs give the same frames, also when the
// graphics processor runs in a thread of its own. Anything else (a stopped drive, a forced failure,
// a queue the drive thread is already serving) goes to the drive thread as on the real clock.
TimedCompletion* serve_on_cpu_locked(Drive& d, Command* c) {
    if (clock_mode() != ClockMode::Virtual || c->kind != Command::Read) return nullptr;
    if (!d.mounted || stopped_locked(d) || d.failReads > 0 || d.active || queued_locked(d) || d.completing > 0)
        return nullptr;
    bool ok = transfer(d.entries[size_t(c->entry)], *c);
    ++d.transfers;
    c->failed = !ok;
    c->result = ok ? s32(c->length) : DVD_RESULT_FATAL_ERROR;
    c->raised = true;
    auto* t = new TimedCompletion{};
    t->serial = c->serial;
    return t;
}

// Queues `c` for the drive. Called on a console thread.
void enqueue(Command* c) {
    Drive& d = drive();
    c->block->state = DVD_STATE_WAITING;
    std::unique_lock<std::mutex> lock(d.mutex);
    c->serial = d.nextSerial++;
    d.live.emplace(c->serial, c);
    d.byBlock[c->block] = c;
    TimedCompletion* timed = serve_on_cpu_locked(d, c);
    if (timed) {
        // The alarm is set after the drive's lock is given back: setting it is a switch point, where
        // another completion may run and take the lock.
        lock.unlock();
        OSCreateAlarm(&timed->alarm);
        OSSetAbsAlarm(&timed->alarm, OSGetTime() + 1, timed_completion);
        return;
    }
    d.queues[c->prio].push_back(c);
    update_clock_locked(d);
    d.wake.notify_all();
}

bool block_in_flight(const DVDCommandBlock* block) {
    Drive& d = drive();
    std::lock_guard<std::mutex> lock(d.mutex);
    return d.byBlock.count(block) != 0;
}

// Blocks the calling console thread until the drive has settled `waiter`.
s32 wait_for(Waiter* w) {
    BOOL level = OSDisableInterrupts();
    while (!w->done)
        OSSleepThread(&w->queue);
    OSRestoreInterrupts(level);
    return w->result;
}

void read_done(s32 result, DVDCommandBlock* block) {
    DVDFileInfo* fi = reinterpret_cast<DVDFileInfo*>(block); // the block is the record's first member
    if (fi->callback) fi->callback(result, fi);
}

BOOL start_read(DVDFileInfo* fi, void* addr, s32 length, s32 offset, DVDCallback callback, s32 prio,
                Waiter* waiter) {
    Drive& d = drive();
    if (!fi) {
        host_error("DVDRead: no file record");
        return FALSE;
    }
    if (!addr || (reinterpret_cast<uintptr_t>(addr) & 31) != 0) {
        host_error("DVDRead: destination %p is not 32-byte aligned", addr);
        return FALSE;
    }
    if (length < 0 || (length & 31) != 0) {
        host_error("DVDRead: length %d is not a multiple of 32", int(length));
        return FALSE;
    }
    if (offset < 0 || (offset & 3) != 0) {
        host_error("DVDRead: offset %d is not a multiple of 4", int(offset));
        return FALSE;
    }
    if (prio < 0 || prio >= kPriorities) {
        host_error("DVDRead: priority %d outside 0..3", int(prio));
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        if (!d.mounted) {
            host_error("DVDRead: no disc is mounted");
            return FALSE;
        }
        if (fi->startAddr >= d.entries.size() || d.entries[fi->startAddr].length != fi->length) {
            host_error("DVDRead: the file record was not opened by DVDOpen/DVDFastOpen");
            return FALSE;
        }
        if (u32(offset) > fi->length) {
            host_error("DVDRead: offset %d lies past the end of the file (%u bytes)", int(offset),
                       fi->length);
            return FALSE;
        }
        if (d.byBlock.count(&fi->cb)) {
            host_error("DVDRead: the file record already has a command in flight");
            return FALSE;
        }
    }
    fi->callback = callback;
    DVDCommandBlock* b = &fi->cb;
    b->command = 1;
    b->offset = u32(offset);
    b->length = u32(length);
    b->addr = addr;
    b->currTransferSize = 0;
    b->transferredSize = 0;
    b->callback = read_done;

    auto* c = new Command;
    c->kind = Command::Read;
    c->block = b;
    c->prio = prio;
    c->entry = s32(fi->startAddr);
    c->addr = static_cast<u8*>(addr);
    c->length = u32(length);
    c->offset = u32(offset);
    c->waiter = waiter;
    enqueue(c);
    return TRUE;
}

} // namespace

// --- host side --------------------------------------------------------------------------------

bool dvd_mount(const std::string& disc0, const std::string& disc1, std::string* error) {
    auto usable = [&](const std::string& dir) {
        struct stat st;
        if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            if (error) *error = "disc directory not found: " + dir;
            return false;
        }
        return true;
    };
    if (!usable(disc0) || (!disc1.empty() && !usable(disc1))) return false;
    dvd_unmount();
    Drive& d = drive();
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        d.discDirs[0] = disc0;
        d.discDirs[1] = disc1;
        d.discCount = disc1.empty() ? 1 : 2;
        set_identity_locked(d, 0);
        d.forced = DiscFault::None;
        d.failReads = 0;
        d.held = false;
        d.waitingForDisc = false;
        d.fatalReported = false;
        d.transfers = 0;
        d.quit = false;
        d.mounted = true;
    }
    d.thread = std::thread(drive_thread);
    return true;
}

void dvd_unmount() {
    Drive& d = drive();
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        if (!d.mounted) return;
        d.quit = true;
        d.wake.notify_all();
    }
    d.thread.join();
    std::lock_guard<std::mutex> lock(d.mutex);
    for (auto& entry : d.live)
        delete entry.second;
    d.live.clear();
    d.byBlock.clear();
    for (auto& q : d.queues)
        q.clear();
    d.entries.clear();
    d.entryIndex.clear();
    d.mounted = false;
    d.waitingForDisc = false;
    d.forced = DiscFault::None;
    d.held = false;
    update_clock_locked(d);
}

bool dvd_mounted() {
    Drive& d = drive();
    std::lock_guard<std::mutex> lock(d.mutex);
    return d.mounted;
}

unsigned dvd_transfers_done() {
    Drive& d = drive();
    std::lock_guard<std::mutex> lock(d.mutex);
    return d.transfers;
}

void dvd_force_fault(DiscFault fault) {
    Drive& d = drive();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.forced = fault;
    if (fault == DiscFault::Fatal && d.autoFatal && !d.fatalReported) {
        d.fatalReported = true;
        host_error("disc: fatal drive error. An error has occurred: turn the power off and check the disc.");
    }
    update_clock_locked(d);
    d.wake.notify_all();
}

DiscFault dvd_forced_fault() {
    Drive& d = drive();
    std::lock_guard<std::mutex> lock(d.mutex);
    return d.forced;
}

void dvd_fail_next_reads(u32 count) {
    Drive& d = drive();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.failReads = count;
}

void dvd_hold(bool held) {
    Drive& d = drive();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.held = held;
    update_clock_locked(d);
    d.wake.notify_all();
}

} // namespace platform

// --- console interface ------------------------------------------------------------------------

using namespace platform;

void DVDInit() {}

s32 DVDConvertPathToEntrynum(const char* path) {
    Drive& d = drive();
    std::string root;
    int disc;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        if (!d.mounted) return -1;
        disc = d.currentDisc;
        root = d.discDirs[disc];
    }
    std::string hostPath;
    if (!resolve_disc_path(root, path, &hostPath)) return -1;
    struct stat st;
    if (stat(hostPath.c_str(), &st) != 0) return -1;
    if (u64(st.st_size) > 0xFFFFFFFFull) {
        host_error("disc: %s is larger than a disc file can be", hostPath.c_str());
        return -1;
    }
    std::lock_guard<std::mutex> lock(d.mutex);
    auto key = std::make_pair(disc, hostPath);
    auto it = d.entryIndex.find(key);
    if (it != d.entryIndex.end()) return it->second;
    s32 entry = s32(d.entries.size());
    d.entries.push_back(Entry{disc, hostPath, u32(st.st_size)});
    d.entryIndex.emplace(key, entry);
    return entry;
}

BOOL DVDFastOpen(s32 entrynum, DVDFileInfo* fileInfo) {
    Drive& d = drive();
    if (!fileInfo) return FALSE;
    std::lock_guard<std::mutex> lock(d.mutex);
    if (entrynum < 0 || size_t(entrynum) >= d.entries.size()) return FALSE;
    memset(fileInfo, 0, sizeof *fileInfo);
    fileInfo->startAddr = u32(entrynum);
    fileInfo->length = d.entries[size_t(entrynum)].length;
    fileInfo->cb.state = DVD_STATE_END;
    return TRUE;
}

BOOL DVDOpen(const char* path, DVDFileInfo* fileInfo) {
    s32 entry = DVDConvertPathToEntrynum(path);
    if (entry < 0) return FALSE;
    return DVDFastOpen(entry, fileInfo);
}

BOOL DVDClose(DVDFileInfo* fileInfo) {
    if (fileInfo && block_in_flight(&fileInfo->cb)) DVDCancel(&fileInfo->cb);
    return TRUE;
}

BOOL DVDReadAsyncPrio(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset, DVDCallback callback,
                      s32 prio) {
    return start_read(fileInfo, addr, length, offset, callback, prio, nullptr);
}

s32 DVDReadPrio(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset, s32 prio) {
    Waiter w{{nullptr, nullptr}, false, 0};
    if (!start_read(fileInfo, addr, length, offset, nullptr, prio, &w)) return DVD_RESULT_FATAL_ERROR;
    return wait_for(&w);
}

BOOL DVDCancelAsync(DVDCommandBlock* block, DVDCBCallback callback) {
    Drive& d = drive();
    if (!block) return FALSE;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        auto it = d.byBlock.find(block);
        if (it != d.byBlock.end()) {
            Command* c = it->second;
            if (c->cancel || c->raised) { // already being cancelled, or finished: nothing to stop
                if (callback && c->raised && !c->cancel) callback(DVD_RESULT_GOOD, block);
                return TRUE;
            }
            c->cancel = true;
            c->cancelCallback = callback;
            auto& q = d.queues[c->prio];
            auto pos = std::find(q.begin(), q.end(), c);
            if (pos != q.end()) {
                if (c->kind == Command::ChangeDisk && pos == q.begin()) d.waitingForDisc = false;
                q.erase(pos);
                raise_completion_locked(d, c);
            }
            // A command in transfer or completing reports the cancellation when it completes.
            update_clock_locked(d);
            d.wake.notify_all();
            return TRUE;
        }
    }
    // Not a command of the drive: nothing to cancel.
    if (callback) callback(DVD_RESULT_GOOD, block);
    return TRUE;
}

s32 DVDCancel(DVDCommandBlock* block) {
    if (!block) return -1;
    if (!DVDCancelAsync(block, nullptr)) return -1;
    BOOL level = OSDisableInterrupts();
    while (block_in_flight(block))
        OSSleepThread(&cancel_queue());
    OSRestoreInterrupts(level);
    return 0;
}

s32 DVDGetDriveStatus() {
    Drive& d = drive();
    std::lock_guard<std::mutex> lock(d.mutex);
    if (!d.mounted) return DVD_STATE_NO_DISK;
    if (d.forced != DiscFault::None) return fault_state(d.forced);
    if (d.waitingForDisc) return DVD_STATE_WRONG_DISK;
    if (d.active || queued_locked(d)) return DVD_STATE_BUSY;
    return DVD_STATE_END;
}

s32 DVDGetCommandBlockStatus(const DVDCommandBlock* block) {
    Drive& d = drive();
    if (!block) return DVD_STATE_END;
    std::lock_guard<std::mutex> lock(d.mutex);
    auto it = d.byBlock.find(block);
    if (it == d.byBlock.end()) return block->state;
    const Command* c = it->second;
    if (c == d.active || !std::count(d.queues[c->prio].begin(), d.queues[c->prio].end(), c))
        return DVD_STATE_BUSY; // in transfer or completing
    if (c == next_locked(d)) {
        if (d.forced != DiscFault::None) return fault_state(d.forced);
        if (d.waitingForDisc) return DVD_STATE_WRONG_DISK;
        if (!d.held) return DVD_STATE_BUSY;
    }
    return DVD_STATE_WAITING;
}

DVDDiskID* DVDGetCurrentDiskID() {
    Drive& d = drive();
    std::lock_guard<std::mutex> lock(d.mutex);
    if (!d.mounted) set_identity_locked(d, 0);
    return &d.id;
}

namespace {
BOOL start_change(DVDCommandBlock* block, DVDDiskID* id, DVDCBCallback callback, Waiter* waiter) {
    Drive& d = drive();
    if (!block || !id) {
        host_error("DVDChangeDisk: no command block or disc identity");
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        if (!d.mounted) {
            host_error("DVDChangeDisk: no disc is mounted");
            return FALSE;
        }
        if (d.byBlock.count(block)) {
            host_error("DVDChangeDisk: the command block already has a command in flight");
            return FALSE;
        }
    }
    block->command = 2;
    block->id = id;
    block->callback = callback;
    auto* c = new Command;
    c->kind = Command::ChangeDisk;
    c->block = block;
    c->prio = 1;
    c->wanted = *id;
    c->waiter = waiter;
    enqueue(c);
    return TRUE;
}
} // namespace

BOOL DVDChangeDiskAsync(DVDCommandBlock* block, DVDDiskID* id, DVDCBCallback callback) {
    return start_change(block, id, callback, nullptr);
}

s32 DVDChangeDisk(DVDCommandBlock* block, DVDDiskID* id) {
    Waiter w{{nullptr, nullptr}, false, 0};
    if (!start_change(block, id, nullptr, &w)) return DVD_RESULT_FATAL_ERROR;
    return wait_for(&w);
}

void DVDSetAutoFatalMessaging(BOOL enable) {
    Drive& d = drive();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.autoFatal = enable != 0;
}
