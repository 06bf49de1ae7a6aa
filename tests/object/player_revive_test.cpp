// The co-op revival: the wait after the death sequence, the hold while the partner is pinned down,
// the revival's reset of the player, where it comes back, and how the death sequence ends.
#include "tests/object/player_fixture.h"

#include "source/ai_core/aifilter.h"
#include "source/ai_script/objectcreation.h"
#include "source/ai_script/triggerobject.h"
#include "source/gfx/fader.h"
#include "source/object/soldierobject.h"
#include "source/system/crc.h"
#include "tests/support/ai_doubles.h"
#include "tests/support/coop_program.h"
#include "tests/support/flex_trigger.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace player_test;
using P = CPlayerObject;

// Numbers of the two events the tests look up in the script host's deliveries. SetUp has the
// recorder script listen for them, and Raised later filters on them: the first is expected when
// the death sequence ends with the level lost, the second after a revival.
constexpr u16 kEventDeathEnded = 121;
constexpr u16 kEventRevived = 381;

// An AI that is a player's: what a soldier targets when it shoots at that player.
struct PlayerAI : shooter_test::FakeAIObject {
    using FakeAIObject::FakeAIObject;
    // Answers true so that a soldier whose target is this AI counts as shooting at a player.
    bool IsPlayer() const override { return true; }
};

