// Character shadows: the shared settings, placing the projector over the caster, the per-frame
// decision and the pass that darkens the ground under each listed shadow.
#include "source/display/charactershadow.h"

#include "lib/prism/device.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/rendercontext.h"
#include "lib/prism/tar.h"
#include "lib/prism/tevstage.h"
#include "lib/prism/transform.h"
#include "lib/prism/viewport.h"
#include "platform/gx/gx.h"
#include "source/Character/skeleton.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/prismmatrix.h"
#include "source/display/projector.h"
#include "source/object/animobject.h"
#include "source/system/crc.h"
#include "source/system/levelfile.h"
#include "source/system/tlt.h"
#include "source/tl/pvx_fast_vec.h"
#include "source/volume/box.h"
#include "source/volume/cdb_image.h"

#include <algorithm>
#include <cmath>

// Drives one projector per shadow and paints its blob onto the ground triangles under the caster.
// Draw weighs the caster's box, the camera distance and the shared settings, then either switches
// the projector off or stores m_alpha and the projection box and appends the shadow to the
// context's list. DrawOnto works from what Draw stored, so it has to come later, between BeginPass
// and EndPass. Those two hand the saved over-bright and fog settings to each other through
// statics, so passes cannot be nested.
float CCharacterShadow::g_FadeDistance = 30.0f;
float CCharacterShadow::g_ShadowAlpha = 0.5f;
float CCharacterShadow::g_ProjectionDistance = 3.0f;
float CCharacterShadow::g_ProjectionHeight = 1.5f;
float CCharacterShadow::g_ShadowScale = 0.5f;
float CCharacterShadow::g_zDeltaMin = 0.0f;
float CCharacterShadow::g_zDeltaMax = 1.0f;
void* CCharacterShadow::g_pImageData = nullptr;

