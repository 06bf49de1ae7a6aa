// Projectile tracers: the shared renderer and texture, the queued command and the strip.
#include "source/weapons/projectilebullet.h"

#include "lib/prism/drawimmediate.h"
#include "lib/prism/shape.h"
#include "lib/prism/tar.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/system/debugmsg.h"
#include "source/system/tlt.h"

#include <cmath>

// Draws a bullet's tracer as a textured, additively blended strip laid along its world fibre.
// InitClass builds one renderer and one texture shared by the whole class, and ShutdownClass
// releases them. Draw renders nothing itself: it queues a translucent command that carries the
// bullet as a 32-bit word. When that command runs, ExecuteDraw turns the word back into a bullet
// and DrawTracer builds the strip from the bullet's state at that moment. Until InitClass has made
// the renderer, DrawTracer returns without drawing.
CScreen* CProjectileBullet::s_pScreen = nullptr;
Prism::DrawTextured* CProjectileBullet::s_pTracerDraw = nullptr;
Prism::TAR* CProjectileBullet::s_pTracerTexture = nullptr;
void* CProjectileBullet::s_pTracerFile = nullptr;

namespace projectile_draw {
constexpr const char* kTracerFile = "data\\tracer.gsh";
} // namespace projectile_draw

void CProjectileBullet::InitClass(CScreen* screen) {
    s_pScreen = screen;
    if (!s_pTracerDraw) {
        s_pTracerDraw = new Prism::DrawTextured;
        if (s_pTracerDraw) {
            // Tracers add their light to the picture and are hidden by nearer geometry, but write
            // no depth, so they cannot hide what is drawn after them.
            Prism::GeoPrimState& state = s_pTracerDraw->GetState();
            state.SetTransparencyMethod(Prism::TM_ALPHA);
            state.SetAlphaBlendMode(Prism::ABM_ADD);
            state.SetDepthTestMethod(Prism::DTM_LEQUAL);
            state.SetAlphaCompareValue(0);
            state.SetAlphaTestMethod(Prism::ATM_ALWAYS);
            state.SetZWritesEnable(false);
            s_pTracerDraw->Init();
        }
    }
    if (!s_pTracerFile) {
        int size = 0;
        void* file = TLT_LoadFileNormal(projectile_draw::kTracerFile, &size, 0);
        if (!file) {
            DebugMsg("CProjectileBullet::InitClass: %s is missing; tracers are drawn untextured\n",
                     projectile_draw::kTracerFile);
        } else if (size <= 0 || !SHAPE_checkfile(file, static_cast<unsigned>(size), projectile_draw::kTracerFile) ||
                   !SHAPE_entry(file, 0)) {
            DebugMsg("CProjectileBullet::InitClass: %s is not a sound shape file; tracers are drawn untextured\n",
                     projectile_draw::kTracerFile);
            TLT_CloseFile(file);
        } else {
            // Set only once the file has passed its checks, so after a failed load the next
            // InitClass tries again. The file stays loaded for as long as the texture exists.
            s_pTracerFile = file;
            s_pTracerTexture = new Prism::TAR(SHAPE_entry(file, 0));
            if (s_pTracerTexture) s_pTracerTexture->SetClampMode(Prism::CM_CLAMP);
        }
    }
    if (s_pTracerDraw) s_pTracerDraw->SetTexture(s_pTracerTexture);
}

void CProjectileBullet::ShutdownClass() {
    if (s_pTracerDraw) s_pTracerDraw->SetTexture(nullptr);
    delete s_pTracerDraw;
    s_pTracerDraw = nullptr;
    delete s_pTracerTexture;
    s_pTracerTexture = nullptr;
    if (s_pTracerFile) {
        // Waits until the graphics processor has finished its queued work, so that the file's
        // memory is not given back while a tracer is still being drawn from it.
        GXDrawDone();
        TLT_CloseFile(s_pTracerFile);
        s_pTracerFile = nullptr;
    }
    s_pScreen = nullptr;
}

