// Groups, list boxes and code list boxes.

#include "source/FEEngine/fegroup.h"
#include "source/FEEngine/felistbox.h"
#include "tests/support/fe_builders.h"
#include "tests/support/fe_test_host.h"
#include "tests/support/text_count.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace fe_test;

// Builds small groups and list boxes in memory, drives them through their public members and
// checks the fields they end up with. Most plain list box tests start from Grid, which makes cells
// of 100 x 100, and step the scroll with RunScroll until its flag clears. The code list box tests
// share a fixture whose box reports to a recording host, so that the messages and cell requests
// can be compared with what moved. Wide and Narrow go between char literals and the
// zero-terminated s16 texts that the cells hold.
std::vector<s16> Wide(const char* text) {
    std::vector<s16> w;
    for (; *text; ++text)
        w.push_back(static_cast<s16>(*text));
    w.push_back(0);
    return w;
}

// A null text gives an empty string, so a cell without a text can be compared without a check
// first. Units are cut to char, which loses nothing for the ASCII texts used here.
std::string Narrow(const s16* text) {
    std::string s;
    for (; text && *text; ++text)
        s += static_cast<char>(*text);
    return s;
}

// --- groups ------------------------------------------------------------------------------------

TEST(FEGroupTest, CopiesCloneTheChildrenAndFindChildLooksOneLevelDown) {
    std::unique_ptr<FEGroup> group(MakeObject<FEGroup>(0, "Menu"));
    auto* inner = MakeObject<FEGroup>(0, "Inner");
    inner->children.AddTail(MakeObject<FEImage>(0, "Deep"));
    group->children.AddTail(MakeObject<FEString>(0, "Title"));
    group->children.AddTail(inner);
    // Gives the source a script with one position key, so that the clone has a track whose keys
    // can be examined below.
    AddKey(AddTrack(AddScript(group.get(), "Init", 10), FE_TRACK_POSITION), 0, FEVector3{});

    // The lower-case name finds "Title": names match whatever their case, and the upper-case hash
    // passed further down works as well.
    EXPECT_EQ(group->FindChild("title"), group->children.head);
    EXPECT_EQ(group->FindChild("Inner"), inner);
    EXPECT_EQ(group->FindChild("Deep"), nullptr); // not a direct child
    EXPECT_EQ(group->AsGroup(), group.get());
    EXPECT_EQ(inner->FindChild(FEHashUpper("DEEP"))->AsGroup(), nullptr);

    std::unique_ptr<FEObject> copy(group->Clone(true));
    FEGroup* g = copy->AsGroup();
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->children.count, 2);
    // A different pointer shows that the child was cloned and is not shared between the two
    // groups.
    EXPECT_NE(g->FindChild("Title"), group->FindChild("Title"));
    EXPECT_EQ(g->FindChild("Title")->type, u32{FE_String});
    FEGroup* innerCopy = g->FindChild("Inner")->AsGroup();
    ASSERT_NE(innerCopy, nullptr);
    EXPECT_EQ(innerCopy->FindChild("Deep")->type, u32{FE_Image});
    // The cloned script has its own track, but the track's key list is a reference. The source is
    // declared before the clone, so it is destroyed after it.
    EXPECT_TRUE(static_cast<FEScript*>(g->scripts.head)->tracks[0].deltaKeys.IsReference());

    // With both arguments false the copying constructor leaves the children behind, where
    // Clone(true) above took them along.
    FEGroup bare(*group, false, false);
    EXPECT_EQ(bare.children.count, 0);
}

// --- list boxes --------------------------------------------------------------------------------

// A wrapping or clamped list box of columns x rows cells of 100 x 100.
std::unique_ptr<FEListBox> Grid(u32 columns, u32 rows, bool wrap, float view = 100) {
    std::unique_ptr<FEListBox> box(MakeObject<FEListBox>());
    // The counts come first because they create the arrays that the loops write to. The sizes are
    // then stored directly, so the running positions have to be recalculated afterwards; three
    // columns then start at 0, 100 and 200.
    box->SetNumColumns(columns);
    box->SetNumRows(rows);
    for (u32 i = 0; i < columns; ++i)
        box->columns[i].size = 100;
    for (u32 i = 0; i < rows; ++i)
        box->rows[i].size = 100;
    box->RecalculateCummulative();
    box->SetAutoWrap(wrap);
    // The default view of 100 shows one cell. A larger view matters to clamped boxes, whose scroll
    // has to stop where the view meets the grid's edge.
    box->viewWidth = box->viewHeight = view;
    return box;
}