namespace character_shadow {
namespace {

bool s_dataLoaded = false;

constexpr int kLevelNamesType = 25;
constexpr int kLevelNamesImage = 30;
constexpr int kSettingsType = 27;
constexpr int kSettingsPresent = 60;
constexpr int kSettingsImage = 61;
constexpr int kSettingsFirstValue = 62;
// The projector sits this far above its anchor.
constexpr float kProjectorHeight = 3.0f;
// The largest width and height of the projection.
constexpr float kMaxProjectorSize = 0.5f;
// With the start settings and an alpha scale of 1, (1 - d / 30) x 0.5 falls to this value at d =
// 29.4, so a shadow drops out slightly before the fade distance itself.
constexpr float kWeakest = 0.01f;
// How far the darkened triangles are lifted along their normal, above the surface they darken.
constexpr float kLift = 0.005f;
// A triangle faces up when its group's normal has at least this much z.
constexpr float kFacingUp = 0.1f;

// A float property, or `fallback` when the record holds no value there.
float setting(const LevelFileContentsStruct_* record, int field, float fallback) {
    return TLT_GetFieldNumValues(record, field) > 0 ? TLT_GetFieldFloat(record, field, fallback) : fallback;
}

// The pass's primitive state: alpha blending over what is drawn, depth test less-or-equal without
// writes, no culling.
Prism::GeoPrimState& pass_state() {
    // Built on first use and shared by all passes. The ground has to be in the depth buffer
    // already: the less-or-equal test hides the shadow wherever something nearer was drawn.
    // Without depth writes the lifted triangles leave the ground's own depth as it was.
    static Prism::GeoPrimState state = [] {
        Prism::GeoPrimState s;
        s.SetPrimitiveType(Prism::PT_TRIANGLELIST);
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

int s_overColours = 0, s_overAlpha = 0;
bool s_fogWasOn = false;

} // namespace
} // namespace character_shadow

// --- settings ------------------------------------------------------------------------------------

void CCharacterShadow::InitData() {
    using namespace character_shadow;
    if (s_dataLoaded) return;
    // Set before the lookups, so a missing record or file is not searched for again by each later
    // constructor.
    s_dataLoaded = true;
    int size = 0;
    // This image is the default; the one named by the settings replaces it only when it loads.
    if (const LevelFileContentsStruct_* names = TLT_FindNextResourceByType(kLevelNamesType, nullptr))
        if (const char* file = TLT_GetFieldString(names, kLevelNamesImage))
            g_pImageData = TLT_LoadFromRepository(file, &size, nullptr);
    const LevelFileContentsStruct_* settings = TLT_FindNextResourceByType(kSettingsType, nullptr);
    if (!settings || TLT_GetFieldInt(settings, kSettingsPresent) == 0) return;
    if (const char* file = TLT_GetFieldString(settings, kSettingsImage))
        if (void* image = TLT_LoadFromRepository(file, &size, nullptr)) g_pImageData = image;
    // The order follows the property numbers, not the declarations: entry i is read from property
    // 62 + i, so i = 3 fills g_ShadowScale from 65 and i = 4 fills g_ProjectionHeight from 66.
    // Reordering the array would silently swap settings.
    float* targets[7] = {&g_FadeDistance, &g_ShadowAlpha,     &g_ProjectionDistance, &g_ShadowScale,
                         &g_ProjectionHeight, &g_zDeltaMin, &g_zDeltaMax};
    // The current value goes in as the fallback, so an empty property leaves its target unchanged.
    for (int i = 0; i < 7; ++i)
        *targets[i] = setting(settings, kSettingsFirstValue + i, *targets[i]);
}

// The literals repeat the initialisers at the top; a changed start value has to be changed in both
// places.
void CCharacterShadow::ResetData() {
    character_shadow::s_dataLoaded = false;
    g_FadeDistance = 30.0f;
    g_ShadowAlpha = 0.5f;
    g_ProjectionDistance = 3.0f;
    g_ProjectionHeight = 1.5f;
    g_ShadowScale = 0.5f;
    g_zDeltaMin = 0.0f;
    g_zDeltaMax = 1.0f;
    g_pImageData = nullptr;
}

// --- a shadow ------------------------------------------------------------------------------------

CCharacterShadow::CCharacterShadow() {
    InitData();
}

CCharacterShadow::~CCharacterShadow() {
    Release();
}

void CCharacterShadow::SetShadowCaster(CAnimObject* caster) {
    m_pCaster = caster;
    // Joint indices belong to one skeleton, so they are dropped and looked up again with each
    // caster. The projector is kept when the caster changes.
    m_leftHipJoint = m_rightHipJoint = -1;
    if (caster) {
        const Norv::Character::Skeleton& skeleton = caster->GetSkeletonObject();
        m_leftHipJoint = skeleton.FindJoint("JO_hip_L");
        m_rightHipJoint = skeleton.FindJoint("JO_hip_R");
    }
    InitProjector();
}

// Does nothing when a projector exists, which lets AttachProjector call it every time as the retry
// after a failed creation. The new projector starts disabled and stays so until Draw switches it
// on.
void CCharacterShadow::InitProjector() {
    if (m_pProjector) return;
    m_pProjector = CProjector::Create(GetStringCRC("npcshadow"), true);
    if (!m_pProjector) return;
    m_pProjector->m_enabled = 0;
    m_pProjector->m_ownerKeeps = true;
}

void CCharacterShadow::AttachProjector() {
    InitProjector();
    if (!m_pCaster || !m_pProjector) return;
    CVector3 anchor;
    const Norv::Character::Skeleton& skeleton = m_pCaster->GetSkeletonObject();
    const Prism::Transform* joints = skeleton.GetJointTransforms();
    const int count = static_cast<int>(skeleton.GetJointCount());
    // Joint 0 is the root: an index below 1 counts as missing.
    if (m_leftHipJoint < 1 || m_rightHipJoint < 1 || !joints || m_leftHipJoint >= count || m_rightHipJoint >= count) {
        // Without two usable hip joints the caster's own position serves as the anchor. The count
        // is checked again here because the indices were found earlier, in SetShadowCaster.
        m_pCaster->GetPosition(anchor);
    } else {
        // The hip positions are in the caster's space, so their midpoint is taken first and
        // transformed once. Hips at (-0.1, 0, 0.9) and (0.1, 0, 0.9) on an unrotated caster at (5,
        // 2, 0) give the anchor (5, 2, 0.9) and a projector at z = 3.9.
        const CVector3 left = FromMatrix4(joints[m_leftHipJoint]).GetPos();
        const CVector3 right = FromMatrix4(joints[m_rightHipJoint]).GetPos();
        CMatrix world;
        m_pCaster->GetTMLocalToWorld(world);
        anchor = world.TransformPoint((left + right) * 0.5f);
    }
    anchor.z += character_shadow::kProjectorHeight;
    CMatrix m;
    m.GetSlot(0);
    // The forward row is the viewing direction, here straight down. Up must then be horizontal,
    // and +y keeps the rows right-handed (right x forward = up). These axes are fixed in the
    // world, so the projector does not turn with the caster.
    m.SetRight(CVector3(1.0f, 0.0f, 0.0f));
    m.SetFront(CVector3(0.0f, 0.0f, -1.0f));
    m.SetUp(CVector3(0.0f, 1.0f, 0.0f));
    m.SetPos(anchor);
    m_pProjector->SetTMLocalToWorld(m);
}

void CCharacterShadow::Update(float ticks) {
    (void)ticks;
    AttachProjector();
}

void CCharacterShadow::SwitchOff() {
    if (m_pProjector) m_pProjector->m_enabled = 0;
}

// The projector is enabled first, and each later test that fails switches it off again before
// returning, so a refused shadow never leaves it on. The stored projection box changes only when
// all tests pass.
void CCharacterShadow::Draw(CDrawContext& context) {
    using namespace character_shadow;
    if (!IsDrawEnabled()) {
        SwitchOff();
        return;
    }
    AttachProjector();
    if (!m_pProjector) return;
    m_pProjector->m_enabled = 1;

    const IVolume* volume = m_pCaster ? m_pCaster->GetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_3) : nullptr;
    // The kind is checked before the cast below, which is valid for a box only.
    if (!volume || volume->GetKind() != VOLUME_KIND_BOX) {
        SwitchOff();
        return;
    }
    const CVolBox& box = *static_cast<const CVolBox*>(volume);
    const CVector3 c = box.GetCenter();
    // The world origin stands in for the eye when the context has no camera.
    CVector3 eye(0.0f, 0.0f, 0.0f);
    if (const CCamera* camera = context.GetCamera()) camera->GetPosition(eye);
    const float d = (c - eye).Length();
    // Written as a negation so that a NaN distance is refused too. It also protects the division
    // below: d is not negative, so a fade distance of zero or less returns here.
    if (!(d < g_FadeDistance)) {
        SwitchOff();
        return;
    }
    // Linear fade: at d = 15 with a fade distance of 30, shadow alpha 0.5 and alpha scale 1, the
    // strength is 0.5 x 0.5 = 0.25.
    m_alpha = (1.0f - d / g_FadeDistance) * g_ShadowAlpha * m_alphaScale;
    if (!(m_alpha > kWeakest)) {
        SwitchOff();
        return;
    }

