// Hearing and threats: who hears a noise, the threat type and start score it becomes, the ranking
// and replacement of fifteen slots, the reaction events by state, the fade, the death of a source,
// closing an investigation, and the delayed events each with a record of its own.
#include "source/ai_core/aifilter.h"
#include "source/ai_core/aisoldier.h"
#include "source/ai_core/aithreat.h"
#include "source/ai_core/noise.h"
#include "source/ai_script/bsevent.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/object/playerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/scene/scene.h"
#include "tools/script/script_host.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace threat_test {

// The recorder script is loaded for these: 457 is the strong reaction, 456 the weaker one, 458
// tells of a source's death, and 49 and 48 bring the delayed record of a heard noise.
const std::vector<uint16_t> kEvents = {48, 49, 456, 457, 458};

class ThreatTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_scene.Reset();
        CAIObject::ResetGlobalList();
        host = std::make_unique<tools::script::ScriptHost>(16);
        ASSERT_TRUE(host->load_simple_recorder("Hearer", kEvents));
    }
    void TearDown() override {
        // Each soldier was built on a script started by the host, so the soldiers go before the
        // host.
        soldiers.clear();
        host.reset();
        CAIObject::ResetGlobalList();
    }
    // A soldier AI object on the list at `at`, of `team`, with a recording script.
    CAISoldierObject& Soldier(const CVector3& at, u8 team = 1) {
        BSObject* script = host->start("Hearer");
        EXPECT_NE(script, nullptr);
        // Held through a pointer so that the reference returned stays good when a later call makes
        // the vector grow.
        soldiers.push_back(std::make_unique<CAISoldierObject>(script));
        CAISoldierObject& s = *soldiers.back();
        s.SetTeam(team);
        s.Init();
        s.m_physics.UpdatePositionFrom(at);
        return s;
    }
    std::vector<tools::script::ScriptHost::Delivery> Heard(const CAIObject& s) {
        std::vector<tools::script::ScriptHost::Delivery> out;
        for (const auto& d : host->deliveries)
            if (d.object == s.GetScriptObject()) out.push_back(d);
        return out;
    }
    std::vector<uint16_t> Events(const CAIObject& s) {
        std::vector<uint16_t> out;
        for (const auto& d : Heard(s))
            out.push_back(d.event);
        return out;
    }
    // Gives the first slot in use with this type, or null when there is none. The pointer leads
    // into the evaluation, whose slots are reordered by score, so it must not be kept across
    // another noise.
    static const CAIThreatEvaluation::ThreatInfo* Find(CAISoldierObject& s, CAIThreat::ThreatType type) {
        for (int i = 0; i < CAIThreatEvaluation::kSlots; ++i) {
            const auto& info = s.GetThreatEvaluation()->GetSlot(i);
            if (info.inUse && info.threat.m_type == type) return &info;
        }
        return nullptr;
    }

    std::unique_ptr<tools::script::ScriptHost> host;
    std::vector<std::unique_ptr<CAISoldierObject>> soldiers;
};

