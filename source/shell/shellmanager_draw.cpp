// The shell manager's drawing of front-end objects: render contexts (a group's transform and
// colour, accumulated over the enclosing groups), object transforms, and the three drawers: images
// as textured sprite quads, simple images as untextured quads, strings with the game's fonts.
#include "source/shell/shellmanager.h"

#include "lib/prism/font.h"
#include "lib/system/mathfun.h"
#include "source/FEEngine/fegroup.h"
#include "source/gfx/font.h"
#include "source/gfx/sprite.h"
#include "source/screen.h"
#include "source/shell/fehost.h"
#include "source/shell/shellloader.h"
#include "source/system/debugmsg.h"

#include <algorithm>
#include <cstring>

namespace shell_draw {

// Data block offsets of the fields the shell reads (the type library's layout).
constexpr u32 kRotationOffset = 40;
constexpr u32 kSizeOffset = 56;
constexpr u32 kUpperLeftOffset = 68;
constexpr u32 kLowerRightOffset = 76;
// The text a string draws: converted into this many bytes.
constexpr size_t kTextBytes = 1024;

// Low 8 bits of each channel, R G B A from the most significant byte.
u32 pack_rgba(s32 r, s32 g, s32 b, s32 a) {
    return (static_cast<u32>(r) & 0xFF) << 24 | (static_cast<u32>(g) & 0xFF) << 16 |
           (static_cast<u32>(b) & 0xFF) << 8 | (static_cast<u32>(a) & 0xFF);
}

// The justification bits of a front-end string in the fonts' order: 1 and 2 swapped, 4 and 8 too.
u32 font_justification(u32 bits) {
    return (bits & 0x1) << 1 | (bits & 0x2) >> 1 | (bits & 0x4) << 1 | (bits & 0x8) >> 1;
}

} // namespace shell_draw

void ShellManager::GenerateXformMatrix(Prism::Transform* out, const FEObject* object,
                                       unsigned short context) const {
    const FEVector3 size = object->GetData<FEVector3>(shell_draw::kSizeOffset);
    const FEQuaternion q = object->GetData<FEQuaternion>(shell_draw::kRotationOffset);
    const FEVector3 position = object->GetPosition();
    // The turn comes first, then the size along the context's axes, then the position: a turned
    // object still spans its size's width and height.
    out->BuildScale(size.x, size.y, size.z, 1.0f);
    const COORD4 quat{q.x, q.y, q.z, q.w}, none{0.0f, 0.0f, 0.0f, 1.0f};
    out->PrependQuatTrans(&quat, &none);
    out->AppendTranslate(position.x, position.y, position.z);
    if (context != 0 && context < NUM_RENDER_CONTEXTS) out->PostMult(m_renderContexts[context].transform);
}

u32 ShellManager::ObjectColour(const FEObject* object) const {
    const FEColor c = object->GetColor();
    const unsigned short context = object->renderContext;
    if (context == 0 || context >= NUM_RENDER_CONTEXTS) return shell_draw::pack_rgba(c.r, c.g, c.b, c.a);
    const float* k = m_renderContexts[context].colour; // alpha, red, green, blue
    const auto channel = [](s32 v, float factor) {
        return MathFunTruncToInt(static_cast<float>(v) / 255.0f * factor * 255.0f);
    };
    return shell_draw::pack_rgba(channel(c.r, k[1]), channel(c.g, k[2]), channel(c.b, k[3]),
                                 channel(c.a, k[0]));
}

void ShellManager::BeginPackageRendering(FEPackage* package) {
    m_pRenderingPackage = package;
}

void ShellManager::EndPackageRendering(FEPackage*) {
    m_pRenderingPackage = nullptr;
}

void ShellManager::GenerateRenderContext(unsigned short index, FEObject* group) {
    if (index == 0) return;
    if (index >= NUM_RENDER_CONTEXTS) {
        // The table holds 63 groups per package; the further groups and what they hold are not drawn.
        if (m_reportedGroupOverflow.insert(m_pRenderingPackage).second) {
            const char* name =
                m_pRenderingPackage && m_pRenderingPackage->GetName() ? m_pRenderingPackage->GetName() : "?";
            DebugMsg("shell: package %s has more than %d groups; the others are not drawn\n", name,
                     NUM_RENDER_CONTEXTS - 1);
        }
        return;
    }
    ShellRenderContext& context = m_renderContexts[index];
    const unsigned short parent = group->renderContext < NUM_RENDER_CONTEXTS ? group->renderContext : 0;
    GenerateXformMatrix(&context.transform, group, parent);
    const FEColor c = group->GetColor();
    const float own[4] = {static_cast<float>(c.a) / 255.0f, static_cast<float>(c.r) / 255.0f,
                          static_cast<float>(c.g) / 255.0f, static_cast<float>(c.b) / 255.0f};
    for (int i = 0; i < 4; ++i)
        context.colour[i] = own[i] * m_renderContexts[parent].colour[i];
}

