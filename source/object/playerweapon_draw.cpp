// The first-person weapon's drawing: queued in its own player's view only, then drawn last over the
// scene with the depth buffer cleared, through a draw context of its own whose projection follows
// the player's field of view and the weapon's field-of-view scale.
#include "source/object/animobject.h"

#include "source/UserInterface/pausemenu.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/playerobject.h"
#include "source/object/staticobject.h"
#include "source/screen.h"
#include "source/staticmesh/staticmesh.h"
#include "source/system/debugmsg.h"
#include "source/system/program.h"
#include "source/weapons/weapon.h"

#include <cmath>
#include <cstdint>

namespace player_weapon_draw {

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

// Whether the model itself shows: in aim mode a scope hides it unless it is reloading with rounds
// carried; another aim type with an aim overlay hides it unless it is reloading.
bool ModelShows(const CPlayerWeaponObject& weapon) {
    if (!weapon.m_bAimMode) return true;
    const CWeapon* held = weapon.m_pWeapon;
    const bool reloading = held && held->IsReloading();
    const int aimType = g_cheats.IsOn(CHEAT_ALL_WEAPONS_SCOPED) ? 3 : weapon.m_aimType;
    if (aimType == 3) return reloading && held->GetCarried() > 0;
    return !(weapon.m_pAimOverlay && !reloading);
}

} // namespace player_weapon_draw

void CPlayerWeaponObject::Draw(CDrawContext& context) {
    // Only the holder's own view shows the weapon in hand (in single player it is drawn through the
    // view camera, which is placed with the player's own).
    if (!m_pPlayer) return;
    const CCamera* camera = context.GetCamera();
    if (camera != &m_pPlayer->m_camera && camera != &Gameloop_ViewCamera(*m_pPlayer)) return;
    if (m_drawDelay > 0) {
        --m_drawDelay;
        return;
    }
    if (!m_animUpdated) {
        DebugMsg("CPlayerWeaponObject::Draw(): animation for 0x%08x has not been updated.\n"
                 "                             Skipping draw that would result in a frame of still pose.\n\n",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
        return;
    }
    const CMatrix* saved = context.SetQueuedModelMatrix(&m_tmLocalToWorld);
    DrawCommand command;
    command.data[0] = ptr32<CPlayerWeaponObject>(this).word();
    command.execute = DrawWeapon;
    context.AddCommand(RENDER_BIN_PLAYER_WEAPON, command);
    context.SetQueuedModelMatrix(saved);
}

void CPlayerWeaponObject::DrawWeapon(CDrawContext& context, u32* data) {
    using namespace player_weapon_draw;
    CPlayerWeaponObject* self = ptr32<CPlayerWeaponObject>::from_word(data[0]).get();
    if (!self || !self->m_pPlayer) return;
    const CPlayerObject& player = *self->m_pPlayer;
    const CScreen* screen = context.GetScreen();
    const CViewport* viewport = context.GetViewport();
    if (!screen || !viewport) return;

    context.ClearZBuffer();
    context.EndDraw();

    // The tangents of the angles go to SetPerspective, which takes their tangents again.
    float fov = player.m_fieldOfView;
    if (!(fov > 0.0f)) fov = DEFAULT_FOV;
    const float f = fov * self->m_viewFovScale * kDegreesToRadians;
    float horizontal = std::tan(f);
    float vertical = std::tan(f * CCamera::ASPECT_4x3);
    // Half the screen: `shooter_coop` halves the side that is split (the width side by side).
    if (g_NumPlayers == 2 && !g_PauseScreen.m_bPaused) {
        const SCoreGameSettings* data = g_GameSettings.Data();
        if (IsCoopProgram() && data && (data->modeFlags & MODE_COOP_VERTICAL_SPLIT))
            horizontal *= 0.5f;
        else
            vertical *= 0.5f;
    }
    CCamera camera(player.m_camera);
    camera.SetPerspective(horizontal, vertical);

    if (CDrawContext* own = screen->NewDrawContext(camera, *viewport)) {
        own->BeginDraw(false);
        const bool letterbox = CPlayerObject::CutSceneLetterbox();
        const CWeapon* held = self->m_pWeapon;
        if (!letterbox && held && held->GetMuzzleFlashStatus() && self->m_weaponCrc != NO_FLASH_WEAPON_CRC &&
            !player.IsScoped() && self->m_pMuzzleFlash && self->m_pMuzzleFlash->m_pMesh) {
            own->SetQueuedModelMatrix(&self->m_flashMatrix);
            self->m_pMuzzleFlash->m_pMesh->Draw(*own, 0, 3, RENDER_BIN_STATIC, RENDER_BIN_TRANSLUCENT);
            own->SetQueuedModelMatrix(nullptr);
        }
        if (!letterbox && ModelShows(*self))
            if (Norv::Character::Mesh* mesh = self->m_bodyMesh.Get()) {
                own->SetQueuedModelMatrix(&self->m_tmLocalToWorld);
                DrawCommand command;
                command.data[0] = ptr32<Norv::Character::Mesh>(mesh).word();
                command.data[1] = ptr32<CAnimObject>(self).word();
                command.data[2] = 1;
                command.execute = CAnimObject::DrawMesh;
                own->AddCommand(RENDER_BIN_ANIMATED, command);
                if (!mesh->IsAllNormal()) {
                    command.data[2] = 0;
                    own->AddCommand(RENDER_BIN_TRANSLUCENT, command);
                }
                own->SetQueuedModelMatrix(nullptr);
            }
        own->ExecCommands();
        own->EndDraw();
        screen->DeleteDrawContext(own);
    }
    context.BeginDraw(false);
}
