// Placeholder body of the bots' restart.
#include "source/BOT/botman.h"

int g_BotRestartCount = 0;
CBotMan g_BotMan;

void BotRestart() {
    ++g_BotRestartCount;
    DestroyBotObjects();
    g_BotMan.m_created = 0;
    g_BotMan.m_clock = 0.0f;
}