// Updates in steps of 20 ticks until the scroll completes; the offsets seen on the way.
std::vector<float> RunScroll(FEListBox& box) {
    std::vector<float> seen;
    // The limit of 100 steps makes a scroll that fails to end show up as a failed expectation
    // instead of a hang. Offsets are stored after each update, so the first entry has already left
    // the start; a box at rest gives an empty vector.
    for (int i = 0; i < 100 && (box.flags & FE_LIST_SCROLLING); ++i) {
        box.Update(20);
        seen.push_back(box.offsetX);
    }
    return seen;
}

TEST(FEListBoxTest, ConstructionDefaults) {
    FEListBox box;
    EXPECT_EQ(box.flags, FE_LIST_CLAMPED);
    EXPECT_EQ(box.type, u32{FE_List});
    EXPECT_EQ(box.speedX, 1.0f);
    EXPECT_EQ(box.pulse, 1.0f);
    // The pulse starts at 1 with a negative rate, so it falls first and needs 720 ticks to reach
    // 0.
    EXPECT_FLOAT_EQ(box.pulseRate, -1.0f / 720);
}

TEST(FEListBoxTest, WrappingPastTheLastColumnTravelsOnAndResets) {
    auto box = Grid(3, 1, true);
    box->currentColumn = 2;
    // Places the box at rest on the last column, which starts at 2 * 100 = 200. Offset and target
    // are equal, so there is no travel left over from before.
    box->offsetX = box->targetX = 200;
    box->ScrollSelection(1, 0);
    EXPECT_EQ(box->currentColumn, 0u);
    // Column 0 is reached by going on to the right: 300 is the width of the grid, the place where
    // column 0 comes round again.
    EXPECT_FLOAT_EQ(box->targetX, 300);
    EXPECT_TRUE(box->flags & FE_LIST_WRAPPED_COLUMNS);
    EXPECT_TRUE(box->flags & FE_LIST_SCROLLING_X);
    const auto seen = RunScroll(*box);
    ASSERT_FALSE(seen.empty());
    // A first offset above 200 tells travel to the right from a run back to 0 across the whole
    // grid.
    EXPECT_GT(seen.front(), 200.0f);
    // On arrival at 300 the offset and the target both drop by the grid's width to 0, so offsets
    // do not grow with each trip round.
    EXPECT_EQ(box->offsetX, 0.0f);
    EXPECT_EQ(box->targetX, 0.0f);
    EXPECT_FALSE(box->flags & (FE_LIST_WRAPPED_COLUMNS | FE_LIST_SCROLLING | FE_LIST_SCROLLING_X));
}

TEST(FEListBoxTest, WrappingBeforeTheFirstColumnJumpsPastTheEndAndTravelsBack) {
    auto box = Grid(3, 1, true);
    box->ScrollSelection(-1, 0);
    EXPECT_EQ(box->currentColumn, 2u);
    // The offset jumps from 0 to 300, which shows the same column in a wrapping grid. The way to
    // column 2 at 200 is then one cell to the left and not two to the right.
    EXPECT_FLOAT_EQ(box->offsetX, 300);
    EXPECT_FLOAT_EQ(box->targetX, 200);
    const auto seen = RunScroll(*box);
    // At least two samples are needed to show that the box moved in steps and did not land on 200
    // at once.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_LT(seen.front(), 300.0f);
    EXPECT_FLOAT_EQ(box->offsetX, 200);
    EXPECT_TRUE(box->flags & FE_LIST_WRAPPED_COLUMNS); // not back at column 0
}

TEST(FEListBoxTest, ClampedScrollsStopAtTheEdges) {
    auto box = Grid(3, 1, false, 250);
    box->currentColumn = 1;
    box->ScrollSelection(1, 0);
    EXPECT_EQ(box->currentColumn, 2u);
    EXPECT_FLOAT_EQ(box->targetX, 50); // 200 - (250 - 100): the view ends at the grid's edge
    // A request along an axis that is still scrolling is ignored, so each scroll has to be
    // finished before the next one is made.
    box->CompleteScroll();
    box->ScrollSelection(5, 0);
    EXPECT_EQ(box->currentColumn, 2u);
    box->CompleteScroll();
    // The column is unsigned: 2 - 9 without a clamp would become a huge index instead of stopping
    // at 0.
    box->ScrollSelection(-9, 0);
    EXPECT_EQ(box->currentColumn, 0u);
    EXPECT_FALSE(box->flags & FE_LIST_WRAPPED_COLUMNS);
}

