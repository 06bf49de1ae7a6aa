// List boxes: the grid, its cells and the smooth scroll.
#include "source/FEEngine/felistbox.h"

#include "source/FEEngine/fewidestring.h"
#include "source/system/debugmsg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Runs a grid of sized columns and rows with a selection, a view offset that glides toward it, and
// a pulse bouncing between 0 and 1. Grid changes go through ResizeGrid, which builds new arrays
// before giving up the old ones. ScrollSelection lets ScrollAxis pick a new selection and target
// per axis, then derives a unit direction; Update advances the offset along it until
// CompleteScroll snaps it to the target. Entry positions must be current before scrolling, so
// RecalculateCummulative has to follow a change of sizes.
void FEAdvancePulse(float& pulse, float& rate, float ticks) {
    pulse += ticks * rate;
    if (pulse < 0.0f) {
        pulse = 0.0f;
        rate = -rate;
    } else if (pulse > 1.0f) {
        pulse = 1.0f;
        rate = -rate;
    }
}

namespace fe_listbox {

// A private copy of a 16-bit text, null for null.
s16* copy_text(const s16* text) {
    if (!text) return nullptr;
    // The extra unit holds the terminator.
    const unsigned long n = GetStringLength(text) + 1;
    auto* copy = static_cast<s16*>(FE_ALLOC(n * sizeof(s16)));
    CopyString(copy, text);
    return copy;
}

// Raw arrays of plain records: null when the allocator refuses.
template <class T> T* alloc_array(unsigned long n) {
    // Dividing instead of multiplying keeps the byte count from overflowing. The memory is raw, so
    // callers must initialize the records before reading them.
    if (n == 0 || n > SIZE_MAX / sizeof(T)) return nullptr;
    return static_cast<T*>(FEAllocOrNull(PVX_SOURCE_ID, n * sizeof(T)));
}

// The sizes of count entries from start on, cyclically.
float cyclic_sum(const FEListEntryData* e, u32 n, u32 start, unsigned long long count) {
    float all = 0;
    for (u32 i = 0; i < n; ++i)
        all += e[i].size;
    // Whole rounds are multiplied out, so a huge count costs no more than n steps. Sizes 10, 20,
    // 30 with start 1 and count 4 give one round of 60 plus 20, which is 80. n must not be 0.
    float sum = static_cast<float>(count / n) * all;
    for (unsigned long long k = 0; k < count % n; ++k)
        sum += e[(start + k) % n].size;
    return sum;
}

} // namespace fe_listbox

// --- construction ------------------------------------------------------------------------------

FEListBox::FEListBox(const FEListBox& source, bool shareKeys)
    : FEObject(source, shareKeys), viewWidth(source.viewWidth), viewHeight(source.viewHeight),
      offsetX(source.offsetX), offsetY(source.offsetY), speedX(source.speedX), speedY(source.speedY),
      currentColumn(source.currentColumn), currentRow(source.currentRow), targetX(source.targetX),
      targetY(source.targetY), directionX(source.directionX), directionY(source.directionY), pulse(source.pulse),
      pulseRate(source.pulseRate) {
    // Starts from the empty default grid. If the allocation is refused, the copy has no cells but
    // still takes the source's view, selection and flags.
    if (ResizeGrid(source.numColumns, source.numRows)) {
        std::copy(source.columns, source.columns + numColumns, columns);
        std::copy(source.rows, source.rows + numRows, rows);
        const unsigned long n = static_cast<unsigned long>(numColumns) * numRows;
        for (unsigned long i = 0; i < n; ++i) {
            cells[i] = source.cells[i];
            // Replaces the pointer just copied from the source; otherwise both boxes would free
            // the same text.
            cells[i].text = fe_listbox::copy_text(source.cells[i].text);
        }
    }
    flags = source.flags;
}

FEObject* FEListBox::Clone(bool shareKeys) {
    return FE_NEW(FEListBox)(*this, shareKeys);
}

void FEListBox::InitializeCell(FEListBoxCell* cellArray, unsigned long count) {
    for (unsigned long i = 0; i < count; ++i)
        cellArray[i] = FEListBoxCell{};
}

