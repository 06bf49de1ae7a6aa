// The player's third-person body in multiplayer and co-op: allocated at the first multiplayer
// set-up, moved with the player at every commit, holding the weapon the player holds.
#include "source/object/playerobject.h"

#include "source/ai_script/bsobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/animobject.h"
#include "source/object/objectfactory.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"
#include "source/system/crc.h"
#include "source/system/debugmsg.h"
#include "source/system/levelfile.h"
#include "source/system/program.h"
#include "source/system/tlt.h"
#include "source/weapons/weapon.h"

#include <cmath>

namespace player_body {

// About the cosine of 45 degrees, so forward and backward each cover a 90-degree wedge and the two
// sides share what is left.
constexpr float kDirectionCos = 0.7071f;

// The code of a move: 0 standing, 1 forward, 4 backward, else 3 or 2 by the side it goes to.
int DirectionCode(const CVector3& move, const CVector3& forward, float distance) {
    if (distance <= STAND_TO_WALK_TRANSITION) return 0;
    CVector3 along = forward;
    along.z = 0.0f;
    along.Normalize();
    // The cosine of the angle between the move and the flattened facing. Facing (0, 1), a move of
    // (3, 4) has distance 5 and c = 0.8, so code 1; a move of (4, 3) gives 0.6 and falls through
    // to the side test.
    const float c = (move.x * along.x + move.y * along.y) / distance;
    if (c >= kDirectionCos) return 1;
    if (c < -kDirectionCos) return 4;
    // The sign tells the side: facing +y, a move of (-2, 0) gives +2 and code 3, while (2, 0)
    // gives -2 and code 2.
    const float crossZ = along.x * move.y - along.y * move.x;
    return crossZ > 0.0f ? 3 : 2;
}

} // namespace player_body

void CPlayerObject::AttachBody(const SMPPlayerData& record) {
    // A body already attached is kept, even when the record names another skin.
    if (m_pAnimatedPlayer) return;
    LevelFileContentsStruct_* skins = TLT_FindNextResourceByType(TLT_RES_MP_CHARACTERS, nullptr);
    const int count = skins ? TLT_GetFieldNumValues(skins, 0) : 0;
    // With no skin resource the count is 0, so skin 0 already stops here and the null resource is
    // not read below.
    if (record.skin >= count) {
        DebugMsg("CPlayerObject::AttachBody: no character %d among the %d of the level; no body\n", record.skin,
                 count);
        return;
    }
    const u32 id = TLT_GetFieldValue(skins, 0, record.skin);
    CAnimObject* object = g_AnimObjFactory.AllocateObject(id, OBJECT_CLASS_ANIMATED_PLAYER);
    CAnimatedPlayer* body = object ? object->AsAnimatedPlayerObject() : nullptr;
    if (!body) {
        DebugMsg("CPlayerObject::AttachBody: the body 0x%08x could not be made\n", id);
        return;
    }
    body->SetScript(GetScriptObject());
    body->SetPlayer(this);
    body->m_mpTeam = m_team;
    g_scene.Add(*body);
    m_pAnimatedPlayer = body;
    // The next UpdateBody measures its step from here; an older position would show up as one long
    // stride.
    m_bodyCommitPosition = m_tmLocalToWorld.GetPos();
}

namespace player_body {

// The skin of co-op player i.
const char* CoopSkinName(int index) {
    return index == 0 ? "playera" : "playerb";
}

// A body of class 3 with the skin `crc`, or null (logged) when the level defines none.
CAnimatedPlayer* MakeBody(u32 crc, int player, const char* name) {
    CAnimObject* object = g_AnimObjFactory.AllocateObject(crc, OBJECT_CLASS_ANIMATED_PLAYER);
    CAnimatedPlayer* body = object ? object->AsAnimatedPlayerObject() : nullptr;
    if (!body) {
        // An object of the wrong kind goes back to the factory here, because the caller only gets
        // null and could not release it.
        if (object) g_AnimObjFactory.ReleaseObject(object);
        if (name)
            DebugMsg("player %d: no body %s in the level; the player has none\n", player, name);
        else
            DebugMsg("player %d: no body 0x%08x in the level; the player has none\n", player, crc);
        return nullptr;
    }
    if (name)
        DebugMsg("player %d body %s\n", player, name);
    else
        DebugMsg("player %d body 0x%08x\n", player, crc);
    return body;
}

} // namespace player_body

