#pragma once
// The shell loader: the front end's packages, textures and fonts, all from one resident archive,
// the pause-screen BIG image the level loader holds (`TLT_GetPauseBigFile`: "shell.viv" in the
// shell level, "pause.viv" or "mppause.viv" in the others). The shell manager creates and starts it
// in `Startup` and destroys it in `Shutdown`; it serves the engine's `GetPackageData`,
// `LoadResources` and `UnloadResources` callbacks. Main thread only.
//
// Ownership. Package bytes stay inside the archive: `LoadPackage` hands them out without ownership
// and nothing frees them. Textures become `CSprite`s wrapping the shape file in place, fonts
// `CFont`s over the font file in place (the font layer writes its working fields into it); both
// are cached by file name for the loader's life, so every package that names the same art shares
// one object, and `UnloadResources` frees nothing. `Shutdown` destroys them all. The handles the
// engine copies into objects are the sprites' and fonts' 32-bit addresses; `FindSprite` and
// `FindFont` tell the drawing code which kind a handle really is, since a package may point an image
// at a font request or a string at a texture.
//
// Requests (`LoadResources`): the name's file part (after the last '\') is cut at its first '.'
// and given "gsh" (kind 1, texture) or "gfn" (kind 2, font); that is the cache key. Kinds 3, 4 and 5
// (model, movie, effect) print "** Don't know how to load ... file" and fail; other kinds fail
// silently. Every request is served; the result is true only when all succeeded. A font whose file
// name starts with "FEFont12" gets the user flag 1 in the 50 Hz video mode (the string drawing then
// keeps its width).
//
// Untrusted archive. A name whose renamed form does not fit the loader's buffer fails its request
// with a debug line. A texture or font that is missing, refused by its checks, or (a texture) not
// 32-byte aligned inside the archive gets a debug line and a null handle; the request still counts
// as met, so the package shows without that piece.

#include "platform/types.h"
#include "source/FEEngine/fegameinterface.h"
#include "source/shell/fehost.h"

#include <map>
#include <set>
#include <string>

class CFont;
class CSprite;
class FEPackage;

class ShellLoader {
public:
    // Renamed request names hold at most this many bytes with their terminator.
    static constexpr int NAME_SIZE = fe_host::NAME_SIZE;

    ShellLoader() = default;
    ~ShellLoader();
    ShellLoader(const ShellLoader&) = delete;
    ShellLoader& operator=(const ShellLoader&) = delete;

    // Takes the resident pause archive; 0.
    int Startup();
    // Destroys every cached font and sprite; 0.
    int Shutdown();
    void Process() {}
    // Serves from this archive image of `size` bytes instead (tests, the fuzz target).
    void SetBigFile(void* image, u32 size);

    // The named package inside the archive (also in *data), its size in `size`; null when the
    // archive has no such file. `owns` is always false.
    unsigned char* LoadPackage(const char* name, unsigned char** data, bool& owns, unsigned long& size);
    bool LoadResources(FEPackage* package, long count, FEResourceRequest* requests);
    // Frees nothing: the caches keep everything until Shutdown.
    bool UnloadResources(FEPackage*, long, FEResourceRequest*) { return true; }

    // Cuts `name` at its first '.' and appends "." and `extension` ("%s.%s"), within `size` bytes;
    // false (name unchanged) when the result does not fit.
    static bool ReplaceFilenameExtension(char* name, int size, const char* extension);
    // The cached sprite or font under that name (the request's file part, renamed), loading it first
    // when needed, written into the request; 1.
    int LoadTexture(FEResourceRequest* request, char* name);
    int LoadFont(FEResourceRequest* request, char* name);

    // The sprite or font a handle stands for, or null when it is not one of this loader's.
    CSprite* FindSprite(u32 handle) const;
    CFont* FindFont(u32 handle) const;

    size_t SpriteCount() const { return m_sprites.size(); }
    size_t FontCount() const { return m_fonts.size(); }

private:
    // The archive entry of that name and its size, or null.
    void* FindFile(const char* name, int* size) const;

    void* m_pBigFile = nullptr;
    u32 m_bigFileSize = 0;
    std::map<std::string, CFont*> m_fonts;
    std::map<std::string, CSprite*> m_sprites;
    std::set<u32> m_fontHandles;
    std::set<u32> m_spriteHandles;
};
