// The game-side scrolling list: rows of texts shown through a package's grid of named objects.
#include "source/shell/listbox.h"

#include "source/FEEngine/feengine.h"
#include "source/gfx/font.h"
#include "source/shell/shellloader.h"
#include "source/shell/shellmanager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Rows live in one vector and their display order in a second vector of indexes, and a window of
// that order is mapped onto named front-end objects. The window starts at m_topRow and m_selected
// is a cursor relative to it, so their sum is the selected display position. Update gives each
// screen row a script and then writes its fitted texts. It relies on the row count and column
// widths cached by CountRows, which have to be taken before the authored texts are replaced.
ListBox::MeasureFn ListBox::s_measure = &ListBox::MeasureWithShellFont;

float ListBox::MeasureWithShellFont(FEString* string, const char* text) {
    CFont* font = string && g_Shell.m_pLoader ? g_Shell.m_pLoader->FindFont(string->resourceHandle) : nullptr;
    // Without a font the width is 0, so Fit returns every text uncut.
    if (!font || !text) return 0.0f;
    float width = 0.0f, height = 0.0f;
    font->GetRenderedSize(text, width, height);
    return width;
}

ListBox::ListBox(FEEngine* engine) : m_pEngine(engine) {
    SetPrefix(s_DefaultPrefix);
    // -1 marks a column as unmeasured; 0 is a valid measured width.
    std::fill(std::begin(m_fieldWidths), std::end(m_fieldWidths), -1);
    Clear();
}

ListBox::~ListBox() {
    Clear();
}

// Longer prefixes are cut to 15 characters plus the terminator. Row counts and widths already
// measured are kept.
void ListBox::SetPrefix(const char* prefix) {
    std::snprintf(m_prefix, sizeof m_prefix, "%s", prefix ? prefix : "");
}

void ListBox::Clear() {
    m_rows.clear();
    m_order.clear();
    m_selected = 0;
    m_topRow = 0;
}

int ListBox::AddRow(Row* row) {
    // Ownership is taken before any check, so a rejected duplicate is freed on return.
    std::unique_ptr<Row> owned(row);
    if (!owned) return 0;
    const std::string& first = owned->fields.empty() ? std::string() : owned->fields[0];
    for (const auto& r : m_rows) {
        const std::string& other = r->fields.empty() ? std::string() : r->fields[0];
        if (other == first) return 0;
    }
    // The size before the push is the index the new row is about to get.
    m_order.push_back(static_cast<int>(m_rows.size()));
    m_rows.push_back(std::move(owned));
    return 1;
}

std::unique_ptr<ListBox::Row> ListBox::RemoveRow(Row* row) {
    if (!row) return nullptr;
    const auto it = std::find_if(m_rows.begin(), m_rows.end(), [row](const auto& r) { return r.get() == row; });
    if (it == m_rows.end()) return nullptr;
    const int index = static_cast<int>(it - m_rows.begin());
    // The row is moved out first, so the erase destroys only an empty pointer.
    std::unique_ptr<Row> out = std::move(*it);
    m_rows.erase(it);
    // Indexes above the removed one shift down with the vector: removing index 1 turns {0,1,2,3}
    // into {0,2,3}, then {0,1,2}.
    m_order.erase(std::remove(m_order.begin(), m_order.end(), index), m_order.end());
    for (int& i : m_order)
        if (i > index) --i;
    // One step is enough because one row left: with 5 rows, top 2 and cursor 2, removing a row
    // gives 4 >= 4 and the cursor moves to 1.
    if (m_topRow + m_selected >= GetNumRows()) ScrollUp();
    return out;
}

ListBox::Row* ListBox::GetRowByIndex(long position) const {
    if (position < 0 || position >= static_cast<long>(m_order.size())) return nullptr;
    return m_rows[static_cast<size_t>(m_order[static_cast<size_t>(position)])].get();
}

int ListBox::GetRowIndexById(long id) const {
    for (size_t p = 0; p < m_order.size(); ++p)
        if (m_rows[static_cast<size_t>(m_order[p])]->id == id) return static_cast<int>(p);
    return -1;
}

ListBox::Row* ListBox::GetSelectedRow() const {
    if (m_selected < 0) return nullptr;
    return GetRowByIndex(m_topRow + m_selected);
}

void ListBox::SetSelectedRowById(long id) {
    const int position = GetRowIndexById(id);
    const int cursor = position - m_topRow;
    // The window does not move to reach the row. With top 3 and 5 screen rows, position 7 gives
    // cursor 4, while position 8 gives -1.
    m_selected = position >= 0 && cursor >= 0 && cursor < GetNumScreenRows() ? cursor : -1;
}

void ListBox::ScrollUp() {
    // This also catches a cursor of -1, which becomes 0.
    if (m_selected - 1 < 0) {
        m_selected = 0;
        if (m_topRow > 0) --m_topRow;
        return;
    }
    --m_selected;
    g_Shell.PlayShellSound(SHELL_SOUND_DRUM_MOVEMENT);
}

