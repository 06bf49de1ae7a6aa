// Texture-environment stages: what SetHardware sends (GX journal) and when it sends nothing, the
// overbright doubling of the last stage, the reset table, refused slots and counts.

#include "tests/prism/prism_fixture.h"

#include "lib/prism/tevstage.h"

namespace prism_test {
namespace {

using Prism::TevStage;
namespace TevStages = Prism::TevStages;

// Starts each test from a known table that has already been sent. The stage table, the stage count
// and the overbright switches are static, so they outlive a test and have to be put back on both
// sides.
class TevStageTable : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        TevStage::ResetToDefault();
        TevStage::SetPS2StyleOverBright(false, false);
        // Sending the reset table here clears the changed flag, and Take then drops what was
        // journalled; a test sees only what its own changes cause.
        TevStage::SetHardware();
        Take();
    }
    void TearDown() override {
        TevStage::SetPS2StyleOverBright(false, false);
        TevStage::ResetToDefault();
        DeviceTest::TearDown();
    }
    // Runs one SetHardware and answers only its BP register writes; an empty string means the
    // table was taken as unchanged.
    std::string Send() {
        TevStage::SetHardware();
        return Take(GXJ_BP);
    }
};

// The colour inputs zero, texc, rasc, zero make the stage compute texture times raster colour. The
// ksel line is expected twice because the register is written twice with the same content.
TEST_F(TevStageTable, TheDefaultStageIsSentInTheTableOrder) {
    TevStage().Use(0);
    EXPECT_EQ(Send(), "bp numtev 1\n"
                      "bp tev[0].order coord=0 map=0 chan=color0a0\n"
                      "bp tev[0].alphain zero texa rasa zero\n"
                      "bp tev[0].alphaop add bias=zero scale=1 clamp=1 out=prev\n"
                      "bp tev[0].colorin zero texc rasc zero\n"
                      "bp tev[0].colorop add bias=zero scale=1 clamp=1 out=prev\n"
                      "bp tev[0].ksel c=0x0c a=0x00\n"
                      "bp tev[0].ksel c=0x0c a=0x00\n");
}

TEST_F(TevStageTable, ASecondSendWithoutAChangeSendsNothing) {
    TevStage stage;
    stage.SetColourOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, true, GX_TEVPREV);
    stage.Use(0);
    EXPECT_NE(Send(), "");
    EXPECT_EQ(Send(), "");
    // A setter on a stage outside the table still marks the table changed.
    TevStage other;
    other.SetKAlphaSel(GX_TEV_KASEL_1_2);
    // The flag covers the whole table and is raised by the setter itself, without comparing slots,
    // so the next send goes out although "other" was never put into a slot.
    EXPECT_EQ(TevStages::gTevStageDirtyFlag, 1);
    EXPECT_NE(Send(), "");
}

TEST_F(TevStageTable, OverbrightRaisesOnlyTheLastActiveStage) {
    TevStage stage;
    stage.SetColourOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, true, GX_TEVPREV);
    stage.SetAlphaOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
    stage.Use(0);
    stage.Use(1);
    stage.Use(2);
    // Three active stages make slot 2 the last one: its colour scale goes out as 4 instead of 2,
    // while slots 0 and 1 keep 2.
    TevStage::SetNumActiveStages(3);
    TevStage::SetPS2StyleOverBright(true, false);
    const std::string sent = Send();
    EXPECT_EQ(CountOf(sent, "bp tev[0].colorop add bias=zero scale=2 "), 1);
    EXPECT_EQ(CountOf(sent, "bp tev[1].colorop add bias=zero scale=2 "), 1);
    EXPECT_EQ(CountOf(sent, "bp tev[2].colorop add bias=zero scale=4 "), 1);
    // The space after the number matters: it keeps "scale=1 " from matching "scale=1/2".
    EXPECT_EQ(CountOf(sent, "bp tev[2].alphaop add bias=zero scale=1 "), 1) << "alpha overbright is off";

    // x1 becomes x2 with alpha overbright; a last stage of /2 goes out as it is.
    TevStage::SetPS2StyleOverBright(true, true);
    EXPECT_EQ(CountOf(Send(), "bp tev[2].alphaop add bias=zero scale=2 "), 1);
    stage.SetColourOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_DIVIDE_2, true, GX_TEVPREV);
    // Use copies the stage into the slot, so the changed scale reaches the table only through this
    // second call.
    stage.Use(2);
    EXPECT_EQ(CountOf(Send(), "bp tev[2].colorop add bias=zero scale=1/2 "), 1);
}