void FEListBox::InitializeListEntry(FEListEntryData* entries, unsigned long count) {
    for (unsigned long i = 0; i < count; ++i)
        entries[i] = FEListEntryData{};
}

void FEListBox::CleanupColumns() {
    Pvx_free(columns);
    columns = nullptr;
    numColumns = 0;
}

void FEListBox::CleanupRows() {
    Pvx_free(rows);
    rows = nullptr;
    numRows = 0;
}

void FEListBox::CleanupCells() {
    if (cells) {
        // The count comes from both dimensions, so they must still describe the cell array when
        // this runs.
        const unsigned long n = static_cast<unsigned long>(numColumns) * numRows;
        for (unsigned long i = 0; i < n; ++i)
            Pvx_free(cells[i].text);
    }
    Pvx_free(cells);
    cells = nullptr;
}

void FEListBox::Terminate() {
    // Cells go first: the other two calls zero the dimensions that CleanupCells needs to find the
    // texts.
    CleanupCells();
    CleanupColumns();
    CleanupRows();
}

// --- the grid ----------------------------------------------------------------------------------

bool FEListBox::ResizeGrid(unsigned long newColumns, unsigned long newRows) {
    using fe_listbox::alloc_array;
    // Computed in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the limit below.
    const unsigned long long cellCount = static_cast<unsigned long long>(newColumns) * newRows;
    // An axis whose count stays the same keeps its array. Later comparisons with the old pointer
    // tell whether there is a new array to fill or free.
    FEListEntryData* newColumnEntries = columns;
    FEListEntryData* newRowEntries = rows;
    FEListBoxCell* newCells = nullptr;
    bool ok = newColumns <= UINT32_MAX && newRows <= UINT32_MAX && cellCount <= UINT32_MAX;
    if (ok && newColumns != numColumns) {
        newColumnEntries = alloc_array<FEListEntryData>(newColumns);
        ok = newColumns == 0 || newColumnEntries;
    }
    if (ok && newRows != numRows) {
        newRowEntries = alloc_array<FEListEntryData>(newRows);
        ok = newRows == 0 || newRowEntries;
    }
    if (ok && cellCount) {
        newCells = alloc_array<FEListBoxCell>(static_cast<unsigned long>(cellCount));
        ok = newCells != nullptr;
    }
    if (!ok) {
        // Only arrays allocated in this call are freed here; Terminate then releases the old grid.
        if (newColumnEntries != columns) Pvx_free(newColumnEntries);
        if (newRowEntries != rows) Pvx_free(newRowEntries);
        DebugMsg("FEListBox: a grid of %lu x %lu cells was refused; the list box is left empty\n", newColumns,
                 newRows);
        Terminate();
        return false;
    }

    // Entries: the kept ones copied, new ones zero.
    if (newColumnEntries != columns) {
        InitializeListEntry(newColumnEntries, newColumns);
        // The smaller count bounds the copy, so shrinking doesn't overrun the new array and
        // growing doesn't read past the old one.
        std::copy(columns, columns + std::min<unsigned long>(numColumns, newColumns), newColumnEntries);
        Pvx_free(columns);
    }
    if (newRowEntries != rows) {
        InitializeListEntry(newRowEntries, newRows);
        std::copy(rows, rows + std::min<unsigned long>(numRows, newRows), newRowEntries);
        Pvx_free(rows);
    }
    // Cells: kept ones move with their texts, new ones start empty, the texts of dropped ones go.
    InitializeCell(newCells, static_cast<unsigned long>(cellCount));
    for (u32 r = 0; r < numRows; ++r)
        for (u32 c = 0; c < numColumns; ++c) {
            FEListBoxCell& old = cells[static_cast<size_t>(r) * numColumns + c];
            if (r < newRows && c < newColumns)
                newCells[static_cast<size_t>(r) * newColumns + c] = old;
            else
                Pvx_free(old.text);
        }
    Pvx_free(cells);
    columns = newColumnEntries;
    rows = newRowEntries;
    cells = newCells;
    numColumns = static_cast<u32>(newColumns);
    numRows = static_cast<u32>(newRows);
    return true;
}

