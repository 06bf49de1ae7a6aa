#pragma once
// Disc-drive checks and disc messages: the drive state, the synchronous task that holds the game
// with a full-screen message while the drive has a problem, the level-on-this-disc check, the disc
// swap, and the ROM-font text that draws the messages.
//
// Drive states (`CheckDiscDriveStatus`): busy, waiting, motor stopped or pausing 1; no disc or the
// wrong disc 4 when the current disc is disc 2 (disc number 1), else 3; cover open 2; retry 5; a
// fatal error stops the program here for good; anything else 0. A state of 1 right after a 3 or 4
// reports that 3 or 4 again (the request stays up while the new disc spins up). A state above 1
// shows its message (`DisplayMessage`). `CheckDiscChangeStatus` classifies during a swap: busy or
// pausing 1; waiting, no disc, wrong disc or motor stopped the disc that is not in (3 when the
// current disc number is not 0, else 4); no repeat rule.
//
// Messages: the four lines of the state from the console language's table (discmessages.h; an
// unknown language uses the first table), drawn by `TEMP_DisplayMessage` with the ROM font. Every
// waiting loop here serves console-reset requests, so the player can always reset.
//
// ROM font: `InitRomFont` builds the glyph set once, from the table that will be shown (the
// console's language at start): every distinct character of its 24 lines (line feeds skipped,
// Shift-JIS classified by position) gets the next entry of the 113-entry glyph table and the next
// 24 x 24 cell of the 256 x 256 I4 glyph sheet (cell n at column n mod 10, row n div 10, copied
// as 3 x 3 tiles from the console's font). The sheet holds 100 cells: the glyph set stops there,
// with one report. A character without a cell draws nothing and does not advance. `RFPuts` draws
// at font size 384 and spacing -16 (1/16 pixel), positions as s16 with 4 fraction bits and texel
// coordinates as whole u16 texels in vertex format `ROMFONT_VTXFMT`, mapped to the sheet by a
// texture matrix.
//
// Main thread (the synchronous tasks run there).

#include "platform/dvd/dvd.h"
#include "platform/gx/gx.h"
#include "platform/types.h"
#include "source/GameCube/discmessages.h"

// Drive states.
enum DiscDriveState : s32 {
    DISC_READY = 0,
    DISC_BUSY = 1,
    DISC_COVER_OPEN = 2,
    DISC_INSERT_DISC_1 = 3,
    DISC_INSERT_DISC_2 = 4,
    DISC_READ_ERROR = 5,
};

int CheckDiscDriveStatus();
int CheckDiscChangeStatus();
// The synchronous task the start-up registers (SYNCTASK_add(..., -1, 0)): while the drive state is
// above 1 it keeps checking, serving console-reset requests and waiting for the retrace; when a
// message was shown, `DiscErrorCleared` restores the screen and the sound. Returns 0.
int CheckDiscDriveSyncTask(int argument, int lateness);
// Shows the message of `state` (2-5; others show nothing).
void DisplayMessage(int state);
// The state of the message shown last, and how many were shown (tests).
struct DiscMessageLog {
    int lastState = 0;
    int shown = 0;
};
extern DiscMessageLog g_discMessageLog;
// The four lines of `state` in the table of `language` (the title in place of its marker); empty
// lines for a state outside 0-5.
const char* DiscMessageLine(int language, int state, int line);

// True when the inserted disc holds "data/%d/%d_%d/comp.viv".
bool LevelExistsOnCurrentDisc(int mission, int level);
// Asks for the other disc and waits (serving resets and waiting for the retrace) until it is in;
// prints "END SwapDiscs\n". There is no giving up: the player can reset. `mode` is not used.
void SwapDiscs(int mode);
// Serves a console-reset request if one is due (the reset does not return).
void ServeResetRequest();

// --- ROM font ---------------------------------------------------------------------------------

constexpr GXVtxFmt ROMFONT_VTXFMT = GX_VTXFMT7;
constexpr int ROMFONT_TABLE_ENTRIES = 113;
constexpr int ROMFONT_SHEET_SIDE = 256;
constexpr int ROMFONT_SHEET_CELLS = 100;
constexpr int ROMFONT_CELL_SIDE = 24;
constexpr int ROMFONT_FONT_SIZE = 384;
constexpr int ROMFONT_SPACING = -16;

struct RomFontGlyph {
    u32 code;  // one byte, or a double-byte character as first byte << 8 | second byte
    s32 x, y;  // texels of its cell in the glyph sheet
    s32 width; // pixels
};

// Builds the glyph set once, from the table of the console's language.
void InitRomFont();
// Builds the glyph set again from `table` (the title in place of its marker); the number of
// glyphs, at most 100.
int BuildRomFontGlyphs(const DiscMessageTable& table);
// The glyph of a code; null when it has no cell.
const RomFontGlyph* FindRomFontGlyph(u32 code);
int GetRomFontGlyphCount();
const u8* GetRomFontSheet(); // 256 x 256 I4, 32768 bytes

// Shift-JIS byte classes by position.
enum ShiftJisClass : int { SJIS_SINGLE = 0, SJIS_FIRST = 1, SJIS_SECOND = 2 };
// The class of `byte` given the class of the byte before it (SJIS_SINGLE at a text's start).
ShiftJisClass ClassifyShiftJis(u8 byte, ShiftJisClass previous);

// Draws `text` centred on a screen `screenWidth` wide, at y + 28: one stage with the glyph texture
// as colour, additive blending (one, one).
void DrawMessage(int screenWidth, int y, const char* text);
// Draws `text` from (x, y) (the baseline; pixels); returns the widest line's width in pixels.
int RFPuts(int x, int y, const char* text);
// The widest line's width in pixels.
int GetRFTextWidth(const char* text);