// The flag records that a switch changed, not whether the result differs from what was last sent.
// Only a call with the values already set leaves it at 0.
TEST_F(TevStageTable, OverbrightOnAndOffAgainStillMarksTheTableChanged) {
    TevStage::SetPS2StyleOverBright(true, true);
    TevStage::SetPS2StyleOverBright(false, false);
    EXPECT_EQ(TevStages::gTevStageDirtyFlag, 1);
    EXPECT_NE(Send(), "");
    TevStage::SetPS2StyleOverBright(false, false);
    EXPECT_EQ(TevStages::gTevStageDirtyFlag, 0) << "no switch changed";
}

TEST_F(TevStageTable, ResetReadsMapIWithCoordinateIAndOutputsWhiteWithTheConstantAlpha) {
    TevStage::ResetToDefault();
    const TevStage& s = TevStages::gTevStages[5];
    EXPECT_EQ(s.mTextureMap, 5);
    EXPECT_EQ(s.mTextureCoordinate, 5);
    // Slot 5 is sent only when at least six stages are active. With its first three inputs zero, a
    // stage passes on the fourth: one for colour, the constant for alpha.
    TevStage::SetNumActiveStages(6);
    const std::string sent = Send();
    EXPECT_EQ(CountOf(sent, "bp tev[5].order coord=5 map=5 chan=color0a0\n"), 1);
    EXPECT_EQ(CountOf(sent, "bp tev[5].colorin zero zero zero one\n"), 1);
    EXPECT_EQ(CountOf(sent, "bp tev[5].alphain zero zero zero konst\n"), 1);
    EXPECT_EQ(CountOf(sent, "bp tev[5].ksel c=0x0c a=0x00\n"), 2) << "constant alpha 1.0";
    EXPECT_EQ(CountOf(sent, "bp tev[0].colorin zero texc rasc zero\n"), 1) << "slot 0 is the default stage";
    EXPECT_EQ(TevStages::gNumActiveStages, 6);
    TevStage::ResetToDefault();
    EXPECT_EQ(TevStages::gNumActiveStages, 1);
}

TEST_F(TevStageTable, SlotsAndCountsOutsideTheTableAreRefused) {
    TevStage stage;
    // Gives the stage a channel that differs from the table's, so that a write landing in slot 15
    // would show in the comparison below.
    stage.SetColourSource(GX_COLOR1A1);
    const TevStage before = TevStages::gTevStages[15];
    StdoutCapture out;
    stage.Use(16);
    TevStage::SetNumActiveStages(0);
    TevStage::SetNumActiveStages(17);
    const std::string text = out.Take();
    EXPECT_EQ(CountOf(text, "no stage slot 16"), 1);
    // The counts 0 and 17 are refused with one message each, and the active count stays at 1.
    EXPECT_EQ(CountOf(text, "1 to 16 stages"), 2);
    EXPECT_EQ(TevStages::gNumActiveStages, 1);
    EXPECT_EQ(TevStages::gTevStages[15].mColourChannel, before.mColourChannel);
    // 16 is the largest count accepted, and each active stage sends one order line.
    TevStage::SetNumActiveStages(16);
    EXPECT_EQ(CountOf(Send(), ".order "), 16);
}

TEST_F(TevStageTable, UsingATableSlotAsItselfCopiesNothing) {
    // Makes sure the flag is 0 first, so that a 1 afterwards could only come from Use.
    TevStage::SetHardware();
    TevStages::gTevStages[3].Use(3);
    EXPECT_EQ(TevStages::gTevStageDirtyFlag, 0);
}

} // namespace
} // namespace prism_test