// Puts a second player beside the one from PlayerTest and switches the game to co-op. Soldiers are
// added per test through AddShooter, time passes through Step, and results are read from the
// player, the script deliveries (Raised) and the captured log (Count). The scene and the soldiers'
// AI pointers refer to objects this fixture owns, so the order of the steps in TearDown matters.
class PlayerReviveTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // Both globals outlive the test; TearDown sets them back to a single-player game.
        g_bCoopMultiplayer = 1;
        g_NumPlayers = 2;
        CFader::Init();
        ASSERT_TRUE(host.load_simple_recorder("ReviveScript", {kEventDeathEnded, kEventRevived, kEventMovementState}));
        reviveScript = host.start("ReviveScript");
        ASSERT_NE(reviveScript, nullptr);
        // The player reports to this recorder from here on. TearDown hands the base fixture's
        // script back before destroying this one, so the player is not left pointing at a
        // destroyed object.
        player->SetScript(reviveScript);
        partner = std::make_unique<CPlayerObject>();
        partner->Init();
        partner->m_playerIndex = partner->m_viewportIndex = 1;
        g_scene.AddPlayer(partner.get());
        PutPartner(CVector3(6.0f, 2.0f, kRestZ));
        partnerAI = std::make_unique<PlayerAI>(nullptr, partner.get());
        // Gives the same answer for any two points, so the outcome of this test does not change
        // with where soldiers and partner stand. It is a global hook, which TearDown clears.
        g_aigAIFilterGlobalObject.m_collisionTest = [](const CVector3&, const CVector3&) { return false; };
        // Clearing comes last, so fades, deliveries and log text produced by the setup itself
        // cannot be counted by a test.
        ClearFades();
        host.deliveries.clear();
        object_test::Captured().clear();
    }
    void TearDown() override {
        // Soldiers leave the scene before they are freed, and they are freed before the AIs they
        // point to. In the same way the scene is reset before the partner it holds is deleted.
        for (auto& s : soldiers) g_scene.Remove(*s);
        soldiers.clear();
        ais.clear();
        g_aigAIFilterGlobalObject.m_collisionTest = nullptr;
        g_scene.Reset();
        partner.reset();
        player->SetScript(script);
        host.destroy(reviveScript);
        g_bCoopMultiplayer = 0;
        g_NumPlayers = 1;
        PlayerTest::TearDown();
    }
    void PutPartner(const CVector3& at) {
        CMatrix m;
        m.GetSlot(0);
        m.SetPos(at);
        partner->SetTMLocalToWorld(m);
    }
    // A soldier `distance` from the partner that targets it.
    void AddShooter(float distance) {
        // The distance runs along x and may be negative, which puts the soldier on the other side.
        // It is measured from where the partner stands at the call; a later PutPartner does not
        // take the soldiers along.
        auto soldier = std::make_unique<CSoldierObject>();
        CVector3 at;
        partner->GetPosition(at);
        soldier->m_tmLocalToWorld.GetSlot(0);
        soldier->m_tmLocalToWorld.SetPos(at + CVector3(distance, 0.0f, 0.0f));
        ais.push_back(std::make_unique<shooter_test::FakeAIObject>(nullptr, soldier.get()));
        soldier->m_pAIObject = ais.back().get();
        // The target is the partner's AI, not the partner object; setting it to null later takes
        // this soldier out of the count.
        ais.back()->GetTargeting()->SetTarget(partnerAI.get());
        g_scene.Add(*soldier);
        // Moving the pointer into the vector leaves the soldier at its address, so the reference
        // given to the scene stays valid. Soldiers and AIs are appended in step, so ais.back()
        // belongs to the soldier added last.
        soldiers.push_back(std::move(soldier));
    }
    // One call of BeginUpdate per frame, each one tick long, so frames and ticks are the same
    // number in these tests.
    void Step(int frames) {
        for (int i = 0; i < frames; ++i)
            player->BeginUpdate(1.0f);
    }
    // Dies and plays the whole death sequence.
    void DieAndEndSequence() {
        player->StartDeathSequence();
        Step(static_cast<int>(P::DEATH_TICKS));
        // A failure here leaves just this helper, not the calling test, which then goes on with a
        // player still dying.
        ASSERT_FALSE(player->IsDying());
    }
    // Fills the quads with values the death fade does not use: 77 is not black and an up time of 0
    // is not DEATH_TICKS. DarkensToBlack is therefore false until a new fade is set.
    static void ClearFades() {
        for (int i = 0; i < CFader::NUM_QUADS; ++i) {
            CFader::FadeBlock* q = CFader::Quad(i);
            q->m_colour[0] = q->m_colour[1] = q->m_colour[2] = 77.0f;
            q->m_upTime = q->m_downTime = q->m_time = 0.0f;
        }
    }
    // Whether quad `i` fades to black over the death sequence.
    static bool DarkensToBlack(int i) {
        const CFader::FadeBlock* q = CFader::Quad(i);
        // Three things have to agree: the first colour channel is 0, the fade takes exactly the
        // length of the death sequence, and it then holds instead of fading back.
        return q->m_colour[0] == 0.0f && q->m_upTime == P::DEATH_TICKS && q->m_downTime == CFader::kHold;
    }
    // Returns the data word of each matching delivery in order, so a caller can check the number
    // of events as well as their content. Deliveries to other script objects are left out.
    std::vector<u32> Raised(u16 event) const {
        std::vector<u32> out;
        for (const tools::script::ScriptHost::Delivery& d : host.deliveries)
            if (d.event == event && d.object == reviveScript) out.push_back(d.data);
        return out;
    }
    // Counts occurrences in the captured log. The search resumes one character after the last hit,
    // so overlapping hits would count too.
    size_t Count(const std::string& text) const {
        size_t n = 0;
        for (size_t at = object_test::Captured().find(text); at != std::string::npos;
             at = object_test::Captured().find(text, at + 1))
            ++n;
        return n;
    }

    // As a member it is in force before SetUp runs and until after TearDown.
    shooter_test::ScopedCoopProgram m_program{true};
    BSObject* reviveScript = nullptr;
    std::unique_ptr<CPlayerObject> partner;
    std::unique_ptr<PlayerAI> partnerAI;
    std::vector<std::unique_ptr<CSoldierObject>> soldiers;
    std::vector<std::unique_ptr<shooter_test::FakeAIObject>> ais;
};