    const float ex = box.GetHalfSize(0), ey = box.GetHalfSize(1), ez = box.GetHalfSize(2);
    // Half-extents of the projection, which reduce to the caster's half size times the scale: ex =
    // 0.4 at scale 0.5 gives x = 0.2, a full width of 0.4.
    const float x = 2.0f * ex * g_ShadowScale * 0.5f;
    const float y = 2.0f * ey * g_ShadowScale * 0.5f;
    const float z = g_ProjectionDistance * 0.5f;
    CVolBox projection;
    // For an upright box, c.z - ez is the caster's underside. The projection's top lies
    // g_ProjectionHeight above it and its bottom g_ProjectionDistance below that top: with 1.5 and
    // 3 it reaches from 1.5 above the feet to 1.5 below them, which allows for steps and slopes.
    projection.SetCenter(CVector3(c.x, c.y, c.z - ez - z + g_ProjectionHeight));
    for (int i = 0; i < 3; ++i)
        projection.SetAxis(i, box.GetAxis(i));
    projection.SetHalfSize(0, x);
    projection.SetHalfSize(1, y);
    projection.SetHalfSize(2, z);

    // The cap limits the projector's picture only; the box that selects ground triangles keeps the
    // uncapped x and y.
    m_pProjector->m_width = std::min(std::fabs(2.0f * x), kMaxProjectorSize);
    m_pProjector->m_height = std::min(std::fabs(2.0f * y), kMaxProjectorSize);
    m_pProjector->UpdateProjection();
    m_pProjector->m_strength = m_alpha;