void FEListBox::SetNumColumns(unsigned long n) {
    ResizeGrid(n, numRows);
}

void FEListBox::SetNumRows(unsigned long n) {
    ResizeGrid(numColumns, n);
}

FEListBoxCell* FEListBox::GetPCellData(unsigned long column, unsigned long row) {
    // Resizing doesn't adjust the cursor, so the setters depend on this test when it lies outside
    // a smaller grid.
    if (!cells || column >= numColumns || row >= numRows) return nullptr;
    return &cells[static_cast<size_t>(row) * numColumns + column];
}

void FEListBox::SetCellType(unsigned long cellType) {
    FEListBoxCell* cell = GetPCellData(currentColumn, currentRow);
    if (!cell) return;
    if (cell->type == FE_CELL_STRING && cellType != FE_CELL_STRING) {
        Pvx_free(cell->text);
        cell->text = nullptr;
    }
    cell->type = static_cast<u32>(cellType);
}

void FEListBox::SetCellString(const s16* newText) {
    FEListBoxCell* cell = GetPCellData(currentColumn, currentRow);
    if (!cell) return;
    // Copied before the old text is freed, so newText may be the cell's own text. The cell's type
    // stays as it is.
    s16* copy = fe_listbox::copy_text(newText);
    Pvx_free(cell->text);
    cell->text = copy;
}

void FEListBox::IncrementCellByColumn() {
    if (numColumns == 0 || numRows == 0) return;
    // Follows the row-major order of the cells, so repeated calls visit the whole grid; in a 2 x 2
    // grid, column 1, row 1 leads back to column 0, row 0.
    if (++currentColumn < numColumns) return;
    currentColumn = 0;
    if (++currentRow >= numRows) currentRow = 0;
}

void FEListBox::RecalculateCummulative() {
    // Sizes 10, 20, 30 give positions 0, 10, 30. ScrollAxis uses these as targets.
    float at = 0;
    for (u32 i = 0; i < numColumns; ++i) {
        columns[i].position = at;
        at += columns[i].size;
    }
    at = 0;
    for (u32 i = 0; i < numRows; ++i) {
        rows[i].position = at;
        at += rows[i].size;
    }
}

void FEListBox::SetAutoWrap(bool wrap) {
    if (wrap)
        flags &= ~FE_LIST_CLAMPED;
    else
        flags |= FE_LIST_CLAMPED;
}

// --- scrolling ---------------------------------------------------------------------------------

void FEListBox::ScrollAxis(long delta, bool horizontal) {
    using fe_listbox::cyclic_sum;
    const u32 n = horizontal ? numColumns : numRows;
    const FEListEntryData* e = horizontal ? columns : rows;
    if (n == 0 || !e) return;
    u32& current = horizontal ? currentColumn : currentRow;
    float& offset = horizontal ? offsetX : offsetY;
    float& target = horizontal ? targetX : targetY;
    const float view = horizontal ? viewWidth : viewHeight;
    const u32 wrapped = horizontal ? FE_LIST_WRAPPED_COLUMNS : FE_LIST_WRAPPED_ROWS;

    // The stored selection may exceed the count after a shrink; the remainder brings it into
    // range.
    const u32 old = current % n;
    const long long moved = static_cast<long long>(old) + delta;
    if (flags & FE_LIST_CLAMPED) {
        current = static_cast<u32>(std::clamp<long long>(moved, 0, n - 1));
        target = e[current].position;
    } else if (moved >= 0 && moved < n) {
        current = static_cast<u32>(moved);
        target = e[current].position;
    } else if (moved < 0) {
        // Backward past the start: the view jumps past the end and travels back to the column.
        const u32 i = static_cast<u32>(((moved % n) + n) % n);
        target = e[i].position;
        // The added sum covers the lines from the new one up to the old one. With sizes 10, 20,
        // 30, going from column 0 by -1 selects column 2: target 30, offset 30 + 30 = 60, where
        // the wrapped view shows column 0 again.
        offset = e[i].position + cyclic_sum(e, n, i, (static_cast<unsigned long long>(old) + n - i) % n);
        flags |= wrapped;
        current = i;
    } else {
        // Forward past the end: the view travels on past the last column.
        target = offset + cyclic_sum(e, n, old, static_cast<unsigned long long>(moved - old));
        flags |= wrapped;
        current = static_cast<u32>(moved % n);
    }
    // Near the end the view would show less than its size.
    const float rest = cyclic_sum(e, n, current, n - current);
    if (rest < view) {
        // Clamped, the target backs up so that the last line ends at the view's edge: sizes 10,
        // 20, 30 with a view of 40 and column 2 selected leave 30, so the target becomes 30 - 10 =
        // 20. Otherwise the gap is marked as wrapped.
        if (flags & FE_LIST_CLAMPED)
            target -= view - rest;
        else
            flags |= wrapped;
    }
    flags |= horizontal ? FE_LIST_SCROLLING_X : FE_LIST_SCROLLING_Y;
}

