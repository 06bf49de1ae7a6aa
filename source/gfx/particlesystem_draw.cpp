// Procedural particle drawing: every particle that can be alive regenerated from the system's seed
// and clocks, each sent as one camera-facing, textured, vertex-coloured quad straight to the
// graphics processor.
#include "source/gfx/particlesystem.h"

#include "lib/prism/device.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/rendercontext.h"
#include "lib/prism/tar.h"
#include "lib/prism/tevstage.h"
#include "lib/prism/transform.h"
#include "lib/prism/viewport.h"
#include "platform/gx/gx.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/prismmatrix.h"
#include "source/gfx/particledef.h"

#include <algorithm>
#include <cmath>

namespace particle_draw {
namespace {

// The drawing's state: quads, blending on, depth test less-or-equal without writes, no alpha test,
// no culling. The blend mode is chosen per system.
Prism::GeoPrimState& draw_state() {
    static Prism::GeoPrimState state = [] {
        Prism::GeoPrimState s;
        s.SetPrimitiveType(Prism::PT_QUADLIST);
        s.SetTransparencyMethod(Prism::TM_ALPHA);
        s.SetAlphaBlendMode(Prism::ABM_BLEND);
        s.SetDepthTestMethod(Prism::DTM_LEQUAL);
        s.SetZWritesEnable(false);
        s.SetAlphaTestEnable(false);
        s.SetAlphaTestMethod(Prism::ATM_ALWAYS);
        s.SetCullEnable(false);
        return s;
    }();
    return state;
}

struct Corner {
    float u, v, sx, sy; // texture coordinates, and the signs of the half right and half up axes
};
constexpr Corner kCorners[4] = {
    {0.0f, 0.0f, -1.0f, 1.0f},
    {1.0f, 0.0f, 1.0f, 1.0f},
    {1.0f, 1.0f, 1.0f, -1.0f},
    {0.0f, 1.0f, -1.0f, -1.0f},
};

inline float next_random() {
    CParticleSystem::g_CurrentSeed = CParticleSystem::g_CurrentSeed * 1103515245u + 12345u;
    return static_cast<float>(CParticleSystem::g_CurrentSeed & 0x7FFFFFFFu) * (1.0f / 2147483648.0f);
}

// A channel value sent as a byte: truncated toward zero and held to 0-255 (an alpha above 128 on the
// record's scale would otherwise wrap to near 0).
inline u8 channel(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<u8>(static_cast<int>(v));
}

// Sine and cosine of an angle in the rotation builders' units (2^24 a turn, `MathAngleToUnits`), as
// `MathSinCos` gives them to within a few units in the last place: the angle is reduced to the
// nearest quarter turn and short series do the rest. Spinning particles need one pair each, which
// the library's functions would make the drawing's costliest step.
inline void spin_sin_cos(int units, float& sine, float& cosine) {
    const u32 u = static_cast<u32>(units) + 0x200000u;
    const u32 quarter = (u >> 22) & 3u;
    const float x = static_cast<float>(static_cast<int>(u & 0x3FFFFFu) - 0x200000) * 3.7450704e-07f;
    const float x2 = x * x;
    const float s = x * (1.0f + x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f))));
    const float c = 1.0f + x2 * (-0.5f + x2 * (1.0f / 24.0f + x2 * (-1.0f / 720.0f + x2 * (1.0f / 40320.0f))));
    switch (quarter) {
    case 0: sine = s, cosine = c; break;
    case 1: sine = c, cosine = -s; break;
    case 2: sine = -s, cosine = -c; break;
    default: sine = -c, cosine = s; break;
    }
}

struct RGBf {
    float r, g, b;
};

RGBf colour_of(const CProcParticleDef& def, int first) {
    return RGBf{static_cast<float>(def.Word(first) & 0xFFu), static_cast<float>(def.Word(first + 1) & 0xFFu),
                static_cast<float>(def.Word(first + 2) & 0xFFu)};
}

// Sets the graphics library's model matrices from `m` and loads the model-view matrix as position
// matrix 0.
void load_model_matrix(const CMatrix& m) {
    const MATRIX4 model = ToMatrix4(m);
    PrismInternal::gGlobalModelMatrix.Set(model);
    const MATRIX4 viewProjection = PrismInternal::gGlobalViewProjectionMatrix.Get();
    const MATRIX4 view = PrismInternal::gGlobalViewMatrix.Get();
    MATRIX4 product;
    MultMatrix(&model, &viewProjection, &product);
    PrismInternal::gGlobalModelViewProjectionMatrix.Set(product);
    MultMatrix(&model, &view, &product);
    PrismInternal::gGlobalModelViewMatrix.Set(product);
    f32 rows[3][4];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            rows[r][c] = product.m[c][r];
    GXLoadPosMtxImm(rows, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
}

} // namespace
} // namespace particle_draw