TEST(FEListBoxTest, AVerticalRequestDuringAHorizontalScrollIsTaken) {
    auto box = Grid(3, 3, false, 100);
    box->ScrollSelection(1, 0);
    ASSERT_TRUE(box->flags & FE_LIST_SCROLLING_X);
    box->ScrollSelection(1, 1); // the horizontal part is ignored
    EXPECT_EQ(box->currentColumn, 1u);
    EXPECT_EQ(box->currentRow, 1u);
    EXPECT_FLOAT_EQ(box->targetY, 100);
    // No update has run yet, so the box still stands at (0, 0). The way to (100, 100) has equal
    // parts on both axes, which shows that the direction was worked out again for the new target.
    EXPECT_NEAR(box->directionX, box->directionY, 1e-6f); // on the diagonal toward (100, 100)
    box->ScrollSelection(0, 1); // both axes scroll: ignored
    EXPECT_EQ(box->currentRow, 1u);
    RunScroll(*box);
    EXPECT_FLOAT_EQ(box->offsetY, 100);
}

TEST(FEListBoxTest, ResizedGridsKeepTheirCells) {
    FEListBox box;
    box.SetNumColumns(2);
    box.SetNumRows(2);
    const char* names[] = {"a", "b", "c", "d"};
    for (const char* name : names) {
        box.SetCellType(FE_CELL_STRING);
        // The vector is a temporary that dies at the end of this statement, so the cell has to
        // copy the text for the later reads to hold.
        box.SetCellString(Wide(name).data());
        // The cursor goes along the columns and then down a row: a is at (0, 0), b at (1, 0), c at
        // (0, 1) and d at (1, 1). The fourth step returns to the start.
        box.IncrementCellByColumn();
    }
    EXPECT_EQ(box.currentColumn, 0u); // wrapped back to the first cell
    EXPECT_EQ(box.currentRow, 0u);
    // Cells have to be carried over by column and row. Counted row by row, d would be cell 1 * 2 +
    // 1 = 3 before and 1 * 3 + 1 = 4 after, so a plain copy of the old block would misplace it.
    box.SetNumColumns(3);
    EXPECT_EQ(Narrow(box.GetPCellData(1, 1)->text), "d");
    EXPECT_EQ(box.GetPCellData(2, 0)->type, u32{FE_CELL_EMPTY});
    EXPECT_EQ(box.GetPCellData(2, 0)->color, 0xFFFFFFFFu);
    EXPECT_EQ(box.GetPCellData(2, 0)->corners[2], 1.0f);
    box.SetNumRows(1); // the second row's texts go
    EXPECT_EQ(Narrow(box.GetPCellData(1, 0)->text), "b");
    EXPECT_EQ(box.GetPCellData(0, 1), nullptr);
    // The cell setters work on the cell under the cursor, so moving it by hand selects b.
    box.currentColumn = 1;
    box.SetCellType(FE_CELL_IMAGE); // leaving string frees the text
    EXPECT_EQ(box.GetPCellData(1, 0)->text, nullptr);
    box.SetNumColumns(0);
    EXPECT_EQ(box.cells, nullptr);
    EXPECT_EQ(box.columns, nullptr);
}

TEST(FEListBoxTest, GridsThatDoNotFitLeaveTheBoxEmpty) {
    FEListBox box;
    box.SetNumColumns(4);
    box.SetNumRows(2);
    DebugCapture debug;
    // 4 columns times 2^30 rows is 2^32, which becomes 0 in 32-bit arithmetic, so the product has
    // to be checked in a wider type or before multiplying.
    box.SetNumRows(0x40000000); // 2^32 cells
    // The refusal also gives up the former 4 x 2 grid. Both counts go to 0 together with the
    // cells, so that index checks agree with the null pointer.
    EXPECT_EQ(box.numColumns, 0u);
    EXPECT_EQ(box.numRows, 0u);
    EXPECT_EQ(box.cells, nullptr);
    EXPECT_EQ(console_test::CountOf(DebugCapture::Text(), "refused"), 1u);
    // Cursor and cell operations on an empty grid do nothing.
    box.IncrementCellByColumn();
    box.SetCellType(FE_CELL_STRING);
    box.SetCellString(Wide("x").data());
    box.ScrollSelection(1, 1);
    EXPECT_EQ(box.GetPCellData(0, 0), nullptr);
}

