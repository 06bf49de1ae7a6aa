// The shell loader: packages, textures and fonts from the resident pause archive.
#include "source/shell/shellloader.h"

#include "lib/prism/shape.h"
#include "source/gfx/font.h"
#include "source/gfx/sprite.h"
#include "source/screen.h"
#include "source/shell/fehost.h"
#include "source/system/debugmsg.h"
#include "source/system/tlt.h"

#include <cstdio>
#include <cstring>

// Serves requests for packages, textures and fonts out of one archive image in memory, which
// `Startup` or `SetBigFile` has to supply first. Packages are returned as pointers into that
// image, while textures and fonts are wrapped in objects the loader owns, cached by file name and
// freed in `Shutdown`. Those objects are handed out as handles, and `FindSprite` and `FindFont`
// turn a handle back into a pointer only while it is in the set of handles given out.
ShellLoader::~ShellLoader() {
    Shutdown();
}

int ShellLoader::Startup() {
    m_pBigFile = TLT_GetPauseBigFile();
    m_bigFileSize = TLT_GetPauseBigFileSize();
    return 0;
}

int ShellLoader::Shutdown() {
    // The maps hold the owning pointers, so the objects go before the maps are cleared. Emptied
    // maps make a second call, such as the destructor's, delete nothing.
    for (auto& [name, font] : m_fonts)
        delete font;
    for (auto& [name, sprite] : m_sprites)
        delete sprite;
    m_fonts.clear();
    m_sprites.clear();
    m_fontHandles.clear();
    m_spriteHandles.clear();
    return 0;
}

void ShellLoader::SetBigFile(void* image, u32 size) {
    m_pBigFile = image;
    m_bigFileSize = size;
}

void* ShellLoader::FindFile(const char* name, int* size) const {
    *size = 0;
    if (!m_pBigFile || !name) return nullptr;
    return TLT_LoadFileFromBigImage(m_pBigFile, m_bigFileSize, name, size);
}

unsigned char* ShellLoader::LoadPackage(const char* name, unsigned char** data, bool& owns,
                                        unsigned long& size) {
    // The package stays part of the archive image, so the caller must not free it.
    owns = false;
    size = 0;
    int bytes = 0;
    auto* file = static_cast<unsigned char*>(FindFile(name, &bytes));
    if (file && bytes > 0) size = static_cast<unsigned long>(bytes);
    *data = size ? file : nullptr;
    return *data;
}

bool ShellLoader::LoadResources(FEPackage*, long count, FEResourceRequest* requests) {
    return fe_host::LoadResourceRequests(
        count, requests, [this](FEResourceRequest* r, char* name) { return LoadTexture(r, name); },
        [this](FEResourceRequest* r, char* name) { return LoadFont(r, name); });
}

bool ShellLoader::ReplaceFilenameExtension(char* name, int size, const char* extension) {
    // Cuts at the first dot, so "a.b.tga" becomes "a.gsh"; a name without a dot has the extension
    // added. "logo.tga" needs 4 + 1 + 3 + 1 = 9 bytes, the last for the terminator. If the size is
    // too small the name is left unchanged.
    char* dot = std::strchr(name, '.');
    const size_t stem = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
    const size_t needed = stem + 1 + std::strlen(extension) + 1;
    if (size <= 0 || needed > static_cast<size_t>(size)) return false;
    name[stem] = '.';
    std::memcpy(name + stem + 1, extension, std::strlen(extension) + 1);
    return true;
}

int ShellLoader::LoadTexture(FEResourceRequest* request, char* name) {
    if (!ReplaceFilenameExtension(name, NAME_SIZE, "gsh")) {
        DebugMsg("** Texture name '%.64s...' is too long to load\n", name);
        return 0;
    }
    CSprite* sprite = nullptr;
    // The key is the name after the extension change, so "logo.tga" and "logo.bmp" share one
    // sprite. Refused files are not cached and are tried again on the next request.
    if (const auto cached = m_sprites.find(name); cached != m_sprites.end()) {
        sprite = cached->second;
    } else {
        int size = 0;
        void* file = FindFile(name, &size);
        if (!file) {
            DebugMsg("** Texture '%s' is not in the archive; its images draw nothing\n", name);
        } else if ((reinterpret_cast<uintptr_t>(file) & 31) != 0) {
            DebugMsg("** Texture '%s' is not 32-byte aligned in the archive; its images draw nothing\n",
                     name);
        } else if (size <= 0 || !SHAPE_checkfile(file, static_cast<unsigned>(size), name)) {
            DebugMsg("** Texture '%s' was refused; its images draw nothing\n", name);
        } else {
            sprite = new CSprite(static_cast<ShapeFile*>(file));
            m_sprites[name] = sprite;
            m_spriteHandles.insert(ptr32<CSprite>(sprite).word());
        }
    }
    // A missing or refused texture still returns 1, with the handle of a null sprite; only an
    // overlong name returns 0.
    request->resourceHandle = ptr32<CSprite>(sprite).word();
    request->resourceUserData = 0;
    return 1;
}

int ShellLoader::LoadFont(FEResourceRequest* request, char* name) {
    if (!ReplaceFilenameExtension(name, NAME_SIZE, "gfn")) {
        DebugMsg("** Font name '%.64s...' is too long to load\n", name);
        return 0;
    }
    CFont* font = nullptr;
    if (const auto cached = m_fonts.find(name); cached != m_fonts.end()) {
        font = cached->second;
    } else {
        int size = 0;
        void* file = FindFile(name, &size);
        if (!file || size <= 0) {
            DebugMsg("** Font '%s' is not in the archive; its strings use the standard font\n", name);
        } else {
            auto* made = new CFont(static_cast<char*>(file), static_cast<unsigned>(size));
            // A font object without `m_pFont` could not use the file, so it is deleted and never
            // cached.
            if (made->m_pFont) {
                font = made;
                m_fonts[name] = font;
                m_fontHandles.insert(ptr32<CFont>(font).word());
            } else {
                DebugMsg("** Font '%s' was refused; its strings use the standard font\n", name);
                delete made;
            }
        }
    }
    request->resourceHandle = ptr32<CFont>(font).word();
    request->resourceUserData = CScreen::m_sVideoMode == 1 && std::strncmp(name, "FEFont12", 8) == 0 ? 1 : 0;
    return 1;
}

CSprite* ShellLoader::FindSprite(u32 handle) const {
    // Checking the set before the conversion means a handle from before `Shutdown` gives null
    // instead of a pointer to a deleted sprite, unless a new sprite has since received the same
    // handle.
    return handle && m_spriteHandles.count(handle) ? ptr32<CSprite>::from_word(handle).get() : nullptr;
}

CFont* ShellLoader::FindFont(u32 handle) const {
    return handle && m_fontHandles.count(handle) ? ptr32<CFont>::from_word(handle).get() : nullptr;
}
