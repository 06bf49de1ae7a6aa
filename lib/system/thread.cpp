// Threads of the system library over the console operating system.

#include "lib/system/thread.h"

#include "platform/os/host.h"

namespace {

OSThread* s_mainThread = nullptr;
bool s_alarmsInited = false;

struct CpuInfo {
    int clock;
    const char* name;
};
CpuInfo s_cpuInfo = {0, ""}; // kept for a debugger; nothing reads it

// The record a handle stands for; null when the main thread is asked for before `THREAD_init`.
OSThread* resolve(THREAD* thread) {
    if (thread == THREAD_MAIN) return s_mainThread;
    if (thread == THREAD_CURRENT) return OSGetCurrentThread();
    return thread;
}

} // namespace

OSPriority THREAD_ospriority(int priority) {
    switch (priority) {
    case 3:
        return 0;
    case 2:
        return 5;
    case 1:
        return 10;
    case 0:
        return 16;
    case -1:
        return 20;
    case -2:
        return 25;
    case -3:
        return 31;
    default:
        return 16;
    }
}

int THREAD_libpriority(OSPriority os) {
    if (os == 0) return 3;
    if (os <= 5) return 2; // also anything below 0
    if (os <= 10) return 1;
    if (os <= 16) return 0;
    if (os <= 20) return -1;
    if (os <= 25) return -2;
    return -3;
}

void THREAD_init() {
    if (!s_alarmsInited) {
        OSInitAlarm();
        s_alarmsInited = true;
    }
    s_mainThread = OSGetCurrentThread();
}

void THREAD_restore() {}

int THREAD_createparam(THREAD* thread, THREAD_FUNC function, void* param, void* stack, int stackSize,
                       int priority) {
    if (thread == THREAD_MAIN || thread == THREAD_CURRENT || function == nullptr || stack == nullptr ||
        stackSize <= 0) {
        OSReport("THREAD_createparam: refused (no record, function or stack)\n");
        return 0;
    }
    u8* top = static_cast<u8*>(stack) + stackSize;
    if (!OSCreateThread(thread, function, param, top, static_cast<u32>(stackSize),
                        THREAD_ospriority(priority), OS_THREAD_ATTR_DETACH)) {
        // A record the system refused was never set up: resuming it would act on garbage.
        OSReport("THREAD_createparam: the operating system refused the thread\n");
        return 0;
    }
    OSResumeThread(thread);
    return 1;
}

int THREAD_create(THREAD* thread, THREAD_FUNC function, void* stack, int stackSize, int priority) {
    return THREAD_createparam(thread, function, nullptr, stack, stackSize, priority);
}

void THREAD_destroy(THREAD* thread) {
    if (thread == THREAD_MAIN) return;
    OSThread* t = resolve(thread);
    if (t == nullptr || t == s_mainThread) return;
    if (OSIsThreadTerminated(t)) return;
    OSCancelThread(t); // also ends a sleep in THREAD_yield64 and its alarm
}

void THREAD_yield(int milliseconds) {
    THREAD_yield64(static_cast<long long>(milliseconds) * (OS_BUS_CLOCK / 4000));
}

void THREAD_yieldticks(int timeBaseTicks) {
    THREAD_yield64(timeBaseTicks);
}

void THREAD_yield64(long long timeBaseTicks) {
    // A time of 0 or less asks for no sleep, only a yield. A sleep of a few ticks is a poll: the
    // host layer lets it wait behind lower priorities until something happens (platform/os/host.h).
    platform::sleep_ticks(timeBaseTicks);
}

bool THREAD_iscurrent(THREAD* thread) {
    if (thread == THREAD_CURRENT) return true;
    OSThread* t = resolve(thread);
    return t != nullptr && t == OSGetCurrentThread();
}

int THREAD_getpriority(THREAD* thread) {
    OSThread* t = resolve(thread);
    if (t == nullptr) return 0;
    return THREAD_libpriority(OSGetThreadPriority(t));
}

int THREAD_setpriority(THREAD* thread, int priority) {
    OSThread* t = resolve(thread);
    if (t != nullptr) OSSetThreadPriority(t, THREAD_ospriority(priority));
    return 1;
}

bool THREAD_testexit(THREAD* thread) {
    OSThread* t = resolve(thread);
    return t != nullptr && OSIsThreadTerminated(t);
}

int THREAD_waitexit(THREAD* thread) {
    OSThread* t = resolve(thread);
    if (t == nullptr) return 1;
    if (t == OSGetCurrentThread()) {
        // A thread cannot end while it waits for itself: waiting would never return.
        OSReport("THREAD_waitexit: a thread waited for its own end\n");
        return 1;
    }
    while (!OSIsThreadTerminated(t))
        THREAD_yield(10);
    return 1;
}

void THREAD_exit() {
    OSExitThread(nullptr);
}

int CPU_detect() {
    s_cpuInfo.clock = static_cast<int>(OS_CORE_CLOCK);
    s_cpuInfo.name = "Gekko PowerPC";
    return s_cpuInfo.clock;
}
