// The game's sound helpers.
#include "source/sound/soundhelpers.h"

#include "source/ai_core/noise.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/animatedplayer.h"
#include "source/object/animobject.h"
#include "source/object/playerobject.h"
#include "source/object/soldierobject.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"
#include "source/sound/npcvocalman.h"
#include "source/sound/opcodesoundevent.h"
#include "source/sound/sound.h"
#include "source/sound/weaponsoundevents.h"
#include "source/system/crc.h"
#include "source/system/debugmsg.h"
#include "source/weapons/bullet.h"
#include "source/system/program.h"
#include "source/weapons/thrownbullet.h"

#include <cmath>

namespace {

// Gameplay facts enter as plain values or object pointers and leave as one sound event, filled and
// sent within the same call. Impacts and whizzes get their azimuth and distance worked out
// beforehand from a listening player, while movement, animation and reload sounds give the event
// an emitter to take its place from. The senders test the shared disable flag themselves, but the
// two speed functions and GetAzimuthAndDistance work without it. The one count kept between calls
// lives on the thrown bullet, not here.
constexpr int kMovementBase = 0xCA00;
constexpr int kThrownBackgroundImpacts = 3;

CVector3 PositionOf(const ISceneNode* node) {
    CVector3 at;
    node->GetPosition(at);
    return at;
}

// The listener's azimuth of `position` and the distance to it (+0.5 when `rounded`).
void Place(const CVector3& position, bool rounded, int& azimuth, float& distance) {
    // Both outputs are cleared first, so with no listener the caller still sends its event, with
    // azimuth and distance 0.
    azimuth = 0;
    distance = 0.0f;
    const CPlayerObject* listener = SoundListenerFor(position);
    if (!listener) return;
    azimuth = GetAzimuth(position, listener);
    // With `rounded`, 7.6 becomes 8.1, so cutting it to a whole number later gives 8 instead of 7.
    distance = (position - PositionOf(listener)).Length() + (rounded ? 0.5f : 0.0f);
}

} // namespace

void GetAzimuthAndDistance(const CVector3& position, const CPlayerObject* player, unsigned short* azimuth,
                           unsigned short* distance) {
    if (!player) {
        if (azimuth) *azimuth = 0;
        if (distance) *distance = 0;
        return;
    }
    const CVector3 v = position - PositionOf(player);
    // The cast goes through int and then keeps the low 16 bits: 12.9 gives 12, and 70000 gives
    // 4464.
    if (distance) *distance = static_cast<unsigned short>(static_cast<int>(std::sqrt(v.Dot(v))));
    // This bypasses GetAzimuth, so the azimuth is worked out even while sound is disabled.
    if (azimuth) *azimuth = static_cast<unsigned short>(CalculateAzimuth(position, player));
}

int GetAzimuth(const CVector3& position, const CPlayerObject* player) {
    if (g_bDisableSound || !player) return 0;
    return CalculateAzimuth(position, player);
}

float GetStaticObjSpeed(CStaticObject* object) {
    if (!object) return 0.0f;
    if (object->m_pathMode > 1) return object->m_pathSpeed;
    return object->GetWorldLinearVelocity().Length();
}

float GetStaticObjSpeedRelativeToPlayer(CStaticObject* object) {
    if (!object) {
        DebugMsg("Non static object calling GetSpeedRelativeToPlayer()! \n");
        return 0.0f;
    }
    CVector3 relative = object->GetWorldLinearVelocity();
    // A co-op game measures against the player nearest the object.
    const CPlayerObject* player = g_scene.GetPlayer(0);
    if (IsCoopProgram() && g_bCoopMultiplayer) {
        CVector3 at;
        object->GetPosition(at);
        player = g_scene.FindClosestPlayer(at);
    }
    // Without a player the result is the prop's own speed. A prop at (10, 0, 0) beside a player
    // moving at (8, 0, 0) gives 2.
    if (player) relative = relative - player->GetWorldLinearVelocity();
    return relative.Length();
}

void PlayImpactSound(unsigned short surface, unsigned short projectile, const CVector3& position,
                     bool nonPositional) {
    if (g_bDisableSound) return;
    ProjImpactSoundEvent event;
    event.m_surface = surface;
    event.m_projType = projectile;
    if (!nonPositional) Place(position, true, event.m_azimuth, event.m_distance);
    event.SendEvent();
}

void PlayBackgroundImpactSound(CBullet* bullet, int surface) {
    if (g_bDisableSound || !bullet) return;
    CVector3 velocity;
    bullet->GetVelocity(velocity);
    // The squared speed is compared, 0.01 being 0.1 squared. The test comes before the impact
    // count, so slow contacts use up none of a thrown bullet's three sounds.
    if (velocity.Dot(velocity) < 0.01f) return;
    // Type 2 stays for thrown bullets other than the knife and for bullets that are neither thrown
    // nor projectiles.
    int projectile = 2;
    if (CThrownBullet* thrown = bullet->AsThrown()) {
        if (thrown->m_backgroundImpacts >= kThrownBackgroundImpacts) return;
        thrown->m_backgroundImpacts++;
        if (thrown->GetType() == THROWN_KNIFE) projectile = 6;
    } else if (bullet->AsProjectile()) {
        projectile = 1;
    }
    CVector3 at;
    bullet->GetPosition(at);
    ProjImpactSoundEvent event;
    event.m_surface = surface;
    event.m_projType = projectile;
    // The distance goes in without the added half that PlayImpactSound asks for.
    Place(at, false, event.m_azimuth, event.m_distance);
    event.SendEvent();
}

