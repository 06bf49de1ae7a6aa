#pragma once
// Sprites and game fonts as the start-up, the shut-down and the loading screens reach them
// (placeholder of the effects subsystem): the class start and stop, and a sprite loaded from a
// shape file whose presence is noted (no texture is decoded yet). Main thread.

#include "platform/types.h"

class CScreen;

class CSprite {
public:
    enum ESpriteLoadType : s32 { LOAD_FROM_LEVEL = 0, LOAD_NORMAL = 2 };

    // Loads the shape file `name` (type 2 a normal file, otherwise from the level's archive); a
    // missing file leaves the sprite without texture.
    CSprite(const char* name, ESpriteLoadType type);
    ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    bool HasTexture() const { return m_pFile != nullptr; }
    const char* Name() const { return m_name; }

    static void InitClass(CScreen* screen) { s_pScreen = screen; }
    static void ShutdownClass() { s_pScreen = nullptr; }
    static CScreen* s_pScreen;

private:
    char m_name[128];
    void* m_pFile = nullptr;
    int m_size = 0;
    bool m_bLevelFile = false;
};

class CFont {
public:
    static void InitClass(CScreen* screen);
    static void ShutdownClass();
    static bool s_bStarted;
};
