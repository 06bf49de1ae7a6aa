// The bot manager's tables: set-up from the scene and the level's triggers, and the searches over
// them.
#include "source/BOT/botman.h"

#include "lib/system/mathfun.h"
#include "source/ai_core/aifilter.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/dumpobject.h"
#include "source/ai_script/playerstart.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"
#include "source/system/debugmsg.h"
#include "source/volume/collisiontable.h"

#include <cmath>
#include <cstring>

CBotMan g_BotMan;

namespace botman {

constexpr float kDegreesToRadians = 0.0174533f;

// The script class name of a machine gun the bots can use.
bool IsType11(const BSObject* script) {
    return script && script->m_pClass && std::strncmp(script->m_pClass->m_szName, "Type11", BS_NAME_SIZE) == 0;
}

bool IsTriggerClass(const TriggerObject& t, const char* name) {
    const char* cls = t.GetClassName();
    return cls && std::strcmp(cls, name) == 0;
}

// A trigger's angle field in degrees, kept within 0..45 (a value that is not a number as 0).
float GunAngle(const TriggerObject* trigger, const char* field) {
    const float degrees = trigger ? trigger->GetFloat(field) : 0.0f;
    if (!(degrees > 0.0f)) return 0.0f;
    // The result is in radians, so a field of 30 gives about 0.5236.
    return (degrees < MMG_MAX_ANGLE ? degrees : MMG_MAX_ANGLE) * kDegreesToRadians;
}

CVector3 TurnedAboutZ(const CVector3& v, float angle) {
    CVector3 out = v;
    MathFunRotateAboutZ(&out.x, &out.y, angle);
    return out;
}

CVector3 PositionOf(ISceneNode& node) {
    CVector3 p;
    node.GetPosition(p);
    return p;
}

// The match settings' number of bots (0 without settings).
int ConfiguredBots() {
    const SCoreGameSettings* settings = g_GameSettings.Data();
    return settings ? settings->botCount : 0;
}

} // namespace botman

// Turns a slot of the camping point into an entry of the manager's look-at table. A slot or index
// outside its limits falls back to entry 0, so the reference is valid in that case too.
const LookAtPoint& CampingPoint::GetLookat(unsigned char i) const {
    const int index = i < MAX_CP_LOOKATS ? m_uLookat[i] : 0;
    return g_BotMan.m_LookAts[index < MAX_LOOKAT_POINTS ? index : 0];
}

// Use is tracked on the trigger and not in the record, so a gun without a trigger reports free
// here and SetInUse has no effect on it.
bool MMG_Info::IsInUse() const {
    return m_pTrigger && IsMGUsed(m_pTrigger);
}

void MMG_Info::SetInUse(bool used) {
    if (m_pTrigger) MarkMGAsUsed(m_pTrigger, used);
}

// Set-up waits until a bot has been created and runs before the clock advances, because Init sets
// the clock back to 0. Ticks are sixtieths of a second, so 3 ticks add 0.05.
void CBotMan::Update(float ticks) {
    if (!m_bInitialised && g_NumBotsCreated > 0) {
        Init();
        m_bInitialised = 1;
    }
    m_fClock += ticks * (1.0f / 60.0f);
    if (m_bInitialised) m_Watch.Frame(*this, ticks);
}

// Walks the scene once and fills the tables without gaps. Unused bot slots stay null, which the
// loops over m_pBots test for.
void CBotMan::Init() {
    m_nMMG = 0;
    for (CAIObject*& combatant : m_pCombatants)
        combatant = nullptr;
    for (CBotObject*& bot : m_pBots)
        bot = nullptr;
    for (MMG_Info& gun : m_MMG)
        gun.m_pGun = nullptr;

    int combatants = 0, bots = 0, extraCombatants = 0, extraGuns = 0;
    for (ISceneNode* node = g_scene.GetNodesBegin(); node != g_scene.GetNodesEnd(); node = node->GetNextNode()) {
        CBotObject* bot = node->AsBotObject();
        if (bot || node->AsPlayerObject()) {
            // A bot past the bot limit is left out of the combatants as well, while a player can
            // still take a free place there.
            if (combatants >= MAX_COMBATANTS || (bot && bots >= MAX_LISTED_BOTS)) {
                ++extraCombatants;
                continue;
            }
            m_pCombatants[combatants++] = node->GetAIObject();
            if (bot) {
                // The number equals the slot in m_pBots, which is what GetBot looks up.
                bot->m_iBotNumber = bots;
                m_pBots[bots++] = bot;
            }
            continue;
        }
        CStaticObject* gun = node->AsStaticObject();
        if (!gun || !botman::IsType11(gun->GetScriptObject())) continue;
        if (m_nMMG >= MAX_MMG) {
            ++extraGuns;
            continue;
        }
        SetupMMG(m_nMMG++, gun, gun->GetScriptObject());
    }
    if (extraCombatants > 0)
        DebugMsg("Bots: %d combatants past the first %d (or past %d bots) are ignored\n", extraCombatants,
                 MAX_COMBATANTS, MAX_LISTED_BOTS);
    if (extraGuns > 0) DebugMsg("Bots: %d machine guns past the first %d are ignored\n", extraGuns, MAX_MMG);
    m_nCombatants = combatants;
    m_fClock = 0.0f;
    m_Watch.Reset();

    // Between two bots: each one's first id meets the other's second id with response 2 and the
    // other's first id with response 1.
    for (int j = 0; j < MAX_BOTS; ++j)
        for (int k = 0; k < MAX_BOTS; ++k) {
            if (j == k) continue;
            // Bot j owns the ids 2j and 2j + 1 above the first. For j = 1 and k = 2, id 2 gets
            // response 2 against id 5 and response 1 against id 4; the swapped pair has its own
            // pass.
            const EClsnId first = static_cast<EClsnId>(CLSN_PARTICIPANT_FIRST + 2 * j);
            if (u8* entry = CollisionTableEntry(first, static_cast<EClsnId>(CLSN_PARTICIPANT_FIRST + 1 + 2 * k)))
                *entry = 2;
            if (u8* entry = CollisionTableEntry(first, static_cast<EClsnId>(CLSN_PARTICIPANT_FIRST + 2 * k)))
                *entry = 1;
        }
    InitBotAttributes();
}