void FEListBox::ScrollSelection(long dx, long dy) {
    if ((flags & (FE_LIST_SCROLLING_X | FE_LIST_SCROLLING_Y)) == (FE_LIST_SCROLLING_X | FE_LIST_SCROLLING_Y)) return;
    // An axis in motion keeps its target, while the other may still start.
    if (flags & FE_LIST_SCROLLING_X) dx = 0;
    if (flags & FE_LIST_SCROLLING_Y) dy = 0;
    if (dx == 0 && dy == 0) return;
    if (dx) ScrollAxis(dx, true);
    if (dy) ScrollAxis(dy, false);
    flags |= FE_LIST_SCROLLING;
    // Taken from the present offset over both axes, so a scroll joining one in progress re-aims
    // the motion at the combined target. A difference of (3, 4) has length 5 and gives direction
    // (0.6, 0.8).
    directionX = targetX - offsetX;
    directionY = targetY - offsetY;
    const float length = std::sqrt(directionX * directionX + directionY * directionY);
    if (length >= 0.1f) {
        directionX /= length;
        directionY /= length;
    } else {
        // The target is practically reached, for example when a clamped selection is already at
        // the end. Finishing here avoids dividing by a length near 0 and clears the flags just
        // set.
        CompleteScroll();
    }
}

void FEListBox::Update(float ticks) {
    FEAdvancePulse(pulse, pulseRate, ticks);
    if (!(flags & FE_LIST_SCROLLING)) return;
    // The absolute value keeps the step pointing at the target when the direction is negative:
    // direction (-1, 0) with speedX 10 gives speed 10 and moves offsetX by -10 per tick.
    const float speed = std::fabs(speedX * directionX + speedY * directionY);
    // A step may overshoot; the sign of the remaining distance along the direction then reveals
    // it. From 95 toward 100, a step of 10 lands on 105, the product is -5, and CompleteScroll
    // sets 100.
    offsetX += directionX * ticks * speed;
    offsetY += directionY * ticks * speed;
    // Done once the target lies behind the offset.
    if (directionX * (targetX - offsetX) + directionY * (targetY - offsetY) < 0.0f) CompleteScroll();
}

void FEListBox::CompleteScroll() {
    offsetX = targetX;
    offsetY = targetY;
    flags &= ~(FE_LIST_SCROLLING | FE_LIST_SCROLLING_X | FE_LIST_SCROLLING_Y);
    // Back at the start after wrapping: the view leaves its wrapped state, and the target goes
    // with the offset so that a later scroll of the other axis does not travel this one.
    if (currentColumn == 0) {
        // After a forward wrap over sizes 10, 20, 30 the offset is 60, which shows column 0 just
        // as offset 0 does, so the offset doesn't grow with each round. At other columns the
        // wrapped flag and offset stay.
        offsetX = targetX = 0;
        flags &= ~FE_LIST_WRAPPED_COLUMNS;
    }
    if (currentRow == 0) {
        offsetY = targetY = 0;
        flags &= ~FE_LIST_WRAPPED_ROWS;
    }
}