TEST_F(PlayerReviveTest, TheRevivalWaitsFiveSecondsAndIsHeldWhileThePartnerIsPinnedDown) {
    // One soldier on each side, 10 and 20 units away. Both lie within the 30 units that count, and
    // two of them are enough to hold the revival, while one is not.
    AddShooter(10.0f);
    AddShooter(-20.0f);
    DieAndEndSequence();
    EXPECT_TRUE(player->IsDead());
    // The reading starts at 6 although the wait is five seconds: one tick later it is just below
    // 6, and cut to a whole number it shows 5.
    EXPECT_FLOAT_EQ(player->GetTimeToRespawn(), 6.0f);
    Step(1);
    EXPECT_EQ(static_cast<int>(player->GetTimeToRespawn()), 5) << "the display shows 5 just after the sequence";
    Step(298);
    // 299 ticks have passed by now. At 59.94 ticks a second that is about 4.99 seconds, so 6 has
    // come down to roughly 1.01.
    EXPECT_NEAR(player->GetTimeToRespawn(), 1.0f, 0.02f);
    EXPECT_TRUE(player->IsDead());

    Step(1); // due, but two soldiers within 30 target the partner
    EXPECT_TRUE(player->IsDead());
    // A refused revival moves the timer to a fixed value past the due point, where the reading is
    // negative. It remains due, which is why a single frame is enough further down once the fire
    // eases.
    EXPECT_FLOAT_EQ(player->m_respawnTimer, P::REVIVE_HELD_TICKS);
    EXPECT_FLOAT_EQ(player->GetTimeToRespawn(), -4.0f);
    EXPECT_EQ(Position(), CVector3(6.0f, 2.0f, kRestZ)) << "glued to the partner";
    // The soldiers stay where they were, so the distances become 9 and 21 and the hold continues.
    // The three frames show both that the dead player follows the partner and that the message is
    // not repeated.
    PutPartner(CVector3(7.0f, 2.0f, kRestZ));
    Step(3);
    EXPECT_TRUE(player->IsDead());
    EXPECT_EQ(Position(), CVector3(7.0f, 2.0f, kRestZ));
    EXPECT_EQ(Count("player 0: revival held back"), 1u) << "said once per wait";

    ais.back()->GetTargeting()->SetTarget(nullptr); // one soldier is left
    Step(1);
    EXPECT_FALSE(player->IsDead());
    EXPECT_EQ(player->m_respawnTimer, 0.0f);
    // The revival places the player through one catch-up to the partner, asked for without the
    // warp effect.
    EXPECT_EQ(player->m_warpLog.catchups, 1);
    EXPECT_EQ(player->m_warpLog.lastPartner, partner.get());
    EXPECT_FALSE(player->m_warpLog.lastWithEffect);
    // The revival's frame counts the protection down too, and so does every frame alive.
    EXPECT_FLOAT_EQ(player->GetProtectionTimer(), P::SPAWN_PROTECTION_TICKS - 1.0f);
    Step(1);
    EXPECT_FLOAT_EQ(player->GetProtectionTimer(), P::SPAWN_PROTECTION_TICKS - 2.0f);

    host.tick(0.0f);
    EXPECT_EQ(Raised(kEventRevived).size(), 1u);
    // The revival also reports movement state 0, once.
    EXPECT_EQ(Raised(kEventMovementState), (std::vector<u32>{0u}));
    EXPECT_TRUE(Raised(kEventDeathEnded).empty());
    const std::string& log = object_test::Captured();
    const size_t death = log.find("player 0: death sequence");
    const size_t waits = log.find("player 0 waits for revival");
    const size_t revived = log.find("player 0 revived at (");
    // Checking this one position is enough: if either of the other two lines were absent, find
    // would return npos, the largest value, and one of the comparisons below would fail.
    ASSERT_NE(revived, std::string::npos);
    EXPECT_LT(death, waits);
    EXPECT_LT(waits, revived);
}

// Each row starts half a tick before the revival is due and runs one frame. Two soldiers on the
// partner hold it, except for a player on a vehicle gun who is not also attached to a prop; a dead
// partner prevents it in either case.
TEST_F(PlayerReviveTest, WhoRevivesWhenDue) {
    const struct {
        const char* what;
        u32 flags;
        bool partnerDead;
        int shooters;
        bool revived;
    } cases[] = {
            {"one soldier on the partner", 0, false, 1, true},
            {"two soldiers on the partner", 0, false, 2, false},
            {"a lone vehicle gunner under fire", P::PF_MECH_MOUNTED, false, 2, true},
            {"a vehicle gunner on a prop under fire", P::PF_MECH_MOUNTED | P::PF_ATTACHED, false, 2, false},
            {"the partner is dead", 0, true, 0, false},
            {"a lone vehicle gunner whose partner is dead", P::PF_MECH_MOUNTED, true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < c.shooters; ++i) AddShooter(5.0f + static_cast<float>(i));
        // This flag is what makes a player dead here. It is set again for each row because a
        // successful revival clears it.
        player->m_stateFlags2 |= P::PF2_FROZEN;
        player->m_stateFlags = c.flags;
        // One tick of 1.0 carries the timer from 0.5 before the due point to 0.5 past it.
        player->m_respawnTimer = P::REVIVE_TICKS - 0.5f;
        partner->m_stateFlags2 = c.partnerDead ? P::PF2_FROZEN : 0u;
        Step(1);
        EXPECT_EQ(!player->IsDead(), c.revived);
        // Without this, the next row would count these soldiers along with its own.
        for (auto& s : soldiers) g_scene.Remove(*s);
        soldiers.clear();
        ais.clear();
    }
}