    if (!projection.TestVisibility(context)) {
        SwitchOff();
        return;
    }
    // DrawOnto runs after this call has returned, so the local box is copied into members.
    m_boxCentre = projection.GetCenter();
    for (int i = 0; i < 3; ++i)
        m_boxAxes[i] = projection.GetAxis(i);
    m_boxHalf = CVector3(x, y, z);
    // The list holds a bare pointer, so the shadow has to stay alive until the list has been used.
    if (pvx::fast_vec<CCharacterShadow*>* list = context.GetVisibleShadows()) list->push_back(this);
}

// A second call finds no projector and returns. A later Update or enabled Draw would create a new
// one through AttachProjector, so both should stop once the shadow is released.
void CCharacterShadow::Release() {
    if (!m_pProjector) return;
    m_pProjector->m_enabled = 0;
    CProjector::Destroy(m_pProjector);
    m_pProjector = nullptr;
}

// --- the pass ------------------------------------------------------------------------------------

void CCharacterShadow::BeginPass(CDrawContext& context) {
    using namespace character_shadow;
    (void)context;
    // The identity model matrix: positions are world positions, and so are the texture generator's.
    const MATRIX4 view = PrismInternal::gGlobalViewMatrix.Get();
    CMatrix identity;
    identity.GetSlot(0);
    PrismInternal::gGlobalModelMatrix.Set(ToMatrix4(identity));
    PrismInternal::gGlobalModelViewMatrix.Set(view);
    PrismInternal::gGlobalModelViewProjectionMatrix.Set(PrismInternal::gGlobalViewProjectionMatrix.Get());
    f32 rows[3][4];
    // Transposed on the way: the view matrix is for row vectors, with its translation in row 3,
    // while GX expects three rows of four with the translation in the last column.
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 4; ++col)
            rows[r][col] = view.m[col][r];
    GXLoadPosMtxImm(rows, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);

    // Black, with the shadow's strength as alpha; the texture's alpha shapes the blob.
    GXSetNumChans(1);
    // With lighting off and the material taken from the register, the rasterised colour is simply
    // the material colour that DrawOnto sets for each shadow.
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    s_overColours = Prism::TevStages::gPS2StyleOverBrightColours;
    s_overAlpha = Prism::TevStages::gPS2StyleOverBrightAlpha;
    Prism::TevStage::SetPS2StyleOverBright(false, false);
    // Cleared first, so that without a render context EndPass leaves fog alone. Fog has to be off
    // during the pass because it would pull the black towards the fog colour and tint the ground
    // instead of darkening it.
    s_fogWasOn = false;
    if (Prism::RenderContext* rc = PrismInternal::gpCurrentRenderContext) {
        rc->GetFogEnable(s_fogWasOn);
        if (s_fogWasOn) rc->SetFogEnable(false);
    }
    pass_state().Use();
    Prism::GeoPrimStateExtension::SetCurrentVertex(0x0200, GX_DIRECT);
    Prism::GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    Prism::TevStage::ResetToDefault();
    Prism::TevStage::SetNumActiveStages(1);
    Prism::TARExtension::SetNumTexGens(1);
    Prism::TARExtension::SetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX0, false, GX_PTIDENTITY);
}

void CCharacterShadow::EndPass() {
    using namespace character_shadow;
    if (s_fogWasOn)
        if (Prism::RenderContext* rc = PrismInternal::gpCurrentRenderContext) rc->SetFogEnable(true);
    Prism::TevStage::SetPS2StyleOverBright(s_overColours != 0, s_overAlpha != 0);
}

