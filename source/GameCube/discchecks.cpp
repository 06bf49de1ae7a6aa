// Disc-drive checks, disc messages and the ROM-font text.
#include "source/GameCube/discchecks.h"

#include "lib/prism/geoprimstate.h"
#include "lib/prism/tar.h"
#include "platform/os/os.h"
#include "platform/vi/vi.h"
#include "source/display/texturestage.h"
#include "source/GameCube/discmessages.h"
#include "source/game_logic/loadscreen.h"
#include "source/system/debugmsg.h"
#include "source/system/kvtloader.h"
#include "source/system/pvx_alloc.h"

#include <cstdio>
#include <cstring>

namespace {

// The state CheckDiscDriveStatus last settled on. It lets an insert-disc message stay up while the
// drive is busy with the disc just put in.
int s_lastState = DISC_READY;

// --- drive states -------------------------------------------------------------------------------

[[noreturn]] void StopForGood() {
    // The disc library has shown its own fatal-error report; the drive is stopped for good.
    DebugMsg("ERROR: fatal disc drive error\n");
    // Does not return, so the switch cases that call it need no break.
    for (;;) VIWaitForRetrace();
}

int CurrentDiscNumber() {
    DVDDiskID* id = DVDGetCurrentDiskID();
    // A missing disk ID counts as disc 0, the first disc.
    return id ? id->diskNumber : 0;
}

int ClassifyDrive() {
    switch (DVDGetDriveStatus()) {
    case DVD_STATE_BUSY:
    case DVD_STATE_WAITING:
    case DVD_STATE_MOTOR_STOPPED:
    case DVD_STATE_PAUSING:
        return DISC_BUSY;
    case DVD_STATE_NO_DISK:
    case DVD_STATE_WRONG_DISK:
        // Disk numbers start at 0, so number 1 asks for disc 2; number 0 or no ID asks for disc 1.
        return CurrentDiscNumber() == 1 ? DISC_INSERT_DISC_2 : DISC_INSERT_DISC_1;
    case DVD_STATE_COVER_OPEN:
        return DISC_COVER_OPEN;
    case DVD_STATE_RETRY:
        return DISC_READ_ERROR;
    case DVD_STATE_FATAL_ERROR:
        StopForGood();
    default:
        return DISC_READY;
    }
}

// --- ROM font -----------------------------------------------------------------------------------

constexpr int kSheetBytes = ROMFONT_SHEET_SIDE * ROMFONT_SHEET_SIDE / 2;
// Ten cells of 24 texels take 240 texels of a sheet row.
constexpr int kCellsPerRow = 10;
constexpr int kTileBytes = 32; // an I4 tile: 8 x 8 texels
constexpr int kCellTiles = ROMFONT_CELL_SIDE / 8;

// The graphics hardware takes textures from 32-byte aligned addresses, and the cache store works
// on whole 32-byte lines.
alignas(32) u8 s_sheet[kSheetBytes];
RomFontGlyph s_glyphs[ROMFONT_TABLE_ENTRIES];
int s_glyphCount = 0;
bool s_fontBuilt = false;
// Keeps the full-sheet message to one per build, however many characters are left over.
bool s_fullReported = false;

int s_fontSize = ROMFONT_FONT_SIZE;
int s_spacing = ROMFONT_SPACING;

// Copies the 24 x 24 cell at texel (x, y) of a console font sheet into cell `cell` of the glyph
// sheet, three rows of three tiles; false when the cell does not lie on whole tiles of the sheet.
bool CopyCell(const OSFontHeader& font, const u8* sheet, int x, int y, int cell) {
    const int sheetTilesAcross = font.sheetWidth / 8;
    // The copy moves whole 32-byte tiles, so a cell starting between tile borders, reaching past
    // the sheet or in another texture format cannot be taken.
    if (x < 0 || y < 0 || x % 8 || y % 8 || x + ROMFONT_CELL_SIDE > font.sheetWidth ||
        y + ROMFONT_CELL_SIDE > font.sheetHeight || font.sheetFormat != GX_TF_I4)
        return false;
    const int dstTilesAcross = ROMFONT_SHEET_SIDE / 8;
    // Cell 13 is column 3 of row 1, so its first tile is at column 9, row 3.
    const int dstX = (cell % kCellsPerRow) * kCellTiles, dstY = (cell / kCellsPerRow) * kCellTiles;
    for (int ty = 0; ty < kCellTiles; ++ty)
        for (int tx = 0; tx < kCellTiles; ++tx) {
            // Tiles are stored row after row, so a tile starts at (row * tiles across + column) *
            // 32 bytes.
            const u8* from = sheet + ((y / 8 + ty) * sheetTilesAcross + x / 8 + tx) * kTileBytes;
            u8* to = s_sheet + ((dstY + ty) * dstTilesAcross + dstX + tx) * kTileBytes;
            std::memcpy(to, from, kTileBytes);
        }
    return true;
}

void AddCharacter(const OSFontHeader& font, const char* text, u32 code) {
    // A character shared by several messages takes a single cell.
    if (FindRomFontGlyph(code)) return;
    if (s_glyphCount >= ROMFONT_SHEET_CELLS) {
        if (!s_fullReported)
            DebugMsg("InitRomFont: the disc messages need more than the %d cells of the glyph sheet; the "
                     "characters left over are not drawn\n",
                     ROMFONT_SHEET_CELLS);
        s_fullReported = true;
        return;
    }
    void* image = nullptr;
    s32 x = 0, y = 0, width = 0;
    // Reports the sheet image holding the first character of text, its texel position there and
    // its width.
    OSGetFontTexture(text, &image, &x, &y, &width);
    if (!image || width <= 0) {
        DebugMsg("InitRomFont: the console's font has no character 0x%X\n", code);
        return;
    }
    const int cell = s_glyphCount;
    // The count goes up only after a successful copy, so a rejected character leaves its cell for
    // the next one.
    if (!CopyCell(font, static_cast<const u8*>(image), x, y, cell)) {
        DebugMsg("InitRomFont: character 0x%X lies off the font sheet's tiles\n", code);
        return;
    }
    RomFontGlyph& g = s_glyphs[s_glyphCount++];
    g.code = code;
    g.x = (cell % kCellsPerRow) * ROMFONT_CELL_SIDE;
    g.y = (cell / kCellsPerRow) * ROMFONT_CELL_SIDE;
    // Limits the advance to the width of the cell that was copied.
    g.width = width > ROMFONT_CELL_SIDE ? ROMFONT_CELL_SIDE : width;
}

void AddText(const OSFontHeader& font, const char* text) {
    // The title line is recognised by its address, not its contents, and is replaced by the
    // current title so that the title's characters get cells too.
    if (text == g_DiscMessageTitleLine) text = g_DiscTitle;
    ShiftJisClass cls = SJIS_SINGLE;
    for (const char* p = text; p && *p; ++p) {
        const u8 byte = static_cast<u8>(*p);
        cls = ClassifyShiftJis(byte, cls);
        // A first byte is not a character yet; it is handled together with the byte after it.
        if (byte == '\n' || cls == SJIS_FIRST) continue;
        // The code is the first byte above the second: 0x82 then 0xA0 gives 0x82A0. The font call
        // gets the address of the first byte.
        if (cls == SJIS_SECOND)
            AddCharacter(font, p - 1, static_cast<u32>(static_cast<u8>(p[-1]) << 8 | byte));
        else
            AddCharacter(font, p, byte);
    }
}

int TableOf(int language) {
    // An unknown language falls back to table 0.
    return language >= 0 && language < DISC_MESSAGE_LANGUAGES ? language : 0;
}

// Walks `text` line by line: draws each character with a cell when `draw` (positions in 1/16
// pixel from (x16, y16)); returns the widest line's advance in 1/16 pixel.
int WalkText(int x16, int y16, const char* text, bool draw) {
    int widest = 0, advance = 0;
    int penY = y16;
    ShiftJisClass cls = SJIS_SINGLE;
    for (const char* p = text; p && *p; ++p) {
        const u8 byte = static_cast<u8>(*p);
        cls = ClassifyShiftJis(byte, cls);
        if (byte == '\n') {
            if (advance > widest) widest = advance;
            advance = 0;
            // Multiplying first keeps the fraction: a size of 384 (24 pixels) steps 448 (28
            // pixels).
            penY += s_fontSize * 7 / 6;
            // A first byte left unpaired at the end of a line must not claim the first byte of the
            // next.
            cls = SJIS_SINGLE;
            continue;
        }
        if (cls == SJIS_FIRST) continue;
        const u32 code = cls == SJIS_SECOND ? static_cast<u32>(static_cast<u8>(p[-1]) << 8 | byte) : byte;
        const RomFontGlyph* g = FindRomFontGlyph(code);
        // A character without a cell is skipped in measuring as well as in drawing, so both give
        // the same width.
        if (!g) continue;
        if (draw) {
            const int left = x16 + advance, size = s_fontSize;
            const s16 x0 = static_cast<s16>(left), x1 = static_cast<s16>(left + size);
            // The pen is at the bottom edge of the character: the quad reaches up from it by the
            // font size.
            const s16 y0 = static_cast<s16>(penY - size), y1 = static_cast<s16>(penY);
            const u16 s0 = static_cast<u16>(g->x), s1 = static_cast<u16>(g->x + ROMFONT_CELL_SIDE);
            const u16 t0 = static_cast<u16>(g->y), t1 = static_cast<u16>(g->y + ROMFONT_CELL_SIDE);
            GXBegin(GX_QUADS, ROMFONT_VTXFMT, 4);
            GXPosition2s16(x0, y0);
            GXTexCoord2u16(s0, t0);
            GXPosition2s16(x1, y0);
            GXTexCoord2u16(s1, t0);
            GXPosition2s16(x1, y1);
            GXTexCoord2u16(s1, t1);
            GXPosition2s16(x0, y1);
            GXTexCoord2u16(s0, t1);
            GXEnd();
        }
        // The quad covers the full cell, but the pen moves by the character's own width: width 12
        // at size 384 advances 192 plus the spacing.
        advance += s_spacing + g->width * s_fontSize / 24;
    }
    // The last line has no newline to record its width, so it is compared here.
    return advance > widest ? advance : widest;
}

// Vertex format, glyph sheet as texture 0 and the texture matrix that maps whole texels to it.
void LoadGlyphSheet() {
    Prism::GeoPrimStateExtension::SetCurrentVertex(kPositionTexture0Vertex, GX_DIRECT);
    // Four fraction bits make one position unit 1/16 pixel, the unit WalkText works in.
    GXSetVtxAttrFmt(ROMFONT_VTXFMT, GX_VA_POS, GX_POS_XY, GX_S16, 4);
    // No fraction bits: the coordinates are whole texels, and the matrix below scales them to the
    // 0-1 range.
    GXSetVtxAttrFmt(ROMFONT_VTXFMT, GX_VA_TEX0, GX_TEX_ST, GX_U16, 0);
    GXTexObj texture;
    GXInitTexObj(&texture, s_sheet, ROMFONT_SHEET_SIDE, ROMFONT_SHEET_SIDE, GX_TF_I4, GX_CLAMP, GX_CLAMP, GX_FALSE);
    GXInitTexObjLOD(&texture, GX_NEAR, GX_NEAR, 0.0f, 0.0f, 0.0f, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(&texture, GX_TEXMAP0);
    Mtx texels = {};
    texels[0][0] = 1.0f / ROMFONT_SHEET_SIDE;
    texels[1][1] = 1.0f / ROMFONT_SHEET_SIDE;
    GXLoadTexMtxImm(texels, GX_TEXMTX0, GX_MTX2x4);
    Prism::TARExtension::SetNumTexGens(1);
    Prism::TARExtension::SetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0, false, GX_PTIDENTITY);
}

} // namespace

