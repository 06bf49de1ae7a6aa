#pragma once
// A multiplayer bot's body (`shooter` only): a soldier whose decisions come from the bot layer
// instead of the AI's behaviours. Every bot lives in a fixed slot of the bot manager's one block
// (botman.h): bot creation has the animated-object factory build it there (class 4), then calls
// `InitAI`, names it, gives it its character and its player index (the bots follow the human
// players); the manager's first update gives it its bot number. `DestroyBots` runs the destructor
// in place; the block is never freed object by object.
//
// Shared code (`game_common`: the players' target finding and respawn starts, thrown weapons, the
// bots' built-ins) reads a bot only through the inline members of this header, so the co-op
// program, which has no bot layer, links without `source/BOT`; everything declared here and not
// defined inline is defined in `source/BOT`, where the class's virtual table is emitted too.
//
// What the manager's searches read (tests set them): the state, the combat mode, the path target,
// the current enemy, the camping point and machine-gun indices and the team (the AI object's team
// byte; in team deathmatch the bot's multiplayer team holds the same value). Main thread.

#include "source/BOT/botarea.h"
#include "source/BOT/botenemy.h"
#include "source/BOT/botweapon.h"
#include "source/object/soldierobject.h"

// The state machine's states.
enum eBotState : int {
    BOT_STATE_DEAD = 0,
    BOT_STATE_GOTO = 1,
    BOT_STATE_COMBAT = 2,
    BOT_STATE_RETREAT = 3,
    BOT_STATE_CHASE = 4,
    BOT_STATE_USE_MMG = 5,
    BOT_STATE_CAMP = 6,
    BOT_STATE_RECOVER = 7,
    BOT_NUM_STATES = 8,
};

// Combat modes the bot layer shares: moving to cover, at cover, strafing.
constexpr int BOT_COMBAT_TO_COVER = 1;
constexpr int BOT_COMBAT_AT_COVER = 2;
constexpr int BOT_COMBAT_STRAFE = 4;

// A bot's name: at most 11 characters and the terminator.
constexpr int BOT_NAME_SIZE = 12;
constexpr int BOT_WEAPON_SLOTS = 4;

class CBotObject : public CSoldierObject {
public:
    CBotObject();
    ~CBotObject() override;

    CBotObject* AsBotObject() override { return this; }
    const CBotObject* AsBotObject() const override { return this; }
    const char* GetName() override { return m_szName; }
    // The AI object's team byte (0 before `InitAI`).
    int GetTeam() override { return m_pAIObject ? m_pAIObject->GetTeam() : 0; }
    int GetPlayerIndex() override { return m_uPlayerIndex; }

    // Makes the bot's AI through the soldier's doodad, then sets up every bot weapon from the
    // soldier's weapon in its slot (disabled: the weapon set-up enables the slots the bot owns);
    // no current enemy, bot number 0.
    void InitAI() override;

    // Copies at most BOT_NAME_SIZE - 1 characters of `name` (null: empty).
    void SetName(const char* name);
    void SetPlayerIndex(unsigned char index) { m_uPlayerIndex = index; }

    // What the players' target finding reads: the health (0 or less: dead).
    float GetHealth() const { return m_health; }
    // The current slot's ideal-range graph at 0 and at 1: the shortest and longest distance the bot
    // likes to fight at (0 for a slot outside the four).
    float GetMinWeaponRange();
    float GetMaxWeaponRange();
    // Bullets of this bot that hit another bot.
    float& HitsScored() { return m_fHitStats[1][0]; }

    // Bots alive (constructed and not yet destroyed), for the restart's checks.
    static int s_iLiveBots;

    // --- creation ---
    char m_szName[BOT_NAME_SIZE] = {};
    u8 m_uPlayerIndex = 0;
    int m_iCharacterNumber = 0; // field 1 of its character record (shown in the creation line)
    int m_iBotNumber = 0;       // its index in the bot manager's list
    CBotCharacter m_Character;
    CBotWeapon m_BotWeapons[BOT_WEAPON_SLOTS];
    float m_fHitStats[2][4] = {}; // cleared by the manager's set-up; [1][0] the hits scored

    // --- state the manager's searches and the shared code read ---
    eBotState m_eState = BOT_STATE_DEAD; // 0 dead: players ignore contacts; 5 raises the aim point
    int m_iCombatMode = 0;
    CVector3 m_vPathTarget;               // the goal of its last path request
    SBotEnemyRecord* m_pCurrentEnemy = nullptr;
    int m_iCampingPoint = -1;             // index into the manager's camping points, -1 none
    int m_iMMGIndex = -1;                 // index into the manager's machine guns, -1 none
    float m_health = 100.0f;
    bool m_bSecondPosture = false;        // raises the aim point by 1.5 for the players' targeting
    bool m_bGrenadeLob = false;           // throws steep (about 55 degrees) lobs in multiplayer
    int m_lastStart = -1;                 // the player start of its last respawn

    // --- navigation: cover and threat points ---
    sCoverData m_CoverData;
    CVector3 m_vThreatPoints[botnav::MAX_THREAT_POINTS];
    int m_nThreatPoints = 0;
};