// The hearer keeps its default hearing distance, which the cases show to be 20: loudness 2 doubles
// the reach to 40, and 7 is cut to 6 for a reach of 120. The edge itself is out, as 20.0 at
// loudness 1 shows. A negative or NaN loudness is not heard even half a unit away.
TEST_F(ThreatTest, ANoiseIsHeardStrictlyWithinHearingDistanceTimesTheClampedLoudness) {
    struct Case {
        float distance, loudness;
        bool heard;
    } cases[] = {
        {19.9f, 1.0f, true},   {20.0f, 1.0f, false}, {39.9f, 2.0f, true},
        {119.9f, 7.0f, true},  {120.0f, 7.0f, false}, // 7 counts as 6
        {0.5f, -1.0f, false},  {0.5f, std::numeric_limits<float>::quiet_NaN(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " at loudness " << c.loudness);
        // Hearers of earlier cases live on in the vector until the test ends; resetting the list
        // keeps them out of this case.
        CAIObject::ResetGlobalList();
        CAISoldierObject& hearer = Soldier(CVector3(0, 0, 0));
        MakeNoise(nullptr, nullptr, CVector3(c.distance, 0, 0), AI_NOISE_GUNSHOT, c.loudness, false, 0);
        EXPECT_EQ(hearer.GetThreatEvaluation()->GetActiveCount(), c.heard ? 1 : 0);
    }
}

// The distance term is the squared distance over 10000. A noise at (6, 8) is 10 away, so it adds
// 100 / 10000 = 0.01, and an enemy's gunshot scores 6.01.
TEST_F(ThreatTest, TheTypeAndWhoMadeItGiveTheStartScorePlusTheDistanceTerm) {
    CAISoldierObject& hearer = Soldier(CVector3(0, 0, 0), 1);
    CAISoldierObject& enemy = Soldier(CVector3(100, 100, 0), 2);
    CAISoldierObject& friendly = Soldier(CVector3(-100, 100, 0), 1);
    struct Case {
        // The maker's team matters as well as the noise number: a gunshot from another team
        // becomes THREAT_ENEMY_GUNSHOT at 6, while one from the hearer's own team or from nobody
        // becomes THREAT_GUNSHOT at 2. The number 77 has no type of its own and falls to
        // THREAT_OTHER.
        int noise;
        CAIObject* maker;
        CAIThreat::ThreatType type;
        float start;
    } cases[] = {
        {AI_NOISE_GUNSHOT, &enemy, CAIThreat::THREAT_ENEMY_GUNSHOT, 6.0f},
        {AI_NOISE_GUNSHOT, &friendly, CAIThreat::THREAT_GUNSHOT, 2.0f},
        {AI_NOISE_GUNSHOT, nullptr, CAIThreat::THREAT_GUNSHOT, 2.0f},
        {3, &enemy, CAIThreat::THREAT_TYPE3, 5.0f},
        {3, nullptr, CAIThreat::THREAT_TYPE3, 2.0f}, // no source: at most 2
        {AI_NOISE_EXPLOSION, &enemy, CAIThreat::THREAT_EXPLOSION, 3.0f},
        {AI_NOISE_IMPACT, &enemy, CAIThreat::THREAT_IMPACT, 1.0f},
        {AI_NOISE_MOVEMENT, &enemy, CAIThreat::THREAT_MOVEMENT, 0.0f},
        {77, &enemy, CAIThreat::THREAT_OTHER, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "noise " << c.noise << (c.maker ? "" : " without a maker"));
        // Some cases share a type, such as the two plain gunshots, so old slots are cleared;
        // otherwise Find could return an earlier case's threat.
        for (int i = 0; i < CAIThreatEvaluation::kSlots; ++i)
            hearer.GetThreatEvaluation()->ClearSlot(i);
        MakeNoise(nullptr, c.maker, CVector3(6, 8, 0), c.noise, 1.0f, false, 0); // 10 away
        const auto* info = Find(hearer, c.type);
        ASSERT_NE(info, nullptr);
        EXPECT_NEAR(info->score, c.start + 0.01f, 1e-5f);
        EXPECT_EQ(info->threat.m_pSource.get(), c.maker ? c.maker->GetScriptObject() : nullptr);
    }
    // The distance term stops at +1.0.
    hearer.GetThreatEvaluation()->ClearSlot(0);
    // At the default reach a noise 300 away would not be heard at all.
    hearer.m_parameters.hearingDistance = 1000.0f;
    for (int i = 0; i < CAIThreatEvaluation::kSlots; ++i)
        hearer.GetThreatEvaluation()->ClearSlot(i);
    // Uncapped, the term would be 90000 / 10000 = 9 and the score 12; capped at 1 it gives 3 + 1 =
    // 4.
    MakeNoise(nullptr, &enemy, CVector3(300, 0, 0), AI_NOISE_EXPLOSION, 1.0f, false, 0);
    EXPECT_NEAR(Find(hearer, CAIThreat::THREAT_EXPLOSION)->score, 4.0f, 1e-5f);
}

// The noise is made at the maker's own position, so distance cannot be what keeps it from hearing.
// `b` is of the maker's team and hears it all the same: the exclusion is by object, not by team.
TEST_F(ThreatTest, TheMakerHearsNothingOfItsOwnNoiseAndEveryOtherSoldierDoes) {
    CAISoldierObject& maker = Soldier(CVector3(0, 0, 0), 2);
    CAISoldierObject& a = Soldier(CVector3(5, 0, 0), 1);
    CAISoldierObject& b = Soldier(CVector3(0, 5, 0), 2);
    MakeNoise(nullptr, &maker, CVector3(0, 0, 0), AI_NOISE_GUNSHOT, 1.0f, false, 0);
    EXPECT_EQ(maker.GetThreatEvaluation()->GetActiveCount(), 0);
    EXPECT_EQ(a.GetThreatEvaluation()->GetActiveCount(), 1);
    EXPECT_EQ(b.GetThreatEvaluation()->GetActiveCount(), 1);
}

TEST_F(ThreatTest, ASixteenthThreatReplacesTheLowestScoredAndTheHighestIsTheMostImportant) {
    CAISoldierObject& s = Soldier(CVector3(0, 0, 0));
    CAIThreatEvaluation& e = *s.GetThreatEvaluation();
    // Impacts (start 1.0) at distances 1..15: scores 1.0001, 1.0004, ... rising with distance.
    for (int i = 1; i <= 15; ++i)
        e.AddThreat(CAIThreat(CAIThreat::THREAT_IMPACT, CVector3(static_cast<float>(i), 0, 0), nullptr, false));
    EXPECT_EQ(e.GetActiveCount(), 15);
    ASSERT_TRUE(e.HaveThreat());
    EXPECT_FLOAT_EQ(e.GetPositionOfMostImportantThreat().x, 15.0f);
    // The explosion scores 3 + 4 / 10000 = 3.0004. With all fifteen slots taken it pushes out the
    // impact at distance 1, the lowest with 1.0001, and goes to the top.
    e.AddThreat(CAIThreat(CAIThreat::THREAT_EXPLOSION, CVector3(0, 2, 0), nullptr, false));
    EXPECT_EQ(e.GetActiveCount(), 15);
    bool nearest = false, explosion = false;
    for (int i = 0; i < CAIThreatEvaluation::kSlots; ++i) {
        const auto& info = e.GetSlot(i);
        if (info.threat.m_type == CAIThreat::THREAT_IMPACT && info.threat.m_position.x == 1.0f) nearest = true;
        if (info.threat.m_type == CAIThreat::THREAT_EXPLOSION) explosion = true;
        EXPECT_EQ(info.rank, i) << "sorted by score, ranked in order";
    }
    EXPECT_FALSE(nearest) << "the lowest went";
    EXPECT_TRUE(explosion);
    EXPECT_FLOAT_EQ(e.GetPositionOfMostImportantThreat().y, 2.0f);
}

TEST_F(ThreatTest, OnlyACuriousOrAlertSoldierReactsAndEnteringAlertReactsToWhatItHeardWhileIdle) {
    CAISoldierObject& s = Soldier(CVector3(0, 0, 0), 1);
    CAISoldierObject& enemy = Soldier(CVector3(50, 0, 0), 2);
    s.SetHighLevelState(AI_STATE_IDLE);
    // Hearing and reacting are separate: an idle soldier stores the threat, here 5 away with a
    // score of 6.0025, but leaves `reacted` at 0 until its state changes.
    MakeNoise(nullptr, &enemy, CVector3(3, 4, 0), AI_NOISE_GUNSHOT, 1.0f, false, 0);
    // Counted after the noise, because its delayed event already holds a block; the later
    // comparison is then about the reaction's block alone.
    const int blocks = BSEventBlocksInUse();
    EXPECT_TRUE(Events(s).empty()) << "idle: no reaction";
    EXPECT_EQ(s.GetThreatEvaluation()->GetMostImportant()->reacted, 0);

    s.SetHighLevelState(AI_STATE_ALERT);
    // No tick has run since the noise, so the delayed event 49 is still waiting and the reaction,
    // sent at once by the change of state, is the one delivery.
    const auto heard = Heard(s);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].event, 457) << "an enemy's gunshot is strong";
    EXPECT_EQ(heard[0].sender, ptr32<BSObject>(enemy.GetScriptObject()).word());
    // The position comes in memory the script may read.
    for (u32 word = 0; word < 3; ++word)
        ASSERT_NE(BSScriptRegionWord(heard[0].data + 4 * word, false), nullptr) << word;
    EXPECT_FLOAT_EQ(std::bit_cast<float>(*BSScriptRegionWord(heard[0].data, false)), 3.0f);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(*BSScriptRegionWord(heard[0].data + 4, false)), 4.0f);
    EXPECT_EQ(BSEventBlocksInUse(), blocks) << "the block went with the event";
    EXPECT_EQ(s.GetThreatEvaluation()->GetMostImportant()->reacted, 1);

    // Reacted to: a weaker noise is not news; leaving alert for curious does not react again.
    host->deliveries.clear();
    // This impact scores 1.0001 against the gunshot's 6.0025, so the most important threat is
    // still one already reacted to.
    MakeNoise(nullptr, &enemy, CVector3(1, 0, 0), AI_NOISE_IMPACT, 1.0f, false, 0);
    s.SetHighLevelState(AI_STATE_CURIOUS);
    EXPECT_TRUE(Events(s).empty());
    // Movement reacts strongly only while curious; an explosion never does.
    struct Case {
        EAIHighLevelState state;
        CAIThreat::ThreatType type;
        bool strong;
    } cases[] = {
        {AI_STATE_CURIOUS, CAIThreat::THREAT_MOVEMENT, true},  {AI_STATE_ALERT, CAIThreat::THREAT_MOVEMENT, false},
        {AI_STATE_ALERT, CAIThreat::THREAT_EXPLOSION, false}, {AI_STATE_ALERT, CAIThreat::THREAT_OTHER, true},
        {AI_STATE_CURIOUS, CAIThreat::THREAT_IMPACT, false},
    };
    // Asked directly, with no noise made: true stands for the strong reaction. Movement is strong
    // in the curious state and weak in alert, so the answer needs both type and state.
    for (const Case& c : cases)
        EXPECT_EQ(GetReactionByType(c.type, c.state), c.strong) << c.type << " in " << c.state;
}

