// Code list boxes: the window over the logical grid, its string pool, moves and cell requests.
#include "source/FEEngine/felistbox.h"

#include "source/FEEngine/fegameinterface.h"
#include "source/FEEngine/fewidestring.h"
#include "source/system/debugmsg.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace fe_codelist {

// Keeps a window of visibleColumns by visibleRows cells, stored row by row, over a larger logical
// grid whose line numbers wrap around its totals. A move goes from ScrollSelection through
// CheckMovement to MakeMove, which shifts the cells by one line and requests content for the line
// that opened. Cell texts are buffers lent from a fixed string pool, so a cell's text pointer must
// belong to one cell at a time. Initialize makes the totals equal to the window, so a larger grid
// has its totals set afterwards, and FillAllCells then requests what the window shows.
FEListBoxCell* alloc_cells(unsigned long long count) {
    if (count == 0 || count > UINT32_MAX) return nullptr;
    return static_cast<FEListBoxCell*>(FEAllocOrNull(PVX_SOURCE_ID, static_cast<size_t>(count) * sizeof(FEListBoxCell)));
}

} // namespace fe_codelist

// --- construction ------------------------------------------------------------------------------

FECodeListBox::FECodeListBox(const FECodeListBox& source, bool shareKeys)
    : FEObject(source, shareKeys), game(source.game), flags(source.flags), totalColumns(source.totalColumns),
      totalRows(source.totalRows), firstColumn(source.firstColumn), firstRow(source.firstRow),
      selectedColumn(source.selectedColumn), selectedRow(source.selectedRow), layout{source.layout[0], source.layout[1]},
      pulse(source.pulse), pulseRate(source.pulseRate), selectColor(source.selectColor),
      updateCallback(source.updateCallback), fillCallback(source.fillCallback), userData(source.userData) {
    // The pool is created before the cells because the loop below draws a buffer from it for each
    // text it copies.
    AllocateStrings(source.stringCount, source.stringLength);
    const unsigned long long n = static_cast<unsigned long long>(source.visibleColumns) * source.visibleRows;
    if (!source.cells || n == 0) return;
    cells = fe_codelist::alloc_cells(n);
    if (!cells) {
        DebugMsg("FECodeListBox: the copy's %llu cells were refused; the box is left empty\n", n);
        return;
    }
    // The size is taken over only once the cells exist, because FreeCells walks visibleColumns
    // times visibleRows entries of a non-null array.
    visibleColumns = source.visibleColumns;
    visibleRows = source.visibleRows;
    for (unsigned long long i = 0; i < n; ++i) {
        cells[i] = source.cells[i];
        // The assignment brought along a pointer into the source's pool. It is cleared so that a
        // cell stays without text when the source has none or the new pool cannot supply a buffer.
        cells[i].text = nullptr;
        if (!source.cells[i].text) continue;
        // The copy's text lives in the copy's own pool.
        if (s16* buffer = AllocateString()) {
            CopyString(buffer, source.cells[i].text, stringLength);
            cells[i].text = buffer;
        }
    }
}

// Cells go first so that their strings return to a pool that still exists.
FECodeListBox::~FECodeListBox() {
    FreeCells();
    FreeStringPool();
}

// The clone gets its own cells and string pool from the copying constructor, while game, the
// callbacks and userData are taken over as they are.
FEObject* FECodeListBox::Clone(bool shareKeys) {
    return FE_NEW(FECodeListBox)(*this, shareKeys);
}

// Leaves visibleColumns and visibleRows as they were; a caller that keeps using the box must reset
// them, as Initialize does when its allocation is refused.
void FECodeListBox::FreeCells() {
    if (cells) {
        const size_t n = static_cast<size_t>(visibleColumns) * visibleRows;
        for (size_t i = 0; i < n; ++i)
            DeallocateString(cells[i].text);
    }
    Pvx_free(cells);
    cells = nullptr;
}

