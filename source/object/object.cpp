// Placeholder bodies of the player, the world object and the sky box.
#include "source/compartment/compartment.h"
#include "source/game_logic/gamesettings.h"
#include "source/ai_script/bsmessage.h"
#include "source/object/playerobject.h"
#include "source/weapons/hitinfo.h"
#include "source/tl/pvx_memory.h"
#include "source/weapons/weaponfactory.h"

#include <algorithm>

// --- player ----------------------------------------------------------------------------------------

void CPlayerObject::InitClass(CScreen*, CCamera*) {}

// Memory from here has to go back through the matching operator delete, which calls Pvx_free.
void* CPlayerObject::operator new(std::size_t size) {
    return Pvx_alloc("source/object/player:325", static_cast<int>(size), PVX_FLAG_CLASSALIGN);
}

void CPlayerObject::operator delete(void* p) {
    Pvx_free(p);
}

void CPlayerObject::SetMPShotLocation(BS_STRUCT_HitByBulletInfo_struct* hit) {
    // A hit with exactly zero damage is not counted and leaves the last location unchanged.
    if (!hit || hit->damage == 0.0f) return;
    ++m_mpShotLocations;
    m_lastMPShotLocation = hit->hitLocation;
}

CPlayerObject::CPlayerObject() {
    m_bsgoPlayer.SetPlayer(this);
    m_tmLocalToWorld.GetSlot(0);
    m_tmCameraOffset.GetSlot(0);
}

void CPlayerObject::Init() {
    ++m_initCount;
    // Sampled only at this moment: if the weapon factory is initialised later, the flag stays
    // false until Init or ReInit runs again.
    m_bArmed = g_WeaponFactory.IsInitialised();
}

void CPlayerObject::ReInit() {
    Init();
}

void CPlayerObject::InitMultiplayer(SMPPlayerData* record, bool) {
    ++m_multiplayerInits;
    // Only the pointer is kept, so the record must outlive its use by the player.
    m_pMPRecord = record;
}

void CPlayerObject::SetFinishedLevelData() {
    const SSaveData& save = g_GameSettings.Data()->currentSave;
    // Success and health are recorded only for a completed level; otherwise the settings stay
    // untouched.
    if (!save.LevelCompleted()) return;
    g_GameSettings.SetPlayersFinishedLevelSuccessfully(save.Mission(), save.Level());
    g_GameSettings.SetPlayersFinishedLevelHealth(save.Mission(), save.Level(), m_hitpoints);
}

// The order of hit points, position and matrix must stay the same as in RestoreSaveData, which
// makes the same serialize calls.
void CPlayerObject::StoreSaveData() {
    g_GameSettings.SerializeValue(m_hitpoints);
    g_GameSettings.SerializeValue(m_position);
    CMatrix identity;
    identity.GetSlot(0);
    // The matrix is handled as a difference from a reference matrix, so both directions must
    // prepare that reference in the same way.
    g_GameSettings.SerializeDelta(identity, m_tmLocalToWorld);
    g_GameSettings.SetCurrentHealth(m_hitpoints, m_playerIndex);
}

// Makes the same calls as StoreSaveData, except that the current health in the settings is not set
// here.
void CPlayerObject::RestoreSaveData() {
    g_GameSettings.SerializeValue(m_hitpoints);
    g_GameSettings.SerializeValue(m_position);
    CMatrix identity;
    identity.GetSlot(0);
    g_GameSettings.SerializeDelta(identity, m_tmLocalToWorld);
}
