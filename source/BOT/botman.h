#pragma once
// The bot manager (`shooter` only): creating and destroying the bots of a multiplayer match, and
// what all bots share: the combatants, the bots by bot number, the mounted machine guns, the camping
// points with their look-at points, and the bot clock.
//
// Callers:
// - Object creation (objectcreation.h) calls `CreateBots` for an enemy trigger whose child script is
//   "BOT3" (that one trigger creates every bot the match settings name) and `BotSetup` after every
//   enemy it creates; the bot layer installs both as object creation's bot hooks at start-up, with
//   the lookup of the bots created and the factory's maker of bot bodies (`GetBotMem`).
// - The game loop calls `g_BotMan.Update` every frame in multiplayer and `BotRestart` at restart and
//   shutdown.
// - The bots' state machine reads the tables and runs the searches.
//
// Creation: the match settings give the number of bots (at most `MAX_BOTS`; more are refused with a
// line) and the slots; each bot takes the next slot without a human whose character index is not
// negative. The character's record is the index-th of the consecutive level resources 11 (name,
// character number, team, ten attributes), its model the index-th entry of resource 12's field 0; a
// slot whose index has neither makes no bot (a line). Bots live in one block of the engine
// allocator, one slot each, held until `BotClean`; collision ids 31, 33, ... 43, player indices after
// the human players. Names are copied bounded; equal names become N3, N2, N (`FixDuplicateNames`).
//
// The manager's tables are filled by `BotSetup` (camping points, once the triggers are loaded) and
// by the first `Update` after bots exist (`Init`: combatants and bots in scene order, the "Type11"
// machine guns); extras beyond a table's size are ignored with one line per kind. The clock (seconds,
// ticks / 60) runs with or without bots and goes back to 0 at `Init` and `BotRestart`.
//
// Main thread only; the searches are not reentrant with the navigation searches (botarea.h).

#include "lib/system/vmath.h"
#include "platform/types.h"
#include "source/BOT/botobject.h"
#include "source/BOT/botwatch.h"

class BSGO_Basic;
class BSGO_Soldier;
class BSObject;
class CAIObject;
class CStaticObject;
class TriggerObject;
struct LevelFileContentsStruct_;

constexpr int MAX_BOTS = 7;            // bot slots: collision ids 31 + 2k for k = 0..6
constexpr int MAX_COMBATANTS = 16;
constexpr int MAX_LISTED_BOTS = 8;
constexpr int MAX_MMG = 8;
constexpr int MAX_CAMPING_POINTS = 32;
constexpr int MAX_LOOKAT_POINTS = 64;
constexpr int MAX_CP_LOOKATS = 8;
constexpr float CP_HEIGHT_OFFSET = 1.0f; // eye height of camping and look-at points
constexpr float MAX_MMG_DIST = 25.0f;    // farthest stand point a machine gun is scored from
constexpr float MGOffset = -1.5f;        // the stand point lies this far along the gun's forward axis
constexpr float MMG_TRIGGER_RANGE = 10.0f; // the gun's way point lies within this distance
constexpr float MMG_MAX_ANGLE = 45.0f;     // degrees: "MaxVerticleAngle" and "MaxHorizontalAngle" clamp
constexpr float TEAMMATE_CAMP_RANGE = 10.0f;
constexpr float HEALTH_PACK_BOUND = 1.0e9f; // squared distance a health pack must beat
constexpr int BOT_COLLISION_BASE = 29;      // a bot's id: this + 2 x bots created (with itself)
constexpr unsigned short BOT_EVENT_START = 41;

// One look-at point of the camping points.
struct LookAtPoint {
    CVector3 m_vPosition;
    float m_fWeight = 0.0f;
    s8 m_cID = 0; // -1: any camping point with a clear view of it
};

// One camping spot.
struct CampingPoint {
    CVector3 m_vPosition;
    s8 m_cID = 0;             // the group it belongs to
    u8 m_uStandHeight = 0;    // 0 crouch always, 2 never, else crouch by chance
    u8 m_uLookatCount = 0;    // at most MAX_CP_LOOKATS
    u8 m_uLookat[MAX_CP_LOOKATS] = {}; // indices into the manager's look-at points
    float m_fMaxLookDist = 0.0f; // largest horizontal distance from its eye to a linked look-at's

    // The look-at point of the i-th link (i below the count).
    const LookAtPoint& GetLookat(unsigned char i) const;
};

// One mounted machine gun.
struct MMG_Info {
    CStaticObject* m_pGun = nullptr;
    TriggerObject* m_pTrigger = nullptr; // the gun's way point, which carries the in-use mark; or none
    float m_fBaseYaw = 0.0f;             // the third and second Euler angles of the gun trigger
    float m_fBasePitch = 0.0f;
    float m_fMaxHAngle = 0.0f; // radians
    float m_fMaxVAngle = 0.0f;
    CVector3 m_vEdgeNormalA;   // inward normals of the two sides of the horizontal firing cone
    CVector3 m_vEdgeNormalB;
    CVector3 m_vStandPoint;    // where a bot stands to use the gun

    // A gun without a way point is never in use and ignores the write.
    bool IsInUse() const;
    void SetInUse(bool used);
};