// Text pointers in cells are not cleared here, so cells that still hold strings must be released
// first.
void FECodeListBox::FreeStringPool() {
    Pvx_free(stringBuffer);
    Pvx_free(freeStrings);
    stringBuffer = nullptr;
    freeStrings = nullptr;
    stringCount = stringLength = stringsInUse = 0;
}

void FECodeListBox::Initialize(unsigned long columns, unsigned long rows) {
    // Widened before multiplying, so that a product beyond 32 bits reaches the limit in
    // alloc_cells instead of wrapping to a small count.
    const unsigned long long n = static_cast<unsigned long long>(columns) * rows;
    FEListBoxCell* fresh = fe_codelist::alloc_cells(n);
    // alloc_cells also returns null for a count of 0. That is a valid empty window, not a refusal,
    // hence the test of n.
    if (n != 0 && !fresh) {
        DebugMsg("FECodeListBox: a window of %lu x %lu cells was refused; the box is left empty\n", columns, rows);
        FreeCells();
        visibleColumns = visibleRows = totalColumns = totalRows = 0;
        firstColumn = firstRow = 0;
        return;
    }
    FEListBox::InitializeCell(fresh, static_cast<unsigned long>(n));
    // Overlapping cells keep their content; the strings of the others go back to the pool.
    if (cells)
        for (u32 r = 0; r < visibleRows; ++r)
            for (u32 c = 0; c < visibleColumns; ++c) {
                // The old array is indexed with the old width and the new one with columns, so
                // visibleColumns may change only after this loop. Going from 3 columns to 2, the
                // cell at column 0, row 1 moves from index 3 to index 2, and the cells of column 2
                // give their strings back. Kept cells hand over their text pointers, so their
                // strings remain lent.
                FEListBoxCell& old = cells[static_cast<size_t>(r) * visibleColumns + c];
                if (r < rows && c < columns)
                    fresh[static_cast<size_t>(r) * columns + c] = old;
                else
                    DeallocateString(old.text);
            }
    Pvx_free(cells);
    cells = fresh;
    visibleColumns = static_cast<u32>(columns);
    visibleRows = static_cast<u32>(rows);
    // Must follow the new visible sizes, which the centred mode uses to place the first line.
    SetTotalNumColumns(columns);
    SetTotalNumRows(rows);
    flags |= FE_CLB_SET_UP;
}

// --- the string pool ---------------------------------------------------------------------------

void FECodeListBox::AllocateStrings(unsigned long count, unsigned long length) {
    // The old pool is set aside rather than freed, because cells still point into it until their
    // texts are copied at the end. Buffers lent to anyone other than the cells are not carried
    // over and become invalid.
    s16* oldBuffer = stringBuffer;
    s16** oldStack = freeStrings;
    stringBuffer = nullptr;
    freeStrings = nullptr;
    // With the counts at 0, AllocateString returns null. If no new pool comes about, the final
    // loop therefore clears the cells' texts.
    stringCount = stringLength = stringsInUse = 0;

    if (count && length) {
        const unsigned long long bytes = static_cast<unsigned long long>(count) * length * sizeof(s16);
        if (bytes <= UINT32_MAX && count <= UINT32_MAX) {
            stringBuffer = static_cast<s16*>(FEAllocOrNull(PVX_SOURCE_ID, static_cast<size_t>(bytes)));
            freeStrings = static_cast<s16**>(FEAllocOrNull(PVX_SOURCE_ID, count * sizeof(s16*)));
        }
        // Both blocks are needed; when just one was granted, the other branch releases it. For 4
        // strings of 16 units the stack receives the offsets 0, 16, 32 and 48.
        if (stringBuffer && freeStrings) {
            stringCount = static_cast<u32>(count);
            stringLength = static_cast<u32>(length);
            for (u32 i = 0; i < stringCount; ++i)
                freeStrings[i] = stringBuffer + static_cast<size_t>(i) * stringLength;
        } else {
            DebugMsg("FECodeListBox: a pool of %lu strings of %lu units was refused; the box has no strings\n",
                     count, length);
            Pvx_free(stringBuffer);
            Pvx_free(freeStrings);
            stringBuffer = nullptr;
            freeStrings = nullptr;
        }
    }

    // String cells move into the new pool, cut to fit.
    const size_t n = cells ? static_cast<size_t>(visibleColumns) * visibleRows : 0;
    // Buffers are handed out in storage order, so when the new pool is smaller than the number of
    // texts, the later cells lose theirs.
    for (size_t i = 0; i < n; ++i) {
        s16* text = cells[i].text;
        if (!text) continue;
        s16* buffer = AllocateString();
        if (buffer) CopyString(buffer, text, stringLength);
        // Stored even when null, since the old pointer would dangle once the old buffer is freed
        // below.
        cells[i].text = buffer;
    }
    Pvx_free(oldBuffer);
    Pvx_free(oldStack);
}