// Both words must be nonzero for movement to be muted: {1, 0} and {0, 1} are heard, while {7, 3}
// mutes, so values other than 1 count too. Word 6 is varied to show that it plays no part.
TEST_F(ThreatTest, TheFirstPlayersDisguiseWordsFourAndFiveMuteMovementOnly) {
    CAISoldierObject& s = Soldier(CVector3(0, 0, 0), 1);
    CPlayerObject player;
    BSObject* script = host->start("Hearer", nullptr, &player.m_bsgoPlayer);
    ASSERT_NE(script, nullptr);
    player.SetScript(script);
    ASSERT_EQ(player.GetScriptObject(), script);
    g_scene.AddPlayer(&player);
    const struct {
        u32 word4, word5, word6;
        bool movementHeard;
    } cases[] = {{1, 1, 0, false}, {1, 0, 1, true}, {0, 1, 1, true}, {0, 0, 0, true}, {7, 3, 9, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.word4 << c.word5 << c.word6);
        for (int i = 0; i < CAIThreatEvaluation::kSlots; ++i)
            s.GetThreatEvaluation()->ClearSlot(i);
        player.m_bsgoPlayer.m_scriptData[4] = c.word4;
        player.m_bsgoPlayer.m_scriptData[5] = c.word5;
        player.m_bsgoPlayer.m_scriptData[6] = c.word6;
        MakeNoise(nullptr, nullptr, CVector3(1, 0, 0), AI_NOISE_MOVEMENT, 1.0f, false, 0);
        EXPECT_EQ(Find(s, CAIThreat::THREAT_MOVEMENT) != nullptr, c.movementHeard);
        MakeNoise(nullptr, nullptr, CVector3(1, 0, 0), AI_NOISE_IMPACT, 1.0f, false, 0);
        EXPECT_NE(Find(s, CAIThreat::THREAT_IMPACT), nullptr) << "other noises are always heard";
    }
    // The player is a local of this test, so the scene must let go of it before it is destroyed.
    g_scene.Reset();
    player.SetScript(nullptr);
}

