#pragma once
// The in-game front-end interface: the game's side of a front-end engine that runs inside a level
// (the memory-card and save-game pop-ups each own one engine and one of these). It finds package
// files in one archive image, loads their textures and fonts, keeps per-group render contexts,
// draws images, plain rectangles and strings with the game's sprites and fonts, turns the pads into
// front-end button bits and hands the engine's messages to its registered listeners (`CUIObject`,
// pausemenu.h). Created and destroyed with its pop-up; main thread only.
//
// Ownership. Package bytes stay in the archive (never owned). Each texture request gets its own
// `CSprite` over the shape file in place and a copy of its file name, each font request its own
// `CFont`; `UnloadResources` (or the destructor) deletes them. The handles written into the
// requests are the objects' 32-bit addresses; drawing accepts only handles this interface made.
// Listeners are registered once and never removed singly; they are told in pointer order. The
// owner destroys the engine first: the engine unloads its packages through this interface.
//
// Untrusted archive. A request name is renamed inside a bounded copy: one whose renamed form does
// not fit fails its request. A texture or font missing from the archive (or refused) gets a debug
// line and a null handle, and the request still counts as met so the package loads: an image
// without a sprite draws nothing ("RenderImage: NULL sprite!" once per object), a string without a
// font uses the standard font. A render context past the table (64) is ignored with a debug line.
//
// Drawing. Packages are authored for 640 x 480 around the screen's centre; the view transform
// scales that to the screen. An object's transform is its size, then its position, then its group's
// context. Colours are drawn as the package gives them (255 is full).

#include "lib/prism/transform.h"
#include "platform/types.h"
#include "source/FEEngine/fegameinterface.h"
#include "source/shell/fehost.h"

#include <map>
#include <set>

class CFont;
class CSprite;
class CUIObject;
class FEEngine;
class FEImage;
class FEString;

class CFEInterface : public FEGameInterface {
public:
    static constexpr int NUM_RENDER_CONTEXTS = 64;
    static constexpr int NAME_SIZE = fe_host::NAME_SIZE; // renamed request names, with their terminator

    struct RenderContext {
        Prism::Transform transform;
        float colour[4]; // alpha, red, green, blue multipliers
    };

    explicit CFEInterface(FEEngine* engine);
    ~CFEInterface() override;
    CFEInterface(const CFEInterface&) = delete;
    CFEInterface& operator=(const CFEInterface&) = delete;

    // Package and resource files come from this archive, one the file loader holds.
    void SetBigFilePtr(char* archive);
    // ... or from any archive image of `size` bytes (tests, the fuzz target).
    void SetBigFilePtr(char* archive, u32 size);
    // Prints " Registering UI Object" and adds the listener once.
    void RegisterUIObject(CUIObject* object);

    // Cuts `name` at its first '.' and appends "." and `extension`, within `size` bytes; false
    // (name unchanged) when the result does not fit.
    static bool ReplaceFilenameExtension(char* name, int size, const char* extension);
    int LoadTexture(FEResourceRequest* request, char* file);
    int LoadFont(FEResourceRequest* request, char* file);
    // size, then position, then context[parent] (none for 0 or a context past the table).
    void GenerateXformMatrix(Prism::Transform* out, const FEObject* object, unsigned short parent) const;
    void Render(FEObject* simpleImage);
    void RenderImage(FEImage* image);
    void RenderString(FEString* string);

    // --- FEGameInterface ---
    unsigned char* GetPackageData(const char* name, unsigned char** data, bool& owns,
                                  unsigned long& size) override;
    s32 LocalizePackage(FEPackage*) override { return 1; }
    s32 LoadResources(FEPackage* package, long count, FEResourceRequest* requests) override;
    void UnloadResources(FEPackage* package, long count, FEResourceRequest* requests) override;
    // Places the "Quadrant Group" by the package's control mask, then updates the package by 0.
    void PackageWasLoaded(FEPackage* package) override;
    bool PackageWillUnload(FEPackage*) override { return true; }
    void NotificationMessage(unsigned long message, FEObject* from, unsigned long controlMask,
                             FEPackage* package) override;
    void NotifySoundMessage(unsigned long message, FEObject* from, unsigned long controlMask,
                            FEPackage* package) override;
    void BeginPackageRendering(FEPackage*) override {}
    void EndPackageRendering(FEPackage*) override {}
    void GenerateRenderContext(unsigned short index, FEObject* object) override;
    s32 GetContextTransform(unsigned short index, FEMatrix4& out) override;
    void RenderObject(FEObject* object) override;
    void GetViewTransformation(FEMatrix4* out) override;
    // The shell's button table first, else one stick direction on the frame an axis crosses zero.
    u32 GetJoyPadMask(unsigned char pad) override;
    void GetMouseInfo(FEMouseInfo&) override {}
    void DebugMessageQueued(unsigned long message, FEObject* from, FEPackage* package, FEObject* target,
                            unsigned long controlMask) override;
    void DebugMessageProcessed(unsigned long message, FEObject* target, FEObject* from, FEPackage* package,
                               unsigned long controlMask) override;

    // The sprite or font a handle stands for, or null when this interface did not make it.
    CSprite* FindSprite(u32 handle) const;
    CFont* FindFont(u32 handle) const;
    const RenderContext& Context(int index) const { return m_contexts[index]; }
    const Prism::Transform& ViewTransform() const { return m_view; }

    FEEngine* m_pEngine;
    char* m_pBigFile = nullptr;
    u32 m_bigFileSize = 0; // 0: an archive the file loader holds
    int m_prevStickX = 0;
    int m_prevStickY = 0;
    std::set<CUIObject*>* m_pListeners;

private:
    void* FindFile(const char* name, int* size) const;

    Prism::Transform m_view;
    RenderContext m_contexts[NUM_RENDER_CONTEXTS];
    std::map<u32, CSprite*> m_sprites;    // by handle
    std::map<u32, char*> m_spriteNames;   // the copies of the texture names, by handle
    std::map<u32, CFont*> m_fonts;        // by handle
    std::set<const FEObject*> m_nullSpriteReported;
};
