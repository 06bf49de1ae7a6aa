#pragma once
// Sprites and game fonts as the start-up, the shut-down and the loading screens reach them
// (placeholder of the effects subsystem): the class start and stop, and a sprite loaded from a
// shape file. The file is untrusted: it is checked whole (`SHAPE_checkfile`) and a file that fails
// is reported and released, leaving the sprite without texture; a sound file gives the sprite a
// texture reference over its first entry. The destructor waits until the graphics processor has
// finished the frames drawn so far (`GXDrawDone`) before it releases the file. Main thread.

#include "platform/types.h"

class CScreen;
namespace Prism {
class TAR;
}

class CSprite {
public:
    enum ESpriteLoadType : s32 { LOAD_FROM_LEVEL = 0, LOAD_NORMAL = 2 };

    // Loads the shape file `name` (type 2 a normal file, otherwise from the level's archive); a
    // missing file leaves the sprite without texture.
    CSprite(const char* name, ESpriteLoadType type);
    ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    bool HasTexture() const { return m_pTexture != nullptr; }
    // The texture reference over the file's first entry; null without texture.
    Prism::TAR* GetTexture() const { return m_pTexture; }
    const char* Name() const { return m_name; }

    static void InitClass(CScreen* screen) { s_pScreen = screen; }
    static void ShutdownClass() { s_pScreen = nullptr; }
    static CScreen* s_pScreen;

private:
    char m_name[128];
    void* m_pFile = nullptr;
    Prism::TAR* m_pTexture = nullptr;
    int m_size = 0;
    bool m_bLevelFile = false;
};

class CFont {
public:
    static void InitClass(CScreen* screen);
    static void ShutdownClass();
    static bool s_bStarted;
};
