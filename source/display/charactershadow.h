#pragma once
// A character's soft blob shadow on the ground. It draws no geometry of its own: it owns a projector
// of the "npcshadow" kind, keeps it three units above the point between the character's hips looking
// straight down, and every frame decides whether the shadow is strong enough and in view, fading it
// with the distance from the camera (strength (1 - d / fade distance) x shadow alpha x alpha scale;
// off from the fade distance on, or at a strength of 0.01 or less). A shadow that is drawn appends
// itself to the draw context's list of character shadows; the world object's shadow pass then darkens
// the ground under it (`BeginPass`, `DrawOnto`, `EndPass`).
//
// A soldier embeds one, names itself as the caster in its set-up (the projector is made then),
// updates it every frame, draws it in its draw, sets `m_alphaScale` from its fade and releases it in
// its clean-up.
//
// The settings are shared by all shadows and loaded once per run, when the first shadow is built:
// the image named by property 30 of the level names record (type 25); then, when property 60 of the
// level settings (type 27) is not 0, the image named by property 61 and the fade distance, shadow
// alpha, projection distance, shadow scale, projection height and the two z deltas from properties
// 62-68. Missing records or values keep the start values. The image and the z deltas are not used
// further.
//
// When the projector cannot be made the shadow tries again at every update and draw and does nothing
// else. Main thread only.

#include "lib/system/vmath.h"
#include "platform/types.h"

class CAnimObject;
class CDrawContext;
class CProjector;
struct CDB;

class CCharacterShadow {
public:
    // The settings with their start values.
    static float g_FadeDistance;
    static float g_ShadowAlpha;
    static float g_ProjectionDistance;
    static float g_ProjectionHeight;
    static float g_ShadowScale;
    static float g_zDeltaMin;
    static float g_zDeltaMax;
    static void* g_pImageData;

    // Class hook of the animated objects' set-up: nothing.
    static void InitClass() {}
    // Loads the shared settings once per run (see above).
    static void InitData();
    // The start values back, to be loaded again by the next shadow (tests).
    static void ResetData();

    CCharacterShadow();
    CCharacterShadow(const CCharacterShadow&) = delete;
    CCharacterShadow& operator=(const CCharacterShadow&) = delete;
    virtual ~CCharacterShadow();

    // Remembers the caster, finds its hip joints and makes the projector.
    void SetShadowCaster(CAnimObject* caster);
    CAnimObject* GetShadowCaster() const { return m_pCaster; }
    // A projector of the "npcshadow" kind, switched off, when there is none yet.
    void InitProjector();
    // Places the projector over the caster's hips (or its position), looking down.
    void AttachProjector();
    void Update(float ticks);
    // Decides visibility and strength; a visible shadow joins the context's shadow list.
    virtual void Draw(CDrawContext& context);
    virtual bool IsDrawEnabled() const { return m_enabled != 0; }
    // Switches the projector off, destroys it and forgets it.
    void Release();

    CProjector* GetProjector() const { return m_pProjector; }
    int GetLeftHipJoint() const { return m_leftHipJoint; }
    int GetRightHipJoint() const { return m_rightHipJoint; }

    // The shadow pass over the ground: `BeginPass` sets the drawing state, `DrawOnto` darkens the
    // upward-facing triangles of a collision database that meet this shadow's projection box, and
    // `EndPass` restores what the pass changed.
    static void BeginPass(CDrawContext& context);
    void DrawOnto(const CDB& image) const;
    static void EndPass();

    s32 m_enabled = 1;
    CAnimObject* m_pCaster = nullptr;
    s32 m_leftHipJoint = -1;
    s32 m_rightHipJoint = -1;
    float m_alphaScale = 1.0f;
    float m_alpha = 0.0f;
    CProjector* m_pProjector = nullptr;
    // The projection box of the last draw that listed the shadow: centre and half-extents along
    // its axes.
    CVector3 m_boxCentre;
    CVector3 m_boxAxes[3];
    CVector3 m_boxHalf;

private:
    void SwitchOff();
};
