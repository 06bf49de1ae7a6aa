// The in-game front-end interface: files and resources from an archive, render contexts, drawing,
// pads and the listeners.
#include "source/UserInterface/feinterface.h"

#include "lib/prism/font.h"
#include "lib/prism/shape.h"
#include "lib/system/mathfun.h"
#include "source/FEEngine/feengine.h"
#include "source/FEEngine/felist.h"
#include "source/FEEngine/feobject.h"
#include "source/FEEngine/fepackage.h"
#include "source/UserInterface/pausemenu.h"
#include "source/gfx/font.h"
#include "source/gfx/sprite.h"
#include "source/input/inputmanager.h"
#include "source/screen.h"
#include "source/shell/fehost.h"
#include "source/shell/shellmanager.h"
#include "source/system/debugmsg.h"
#include "source/system/tlt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace fe_interface {

// Data block offsets of the fields drawn (the type library's layout).
constexpr u32 kSizeOffset = 56;
constexpr u32 kUpperLeftOffset = 68;
constexpr u32 kLowerRightOffset = 76;
constexpr size_t kTextBytes = 1024;

// The shell's front-end button table: input events in the order they are tried, and their bits.
struct PadFlag {
    unsigned short event;
    u32 bit;
};
// GetJoyPadMask stops at the first event that is down, so the order is a priority and a single
// button is reported per call. Events 119 and 126 share a bit.
constexpr PadFlag padFlags[] = {{114, 0x1},  {115, 0x2},   {116, 0x4},  {117, 0x8},
                                {118, 0x20}, {120, 0x400}, {119, 0x10}, {126, 0x10}};
constexpr unsigned short kStickX = 129, kStickY = 130;

// Where a pop-up for one controller of a four-way split goes.
struct Quadrant {
    // Compared for equality, so a package with several controller bits in its mask is not moved.
    u32 mask;
    FEVector3 position;
};
constexpr Quadrant kQuadrants[] = {{1, {-160, -120, 100}}, {2, {160, -120, 100}},
                                   {4, {-160, 120, 100}},  {8, {160, 120, 100}}};

// Clamps before packing, so 300 becomes 255 and cannot carry into the next channel. Red ends up in
// the top byte.
u32 pack_rgba(s32 r, s32 g, s32 b, s32 a) {
    const auto byte = [](s32 v) { return static_cast<u32>(std::clamp<s32>(v, 0, 255)); };
    return byte(r) << 24 | byte(g) << 16 | byte(b) << 8 | byte(a);
}

// The justification bits of a front-end string in the fonts' order: 1 and 2 swapped, 4 and 8 too.
u32 font_justification(u32 bits) {
    // 0x5 becomes 0xA and 0x6 becomes 0x9; bits above these four are dropped.
    return (bits & 0x1) << 1 | (bits & 0x2) >> 1 | (bits & 0x4) << 1 | (bits & 0x8) >> 1;
}

} // namespace fe_interface

// --- life ------------------------------------------------------------------------------------------

CFEInterface::CFEInterface(FEEngine* engine) : m_pEngine(engine), m_pListeners(new std::set<CUIObject*>) {
    if (CScreen::m_sWidth > 0 && CScreen::m_sHeight > 0) {
        g_ScreenWidth = CScreen::m_sWidth;
        g_ScreenHeight = CScreen::m_sHeight;
    }
    const float width = static_cast<float>(g_ScreenWidth), height = static_cast<float>(g_ScreenHeight);
    // The scale comes before the translation, so the authored origin lands in the middle of the
    // screen. On a screen 1280 wide with an authored width of 640, x = -160 becomes -320 and then
    // 320.
    m_view.BuildScale(width / g_fAuthoredWidth, height / g_fAuthoredHeight, 1.0f, 1.0f);
    m_view.AppendTranslate(static_cast<float>(g_ScreenWidth / 2), static_cast<float>(g_ScreenHeight / 2), 0.0f);
    for (int i = 0; i < NUM_RENDER_CONTEXTS; ++i) {
        m_contexts[i].transform.BuildIdentity();
        // Context 0 is the root, with factors of 1 that change nothing. The others start at 0, so
        // an image drawn in one before GenerateRenderContext has filled it comes out with all
        // channels 0.
        const float k = i == 0 ? 1.0f : 0.0f;
        for (float& c : m_contexts[i].colour)
            c = k;
    }
}

CFEInterface::~CFEInterface() {
    // The maps own the sprites, names and fonts. The archive is not freed here, and of the
    // listeners the set goes but its objects stay.
    for (auto& [handle, sprite] : m_sprites)
        delete sprite;
    for (auto& [handle, name] : m_spriteNames)
        delete[] name;
    for (auto& [handle, font] : m_fonts)
        delete font;
    m_pListeners->clear();
    delete m_pListeners;
}

