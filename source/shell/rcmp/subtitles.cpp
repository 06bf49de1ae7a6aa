// Subtitle tables: the column-name search, the header, the records and the lookup by frame. The
// text is read through its length only; nothing is written into it.

#include "source/shell/rcmp/subtitles.h"

#include "source/system/debugmsg.h"

#include <climits>
#include <cstring>
#include <new>

namespace RCMP {

const char* const g_AVSubtitleColumnNames[AV_SUBTITLE_COLUMNS] = {
    "FRAME", "STRINGID", "X", "Y", "WIDTH", "HEIGHT", "JUSTIFY_X", "JUSTIFY_Y", "SHAPE", "A", "R", "G", "B"};

namespace {

enum SubtitleColumn : int {
    COLUMN_FRAME,
    COLUMN_STRINGID,
    COLUMN_X,
    COLUMN_Y,
    COLUMN_WIDTH,
    COLUMN_HEIGHT,
    COLUMN_JUSTIFY_X,
    COLUMN_JUSTIFY_Y,
    COLUMN_SHAPE,
    COLUMN_A,
    COLUMN_R,
    COLUMN_G,
    COLUMN_B,
};

const char* const kSubtitleJustifyWords[] = {"RIGHT", "TOP", "CENTER", "LEFT", "BOTTOM"};

bool SubtitleIsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char SubtitleUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A cell: [begin, begin + length) of the text.
struct SubtitleCell {
    const char* begin;
    unsigned length;
};

// The column-name search over [from, end): the first position, after white space, at which one of
// the names matches (names tried in table order at each position). Successive searches start at
// non-decreasing positions, so the last answer is reused while the start has not passed it: the
// header walk then costs one pass over the text however many cells it has.
class SubtitleCommandSearch {
public:
    SubtitleCommandSearch(const char* text, unsigned length) : m_text(text), m_length(length) {}

