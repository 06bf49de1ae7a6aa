// Sprites and fonts (placeholder: a sprite is a checked shape file with a texture reference over
// its first entry).
#include "source/gfx/sprite.h"

#include "lib/prism/font.h"
#include "lib/prism/shape.h"
#include "lib/prism/tar.h"
#include "platform/gx/gx.h"
#include "source/system/debugmsg.h"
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
    if (!m_pFile) return;
    const SHAPE* first = nullptr;
    if (m_size > 0 && SHAPE_checkfile(m_pFile, static_cast<unsigned>(m_size), m_name)) first = SHAPE_entry(m_pFile, 0);
    if (!first || SHAPE_isclut(first->kind & 0x7F) || (first->kind & SHAPE_COMPRESSED) || SHAPE_depth(first) == 0) {
        DebugMsg("CSprite: %s is not a picture the sprite can show; it has no texture\n", m_name);
        TLT_CloseFile(m_pFile);
        m_pFile = nullptr;
        return;
    }
    m_pTexture = new Prism::TAR(first);
}

CSprite::~CSprite() {
    // The processor may still read the texels for a frame in flight: let it finish before the file
    // goes back to the heap.
    if (m_pTexture) GXDrawDone();
    delete m_pTexture;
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