void CFEInterface::SetBigFilePtr(char* archive) {
    m_pBigFile = archive;
    // A size of 0 marks the length as unknown, which makes FindFile use the lookup that takes no
    // size.
    m_bigFileSize = 0;
}

void CFEInterface::SetBigFilePtr(char* archive, u32 size) {
    m_pBigFile = archive;
    m_bigFileSize = size;
}

void CFEInterface::RegisterUIObject(CUIObject* object) {
    DebugMsg(" Registering UI Object\n");
    // The set holds an object once, however often it registers. The pointer is kept raw, so the
    // object must stay alive while messages are sent.
    if (object) m_pListeners->insert(object);
}

void* CFEInterface::FindFile(const char* name, int* size) const {
    *size = 0;
    if (!m_pBigFile || !name) return nullptr;
    if (m_bigFileSize) return TLT_LoadFileFromBigImage(m_pBigFile, m_bigFileSize, name, size);
    return TLT_LoadFileFromBigFile(m_pBigFile, name, size);
}

// --- packages and resources ------------------------------------------------------------------------

unsigned char* CFEInterface::GetPackageData(const char* name, unsigned char** data, bool& owns,
                                            unsigned long& size) {
    owns = false;
    size = 0;
    int bytes = 0;
    auto* file = static_cast<unsigned char*>(FindFile(name, &bytes));
    // An entry without bytes is treated like a missing one, so a null pointer and a size of 0 go
    // together.
    if (file && bytes > 0) size = static_cast<unsigned long>(bytes);
    *data = size ? file : nullptr;
    return *data;
}

s32 CFEInterface::LoadResources(FEPackage*, long count, FEResourceRequest* requests) {
    // The two loaders return 1 even for a missing or refused file and 0 for a name that does not
    // fit, so an absent picture does not count as a failed load.
    const bool all = fe_host::LoadResourceRequests(
        count, requests, [this](FEResourceRequest* r, char* name) { return LoadTexture(r, name); },
        [this](FEResourceRequest* r, char* name) { return LoadFont(r, name); });
    return all ? 1 : 0;
}

bool CFEInterface::ReplaceFilenameExtension(char* name, int size, const char* extension) {
    // The first dot counts, so "a.b.tga" turns into "a.gsh"; a name without a dot gets the
    // extension appended.
    char* dot = std::strchr(name, '.');
    const size_t stem = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
    // Dot and terminator are counted: "menu.tga" with "gsh" needs 4 + 1 + 3 + 1 = 9 bytes. If that
    // does not fit, the name is left untouched.
    const size_t needed = stem + 1 + std::strlen(extension) + 1;
    if (size <= 0 || needed > static_cast<size_t>(size)) return false;
    name[stem] = '.';
    std::memcpy(name + stem + 1, extension, std::strlen(extension) + 1);
    return true;
}

int CFEInterface::LoadTexture(FEResourceRequest* request, char* file) {
    // Cleared first so that an early return leaves handle 0, for which FindSprite gives null and
    // RenderImage draws nothing. The name is rewritten in place, so file must be a buffer of
    // NAME_SIZE bytes.
    request->resourceHandle = request->resourceUserData = 0;
    if (!ReplaceFilenameExtension(file, NAME_SIZE, "gsh")) {
        DebugMsg("** Texture name '%.64s...' is too long to load\n", file);
        return 0;
    }
    int size = 0;
    void* shape = FindFile(file, &size);
    if (!shape) {
        DebugMsg("** Texture '%s' is not in the archive; its images draw nothing\n", file);
        return 1;
    }
    // The address must be a multiple of 32, and SHAPE_checkfile has to accept the data, before a
    // sprite is built on it.
    if ((reinterpret_cast<uintptr_t>(shape) & 31) != 0 || size <= 0 ||
        !SHAPE_checkfile(shape, static_cast<unsigned>(size), file)) {
        DebugMsg("** Texture '%s' was refused; its images draw nothing\n", file);
        return 1;
    }
    auto* sprite = new CSprite(static_cast<ShapeFile*>(shape));
    // The handle is the 32-bit word of the sprite's pointer and the key of both maps, so sprite
    // and name can be found and freed together.
    const u32 handle = ptr32<CSprite>(sprite).word();
    const size_t length = std::strlen(file) + 1;
    char* copy = new char[length];
    std::memcpy(copy, file, length);
    m_sprites[handle] = sprite;
    m_spriteNames[handle] = copy;
    request->resourceHandle = handle;
    return 1;
}