    // The name's number, or -1 when no name lies at or after `from`.
    int Find(unsigned from) {
        if (m_searched && from <= m_foundAt) return m_found;
        m_searched = true;
        while (from < m_length && SubtitleIsWhite(m_text[from]))
            from++;
        for (unsigned at = from; at < m_length; at++)
            for (int j = 0; j < AV_SUBTITLE_COLUMNS; j++) {
                const char* name = g_AVSubtitleColumnNames[j];
                const size_t n = std::strlen(name);
                if (n <= m_length - at && std::memcmp(m_text + at, name, n) == 0) {
                    m_foundAt = at;
                    return m_found = j;
                }
            }
        m_foundAt = UINT_MAX;
        return m_found = -1;
    }

private:
    const char* m_text;
    unsigned m_length;
    bool m_searched = false;
    unsigned m_foundAt = 0;
    int m_found = -1;
};

// A decimal number as the console's 32-bit strtol reads one: white space, a sign, digits; values
// beyond the 32-bit range saturate. False when no digit was read.
bool SubtitleReadNumber(SubtitleCell cell, s32* value) {
    unsigned i = 0;
    while (i < cell.length && SubtitleIsWhite(cell.begin[i]))
        i++;
    bool negative = false;
    if (i < cell.length && (cell.begin[i] == '+' || cell.begin[i] == '-')) negative = cell.begin[i++] == '-';
    const unsigned digits = i;
    s64 magnitude = 0;
    for (; i < cell.length && cell.begin[i] >= '0' && cell.begin[i] <= '9'; i++)
        if (magnitude <= s64{1} << 32) magnitude = magnitude * 10 + (cell.begin[i] - '0');
    if (i == digits) return false;
    const s64 v = negative ? -magnitude : magnitude;
    *value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<s32>(v);
    return true;
}

// The alignment word of a cell (its text up to a tab or carriage return), any case; -1 for none.
int SubtitleFindJust(SubtitleCell cell) {
    unsigned n = 0;
    while (n < cell.length && cell.begin[n] != '\t' && cell.begin[n] != '\r')
        n++;
    for (int value = 0; value < 5; value++) {
        const char* word = kSubtitleJustifyWords[value];
        if (std::strlen(word) != n) continue;
        unsigned i = 0;
        while (i < n && SubtitleUpper(cell.begin[i]) == word[i])
            i++;
        if (i == n) return value;
    }
    return -1;
}

void SubtitleApplyCell(AV_SUBTITLE& record, int column, SubtitleCell cell) {
    if (column == COLUMN_JUSTIFY_X || column == COLUMN_JUSTIFY_Y) {
        const int justify = SubtitleFindJust(cell);
        if (justify < 0) return;
        const auto value = static_cast<AV_SUBTITLE::JUSTIFY_ENUM>(justify);
        if (column == COLUMN_JUSTIFY_X)
            record.SetJustifyX(value);
        else
            record.SetJustifyY(value);
        return;
    }
    s32 n = 0;
    if (!SubtitleReadNumber(cell, &n)) return; // the value of the row above stays
    const unsigned u = static_cast<unsigned>(n);
    switch (column) {
    case COLUMN_FRAME: record.SetFrameNumber(u); break;
    case COLUMN_STRINGID: record.SetStrID(u); break;
    case COLUMN_X: record.SetPosX(n); break;
    case COLUMN_Y: record.SetPosY(n); break;
    case COLUMN_WIDTH: record.SetWidth(u); break;
    case COLUMN_HEIGHT: record.SetHeight(u); break;
    case COLUMN_SHAPE: record.SetShapeIndex(u); break;
    case COLUMN_A: record.SetA(u); break;
    case COLUMN_R: record.SetR(u); break;
    case COLUMN_G: record.SetG(u); break;
    case COLUMN_B: record.SetB(u); break;
    default: break;
    }
}

} // namespace

AV_SUBTITLE_ARRAY::~AV_SUBTITLE_ARRAY() {
    Clear();
}

void AV_SUBTITLE_ARRAY::Clear() {
    rcmp_sys.Free(m_pBlock);
    m_pBlock = nullptr;
    m_pSubtitles = nullptr;
    m_uCount = 0;
}

void AV_SUBTITLE_ARRAY::Init(const void* data, unsigned length) {
    Clear();
    const char* text = static_cast<const char*>(data);
    if (text == nullptr || length == 0) return;
    SubtitleCommandSearch search(text, length);
    if (search.Find(0) < 0) return; // no column name anywhere: an empty table

    // The header is the first line; every line after it is a record, the last one also without a
    // line feed.
    const char* lineFeed = static_cast<const char*>(std::memchr(text, '\n', length));
    if (lineFeed == nullptr) return;
    const unsigned headerEnd = static_cast<unsigned>(lineFeed - text);
    u64 rows = 0;
    unsigned lineStart = headerEnd + 1;
    for (unsigned i = lineStart; i < length; i++)
        if (text[i] == '\n') {
            rows++;
            lineStart = i + 1;
        }
    if (lineStart < length) rows++;
    if (rows == 0) return;

    const u64 bytes = 8 + rows * sizeof(AV_SUBTITLE);
    if (bytes > static_cast<u64>(INT_MAX)) {
        DebugMsg("AV_SUBTITLE_ARRAY: %llu rows are more than a table can hold: no subtitles\n",
                 static_cast<unsigned long long>(rows));
        return;
    }
    m_pBlock = rcmp_sys.Alloc("", static_cast<int>(bytes));
    if (m_pBlock == nullptr) return;
    m_uCount = static_cast<u32>(rows);
    u32* words = static_cast<u32*>(m_pBlock);
    words[0] = m_uCount;
    words[1] = 0;
    m_pSubtitles = reinterpret_cast<AV_SUBTITLE*>(static_cast<u8*>(m_pBlock) + 8);
    for (u32 i = 0; i < m_uCount; i++)
        new (&m_pSubtitles[i]) AV_SUBTITLE();

    // Header cells: each binds its column to the first name found from its start.
    s64 columnOf[AV_SUBTITLE_COLUMNS];
    for (s64& c : columnOf)
        c = -1;
    s64 column = 0;
    for (unsigned at = 0;; column++) {
        const int name = search.Find(at);
        if (name >= 0) columnOf[name] = column;
        const void* tab = std::memchr(text + at, '\t', headerEnd - at);
        if (tab == nullptr) break;
        at = static_cast<unsigned>(static_cast<const char*>(tab) - text) + 1;
    }
    // A column is bound to at most one name (each cell binds one, and a name only its last cell).
    auto nameOfColumn = [&](s64 c) {
        for (int j = 0; j < AV_SUBTITLE_COLUMNS; j++)
            if (columnOf[j] == c) return j;
        return -1;
    };

    // Records: cells end at a tab or a line feed; a line feed starts the next record as a copy.
    u32 k = 0;
    s64 c = 0;
    u64 cellStart = u64{headerEnd} + 1;
    for (u64 i = cellStart; i <= length; i++) {
        const bool end = i == length;
        if (!end && text[i] != '\t' && text[i] != '\n') continue;
        if (!(end && cellStart == length)) {
            const int name = nameOfColumn(c);
            if (name >= 0 && k < m_uCount) SubtitleApplyCell(m_pSubtitles[k], name, {text + cellStart, static_cast<unsigned>(i - cellStart)});
        }
        c++;
        if (!end && text[i] == '\n') {
            k++;
            if (k < m_uCount) m_pSubtitles[k] = m_pSubtitles[k - 1];
            c = 0;
        }
        cellStart = i + 1;
    }
}

AV_SUBTITLE* AV_SUBTITLE_ARRAY::FindSubtitle(unsigned frame) const {
    if (m_uCount == 0) return nullptr;
    s64 lo = -1, hi = m_uCount;
    while (hi - lo > 1) {
        const s64 mid = (lo + hi) / 2;
        if (m_pSubtitles[mid].m_uFrameNumber < frame)
            lo = mid;
        else
            hi = mid;
    }
    s64 i = hi - 1;
    if (i < 0) i = 0;
    if (i > static_cast<s64>(m_uCount) - 1) i = m_uCount - 1;
    return &m_pSubtitles[i];
}

} // namespace RCMP
