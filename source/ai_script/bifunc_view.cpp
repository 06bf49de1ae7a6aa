// View, sound-context, voice and debug built-ins: the first player's field of view, camera clip
// distance and letterbox bars, a player weapon's selectable flag, the one-shot sound bank and sound
// zone, a soldier's current voice line, and the script debugging rows (which only consume their
// arguments in this build, except the break point's line).
//
// Values come from scripts: a field of view or clip distance that would break the projection
// (not finite, or a clip distance not beyond the near plane) is refused with a debug line and the
// view is left as it is.
#include "source/ai_script/bifuncs.h"

#include "source/ai_script/bsbifunc.h"
#include "source/display/camera.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/playerobject.h"
#include "source/object/animobject.h"
#include "source/object/soldierobject.h"
#include "source/game_logic/gameloop.h"
#include "source/scene/scene.h"
#include "source/sound/soundman.h"
#include "source/sound/sound.h"
#include "source/sound/soundsystem.h"
#include "source/system/debugmsg.h"
#include "source/UserInterface/headsupdisplay.h"

#include <cmath>

int g_CurrentSoundBank = -1;
int g_CurrentMission = 0;
int g_CurrentLevel = 0;

namespace bifunc_view {
namespace {

// A soldier's voice handle once its line was stopped (the schedule's "no sound" answer).
constexpr s32 kStoppedVoice = -12;

CSoldierObject* soldier_of(void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    return node ? node->AsSoldierObject() : nullptr;
}

} // namespace
} // namespace bifunc_view

void BIFunc_SetGameFOV(s32** stackTop, void*) {
    const float fov = BSBifArgFloat(stackTop, 1);
    if (CPlayerObject* player = g_scene.GetPlayer(0)) {
        if (std::isfinite(fov)) {
            player->m_fieldOfView = fov;
            player->m_fovOverride = BSBifArgBool(stackTop, 2);
        } else {
            DebugMsg("WARNING: SetGameFOV: a field of view that is no number: the view stays\n");
        }
    }
    BSBifPop(stackTop);
}

void BIFunc_ChangeClipPlane(s32** stackTop, void*) {
    const float distance = BSBifArgFloat(stackTop, 1);
    if (CPlayerObject* player = g_scene.GetPlayer(0)) {
        if (std::isfinite(distance) && distance > player->m_camera.m_near) {
            // The player's camera and the one its view is drawn through (in single player the
            // global camera).
            for (CCamera* camera : {&player->m_camera, &Gameloop_ViewCamera(*player)}) {
                camera->m_far = distance;
                camera->m_projection = CCamera::PROJECTION_PERSPECTIVE;
                camera->InvalidateProjection();
                camera->m_bProjectionChanged = 1;
            }
        } else {
            DebugMsg("WARNING: ChangeClipPlane: clip distance %g is not beyond the near plane: the view stays\n",
                     static_cast<double>(distance));
        }
    }
    BSBifPop(stackTop);
}

void BIFunc_ChangeLetterboxWidth(s32** stackTop, void*) {
    ChangeLetterboxWidth(BSBifArgFloat(stackTop, 1));
    BSBifPop(stackTop);
}

void BIFunc_DisplayLetterbox(s32** stackTop, void*) {
    if (CPlayerObject* player = g_scene.GetPlayer(0)) player->m_hud.m_bLetterbox = BSBifArgBool(stackTop, 1);
    BSBifPop(stackTop);
}

void BIFunc_LetterboxTransition(s32** stackTop, void*) {
    if (CPlayerObject* player = g_scene.GetPlayer(0))
        player->m_hud.LetterboxTransition(static_cast<float>(BSBifArgInt(stackTop, 1)),
                                          static_cast<_LetterboxTransitionStyle>(BSBifArgInt(stackTop, 2)));
    BSBifPop(stackTop);
}

void BIFunc_SetWeaponEnable(s32** stackTop, void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    CPlayerObject* player = node ? node->AsPlayerObject() : nullptr;
    const bool done =
        player && player->SetWeaponEnable(static_cast<u32>(BSBifArgInt(stackTop, 1)), BSBifArgBool(stackTop, 2));
    BSBifResultBool(stackTop, done);
}

void BIFunc_GetVoiceHandle(s32** stackTop, void* gameObject) {
    const CSoldierObject* soldier = bifunc_view::soldier_of(gameObject);
    BSBifResult(stackTop, soldier ? soldier->m_voiceHandle : -1);
}

void BIFunc_StopCurrentVoice(s32** stackTop, void* gameObject) {
    CSoldierObject* soldier = bifunc_view::soldier_of(gameObject);
    if (soldier && soldier->m_voiceHandle != bifunc_view::kStoppedVoice) {
        g_SoundMan.m_schedule.RemoveSound(soldier->m_voiceHandle);
        soldier->m_voiceHandle = bifunc_view::kStoppedVoice;
    }
    BSBifResult(stackTop, 1);
}

void BIFunc_LoadOneShotSoundBank(s32** stackTop, void*) {
    g_CurrentSoundBank = BSBifArgInt(stackTop, 1);
    g_CurrentMission = g_GameSettings.GetCurrentMission();
    g_CurrentLevel = g_GameSettings.GetCurrentLevel();
    LoadOneShotSound(g_CurrentSoundBank, g_CurrentMission, g_CurrentLevel);
    BSBifPop(stackTop);
}

void BIFunc_SetSoundZone(s32** stackTop, void*) {
    g_SoundMan.m_soundZone = BSBifArgInt(stackTop, 1);
    BSBifPop(stackTop);
}

void BIFunc_BreakPoint(s32** stackTop, void*) {
    DebugMsg("break point!\n");
    BSBifPop(stackTop);
}

void BIFunc_DebugTTYPrint(s32** stackTop, void*) {
    BSBifPop(stackTop);
}

void BIFunc_AILog(s32** stackTop, void*) {
    BSBifPop(stackTop);
}

void BIFunc_ScriptError(s32** stackTop, void*) {
    BSBifPop(stackTop);
}

void BIFunc_DebugInitFromTrigger(s32** stackTop, void*) {
    BSBifPop(stackTop);
}
