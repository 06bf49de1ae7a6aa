#pragma once
// Soldiers reacting to live grenades: one in whose hands a grenade arrives catches it, one next to a
// grenade lying still picks it up or kicks it away (its script decides), and one close to a still
// grenade that another soldier deals with runs away.
//
// Who calls what. A thrown grenade announces itself when thrown (`GrenadeAlive`), reports each update
// while it flies or rolls (`UpdateGrenade`), and says when it is marked for destruction
// (`GrenadeDestroyed`); the soldier's bullet handling asks `IsBeingHandled` before a grenade that
// strikes it goes off. `AI::Initialize` and `AI::Restart` empty the tables (`Initialize`),
// `AI::Shutdown` empties them (`Shutdown`). Every soldier's AI object owns one behaviour; the catch
// built-in sets its caught word, the script ends a response through `FinishedResponse`.
//
// Tables. At most 20 grenades are tracked at once (a 21st is not: no soldier responds to it); each
// has at most one handler, chosen by `UpdateGrenade` (bit 25 of the grenade's flags is set while it
// has one). At most 15 behaviours are listed; a 16th gets no node, stays unlisted, scores 0 and is
// reported once per level. The entries live in one fixed table whose response records (12 bytes:
// thrower's script object, grenade, allies in danger; host-order words, pointers as 32-bit
// addresses) scripts may read: the table is a read-only script region from `Initialize` to
// `Shutdown`.
//
// Events (immediate): the start creates a "GrenadeResponse" script (catch 165, close 174, near 175,
// with the record as data) or a "GrenadeResponseRunaway" script (run away, event 176 kept in the
// behaviour) and raises 336 on the owner's script, then 41, 269 and the response event on the
// response script; stop raises 271 (interrupted) or 270 on it. A grenade destroyed while not caught
// raises 433 on the response script and 268 on the owner's. The response script is a class that may
// be missing from the level: then the response does not start. Main thread.

#include "platform/types.h"
#include "source/ai_core/aibehavior.h"

class CThrownBullet;
class CSoldierObject;
class CVector3;

// What the response script gets as event data.
struct SGrenadeResponseRecord {
    ptr32<BSObject> thrower; // the thrower's script object, or none
    ptr32<CThrownBullet> grenade;
    s32 alliesInDanger; // other living friends of the handler within 6 units of the grenade
};
static_assert(sizeof(SGrenadeResponseRecord) == 12);

constexpr int GRENADE_MAX_ACTIVE = 20;
constexpr int GRENADE_MAX_RESPONDERS = 15;
// The bit of a thrown grenade's flags set while a soldier handles it.
constexpr u32 GRENADE_FLAG_BEING_HANDLED = 1u << 25;

// Response events (also the behaviour's state).
constexpr unsigned short GRENADE_EVENT_CATCH = 165;
constexpr unsigned short GRENADE_EVENT_CLOSE = 174;  // within 3 units: pick up or kick
constexpr unsigned short GRENADE_EVENT_NEAR = 175;   // within 6 units
constexpr unsigned short GRENADE_EVENT_RUNAWAY = 176; // kept by the behaviour, not raised
constexpr unsigned short GRENADE_EVENT_GONE = 433;

struct SActiveGrenade {
    SGrenadeResponseRecord record{}; // first: the script-readable part
    CThrownBullet* grenade = nullptr;
    CSoldierObject* handler = nullptr;
    int responseEvent = -1;
    bool used = false;
};

class CGrenadeResponseBehavior : public CBehavior {
public:
    static constexpr float kScore = 95.0f;

    // Listed among the responders when a node is free.
    CGrenadeResponseBehavior();
    // Unlisted; lets go of the first grenade its soldier handles; the response script is destroyed.
    ~CGrenadeResponseBehavior() override;

    static void GrenadeAlive(CThrownBullet* grenade);
    static void UpdateGrenade(CThrownBullet* grenade);
    static void GrenadeDestroyed(CThrownBullet* grenade);
    // True while the grenade is tracked and has a handler.
    static bool IsBeingHandled(CThrownBullet* grenade);
    // True while the grenade is tracked: scripts hand grenades back as raw words, which are used
    // only when they name one of these.
    static bool IsActiveGrenade(const CThrownBullet* grenade);
    static void Initialize();
    static void Shutdown();

    // The tracked grenades in the order they came (tests and tools).
    static int GetActiveCount();
    static const SActiveGrenade* GetActive(int index);
    static bool IsListed(const CGrenadeResponseBehavior* behavior);

    float GetCurrentHeuristicScore() override { return m_score; }
    int GetHeuristicUpdateFrequency() override { return 1; }
    bool UpdateHeuristicScore() override;
    bool StartBehavior() override;
    void StopBehavior(bool interrupted) override;
    void ReleaseResources() override;
    int GetCapabilities(ECapability capability) override { return capability == 1 ? 1 : 0; }
    EBehaviorType GetType() override { return BEHAVIOR_GRENADE_RESPONSE; }
    BSObject* GetScriptObject() override { return m_pResponseScript; }

    // The script ends the response to `grenade`: the soldier lets go of it when it is still tracked
    // (null or a grenade gone: nothing to let go), and the response ends and the owner hears 268.
    void FinishedResponse(CThrownBullet* grenade);

    int m_responseEvent = -1;
    CSoldierObject* m_pSoldier = nullptr; // looked up from the owner's node when first needed
    BSObject* m_pResponseScript = nullptr;
    bool m_finished = true;
    CThrownBullet* m_pGrenade = nullptr;
    s32 m_caught = 0; // set by the catch built-in
    SGrenadeResponseRecord* m_pRecord = nullptr;
    float m_score = 0.0f;

private:
    CSoldierObject* Soldier();
};

// The catch test over the vector v from the soldier to the grenade: 1.3 < v.z < 1.9, along the
// soldier's forward axis strictly between 0 and 1, along its rightward axis strictly between -0.1 and
// 0.5 (-0.3 and 0.2 for a weapon whose record's hand flag is set).
bool IsGrenadeCatchable(const CVector3& v, const CVector3& forward, const CVector3& right, bool handFlag);
// Lying still: below 0.09 above the soldier's position and slower than 0.06 per tick.
bool IsGrenadeStoppedOnGround(const CVector3& v, float speed);