// --- drive checks -----------------------------------------------------------------------------------

void ServeResetRequest() {
    KvtLoaderGc* loader = KvtLoaderGc::InstanceGc();
    if (loader->IsResetConsoleRequested()) KvtLoaderGc::ResetConsole();
}

int CheckDiscDriveStatus() {
    int state = ClassifyDrive();
    // After an insert-disc state, busy is reported as that same state and s_lastState is kept, so
    // the message holds until the drive reports something other than busy.
    if (state == DISC_BUSY && (s_lastState == DISC_INSERT_DISC_1 || s_lastState == DISC_INSERT_DISC_2))
        state = s_lastState;
    else
        s_lastState = state;
    // This test, like those in the wait loops, relies on the states with a message being numbered
    // above DISC_BUSY.
    if (state > DISC_BUSY) DisplayMessage(state);
    return state;
}

int CheckDiscChangeStatus() {
    int state = DISC_READY;
    switch (DVDGetDriveStatus()) {
    case DVD_STATE_BUSY:
    case DVD_STATE_PAUSING:
        state = DISC_BUSY;
        break;
    case DVD_STATE_WAITING:
    case DVD_STATE_NO_DISK:
    case DVD_STATE_WRONG_DISK:
    case DVD_STATE_MOTOR_STOPPED:
        // During a change the disc wanted is the other one, so the choice is the reverse of
        // ClassifyDrive: with disk number 1 current, disc 1 is asked for. Waiting and a stopped
        // motor count as asking here, not as busy.
        state = CurrentDiscNumber() != 0 ? DISC_INSERT_DISC_1 : DISC_INSERT_DISC_2;
        break;
    case DVD_STATE_COVER_OPEN:
        state = DISC_COVER_OPEN;
        break;
    case DVD_STATE_RETRY:
        state = DISC_READ_ERROR;
        break;
    case DVD_STATE_FATAL_ERROR:
        StopForGood();
    default:
        break;
    }
    if (state > DISC_BUSY) DisplayMessage(state);
    return state;
}

