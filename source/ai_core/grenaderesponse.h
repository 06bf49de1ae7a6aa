#pragma once
// What the AI knows of live grenades, and the soldier's grenade-response behaviour (placeholder of
// the AI subsystem): a thrown grenade announces itself when thrown, reports each frame while it flies
// and says when it is gone; the level's tables are set up at the AI's initialisation and restart and
// released at its shutdown. Soldiers do not react yet: the calls are counted (tests) and the
// behaviour scores 0. Its caught word is set by the catch built-in. Main thread.

#include "source/ai_core/aibehavior.h"

class CThrownBullet;

class CGrenadeResponseBehavior : public CBehavior {
public:
    static void GrenadeAlive(CThrownBullet* grenade);
    static void UpdateGrenade(CThrownBullet* grenade);
    static void GrenadeDestroyed(CThrownBullet* grenade);
    // True while a soldier is dealing with the grenade (placeholder: never).
    static bool IsBeingHandled(CThrownBullet* grenade);
    // Whether the grenade is among the live ones (compared by address only: a script word naming
    // anything else is never followed).
    static bool IsActiveGrenade(const CThrownBullet* grenade);
    // The tables of live grenades and responding soldiers: emptied and made ready, or released.
    static void Initialize();
    static void Shutdown();

    float GetCurrentHeuristicScore() override { return 0.0f; }
    int GetHeuristicUpdateFrequency() override { return 1; }
    bool UpdateHeuristicScore() override { return false; }
    bool StartBehavior() override { return false; }
    void StopBehavior(bool) override {}
    int GetCapabilities(ECapability) override { return 0; }
    EBehaviorType GetType() override { return BEHAVIOR_GRENADE_RESPONSE; }
    // The script ends the response to `grenade` (placeholder: the caught word is cleared and the
    // owner's script hears 268).
    void FinishedResponse(CThrownBullet* grenade);

    s32 m_caught = 0; // 1 once the soldier caught the grenade it responds to
};

struct SGrenadeResponseLog {
    int alive = 0;
    int updates = 0;
    int destroyed = 0;
    CThrownBullet* last = nullptr;
};
extern SGrenadeResponseLog g_grenadeResponseLog;
