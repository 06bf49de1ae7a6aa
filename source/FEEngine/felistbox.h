#pragma once
// The two list kinds of front-end object.
//
// `FEListBox` (kind 4) is a grid of cells whose columns and rows have sizes, read whole from the
// package and shown through a view that scrolls smoothly over it: `ScrollSelection` moves the
// selected cell and sets a target offset, `Update` moves the offset toward it. Unless clamped, the
// view wraps around past the last column or row.
//
// `FECodeListBox` (kind 6) is a fixed window of visible cells over a logical grid of any size whose
// content the game supplies one cell at a time: when the window moves, the cells shift by a line
// and the new line is asked for through the fill callback, or the game's `SetCellData` when there
// is none. The filler writes the window cell (`GetRealColumn(column)`, `GetRealRow(row)`) and skips
// a position of -1 (a box with nothing visible). String cells take their text buffers from the
// box's string pool (`AllocateStrings`), so a box holds at most that many string cells at a time.
// Moves past the ends of a bounded box are refused and the game is told "CLB AT MIN" or "CLB AT
// MAX" through `NotificationMessage`.
//
// Both keep a pulse that bounces between 0 and 1 (720 ticks each way) for highlight animation, and
// both answer the scroll messages through `ScrollSelection` (the engine's delivery).
//
// Grid and pool sizes come from packages: a size whose cell or byte count does not fit 32 bits, or
// an allocation the allocator refuses, leaves the box empty with one debug message; cursor and cell
// operations outside the grid do nothing. Main thread only.

#include "source/FEEngine/feobject.h"

class FEGameInterface;

struct FEPoint {
    float x = 0, y = 0;
    bool operator==(const FEPoint&) const = default;
};

enum FEListBoxCellType : u32 {
    FE_CELL_EMPTY = 0,
    FE_CELL_IMAGE = 1,
    FE_CELL_STRING = 2,
};

// One cell of either list kind.
struct FEListBoxCell {
    u32 color = 0xFFFFFFFF; // tint, 0xAARRGGBB
    FEPoint scale{1, 1};
    s32 resourceIndex = 0; // an image cell's resource request; -1 for none
    u32 resourceHandle = 0;
    u32 resourceUserData = 0;
    u32 type = FE_CELL_EMPTY;
    u32 justification = 0;
    float corners[4] = {0, 0, 1, 1}; // an image cell's texture corners: left, top, right, bottom
    s16* text = nullptr;             // a string cell's text
};

// One column or row of a list box.
struct FEListEntryData {
    float size = 0;
    float position = 0; // the sizes before it (RecalculateCummulative)
    u32 extra = 0;      // read with the entry, for the renderer
};

// List box flags.
constexpr u32 FE_LIST_SCROLLING = 0x02;
constexpr u32 FE_LIST_CLAMPED = 0x04;         // no wrap-around
constexpr u32 FE_LIST_WRAPPED_COLUMNS = 0x08; // the view shows columns past the last one
constexpr u32 FE_LIST_WRAPPED_ROWS = 0x10;
constexpr u32 FE_LIST_SCROLLING_X = 0x20;
constexpr u32 FE_LIST_SCROLLING_Y = 0x40;

// The pulse: -1/720 per tick at first, bouncing at 0 and 1.
constexpr float FE_PULSE_RATE = -0.0013888889f;
void FEAdvancePulse(float& pulse, float& rate, float ticks);

class FEListBox : public FEObject {
public:
    FEListBox() { type = FE_List; }
    // The object part and the whole list state: grid, entries, cells with their texts, view,
    // offsets, speeds, flags, pulse.
    FEListBox(const FEListBox& source, bool shareKeys);
    ~FEListBox() override { Terminate(); }

    FEObject* Clone(bool shareKeys) override;
    FEListBox* AsListBox() override { return this; }

    // 0 frees that axis's entries and every cell; otherwise n entries (kept ones copied, new ones
    // zero) and a grid in which kept cells keep their content and new ones start empty.
    void SetNumColumns(unsigned long n);
    void SetNumRows(unsigned long n);
    // On the cell at the cursor: its type (leaving string frees the text); a copy of text as its
    // text (null for none).
    void SetCellType(unsigned long cellType);
    void SetCellString(const s16* newText);
    // Cursor to the next column; past the row's end to the next row; past the last row to row 0.
    void IncrementCellByColumn();
    // The cell, or null outside the grid.
    FEListBoxCell* GetPCellData(unsigned long column, unsigned long row);
    // Every entry's position: the sum of the sizes before it.
    void RecalculateCummulative();
    // Wrapping clears the clamped flag, not wrapping sets it.
    void SetAutoWrap(bool wrap);
    // Moves the selection by columns and rows and starts the scroll toward it; ignored while both
    // axes scroll, and an axis that scrolls ignores its part.
    void ScrollSelection(long dx, long dy);
    // The pulse and the scroll in progress.
    void Update(float ticks);
    // The offset reaches the target; a view back at column or row 0 leaves its wrapped state.
    void CompleteScroll();

    static void InitializeCell(FEListBoxCell* cellArray, unsigned long count);
    static void InitializeListEntry(FEListEntryData* entries, unsigned long count);
    void CleanupColumns();
    void CleanupRows();
    void CleanupCells(); // frees string texts too
    void Terminate();

