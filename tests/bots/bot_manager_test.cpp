// The bot manager's tables and searches over hand-placed bots and triggers (machine guns, camping
// points and their look-at points, teammates, the team centre), with walls standing for the
// environment line test; and the bots' weapon rating graphs.

#include "tests/bots/bot_nav_fixture.h"

#include "lib/system/mathfun.h"
#include "source/BOT/botenemy.h"
#include "source/BOT/botman.h"
#include "source/BOT/botweapon.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/playerstart.h"
#include "source/ai_script/triggerobject.h"
#include "source/object/staticobject.h"
#include "source/system/crc.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponparams.h"
#include "tests/support/ai_doubles.h"
#include "tests/support/flex_trigger.h"

#include <cmath>
#include <memory>
#include <vector>

namespace bot_manager_test {

using bots_test::BotNavTest;

// Places triggers and bots by hand, lets the manager build its tables from them, and then checks
// its searches, scores and team centre; the tests at the end rate weapons without the manager.
// Triggers go into the fixture's own table, which stands behind the global one, and a setup call
// has to follow them before a search can find anything. Bots enter through Listed, which also
// gives them the AI object that carries their team. The manager keeps pointers to all of this, so
// it has to forget them before the fixture ends.
class BotManagerTest : public BotNavTest {
protected:
    void SetUp() override {
        BotNavTest::SetUp();
        m_previousTable = g_pTriggerObjects;
        m_previousCount = g_pNumTriggers;
        g_pTriggerObjects = m_table;
        g_pNumTriggers = 0;
        // The global player count is set to zero, so the bots listed by a test are the only
        // fighters the manager can count.
        m_savedPlayers = g_NumPlayers;
        g_NumPlayers = 0;
        g_BotMan.Forget();
        g_BotMan.m_nCampingPoints = g_BotMan.m_nLookAts = 0;
    }
    void TearDown() override {
        // Forgetting comes first, while the bots, their AI objects and the triggers that the
        // manager refers to still exist.
        g_BotMan.Forget();
        g_BotMan.m_nCampingPoints = g_BotMan.m_nLookAts = 0;
        // The list of machine gun way points was built from m_table, so it is dropped before the
        // global goes back to the old table.
        ClearMGTriggerObjects();
        g_pTriggerObjects = m_previousTable;
        g_pNumTriggers = m_previousCount;
        g_NumPlayers = m_savedPlayers;
        m_flex.clear();
        BotNavTest::TearDown();
    }

    // Returns the new trigger so that further properties can be chained on. A null class leaves
    // the child script unset, as the gun and its way point need; they are told apart by a binding
    // type or a flag.
    shooter_test::FlexTrigger& Trigger(const char* cls, const CVector3& at) {
        TriggerObject& t = m_table[g_pNumTriggers++];
        t = TriggerObject{};
        m_flex.push_back(std::make_unique<shooter_test::FlexTrigger>(t));
        if (cls) m_flex.back()->SetChildScript(cls);
        m_flex.back()->SetPosition(at);
        return *m_flex.back();
    }
    // This method hides the type of the same name inside the fixture, which is why the tests have
    // to write ::CampingPoint for the record.
    void CampingPoint(int id, const CVector3& at) { Trigger("CampingPoint", at).SetInt("ID", id); }
    void LookAt(int id, const CVector3& at) {
        Trigger("CampingLookAt", at).SetInt("ID", id).SetFloat("weight", 1.0f);
    }

    // A listed bot of `team` (the AI object's team byte) at `at`.
    CBotObject* Listed(const CVector3& at, int team) {
        CBotObject* bot = Bot(at, team);
        m_ai.push_back(std::make_unique<shooter_test::FakeAIObject>(nullptr, bot));
        m_ai.back()->SetTeam(static_cast<u8>(team));
        bot->m_pAIObject = m_ai.back().get();
        // The slot and the bot number follow the order of the calls: the first bot listed gets 0,
        // the next 1.
        const int n = static_cast<int>(m_ai.size()) - 1;
        bot->m_iBotNumber = n;
        g_BotMan.m_pBots[n] = bot;
        return bot;
    }

