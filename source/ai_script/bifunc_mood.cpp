// Screen, ambience and rumble built-ins: level scripts set the mood with the ambient track, distance
// fog, full-screen motion blur, the far clip plane, object fades, the sorting of particles against
// translucent geometry, and controller rumble.
//
// Fog is the game's record `g_fog`: setting it writes the record (its derived values refreshed after
// the start and after the end) and hands colour, start and end to the screen's render context, in
// that order. The level's own fog is the one its settings resource gives (levelsettings.h). Colour
// values arrive as floats and are truncated into bytes, clamped to 0-255 (NaN is 0).
#include "source/ai_script/bifuncs.h"

#include "lib/prism/rendercontext.h"
#include "lib/system/mathfun.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/fog.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/levelsettings.h"
#include "source/gfx/motionblur.h"
#include "source/input/inputmanager.h"
#include "source/object/animobject.h"
#include "source/object/playerobject.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"
#include "source/screen.h"
#include "source/sound/sound.h"
#include "source/sound/soundsystem.h"
#include "source/system/levelfile.h"
#include "source/system/tlt.h"

#include <cmath>

namespace bifunc_mood {
namespace {

constexpr int kFadeAnimated = 2;
constexpr int kFadeStatic = 5;
constexpr CColor kNoSettingsColour{255, 0, 255, 255};

u8 mood_colour_byte(float value) {
    const int32_t v = MathFunTruncToInt(value);
    return static_cast<u8>(v < 0 ? 0 : v > 255 ? 255 : v);
}

float mood_clamp_unit(float value) {
    // NaN gives 0.
    return value > 1.0f ? 1.0f : value > 0.0f ? value : 0.0f;
}

float mood_not_negative(float value) {
    return value > 0.0f ? value : 0.0f;
}

const LevelFileContentsStruct_* level_settings() {
    return TLT_FindNextResourceByType(TLT_RES_LEVEL_SETTINGS, nullptr);
}

void fade(s32** stackTop, void* gameObject, bool out) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    const float time = BSBifArgFloat(stackTop, 1);
    switch (BSBifArgInt(stackTop, 2)) {
    case kFadeAnimated:
        if (CAnimObject* anim = node ? node->AsAnimObject() : nullptr) out ? anim->FadeOut(time) : anim->FadeIn(time);
        break;
    case kFadeStatic:
        if (CStaticObject* prop = node ? node->AsStaticObject() : nullptr) out ? prop->FadeOut(time) : prop->FadeIn(time);
        break;
    default: break;
    }
    BSBifPop(stackTop);
}

// The player whose controller a rumble row shakes: player 0 in single player; in multiplayer the
// current object when it is a player, else the player closest to it.
CPlayerObject* rumble_player(ISceneNode* current) {
    if (!g_bInMultiplayerMode) return g_scene.GetPlayer(0);
    if (CPlayerObject* player = current ? current->AsPlayerObject() : nullptr) return player;
    CVector3 at;
    if (current)
        current->GetPosition(at);
    else if (TriggerObject* trigger = g_pBSObject ? g_pBSObject->m_pTriggerObject : nullptr)
        trigger->GetPosition(at);
    else
        return nullptr;
    return g_scene.FindClosestPlayer(at);
}

} // namespace
} // namespace bifunc_mood

void SetFog(const CColor& colour, float start, float end) {
    Prism::RenderContext* context = g_screen.GetRenderContext();
    g_fog.m_colour = colour;
    g_fog.m_start = start;
    g_fog.SetW();
    g_fog.m_end = end;
    g_fog.SetW();
    if (!context) return;
    context->SetFogColour(CScreen::ToPrismColour(colour));
    context->SetFogStart(start);
    context->SetFogEnd(end);
}

bool LevelDefaultFog(CColor* colour, float* start, float* end) {
    const LevelFileContentsStruct_* record = bifunc_mood::level_settings();
    if (!record) return false;
    LevelSettingsFog(record, colour, start, end);
    return true;
}

void BIFunc_AmbientTrack_Select(s32** stackTop, void*) {
    AmbientTrack_Select(BSBifArgInt(stackTop, 1));
    BSBifPop(stackTop);
}

void BIFunc_AmbientTrack_Volume(s32** stackTop, void*) {
    AmbientTrack_Volume(bifunc_mood::mood_clamp_unit(static_cast<float>(BSBifArgInt(stackTop, 1)) * 0.01f));
    BSBifPop(stackTop);
}

void BIFunc_AmbientTrack_Azimuth(s32** stackTop, void*) {
    TriggerObject* trigger = g_pBSObject ? g_pBSObject->m_pTriggerObject : nullptr;
    if (BSBifArgBool(stackTop, 1) && trigger) {
        CVector3 at;
        trigger->GetPosition(at);
        AmbientTrack_SetLocation(&at);
    } else {
        // Not located, or nowhere to place it: the track plays on the player.
        AmbientTrack_SetLocation(nullptr);
    }
    BSBifPop(stackTop);
}

void BIFunc_GetFogStart(s32** stackTop, void*) {
    BSBifResultFloat(stackTop, g_fog.m_start);
}