void CProjectileBullet::Draw(CDrawContext& context) {
    if (!m_pRecord || m_pRecord->tracerWidth == 0.0f || (m_flags & FLAG_SHUT_DOWN)) return;
    if (m_tracerDelay > 0.0f && !(m_flags & FLAG_HIT_PENDING)) return;
    DrawCommand command;
    const CCamera* camera = context.GetCamera();
    CVector3 eye;
    if (camera) camera->GetPosition(eye);
    const float distance = m_tmLocalToWorld.GetPos().DistanceSquared(eye);
    // The squared distance keeps the same order without a square root: 30 units gives 900. The cap
    // is the largest float below 2^32, since converting a larger one to u32 is undefined.
    command.key1 = distance >= 4294967040.0f ? 0xFFFFFF00u : static_cast<u32>(distance);
    command.data[0] = ptr32<CProjectileBullet>(this).word();
    command.execute = &CProjectileBullet::ExecuteDraw;
    context.AddCommand(RENDER_BIN_TRANSLUCENT, command);
}

void CProjectileBullet::ExecuteDraw(CDrawContext& context, u32* data) {
    if (CProjectileBullet* bullet = ptr32<CProjectileBullet>::from_word(data[0]).get()) bullet->DrawTracer(context);
}

void CProjectileBullet::DrawTracer(CDrawContext& context) {
    if (!s_pTracerDraw || !m_pRecord) return;
    CVector3 start = m_worldFiber.GetStart();
    CVector3 end = m_worldFiber.GetEnd();
    if (m_flags & FLAG_DRAW_FORWARD) {
        // Moves the segment one full step ahead: a flight from 2 to 5 is drawn from 5 to 8.
        const CVector3 step = end - start;
        start = end;
        end = end + step;
    }
    CVector3 dir = end - start;
    const float len = dir.Length();
    if (len < 0.01f) return;
    dir = dir * (1.0f / len);

    float length = m_speed * TRACER_LENGTH_PER_SPEED;
    float offset = length * m_tracerPhase;
    // Fits the strip into a short segment. With len 10 and phase 0.25 it starts at 2.5 and is 7.5
    // long, ending exactly at the segment's end.
    if (len <= length + offset) {
        offset = len * m_tracerPhase;
        length = len * (1.0f - m_tracerPhase);
    }
    const CVector3 p0 = start + dir * offset;
    const CVector3 p1 = p0 + dir * length;

    CVector3 cameraFront(0.0f, 1.0f, 0.0f), cameraUp(0.0f, 0.0f, 1.0f);
    if (const CCamera* camera = context.GetCamera()) {
        camera->GetForward(cameraFront);
        camera->GetUpward(cameraUp);
    }
    // Square to both view and flight, so the strip turns its broad side to the camera. The cross
    // product vanishes when the bullet flies along the view, hence the second axis.
    CVector3 side = cameraFront.Cross(dir);
    if (side.LengthSquared() <= 0.001f) side = cameraUp.Cross(dir);
    side.Normalize();
    const float width = m_pRecord->tracerWidth * TRACER_WIDTH_SCALE;
    CVector3 side2 = side.Cross(dir);
    side2.Normalize();
    side2 = side2 * (width * 0.25f);
    side = side * width;

    // Zigzag order for a triangle strip, with u along the flight and v across it. A width of 0.4
    // reaches 0.4 to either side, and side2 shifts the two ends 0.1 in opposite directions.
    const CVector3 corners[4] = {p0 + side - side2, p0 - side - side2, p1 + side + side2, p1 - side + side2};
    const COORD2 uvs[4] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
    const Prism::Colour colour = TRACER_COLOUR;
    // The corners are in world space: the view's matrix alone places them.
    MATRIX4 identity = {};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    s_pTracerDraw->SetModelMatrix(identity);
    s_pTracerDraw->Begin(Prism::PT_TRIANGLESTRIP);
    for (int i = 0; i < 4; ++i)
        s_pTracerDraw->AddVertex(COORD3{corners[i].x, corners[i].y, corners[i].z}, colour, uvs[i]);
    s_pTracerDraw->End();
    s_pTracerDraw->InternalFlush();
}
