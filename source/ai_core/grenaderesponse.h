#pragma once
// What the AI knows of live grenades (placeholder of the AI subsystem): a thrown grenade announces
// itself when thrown, reports each frame while it flies and says when it is gone. Soldiers do not
// react yet; the calls are counted (tests). Main thread.

class CThrownBullet;

class CGrenadeResponseBehavior {
public:
    static void GrenadeAlive(CThrownBullet* grenade);
    static void UpdateGrenade(CThrownBullet* grenade);
    static void GrenadeDestroyed(CThrownBullet* grenade);
    // True while a soldier is dealing with the grenade (placeholder: never).
    static bool IsBeingHandled(CThrownBullet* grenade);
};

struct SGrenadeResponseLog {
    int alive = 0;
    int updates = 0;
    int destroyed = 0;
    CThrownBullet* last = nullptr;
};
extern SGrenadeResponseLog g_grenadeResponseLog;