TEST(FEListBoxTest, ThePulseBouncesEvery720Ticks) {
    FEListBox box;
    // Updates of 20 ticks until the pulse turns: it then stands at the bound it crossed.
    const auto until_turn = [&] {
        // The sign of the rate is the direction of the pulse, and the loop ends on the update that
        // flips it.
        const bool falling = box.pulseRate < 0;
        int updates = 0;
        while ((box.pulseRate < 0) == falling && updates < 100) {
            box.Update(20);
            ++updates;
        }
        return updates;
    };
    // 720 ticks in steps of 20 are 36 updates. One more or less is allowed because the pulse is
    // summed in floats and may fall just short of the bound.
    EXPECT_NEAR(until_turn(), 36, 1);
    EXPECT_EQ(box.pulse, 0.0f);
    EXPECT_NEAR(until_turn(), 36, 1);
    EXPECT_EQ(box.pulse, 1.0f);
    EXPECT_LT(box.pulseRate, 0.0f);
}

TEST(FEListBoxTest, AClonedListBoxKeepsItsGrid) {
    auto box = Grid(2, 2, true, 150);
    box->SetCellType(FE_CELL_STRING);
    box->SetCellString(Wide("first").data());
    box->columns[1].extra = 77;
    box->speedX = 3;
    // Leaves a scroll unfinished, so the clone has to take over flags and a target that differ
    // from those of a box at rest.
    box->ScrollSelection(1, 0);
    std::unique_ptr<FEObject> copy(box->Clone(true));
    FEListBox* c = copy->AsListBox();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->numColumns, 2u);
    EXPECT_EQ(c->numRows, 2u);
    EXPECT_EQ(c->columns[1].extra, 77u);
    EXPECT_EQ(c->flags, box->flags);
    EXPECT_EQ(c->speedX, 3.0f);
    EXPECT_EQ(c->targetX, box->targetX);
    EXPECT_EQ(c->viewWidth, 150.0f);
    EXPECT_NE(c->GetPCellData(0, 0)->text, box->GetPCellData(0, 0)->text);
    // With the source gone, the text can be read only if the clone owns its buffer.
    box.reset();
    EXPECT_EQ(Narrow(c->GetPCellData(0, 0)->text), "first");
    EXPECT_EQ(c->AsCodeListBox(), nullptr);
}

// --- code list boxes ---------------------------------------------------------------------------

const u32 kAtMin = FEHashUpper("CLB AT MIN");
// The box names the end it hit by a hash, so the tests compare hashes of the upper-case message
// names.
const u32 kAtMax = FEHashUpper("CLB AT MAX");

// Joins a code list box to a host that records what it is told. The host is declared before the
// box and is therefore destroyed after it, which keeps the box's pointer to it valid.
class FECodeListBoxTest : public testing::Test {
protected:
    // A box with a window of columns x rows over totals, with a string pool.
    void SetUpBox(u32 flags, u32 columns, u32 rows, u32 totalColumns, u32 totalRows) {
        box.flags = flags;
        box.game = &host;
        box.Initialize(columns, rows);
        // One string of 16 units for each window cell, so a test that gives every cell a text uses
        // up the pool.
        box.AllocateStrings(columns * rows, 16);
        // The totals come after Initialize, which sets them itself: a later test builds a window
        // of three rows and finds a total of three.
        box.SetTotalNumColumns(totalColumns);
        box.SetTotalNumRows(totalRows);
    }
    std::vector<u32> Notes() const {
        std::vector<u32> all;
        for (const auto& n : host.notifications)
            all.push_back(n.message);
        return all;
    }
    RecordingHost host;
    FECodeListBox box;
};

TEST_F(FECodeListBoxTest, ConstructionDefaults) {
    EXPECT_EQ(box.flags, FE_CLB_BOUNDED);
    EXPECT_EQ(box.type, u32{FE_CodeList});
    EXPECT_EQ(box.updateCallback, FECodeListBox::mpDefaultCallback);
    EXPECT_EQ(box.selectColor, FEColor(255, 255, 255, 255));
}