    TriggerObject m_table[64];
    std::vector<std::unique_ptr<shooter_test::FlexTrigger>> m_flex;
    std::vector<std::unique_ptr<shooter_test::FakeAIObject>> m_ai;
    TriggerObject* m_previousTable = nullptr;
    int m_previousCount = 0;
    int m_savedPlayers = 0;
};

// --- machine guns --------------------------------------------------------------------------------------

class GunTest : public BotManagerTest {
protected:
    // A gun at the origin facing +y, its trigger allowing `horizontal` degrees, its way point 2 units
    // behind; the gun record 0.
    void Gun(float horizontal) {
        // The way point is found by its flag, not by a class name. Pointers to both triggers can
        // be kept because m_table is a fixed array and does not move its entries.
        Trigger(nullptr, CVector3(0, -2, 0));
        m_table[g_pNumTriggers - 1].m_uFlags |= TRIGGER_MG_WAYPOINT;
        m_wayPoint = &m_table[g_pNumTriggers - 1];
        Trigger(nullptr, CVector3(0, 0, 0)).SetInt("eRuntimeBinding", 1).SetInt("ChildType", static_cast<int>(GetStringCRC("NpcWpn_type11MG_Gun")));
        m_gunTrigger = &m_table[g_pNumTriggers - 1];
        // Both angles can lie outside what the manager accepts: a vertical limit below zero, and a
        // horizontal one that the caller may set too wide.
        m_flex.back()->SetFloat("MaxHorizontalAngle", horizontal).SetFloat("MaxVerticleAngle", -5.0f);
        // The list is cleared and collected again from the table before SetupMMG, which links the
        // gun to its way point.
        ClearMGTriggerObjects();
        FindAllMGPointsInBPDFile();
        CMatrix m;
        m.GetSlot(0);
        m_gun.SetTMLocalToWorld(m);
        m_script.m_pTriggerObject = m_gunTrigger;
        g_BotMan.SetupMMG(0, &m_gun, &m_script);
        // SetupMMG fills the record but the count is set here, and the searches use it both as
        // their limit and to wrap the index.
        g_BotMan.m_nMMG = 1;
    }
    CStaticObject m_gun;
    BSObject m_script;
    TriggerObject* m_wayPoint = nullptr;
    TriggerObject* m_gunTrigger = nullptr;
};

TEST_F(GunTest, AnglesAreClampedAndTheStandPointIsBehindTheGun) {
    Gun(90.0f);
    const MMG_Info& gun = g_BotMan.m_MMG[0];
    // The 90 degrees asked for are cut to 45, about 0.785 in radians; the vertical -5 is raised to
    // 0.
    EXPECT_FLOAT_EQ(gun.m_fMaxHAngle, 45.0f * 0.0174533f);
    EXPECT_EQ(gun.m_fMaxVAngle, 0.0f);
    EXPECT_NEAR(gun.m_vStandPoint.y, -1.5f, 1e-5f);
    EXPECT_EQ(gun.m_pTrigger, m_wayPoint);
    // The two normals belong to the edges of the cone and point into it, so a target is inside
    // when its offset has a positive product with both. For (20, 1) the product with the second is
    // about -14.1 + 0.7, which puts it outside.
    EXPECT_NEAR(gun.m_vEdgeNormalA.x, 0.7071f, 1e-3f);
    EXPECT_NEAR(gun.m_vEdgeNormalA.y, 0.7071f, 1e-3f);
    EXPECT_NEAR(gun.m_vEdgeNormalB.x, -0.7071f, 1e-3f);
    EXPECT_NEAR(gun.m_vEdgeNormalB.y, 0.7071f, 1e-3f);
}

TEST_F(GunTest, ScoresAnEnemyInsideTheConeFromNearEnough) {
    Gun(45.0f);
    CBotObject* bot = Listed(CVector3(0, -5, 0), 1);
    SBotEnemyRecord enemy;
    bot->m_pCurrentEnemy = &enemy;
    struct Case {
        const char* what;
        CVector3 bot, enemy;
        bool scored;
    } cases[] = {
        {"ahead", {0, -5, 0}, {0, 10, 0}, true},
        {"behind", {0, -5, 0}, {0, -10, 0}, false},
        {"outside the cone", {0, -5, 0}, {20, 1, 0}, false},
        {"stand point 25 away", {0, -26.5f, 0}, {0, 10, 0}, false},
        {"stand point just nearer than 25", {0, -26.4f, 0}, {0, 10, 0}, true},
    };
    // The two far cases enclose the limit: from -26.5 to the stand point at -1.5 is exactly 25 and
    // refused, while from -26.4 it is 24.9 and accepted.
    for (const Case& c : cases) {
        bot->m_tmLocalToWorld.SetPos(c.bot);
        enemy.m_vLastKnownPosition = c.enemy;
        CVector3 stand;
        const float score = g_BotMan.CalcMMGScore(bot, 8, stand); // 8 mod 1 gun: gun 0
        if (c.scored) {
            // d is the bot's way to the stand point and v the enemy's distance from it. For the
            // first case they are 3.5 and 11.5, so the score is 8.13 - 3.5 = 4.63. The far bot
            // gets 8.13 - 24.9 = -16.8, so a valid score can be lower than the -1 that means
            // refused.
            const float d = -1.5f - c.bot.y, v = c.enemy.y + 1.5f;
            EXPECT_NEAR(score, 0.70711f * v - d, 1e-3f) << c.what;
        } else {
            EXPECT_EQ(score, -1.0f) << c.what;
        }
        // The stand point is handed back for refused guns as well, so this check stands outside
        // the branch.
        EXPECT_NEAR(stand.y, -1.5f, 1e-5f) << c.what;
    }
    bot->m_tmLocalToWorld.SetPos(CVector3(0, -5, 0));
    enemy.m_vLastKnownPosition = CVector3(0, 10, 0);
    g_BotMan.m_MMG[0].SetInUse(true);
    CVector3 stand;
    EXPECT_EQ(g_BotMan.CalcMMGScore(bot, 0, stand), -1.0f) << "in use";
    EXPECT_EQ(g_BotMan.FindMMG(bot), -1) << "in use";
    g_BotMan.m_MMG[0].SetInUse(false);
    EXPECT_EQ(g_BotMan.FindMMG(bot), 0);
    bot->m_iMMGIndex = 0;
    EXPECT_EQ(g_BotMan.FindMMG(bot), -1) << "its own gun";
    // With no guns the index cannot be wrapped by the count, so the function has to return before
    // dividing by it.
    g_BotMan.m_nMMG = 0;
    EXPECT_EQ(g_BotMan.CalcMMGScore(bot, 3, stand), -1.0f) << "no guns";
}

TEST_F(GunTest, AGunWithoutAWayPointIsNeverInUse) {
    // A default record has no way point linked to it, so marking it must have no effect and must
    // not go through a null pointer.
    MMG_Info gun;
    gun.SetInUse(true);
    EXPECT_FALSE(gun.IsInUse());
}

// --- camping points ------------------------------------------------------------------------------------

TEST_F(BotManagerTest, LookAtsLinkByGroupOrByAClearLineAndAtMostEight) {
    CampingPoint(1, CVector3(0, 0, 0));
    CampingPoint(2, CVector3(20, 0, 0));
    CampingPoint(3, CVector3(50, 50, 0));
    // The height of 7 must not count: over the ground the distance is 5, from 3 and 4.
    LookAt(1, CVector3(3, 4, 7)); // group 1; horizontally 5 from the first point
    LookAt(-1, CVector3(0, 10, 0)); // anyone who sees it
    for (int i = 0; i < 9; ++i) LookAt(3, CVector3(50.0f + i, 52, 0));
    // The wall crosses y = 5 between x = -5 and 5 and so blocks the view from (0, 0) to (0, 10).
    // The line from the second point at (20, 0) passes y = 5 at x = 10, beyond the end of the
    // wall.
    m_walls.AddWall(-5, 5, 5, 5, -10, 10); // between the first point and the shared look-at
    g_BotMan.SetupCampingPoints();
    ASSERT_EQ(g_BotMan.m_nCampingPoints, 3);
    ASSERT_EQ(g_BotMan.m_nLookAts, 11);
    const ::CampingPoint* p = g_BotMan.m_CampingPoints;
    EXPECT_EQ(p[0].m_uLookatCount, 1) << "the shared look-at is behind the wall";
    EXPECT_FLOAT_EQ(p[0].m_fMaxLookDist, 5.0f);
    ASSERT_EQ(p[1].m_uLookatCount, 1);
    EXPECT_EQ(p[1].GetLookat(0).m_cID, -1);
    // The shared look-at was placed before the nine of group 3 and takes the first place, which
    // leaves seven places and two refusals.
    EXPECT_EQ(p[2].m_uLookatCount, 8) << "the shared look-at and seven of its group; the rest refused";

    m_walls.m_walls.clear();
    // Setting up a second time must rebuild the links and not add to them: the first point then
    // has its own look-at and the shared one, and the farther of the two, 10 away, sets the
    // distance.
    g_BotMan.SetupCampingPoints();
    EXPECT_EQ(g_BotMan.m_CampingPoints[0].m_uLookatCount, 2);
    EXPECT_FLOAT_EQ(g_BotMan.m_CampingPoints[0].m_fMaxLookDist, 10.0f);
}

TEST_F(BotManagerTest, ACampingPointComesFromOneDrawAndSkipsTheBotsGroup) {
    CampingPoint(1, CVector3(0, 0, 0));  // the bot's present group
    CampingPoint(2, CVector3(30, 0, 0));
    CampingPoint(3, CVector3(10, 0, 0));
    // This is the nearest point of another group, so it would win the search by distance if a
    // point without look-ats were accepted.
    CampingPoint(4, CVector3(1, 0, 0)); // no look-at
    for (int id : {1, 2, 3}) LookAt(id, CVector3(0, 0, 0));
    g_BotMan.SetupCampingPoints();
    CBotObject* bot = Listed(CVector3(0, 0, 0), 1);
    bot->m_iCampingPoint = 0;

    // Seeds whose first draw has bit 7 set (by distance) and clear (random scores).
    unsigned byDistance = 0, byChance = 0;
    // One raw draw decides how the search will choose, so the loop peeks at the first draw of each
    // seed. The generator has moved on by then, and each use below has to seed it again.
    for (unsigned seed = 1; (!byDistance || !byChance) && seed < 1000; ++seed) {
        MathFunSRandom(seed);
        ((MathFunRandomUI32Raw() & 0x80) ? byDistance : byChance) = seed;
    }
    MathFunSRandom(byDistance);
    // Group 1 is left out because the bot camps at point 0, so the choice is between 30 and 10
    // units.
    EXPECT_EQ(g_BotMan.FindCampingPoint(bot), 2) << "the nearest";

    MathFunSRandom(byChance);
    // Repeats the draws of the search: the first picks the mode, then each eligible point takes
    // one score in table order. Points 0 and 3 draw nothing, so the two scores belong to points 1
    // and 2. A change in the number or order of draws in FindCampingPoint breaks this.
    MathFunRandomUI32Raw();
    const int s1 = MathFunRandomUI32Raw() % 100, s2 = MathFunRandomUI32Raw() % 100;
    MathFunSRandom(byChance);
    EXPECT_EQ(g_BotMan.FindCampingPoint(bot), s2 < s1 ? 2 : 1) << "the lower score, the earlier of equals";

    for (::CampingPoint& p : g_BotMan.m_CampingPoints) p.m_uLookatCount = 0;
    EXPECT_EQ(g_BotMan.FindCampingPoint(bot), -1);
}

TEST_F(BotManagerTest, ATeammatesCampingPointIsInUseOnlyWithinTenUnits) {
    // The distances are meant from the bot that asks, at the origin: 5 and 15. The mate itself
    // stands 35 and 25 away from the points, so measuring from it would make both free.
    CampingPoint(1, CVector3(5, 0, 0));
    CampingPoint(2, CVector3(15, 0, 0));
    LookAt(1, CVector3(0, 0, 0));
    LookAt(2, CVector3(0, 0, 0));
    g_BotMan.SetupCampingPoints();
    CBotObject* me = Listed(CVector3(0, 0, 0), 1);
    CBotObject* mate = Listed(CVector3(40, 0, 0), 1);
    CBotObject* foe = Listed(CVector3(40, 0, 0), 2);
    g_bTeamDM = 1;
    for (int point : {0, 1}) {
        mate->m_eState = BOT_STATE_CAMP;
        mate->m_iCampingPoint = point;
        EXPECT_EQ(g_BotMan.CampingPointInUseByTeammate(me, point), point == 0) << point;
        // The camping index stays in the bot after it has walked off, so the state has to be
        // checked along with it.
        mate->m_eState = BOT_STATE_GOTO;
        EXPECT_FALSE(g_BotMan.CampingPointInUseByTeammate(me, point)) << "not camping";
        foe->m_eState = BOT_STATE_CAMP;
        foe->m_iCampingPoint = point;
        EXPECT_FALSE(g_BotMan.CampingPointInUseByTeammate(me, point)) << "another team";
        foe->m_eState = BOT_STATE_GOTO;
    }
    mate->m_eState = BOT_STATE_CAMP;
    mate->m_iCampingPoint = 0;
    g_bTeamDM = 0;
    EXPECT_FALSE(g_BotMan.CampingPointInUseByTeammate(me, 0)) << "only in team deathmatch";
}

TEST_F(BotManagerTest, TheTeamCentreSkipsTheDeadAStrafersTargetAndTargetsAtTheOrigin) {
    CBotObject* strafer = Listed(CVector3(0, 0, 0), 1);
    strafer->m_eState = BOT_STATE_COMBAT;
    strafer->m_iCombatMode = BOT_COMBAT_STRAFE;
    // A strafing bot's target is left out and only its position counts. If it were used, (10, 10)
    // would pull both coordinates of the centre up.
    strafer->m_vPathTarget = CVector3(10, 10, 0);
    CBotObject* atOrigin = Listed(CVector3(4, 0, 0), 1);
    atOrigin->m_eState = BOT_STATE_GOTO;
    atOrigin->m_vPathTarget = CVector3(0, 0, 5);
    CBotObject* walker = Listed(CVector3(2, 0, 0), 1);
    walker->m_eState = BOT_STATE_GOTO;
    walker->m_vPathTarget = CVector3(2, 6, 0);
    Listed(CVector3(100, 100, 0), 1)->m_eState = BOT_STATE_DEAD;
    Listed(CVector3(-100, 0, 0), 2)->m_eState = BOT_STATE_GOTO;
    // The centre is the mean of positions and usable targets alike. Here these are (0, 0), (4, 0)
    // and (2, 0) for the bots and (2, 6) for the walker's target, so x is 8 / 4 and y is 6 / 4.
    const CVector3 centre = g_BotMan.CalcTeamCentre(1);
    EXPECT_FLOAT_EQ(centre.x, 2.0f);
    EXPECT_FLOAT_EQ(centre.y, 1.5f);
    EXPECT_EQ(centre.w, 1.0f);
    // A team without bots gives the origin, so nothing is divided by a count of zero.
    const CVector3 none = g_BotMan.CalcTeamCentre(5);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.w, 1.0f);
}