TEST_F(PlayerReviveTest, WithoutAPartnerThePlayerComesBackWhereItLies) {
    // The scene then knows a single player, although co-op stays on and the partner object still
    // exists.
    g_scene.Reset();
    g_scene.AddPlayer(player);
    Place(CVector3(1.0f, 1.0f, kRestZ));
    DieAndEndSequence();
    Step(300);
    EXPECT_FALSE(player->IsDead());
    EXPECT_EQ(player->m_warpLog.catchups, 0) << "no catch-up without a partner";
    EXPECT_EQ(Position(), CVector3(1.0f, 1.0f, kRestZ));
}

TEST_F(PlayerReviveTest, TheRevivalResetsTheFlagWordsAndTheView) {
    const struct {
        bool onProp;
        u32 first;
        u32 second;
    } cases[] = {
            // Everything set: what stays is what the revival neither clears nor sets, and the
            // catch-up that places it beside its partner frees it from the tutorial hold.
            {false, ~0x04BDD800u & ~P::PF_CROUCHED, ~0x43A03C00u & ~P::PF2_FROZEN & ~P::PF2_TUTORIAL_HOLD},
            {true, ~0x04BDD800u, ~0x43A03C00u & ~P::PF2_FROZEN & ~P::PF2_TUTORIAL_HOLD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.onProp ? "on a prop" : "off any prop");
        // Starting with all bits set exposes each bit the revival clears. PF_ATTACHED is the
        // exception: it selects the branch under test, and when it starts clear it must still be
        // clear afterwards.
        player->m_stateFlags = c.onProp ? ~0u : ~P::PF_ATTACHED;
        player->m_stateFlags2 = ~0u;
        player->m_forcedCrouch = 1;
        // From here on the fields get values that differ from the expected ones, so a reset that
        // is skipped shows up below.
        player->m_fieldOfView = player->m_zoom = 10.0f;
        player->m_fovRate = player->m_pitch = 0.7f;
        player->m_firingCounter = 9;
        player->m_shoulderClimbPlatformActive = 1;
        player->m_vehicleGunRecoil.offset = 0.4f;
        player->m_movementState = 2;
        player->SetCollisionId(static_cast<EClsnId>(25));
        player->m_capsuleRadius = 0.1f;
        player->Revive();
        // Revive is called directly and no frame runs, so the protection is still at its full
        // length, not one tick short as after a revival inside BeginUpdate.
        EXPECT_FLOAT_EQ(player->GetProtectionTimer(), P::SPAWN_PROTECTION_TICKS);
        const u32 expectedFirst = c.onProp ? c.first : c.first & ~P::PF_ATTACHED;
        EXPECT_EQ(player->m_stateFlags, expectedFirst);
        EXPECT_EQ(player->m_stateFlags2, c.second);
        // On a prop the forced crouch is kept, and so is PF_CROUCHED in the expected flags; off a
        // prop both are cleared.
        EXPECT_EQ(player->m_forcedCrouch, c.onProp ? 1 : 0);
        EXPECT_EQ(player->m_fieldOfView, 40.0f);
        EXPECT_EQ(player->m_zoom, 40.0f);
        EXPECT_EQ(player->m_fovRate + player->m_pitch, 0.0f);
        EXPECT_EQ(player->m_firingCounter + player->m_shoulderClimbPlatformActive + player->m_movementState, 0);
        EXPECT_EQ(player->m_vehicleGunRecoil.offset, 0.0f);
        EXPECT_EQ(player->GetCollisionId(), static_cast<EClsnId>(1));
        EXPECT_EQ(player->GetCapsuleRadius(), P::CAPSULE_RADIUS);
        EXPECT_EQ(player->GetEyeHeight(), P::STANDING_EYE_HEIGHT);
    }
}