int CFEInterface::LoadFont(FEResourceRequest* request, char* file) {
    request->resourceHandle = request->resourceUserData = 0;
    if (!ReplaceFilenameExtension(file, NAME_SIZE, "gfn")) {
        DebugMsg("** Font name '%.64s...' is too long to load\n", file);
        return 0;
    }
    int size = 0;
    void* data = FindFile(file, &size);
    if (!data || size <= 0) {
        DebugMsg("** Font '%s' is not in the archive; its strings use the standard font\n", file);
        return 1;
    }
    auto* font = new CFont(static_cast<char*>(data), static_cast<unsigned>(size));
    // A null m_pFont means the data was not accepted. Deleting the object and leaving handle 0
    // sends RenderString to the standard font.
    if (!font->m_pFont) {
        DebugMsg("** Font '%s' was refused; its strings use the standard font\n", file);
        delete font;
        return 1;
    }
    const u32 handle = ptr32<CFont>(font).word();
    m_fonts[handle] = font;
    request->resourceHandle = handle;
    return 1;
}

void CFEInterface::UnloadResources(FEPackage*, long count, FEResourceRequest* requests) {
    using namespace fe_interface;
    for (long i = 0; i < count; ++i) {
        FEResourceRequest& request = requests[i];
        const u32 handle = request.resourceHandle;
        if (request.type == fe_host::RESOURCE_TEXTURE) {
            // Looked up and not cast from the handle, so 0, or a handle already freed by an
            // earlier request, is simply passed over.
            if (const auto it = m_sprites.find(handle); it != m_sprites.end()) {
                delete it->second;
                m_sprites.erase(it);
            }
            if (const auto it = m_spriteNames.find(handle); it != m_spriteNames.end()) {
                delete[] it->second;
                m_spriteNames.erase(it);
            }
        } else if (request.type == fe_host::RESOURCE_FONT) {
            if (const auto it = m_fonts.find(handle); it != m_fonts.end()) {
                delete it->second;
                m_fonts.erase(it);
            }
        }
        request.resourceHandle = request.resourceUserData = 0;
    }
}

CSprite* CFEInterface::FindSprite(u32 handle) const {
    // Images carry plain handles. Searching the map, instead of turning the number into a pointer,
    // gives null for a sprite that was unloaded, until the same value is handed out again.
    const auto it = m_sprites.find(handle);
    return handle && it != m_sprites.end() ? it->second : nullptr;
}

CFont* CFEInterface::FindFont(u32 handle) const {
    const auto it = m_fonts.find(handle);
    return handle && it != m_fonts.end() ? it->second : nullptr;
}

void CFEInterface::PackageWasLoaded(FEPackage* package) {
    static const u32 quadrantGroup = FEHashUpper("Quadrant Group");
    if (FEObject* group = package->FindObjectByHash(quadrantGroup)) {
        for (const fe_interface::Quadrant& q : fe_interface::kQuadrants)
            if (package->controlMask == q.mask) group->SetPosition(q.position, false);
    }
    package->Update(m_pEngine, 0);
}

// --- messages --------------------------------------------------------------------------------------

void CFEInterface::NotificationMessage(unsigned long message, FEObject* from, unsigned long controlMask,
                                       FEPackage* package) {
    // The set is walked while the listeners run, so erasing the current one from it would break
    // the loop's iterator. The order follows the pointers, not the order of registration.
    for (CUIObject* listener : *m_pListeners)
        listener->ProcessUIEvent(static_cast<unsigned>(message), static_cast<unsigned>(controlMask), from, package);
}

void CFEInterface::NotifySoundMessage(unsigned long message, FEObject* from, unsigned long controlMask,
                                      FEPackage* package) {
    for (CUIObject* listener : *m_pListeners)
        listener->ProcessSoundEvent(static_cast<unsigned>(message), static_cast<unsigned>(controlMask), from,
                                    package);
}

void CFEInterface::DebugMessageQueued(unsigned long message, FEObject* from, FEPackage*, FEObject* target,
                                      unsigned long controlMask) {
    DebugMsg("FE Queued msg %lX, from %p to %p, mask is %lX\n", message, static_cast<void*>(from),
             static_cast<void*>(target), controlMask);
}

void CFEInterface::DebugMessageProcessed(unsigned long message, FEObject* target, FEObject* from, FEPackage*,
                                         unsigned long controlMask) {
    // The parameters come target first here and sender first in DebugMessageQueued; both log lines
    // print the sender, then the target.
    DebugMsg("FE Processed msg %lX, from %p to %p, mask is %lX\n", message, static_cast<void*>(from),
             static_cast<void*>(target), controlMask);
}