int PlayBulletWhiz(const CVector3& origin, const CVector3& direction, CPlayerObject* player) {
    if (g_bDisableSound) return SOUND_NO_HANDLE;
    if (!player) return 0; // nobody to hear it
    WhizBySoundEvent event;
    {
        const CVector3 toPlayer = PositionOf(player) - origin;
        const float distance = toPlayer.Length();
        CVector3 d = toPlayer, e = direction;
        // Zero lengths are left undivided. A zero distance or direction then puts the end point on
        // the origin, and both azimuths agree.
        if (distance > 0.0f) d = d * (1.0f / distance);
        const float length = e.Length();
        if (length > 0.0f) e = e * (1.0f / length);
        // Distance times the dot product is the path length to the closest approach. A player 4
        // ahead and 3 aside is 5 away, the dot is 0.8, and the end lies 2 * 4 = 8 along the path.
        // The absolute value keeps the end ahead of the origin even when the player is behind it.
        const CVector3 end = origin + e * (2.0f * std::fabs(distance * d.Dot(e)));
        event.m_distance = distance;
        event.m_startAzimuth = GetAzimuth(origin, player);
        event.m_endAzimuth = GetAzimuth(end, player);
        event.m_azimuth = event.m_startAzimuth;
    }
    return int(event.SendEvent());
}

void PlayEnemyMovement(unsigned short opcode, int offset, CAnimObject* object) {
    if (!object) return;
    if (g_bInMultiplayerMode && !IsCoopProgram() && opcode == kMovementBase) {
        if (CAnimatedPlayer* animated = object->AsAnimatedPlayerObject()) {
            if (CPlayerObject* owner = animated->GetPlayer()) {
                const CVector3 v = owner->GetWorldLinearVelocity();
                // Only x and y count, so falling or climbing does not pass for running.
                const float speed2 = v.x * v.x + v.y * v.y;
                const float run = 0.8f * BOT_RUNSPEED;
                // Squares are compared to avoid a root. The noise's third argument starts just
                // above 2 * 0.64 = 1.28 and is 2 at full run speed.
                if (speed2 > run * run)
                    MakeNoise(owner, 48, 2.0f * speed2 / (BOT_RUNSPEED * BOT_RUNSPEED), 1);
            }
        }
    }
    // The test stands after the noise, so the AI hears runners even while sound is disabled.
    if (g_bDisableSound) return;
    int kind = int(opcode) + offset - kMovementBase;
    // 100 and 101 must be mapped before the range test, which would otherwise drop them.
    if (kind == 100)
        kind = 23;
    else if (kind == 101)
        kind = 27;
    else if (kind < 0 || kind > 99)
        return;
    PositionSoundEmitter emitter(PositionOf(object));
    OpCodesSoundEvent event;
    event.m_tableIndex = kind;
    event.m_surface = object->m_footstepSurface;
    event.SetEmitter(&emitter);
    event.SendEvent();
}

void PlayAnimTriggeredSound(int aliasCRC, CAnimObject* object) {
    if (g_bDisableSound || !object || !object->GetScriptObject()) return;
    // The emitter is built on the object itself, not on a position copied from it as in
    // PlayEnemyMovement.
    SceneNodeSoundEmitter emitter(object);
    if (object->AsSoldierObject()) {
        ScriptDialogSoundAliasEvent event;
        event.m_alias = u32(aliasCRC);
        event.SetEmitter(&emitter);
        event.SendEvent();
    } else {
        SoundAliasEvent event;
        event.m_alias = u32(aliasCRC);
        event.SetEmitter(&emitter);
        event.SendEvent();
    }
}

void PlayReloadSound(int reloadId, CAnimObject* object) {
    if (g_bDisableSound) return;
    ReloadSoundEvent event;
    event.m_tableIndex = reloadId;
    PositionSoundEmitter emitter;
    // Without a script object the event keeps no emitter but is still sent.
    if (object && object->GetScriptObject()) {
        emitter.SetPosition(PositionOf(object));
        event.SetEmitter(&emitter);
    }
    event.SendEvent();
}

int PlayScriptedSoundFromCode(const char* aliasName) {
    if (aliasName) DebugMsg("sound: %s\n", aliasName);
    if (g_bDisableSound) return SOUND_NO_HANDLE;
    SoundAliasEvent event;
    // A null name gives alias 0, and the event is sent all the same.
    event.m_alias = aliasName ? GetStringCRC(aliasName) : 0;
    return int(event.SendEvent());
}
