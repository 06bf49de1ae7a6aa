// The game-side list box over a writer-built grid of row and field objects, with fake font metrics
// (ten units a character): adding and removing rows, the cursor and scrolling with their sounds,
// the row scripts and the texts fitted to their columns.
#include "tests/shell/profile_fixture.h"

#include "source/shell/listbox.h"

namespace shell_test {
namespace {

constexpr const char* kList = "List.fng";

// Ignores the string object, so every width in these tests is strlen times ten: "WWWWWW" measures
// 60, "..." measures 30.
float TenPerCharacter(FEString*, const char* text) {
    return 10.0f * static_cast<float>(std::strlen(text));
}

// Three screen rows of two columns, authored 6 and 2 characters wide ("...": 3).
std::vector<u8> ListPackage() {
    namespace fng = tools::fng;
    fng::Package p;
    p.name = p.fileName = kList;
    // Each object carries the same three named scripts, so a test can tell from the name of the
    // running one how Update treated that row or field.
    auto scripts = [](fng::Object& o) {
        for (const char* s : {"Idle", "Highlight", "Hide"}) {
            fng::Script script;
            script.name = s;
            o.scripts.push_back(script);
        }
    };
    // One counter runs through rows and fields alike, so the nine objects get the guids 1 to 9 and
    // none is shared.
    u32 guid = 1;
    char name[32];
    for (int r = 0; r < 3; ++r) {
        std::snprintf(name, sizeof name, "LISTBOX_ROW_%d", r);
        fng::Object row = Placed(FE_SimpleImage, name, guid++, {0, 0, 1}, {1, 1, 1}, FEColor(255, 255, 255, 255));
        scripts(row);
        p.objects.push_back(row);
        for (int c = 0; c < 2; ++c) {
            std::snprintf(name, sizeof name, "LISTBOX_FIELD_%d_%d", r, c);
            fng::Object field = LabelledString(name, guid++, "NONE", c == 0 ? u"WWWWWW" : u"WW");
            scripts(field);
            p.objects.push_back(field);
        }
    }
    return fng::write(p);
}

// The default mask has every bit set, which shows all columns; bit 0 stands for column 0, bit 1
// for column 1.
ListBox::Row* NewRow(std::vector<std::string> fields, long id, unsigned mask = ~0u) {
    auto* row = new ListBox::Row;
    row->fields = std::move(fields);
    row->id = id;
    row->visibleMask = mask;
    return row;
}

// Runs a ListBox against the live shell engine with ListPackage on screen. Tests change the rows
// through the box, call Update to bring the screen objects in line, then read back scripts and
// texts by object name.
class ListBoxTest : public ProfileFixture {
protected:
    void SetUp() override {
        ProfileFixture::SetUp();
        Archive({{kList, ListPackage()}});
        // Replaced before the box exists, so no width can come from the real shell font.
        ListBox::s_measure = &TenPerCharacter;
        Start(kList);
        Step(2);
        ASSERT_NE(Active(kList), nullptr) << Reports();
        box = std::make_unique<ListBox>(g_Shell.GetEngine());
    }
    void TearDown() override {
        // The box goes first because it was built on the shell's engine, which the base fixture
        // may take down. The measure function is static and would otherwise carry over into later
        // tests.
        box.reset();
        ListBox::s_measure = &ListBox::MeasureWithShellFont;
        ProfileFixture::TearDown();
    }
    // Ids equal the row indexes, and the first fields "R0", "R1" and so on differ because AddRow
    // refuses repeats. A failed ASSERT leaves only this helper, not the calling test.
    void Fill(int n) {
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(box->AddRow(NewRow({"R" + std::to_string(i), "x"}, i)), 1);
    }
    std::string Row(int r) {
        return Script(kList, ("LISTBOX_ROW_" + std::to_string(r)).c_str());
    }
    std::string Field(int r, int c) {
        return Text(kList, ("LISTBOX_FIELD_" + std::to_string(r) + "_" + std::to_string(c)).c_str());
    }
    std::unique_ptr<ListBox> box;
};

TEST_F(ListBoxTest, MeasuresTheGridFromTheAuthoredTextsOnce) {
    EXPECT_EQ(box->GetNumScreenRows(), 3);
    EXPECT_EQ(box->GetRowFieldWidth(0), 60);
    EXPECT_EQ(box->GetRowFieldWidth(1), 20);
    EXPECT_EQ(box->GetRowFieldWidth(2), 0) << "no such column";
    // The authored texts are replaced by Update; the widths stay as measured.
    box->AddRow(NewRow({"A", "B"}, 1));
    // Column 0 now shows "A", which would measure 10; a width still at 60 proves that the grid is
    // not measured again.
    box->Update();
    EXPECT_EQ(box->GetRowFieldWidth(0), 60);
}

TEST_F(ListBoxTest, ADuplicateFirstFieldIsRefused) {
    EXPECT_EQ(box->AddRow(NewRow({"SAME", "1"}, 1)), 1);
    // Only the first field is compared: "1" and "2" differ, yet the row is refused.
    EXPECT_EQ(box->AddRow(NewRow({"SAME", "2"}, 2)), 0);
    EXPECT_EQ(box->AddRow(NewRow({}, 3)), 1);
    EXPECT_EQ(box->AddRow(NewRow({""}, 4)), 0) << "no fields counts as the empty text";
    EXPECT_EQ(box->GetNumRows(), 2);
    EXPECT_EQ(box->GetRowByIndex(0)->fields[1], "1");
    EXPECT_EQ(box->AddRow(nullptr), 0);
}

TEST_F(ListBoxTest, TextsAreFittedToTheirColumnsAndRowsGetTheirScripts) {
    // Column 0 fits 6 characters, column 1 only 2: narrower than "..." itself.
    box->AddRow(NewRow({"SHORT", "AB"}, 1));
    // "TOOLONGNAME" needs 110 of 60 units. "TOOL..." would still take 70, while "TOO..." takes
    // exactly 60, so a text as wide as its column fits.
    box->AddRow(NewRow({"TOOLONGNAME", "ABCD"}, 2));
    box->AddRow(NewRow({"HIDDEN", "X"}, 3, 0x1));
    // m_selected counts screen rows, not list rows; the two agree here because the list is not
    // scrolled.
    box->m_selected = 1;
    box->Update();
    EXPECT_EQ(Field(0, 0), "SHORT");
    EXPECT_EQ(Field(0, 1), "AB");
    EXPECT_EQ(Field(1, 0), "TOO...");
    EXPECT_EQ(Field(1, 1), "...") << "the shortening stops at the empty prefix";
    EXPECT_EQ(Script(kList, "LISTBOX_FIELD_2_1"), "Hide") << "masked out";
    EXPECT_EQ(Row(0), "Idle");
    EXPECT_EQ(Row(1), "Highlight");
    EXPECT_EQ(Row(2), "Idle");

    // Two rows remain for three screen rows, so the last screen row has nothing to show and must
    // run "Hide".
    auto gone = box->RemoveRow(box->GetRowByIndex(2));
    ASSERT_NE(gone, nullptr);
    box->Update();
    EXPECT_EQ(Row(2), "Hide");
}

TEST_F(ListBoxTest, TheCursorMovesWithASoundAndTheListScrollsSilently) {
    Fill(5);
    // Reading the sounds also clears them, so this call drops whatever came before and each later
    // check sees only the steps since the last one.
    Sounds();
    box->ScrollUp();
    EXPECT_EQ(Sounds(), "") << "at the start nothing changes";
    EXPECT_EQ(box->m_selected, 0);
    EXPECT_EQ(box->m_topRow, 0);
    box->ScrollDown();
    box->ScrollDown();
    EXPECT_EQ(Sounds(), "DrumMvmt DrumMvmt");
    // The cursor is already on the bottom screen row, so the first two calls move m_topRow from 0
    // to 2. The third finds the list at its end and changes nothing; the selected list row is 2 +
    // 2 = 4.
    box->ScrollDown();
    box->ScrollDown();
    box->ScrollDown();
    EXPECT_EQ(Sounds(), "") << "the list scrolls, the cursor stays";
    EXPECT_EQ(box->m_selected, 2);
    EXPECT_EQ(box->m_topRow, 2);
    EXPECT_EQ(box->GetSelectedRow()->id, 4);
    // Two calls take the cursor from 2 to 0 with a sound each; the third finds it at the top and
    // scrolls m_topRow from 2 to 1 without one.
    box->ScrollUp();
    box->ScrollUp();
    box->ScrollUp();
    EXPECT_EQ(Sounds(), "DrumMvmt DrumMvmt");
    EXPECT_EQ(box->m_topRow, 1) << "scrolled up by one";

    // A row above the screen leaves no cursor and nothing highlighted.
    box->SetSelectedRowById(0);
    EXPECT_EQ(box->m_selected, -1);
    EXPECT_EQ(box->GetSelectedRow(), nullptr);
    box->Update();
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(Row(r), "Idle") << r;
    // List row 3 with m_topRow at 1 lands on screen row 3 - 1 = 2, so the cursor comes back
    // without scrolling.
    box->SetSelectedRowById(3);
    EXPECT_EQ(box->m_selected, 2);
}

TEST_F(ListBoxTest, RemovingTheLastRowUnderTheCursorMovesItUpAndRenumbers) {
    Fill(3);
    box->m_selected = 2;
    ListBox::Row* last = box->GetSelectedRow();
    // The caller gets the row back in an owning pointer, so it outlives its removal from the list.
    // The cursor would point past the two remaining rows and steps back to 1.
    auto removed = box->RemoveRow(last);
    EXPECT_EQ(removed.get(), last);
    EXPECT_EQ(box->m_selected, 1);
    EXPECT_EQ(box->GetSelectedRow()->id, 1);
    // Removing the first renumbers the order.
    box->RemoveRow(box->GetRowByIndex(0));
    EXPECT_EQ(box->GetNumRows(), 1);
    EXPECT_EQ(box->GetRowByIndex(0)->id, 1);
    EXPECT_EQ(box->GetRowIndexById(1), 0);
    EXPECT_EQ(box->GetRowIndexById(0), -1);
    EXPECT_EQ(box->RemoveRow(nullptr), nullptr);
}

} // namespace
} // namespace shell_test