// When a body is already in place none is made, but its weapon slots and the script side's body
// pointer are still set. CoopChangeMesh relies on this.
void CPlayerObject::InitCoopBody() {
    if (!m_pAnimatedPlayer) {
        const char* skin = player_body::CoopSkinName(Index());
        m_pAnimatedPlayer = player_body::MakeBody(GetStringCRC(skin), Index(), skin);
        if (m_pAnimatedPlayer) {
            m_pAnimatedPlayer->SetScript(GetScriptObject());
            m_pAnimatedPlayer->SetPlayer(this);
            g_scene.Add(*m_pAnimatedPlayer);
            m_bodyCommitPosition = m_tmLocalToWorld.GetPos();
        }
    }
    CAnimatedPlayer* body = m_pAnimatedPlayer;
    if (!body) return;
    // Every first-person weapon in the id map's order, one slot each from 0.
    int slot = 0;
    for (const auto& entry : m_weaponIds)
        body->AddWeapon(slot++, static_cast<int>(entry.first), kBodyWeaponRounds);
    m_bsgoPlayer.m_pBody = body;
}

// The index only selects the branch and appears in the log: 0 or 1 replaces this player's body,
// any other value sets the present one up again.
void CPlayerObject::CoopChangeMesh(int playerIndex, int skinCrc) {
    CAnimatedPlayer* body = m_pAnimatedPlayer;
    // Taken out first, since the body is either released below or added to the scene a second
    // time.
    if (body && body->GetScene()) g_scene.Remove(*body);
    DebugMsg("CPlayerObject::CoopChangeMesh: player %d skin 0x%08x\n", playerIndex, static_cast<u32>(skinCrc));
    if (playerIndex == 0 || playerIndex == 1) {
        // Cleared before the release, so that it stays null if no new body can be made.
        m_bsgoPlayer.m_pBody = nullptr;
        if (body) g_AnimObjFactory.ReleaseObject(body);
        body = player_body::MakeBody(static_cast<u32>(skinCrc), Index(), nullptr);
        m_pAnimatedPlayer = body;
    }
    if (!body) return;
    body->SetScript(GetScriptObject());
    body->SetPlayer(this);
    g_scene.Add(*body);
    m_bodyCommitPosition = m_tmLocalToWorld.GetPos();
    // The member already holds the body, so this does not fall back to the default skin.
    InitCoopBody();
    // The new body starts standing.
    if (BSObject* script = GetScriptObject()) BSObjectTriggerEvent(script, EVENT_MOVEMENT_STATE, nullptr, nullptr, false);
}

void CPlayerObject::UpdateBody() {
    CAnimatedPlayer* body = m_pAnimatedPlayer;
    if (!body) return;
    const CVector3 at = m_tmLocalToWorld.GetPos();
    if (!(m_stateFlags & PF_ON_MOUNTED_GUN)) {
        CMatrix placed = m_tmLocalToWorld;
        // A frozen player's body keeps its own rotation and only follows the position, so the
        // turning death view does not spin it.
        if (m_stateFlags2 & PF2_FROZEN) body->GetTMLocalToWorld(placed);
        placed.SetPos(CVector3(at.x, at.y, at.z + kBodyZOffset));
        body->SetTMLocalToWorld(placed);
    } else if (IsCoopProgram() && !IsDead()) {
        PlaceBodyOnGun(*body);
    }
    if (m_stateFlags & PF_ATTACHED) {
        // Being carried is not walking, so no distance is reported while attached.
        body->SetFlocoParams(0.0f, 0);
    } else {
        CVector3 move = at - m_bodyCommitPosition;
        // Height is dropped so that rising or falling does not count as steps.
        move.z = 0.0f;
        const float distance = move.Length();
        body->SetFlocoParams(distance, player_body::DirectionCode(move, m_tmLocalToWorld.GetFront(), distance));
    }
    // Stored on the attached path too; otherwise the whole ride would count as one step after
    // detaching.
    m_bodyCommitPosition = at;
}

void CPlayerObject::SwitchBodyWeapon() {
    CAnimatedPlayer* body = m_pAnimatedPlayer;
    CWeapon* weapon = m_pCurrentWeapon ? m_pCurrentWeapon->m_pWeapon : nullptr;
    if (!body || !weapon) return;
    const int slot = body->GetWeaponSlot(weapon);
    // A negative slot leaves the body with the weapon it had.
    if (slot >= 0) body->SetCurrentWeapon(slot, 0, true);
}

void CPlayerObject::ShowBodyWeapon(bool shown) {
    // Only the hand's attach point is switched; the chosen weapon slot is not touched.
    if (m_pAnimatedPlayer) m_pAnimatedPlayer->SetAttachPointActive(CSoldierObject::kRightHandPoint, shown);
}
