// Synchronous tasks, polled on the main thread and timed by the timer's `libticks`.

#include "lib/system/synctask.h"

#include "lib/system/timer_private.h"
#include "platform/os/os.h"

namespace {

struct SYSTEMTASK {
    SYNCTASK_FUNC volatile task; // written last by SYNCTASK_add: a poll never sees a half-written entry
    int period;                  // stored: 0 every poll, 1 every tick, n every n ticks
    int nextdue;                 // libticks at which the task is next due
    int running;
};

SYSTEMTASK systemtasksubs[SYNCTASK_MAX];
volatile int reentry = 0;
int lastsystemtask = 0;
OSThread* s_owner = nullptr; // the thread that set up the table; null: not set up

// Tick arithmetic wraps like the counter itself instead of overflowing.
int tickPlus(int a, int b) {
    return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}
int tickMinus(int a, int b) {
    return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b));
}

bool fromOwner(const char* what) {
    if (s_owner == nullptr || OSGetCurrentThread() == s_owner) return true;
    OSReport("%s: called from a thread other than the one that polls the tasks; refused\n", what);
    return false;
}

} // namespace

void SYNCTASK_init() {
    for (SYSTEMTASK& entry : systemtasksubs)
        entry = SYSTEMTASK{};
    reentry = 0;
    lastsystemtask = systimer::libticks;
    s_owner = OSGetCurrentThread();
}

void SYNCTASK_add(SYNCTASK_FUNC task, int period, int delay) {
    if (task == nullptr || !fromOwner("SYNCTASK_add")) return;
    if (period == -1)
        period = 0;
    else if (period == 0)
        period = 1;

    // Each add in progress skips one more free entry, so that an add interrupting another add
    // does not take the entry the first one is about to fill.
    int r = reentry;
    reentry = reentry + 1;
    SYSTEMTASK* chosen = nullptr;
    for (SYSTEMTASK& entry : systemtasksubs) {
        SYNCTASK_FUNC held = entry.task;
        if (held == task) {
            chosen = &entry;
        } else if (held == nullptr && chosen == nullptr) {
            if (r == 0)
                chosen = &entry;
            else
                r--;
        }
    }
    if (chosen != nullptr) {
        chosen->period = period;
        chosen->running = 0;
        chosen->nextdue = tickPlus(systimer::libticks, delay);
        chosen->task = task;
    }
    reentry = reentry - 1;
}

void SYNCTASK_del(SYNCTASK_FUNC task) {
    if (task == nullptr || !fromOwner("SYNCTASK_del")) return;
    for (SYSTEMTASK& entry : systemtasksubs) {
        if (entry.task == task) {
            entry.task = nullptr;
            return;
        }
    }
}

int SYNCTASK_run(int argument) {
    lastsystemtask = systimer::libticks;
    int result = 0;
    for (SYSTEMTASK& entry : systemtasksubs) {
        SYNCTASK_FUNC task = entry.task;
        if (task == nullptr || entry.running) continue;
        int now = systimer::libticks;
        if (now < entry.nextdue) continue;
        entry.running = 1;
        result |= task(argument, tickMinus(now, entry.nextdue));
        entry.running = 0;
        // The task may have deleted itself (and another task taken the entry) while it ran.
        if (entry.task == task) entry.nextdue = tickPlus(systimer::libticks, entry.period);
    }
    return result;
}
