// The game singleton and its background thread.
#include "source/system/game.h"

KvtGame g_KvtGame;

Game* Game::GetSingleton() {
    return &g_KvtGame;
}

bool KvtGame::Init() {
    if (!m_thread.Init(JOB_SLOTS, STACK_SIZE)) return false;
    m_thread.SetName("Background");
    return true;
}

bool KvtGame::DeInit() {
    return m_thread.DeInit();
}