TEST_F(FECodeListBoxTest, ABoundedBoxRefusesToMovePastItsEnds) {
    SetUpBox(FE_CLB_BOUNDED, 1, 4, 1, 10);
    box.selectedRow = 9;
    // Rows 6 to 9 fill the window of four, so neither the selection nor the window has anywhere to
    // go.
    box.firstRow = 6;
    box.ScrollSelection(0, 1);
    EXPECT_EQ(Notes(), std::vector<u32>{kAtMax});
    EXPECT_EQ(host.notifications[0].from, &box);
    EXPECT_EQ(host.notifications[0].controlMask, 255u);
    EXPECT_EQ(host.notifications[0].package, nullptr);
    EXPECT_EQ(box.selectedRow, 9u);
    EXPECT_EQ(box.firstRow, 6u);
    EXPECT_TRUE(host.cellRequests.empty());

    box.selectedRow = 0;
    box.ScrollSelection(0, -1);
    // The earlier message is still recorded, so the last one is looked at.
    EXPECT_EQ(Notes().back(), kAtMin);
}

TEST_F(FECodeListBoxTest, AnUnboundedBoxWrapsAndRefills) {
    SetUpBox(0, 2, 4, 2, 10);
    box.selectedRow = 9;
    box.firstRow = 6; // showing 6, 7, 8, 9
    box.ScrollSelection(0, 1);
    EXPECT_TRUE(host.notifications.empty());
    EXPECT_EQ(box.selectedRow, 0u);
    // The selection goes from 9 round to 0, and the window moves by one line to show 7, 8, 9 and
    // 0.
    EXPECT_EQ(box.firstRow, 7u);
    using Cell = std::pair<unsigned long, unsigned long>;
    EXPECT_EQ(host.cellRequests, (std::vector<Cell>{{0, 0}, {1, 0}})); // the new last row, row 0
    // Row 0 is shown in window line (0 - 7) modulo 10 = 3.
    EXPECT_EQ(box.GetRealRow(0), 3);
}

TEST_F(FECodeListBoxTest, MovingPastTheWindowShiftsTheCellsAndAsksForTheNewLine) {
    SetUpBox(0, 3, 4, 3, 20);
    // Each window row holds a text naming it; the last row is coloured.
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 3; ++c) {
            FEListBoxCell* cell = box.GetCell(c, r);
            cell->type = FE_CELL_STRING;
            cell->text = box.AllocateString();
            cell->text[0] = static_cast<s16>('0' + r);
            if (r == 3) cell->color = 0xFF00FF00;
        }
    // The last visible row is selected, so the next step down has to move the window.
    box.selectedRow = 3;
    box.ScrollSelection(0, 1);
    EXPECT_EQ(box.firstRow, 1u);
    EXPECT_EQ(box.selectedRow, 4u);
    using Cell = std::pair<unsigned long, unsigned long>;
    EXPECT_EQ(host.cellRequests, (std::vector<Cell>{{0, 4}, {1, 4}, {2, 4}}));
    EXPECT_EQ(Narrow(box.GetCell(0, 0)->text), "1");
    EXPECT_EQ(box.GetCell(0, 2)->color, 0xFF00FF00u);
    // The new line keeps its other values and reuses the buffers of the row that fell out.
    EXPECT_EQ(box.GetCell(0, 3)->color, 0xFF00FF00u);
    // All 3 * 4 = 12 strings are in use, so the new line could not get fresh ones. The buffers go
    // round with the shift, and the old "0" stays because this host records the request without
    // filling the cell.
    EXPECT_EQ(Narrow(box.GetCell(0, 3)->text), "0");
    EXPECT_EQ(box.GetRealRow(4), 3);
    EXPECT_EQ(box.stringsInUse, 12u);

    // Inside the window the selection moves alone.
    host.cellRequests.clear();
    // The selection goes from 4 to 3 while the window shows 1 to 4, so there is nothing to fetch.
    box.ScrollSelection(0, -1);
    EXPECT_EQ(box.firstRow, 1u);
    EXPECT_TRUE(host.cellRequests.empty());
}

