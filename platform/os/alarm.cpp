// Alarms: one-shot, absolute and periodic. Their handlers run as interrupts on the CPU at the next
// switch point once their time has come (on the virtual clock: when time jumps to them).

#include "platform/os/kernel.h"

namespace platform::os_detail {
namespace {

bool armed(const OSAlarm* a) {
    for (OSAlarm* x = g_k.alarms; x; x = x->next)
        if (x == a) return true;
    return false;
}

void unlink_alarm(OSAlarm* a) {
    if (a->prev)
        a->prev->next = a->next;
    else
        g_k.alarms = a->next;
    if (a->next) a->next->prev = a->prev;
    a->next = a->prev = nullptr;
}

// Sorted by firing time; an alarm due at the same time as others fires after them.
void insert_alarm(OSAlarm* a) {
    OSAlarm* before = nullptr;
    OSAlarm* at = g_k.alarms;
    while (at && at->fire <= a->fire) {
        before = at;
        at = at->next;
    }
    a->prev = before;
    a->next = at;
    if (before)
        before->next = a;
    else
        g_k.alarms = a;
    if (at) at->prev = a;
}

// The first firing of a periodic alarm after `now`: `start` itself when it lies ahead.
OSTime next_period(const OSAlarm* a, OSTime now) {
    if (a->start > now) return a->start;
    return a->start + a->period * ((now - a->start) / a->period + 1);
}

void arm(Guard& g, OSAlarm* a, OSTime fire, OSTime start, OSTime period, OSAlarmHandler handler) {
    if (armed(a)) unlink_alarm(a);
    a->handler = handler;
    a->start = start;
    a->period = period;
    a->fire = period ? next_period(a, now_locked()) : fire;
    insert_alarm(a);
    if (context() == Ctx::Host) kick_idle(); // the idle CPU may sleep until a later alarm
    switch_point(g);
}

// The handler word of a timed sleep's alarm: run_interrupts treats such alarms itself, under the
// kernel lock, and never calls it.
void sleep_alarm_marker(OSAlarm*, OSContext*) {}

} // namespace

bool sleep_alarm_due(OSAlarm* alarm, OSAlarmHandler handler) {
    if (handler != sleep_alarm_marker) return false;
    OSThreadImpl* impl = static_cast<OSThreadImpl*>(alarm->userData);
    if (impl->sleepShort && g_k.events == impl->sleepEvents && g_k.readyMask != 0) {
        // A poll shorter than a thread switch, due while other threads are ready and before any
        // interrupt: waking it now would take the CPU from them before they can do anything it
        // could see. It waits behind them until an interrupt comes or the CPU would idle.
        impl->sleepBehind = true;
        impl->behindNext = g_k.behind;
        g_k.behind = impl;
        return true;
    }
    make_ready(impl->thread);
    return true;
}

void note_event() {
    ++g_k.events;
    wake_behind();
}

bool wake_behind() {
    bool any = false;
    while (OSThreadImpl* impl = g_k.behind) {
        g_k.behind = impl->behindNext;
        impl->behindNext = nullptr;
        impl->sleepBehind = false;
        make_ready(impl->thread);
        any = true;
    }
    return any;
}

void cancel_timed_sleep(OSThreadImpl* impl) {
    if (armed(&impl->sleepAlarm)) unlink_alarm(&impl->sleepAlarm);
    if (!impl->sleepBehind) return;
    for (OSThreadImpl** at = &g_k.behind; *at; at = &(*at)->behindNext) {
        if (*at == impl) {
            *at = impl->behindNext;
            break;
        }
    }
    impl->behindNext = nullptr;
    impl->sleepBehind = false;
}

bool alarm_due(OSTime now) {
    return g_k.alarms && g_k.alarms->fire <= now;
}

OSAlarm* pop_due_alarm(OSTime now, OSAlarmHandler* handler) {
    OSAlarm* a = g_k.alarms;
    if (!a || a->fire > now) return nullptr;
    unlink_alarm(a);
    *handler = a->handler;
    if (a->period > 0) {
        // Keeps the phase; periods missed while the CPU was busy are skipped, not fired in a burst.
        a->fire += a->period;
        if (a->fire <= now) a->fire = next_period(a, now);
        insert_alarm(a);
    } else {
        a->handler = nullptr;
    }
    return a;
}

} // namespace platform::os_detail

using namespace platform;
using namespace platform::os_detail;

void OSInitAlarm() {}

void OSCreateAlarm(OSAlarm* alarm) {
    Guard g;
    if (armed(alarm)) unlink_alarm(alarm);
    alarm->handler = nullptr;
    alarm->tag = 0;
    alarm->fire = 0;
    alarm->prev = alarm->next = nullptr;
    alarm->period = 0;
    alarm->start = 0;
}

void OSSetAlarm(OSAlarm* alarm, OSTime tick, OSAlarmHandler handler) {
    if (!handler) {
        host_error("OSSetAlarm: no handler; refused");
        return;
    }
    OSInit();
    Guard g;
    arm(g, alarm, now_locked() + tick, 0, 0, handler);
}

void OSSetAbsAlarm(OSAlarm* alarm, OSTime time, OSAlarmHandler handler) {
    if (!handler) {
        host_error("OSSetAbsAlarm: no handler; refused");
        return;
    }
    OSInit();
    Guard g;
    arm(g, alarm, time, 0, 0, handler);
}

void OSSetPeriodicAlarm(OSAlarm* alarm, OSTime start, OSTime period, OSAlarmHandler handler) {
    if (!handler || period <= 0) {
        host_error("OSSetPeriodicAlarm: period %lld or handler refused", static_cast<long long>(period));
        return;
    }
    OSInit();
    Guard g;
    arm(g, alarm, 0, start, period, handler);
}

void OSCancelAlarm(OSAlarm* alarm) {
    Guard g;
    if (armed(alarm)) unlink_alarm(alarm);
    alarm->handler = nullptr;
}

namespace platform {

void sleep_ticks(OSTime ticks) {
    if (context() != Ctx::Cpu) {
        host_error("sleep_ticks: only a console thread on the CPU can sleep; ignored");
        return;
    }
    if (ticks <= 0) {
        OSYieldThread();
        return;
    }
    Guard g;
    OSThreadImpl* self = tls_impl;
    OSAlarm* a = &self->sleepAlarm;
    if (armed(a)) unlink_alarm(a);
    a->handler = sleep_alarm_marker;
    a->userData = self;
    a->period = 0;
    a->start = 0;
    a->fire = now_locked() + ticks;
    insert_alarm(a);
    self->sleepShort = ticks < SHORT_SLEEP_TICKS;
    self->sleepEvents = g_k.events;
    self->thread->state = OS_THREAD_STATE_WAITING;
    self->thread->queue = nullptr;
    block(g);
}

} // namespace platform