void ListBox::ScrollDown() {
    const int last = GetNumRows() - 1;
    // An empty list has last = -1, so it returns here even when the cursor is -1.
    if (m_topRow + m_selected >= last) return;
    if (m_selected + 1 < GetNumScreenRows()) {
        ++m_selected;
        g_Shell.PlayShellSound(SHELL_SOUND_DRUM_MOVEMENT);
        return;
    }
    // The cursor stays on the bottom row while the window moves: 10 rows, 4 on screen, top 2,
    // cursor 3 becomes top 3, cursor 3.
    m_selected = std::max(GetNumScreenRows() - 1, 0);
    if (m_topRow < last) ++m_topRow;
}

int ListBox::GetNumScreenRows() {
    // A count of 0 is not treated as cached, so the objects are looked up again on the next call.
    if (m_numScreenRows <= 0) CountRows();
    return m_numScreenRows;
}

int ListBox::GetRowFieldWidth(unsigned char column) {
    if (column >= MAX_FIELDS) return 0;
    if (m_fieldWidths[column] < 0) CountRows();
    return m_fieldWidths[column];
}

FEObject* ListBox::FindField(long screenRow, int column) const {
    char name[64];
    // Row 2, column 0 with the default prefix gives "LISTBOX_FIELD_2_0".
    std::snprintf(name, sizeof name, "%sFIELD_%ld_%d", m_prefix, screenRow, column);
    return m_pEngine ? m_pEngine->FindObject(name, nullptr) : nullptr;
}

FEObject* ListBox::FindRow(long screenRow) const {
    char name[64];
    std::snprintf(name, sizeof name, "%sROW_%ld", m_prefix, screenRow);
    return m_pEngine ? m_pEngine->FindObject(name, nullptr) : nullptr;
}

int ListBox::CountRows() {
    int rows = 0;
    // Bounded: a package cannot hold more objects than this many rows.
    while (rows < 0x10000 && FindField(rows, 0))
        ++rows;
    m_numScreenRows = rows;
    for (int c = 0; c < MAX_FIELDS; ++c) {
        // Known widths are kept, since row 0 may by now hold a list text instead of the authored
        // one.
        if (m_fieldWidths[c] >= 0) continue;
        FEObject* field = FindField(0, c);
        FEString* string = field ? field->AsString() : nullptr;
        if (!string) {
            m_fieldWidths[c] = 0;
            continue;
        }
        char text[1024];
        string->text.ConvertUtf8(text, sizeof text);
        if (!string->text.GetString()) text[0] = 0;
        m_fieldWidths[c] = static_cast<int>(s_measure(string, text));
    }
    return m_numScreenRows;
}

void ListBox::SetRowScript(long screenRow, unsigned long scriptHash) {
    auto give = [scriptHash](FEObject* object) {
        if (!object) return;
        FEScript* script = object->FindScript(scriptHash);
        // Update calls this on each refresh; without the test a running script would be set again
        // every time.
        if (!script || object->currentScript == script) return;
        object->SetScript(script, true);
        object->flags |= FE_OBJ_CHANGED;
    };
    give(FindRow(screenRow));
    for (int c = 0; c < MAX_FIELDS; ++c)
        give(FindField(screenRow, c));
}

std::string ListBox::Fit(FEString* string, const std::string& text, int width) {
    if (s_measure(string, text.c_str()) <= static_cast<float>(width)) return text;
    // One more character off the full text each round; the empty prefix is as far as it goes.
    for (size_t cut = 1; cut <= text.size(); ++cut) {
        std::string shown = text.substr(0, text.size() - cut) + "...";
        if (s_measure(string, shown.c_str()) <= static_cast<float>(width) || cut == text.size()) return shown;
    }
    return "...";
}

void ListBox::Update() {
    static const u32 highlight = FEHashUpper("Highlight");
    static const u32 idle = FEHashUpper("Idle");
    static const u32 hide = FEHashUpper("Hide");
    // On first use this measures the columns before the loop below overwrites row 0's texts.
    const int screenRows = GetNumScreenRows();
    for (int i = 0; i < screenRows; ++i) {
        Row* row = GetRowByIndex(m_topRow + i);
        // Screen rows past the end of the list have no row and are hidden.
        SetRowScript(i, !row ? hide : i == m_selected ? highlight : idle);
        if (!row) continue;
        for (int j = 0; j < row->count() && j < MAX_FIELDS; ++j) {
            FEObject* field = FindField(i, j);
            if (!field) continue;
            // This must follow SetRowScript, which also gives the row's script to the fields. A
            // mask of 5 shows fields 0 and 2 and hides field 1.
            if (!(row->visibleMask & (1u << j))) {
                FEScript* script = field->FindScript(hide);
                if (script && field->currentScript != script) {
                    field->SetScript(script, true);
                    field->flags |= FE_OBJ_CHANGED;
                }
                continue;
            }
            FEString* string = field->AsString();
            if (!string) continue;
            string->text = Fit(string, row->fields[static_cast<size_t>(j)], GetRowFieldWidth(static_cast<unsigned char>(j))).c_str();
            string->flags |= FE_OBJ_CHANGED;
        }
    }
}