TEST_F(FECodeListBoxTest, WindowAndCentredModes) {
    SetUpBox(FE_CLB_CENTRED, 1, 5, 1, 20);
    box.selectedRow = 7;
    // The total does not change. Setting it again makes the box place its window around the
    // selection set by hand: 7 - 5 / 2 = 5.
    box.SetTotalNumRows(20);
    EXPECT_EQ(box.firstRow, 5u);
    box.ScrollSelection(0, -1);
    EXPECT_EQ(box.firstRow, 4u);
    EXPECT_EQ(box.selectedRow, 6u);

    // Window mode with no more lines than the window: both ends at once.
    FECodeListBox small;
    small.game = &host;
    small.flags = FE_CLB_WINDOW;
    small.Initialize(1, 4);
    small.SetTotalNumRows(3);
    // Three rows fit into four lines, so this one request meets both ends and reports the first
    // end before the last. The exact list also shows that the centred scroll above sent no
    // message.
    small.ScrollSelection(0, 1);
    EXPECT_EQ(Notes(), (std::vector<u32>{kAtMin, kAtMax}));

    // Bounded window mode: the selection is the window's first line.
    host.notifications.clear();
    FECodeListBox window;
    window.game = &host;
    window.flags = FE_CLB_BOUNDED | FE_CLB_WINDOW;
    window.Initialize(1, 3);
    window.SetTotalNumRows(10);
    window.ScrollSelection(0, 1);
    // The window and the selection move together, although row 1 was already visible and in the
    // plain mode the selection would have moved alone.
    EXPECT_EQ(window.firstRow, 1u);
    EXPECT_EQ(window.selectedRow, 1u);
}

TEST_F(FECodeListBoxTest, CallbacksAndThePulse) {
    SetUpBox(0, 2, 2, 3, 3);
    struct Fill {
        std::vector<std::pair<unsigned long, unsigned long>> asked;
    } fill;
    box.userData = &fill;
    // The callback captures nothing, so the place to record the calls reaches it through userData.
    box.fillCallback = [](void* user, FECodeListBox*, unsigned long c, unsigned long r) {
        static_cast<Fill*>(user)->asked.emplace_back(c, r);
    };
    box.firstColumn = 2; // columns 2 then 0
    box.FillAllCells();
    using Cell = std::pair<unsigned long, unsigned long>;
    // The window is filled row by row, and its second column is (2 + 1) modulo 3 = 0. With a
    // callback set, the host is not asked.
    EXPECT_EQ(fill.asked, (std::vector<Cell>{{2, 0}, {0, 0}, {2, 1}, {0, 1}}));
    EXPECT_TRUE(host.cellRequests.empty());

    box.pulse = 0.5f;
    // An update of no ticks leaves the pulse alone but still works out the colour: 0.5 * 255 =
    // 127.5, which becomes 127.
    box.Update(0);
    EXPECT_EQ(box.selectColor.a, 127); // truncated
    // 18 updates of 20 ticks are 360 ticks, half of 720, and take the pulse from 0.5 down to 0.
    for (int i = 0; i < 18; ++i)
        box.Update(20);
    EXPECT_NEAR(box.pulse, 0.0f, 1e-4f);
}

TEST_F(FECodeListBoxTest, StringPoolsCutMovedTexts) {
    SetUpBox(0, 2, 1, 2, 1);
    box.GetCell(0, 0)->text = box.AllocateString();
    CopyString(box.GetCell(0, 0)->text, Wide("abcdefgh").data());
    // A text in use moves to the new pool. Strings of 4 units hold 3 characters and the
    // terminator, so "abcdefgh" is cut to "abc".
    box.AllocateStrings(2, 4);
    EXPECT_EQ(Narrow(box.GetCell(0, 0)->text), "abc");
    EXPECT_EQ(box.stringsInUse, 1u);
    // The moved text took one of the two strings, so one more can be had and the next request
    // gives null.
    EXPECT_NE(box.AllocateString(), nullptr);
    EXPECT_EQ(box.AllocateString(), nullptr); // the pool is used up
    s16 foreign[4] = {};
    box.DeallocateString(foreign); // not the pool's: ignored
    EXPECT_EQ(box.stringsInUse, 2u);

    DebugCapture debug;
    box.AllocateStrings(0x10000, 0x10000); // 2^33 bytes: no pool, no texts
    EXPECT_EQ(box.stringCount, 0u);
    // The old pool is gone after the refusal, so a cell that kept its pointer would refer to freed
    // memory.
    EXPECT_EQ(box.GetCell(0, 0)->text, nullptr);
    EXPECT_NE(DebugCapture::Text().find("refused"), std::string::npos);
}

