// The shell manager's drawing of front-end objects: render contexts (a group's transform and
// colour, accumulated over the enclosing groups), object transforms, and the drawers: simple images
// as untextured quads, strings in the standard font. Other kinds are reported once and not drawn.
#include "source/shell/shellmanager.h"

#include "lib/prism/drawimmediate.h"
#include "lib/prism/font.h"
#include "source/FEEngine/fegroup.h"
#include "source/screen.h"
#include "source/system/debugmsg.h"

#include <algorithm>
#include <cmath>

namespace shell_draw {

// The drawer of untextured quads, made once.
Prism::DrawGouraud* quad_drawer() {
    static Prism::DrawGouraud* drawer = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        auto* made = new Prism::DrawGouraud;
        if (made->Init()) {
            Prism::GeoPrimState& state = made->GetState();
            state.SetTransparencyMethod(Prism::TM_ALPHA);
            state.SetAlphaBlendMode(Prism::ABM_BLEND);
            state.SetAlphaTestEnable(false);
            state.SetDepthTestMethod(Prism::DTM_ALWAYS);
            state.SetCullEnable(false);
            state.SetZWritesEnable(false);
            drawer = made;
        } else {
            delete made;
        }
    }
    return drawer;
}

// Reports a kind the shell does not draw, once per kind.
void report_once(u32 type, const char* message) {
    static u32 reported = 0;
    const u32 bit = type < 32 ? 1u << type : 1u << 31;
    if (reported & bit) return;
    reported |= bit;
    DebugMsg(message, static_cast<int>(type));
}

// Low 8 bits of each channel, R G B A from the most significant byte.
u32 pack_rgba(s32 r, s32 g, s32 b, s32 a) {
    return (static_cast<u32>(r) & 0xFF) << 24 | (static_cast<u32>(g) & 0xFF) << 16 | (static_cast<u32>(b) & 0xFF) << 8 |
           (static_cast<u32>(a) & 0xFF);
}

} // namespace shell_draw

void ShellManager::GenerateXformMatrix(FEMatrix4* out, const FEObject* object, unsigned short context) const {
    const FEVector3 size = object->GetData<FEVector3>(56);
    const FEVector3 position = object->GetPosition();
    FEMatrix4 m;
    object->GetData<FEQuaternion>(40).GetMatrix(&m);
    const float scale[3] = {size.x, size.y, size.z};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            m[row * 4 + col] *= scale[row];
    m[12] = position.x;
    m[13] = position.y;
    m[14] = position.z;
    if (context != 0 && context < NUM_RENDER_CONTEXTS)
        FEMultMatrix(out, &m_renderContexts[context].transform, &m);
    else
        *out = m;
}

u32 ShellManager::ObjectColour(const FEObject* object) const {
    const FEColor c = object->GetColor();
    const unsigned short context = object->renderContext;
    if (context == 0 || context >= NUM_RENDER_CONTEXTS) return shell_draw::pack_rgba(c.r, c.g, c.b, c.a);
    const float* k = m_renderContexts[context].colour; // alpha, red, green, blue
    const auto channel = [](s32 v, float factor) { return static_cast<s32>(static_cast<float>(v) / 255.0f * factor * 255.0f); };
    return shell_draw::pack_rgba(channel(c.r, k[1]), channel(c.g, k[2]), channel(c.b, k[3]), channel(c.a, k[0]));
}

void ShellManager::Draw() {
    ++m_draws;
    if (m_pEngine) m_pEngine->Render();
}

void ShellManager::BeginPackageRendering(FEPackage*) {}

void ShellManager::EndPackageRendering(FEPackage*) {
    if (Prism::DrawGouraud* drawer = shell_draw::quad_drawer()) drawer->InternalFlush();
}

void ShellManager::GenerateRenderContext(unsigned short index, FEObject* group) {
    // The table holds 63 groups per package; further groups' objects are not drawn.
    if (index == 0 || index >= NUM_RENDER_CONTEXTS) return;
    ShellRenderContext& context = m_renderContexts[index];
    const unsigned short parent = group->renderContext < NUM_RENDER_CONTEXTS ? group->renderContext : 0;
    GenerateXformMatrix(&context.transform, group, parent);
    const FEColor c = group->GetColor();
    const float own[4] = {c.a / 255.0f, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f};
    for (int i = 0; i < 4; ++i)
        context.colour[i] = own[i] * m_renderContexts[parent].colour[i];
}

