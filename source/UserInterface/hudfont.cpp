// The level's heads-up display font file.
#include "source/UserInterface/hudfont.h"

#include "source/gfx/font.h"
#include "source/system/debugmsg.h"
#include "source/system/levelfile.h"
#include "source/system/tlt.h"

// Reads the font's file name from the level names record, loads that file from the level archive
// and builds a CFont from the bytes. Both outputs are cleared before the lookup, so a failed one
// hands HUD_CreateFont null and 0.
bool HUD_FindFontFile(char** data, unsigned* size) {
    *data = nullptr;
    *size = 0;
    const LevelFileContentsStruct_* names = TLT_FindNextResourceByType(TLT_RES_LEVEL_NAMES, nullptr);
    const char* name = TLT_GetFieldString(names, LN_HUD_FONT);
    if (!name || !name[0]) {
        DebugMsg("HUD font: the level names no font file; its text is not drawn\n");
        return false;
    }
    int bytes = 0;
    void* file = TLT_LoadFileFromBigImage(TLT_GetLevelBigFile(), TLT_GetLevelBigFileSize(), name, &bytes);
    if (!file || bytes <= 0) {
        DebugMsg("HUD font: %s is not in the level archive; its text is not drawn\n", name);
        return false;
    }
    *data = static_cast<char*>(file);
    *size = static_cast<unsigned>(bytes);
    return true;
}

CFont* HUD_CreateFont() {
    char* data = nullptr;
    unsigned size = 0;
    HUD_FindFontFile(&data, &size);
    // The lookup's result is not tested: on failure the font is still constructed, from null and
    // 0, so callers get an object they can use and must delete.
    CFont* font = new CFont(data, size);
    // Without the font class (no screen) no font has a handle: nothing to say about the file.
    if (data && !font->m_pFont && CFont::g_bReady)
        DebugMsg("HUD font: %s refused; its text is not drawn\n",
                 TLT_GetFieldString(TLT_FindNextResourceByType(TLT_RES_LEVEL_NAMES, nullptr), LN_HUD_FONT));
    return font;
}