TEST_F(FECodeListBoxTest, ReInitializingKeepsOverlappingCellsAndEmptyWindowsGiveMinusOne) {
    SetUpBox(0, 2, 2, 2, 2);
    box.GetCell(1, 1)->text = box.AllocateString();
    box.GetCell(0, 0)->color = 0x12345678;
    // Going from 2 x 2 to 1 x 3 leaves (0, 0) in both windows and drops (1, 1), whose string has
    // to return to the pool or it would stay counted as used.
    box.Initialize(1, 3);
    EXPECT_EQ(box.GetCell(0, 0)->color, 0x12345678u);
    EXPECT_EQ(box.stringsInUse, 0u); // the dropped cell's string went back
    EXPECT_EQ(box.totalRows, 3u);

    box.Initialize(0, 0);
    // A window without lines shows no column, and -1 says so for whichever logical line is asked
    // about.
    EXPECT_EQ(box.GetRealColumn(3), -1);
    EXPECT_EQ(box.GetRealRow(0), -1);
    box.FillAllCells();
    box.ScrollSelection(1, 1);
    EXPECT_TRUE(host.cellRequests.empty());

    DebugCapture debug;
    // 2^16 * 2^16 is 2^32 cells, again a product that 32 bits would turn into 0.
    box.Initialize(0x10000, 0x10000);
    EXPECT_EQ(box.cells, nullptr);
    EXPECT_EQ(box.visibleColumns, 0u);
    EXPECT_NE(DebugCapture::Text().find("refused"), std::string::npos);
}

TEST_F(FECodeListBoxTest, CellPropertiesReachTheWindowCellsShowingTheRectangle) {
    SetUpBox(0, 2, 2, 4, 4);
    box.firstColumn = 1;
    box.firstRow = 3; // columns 1, 2 and rows 3, 0
    // Of the logical columns 2 to 4 the window shows 2, in its second column, and logical row 0 is
    // in its second row. The neighbours checked below must keep their white.
    box.SetCellColor(2, 0, 0xFF0000FF, 3, 1); // logical (2..4, 0): window (1, 1) only
    EXPECT_EQ(box.GetCell(1, 1)->color, 0xFF0000FFu);
    EXPECT_EQ(box.GetCell(0, 1)->color, 0xFFFFFFFFu);
    EXPECT_EQ(box.GetCell(1, 0)->color, 0xFFFFFFFFu);
    // A rectangle larger than the totals is accepted and covers every cell in the window.
    box.SetCellJustification(0, 0, 2, 100, 100);
    box.SetCellScale(0, 0, FEPoint{2, 3}, 100, 100);
    for (u32 r = 0; r < 2; ++r)
        for (u32 c = 0; c < 2; ++c) {
            EXPECT_EQ(box.GetCell(c, r)->justification, 2u);
            EXPECT_EQ(box.GetCell(c, r)->scale, (FEPoint{2, 3}));
        }
}

TEST_F(FECodeListBoxTest, ACopyHasItsOwnPoolAndCells) {
    SetUpBox(FE_CLB_CENTRED, 2, 1, 5, 1);
    box.GetCell(1, 0)->type = FE_CELL_STRING;
    box.GetCell(1, 0)->text = box.AllocateString();
    CopyString(box.GetCell(1, 0)->text, Wide("hi").data());
    box.layout[1] = 9;
    std::unique_ptr<FEObject> copy(box.Clone(false));
    FECodeListBox* c = copy->AsCodeListBox();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->flags, box.flags);
    EXPECT_EQ(c->layout[1], 9u);
    EXPECT_EQ(c->totalColumns, 5u);
    EXPECT_EQ(c->game, &host);
    EXPECT_EQ(Narrow(c->GetCell(1, 0)->text), "hi");
    // The copy points to the same host but has to hold its texts in its own pool, where one string
    // is then in use.
    EXPECT_NE(c->GetCell(1, 0)->text, box.GetCell(1, 0)->text);
    EXPECT_EQ(c->stringsInUse, 1u);
}

} // namespace