// Accepts the start of a pool buffer and nothing inside it: with a stringLength of 16, offset 32
// passes and offset 33 does not. A non-null stringBuffer implies a non-zero stringLength, so the
// remainder is defined.
bool FECodeListBox::OwnsString(const s16* buffer) const {
    if (!buffer || !stringBuffer) return false;
    const s16* end = stringBuffer + static_cast<size_t>(stringCount) * stringLength;
    return buffer >= stringBuffer && buffer < end && (buffer - stringBuffer) % stringLength == 0;
}

// The first stringsInUse entries of freeStrings are lent and the rest are free. Returns null when
// the pool is used up or absent; otherwise the buffer is zeroed in full, so no text of its
// previous user remains.
s16* FECodeListBox::AllocateString() {
    if (stringsInUse >= stringCount) return nullptr;
    s16* buffer = freeStrings[stringsInUse++];
    std::memset(buffer, 0, static_cast<size_t>(stringLength) * sizeof(s16));
    return buffer;
}

// Null and pointers from outside the pool are ignored, which lets callers pass any cell's text.
// The search covers the lent entries only, so an owned buffer that is not found there is already
// free.
void FECodeListBox::DeallocateString(s16* buffer) {
    if (!OwnsString(buffer)) return;
    for (u32 i = 0; i < stringsInUse; ++i) {
        if (freeStrings[i] != buffer) continue;
        // The last lent entry fills the gap and the returned buffer becomes the first free one.
        // With A, B, C lent, returning A leaves C, B lent and A next to be handed out. For the
        // last entry itself both writes hit the same slot and change nothing.
        freeStrings[i] = freeStrings[--stringsInUse];
        freeStrings[stringsInUse] = buffer;
        return;
    }
    DebugMsg("FECodeListBox: a string was given back twice\n");
}

// --- the logical grid --------------------------------------------------------------------------

unsigned long FECodeListBox::Wrap(long long x, unsigned long total) {
    // Totals of 0 and 1 give 0, which also avoids dividing by zero. The remainder in C++ keeps the
    // sign of x, hence the second step: -1 of 5 gives -1, then 4.
    if (total <= 1) return 0;
    const long long t = static_cast<long long>(total);
    return static_cast<unsigned long>(((x % t) + t) % t);
}

// Finds the first shown line for a selected line. The target is limited to the grid, so 12 of 10
// lines becomes 9. In centred mode half the window lies before it: target 0 of 10 with 5 visible
// gives -2, wrapped to 8.
unsigned long FECodeListBox::CalculateCurrentFromTarget(unsigned long target, unsigned long total,
                                                        unsigned long visible) const {
    const unsigned long limited = total ? std::min(target, total - 1) : 0;
    if (flags & FE_CLB_CENTRED) return Wrap(static_cast<long long>(limited) - static_cast<long long>(visible / 2), total);
    return limited;
}

// Derives the first column anew from the selection, so an earlier scroll position is not kept. The
// selection itself is unchanged and no cells are requested.
void FECodeListBox::SetTotalNumColumns(unsigned long n) {
    totalColumns = static_cast<u32>(n);
    firstColumn = static_cast<u32>(CalculateCurrentFromTarget(selectedColumn, totalColumns, visibleColumns));
}