TEST_F(ThreatTest, ScoresFadeByAHundredthEachUpdateWhateverItsLength) {
    CAISoldierObject& s = Soldier(CVector3(0, 0, 0));
    CAIThreatEvaluation& e = *s.GetThreatEvaluation();
    // Added directly, so hearing distance is not asked about: 70.71 away gives a squared distance
    // of 5000 and a score of 0 + 5000 / 10000 = 0.5.
    e.AddThreat(CAIThreat(CAIThreat::THREAT_MOVEMENT, CVector3(70.71068f, 0, 0), nullptr, false)); // 0.5
    ASSERT_TRUE(e.HaveThreat());
    ASSERT_NEAR(e.GetMostImportant()->score, 0.5f, 1e-4f);
    int updates = 0;
    while (e.GetActiveCount() > 0 && updates < 100) {
        // The lengths alternate between 6 and 1; a fade of 0.01 per unit of length would be over
        // in about 15 updates. At 0.01 per update 0.5 takes 50, and float rounding may leave a
        // remainder that needs one more.
        e.Update(updates % 2 ? 1.0f : 6.0f);
        ++updates;
    }
    EXPECT_GE(updates, 50);
    EXPECT_LE(updates, 51);
    EXPECT_FALSE(e.HaveThreat());
}

TEST_F(ThreatTest, TheDeathOfASourceForgetsItsThreatsAndTellsOnceWhenOneWasReactedTo) {
    CAISoldierObject& s = Soldier(CVector3(0, 0, 0), 1);
    CAISoldierObject& dead = Soldier(CVector3(50, 0, 0), 2);
    CAISoldierObject& other = Soldier(CVector3(-50, 0, 0), 2);
    s.SetHighLevelState(AI_STATE_ALERT);
    // Each farther gunshot outscores the last, so each is reacted to.
    for (int i = 1; i <= 3; ++i)
        MakeNoise(nullptr, &dead, CVector3(static_cast<float>(i), 0, 0), AI_NOISE_GUNSHOT, 1.0f, false, 0);
    // At 1.000025 the impact stays below the gunshots, so it is stored without a reaction; it is
    // there to be what remains when `dead` goes.
    MakeNoise(nullptr, &other, CVector3(0, 0.5f, 0), AI_NOISE_IMPACT, 1.0f, false, 0);
    EXPECT_EQ(Events(s), (std::vector<uint16_t>{457, 457, 457}));
    host->deliveries.clear();

    // Setting the status is what spreads the death: all three gunshots go, yet 458 comes once, not
    // once per threat. The impact then leads the ranking without having been reacted to, which
    // brings 456.
    dead.SetAIStatusVar(AISTATUS_DEAD, AISTATUS_DEAD_VALUE);
    const auto heard = Heard(s);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].event, 458);
    EXPECT_EQ(heard[0].sender, ptr32<BSObject>(dead.GetScriptObject()).word());
    EXPECT_EQ(heard[1].event, 456) << "the impact left is now the most important, and news";
    EXPECT_EQ(s.GetThreatEvaluation()->GetActiveCount(), 1);

    // Threats of a dead source that were never reacted to go without a word.
    host->deliveries.clear();
    s.SetHighLevelState(AI_STATE_IDLE);
    // In idle this gunshot is stored without a reaction. Both threats now held come from `other`,
    // and the impact was reacted to earlier, so its death brings one 458; no 456 follows, as
    // nothing is left to rank.
    MakeNoise(nullptr, &other, CVector3(9, 0, 0), AI_NOISE_GUNSHOT, 1.0f, false, 0);
    other.SetAIStatusVar(AISTATUS_DEAD, AISTATUS_DEAD_VALUE);
    EXPECT_EQ(Events(s), std::vector<uint16_t>{458}) << "the impact was reacted to";
    EXPECT_EQ(s.GetThreatEvaluation()->GetActiveCount(), 0);
}