void CCharacterShadow::DrawOnto(const CDB& image) const {
    using namespace character_shadow;
    if (!m_pProjector || !m_pProjector->GetDefinition() || !m_pProjector->GetDefinition()->m_pTexture) return;
    // The projection box as a world-space box around it.
    CVector3 reach(0.0f, 0.0f, 0.0f);
    // Half-extents of the axis-aligned box that encloses the turned one. With half sizes of 0.2
    // turned by 45 degrees about z, x and y each reach 0.707 x 0.2 + 0.707 x 0.2 = 0.283.
    const float half[3] = {m_boxHalf.x, m_boxHalf.y, m_boxHalf.z};
    for (int i = 0; i < 3; ++i) {
        reach.x += std::fabs(m_boxAxes[i].x) * half[i];
        reach.y += std::fabs(m_boxAxes[i].y) * half[i];
        reach.z += std::fabs(m_boxAxes[i].z) * half[i];
    }
    const CVector3 lo = m_boxCentre - reach, hi = m_boxCentre + reach;

    bool begun = false;
    // Each triangle once, though several groups may list it.
    u32 drawn[64];
    int numDrawn = 0;
    // Groups lie one after another with varying lengths: a header, then one four-byte entry per
    // triangle. The offset moves on before any test can skip the group, otherwise the next header
    // would be read from the wrong place.
    u64 offset = image.groups;
    for (s32 g = 0; g < image.numGroups; ++g) {
        const CDBTriGroup* group = offsetPtr<CDBTriGroup>(&image, static_cast<u32>(offset));
        if (!group) break;
        const s32 count = std::abs(group->count.get());
        offset += sizeof(CDBTriGroup) + 4 * u64(count);
        const CVector3 n = ToVector3(group->normal);
        if (!(n.z > kFacingUp)) continue;
        // The plane must pass through the box: its corners lie on both sides of it.
        const float centre = n.Dot(m_boxCentre) - group->d;
        // The farthest the box reaches along the normal. For flat ground with normal (0, 0, 1) and
        // d = 0, a box centred at z = 0.5 with reach 1.5 meets the plane; one centred at z = 2
        // does not.
        const float extent = std::fabs(n.x) * reach.x + std::fabs(n.y) * reach.y + std::fabs(n.z) * reach.z;
        if (std::fabs(centre) > extent) continue;
        const CVector3 lift = n * kLift;
        for (s32 t = 0; t < count; ++t) {
            const u32 at = group->Tri(t);
            const CDBTri* tri = offsetPtr<CDBTri>(&image, at);
            if (!tri) continue;
            CVector3 v[3];
            CVector3 tmin, tmax;
            for (int k = 0; k < 3; ++k) {
                v[k] = ToVector3(*offsetPtr<CDBVector>(&image, tri->vertex[k]));
                tmin = k ? CVector3(std::min(tmin.x, v[k].x), std::min(tmin.y, v[k].y), std::min(tmin.z, v[k].z)) : v[k];
                tmax = k ? CVector3(std::max(tmax.x, v[k].x), std::max(tmax.y, v[k].y), std::max(tmax.z, v[k].z)) : v[k];
            }
            if (tmax.x < lo.x || tmin.x > hi.x || tmax.y < lo.y || tmin.y > hi.y || tmax.z < lo.z || tmin.z > hi.z)
                continue;
            // Alpha blending makes a repeat visible: a triangle drawn twice at 0.25 would darken
            // by about 0.44. The lookup follows the bounds test, so rejected triangles take none
            // of the slots.
            if (std::find(drawn, drawn + numDrawn, at) != drawn + numDrawn) continue;
            if (numDrawn < 64) drawn[numDrawn++] = at;
            // State is loaded at the first triangle that passes, so a shadow that meets nothing in
            // this image costs no setup. StateSetup comes before g_KVT3TextureProjector is read.
            if (!begun) {
                begun = true;
                m_pProjector->StateSetup();
                const CMatrix& p = g_KVT3TextureProjector;
                // s, t and q of a world point: columns 0, 1 and 3 of the row-vector matrix.
                const f32 tex[3][4] = {{p.m[0], p.m[4], p.m[8], p.m[12]},
                                       {p.m[1], p.m[5], p.m[9], p.m[13]},
                                       {p.m[3], p.m[7], p.m[11], p.m[15]}};
                GXLoadTexMtxImm(tex, GX_TEXMTX0, GX_MTX3x4);
                // Rounded to the nearest step: a strength of 0.25 gives 64.25 and is stored as 64.
                const u8 alpha = static_cast<u8>(std::clamp(m_alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
                GXSetChanMatColor(GX_COLOR0A0, GXColor{0, 0, 0, alpha});
                m_pProjector->GetDefinition()->m_pTexture->Use();
                Prism::TevStage stage; // texture x rasterised colour and alpha
                stage.Use(0);
                Prism::TevStage::SetHardware();
            }
            GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
            for (const CVector3& p : v) {
                // The lift keeps the copy from fighting in depth with the ground it coincides
                // with.
                const CVector3 q = p + lift;
                GXPosition3f32(q.x, q.y, q.z);
            }
            GXEnd();
        }
    }
}
