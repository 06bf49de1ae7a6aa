// Calendar stamps of the saved games.

#include "lib/system/timestamp.h"

Timestamp Timestamp::Make(int year, int month, int day, int hour, int minute, int second) {
    // Each field is cut to its width so that a bad value cannot spill into its neighbours.
    Timestamp stamp;
    stamp.words[0] = (static_cast<u32>(year) & 0xFFFF) << 16 | (static_cast<u32>(month) & 0xF) << 12 |
                     (static_cast<u32>(day) & 0x3F) << 6 | (static_cast<u32>(hour) & 0x1F) << 1;
    stamp.words[1] = (static_cast<u32>(minute) & 0x3F) << 26 | (static_cast<u32>(second) & 0x3F) << 20;
    return stamp;
}

Timestamp Timestamp::FromCalendar(const OSCalendarTime& time) {
    // The calendar counts months from 0; the stamp from 1.
    return Make(time.year, time.mon + 1, time.mday, time.hour, time.min, time.sec);
}

Timestamp Timestamp::Now() {
    OSCalendarTime time;
    OSTicksToCalendarTime(OSGetTime(), &time);
    return FromCalendar(time);
}