class CBotMan {
public:
    // Lazily `Init` once bots exist and the manager is not set up; the clock then advances by
    // ticks / 60 seconds, bots or not, and the bot watch looks at the listed bots (once set up).
    void Update(float ticks);
    // Collects the combatants and bots (bot numbers in scene order) and the "Type11" guns from the
    // scene, clock 0, the collision responses between the bots' ids, then `InitBotAttributes`.
    void Init();
    // Clears each listed bot's hit statistics; 0 when the settings name no bots, else 1.
    int InitBotAttributes();
    // Fills machine-gun record `index` from the gun and its script object's trigger.
    void SetupMMG(int index, CStaticObject* gun, BSObject* script);
    // Reads the "CampingPoint" and "CampingLookAt" triggers and links them.
    void SetupCampingPoints();

    // A camping point for the bot (another group than its present one, with a look-at point, not a
    // teammate's), or -1. One draw: bit 7 set scores by squared distance, else a random score
    // 0..99 per candidate; the lowest wins, the earlier of equals.
    int FindCampingPoint(CBotObject* bot);
    // In team deathmatch, within 10 units of the bot horizontally: another bot of its team camps there.
    bool CampingPointInUseByTeammate(CBotObject* bot, int index);
    // The free machine gun horizontally nearest the bot, other than its own; -1 when none.
    int FindMMG(CBotObject* bot);
    // The score of gun (index mod count) against the bot's current enemy: -1 when in use, without
    // guns, without an enemy, with the stand point 25 or more away, or with the enemy outside the
    // firing cone; else min(edge A . v, edge B . v) - distance. `standPoint` gets the stand point.
    float CalcMMGScore(CBotObject* bot, unsigned long index, CVector3& standPoint);
    // The squared horizontal distance to the nearest dropped health pickup (its position in `out`),
    // or -1 when there is none.
    float FindClosestHealthPack(CBotObject* bot, CVector3& out);
    // The average of the team's living bots (with their path targets, unless strafing in combat) and
    // human players; the zero vector when none counts.
    CVector3 CalcTeamCentre(int team);

    float GetClock() const { return m_fClock; }
    // The listed bot of a bot number, or null.
    CBotObject* GetBot(int number) const;
    // Forgets the bots, combatants and guns (their objects are gone) and marks the manager to be
    // set up again.
    void Forget();

    CAIObject* m_pCombatants[MAX_COMBATANTS] = {}; // players' and bots' AI objects in scene order
    CBotObject* m_pBots[MAX_LISTED_BOTS] = {};     // by bot number
    MMG_Info m_MMG[MAX_MMG];
    CampingPoint m_CampingPoints[MAX_CAMPING_POINTS];
    LookAtPoint m_LookAts[MAX_LOOKAT_POINTS];
    int m_nLookAts = 0;
    int m_nCampingPoints = 0;
    int m_nMMG = 0;
    int m_nCombatants = 0;
    float m_fClock = 0.0f;
    int m_bInitialised = 0;
    CBotWatch m_Watch; // looks at the listed bots every frame once the manager is set up
};
extern CBotMan g_BotMan;

// The bots' block and the bodies in it, by creation order.
extern void* g_pBotMem;
extern CBotObject* g_pBots[MAX_BOTS];
extern int s_BotMemSize;

// With bots: the manager to be set up again, then the navigation and camping set-up. Nothing without.
void BotSetup();
// Creates the bots the settings name for the "BOT3" trigger; the last bot's script game object, or
// null when none was made.
BSGO_Soldier* CreateBots(TriggerObject* trigger);
// Creates the bot of match slot `slot` from the character records starting at `characters`; its
// script game object, or null (nothing kept) when the slot's character has no record or model, or
// the factory cannot make the body.
BSGO_Soldier* CreateBot(TriggerObject* trigger, int slot, LevelFileContentsStruct_* characters);
// Holds a block of `slots` bot slots unless one is held; false when none could be had.
bool ReserveBotMem(int slots);
// The slot of the next bot (`g_NumBotsCreated`); null without a block or past its slots. Sets the
// slot size.
void* GetBotMem();
// Distinct names for bots with equal names.
void FixDuplicateNames();
// Runs every created bot's destructor in place (the block stays) and zeroes the count.
void DestroyBots();
// The navigation records, the bots, then the block.
void BotClean();
// BotClean, no bots created, clock 0.
void BotRestart();

// A character record as creation reads it.
struct SBotCharacterRecord {
    char name[BOT_NAME_SIZE] = {};
    int number = 0;
    u8 team = 0;
    float attributes[CBotCharacter::NUM_ATTRIBUTES] = {};
};
// The record of character `index` (the index-th record of type 11 from `characters`, which must
// still be one); false when there is none. Names are cut to 11 characters; a missing field reads
// empty or 0, a non-finite attribute 0 (each with a line).
bool ReadBotCharacter(LevelFileContentsStruct_* characters, int index, SBotCharacterRecord& out);
// The model (animated-object definition) of character `index`: entry `index` of resource 12's
// field 0; false when there is none.
bool GetBotModel(int index, u32& model);
// Gives the bot its name, character number, team (to its AI object; in team deathmatch to the bot
// too) and attributes.
void ApplyBotCharacter(CBotObject* bot, const SBotCharacterRecord& record);

// The factory's maker of bot bodies: a `CBotObject` built in `GetBotMem`'s slot; null when none.
CBotObject* MakeBotObject();
// The index-th bot created, or null.
CBotObject* BotAt(int index);