// --- render contexts and drawing ---------------------------------------------------------------------

void CFEInterface::GenerateXformMatrix(Prism::Transform* out, const FEObject* object, unsigned short parent) const {
    const FEVector3 size = object->GetData<FEVector3>(fe_interface::kSizeOffset);
    const FEVector3 position = object->GetPosition();
    // Scale, then position, then the parent's transform: a unit square with size 100 at x = 50
    // spans 0 to 100 within its parent.
    out->BuildScale(size.x, size.y, size.z, 1.0f);
    out->AppendTranslate(position.x, position.y, position.z);
    // Parent 0 is the identity and needs no multiplication. Another parent must have been
    // generated earlier, since its stored transform is used as it stands.
    if (parent != 0 && parent < NUM_RENDER_CONTEXTS) out->PostMult(m_contexts[parent].transform);
}

void CFEInterface::GenerateRenderContext(unsigned short index, FEObject* object) {
    if (index >= NUM_RENDER_CONTEXTS) {
        DebugMsg("FE interface: render context %u is past the table of %d; ignored\n", index, NUM_RENDER_CONTEXTS);
        return;
    }
    if (index == 0) return; // the identity
    const unsigned short parent = object->renderContext < NUM_RENDER_CONTEXTS ? object->renderContext : 0;
    RenderContext& context = m_contexts[index];
    GenerateXformMatrix(&context.transform, object, parent);
    const FEColor c = object->GetColor();
    // Alpha comes first, as RenderImage expects: it reads k[0] for alpha and k[1] to k[3] for red,
    // green and blue.
    const float own[4] = {static_cast<float>(c.a) / 255.0f, static_cast<float>(c.r) / 255.0f,
                          static_cast<float>(c.g) / 255.0f, static_cast<float>(c.b) / 255.0f};
    // The factors multiply down the tree: a parent at 0.5 and an object at 0.5 give 0.25.
    for (int i = 0; i < 4; ++i)
        context.colour[i] = own[i] * m_contexts[parent].colour[i];
}

s32 CFEInterface::GetContextTransform(unsigned short index, FEMatrix4& out) {
    if (index >= NUM_RENDER_CONTEXTS) return 0;
    // The copy is byte for byte, so the two matrix types must have the same size. A bad index has
    // already left with the output untouched.
    static_assert(sizeof out.m == sizeof m_contexts[0].transform);
    std::memcpy(out.m, &m_contexts[index].transform, sizeof out.m);
    return 1;
}

void CFEInterface::GetViewTransformation(FEMatrix4* out) {
    // The scaling to the screen is not reported here; quad_corners and RenderString apply it
    // through m_view.
    out->Identify();
}

void CFEInterface::RenderObject(FEObject* object) {
    switch (object->type) {
    case FE_Image:
        if (FEImage* image = object->AsImage()) RenderImage(image);
        break;
    case FE_String:
        if (FEString* string = object->AsString()) RenderString(string);
        break;
    case FE_SimpleImage:
        Render(object);
        break;
    default:
        fe_host::ReportUndrawnObject(object);
        break;
    }
}