    u32 flags = FE_LIST_CLAMPED;
    u32 numColumns = 0;
    u32 numRows = 0;
    float viewWidth = 0, viewHeight = 0;
    float offsetX = 0, offsetY = 0;
    FEListEntryData* columns = nullptr;
    FEListEntryData* rows = nullptr;
    float speedX = 1, speedY = 1;
    u32 currentColumn = 0, currentRow = 0; // the selection, and the cursor while filling
    FEListBoxCell* cells = nullptr;        // numColumns x numRows, row-major
    float targetX = 0, targetY = 0;
    float directionX = 0, directionY = 0;
    float pulse = 1;
    float pulseRate = FE_PULSE_RATE;

private:
    bool ResizeGrid(unsigned long newColumns, unsigned long newRows);
    void ScrollAxis(long delta, bool horizontal);
};

// Code list box flags.
constexpr u32 FE_CLB_SET_UP = 0x01;
constexpr u32 FE_CLB_BOUNDED = 0x02;  // moves stop at the ends
constexpr u32 FE_CLB_WINDOW = 0x04;   // the selection is the window's first line
constexpr u32 FE_CLB_CENTRED = 0x08;  // the window moves with the selection, kept in its middle

class FECodeListBox : public FEObject {
public:
    using UpdateCallback = void (*)(FECodeListBox* box);
    using FillCallback = void (*)(void* userData, FECodeListBox* box, unsigned long column, unsigned long row);

    FECodeListBox() { type = FE_CodeList; }
    // The object part, settings, window, string pool, callbacks and user data, then every cell with
    // its text (in the copy's own pool).
    FECodeListBox(const FECodeListBox& source, bool shareKeys);
    ~FECodeListBox() override;

    FEObject* Clone(bool shareKeys) override;
    FECodeListBox* AsCodeListBox() override { return this; }

    // The window size; new cells start empty, totals become the window size. A box set up before
    // keeps the overlapping cells and returns the strings of the cells that fall away.
    void Initialize(unsigned long visibleColumnCount, unsigned long visibleRowCount);
    // A pool of count zeroed strings of length units; existing string cells move into it, cut to
    // length - 1 units. 0 for either leaves no pool.
    void AllocateStrings(unsigned long count, unsigned long length);
    // The next free buffer, emptied; null when all are in use.
    s16* AllocateString();
    // Gives a buffer of the pool back; anything else is ignored.
    void DeallocateString(s16* buffer);

    void SetTotalNumColumns(unsigned long n);
    void SetTotalNumRows(unsigned long n);
    // The first line of the window for a selection: the target limited to total - 1, moved back by
    // half the window when centred.
    unsigned long CalculateCurrentFromTarget(unsigned long target, unsigned long total, unsigned long visible) const;
    // The window column (row) of a logical one: -1 with a total or a visible count of 0.
    long GetRealColumn(long column) const;
    long GetRealRow(long row) const;
    // The window cell at (column, row), or null outside the window.
    FEListBoxCell* GetCell(unsigned long column, unsigned long row);

    // A property of every window cell that shows a logical cell of the rectangle.
    void SetCellColor(unsigned long column, unsigned long row, u32 cellColor, unsigned long columnCount,
                      unsigned long rowCount);
    void SetCellScale(unsigned long column, unsigned long row, const FEPoint& cellScale, unsigned long columnCount,
                      unsigned long rowCount);
    void SetCellJustification(unsigned long column, unsigned long row, u32 value, unsigned long columnCount,
                              unsigned long rowCount);
    // Asks for every visible cell.
    void FillAllCells();

    // Moves the selection by columns, then rows.
    void ScrollSelection(long dx, long dy);
    // Whether a move of amount along an axis is allowed; a refusal tells the game.
    bool CheckMovement(long amount, bool horizontal);
    // Carries a move out: selection, window, cell shift and the new line's requests.
    void MakeMove(long amount, bool horizontal);
    // The update callback, then the pulse.
    void Update(float ticks);
    // selectColor's alpha follows the pulse.
    static void DefaultSelectCallback(FECodeListBox* box);
    static inline UpdateCallback mpDefaultCallback = &FECodeListBox::DefaultSelectCallback;

    // x modulo the axis total, never negative; 0 for totals of 1 or less.
    static unsigned long Wrap(long long x, unsigned long total);

    FEGameInterface* game = nullptr;
    u32 visibleColumns = 0, visibleRows = 0;
    u32 flags = FE_CLB_BOUNDED;
    u32 totalColumns = 0, totalRows = 0;
    u32 firstColumn = 0, firstRow = 0;
    u32 selectedColumn = 0, selectedRow = 0;
    u32 layout[2] = {}; // for the renderer
    FEListBoxCell* cells = nullptr; // visibleColumns x visibleRows, row-major
    u32 stringCount = 0, stringLength = 0;
    u32 stringsInUse = 0;
    s16** freeStrings = nullptr; // the buffers; [stringsInUse, stringCount) are free
    s16* stringBuffer = nullptr;
    float pulse = 1;
    float pulseRate = FE_PULSE_RATE;
    FEColor selectColor{255, 255, 255, 255};
    UpdateCallback updateCallback = mpDefaultCallback;
    FillCallback fillCallback = nullptr;
    void* userData = nullptr;

private:
    void Request(unsigned long column, unsigned long row);
    void Notify(const char* message);
    bool OwnsString(const s16* buffer) const;
    void FreeCells();
    void FreeStringPool();
    void ShiftCells(long amount, bool horizontal);
};
