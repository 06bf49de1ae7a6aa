// Placeholder of the bots' script events, and the hook that hands them over.
#include "source/BOT/botevent.h"

#include "source/ai_script/bsobject.h"

SBotEventLog g_BotEventLog;

void BotEvent(BSObject* object, unsigned short eventId, void* data) {
    g_BotEventLog.calls.push_back({object, eventId, data});
}

namespace {

// The program with bots links this file: its script objects forward bot events from the start.
[[maybe_unused]] const bool s_botEventHookInstalled = (BSObjectSetBotEventHook(BotEvent), true);

} // namespace
