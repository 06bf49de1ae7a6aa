#pragma once
// Script events for bots (placeholder of the bot subsystem; `shooter` only). In multiplayer, every
// script event raised on a script object of the bot class reaches `BotEvent` as well as the
// object's script: the bot subsystem installs it as the script objects' bot hook when the program
// starts. The placeholder records its calls, which tests read. Main thread.

#include <vector>

class BSObject;

// Passes a script event to the bot behind the script object's game object.
void BotEvent(BSObject* object, unsigned short eventId, void* data);

struct SBotEventLog {
    struct Call {
        BSObject* object;
        unsigned short eventId;
        void* data;
    };
    std::vector<Call> calls;
};
extern SBotEventLog g_BotEventLog;