namespace fe_interface {

// The unit square through the object's transform and the view's.
void quad_corners(const CFEInterface& host, const FEObject* object, COORD4 corners[4]) {
    // The corners go round the outline, in the order in which RenderImage lists its texture
    // coordinates. Changing one without the other would twist the picture.
    static constexpr float kUnit[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    Prism::Transform m;
    host.GenerateXformMatrix(&m, object, object->renderContext);
    m.PostMult(host.ViewTransform());
    for (int i = 0; i < 4; ++i) {
        const COORD4 unit{kUnit[i][0], kUnit[i][1], 0.0f, 1.0f};
        m.TransformPoint(unit, corners[i]);
    }
}

} // namespace fe_interface

void CFEInterface::Render(FEObject* simpleImage) {
    COORD4 corners[4];
    fe_interface::quad_corners(*this, simpleImage, corners);
    // The object's own colour is used as it is; unlike in RenderImage, no render context factor is
    // applied.
    const FEColor c = simpleImage->GetColor();
    const u32 colour = fe_interface::pack_rgba(c.r, c.g, c.b, c.a);
    Prism::Colour colours[4] = {colour, colour, colour, colour};
    CSprite quad(nullptr, CSprite::LOAD_FROM_LEVEL);
    quad.DrawQuadNoTex(corners, colours);
}

void CFEInterface::RenderImage(FEImage* image) {
    CSprite* sprite = FindSprite(image->resourceHandle);
    if (!sprite) {
        // insert tells whether the image is new to the set, so it is logged once and not on each
        // frame.
        if (m_nullSpriteReported.insert(image).second) DebugMsg("RenderImage: NULL sprite!\n");
        return;
    }
    COORD4 corners[4];
    fe_interface::quad_corners(*this, image, corners);
    const FEColor c = image->GetColor();
    float k[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (image->renderContext != 0 && image->renderContext < NUM_RENDER_CONTEXTS)
        std::memcpy(k, m_contexts[image->renderContext].colour, sizeof k);
    const auto channel = [](s32 v, float factor) { return MathFunTruncToInt(static_cast<float>(v) * factor); };
    const u32 colour = fe_interface::pack_rgba(channel(c.r, k[1]), channel(c.g, k[2]), channel(c.b, k[3]),
                                               channel(c.a, k[0]));
    Prism::Colour colours[4] = {colour, colour, colour, colour};
    const FEVector2 ul = image->GetData<FEVector2>(fe_interface::kUpperLeftOffset);
    const FEVector2 lr = image->GetData<FEVector2>(fe_interface::kLowerRightOffset);
    COORD2 uvs[4] = {{ul.x, ul.y}, {lr.x, ul.y}, {lr.x, lr.y}, {ul.x, lr.y}};
    sprite->DrawQuad(corners, colours, uvs);
}

void CFEInterface::RenderString(FEString* string) {
    char text[fe_interface::kTextBytes];
    string->text.ConvertUtf8(text, sizeof text);

    const FEVector3 position = string->GetPosition();
    COORD4 anchor{position.x, position.y, position.z, 1.0f};
    const unsigned short context = string->renderContext;
    // The anchor point alone goes through the context, so a scaled parent moves the text but does
    // not resize its letters.
    if (context != 0 && context < NUM_RENDER_CONTEXTS) m_contexts[context].transform.TransformPoint(anchor, anchor);
    m_view.TransformPoint(anchor, anchor);

    CFont standard(nullptr, 0);
    CFont* font = FindFont(string->resourceHandle);
    if (!font) {
        standard.m_pFont = FONTstand;
        font = &standard;
    }
    const FEColor c = string->GetColor();
    const auto byte = [](s32 v) { return static_cast<u8>(std::clamp<s32>(v, 0, 255)); };
    // Strings can share a font, so colour, scale and justification are set on each draw; settings
    // left by the previous string would show otherwise. The context's colour factors are not
    // applied.
    font->SetColor(CColor(byte(c.r), byte(c.g), byte(c.b), byte(c.a)));
    const FEVector3 size = string->GetData<FEVector3>(fe_interface::kSizeOffset);
    float scaleX = size.x, scaleY = size.y;
    // In this mode the letters alone change shape: a scale of 1 becomes 0.76 across and 1.15 down,
    // while the anchor stays put.
    if (CScreen::m_sVideoMode == 1) {
        scaleX *= 0.76f;
        scaleY *= 1.15f;
    }
    font->SetScale(scaleX, scaleY);
    font->SetJustification(fe_interface::font_justification(string->justification));
    font->DrawText(anchor.x, anchor.y, text);
}

// --- pads ------------------------------------------------------------------------------------------

u32 CFEInterface::GetJoyPadMask(unsigned char pad) {
    using namespace fe_interface;
    if (pad >= CInputManager::MAX_PLAYERS || g_inputMgr.HasBadPort() ||
        !g_inputMgr.IsReady(static_cast<signed char>(pad)))
        return 0;
    u32 bits = 0;
    for (const PadFlag& flag : padFlags)
        if (g_inputMgr.GetValue(pad, flag.event)) {
            bits = flag.bit;
            break;
        }
    // Read even when a button was found, so that the stored position stays current: a stick pushed
    // meanwhile does not count as a new push once the button is released.
    const int x = g_inputMgr.GetValue(pad, kStickX);
    const int y = g_inputMgr.GetValue(pad, kStickY);
    if (!bits) {
        // The crossing counts, not the position: 0 to -5 gives 0x4, and staying at -5 gives 0 on
        // the next call. x is tried before y, so a new diagonal push reports x alone.
        if (x < 0 && m_prevStickX >= 0)
            bits = 0x4;
        else if (x > 0 && m_prevStickX <= 0)
            bits = 0x8;
        else if (y < 0 && m_prevStickY >= 0)
            bits = 0x1;
        else if (y > 0 && m_prevStickY <= 0)
            bits = 0x2;
    }
    m_prevStickX = x;
    m_prevStickY = y;
    return bits;
}
