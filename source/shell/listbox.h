#pragma once
// A scrolling list drawn with ordinary front-end objects, for screens whose package has no engine
// list: the package holds a grid named after a prefix ("LISTBOX_" unless changed), one row object
// "<prefix>ROW_<r>" and up to 32 string objects "<prefix>FIELD_<r>_<c>" per visible row. The list
// fills their texts from its rows, moves a highlighted cursor (rows get "Highlight", "Idle" or
// "Hide"), scrolls, and shortens a text that is wider than its column to a prefix and "...".
//
// The number of visible rows and each column's width are measured once, on first use, from the
// packages active then: the rows up to the first missing "<prefix>FIELD_<r>_0", and each column's
// width from the authored text of row 0's field (its rendered width in its font). Objects are
// looked up by name in every active package of the engine, so two packages with the same prefix
// must not be up at once. Missing objects are skipped. Main thread.

#include "platform/types.h"

#include <memory>
#include <string>
#include <vector>

class FEEngine;
class FEObject;
class FEString;

class ListBox {
public:
    static constexpr int MAX_FIELDS = 32;
    static constexpr int PREFIX_SIZE = 16;
    static constexpr const char* s_DefaultPrefix = "LISTBOX_";

    // One row: its field texts (owned), which of them show (bit j: field j), the caller's id.
    struct Row {
        std::vector<std::string> fields;
        unsigned visibleMask = ~0u;
        long id = 0;

        int count() const { return static_cast<int>(fields.size()); }
    };

    // The rendered width of a text in a string object's font. The default asks the shell's font of
    // the object; tests set their own metrics.
    using MeasureFn = float (*)(FEString* string, const char* text);
    static MeasureFn s_measure;
    static float MeasureWithShellFont(FEString* string, const char* text);

    explicit ListBox(FEEngine* engine);
    ~ListBox();
    ListBox(const ListBox&) = delete;
    ListBox& operator=(const ListBox&) = delete;

    // Destroys every row; cursor and top back to 0. The measurements stay.
    void Clear();
    // Takes the row: 1, or 0 (and the row destroyed) when a row with the same first field exists
    // (a row without fields counts as the empty text). Null: 0.
    int AddRow(Row* row);
    // Takes the row out of the list and hands it back (null when it is not listed); scrolls up when
    // the cursor is left past the end.
    std::unique_ptr<Row> RemoveRow(Row* row);
    int GetNumRows() const { return static_cast<int>(m_rows.size()); }
    // The row at a display position, null outside.
    Row* GetRowByIndex(long position) const;
    // The first display position of a row with that id, -1 when none.
    int GetRowIndexById(long id) const;
    // The row under the cursor, null when there is none.
    Row* GetSelectedRow() const;
    // Puts the cursor on the row with that id; -1 (no cursor) when it is not on the screen.
    void SetSelectedRowById(long id);
    // Cursor up / down; the list scrolls (silently) when the cursor would leave the screen. A move
    // of the cursor on the screen plays the shell's drum sound.
    void ScrollUp();
    void ScrollDown();
    int GetNumScreenRows();
    int GetRowFieldWidth(unsigned char column);
    // The row object and each of its field objects that has the script gets it (not restarted when
    // already current).
    void SetRowScript(long screenRow, unsigned long scriptHash);
    // Measures the screen rows and the unmeasured columns; the number of screen rows.
    int CountRows();
    // Refreshes every screen row from the rows.
    void Update();
    // The text fitted to a column width: itself when it fits, else the longest prefix that fits
    // with "..." appended ("..." alone when none does).
    static std::string Fit(FEString* string, const std::string& text, int width);

    // The object names of a screen row / of a field.
    void SetPrefix(const char* prefix);
    const char* GetPrefix() const { return m_prefix; }

    int m_topRow = 0;
    int m_selected = 0;

private:
    FEObject* FindField(long screenRow, int column) const;
    FEObject* FindRow(long screenRow) const;

    char m_prefix[PREFIX_SIZE] = {};
    int m_numScreenRows = 0;
    int m_fieldWidths[MAX_FIELDS];
    FEEngine* m_pEngine;
    std::vector<std::unique_ptr<Row>> m_rows; // insertion order
    std::vector<int> m_order;                 // display position -> index into m_rows
};