// --- weapon rating -------------------------------------------------------------------------------------

TEST(BotGraph, ValuesAreInterpolatedAndClampedAtBothEnds) {
    CGraph shotgun, smg, none;
    shotgun.Set(ShotGun_RangeData, 2);
    smg.Set(SMG_RangeData, 3);
    struct Case {
        CGraph* graph;
        float x, y;
    } cases[] = {{&shotgun, 3, 2}, {&shotgun, 40, 0}, {&shotgun, 20.5f, 1}, {&smg, 0, 1},
                 {&smg, 30, 1},    {&smg, 45, 0.625f}, {&smg, 60, 0.25f},  {&smg, 1000, 0.25f},
                 {&none, 5, 0}};
    // At 45 the SMG graph is halfway between 1 at 30 and 0.25 at 60, which makes 0.625. Past the
    // last point the end value holds, and a graph that was given no points yields 0.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(c.graph->GetValue(c.x), c.y) << c.x;
}

struct WeaponFixture {
    WeaponFixture(int kind, int bullet, int loaded, int carried, int interval) {
        properties = {};
        properties.bulletType = static_cast<s16>(bullet);
        properties.fireInterval = static_cast<s16>(interval);
        weapon.m_weaponKind = kind;
        weapon.m_pProperties = &properties;
        weapon.m_loaded = static_cast<s16>(loaded);
        weapon.m_carried = static_cast<s16>(carried);
    }
    // Runs before the members are destroyed, so the weapon's destructor finds no pointer to a
    // record it does not own.
    ~WeaponFixture() { weapon.m_pProperties = nullptr; }
    WeaponProperties_struct properties;
    CWeapon weapon;
};