void FECodeListBox::SetTotalNumRows(unsigned long n) {
    totalRows = static_cast<u32>(n);
    firstRow = static_cast<u32>(CalculateCurrentFromTarget(selectedRow, totalRows, visibleRows));
}

namespace fe_codelist {

// Window position of a logical line: -1 without lines.
long real_line(long line, u32 total, u32 first, u32 visible) {
    if (total == 0 || visible == 0) return -1;
    long long r = static_cast<long long>(FECodeListBox::Wrap(line, total)) - first;
    if (r < 0) r += total;
    return static_cast<long>(r % visible);
}

// Window position of a logical line when the window shows it, else -1.
long shown_line(long long line, u32 total, u32 first, u32 visible) {
    if (total == 0 || visible == 0) return -1;
    const unsigned long at = FECodeListBox::Wrap(static_cast<long long>(FECodeListBox::Wrap(line, total)) - first, total);
    return at < std::min(visible, total) ? static_cast<long>(at) : -1;
}

} // namespace fe_codelist

// A result of 0 or more does not prove that the column is shown, because hidden columns share
// positions with shown ones.
long FECodeListBox::GetRealColumn(long column) const {
    return fe_codelist::real_line(column, totalColumns, firstColumn, visibleColumns);
}

long FECodeListBox::GetRealRow(long row) const {
    return fe_codelist::real_line(row, totalRows, firstRow, visibleRows);
}

// Takes window positions, not logical ones. A -1 from GetRealColumn or GetRealRow turns into a
// huge unsigned value and yields null.
FEListBoxCell* FECodeListBox::GetCell(unsigned long column, unsigned long row) {
    if (!cells || column >= visibleColumns || row >= visibleRows) return nullptr;
    return &cells[static_cast<size_t>(row) * visibleColumns + column];
}

namespace fe_codelist {

// Walks a logical block and calls apply on the window cells that show part of it. With 10 rows,
// first 8 and 5 visible, a block of rows 0 to 3 reaches positions 2, 3 and 4; row 3 is outside and
// skipped.
template <class F>
void for_cells_showing(FECodeListBox& box, unsigned long column, unsigned long row, unsigned long columnCount,
                       unsigned long rowCount, F apply) {
    // Logical cells repeat past the totals: each is visited once.
    const unsigned long columns = std::min<unsigned long>(columnCount, box.totalColumns);
    const unsigned long rows = std::min<unsigned long>(rowCount, box.totalRows);
    for (unsigned long r = 0; r < rows; ++r) {
        const long wr = shown_line(static_cast<long long>(row) + r, box.totalRows, box.firstRow, box.visibleRows);
        if (wr < 0) continue;
        for (unsigned long c = 0; c < columns; ++c) {
            const long wc =
                shown_line(static_cast<long long>(column) + c, box.totalColumns, box.firstColumn, box.visibleColumns);
            if (FEListBoxCell* cell = wc < 0 ? nullptr : box.GetCell(wc, wr)) apply(*cell);
        }
    }
}

} // namespace fe_codelist

// Changes just the cells now in the window. Nothing is remembered for hidden logical cells, so a
// line that scrolls in later does not pick up this color from here.
void FECodeListBox::SetCellColor(unsigned long column, unsigned long row, u32 cellColor, unsigned long columnCount,
                                 unsigned long rowCount) {
    fe_codelist::for_cells_showing(*this, column, row, columnCount, rowCount,
                                   [&](FEListBoxCell& cell) { cell.color = cellColor; });
}

void FECodeListBox::SetCellScale(unsigned long column, unsigned long row, const FEPoint& cellScale,
                                 unsigned long columnCount, unsigned long rowCount) {
    fe_codelist::for_cells_showing(*this, column, row, columnCount, rowCount,
                                   [&](FEListBoxCell& cell) { cell.scale = cellScale; });
}

