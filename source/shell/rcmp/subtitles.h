#pragma once
// Subtitle tables of movies: a tab-separated text, one row per subtitle, parsed into records
// (`AV_SUBTITLE`) that say from which frame a string of the movie's string file shows, in which box,
// aligned how, in which colour and over which backdrop shape. The movie player builds one table per
// movie with subtitles; the subtitle renderer (vd_subtitle.h) draws the record current at a frame.
//
// The text (untrusted): rows end with a line feed (a carriage return before it is allowed); cells
// are separated by tabs. The first line names the columns: "FRAME", "STRINGID", "X", "Y", "WIDTH",
// "HEIGHT", "JUSTIFY_X", "JUSTIFY_Y", "SHAPE", "A", "R", "G", "B" (case-sensitive; any order; other
// columns ignored). A header cell binds its column to the first column name found from the cell's
// start onwards, even past the cell (a cell "TEXT" binds X, "FRAMEX" binds FRAME); a later cell that
// binds the same name takes it over. Every following line is one record, which starts as a copy of
// the record above it (the first from the defaults): a cell without a number (numbers are decimal,
// leading white space and a sign allowed, saturating at 32 bits) or without an alignment word
// ("RIGHT" 0, "TOP" 1, "CENTER" 2, "LEFT" 3, "BOTTOM" 4, any case) keeps the value above. Colour
// cells keep the low 8 bits. Every line after the header is a record, the last one also without a
// line feed; a text with no column name anywhere is an empty table. Rows are expected in ascending
// order of FRAME.
//
// Lookup: the current record at frame f is the last one whose frame is below f; before the first
// row's frame (and at it) the first record is current.
//
// Memory: the records live in one block from the framework's hooks (rcmp.h). Main thread.

#include "platform/types.h"
#include "source/shell/rcmp/rcmp.h"

namespace Prism {
class TAR;
}

namespace RCMP {

class AV_SUBTITLE {
public:
    enum JUSTIFY_ENUM : s32 {
        JUSTIFY_RIGHT = 0, // the text starts at the box's left edge
        JUSTIFY_TOP = 1,
        JUSTIFY_CENTER = 2,
        JUSTIFY_LEFT = 3, // the text ends at the box's right edge
        JUSTIFY_BOTTOM = 4,
    };

    AV_SUBTITLE() = default;

    void SetPosX(int x) { m_iPosX = x; }
    void SetPosY(int y) { m_iPosY = y; }
    void SetWidth(unsigned width) { m_uWidth = width; }
    void SetHeight(unsigned height) { m_uHeight = height; }
    void SetStrID(unsigned id) { m_uStrID = id; }
    void SetFrameNumber(unsigned frame) { m_uFrameNumber = frame; }
    void SetJustifyX(JUSTIFY_ENUM justify) { m_eJustifyX = justify; }
    void SetJustifyY(JUSTIFY_ENUM justify) { m_eJustifyY = justify; }
    void SetShapeIndex(unsigned index) { m_uShapeIndex = index; }
    void SetA(unsigned a) { m_uA = static_cast<u8>(a); }
    void SetR(unsigned r) { m_uR = static_cast<u8>(r); }
    void SetG(unsigned g) { m_uG = static_cast<u8>(g); }
    void SetB(unsigned b) { m_uB = static_cast<u8>(b); }

    s32 m_iPosX = 32;
    s32 m_iPosY = 350;
    u32 m_uWidth = 600;
    u32 m_uHeight = 50;
    u32 m_uStrID = 0xFFFFFFFFu; // none
    u32 m_uFrameNumber = 0xFFFFFFFFu;
    JUSTIFY_ENUM m_eJustifyX = JUSTIFY_CENTER;
    JUSTIFY_ENUM m_eJustifyY = JUSTIFY_CENTER;
    u32 m_uShapeIndex = 0;
    u8 m_uA = 255;
    u8 m_uR = 255;
    u8 m_uG = 255;
    u8 m_uB = 255;
    // Set by the renderer: the backdrop's texture, the string as found in the string file, and the
    // wrapped copy it owns (null when the string fits its box as it is).
    Prism::TAR* m_pTexture = nullptr;
    const void* m_pString = nullptr;
    void* m_pWrapped = nullptr;
};

class AV_SUBTITLE_ARRAY : public HOOKED {
public:
    AV_SUBTITLE_ARRAY() = default;
    ~AV_SUBTITLE_ARRAY();
    AV_SUBTITLE_ARRAY(const AV_SUBTITLE_ARRAY&) = delete;
    AV_SUBTITLE_ARRAY& operator=(const AV_SUBTITLE_ARRAY&) = delete;

    // Parses `length` bytes of table text (read only; it may be freed after the call), replacing
    // what the table held.
    void Init(const void* text, unsigned length);

    unsigned GetNumberOfSubtitle() const { return m_uCount; }
    AV_SUBTITLE* GetSubtitle(unsigned i) const { return i < m_uCount ? &m_pSubtitles[i] : nullptr; }
    // The record current at `frame`; null without records.
    AV_SUBTITLE* FindSubtitle(unsigned frame) const;

    AV_SUBTITLE* m_pSubtitles = nullptr;
    u32 m_uCount = 0;

private:
    void Clear();
    void* m_pBlock = nullptr; // the count, a spare word, then the records
};

// The column names, in command order (FRAME is 0 ... B is 12).
constexpr int AV_SUBTITLE_COLUMNS = 13;
extern const char* const g_AVSubtitleColumnNames[AV_SUBTITLE_COLUMNS];

} // namespace RCMP