void BIFunc_GetFogEnd(s32** stackTop, void*) {
    BSBifResultFloat(stackTop, g_fog.m_end);
}

void BIFunc_GetFogRed(s32** stackTop, void*) {
    BSBifResultFloat(stackTop, static_cast<float>(g_fog.m_colour.r));
}

void BIFunc_GetFogGreen(s32** stackTop, void*) {
    BSBifResultFloat(stackTop, static_cast<float>(g_fog.m_colour.g));
}

void BIFunc_GetFogBlue(s32** stackTop, void*) {
    BSBifResultFloat(stackTop, static_cast<float>(g_fog.m_colour.b));
}

void BIFunc_SetFogParams(s32** stackTop, void*) {
    const float start = BSBifArgFloat(stackTop, 1), end = BSBifArgFloat(stackTop, 2);
    const float red = BSBifArgFloat(stackTop, 3), green = BSBifArgFloat(stackTop, 4), blue = BSBifArgFloat(stackTop, 5);
    CColor colour(bifunc_mood::mood_colour_byte(red), bifunc_mood::mood_colour_byte(green),
                  bifunc_mood::mood_colour_byte(blue), 255);
    // Any negative component asks for the level's own colour.
    if (red < 0.0f || green < 0.0f || blue < 0.0f) {
        float unusedStart = start, unusedEnd = end;
        if (!LevelDefaultFog(&colour, &unusedStart, &unusedEnd)) colour = bifunc_mood::kNoSettingsColour;
    }
    SetFog(colour, start, end);
    BSBifPop(stackTop);
}

void BIFunc_SetDefaultFogParams(s32** stackTop, void*) {
    CColor colour;
    float start = g_fog.m_start, end = g_fog.m_end;
    if (LevelDefaultFog(&colour, &start, &end)) SetFog(colour, start, end);
    BSBifPop(stackTop);
}

void BIFunc_SetMotionBlur(s32** stackTop, void*) {
    MotionBlur::SetFrameBlur(bifunc_mood::mood_clamp_unit(BSBifArgFloat(stackTop, 1)),
                             bifunc_mood::mood_not_negative(BSBifArgFloat(stackTop, 2)), 0.0f, 0.0f);
    BSBifPop(stackTop);
}

void BIFunc_SetMotionBlurDuration(s32** stackTop, void*) {
    // The script gives strength, ramp-up, hold and ramp-down; the blur takes the ramp-out before
    // the hold.
    MotionBlur::SetFrameBlur(bifunc_mood::mood_clamp_unit(BSBifArgFloat(stackTop, 1)),
                             bifunc_mood::mood_not_negative(BSBifArgFloat(stackTop, 2)),
                             bifunc_mood::mood_not_negative(BSBifArgFloat(stackTop, 4)),
                             bifunc_mood::mood_not_negative(BSBifArgFloat(stackTop, 3)));
    BSBifPop(stackTop);
}

void BIFunc_SetFarClipPlane(s32** stackTop, void*) {
    // A distance that is not a finite number would make every later projection NaN, and nothing
    // would be drawn again: the camera keeps the one it has.
    const float distance = BSBifArgFloat(stackTop, 1);
    if (std::isfinite(distance)) {
        g_camera.m_far = distance;
        g_camera.InvalidateProjection();
        g_camera.m_bProjectionChanged = 1; // the graphics library gets the new distance too
    }
    BSBifPop(stackTop);
}

void BIFunc_ReverseParticleVsTranslucentSorting(s32** stackTop, void*) {
    CDrawContext::b_ReverseParticleVsTranslucentSorting = BSBifArgBool(stackTop, 1) ? 1 : 0;
    BSBifPop(stackTop);
}

void BIFunc_FadeOut(s32** stackTop, void* gameObject) {
    bifunc_mood::fade(stackTop, gameObject, true);
}

void BIFunc_FadeIn(s32** stackTop, void* gameObject) {
    bifunc_mood::fade(stackTop, gameObject, false);
}

void BIFunc_PlayVibrationEvent(s32** stackTop, void* gameObject) {
    if (CPlayerObject* player = bifunc_mood::rumble_player(static_cast<ISceneNode*>(gameObject)))
        g_inputMgr.SetFeedback(static_cast<unsigned char>(player->GetPlayerIndex()),
                               static_cast<unsigned char>(BSBifArgInt(stackTop, 1) & 0xFF),
                               static_cast<unsigned char>(BSBifArgInt(stackTop, 4) & 0xFF), BSBifArgFloat(stackTop, 3),
                               BSBifArgFloat(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFunc_BlockNewVibrations(s32** stackTop, void* gameObject) {
    const bool block = BSBifArgBool(stackTop, 1);
    if (!g_bInMultiplayerMode && !g_bCoopMultiplayer) {
        g_inputMgr.SetBlockVibrations(block, 0);
    } else {
        auto* node = static_cast<ISceneNode*>(gameObject);
        if (CPlayerObject* player = node ? node->AsPlayerObject() : nullptr)
            g_inputMgr.SetBlockVibrations(block, static_cast<unsigned char>(player->GetPlayerIndex()));
    }
    BSBifPop(stackTop);
}