TEST(BotWeapon, KindsChooseGraphsAndPreferences) {
    CBotCharacter character;
    // Six different values, so a weapon kind that reads the wrong preference cannot pass by
    // chance.
    const float prefs[CBotCharacter::NUM_PREFERENCES] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    for (int i = 0; i < CBotCharacter::NUM_PREFERENCES; ++i) character.m_fPreference[i] = prefs[i];
    struct Case {
        int kind, bullet;
        const SGraphPair* range;
        const SGraphPair* ideal;
        float preference;
    } cases[] = {
        {1, 0, Pistol_RangeData, SMG_IdealRange, 0.6f},      {2, 21, ShotGun_RangeData, ShotGun_IdealRange, 0.2f},
        {3, 22, ShotGun_RangeData, ShotGun_IdealRange, 0.2f}, {2, 20, Rifle_RangeData, Rifle_IdealRange, 0.3f},
        {3, 0, Rifle_RangeData, Rifle_IdealRange, 0.3f},      {4, 21, Sniper_RangeData, Sniper_IdealRange, 0.4f},
        {5, 0, SMG_RangeData, SMG_IdealRange, 0.1f},          {6, 0, Bazooka_RangeData, SMG_IdealRange, 0.5f},
        {7, 0, SMG_RangeData, SMG_IdealRange, 0.1f},          {0, 0, SMG_RangeData, SMG_IdealRange, 0.1f},
    };
    // The bullet type matters for kinds 2 and 3 only: 21 and 22 make them shotguns, other types
    // rifles. Kind 4 is given 21 to show that it stays a sniper weapon, and kinds 0 and 7 end up
    // with the same graphs and preference as 5.
    for (const Case& c : cases) {
        WeaponFixture w(c.kind, c.bullet, 10, 0, 6);
        CBotWeapon slot;
        // Switched on beforehand, so the last check proves that Init itself clears the flag.
        slot.m_bEnabled = 1;
        slot.Init(&w.weapon, &character);
        EXPECT_EQ(slot.m_RangeGraph.m_pPoints, c.range) << c.kind << "/" << c.bullet;
        EXPECT_EQ(slot.m_IdealRangeGraph.m_pPoints, c.ideal) << c.kind << "/" << c.bullet;
        EXPECT_EQ(slot.m_AmmoGraph.m_pPoints, Ammo_Data);
        EXPECT_FLOAT_EQ(slot.m_fPreference, c.preference) << c.kind;
        EXPECT_EQ(slot.m_bEnabled, 0) << "starts disabled";
    }
}