void FECodeListBox::SetCellJustification(unsigned long column, unsigned long row, u32 value, unsigned long columnCount,
                                         unsigned long rowCount) {
    fe_codelist::for_cells_showing(*this, column, row, columnCount, rowCount,
                                   [&](FEListBoxCell& cell) { cell.justification = value; });
}

// Takes logical positions. A fill callback replaces the game interface rather than adding to it;
// with neither set, the cell keeps its content.
void FECodeListBox::Request(unsigned long column, unsigned long row) {
    if (fillCallback)
        fillCallback(userData, this, column, row);
    else if (game)
        game->SetCellData(this, column, row);
}

void FECodeListBox::FillAllCells() {
    if (!totalColumns || !totalRows || !visibleColumns || !visibleRows) return;
    // Limited to the totals so that a window larger than the grid does not request the same
    // logical cell twice.
    const u32 rows = std::min(visibleRows, totalRows);
    const u32 columns = std::min(visibleColumns, totalColumns);
    for (u32 r = 0; r < rows; ++r)
        for (u32 c = 0; c < columns; ++c)
            Request(Wrap(static_cast<long long>(firstColumn) + c, totalColumns),
                    Wrap(static_cast<long long>(firstRow) + r, totalRows));
}

// --- moves -------------------------------------------------------------------------------------

void FECodeListBox::Notify(const char* message) {
    if (game) game->NotificationMessage(FEHashUpper(message), this, 255, nullptr);
}

// Decides whether a move may happen and notifies the game when an end stops it; positions are not
// changed here.
bool FECodeListBox::CheckMovement(long amount, bool horizontal) {
    const long long total = horizontal ? totalColumns : totalRows;
    const long long visible = horizontal ? visibleColumns : visibleRows;
    const long long first = horizontal ? firstColumn : firstRow;
    const long long selected = horizontal ? selectedColumn : selectedRow;
    // When the whole grid fits in the window there is nothing to scroll, so both ends are reported
    // and the move is refused, even without FE_CLB_BOUNDED.
    if ((flags & FE_CLB_WINDOW) && total <= visible) {
        Notify("CLB AT MIN");
        Notify("CLB AT MAX");
        return false;
    }
    if (!(flags & FE_CLB_BOUNDED)) return true;
    // In window mode the first shown line is tested, otherwise the selection. Without window mode,
    // selection 9 of 10 lines plus 1 gives 10, which is refused as the maximum.
    const long long at = (flags & FE_CLB_WINDOW) ? first + amount : selected + amount;
    const long long end = (flags & FE_CLB_WINDOW) ? total - visible : total;
    if (at < 0) {
        Notify("CLB AT MIN");
        return false;
    }
    if (at >= end) {
        Notify("CLB AT MAX");
        return false;
    }
    return true;
}

// Uses only the sign of amount. Whole cells are copied, text pointers included, so the buffer that
// falls out must be saved first and put back at the other end, or two cells would share one
// buffer.
void FECodeListBox::ShiftCells(long amount, bool horizontal) {
    if (!cells) return;
    // Lines move one step against the move; the new line keeps its other values and takes the
    // text buffers of the line that fell out.
    const u32 lines = horizontal ? visibleColumns : visibleRows;  // along the move
    const u32 across = horizontal ? visibleRows : visibleColumns; // per line
    if (lines == 0) return;
    const auto at = [&](u32 line, u32 k) -> FEListBoxCell& {
        return horizontal ? cells[static_cast<size_t>(k) * visibleColumns + line]
                          : cells[static_cast<size_t>(line) * visibleColumns + k];
    };
    for (u32 k = 0; k < across; ++k) {
        if (amount > 0) {
            s16* fallen = at(0, k).text;
            // Texts A, B, C become B, C, C here, and the saved A then replaces the duplicate at
            // the end.
            for (u32 line = 0; line + 1 < lines; ++line)
                at(line, k) = at(line + 1, k);
            at(lines - 1, k).text = fallen;
        } else {
            s16* fallen = at(lines - 1, k).text;
            for (u32 line = lines - 1; line > 0; --line)
                at(line, k) = at(line - 1, k);
            at(0, k).text = fallen;
        }
    }
}

