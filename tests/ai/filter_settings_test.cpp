// The placed object's settings an AI filter reads into its AI object, and the AI clock.
#include "source/ai_core/aifilter.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"
#include "tests/support/ai_doubles.h"
#include "tests/support/flex_trigger.h"

#include <gtest/gtest.h>

namespace filter_settings_test {

using shooter_test::FakeAIObject;

// Each case writes the settings into a trigger, hangs it on a script object and lets
// ReadOneTimeVars carry them into the parameters of a fake AI object. Reaction and tracking use
// only the low byte of their field, while accuracy is compared as a whole number, and a value
// outside the known choices leaves the default.
TEST(FilterSettings, ThePlacedObjectsTuningReadsItsLowBytes) {
    const CAIObjectParameters defaults;
    // The reaction delay is a tenth of a second per step, with 0 giving 0.1: 300 has the low byte
    // 44 and so gives 4.4. Tracking 257 counts as 1 and gives 0.66, but accuracy 257 is no known
    // level and keeps the defaults. The angles for levels 0, 1 and 2 are 3, 2 and 1 degrees in
    // radians.
    const struct {
        int reaction, tracking, accuracy;
        float reactionDelay, trackingDelay, angle, factor;
    } cases[] = {
        {0, 0, 0, 0.1f, 0.2f, 0.0523599f, 2.5f},
        {7, 1, 1, 0.7f, 0.66f, 0.0349066f, 1.8f},
        {300, 2, 2, 4.4f, 0.99f, 0.0174533f, 0.666f}, // 300: low byte 44
        {3, 3, 5, 0.3f, defaults.trackingDelay, defaults.accuracyAngle, defaults.accuracyFactor},
        {256 + 3, 256 + 1, 256 + 1, 0.3f, 0.66f, defaults.accuracyAngle, defaults.accuracyFactor}, // accuracy is whole
    };
    for (const auto& c : cases) {
        TriggerObject trigger{};
        shooter_test::FlexTrigger fields(trigger);
        fields.SetInt("ReactionDelay", c.reaction).SetInt("TrackingDelay", c.tracking).SetInt("Accuracy", c.accuracy);
        // Values with bits above the part that is kept: 0x102 must come out as team 2, and 0x12345
        // as id 0x2345.
        fields.SetInt("Team", 0x102).SetInt("ID", 0x12345).SetInt("HitPoints", 80);
        BSObject script{};
        script.m_pTriggerObject = &trigger;
        FakeAIObject ai;
        CAIFilterObject::ReadOneTimeVars(ai, &script, CAIFilterObject::kKindSoldier, true);
        const CAIObjectParameters& p = *ai.GetParameters();
        EXPECT_FLOAT_EQ(p.reactionDelay, c.reactionDelay) << c.reaction;
        EXPECT_FLOAT_EQ(p.trackingDelay, c.trackingDelay) << c.tracking;
        EXPECT_FLOAT_EQ(p.accuracyAngle, c.angle) << c.accuracy;
        EXPECT_FLOAT_EQ(p.accuracyFactor, c.factor) << c.accuracy;
        // The level is stored as written, even for 5 and 257, where the angle and the factor stay
        // at their defaults.
        EXPECT_EQ(ai.GetTargeting()->m_iAccuracyLevel, c.accuracy);
        EXPECT_EQ(ai.GetTeam(), 2) << "the team's low byte";
        EXPECT_EQ(ai.GetAIStatusVar(AISTATUS_TEAM), 2);
        EXPECT_EQ(ai.GetAIStatusVar(AISTATUS_KIND), 4);
        EXPECT_EQ(ai.m_id, 0x2345) << "the id's low 16 bits";
        EXPECT_FLOAT_EQ(ai.m_hitPoints, 80.0f);
        EXPECT_FLOAT_EQ(ai.m_maxHitPoints, 80.0f);

        // The player's filter reads the team and its kind, not the tuning.
        FakeAIObject player;
        // The same script as for the soldier, so its tuning is there to be picked up; the delay
        // must still equal the default exactly.
        CAIFilterObject::ReadOneTimeVars(player, &script, CAIFilterObject::kKindPlayer, false);
        EXPECT_EQ(player.GetParameters()->reactionDelay, defaults.reactionDelay);
        EXPECT_EQ(player.GetTeam(), 2);
        EXPECT_EQ(player.GetAIStatusVar(AISTATUS_KIND), 5);
    }
    // A class whose hit points are a float (the player's) gives their value, not the float's bits:
    // full health, not none.
    {
        TriggerObject trigger{};
        shooter_test::FlexTrigger fields(trigger);
        // The bits of 100.0f taken as an integer would be 1120403456, so the type of the field has
        // to be respected when it is read.
        fields.SetFloat("HitPoints", 100.0f);
        BSObject script{};
        script.m_pTriggerObject = &trigger;
        FakeAIObject player;
        CAIFilterObject::ReadOneTimeVars(player, &script, CAIFilterObject::kKindPlayer, false);
        EXPECT_FLOAT_EQ(player.m_maxHitPoints, 100.0f);
        EXPECT_EQ(player.ComputeHealth(), AISTATUS_MAX_VALUE);
    }
    // Without a placed object the defaults stay.
    FakeAIObject bare;
    // A null script is allowed. The kind comes from the argument, so it is set even then.
    CAIFilterObject::ReadOneTimeVars(bare, nullptr, CAIFilterObject::kKindTank, true);
    EXPECT_EQ(bare.GetParameters()->reactionDelay, defaults.reactionDelay);
    EXPECT_EQ(bare.GetAIStatusVar(AISTATUS_KIND), 7);
}

// The clock adds up ticks: four steps of 15 make 60, which is one second, and 60 more make two. A
// fresh filter is used so that the count starts at zero.
TEST(FilterSettings, SixtyTicksAreOneSecondOfAIClock) {
    CAIFilterGlobal filter;
    for (int i = 0; i < 4; ++i)
        filter.UpdateFromGlobals(15.0f);
    EXPECT_NEAR(filter.m_seconds, 1.0f, 1e-6f);
    filter.UpdateFromGlobals(60.0f);
    EXPECT_NEAR(filter.m_seconds, 2.0f, 1e-6f) << "never reset";
}

} // namespace filter_settings_test