// Clears the hit statistics of the listed bots up to the configured number, so it needs m_pBots
// filled first. The result is 0 when no bots are configured.
int CBotMan::InitBotAttributes() {
    const int configured = botman::ConfiguredBots();
    if (configured <= 0) return 0;
    for (int i = 0; i < configured && i < MAX_LISTED_BOTS; ++i)
        if (CBotObject* bot = m_pBots[i])
            for (float(&row)[4] : bot->m_fHitStats)
                for (float& value : row)
                    value = 0.0f;
    return 1;
}

// Takes the angle limits and rotation from the script's trigger and the stand point from the gun
// object. The in-use trigger is a different one, found by searching near the gun.
void CBotMan::SetupMMG(int index, CStaticObject* gun, BSObject* script) {
    if (index < 0 || index >= MAX_MMG) return;
    MMG_Info& record = m_MMG[index];
    record = MMG_Info();
    record.m_pGun = gun;
    const TriggerObject* trigger = script ? script->m_pTriggerObject : nullptr;
    record.m_fMaxVAngle = botman::GunAngle(trigger, "MaxVerticleAngle");
    record.m_fMaxHAngle = botman::GunAngle(trigger, "MaxHorizontalAngle");

    CMatrix rotation;
    rotation.GetSlot(0);
    if (trigger) trigger->GetRotationMatrix(rotation);
    float first = 0.0f, second = 0.0f, third = 0.0f;
    rotation.ToEulerXYZ(first, second, third);
    record.m_fBaseYaw = third;
    record.m_fBasePitch = second;

    CVector3 f = rotation.GetRight();
    f.z = 0.0f;
    // The normals bound the arc of fire: a point lies within it when its offset from the stand
    // point has a positive product with both. At an angle of 0 they are opposite, so no point
    // qualifies. With f along x and 45 degrees, turning towards y gives (0.71, 0.71) and (-0.71,
    // 0.71), an arc of 45 degrees either side of y.
    record.m_vEdgeNormalA = botman::TurnedAboutZ(f, record.m_fMaxHAngle);
    record.m_vEdgeNormalB = botman::TurnedAboutZ(-f, -record.m_fMaxHAngle);

    if (!gun) return;
    CVector3 forward;
    gun->GetForward(forward);
    record.m_vStandPoint = botman::PositionOf(*gun) + forward * MGOffset;
    const int point = SearchForClosestMachineGun(gun, MMG_TRIGGER_RANGE);
    record.m_pTrigger = point >= 0 ? g_pMGTriggerObject[point].wayPoint : nullptr;
    if (!record.m_pTrigger) DebugMsg("MMG StandPoint missing?\n");
}

