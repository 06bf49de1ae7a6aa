#pragma once
// The multiplayer bots as the game loop reaches them (placeholder of the bot subsystem; `shooter`
// only). Main thread.

// The bot manager: once bots exist, initialised on its first update; its clock advances by
// ticks / 60 seconds.
class CBotMan {
public:
    void Update(float ticks) { m_clock += ticks / 60.0f; }
    float m_clock = 0.0f;
    int m_created = 0;
};
extern CBotMan g_BotMan;

// Removes every bot, sets the count of created bots and the bot manager's clock to 0.
void BotRestart();

extern int g_BotRestartCount; // calls so far (tests)

// The storage of the next bot's body (one block per bot, indexed by the bots created so far); null
// once every block is taken.
void* GetBotMem();
// Runs the destructor of every bot body made and sets the count of bots created to 0.
void DestroyBotObjects();
