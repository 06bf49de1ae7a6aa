#pragma once
// A packed calendar stamp that dates the saved games: two 32-bit words of bit fields, counted from
// the most significant bit. Word 0: year (31-16), month 1-12 (15-12), day of the month (11-6), hour
// 0-23 (5-1); word 1: minute (31-26), second (25-20). The other bits are not set by `Now` and are
// ignored by the readers, so a stamp read from a card keeps whatever they held.
//
// The words are values; a record that stores a stamp writes them in its own byte order.

#include "platform/os/os.h"

struct Timestamp {
    u32 words[2];

    // The current local date and time from the console clock. Any thread.
    static Timestamp Now();
    static Timestamp FromCalendar(const OSCalendarTime& time);
    static Timestamp Make(int year, int month, int day, int hour, int minute, int second);

    int Year() const { return static_cast<int>(words[0] >> 16); }
    int Month() const { return static_cast<int>((words[0] >> 12) & 0xF); }
    int Day() const { return static_cast<int>((words[0] >> 6) & 0x3F); }
    int Hour() const { return static_cast<int>((words[0] >> 1) & 0x1F); }
    int Minute() const { return static_cast<int>(words[1] >> 26); }
    int Second() const { return static_cast<int>((words[1] >> 20) & 0x3F); }
};
static_assert(sizeof(Timestamp) == 8);