s32 ShellManager::GetContextTransform(unsigned short index, FEMatrix4& out) {
    if (index >= NUM_RENDER_CONTEXTS) return 0;
    static_assert(sizeof out.m == sizeof m_renderContexts[index].transform);
    std::memcpy(out.m, &m_renderContexts[index].transform, sizeof out.m);
    return 1;
}

void ShellManager::RenderObject(FEObject* object) {
    if (object->renderContext >= NUM_RENDER_CONTEXTS) return; // inside a group past the table
    switch (object->type) {
    case FE_Image:
        if (FEImage* image = object->AsImage()) RenderImage(image);
        break;
    case FE_String:
        if (FEString* string = object->AsString()) RenderString(string);
        break;
    case FE_SimpleImage:
        RenderSimpleImage(object);
        break;
    default:
        fe_host::ReportUndrawnObject(object);
        break;
    }
}

void ShellManager::QuadCorners(const FEObject* object, COORD4 corners[4]) const {
    static constexpr float kUnit[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    Prism::Transform m;
    GenerateXformMatrix(&m, object, object->renderContext);
    m.PostMult(m_screenTransform);
    for (int i = 0; i < 4; ++i) {
        const COORD4 unit{kUnit[i][0], kUnit[i][1], 0.0f, 1.0f};
        m.TransformPoint(unit, corners[i]);
    }
}

void ShellManager::RenderImage(FEImage* image) {
    CSprite* sprite = m_pLoader ? m_pLoader->FindSprite(image->resourceHandle) : nullptr;
    if (!sprite) {
        DebugMsg("RenderImage: NULL sprite!\n");
        return;
    }
    COORD4 corners[4];
    QuadCorners(image, corners);
    const u32 colour = ObjectColour(image);
    Prism::Colour colours[4] = {colour, colour, colour, colour};
    const FEVector2 ul = image->GetData<FEVector2>(shell_draw::kUpperLeftOffset);
    const FEVector2 lr = image->GetData<FEVector2>(shell_draw::kLowerRightOffset);
    COORD2 uvs[4] = {{ul.x, ul.y}, {lr.x, ul.y}, {lr.x, lr.y}, {ul.x, lr.y}};
    sprite->DrawQuad(corners, colours, uvs);
}

void ShellManager::RenderSimpleImage(FEObject* image) {
    COORD4 corners[4];
    QuadCorners(image, corners);
    const u32 colour = ObjectColour(image);
    Prism::Colour colours[4] = {colour, colour, colour, colour};
    CSprite quad(nullptr, CSprite::LOAD_FROM_LEVEL);
    quad.DrawQuadNoTex(corners, colours);
}

void ShellManager::RenderString(FEString* string) {
    char text[shell_draw::kTextBytes];
    string->text.ConvertUtf8(text, sizeof text);

    // The anchor moves with the enclosing groups; the glyphs keep the string's own size.
    FEVector3 position = string->GetPosition();
    COORD4 anchor{position.x, position.y, position.z, 1.0f};
    FEColor c = string->GetColor();
    const unsigned short context = string->renderContext;
    if (context != 0 && context < NUM_RENDER_CONTEXTS) {
        m_renderContexts[context].transform.TransformPoint(anchor, anchor);
        const float* k = m_renderContexts[context].colour; // alpha, red, green, blue
        c = FEColor(MathFunTruncToInt(static_cast<float>(c.b) * k[3]),
                    MathFunTruncToInt(static_cast<float>(c.g) * k[2]),
                    MathFunTruncToInt(static_cast<float>(c.r) * k[1]),
                    MathFunTruncToInt(static_cast<float>(c.a) * k[0]));
    }
    m_screenTransform.TransformPoint(anchor, anchor);
    const auto byte = [](s32 v) { return static_cast<u8>(std::clamp<s32>(v, 0, 255)); };

    CFont standard(nullptr, 0);
    CFont* font = m_pLoader ? m_pLoader->FindFont(string->resourceHandle) : nullptr;
    if (!font) {
        standard.m_pFont = FONTstand;
        font = &standard;
    }
    font->SetColor(CColor(byte(c.r), byte(c.g), byte(c.b), byte(c.a)));

    const FEVector3 size = string->GetData<FEVector3>(shell_draw::kSizeOffset);
    float scaleX = size.x, scaleY = size.y;
    if (CScreen::m_sVideoMode == 1) {
        // The 50 Hz picture is taller: the glyphs are stretched back, the flagged fonts keep their width.
        scaleY *= 1.15f;
        if (!string->resourceUserData) scaleX *= 0.76f;
    }
    font->SetScale(scaleX, scaleY);
    font->SetJustification(shell_draw::font_justification(string->justification));
    font->DrawText(anchor.x, anchor.y, text);
}
