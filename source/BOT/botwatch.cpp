// The bot watch: once a frame, every listed bot's numbers finite, its moving states moving and its
// deaths ending.
#include "source/BOT/botwatch.h"

#include "source/BOT/botman.h"
#include "source/BOT/botobject.h"
#include "source/system/debugmsg.h"

#include <cmath>

namespace botwatch {
namespace {

// Walks the manager's listed bots once a frame, pairing each slot with a record that carries its
// timers and report flags from frame to frame. A slot whose bot pointer changed starts a fresh
// record before the checks run. The finite check comes first and ends the look on failure, so the
// dead and stuck timers neither advance nor clear in that frame.
bool Finite(const CVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The first of the bot's numbers that is not finite, or null.
const char* NotFinite(const CBotObject& bot) {
    CVector3 at;
    bot.GetPosition(at);
    if (!Finite(at)) return "position";
    if (!Finite(bot.GetWorldLinearVelocity())) return "velocity";
    if (!std::isfinite(bot.GetYaw())) return "yaw";
    if (!Finite(bot.m_vPathTarget)) return "path target";
    if (!Finite(bot.m_vMoveTarget)) return "move target";
    if (!Finite(bot.m_vLookTarget)) return "look target";
    if (!std::isfinite(bot.m_fAimOffset)) return "aim offset";
    CVector3 aim;
    // The aim target counts only when GetAimTarget answers true; otherwise aim is not examined.
    if (bot.GetAimTarget(aim) && !Finite(aim)) return "aim target";
    return nullptr;
}

bool Moving(int state) {
    return state == BOT_STATE_GOTO || state == BOT_STATE_CHASE || state == BOT_STATE_RETREAT ||
           state == BOT_STATE_RECOVER;
}

} // namespace
} // namespace botwatch

void CBotWatch::Reset() {
    for (Record& record : m_records)
        record = Record();
}

void CBotWatch::Frame(const CBotMan& manager, float ticks) {
    for (int i = 0; i < kSlots && i < MAX_LISTED_BOTS; ++i) {
        Record& record = m_records[i];
        const CBotObject* bot = manager.m_pBots[i];
        if (bot != record.bot) {
            // Timers and flags of the slot's previous bot must not carry over, and the anchor
            // starts where the new bot stands.
            record = Record();
            record.bot = bot;
            if (bot) bot->GetPosition(record.anchor);
        }
        if (bot) Look(record, *bot, i, ticks);
    }
}

void CBotWatch::Look(Record& record, const CBotObject& bot, int number, float ticks) {
    const char* bad = botwatch::NotFinite(bot);
    if (bad && !record.notFiniteReported) DebugMsg("Bot watch: bot %d has a %s that is not finite\n", number, bad);
    // One flag covers all the numbers: if the velocity goes bad while the position is still being
    // reported, no second line appears until a frame passes with everything finite.
    record.notFiniteReported = bad != nullptr;
    if (bad) return;

    CVector3 at;
    bot.GetPosition(at);
    const int state = bot.m_eState;
    if (state == BOT_STATE_DEAD) {
        record.deadTicks += ticks;
        if (record.deadTicks > BOT_WATCH_DEAD_TICKS && !record.deadReported) {
            DebugMsg("Bot watch: bot %d dead for more than %d ticks\n", number, static_cast<int>(BOT_WATCH_DEAD_TICKS));
            record.deadReported = true;
        }
    } else {
        record.deadTicks = 0.0f;
        record.deadReported = false;
    }
    // Dead and other non-moving states land here too, so the anchor follows the bot and stillTicks
    // counts only an unbroken stretch in moving states. Switching from Goto to Chase does not
    // restart it.
    if (!botwatch::Moving(state) || at.Distance(record.anchor) > BOT_WATCH_STUCK_RADIUS) {
        record.anchor = at;
        record.stillTicks = 0.0f;
        return;
    }
    record.stillTicks += ticks;
    if (record.stillTicks >= BOT_WATCH_STUCK_TICKS) {
        DebugMsg("Bot watch: bot %d in %s stayed within %.1f of (%.2f, %.2f, %.2f) for %d ticks\n", number,
                 BotStateName(state), BOT_WATCH_STUCK_RADIUS, record.anchor.x, record.anchor.y, record.anchor.z,
                 static_cast<int>(BOT_WATCH_STUCK_TICKS));
        // Restarting here spaces the reports: a bot that stays stuck is reported again only after
        // another 600 ticks.
        record.anchor = at;
        record.stillTicks = 0.0f;
    }
}