void CParticleSystem::Render(CDrawContext& context) {
    using particle_draw::RGBf;
    if (!m_pDef || !IsAlive()) return;
    Prism::TAR* texture = m_pDef->GetTexture();
    const float lifetime = GetParticleLifetime();
    const float lifeTicks = lifetime * kTicksPerSecond;
    // Without a texture, or with a lifetime of 0 (ages would divide by zero), nothing is drawn.
    if (!texture || !(lifeTicks > 0.0f)) return;

    // 1-3: the state and the camera.
    Prism::GeoPrimState& state = particle_draw::draw_state();
    CVector3 camRight(1.0f, 0.0f, 0.0f), camUp(0.0f, 0.0f, 1.0f), camForward(0.0f, 1.0f, 0.0f), eye;
    if (const CCamera* camera = context.GetCamera()) {
        camera->GetRightward(camRight);
        camera->GetUpward(camUp);
        camera->GetForward(camForward);
        camera->GetPosition(eye);
    }
    switch (GetRenderType()) {
    case 0: state.SetAlphaBlendMode(Prism::ABM_ADD); break;
    case 1: state.SetAlphaBlendMode(Prism::ABM_SUBTRACT); break;
    default: state.SetAlphaBlendMode(Prism::ABM_BLEND); break;
    }

    // 4: distance and fog.
    const CVector3 centre = m_localToWorld.TransformPoint(m_boundsCentre);
    m_cameraDistanceSq = centre.DistanceSquared(eye);
    float fade = 1.0f;
    bool fogged = false;
    float fog = 0.0f;
    if (GetFogEnable() && context.GetFogValue(std::sqrt(m_cameraDistanceSq), fog) && fog > 0.0f) {
        fogged = true;
        fade = std::min(5.0f * (1.0f - fog), 1.0f);
    }
    if (Prism::RenderContext* rc = PrismInternal::gpCurrentRenderContext) {
        bool on = false;
        rc->GetFogEnable(on);
        if (on != fogged) rc->SetFogEnable(fogged);
    }

    // 5: the definition.
    const CProcParticleDef& def = *m_pDef;
    const int delay = GetEmmisionDelay();
    const int rate = GetEmmisionRate();
    CVector3 sizeMin, sizeMax;
    float growth = 1.0f;
    GetParticleSize(sizeMin, sizeMax, growth);
    const float wMin = 2.5f * sizeMin.x, wMax = 2.5f * sizeMax.x;
    const float hMin = 1.75f * sizeMin.y, hMax = 1.75f * sizeMax.y;
    CVector3 pMin, pMax, vMin, vMax;
    GetParticlePosition(pMin, pMax);
    GetParticleVelocity(vMin, vMax);
    const RGBf colA = particle_draw::colour_of(def, PPD_BIRTH_COLOUR_A);
    const RGBf colB = particle_draw::colour_of(def, PPD_BIRTH_COLOUR_B);
    const RGBf colC = particle_draw::colour_of(def, PPD_DEATH_COLOUR_A);
    const RGBf colD = particle_draw::colour_of(def, PPD_DEATH_COLOUR_B);
    float alphaA = 0.0f, alphaB = 0.0f, alphaC = 0.0f;
    GetParticleAlpha(alphaA, alphaB, alphaC);
    const float alphaScale = 1.9921875f * fade;
    alphaA *= alphaScale;
    alphaB *= alphaScale;
    alphaC *= alphaScale;
    float spin1 = 0.0f, spin2 = 0.0f;
    GetParticleRotation(spin1, spin2);
    const float spinScale = 3.14159265f * 2.0f * lifetime;
    spin1 *= spinScale;
    spin2 *= spinScale;
    float fadeIn = 0.0f, fadeOut = 0.0f;
    GetParticleFade(fadeIn, fadeOut);
    const bool useFade = UseFade();
    const bool rotating = IsRotating();

    // 6: the emission end.
    float end = m_clock;
    if (!IsActive() && m_deactivateTime < m_clock) end = m_deactivateTime;

    // 7: the camera's axes in system space.
    const CVector3 rowRight = m_localToWorld.GetRight(), rowFront = m_localToWorld.GetFront(),
                   rowUp = m_localToWorld.GetUp();
    auto to_system = [&](const CVector3& w) { return CVector3(w.Dot(rowRight), w.Dot(rowFront), w.Dot(rowUp)); };
    const CVector3 R = to_system(camRight), U = to_system(camUp), F = to_system(camForward);
    // Spinning turns R and U about F by the particle's angle (the rotation `CMatrix::BuildRot`
    // makes, applied to row vectors): w' = cos·w + sin·(F × w) + (1 − cos)(w · F) F. The terms that
    // do not depend on the angle are made once.
    const CVector3 FxR = F.Cross(R), FxU = F.Cross(U);
    const CVector3 RonF = F * R.Dot(F), UonF = F * U.Dot(F);

    // 8-9: the oldest burst.
    const float ageTicks = m_age - m_windowStart;
    float t = ageTicks / lifeTicks;
    float s = ageTicks / kAgeTicksPerSecond;
    float e = (m_windowStart - m_startTime) / kAgeTicksPerSecond;
    const float tStep = static_cast<float>(delay) / lifeTicks;
    const float secondStep = static_cast<float>(delay) / kAgeTicksPerSecond;
    g_CurrentSeed = m_seed;

    // 10: the graphics state.
    particle_draw::load_model_matrix(m_localToWorld);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    const int overColours = Prism::TevStages::gPS2StyleOverBrightColours;
    const int overAlpha = Prism::TevStages::gPS2StyleOverBrightAlpha;
    Prism::TevStage::SetPS2StyleOverBright(true, true);
    state.Use();
    Prism::GeoPrimStateExtension::SetCurrentVertex(0x5200, GX_DIRECT);
    Prism::GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    Prism::GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    Prism::GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    Prism::TevStage::ResetToDefault();
    Prism::TevStage::SetNumActiveStages(1);
    Prism::TARExtension::SetNumTexGens(1);
    Prism::TARExtension::SetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, false, GX_PTIDENTITY);
    texture->Use();
    Prism::TevStage stage; // texture × rasterised colour and alpha
    stage.Use(0);
    Prism::TevStage::SetHardware();

    // The bursts, oldest first.
    // Bursts at T = trunc(window start) + k × delay up to the emission end, counted in integers so a
    // clock too large for a float step still ends the loop; hostile definitions are held to a
    // bounded number of particles a frame.
    const double span = static_cast<double>(end) - static_cast<double>(std::trunc(m_windowStart));
    long long bursts = span >= 0.0 ? static_cast<long long>(span / delay) + 1 : 0;
    bursts = std::min<long long>(bursts, kMaxParticlesPerFrame / rate);
    for (long long burst = 0; burst < bursts; ++burst) {
        const CVector3 O = m_systemVelocity * e;
        const CVector3 G = m_particleAcceleration * (s * s);
        const float half = ((growth - 1.0f) * t + 1.0f) * 0.5f;
        float phi = 1.0f;
        if (useFade) {
            if (t < fadeIn)
                phi = m_fadeInScale * t;
            else if (t > fadeOut)
                phi = m_fadeOutScale * t + m_fadeOutOffset;
        }
        for (int first = 0; first < rate; first += kMaxParticlesPerList) {
            const int count = std::min(rate - first, kMaxParticlesPerList);
            GXBegin(GX_QUADS, GX_VTXFMT0, static_cast<u16>(4 * count));
            for (int i = 0; i < count; ++i) {
                const float r1 = particle_draw::next_random(), r2 = particle_draw::next_random();
                const float r3 = particle_draw::next_random(), r4 = particle_draw::next_random();
                const float r5 = particle_draw::next_random(), r6 = particle_draw::next_random();
                const float r7 = particle_draw::next_random(), r8 = particle_draw::next_random();
                const float r9 = particle_draw::next_random(), r10 = particle_draw::next_random();
                const float r11 = particle_draw::next_random();
                const RGBf birth{colA.r + (colB.r - colA.r) * r1, colA.g + (colB.g - colA.g) * r1,
                                 colA.b + (colB.b - colA.b) * r1};
                const float birthAlpha = alphaA + (alphaB - alphaA) * r1;
                const RGBf death{colC.r + (colD.r - colC.r) * r2, colC.g + (colD.g - colC.g) * r2,
                                 colC.b + (colD.b - colC.b) * r2};
                const CVector3 P(pMin.x + (pMax.x - pMin.x) * r3, pMin.y + (pMax.y - pMin.y) * r4,
                                 pMin.z + (pMax.z - pMin.z) * r5);
                const CVector3 V(vMin.x + (vMax.x - vMin.x) * r6, vMin.y + (vMax.y - vMin.y) * r7,
                                 vMin.z + (vMax.z - vMin.z) * r8);
                const float w = wMin + (wMax - wMin) * r9;
                const float ht = hMin + (hMax - hMin) * r10;
                const u8 red = particle_draw::channel(birth.r + (death.r - birth.r) * t);
                const u8 green = particle_draw::channel(birth.g + (death.g - birth.g) * t);
                const u8 blue = particle_draw::channel(birth.b + (death.b - birth.b) * t);
                const u8 alpha = particle_draw::channel((birthAlpha + (alphaC - birthAlpha) * t) * phi);
                const CVector3 Q = P + V * s + G + O;
                CVector3 right = R, up = U;
                if (rotating) {
                    float sine, cosine;
                    particle_draw::spin_sin_cos(MathAngleToUnits(t * (spin1 + (spin2 - spin1) * r11)), sine, cosine);
                    const float versine = 1.0f - cosine;
                    right = R * cosine + FxR * sine + RonF * versine;
                    up = U * cosine + FxU * sine + UonF * versine;
                }
                const CVector3 Rh = right * (half * w);
                const CVector3 Uh = up * (half * ht);
                for (const particle_draw::Corner& c : particle_draw::kCorners) {
                    const CVector3 p = Q + Rh * c.sx + Uh * c.sy;
                    GXPosition3f32(p.x, p.y, p.z);
                    GXColor4u8(red, green, blue, alpha);
                    GXTexCoord2f32(c.u, c.v);
                }
            }
            GXEnd();
        }
        t -= tStep;
        s -= secondStep;
        e += secondStep;
    }

    Prism::TevStage::SetPS2StyleOverBright(overColours != 0, overAlpha != 0);
}