s32 ShellManager::GetContextTransform(unsigned short index, FEMatrix4& out) {
    if (index >= NUM_RENDER_CONTEXTS) return 0;
    out = m_renderContexts[index].transform;
    return 1;
}

void ShellManager::RenderObject(FEObject* object) {
    using shell_draw::report_once;
    if (object->renderContext >= NUM_RENDER_CONTEXTS) return;
    switch (object->type) {
    case FE_SimpleImage:
        RenderSimpleImage(object);
        break;
    case FE_String:
        if (FEString* string = object->AsString()) RenderString(string);
        break;
    case FE_Image: report_once(object->type, "RenderImage: NULL sprite!\n"); break;
    case FE_Model: report_once(object->type, "RenderObject: model NOT IMPLEMENTED\n"); break;
    case FE_List: report_once(object->type, "RenderObject: list NOT IMPLEMENTED\n"); break;
    case FE_CodeList: report_once(object->type, "RenderObject: codelist NOT IMPLEMENTED\n"); break;
    case FE_Movie: report_once(object->type, "RenderObject: movie NOT IMPLEMENTED\n"); break;
    case FE_Effect: report_once(object->type, "RenderObject: effect NOT IMPLEMENTED\n"); break;
    case FE_CBVImage: report_once(object->type, "RenderObject: colored image NOT IMPLEMENTED\n"); break;
    default: report_once(object->type, "RenderObject: unexpected type identifier (%d)!\n"); break;
    }
}

void ShellManager::RenderSimpleImage(FEObject* image) {
    Prism::DrawGouraud* drawer = shell_draw::quad_drawer();
    if (!drawer) return;
    FEMatrix4 object, m;
    GenerateXformMatrix(&object, image, image->renderContext);
    FEMultMatrix(&m, &m_screenTransform, &object);
    const u32 colour = ObjectColour(image);
    static constexpr float kCorners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    drawer->Begin(Prism::PT_QUADLIST);
    for (const auto& corner : kCorners) {
        FEVector3 at{corner[0], corner[1], 0};
        FEMultMatrix(&at, &m, &at);
        // Drawn at depth 1, inside the orthographic context's depth range.
        drawer->AddVertex(COORD3{at.x, at.y, 1.0f}, colour);
    }
    drawer->End();
}

void ShellManager::RenderString(FEString* string) {
    FONT* font = FONTstand;
    const s16* text = string->text.GetString();
    if (!font || !text) return;
    FEVector3 anchor = string->GetPosition();
    FEColor c = string->GetColor();
    const unsigned short context = string->renderContext;
    if (context != 0) {
        FEMultMatrix(&anchor, &m_renderContexts[context].transform, &anchor);
        const float* k = m_renderContexts[context].colour;
        c = FEColor(static_cast<s32>(c.b * k[3]), static_cast<s32>(c.g * k[2]), static_cast<s32>(c.r * k[1]),
                    static_cast<s32>(c.a * k[0]));
    }
    FEMultMatrix(&anchor, &m_screenTransform, &anchor);
    const auto byte = [](s32 v) { return static_cast<u32>(std::clamp<s32>(v, 0, 255)); };
    font->colour = byte(c.r) << 24 | byte(c.g) << 16 | byte(c.b) << 8 | byte(c.a);

    FEVector3 size = string->GetData<FEVector3>(56);
    if (CScreen::m_sVideoMode == 1) {
        size.y *= 1.15f;
        size.x *= 0.76f;
    }
    font->scaleX = size.x;
    font->scaleY = size.y;

    // Justification: 1 horizontal centre, 2 right, 4 vertical centre, 8 bottom.
    const auto* units = reinterpret_cast<const unsigned short*>(text);
    float x = anchor.x, y = anchor.y;
    const u32 justify = string->justification;
    if (justify & 0xF) {
        float left = 0, top = 0, width = 0, height = 0;
        FONT_getrectw(font, units, &left, &top, &width, &height);
        if (justify & 0x2)
            x -= width;
        else if (justify & 0x1)
            x -= width * 0.5f;
        if (justify & 0x8)
            y -= height;
        else if (justify & 0x4)
            y -= height * 0.5f;
    }
    FONT_drawtextw(font, x, y, units);
}