int CheckDiscDriveSyncTask(int, int) {
    bool shown = false;
    ServeResetRequest();
    int state = CheckDiscDriveStatus();
    // Plain busy ends the wait as well as ready does; a busy that follows an insert-disc state
    // comes back as that state and keeps the loop going.
    while (state > DISC_BUSY) {
        shown = true;
        // Served on each pass, so a reset request is still answered while the message is up.
        ServeResetRequest();
        VIWaitForRetrace();
        state = CheckDiscDriveStatus();
    }
    // Called only if a message was up at some point.
    if (shown) DiscErrorCleared();
    return 0;
}

const char* DiscMessageLine(int language, int state, int line) {
    // Out-of-range positions and null table entries both give an empty string, so callers get text
    // they can print without a null check.
    if (state < 0 || state >= DISC_MESSAGE_STATES || line < 0 || line >= DISC_MESSAGE_LINES) return "";
    const char* text = g_DiscMessageTables[TableOf(language)]->lines[state][line];
    if (text == g_DiscMessageTitleLine) return g_DiscTitle;
    return text ? text : "";
}

DiscMessageLog g_discMessageLog;

void DisplayMessage(int state) {
    // States without a message are turned away before the log is touched, so it counts just real
    // messages.
    if (state <= DISC_BUSY || state >= DISC_MESSAGE_STATES) return;
    g_discMessageLog.lastState = state;
    ++g_discMessageLog.shown;
    const int language = OSGetLanguage();
    TEMP_DisplayMessage(DiscMessageLine(language, state, 0), DiscMessageLine(language, state, 1),
                        DiscMessageLine(language, state, 2), DiscMessageLine(language, state, 3));
}

