// The time base (OS_TIMER_CLOCK ticks) on the real and the virtual clock, and calendar dates.

#include "platform/os/kernel.h"

#include <ctime>

namespace platform::os_detail {
namespace {

constexpr s64 SECONDS_1970_TO_2000 = 946684800;
constexpr s64 DAYS_1970_TO_2000 = 10957;
constexpr s64 TICKS_PER_MS = OS_TIMER_CLOCK / 1000;

// The virtual clock starts at a fixed date so that runs are the same: 2004-01-01 00:00.
constexpr OSTime VIRTUAL_START = s64(1461) * 86400 * OS_TIMER_CLOCK;

s64 mono_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return s64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// ns * 40.5 MHz / 1 GHz = ns * 81 / 2000.
OSTime ns_to_ticks(s64 ns) {
    return static_cast<OSTime>(static_cast<__int128>(ns) * 81 / 2000);
}

s64 floor_div(s64 a, s64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12).
s64 days_from_civil(s64 y, s64 m, s64 d) {
    y -= m <= 2;
    s64 era = floor_div(y, 400);
    s64 yoe = y - era * 400;
    s64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    s64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(s64 z, s64* y, s64* m, s64* d) {
    z += 719468;
    s64 era = floor_div(z, 146097);
    s64 doe = z - era * 146097;
    s64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    s64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    s64 mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = yoe + era * 400 + (*m <= 2);
}

} // namespace

void init_clock(ClockMode mode) {
    g_k.clock = mode;
    g_k.vtime.store(VIRTUAL_START, std::memory_order_release);
    // The console's clock runs in local time: the real clock starts at the host's local date.
    timespec wall;
    clock_gettime(CLOCK_REALTIME, &wall);
    tm local{};
    time_t secs = wall.tv_sec;
    localtime_r(&secs, &local);
    s64 since2000 = s64(wall.tv_sec) + local.tm_gmtoff - SECONDS_1970_TO_2000;
    g_k.realBaseTicks = since2000 * OS_TIMER_CLOCK + ns_to_ticks(wall.tv_nsec);
    g_k.bootMonoNs = mono_ns();
}

OSTime real_now() {
    return g_k.realBaseTicks + ns_to_ticks(mono_ns() - g_k.bootMonoNs);
}

OSTime now_locked() {
    return g_k.clock == ClockMode::Virtual ? g_k.vtime.load(std::memory_order_acquire) : real_now();
}

} // namespace platform::os_detail

using namespace platform;
using namespace platform::os_detail;

OSTime platform::host_time() {
    OSInit();
    return now_locked();
}

// A switch point on the console thread: pending interrupts run. On the virtual clock the value
// only moves when every console thread is blocked, so a thread that polls it in a loop waits for
// ever; wait on an alarm instead.
OSTime OSGetTime() {
    OSInit();
    if (context() == Ctx::Cpu) {
        Guard g;
        switch_point(g);
        return now_locked();
    }
    return now_locked();
}

OSTick OSGetTick() {
    return static_cast<OSTick>(OSGetTime());
}

OSTime OSGetSystemTime() {
    return OSGetTime();
}

void OSTicksToCalendarTime(OSTime ticks, OSCalendarTime* td) {
    s64 secs = floor_div(ticks, OS_TIMER_CLOCK);
    s64 sub = ticks - secs * OS_TIMER_CLOCK;
    td->msec = static_cast<int>(sub / TICKS_PER_MS);
    td->usec = static_cast<int>(OSTicksToMicroseconds(sub % TICKS_PER_MS));
    s64 days = floor_div(secs, 86400);
    s64 sod = secs - days * 86400;
    td->hour = static_cast<int>(sod / 3600);
    td->min = static_cast<int>(sod / 60 % 60);
    td->sec = static_cast<int>(sod % 60);
    td->wday = static_cast<int>(((days + 6) % 7 + 7) % 7); // 2000-01-01 was a Saturday
    s64 y, m, d;
    civil_from_days(days + DAYS_1970_TO_2000, &y, &m, &d);
    td->year = static_cast<int>(y);
    td->mon = static_cast<int>(m - 1);
    td->mday = static_cast<int>(d);
    td->yday = static_cast<int>(days + DAYS_1970_TO_2000 - days_from_civil(y, 1, 1));
}

// Fields out of range carry over (month 12 is January of the next year, day 0 the last day of the
// month before); a result outside the tick range saturates.
OSTime OSCalendarTimeToTicks(const OSCalendarTime* td) {
    s64 y = s64(td->year) + floor_div(td->mon, 12);
    s64 m = td->mon - floor_div(td->mon, 12) * 12;
    s64 days = days_from_civil(y, m + 1, 1) - DAYS_1970_TO_2000 + (s64(td->mday) - 1);
    __int128 secs = __int128(days) * 86400 + s64(td->hour) * 3600 + s64(td->min) * 60 + td->sec;
    // A microsecond is 40.5 ticks: round up so that converting back gives the same microsecond.
    s64 usecTicks = floor_div(s64(td->usec) * (OS_TIMER_CLOCK / 125000) + 7, 8);
    __int128 ticks = secs * OS_TIMER_CLOCK + __int128(td->msec) * TICKS_PER_MS + usecTicks;
    if (ticks > INT64_MAX) return INT64_MAX;
    if (ticks < INT64_MIN) return INT64_MIN;
    return static_cast<OSTime>(ticks);
}