// Updates the first line and the selection by mode, then refills the opened line if the window
// moved. It checks no bounds itself, so CheckMovement must have agreed beforehand.
void FECodeListBox::MakeMove(long amount, bool horizontal) {
    u32& first = horizontal ? firstColumn : firstRow;
    u32& selected = horizontal ? selectedColumn : selectedRow;
    const u32 total = horizontal ? totalColumns : totalRows;
    const u32 visible = horizontal ? visibleColumns : visibleRows;
    bool moved = false;
    // Both values move together, so the selection keeps its place within the window.
    if (flags & FE_CLB_CENTRED) {
        first = static_cast<u32>(Wrap(static_cast<long long>(first) + amount, total));
        selected = static_cast<u32>(Wrap(static_cast<long long>(selected) + amount, total));
        moved = true;
    } else if ((flags & (FE_CLB_BOUNDED | FE_CLB_WINDOW)) == (FE_CLB_BOUNDED | FE_CLB_WINDOW)) {
        first = static_cast<u32>(Wrap(static_cast<long long>(first) + amount, total));
        selected = first;
        moved = true;
    } else {
        const u32 old = selected;
        selected = static_cast<u32>(Wrap(static_cast<long long>(selected) + amount, total));
        if (amount < 0) {
            // Going back, the window follows only when the selection stood on its first line:
            // first 3 and selection 3 both become 2, while selection 5 moves to 4 and leaves first
            // at 3.
            if (old == first) {
                first = selected;
                moved = true;
            }
        } else if (old != first && Wrap(static_cast<long long>(selected) - first, total) >= visible) {
            // Going forward, the window follows once the selection passes its last line. With
            // first 3 and 4 visible, selection 6 moves to 7, a distance of 4, so first becomes 4.
            // Wrapping the distance keeps this true across the end of the grid.
            first = static_cast<u32>(Wrap(static_cast<long long>(first) + amount, total));
            moved = true;
        }
    }
    // If only the selection changed, the cells already show the right lines and nothing is
    // requested.
    if (!moved || total == 0) return;

    // The first line is already updated and the shift comes before the requests, so GetRealColumn
    // and GetRealRow map the requested line to the position just opened. Requesting earlier would
    // fill cells that the shift then moves.
    ShiftCells(amount, horizontal);
    if (horizontal) {
        const unsigned long column =
            amount > 0 ? Wrap(static_cast<long long>(firstColumn) + visibleColumns - 1, totalColumns) : firstColumn;
        for (u32 r = 0; r < visibleRows; ++r)
            Request(column, Wrap(static_cast<long long>(firstRow) + r, totalRows));
    } else {
        // A forward move opens the last window line and a backward move the first: with firstRow
        // now 4 and 4 visible rows, row 7 or row 4 is requested.
        const unsigned long row =
            amount > 0 ? Wrap(static_cast<long long>(firstRow) + visibleRows - 1, totalRows) : firstRow;
        for (u32 c = 0; c < visibleColumns; ++c)
            Request(Wrap(static_cast<long long>(firstColumn) + c, totalColumns), row);
    }
}

// The axes are checked separately, so a refused horizontal move does not stop the vertical one.
// The vertical requests use the first column as the horizontal move left it.
void FECodeListBox::ScrollSelection(long dx, long dy) {
    if (dx && CheckMovement(dx, true)) MakeMove(dx, true);
    if (dy && CheckMovement(dy, false)) MakeMove(dy, false);
}

// The callback runs before the pulse advances, so it sees the value left by the previous update.
void FECodeListBox::Update(float ticks) {
    if (updateCallback) updateCallback(this);
    FEAdvancePulse(pulse, pulseRate, ticks);
}

// Turns the pulse into the alpha of the selection color, dropping the fraction: 0.5 gives 127. The
// box must not be null.
void FECodeListBox::DefaultSelectCallback(FECodeListBox* box) {
    box->selectColor.a = static_cast<s32>(box->pulse * 255.0f);
}
