#pragma once
// Loading-screen pictures: the picture's file name for a start or the restart after a level
// (start, defeat, victory, return to the front end), the regional build (SKU) the disc's
// configuration file names, the full-screen picture display, and the disc-error message screen.
//
// Names: "DATA\LOADING\" (or, on the multi-language build, "DATAITA\LOADING\" for language 3 and
// "DATASPA\LOADING\" for language 2) followed by the type's file, then turned into a lower-case
// path with slashes whose ".bmp" becomes ".gsh": a start picture is "data/loading/start.gsh".
//
// The SKU is read once, from "data/game.cfg" straight off the disc, on the first name built; a file
// that is missing or unreadable, or names no known SKU, gives 0 ("us"). The file is untrusted: every
// search stays inside the buffer.
//
// Main thread.

#include "platform/types.h"

// Loading-screen picture types.
enum ELoadscreenId : s32 {
    LOADSCREEN_START = 0,
    LOADSCREEN_DEFEAT = 1,
    LOADSCREEN_VICTORY = 2,
    LOADSCREEN_RETURN = 3,
    LOADSCREEN_LEVEL_VICTORY = 4,
};

// Bytes a picture name needs at most (with its terminator); every writer below writes no more.
constexpr int LOAD_IMAGE_NAME_SIZE = 80;

extern int g_SkuType; // -1 until read

// 0 when in the shell; else, when beaten, 4 for a per-level picture, else 2; else 3 when leaving
// the level (exit-level flag), else 1.
int GetLoadscreenId(int beaten, bool exitLevel, int perLevel, int inShell);
// Writes the picture's path (at most LOAD_IMAGE_NAME_SIZE bytes with the terminator) into `out`.
void GetLoadImageFileName(char* out, int type, int mission, int level, int language);
void BuildLoadingScreenFileName(char* out, int beaten, bool exitLevel, int perLevel, int inShell, int mission,
                                int level, int language);
// The SKU named by the "sku" key of the "game" section of a configuration file's text; 0 for
// anything unknown. Writes into the buffer (its last byte becomes a line feed, section names are
// terminated in place). A null buffer or a size of 0 or less gives 0.
int GetSkuType(unsigned char* buffer, int size);

// Shows the picture `name` full-screen (drawn as the loading screen and flipped).
void GcDisplayLoadingScreen(const char* name);
// Shows a four-line disc message: in a view port of its own it clears the screen and draws the
// lines centred at heights 196, 232, 268 and 304 with the ROM font (on a 50 Hz console through a
// projection 660 wide), flips (`WaitScreen`), then stops the controllers' rumble and pauses all
// sound. A frame is begun (and ended) only when none is open. Without a render context (tests)
// the frame is only flipped.
void TEMP_DisplayMessage(const char* line1, const char* line2, const char* line3, const char* line4);
// Restores the display and the sound after a disc error.
void DiscErrorCleared();