TEST_F(ThreatTest, FinishingAnInvestigationForgetsTheThreatsReactedTo) {
    CAISoldierObject& s = Soldier(CVector3(0, 0, 0), 1);
    CAIThreatEvaluation& e = *s.GetThreatEvaluation();
    e.AddThreat(CAIThreat(CAIThreat::THREAT_IMPACT, CVector3(1, 0, 0), nullptr, false)); // idle: not reacted
    s.SetHighLevelState(AI_STATE_ALERT);                                                  // reacted now
    e.AddThreat(CAIThreat(CAIThreat::THREAT_MOVEMENT, CVector3(2, 0, 0), nullptr, false)); // below: not
    ASSERT_EQ(e.GetActiveCount(), 2);
    host->deliveries.clear();
    // Drops the impact, which was reacted to, and ranks the rest again. The movement comes to the
    // top, and in alert movement is a weak reaction, hence 456.
    e.FinishedInvestigation();
    EXPECT_EQ(e.GetActiveCount(), 1);
    ASSERT_TRUE(e.HaveThreat());
    EXPECT_EQ(e.GetMostImportant()->threat.m_type, CAIThreat::THREAT_MOVEMENT);
    EXPECT_EQ(Events(s), std::vector<uint16_t>{456}) << "the one left is news";
}

