#pragma once
// The bot watch: a cheap check of every listed bot once a frame, run by the bot manager's update
// once it is set up, that reports in the debug log what a sound match never shows. Each report is one
// line beginning "Bot watch:", at most once per bot and kind until the bot is sound again:
// - a position, velocity, yaw, path, move or look target, or aim that is not finite;
// - a living bot in Goto, Chase, Retreat or Recover that stays within `BOT_WATCH_STUCK_RADIUS` of
//   where it was for `BOT_WATCH_STUCK_TICKS` ticks (it is then watched afresh from where it stands);
// - a bot dead for more than `BOT_WATCH_DEAD_TICKS` ticks.
// The watch changes nothing in the bots. Main thread only.

#include "lib/system/vmath.h"

class CBotMan;
class CBotObject;

constexpr float BOT_WATCH_STUCK_RADIUS = 1.0f;
constexpr float BOT_WATCH_STUCK_TICKS = 600.0f; // 10 s
constexpr float BOT_WATCH_DEAD_TICKS = 600.0f;  // 10 s

class CBotWatch {
public:
    // Looks at the manager's listed bots after a frame of `ticks`.
    void Frame(const CBotMan& manager, float ticks);
    // Forgets every bot (the manager was set up again or its bots are gone).
    void Reset();

private:
    static constexpr int kSlots = 8; // the manager's listed bots
    struct Record {
        const CBotObject* bot = nullptr;
        CVector3 anchor;
        float stillTicks = 0.0f; // in a moving state within the radius of the anchor
        float deadTicks = 0.0f;
        bool deadReported = false, notFiniteReported = false;
    };
    void Look(Record& record, const CBotObject& bot, int number, float ticks);
    Record m_records[kSlots];
};
