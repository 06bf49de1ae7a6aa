// The bots' bodies (placeholder of the bot subsystem): storage for each bot's `CBotObject`, one
// block per bot indexed by the number of bots created, and the maker the animated-object factory
// calls for class 4, installed when `shooter` starts.
#include "source/BOT/botman.h"
#include "source/ai_script/objectcreation.h"
#include "source/object/objectfactory.h"

#include <new>

namespace {

constexpr int kMaxBots = 16;
alignas(16) unsigned char s_botMemory[kMaxBots][sizeof(CBotObject)];
CBotObject* s_bots[kMaxBots] = {};

CBotObject* MakeBotObject() {
    void* memory = GetBotMem();
    if (!memory) return nullptr;
    CBotObject* bot = new (memory) CBotObject;
    s_bots[g_NumBotsCreated] = bot;
    return bot;
}

CBotObject* BotAt(int index) {
    return index >= 0 && index < kMaxBots ? s_bots[index] : nullptr;
}

// Installed before main runs: the factory's maker is a plain pointer, set by constant
// initialisation before any dynamic initialiser.
const bool s_botMakerInstalled = (CAnimObjectFactory::SetBotMaker(MakeBotObject), true);
const bool s_botLookupInstalled = [] {
    SObjectCreationBotHooks hooks;
    hooks.botAt = BotAt;
    ObjectCreationSetBotHooks(hooks);
    return true;
}();

} // namespace

void* GetBotMem() {
    if (g_NumBotsCreated < 0 || g_NumBotsCreated >= kMaxBots) return nullptr;
    return s_botMemory[g_NumBotsCreated];
}

void DestroyBotObjects() {
    for (CBotObject*& bot : s_bots) {
        if (bot) bot->~CBotObject();
        bot = nullptr;
    }
    g_NumBotsCreated = 0;
    (void)s_botMakerInstalled;
    (void)s_botLookupInstalled;
}