// Collects the points and look-ats first and links them afterwards, since a look-at may stand
// before its point among the triggers.
void CBotMan::SetupCampingPoints() {
    m_nCampingPoints = 0;
    m_nLookAts = 0;
    int extraPoints = 0, extraLookAts = 0;
    for (int i = 0; i < g_pNumTriggers; ++i) {
        const TriggerObject& t = g_pTriggerObjects[i];
        if (!botman::IsTriggerClass(t, "CampingPoint")) continue;
        if (m_nCampingPoints >= MAX_CAMPING_POINTS) {
            ++extraPoints;
            continue;
        }
        CampingPoint& point = m_CampingPoints[m_nCampingPoints++];
        point = CampingPoint();
        t.GetPosition(point.m_vPosition);
        // IDs are held in a signed byte, so they keep their value only within -128 to 127.
        point.m_cID = static_cast<s8>(t.GetInt("ID"));
        point.m_uStandHeight = static_cast<u8>(t.GetInt("StandHeight"));
    }
    for (int i = 0; i < g_pNumTriggers; ++i) {
        const TriggerObject& t = g_pTriggerObjects[i];
        if (!botman::IsTriggerClass(t, "CampingLookAt")) continue;
        if (m_nLookAts >= MAX_LOOKAT_POINTS) {
            ++extraLookAts;
            continue;
        }
        LookAtPoint& look = m_LookAts[m_nLookAts++];
        look = LookAtPoint();
        t.GetPosition(look.m_vPosition);
        look.m_cID = static_cast<s8>(t.GetInt("ID"));
        look.m_fWeight = t.GetFloat("weight");
    }
    if (extraPoints > 0)
        DebugMsg("Bots: %d camping points past the first %d are ignored\n", extraPoints, MAX_CAMPING_POINTS);
    if (extraLookAts > 0)
        DebugMsg("Bots: %d camping look-at points past the first %d are ignored\n", extraLookAts, MAX_LOOKAT_POINTS);

    const CVector3 raise(0.0f, 0.0f, CP_HEIGHT_OFFSET);
    for (int c = 0; c < m_nCampingPoints; ++c) {
        CampingPoint& point = m_CampingPoints[c];
        const CVector3 eye = point.m_vPosition + raise;
        for (int l = 0; l < m_nLookAts && point.m_uLookatCount < MAX_CP_LOOKATS; ++l) {
            const LookAtPoint& look = m_LookAts[l];
            const CVector3 target = look.m_vPosition + raise;
            // A look-at with the point's own ID is linked without a sight test. One with ID -1 is
            // linked to a point with another ID if the vision line between the raised positions is
            // clear.
            const bool linked =
                look.m_cID == point.m_cID ||
                (look.m_cID == -1 &&
                 !g_aigAIFilterGlobalObject.CheckVisionLineToEnvironment(eye, target, nullptr, nullptr));
            if (!linked) continue;
            point.m_uLookat[point.m_uLookatCount++] = static_cast<u8>(l);
            const float distance = eye.DistanceXY(target);
            if (distance > point.m_fMaxLookDist) point.m_fMaxLookDist = distance;
        }
    }
}