bool LevelExistsOnCurrentDisc(int mission, int level) {
    char path[64];
    // Mission 2, level 3 gives data/2/2_3/comp.viv. Three ints of 11 characters would still fit
    // the buffer.
    snprintf(path, sizeof path, "data/%d/%d_%d/comp.viv", mission, mission, level);
    // The lookup returns -1 when the disc's file table has no such path.
    return DVDConvertPathToEntrynum(path) >= 0;
}

void SwapDiscs(int) {
    // Static, like the block below, because the drive command goes on using them after the
    // asynchronous call returns.
    static DVDDiskID id;
    std::memset(&id, 0, sizeof id);
    std::memcpy(id.gameName, DVD_GAME_CODE, sizeof id.gameName);
    std::memcpy(id.company, DVD_MAKER_CODE, sizeof id.company);
    // Turns 0 into 1 and 1 into 0.
    id.diskNumber = static_cast<u8>(1 - CurrentDiscNumber());
    id.gameVersion = 0;

    static DVDCommandBlock block;
    std::memset(&block, 0, sizeof block);
    // A false result means the command was not accepted, so it is offered again once per frame.
    while (!DVDChangeDiskAsync(&block, &id, nullptr)) {
        ServeResetRequest();
        VIWaitForRetrace();
    }
    // The change command completes once the other disc is in; until then the drive says why.
    bool shown = false;
    for (;;) {
        ServeResetRequest();
        const int state = CheckDiscChangeStatus();
        if (state > DISC_BUSY) shown = true;
        // Both tests are needed: the drive's state says nothing is in the way, and the block's
        // status says this change command itself has finished.
        if (state == DISC_READY && DVDGetCommandBlockStatus(&block) == DVD_STATE_END) break;
        VIWaitForRetrace();
    }
    if (shown) DiscErrorCleared();
    DebugMsg("END SwapDiscs\n");
}