TEST(BotWeapon, RatingFollowsRangeAmmunitionAndPreference) {
    CBotCharacter character;
    character.m_fPreference[CBotCharacter::PREF_SHOTGUN] = 0.5f;
    struct Case {
        int loaded, carried, interval;
        float ammo;
    } cases[] = {{0, 0, 30, 0.0f}, {1, 0, 30, 0.375f}, {2, 0, 30, 0.75f}, {3, 1, 30, 1.0f}, {200, 0, 1, 1.0f}};
    // The ammunition factor grows with rounds times interval: 1 x 30 gives 0.375, 2 x 30 twice
    // that. Loaded and carried rounds are added, so 3 + 1 makes 120 and reaches the cap of 1, as
    // does 200 x 1. The range of 3 gives the shotgun graph's value 2, which the preference of 0.5
    // brings back to 1.
    for (const Case& c : cases) {
        WeaponFixture w(2, 21, c.loaded, c.carried, c.interval);
        CBotWeapon slot;
        slot.Init(&w.weapon, &character);
        // Has to follow Init, which disables the slot; a disabled slot would return -1 whatever
        // its ammunition.
        slot.m_bEnabled = 1;
        EXPECT_FLOAT_EQ(slot.RateWeapon(&w.weapon, 3.0f), 2.0f * c.ammo * 0.5f) << c.loaded;
        EXPECT_FLOAT_EQ(slot.m_fAmmoFactor, c.ammo);
    }
    WeaponFixture w(2, 21, 10, 10, 30);
    CBotWeapon slot;
    slot.Init(&w.weapon, &character);
    slot.m_bEnabled = 1;
    const float rated = slot.RateWeapon(&w.weapon, 3.0f);
    slot.m_bEnabled = 0;
    EXPECT_EQ(slot.RateWeapon(&w.weapon, 3.0f), -1.0f);
    EXPECT_EQ(slot.m_fRating, rated) << "a disabled slot keeps its rating";
    slot.m_bEnabled = 1;
    // Without the record there is no fire interval to multiply by, so the rating must come out as
    // 0 and the null pointer must not be read.
    w.weapon.m_pProperties = nullptr;
    EXPECT_EQ(slot.RateWeapon(&w.weapon, 3.0f), 0.0f) << "no parameter record: no seconds of fire";
}

TEST(BotWeapon, IdealRangesAreTheMiddleOfThePreferredDistances) {
    CBotCharacter character;
    struct Case {
        int kind, bullet;
        float ideal;
    } cases[] = {{2, 21, 7.0f}, {4, 0, 60.0f}, {5, 0, 17.0f}};
    for (const Case& c : cases) {
        // Ammunition and interval are zero on purpose of the case: the ideal range follows from
        // the weapon kind and the character, not from the rounds left.
        WeaponFixture w(c.kind, c.bullet, 0, 0, 0);
        CBotWeapon slot;
        slot.Init(&w.weapon, &character);
        EXPECT_FLOAT_EQ(slot.GetIdealRange(&character), c.ideal) << c.kind;
    }
}

} // namespace bot_manager_test
