#pragma once
// The level's heads-up display font: the font file named by the level names record (type 25, field
// `LN_HUD_FONT`), found in the level archive. The pop-up messages, the heads-up display and the
// time stamps each make their font over it; fonts over the same file share one handle (and with it
// colour and scale, see source/gfx/font.h).
//
// Who calls: the makers of those fonts, while a level is loaded (the pop-up handler on the
// background job thread during the scripting start-up). The file lies inside the level archive and
// belongs to the loader.

class CFont;

// The font file's data and size; false (and null, 0) with one debug line when the level names no
// font or the archive does not hold it.
bool HUD_FindFontFile(char** data, unsigned* size);
// A new font over that file; a font that draws and measures nothing when there is none or the font
// layer refuses it (with one debug line naming the file; the caller deletes it).
CFont* HUD_CreateFont();