// --- ROM font -------------------------------------------------------------------------------------

ShiftJisClass ClassifyShiftJis(u8 byte, ShiftJisClass previous) {
    // Tested first because the ranges overlap: in 0x83 0x83 the second byte would otherwise start
    // a new character. A byte that cannot be a second byte is classified afresh below.
    if (previous == SJIS_FIRST && byte >= 0x40 && byte <= 0xFC && byte != 0x7F) return SJIS_SECOND;
    // Bytes 0xA0-0xDF lie between the two ranges and stand alone, as single-byte characters.
    if ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)) return SJIS_FIRST;
    return SJIS_SINGLE;
}

int BuildRomFontGlyphs(const DiscMessageTable& table) {
    // Starting from an empty sheet and count lets this run again with another table.
    std::memset(s_sheet, 0, sizeof s_sheet);
    std::memset(s_glyphs, 0, sizeof s_glyphs);
    s_glyphCount = 0;
    s_fullReported = false;
    // The console font is needed only while its cells are copied, so the buffer is freed at the
    // end. If it cannot be had, the glyph count stays 0.
    auto* font = static_cast<OSFontHeader*>(Pvx_allocalign("InitRomFont", OS_FONT_SIZE_SJIS, 64, 0));
    if (!font) return 0;
    if (OSInitFont(font)) {
        s_fontSize = ROMFONT_FONT_SIZE;
        s_spacing = ROMFONT_SPACING;
        for (int state = 0; state < DISC_MESSAGE_STATES; ++state)
            for (int line = 0; line < DISC_MESSAGE_LINES; ++line)
                AddText(*font, table.lines[state][line]);
        // The cells were written through the CPU cache; the graphics hardware reads main memory,
        // so they must be stored there before the sheet is drawn.
        DCStoreRange(s_sheet, sizeof s_sheet);
    } else {
        DebugMsg("InitRomFont: the console's font could not be loaded; disc messages show no text\n");
    }
    Pvx_free(font);
    return s_glyphCount;
}

void InitRomFont() {
    if (s_fontBuilt) return;
    // Set before the build, so a failed one is not tried again on later calls.
    s_fontBuilt = true;
    BuildRomFontGlyphs(*g_DiscMessageTables[TableOf(OSGetLanguage())]);
}

const RomFontGlyph* FindRomFontGlyph(u32 code) {
    for (int i = 0; i < s_glyphCount; ++i)
        if (s_glyphs[i].code == code) return &s_glyphs[i];
    return nullptr;
}

int GetRomFontGlyphCount() {
    return s_glyphCount;
}

const u8* GetRomFontSheet() {
    return s_sheet;
}

int RFPuts(int x, int y, const char* text) {
    LoadGlyphSheet();
    // Converts pixels to the 1/16 units of the walk; the result is rounded up, so 33 units return
    // 3 pixels.
    const int advance = WalkText(x * 16, y * 16, text, true);
    return (advance + 15) / 16;
}

int GetRFTextWidth(const char* text) {
    // Uses the same walk as drawing, with drawing off, so the width agrees with what RFPuts
    // returns.
    return (WalkText(0, 0, text, false) + 15) / 16;
}

void DrawMessage(int screenWidth, int y, const char* text) {
    if (!text || !text[0]) return;
    UseTextureColourState(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE); // additive
    // A text wider than the screen gives a negative x and runs over both sides equally.
    const int x = (screenWidth - GetRFTextWidth(text)) / 2;
    // RFPuts takes the bottom edge of the first line, so y is moved down 28 pixels to act as the
    // top.
    RFPuts(x, y + 28, text);
}