TEST_F(ThreatTest, EachHeardNoiseReachesTheScriptFiveTicksLaterWithItsOwnRecord) {
    CAISoldierObject& s = Soldier(CVector3(0, 0, 0), 1);
    CAISoldierObject& enemy = Soldier(CVector3(50, 0, 0), 2);
    const int blocks = BSEventBlocksInUse();
    MakeNoise(nullptr, &enemy, CVector3(1, 0, 0), AI_NOISE_GUNSHOT, 1.0f, false, 0);
    host->tick(1.0f);
    // Made one tick after the shot and out of earshot of the enemy, 50 away, so the two blocks
    // counted next both belong to `s`.
    MakeNoise(nullptr, nullptr, CVector3(0, 2, 0), AI_NOISE_MOVEMENT, 1.0f, false, 0);
    EXPECT_EQ(BSEventBlocksInUse(), blocks + 2);
    // These bring it to four ticks since the shot and three since the step, so neither event is
    // due; the next four make it eight and seven, and both have arrived.
    for (int i = 0; i < 3; ++i)
        host->tick(1.0f);
    EXPECT_TRUE(Events(s).empty()) << "not before five ticks";
    for (int i = 0; i < 4; ++i)
        host->tick(1.0f);
    const auto heard = Heard(s);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].event, 49);
    EXPECT_EQ(heard[1].event, 48);
    ASSERT_NE(heard[0].data, heard[1].data);
    // The event's data word is the 32-bit address of a CAIThreat. Two different addresses show
    // that the second noise did not reuse the first one's record.
    const auto* shot = reinterpret_cast<const CAIThreat*>(static_cast<uintptr_t>(heard[0].data));
    const auto* step = reinterpret_cast<const CAIThreat*>(static_cast<uintptr_t>(heard[1].data));
    EXPECT_EQ(shot->m_type, CAIThreat::THREAT_ENEMY_GUNSHOT);
    EXPECT_FLOAT_EQ(shot->m_position.x, 1.0f);
    EXPECT_EQ(shot->m_pSource.get(), enemy.GetScriptObject());
    EXPECT_EQ(step->m_type, CAIThreat::THREAT_MOVEMENT);
    EXPECT_FLOAT_EQ(step->m_position.y, 2.0f);
    EXPECT_EQ(BSEventBlocksInUse(), blocks) << "each record goes with its event";
    EXPECT_EQ(NoiseTypeToEvent(49), 49);
    EXPECT_EQ(NoiseTypeToEvent(3), 49);
    EXPECT_EQ(NoiseTypeToEvent(5), 48);
}

} // namespace threat_test
