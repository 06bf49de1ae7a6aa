// Sprites and fonts (placeholder: files are found and released, nothing is decoded or drawn).
#include "source/gfx/sprite.h"

#include "lib/prism/font.h"
#include "source/system/tlt.h"

#include <cstdio>

CScreen* CSprite::s_pScreen = nullptr;
bool CFont::s_bStarted = false;

CSprite::CSprite(const char* name, ESpriteLoadType type) {
    std::snprintf(m_name, sizeof m_name, "%s", name ? name : "");
    if (!name || !name[0]) return;
    if (type == LOAD_NORMAL) {
        m_pFile = TLT_LoadFileNormal(name, &m_size, 0);
    } else {
        m_pFile = TLT_LoadFileFromLevelBigFile(name, &m_size);
        m_bLevelFile = true;
    }
}

CSprite::~CSprite() {
    if (m_pFile) TLT_CloseFile(m_pFile);
}

void CFont::InitClass(CScreen*) {
    FONT_installdriver(&Prism::Prismdriver);
    FONT_installdriverextensions(&Prism::Prismdriverext);
    FONT_init();
    s_bStarted = true;
}

void CFont::ShutdownClass() {
    s_bStarted = false;
}