// Returns the index of another camping point, or -1. Passed over are points that share the present
// one's ID, have no look-at or are taken by a teammate.
int CBotMan::FindCampingPoint(CBotObject* bot) {
    if (!bot) return -1;
    const int current = bot->m_iCampingPoint;
    const int present = current >= 0 && current < m_nCampingPoints ? m_CampingPoints[current].m_cID : -1;
    // One random bit decides for the whole search: either the nearest point wins, or each
    // candidate draws a score from 0 to 99 and the lowest wins, the earlier one on a tie.
    const bool byDistance = (MathFunRandomUI32Raw() & 0x80) != 0;
    CVector3 me;
    bot->GetPosition(me);
    int best = -1;
    float bestScore = 0.0f;
    for (int i = 0; i < m_nCampingPoints; ++i) {
        const CampingPoint& point = m_CampingPoints[i];
        if (point.m_cID == present || point.m_uLookatCount == 0 || CampingPointInUseByTeammate(bot, i)) continue;
        const float score = byDistance ? me.DistanceSquared(point.m_vPosition)
                                       : static_cast<float>(MathFunRandomUI32Raw() % 100);
        if (best < 0 || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

// A point counts as taken only once the asking bot is within TEAMMATE_CAMP_RANGE of it; from
// farther off it is reported free even if a teammate camps there.
bool CBotMan::CampingPointInUseByTeammate(CBotObject* bot, int index) {
    if (!g_bTeamDM || !bot || index < 0 || index >= m_nCampingPoints) return false;
    CVector3 me;
    bot->GetPosition(me);
    if (!(me.DistanceSquaredXY(m_CampingPoints[index].m_vPosition) < TEAMMATE_CAMP_RANGE * TEAMMATE_CAMP_RANGE))
        return false;
    for (CBotObject* other : m_pBots)
        if (other && other != bot && other->GetTeam() == bot->GetTeam() && other->m_eState == BOT_STATE_CAMP &&
            other->m_iCampingPoint == index)
            return true;
    return false;
}

int CBotMan::FindMMG(CBotObject* bot) {
    if (m_nMMG <= 0 || !bot) return -1;
    CVector3 me;
    bot->GetPosition(me);
    int best = -1;
    float bestDistance = 0.0f;
    for (int i = 0; i < m_nMMG; ++i) {
        const MMG_Info& gun = m_MMG[i];
        // The bot's present gun is skipped, so the result is a different gun or -1.
        if (i == bot->m_iMMGIndex || !gun.m_pGun || gun.IsInUse()) continue;
        const float d = me.DistanceSquaredXY(botman::PositionOf(*gun.m_pGun));
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// Rates a gun by how far the enemy lies inside its arc, less the walk to it: products of 12 and 8
// with a walk of 3 give 8 - 3 = 5. A usable gun can also score below 0 when the walk is longer.
float CBotMan::CalcMMGScore(CBotObject* bot, unsigned long index, CVector3& standPoint) {
    if (m_nMMG <= 0 || !bot) return -1.0f;
    // The index wraps, so with 3 guns an index of 7 means gun 1.
    const MMG_Info& gun = m_MMG[index % static_cast<unsigned long>(m_nMMG)];
    if (gun.IsInUse()) return -1.0f;
    // Written before the remaining tests, so the caller's point changes even when they return -1.
    standPoint = gun.m_vStandPoint;
    CVector3 me;
    bot->GetPosition(me);
    const float d = me.DistanceXY(gun.m_vStandPoint);
    if (!(d < MAX_MMG_DIST) || !bot->m_pCurrentEnemy) return -1.0f;
    CVector3 v = bot->m_pCurrentEnemy->m_vLastKnownPosition - gun.m_vStandPoint;
    v.z = 0.0f;
    const float a = gun.m_vEdgeNormalA.Dot(v);
    const float b = gun.m_vEdgeNormalB.Dot(v);
    if (!(a > 0.0f && b > 0.0f)) return -1.0f;
    return (a < b ? a : b) - d;
}

// Returns the squared ground distance, which makes HEALTH_PACK_BOUND a squared limit too. When no
// pack lies within it the result is -1 and out is left as it was.
float CBotMan::FindClosestHealthPack(CBotObject* bot, CVector3& out) {
    if (!bot) return -1.0f;
    CVector3 me;
    bot->GetPosition(me);
    float best = HEALTH_PACK_BOUND;
    bool found = false;
    for (DumpObject* dump = g_DumpObjectContainer.GetFirstDumpObject(); dump;
         dump = g_DumpObjectContainer.GetNextDumpObject(dump)) {
        if (!dump->m_pStaticObject || dump->m_pickup.kind != 1) continue;
        const CVector3 p = botman::PositionOf(*dump->m_pStaticObject);
        const float d = me.DistanceSquaredXY(p);
        if (d < best) {
            best = d;
            out = p;
            found = true;
        }
    }
    return found ? best : -1.0f;
}

// Averages where the team is and where it is heading. A bot at x = 0 with a path target at x = 10
// and a player at x = 20 give (0 + 10 + 20) / 3 = 10.
CVector3 CBotMan::CalcTeamCentre(int team) {
    CVector3 sum(0.0f, 0.0f, 0.0f);
    int count = 0;
    for (CBotObject* bot : m_pBots) {
        if (!bot || bot->GetTeam() != team || bot->m_eState == BOT_STATE_DEAD) continue;
        sum += botman::PositionOf(*bot);
        ++count;
        const bool strafing = bot->m_eState == BOT_STATE_COMBAT && bot->m_iCombatMode == BOT_COMBAT_STRAFE;
        // The target of a strafing bot is left out, and x and y both 0 stand for no target.
        if (!strafing && (bot->m_vPathTarget.x != 0.0f || bot->m_vPathTarget.y != 0.0f)) {
            sum += bot->m_vPathTarget;
            ++count;
        }
    }
    for (int i = 0; i < g_NumPlayers && i < CScene::MAX_PLAYERS; ++i) {
        CPlayerObject* player = g_scene.GetPlayer(i);
        if (!player || player->GetTeam() != team) continue;
        sum += botman::PositionOf(*player);
        ++count;
    }
    // A team with nobody to count gives the origin instead of a division by zero.
    CVector3 centre = count > 0 ? sum * (1.0f / static_cast<float>(count)) : CVector3(0.0f, 0.0f, 0.0f);
    centre.w = 1.0f;
    return centre;
}

CBotObject* CBotMan::GetBot(int number) const {
    return number >= 0 && number < MAX_LISTED_BOTS ? m_pBots[number] : nullptr;
}

// Drops the stored scene pointers and the set-up flag, so the next Update with a bot created runs
// Init again. The camping tables and the clock are not reset here.
void CBotMan::Forget() {
    for (CAIObject*& combatant : m_pCombatants)
        combatant = nullptr;
    for (CBotObject*& bot : m_pBots)
        bot = nullptr;
    for (MMG_Info& gun : m_MMG)
        gun = MMG_Info();
    m_nCombatants = 0;
    m_nMMG = 0;
    m_bInitialised = 0;
    m_Watch.Reset();
}