TEST_F(PlayerReviveTest, ALinkedStartPlacesThePlayerAndAnUnknownOneFallsBackOnThePartner) {
    TriggerObject table[2];
    shooter_test::FlexTrigger other(table[0]);
    // Carries the same ID as the real start but another child type, and comes first in the table.
    // A lookup by ID alone would put the player at (9, 9, 9).
    other.SetInt("eRuntimeBinding", 1).SetInt("ChildType", 0x1234).SetInt("ID", 7).SetPosition(CVector3(9, 9, 9));
    shooter_test::FlexTrigger start(table[1]);
    start.SetInt("eRuntimeBinding", 1).SetInt("ChildType", static_cast<int>(PLAYER_START_CHILD_TYPE));
    start.SetInt("ID", 7).SetPosition(CVector3(-3.0f, 4.0f, kRestZ));
    TriggerObject* const previous = g_pTriggerObjects;
    const int previousCount = g_pNumTriggers;
    // The game's trigger list now points at a local array, so the old pointer and count have to be
    // put back before the test returns.
    g_pTriggerObjects = table;
    g_pNumTriggers = 2;

    player->m_respawnStartPointID = 7;
    player->m_stateFlags2 |= P::PF2_FROZEN;
    player->Revive();
    EXPECT_EQ(Position(), CVector3(-3.0f, 4.0f, kRestZ));
    EXPECT_EQ(player->m_warpLog.catchups, 0) << "no catch-up search";
    EXPECT_EQ(player->m_respawnStartPointID, 7) << "the link stays";

    // No entry has ID 8, so the lookup fails and the revival falls back on the partner at (6, 2).
    player->m_respawnStartPointID = 8;
    player->m_stateFlags2 |= P::PF2_FROZEN;
    object_test::Captured().clear();
    player->Revive();
    EXPECT_EQ(Count("Could not find a start point with ID 8 to forcewarp to.\n"), 4u);
    const CVector3 at = Position();
    EXPECT_NEAR(std::hypot(at.x - 6.0f, at.y - 2.0f), 3.0f, 1e-4f) << "three units behind the partner";
    EXPECT_EQ(player->m_respawnStartPointID, 8);

    g_pTriggerObjects = previous;
    g_pNumTriggers = previousCount;
}

// The flags fill the two players' first flag words, partnerWaits is the partner's revival timer,
// levelLost says whether the death-ended event is expected, and allDark whether the second quad
// darkens along with the first.
TEST_F(PlayerReviveTest, HowTheDeathSequenceEnds) {
    const struct {
        const char* what;
        u32 mine, theirs;
        bool partnerDead;
        float partnerWaits;
        int level;
        bool levelLost;
        bool allDark;
    } cases[] = {
            {"the partner lives", 0, 0, false, 0.0f, 1, false, false},
            {"the partner waits for its revival", 0, 0, false, 50.0f, 1, false, true},
            {"the partner is dead", 0, 0, true, 0.0f, 1, true, true},
            {"case A", P::PF_ON_MOUNTED_GUN | P::PF_MECH_MOUNTED, P::PF_ATTACHED, false, 0.0f, 1, true, true},
            {"case B", P::PF_MECH_MOUNTED, 0, false, 0.0f, 1, true, true},
            {"case B with the partner on the vehicle", P::PF_MECH_MOUNTED, P::PF_MECH_MOUNTED, false, 0.0f, 1, false,
             false},
            {"level 11", 0, 0, false, 0.0f, 11, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        player->Init();
        // Attached again after Init, so that the events of this row reach the recorder.
        player->SetScript(reviveScript);
        g_GameSettings.Data()->currentSave.levelWord = static_cast<u32>(c.level) << SAVEWORD_LEVEL_SHIFT;
        player->m_stateFlags |= c.mine;
        partner->m_stateFlags = c.theirs;
        partner->m_stateFlags2 = c.partnerDead ? P::PF2_FROZEN : 0u;
        partner->m_respawnTimer = c.partnerWaits;
        ClearFades();
        host.deliveries.clear();
        player->StartDeathSequence();
        // The choice of which quads darken is made when the sequence starts, so it is checked
        // before any update.
        EXPECT_TRUE(DarkensToBlack(0));
        EXPECT_EQ(DarkensToBlack(1), c.allDark);
        // A marker value: the co-op endings set the timer to 0, while level 11 leaves the 3
        // untouched.
        player->m_respawnTimer = 3.0f;
        // Calls the death sequence's own update instead of BeginUpdate, so the wait for the
        // revival does not begin to count and the timer can be compared exactly.
        for (int i = 0; i < static_cast<int>(P::DEATH_TICKS); ++i)
            player->UpdateDeathSequence(1.0f);
        host.tick(0.0f);
        EXPECT_EQ(Raised(kEventDeathEnded).size(), c.levelLost ? 1u : 0u);
        EXPECT_EQ(player->m_respawnTimer, c.level == 11 ? 3.0f : 0.0f) << "level 11 ends as in a single game";
        // Waiting for a revival, the death fade is gone at once from every view.
        EXPECT_EQ(CFader::Quad(0)->m_upTime == 0.0f && CFader::Quad(0)->m_colour[3] == 0.0f,
                  !c.levelLost && c.level != 11);
    }
}

} // namespace
