// The player's hits, pickups and death. The player's hit points live in its script: a hit only
// reports to the script (event 40 with a hit record) and shows what the player feels (hit marker,
// rumble, impact sound); pickups are the level's dump objects, taken by their pickup record; the
// death sequence is what the script starts when the hit points run out.
#include "source/object/playerobject.h"

#include "source/UserInterface/popupmessages.h"
#include "source/ai_script/bsevent.h"
#include "source/ai_script/bsmessage.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/dumpobject.h"
#include "source/ai_script/prompts.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/fader.h"
#include "source/input/inputmanager.h"
#include "source/object/collisionvolume.h"
#include "source/object/playerweapon.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"
#include "source/sound/soundhelpers.h"
#include "source/sound/soundevent.h"
#include "source/sound/sound.h"
#include "source/sound/soundsystem.h"
#include "source/system/debugmsg.h"
#include "source/system/program.h"
#include "source/volume/collision.h"
#include "source/weapons/bullet.h"
#include "source/weapons/hitinfo.h"
#include "source/weapons/thrownbullet.h"
#include "source/weapons/weapon.h"

#include <algorithm>
#include <cmath>

namespace soldier_damage {
// The game settings' team rule (soldier_damage.cpp): friendly fire is off while it is not negative.
bool FriendlyFireOff();
} // namespace soldier_damage

namespace player_damage {

constexpr unsigned short kFleshImpactSound = 41;
constexpr unsigned short kImpactProjectile = 1;
constexpr unsigned short kImpactThrown = 2;
constexpr unsigned short kImpactKnife = 6;
constexpr unsigned short kLoneGunnerImpactSound = 1;
constexpr int kIgnoredProjectileType = 28;
constexpr float kRumblePerDamage = 0.05f;
constexpr float kRumbleSeconds = 0.1f;
constexpr float kExplosiveCheatDamage = 1000.0f;
constexpr float kHeadFactor = 3.0f;
constexpr s32 kWeaponPickupKind = 3;
constexpr EClsnId kDeadCollisionId = static_cast<EClsnId>(25);
constexpr float kSwayFrequency = 7.853982f;
constexpr float kSwayRate = 0.05f;
constexpr float kSinkRate = 0.035f;
constexpr float kPi = 3.14159265f;
constexpr int kFullVolume = 127;
// Co-op pickup prompts: the messages the partner sees of a share.
constexpr s32 kMessageAmmoShared = 1024;
constexpr s32 kMessageShareTooFar = 1026;
constexpr s32 kMessageHealthShared = 1027;
constexpr s32 kMessageHealthTooFar = 1029;

// The hit marker of each direction code: front 1, behind 3, from the left 4, from the right 2.
constexpr unsigned kMarkerOfDirection[4] = {1, 3, 4, 2};

// A pickup's message in the player's viewport (ids 0 and below show nothing).
void ShowPickupMessage(s32 id, int viewport) {
    if (id <= 0 || !g_pPopUpMessageHandler) return;
    const char* text = g_pPopUpMessageHandler->m_userMessageTable.GetString(id);
    if (!text) {
        DebugMsg("player: pickup message %d is not in the message table\n", id);
        return;
    }
    appendMessageToPrompt(text, viewport);
    displayPromptBuffer(static_cast<short>(viewport), -1.0f);
}

// The heading (about z, 0 facing +y) and pitch (negative looks up) that look along `d`.
void AnglesOf(const CVector3& d, float& heading, float& pitch) {
    heading = std::atan2(-d.x, d.y);
    pitch = -kPi * d.z;
}

} // namespace player_damage

using namespace player_damage;

void PlaySoundAlias(ISceneNode* node, unsigned alias) {
    SoundAliasEvent event;
    event.m_alias = alias;
    SceneNodeSoundEmitter emitter(node);
    if (node) event.SetEmitter(&emitter);
    event.SendEvent();
}

// --- hits ----------------------------------------------------------------------------------------

void CPlayerObject::HandleBulletCollision(CBullet* bullet, const CCollision& collision) {
    if (!bullet) return;
    if (IsCoopProgram()) {
        // Co-op: one projectile type passes through players, and a lone vehicle gunner is
        // bullet-proof (it only hears the hits).
        if (bullet->AsProjectile() && bullet->GetScriptBulletType() == kIgnoredProjectileType) return;
        const CPlayerObject* partner = g_scene.GetPlayer(Index() ^ 1);
        const bool partnerOnVehicleGun = partner && (partner->m_stateFlags & PF_MECH_MOUNTED);
        if ((m_stateFlags & PF_MECH_MOUNTED) && !(m_stateFlags & PF_ATTACHED) && !partnerOnVehicleGun) {
            CVector3 at;
            bullet->GetPosition(at);
            PlayImpactSound(kLoneGunnerImpactSound, kImpactProjectile, at, true);
            return;
        }
    }
    // 1. Dying or dead players are past hurting.
    if (m_stateFlags2 & PF2_FROZEN) return;
    const bool multiplayer = g_bInMultiplayerMode != 0;

    // 2. Projectiles count, and of the thrown bullets the knife and the wrench.
    const bool projectile = bullet->AsProjectile() != nullptr;
    CThrownBullet* thrown = projectile ? nullptr : bullet->AsThrown();
    const s32 thrownType = thrown ? thrown->GetType() : -1;
    if (projectile || thrownType == THROWN_KNIFE || thrownType == THROWN_WRENCH) {
        ISceneNode* firer = bullet->GetFiredBy();

        // 4. Where the hit came from.
        CVector3 travel;
        bullet->GetForward(travel);
        const s32 direction =
            CCollisionVolume::HitSide(travel, m_tmLocalToWorld.GetRight(), m_tmLocalToWorld.GetFront());
        m_hud.AddHitDirection(kMarkerOfDirection[direction & 3]);

        // 5-6. Damage.
        float damage = bullet->GetDamage();
        if (IsInvincible())
            damage = 0.0f;
        else if (g_cheats.IsOn(CHEAT_EXPLOSIVE_DAMAGE))
            damage = kExplosiveCheatDamage;
        if (IsCoopPlay()) {
            // Freshly revived or warped players are protected; players hurt each other only with
            // friendly fire on.
            const SCoreGameSettings* settings = g_GameSettings.Data();
            const bool friendlyFire = settings && (settings->modeFlags & MODE_FRIENDLY_FIRE);
            if (m_spawnProtection > 0.0f) damage = 0.0f;
            if (firer && firer->AsPlayerObject() && !friendlyFire) damage = 0.0f;
        }
        s32 part = 0;
        if (multiplayer) {
            if (g_bTeamDM && soldier_damage::FriendlyFireOff() && firer)
                if (IMovingSceneNode* moving = firer->AsMovingNode())
                    if (moving->GetTeam() == GetTeam()) damage = 0.0f;
            if (m_spawnProtection > 0.0f) damage = 0.0f;
            const SClsnContact* contact = collision.GetContacts();
            part = contact ? static_cast<s32>(contact->m_userData) : 0;
            if (part == 0 || part == 1) damage *= kHeadFactor;
        }
        if (damage > 0.0f && firer && firer != this) m_lastFirer = firer;

        // 3, 7. The hit record to the script. Without a script no block is taken: nothing would
        // release it. Without a free block the script misses this hit; the player still feels it.
        if (BSObject* script = GetScriptObject()) {
            auto* hit = static_cast<BS_STRUCT_HitByBulletInfo_struct*>(
                BSEventGetEventMemoryBlock(sizeof(BS_STRUCT_HitByBulletInfo_struct)));
            if (!hit) {
                DebugMsg("CPlayerObject::HandleBulletCollision: no event memory left; the hit is not told\n");
            } else {
                BSObject* firerScript = firer ? firer->GetScriptObject() : nullptr;
                hit->firer = firerScript ? ptr32<BSObject>(firerScript).word() : 0u;
                hit->damage = damage;
                hit->direction = direction;
                hit->bulletType = bullet->GetScriptBulletType();
                if (multiplayer) {
                    hit->hitLocation = part;
                    SetMPShotLocation(hit);
                }
                BSObjectTriggerEvent(script, BS_EVENT_HIT, hit, nullptr, false);
            }
        }

        // 8-9. Rumble and sound.
        g_inputMgr.SetFeedback(static_cast<unsigned char>(GetController()), RUMBLE_HIT, 0,
                               std::clamp(damage * kRumblePerDamage, 0.0f, 1.0f), kRumbleSeconds);
        const unsigned short kind =
            projectile ? kImpactProjectile : (thrownType == THROWN_KNIFE ? kImpactKnife : kImpactThrown);
        CVector3 at;
        bullet->GetPosition(at);
        PlayImpactSound(kFleshImpactSound, kind, at, true);

        // 10. A knife stops in the player.
        if (thrownType == THROWN_KNIFE) bullet->MarkForDestruction(0);
    }

    // 11. In multiplayer whatever was thrown goes off on the player.
    if (multiplayer && thrown) thrown->Explode();
}

void CPlayerObject::SetMPShotLocation(BS_STRUCT_HitByBulletInfo_struct* hit) {
    if (!hit || hit->damage == 0.0f) return;
    // The script-side game object is asked for its data and left as it is: the shot's location is
    // the record's, which the script reads with event 40.
    (void)m_bsgoPlayer.GetScriptData();
}

// --- pickups -------------------------------------------------------------------------------------

void CPlayerObject::HitPickup(CStaticObject* pickup) {
    if (!pickup) return;
    PickupInfo info{};
    if (!HitDumpObject(pickup, &info)) return;
    BSObject* pickupScript = info.scriptObject.get();
    const bool coop = IsCoopPlay();
    const int viewport = coop ? GetController() : m_viewportIndex;
    // Co-op: what this player cannot use of the pickup may go to a living partner.
    const SCoreGameSettings* settings = g_GameSettings.Data();
    const u32 mode = settings ? settings->modeFlags : 0u;
    CPlayerObject* partner = coop ? g_scene.GetPlayer(Index() ^ 1) : nullptr;
    if (partner && (partner == this || (partner->m_stateFlags2 & PF2_FROZEN))) partner = nullptr;
    const bool close = partner && m_hud.IsRadarGreen() && partner->m_hud.IsRadarGreen();
    // The co-op program shows every pick-up message in the player's own viewport, for the time
    // of the game (a co-op game, a versus match or one player).
    auto show = [&](s32 id, int where) {
        if (IsCoopProgram())
            SetupBigPrompt(id, where, false, DefaultPromptSeconds());
        else
            ShowPickupMessage(id, where);
    };

    // The pickup goes: its script hears it at once, it sounds at the player and leaves the world.
    // The record is looked up again after the event: the script may have removed the pickup itself.
    auto taken = [&]() {
        if (pickupScript) BSObjectTriggerEvent(pickupScript, DUMP_EVENT_TAKEN, nullptr, nullptr, true);
        PlaySoundAlias(this, static_cast<unsigned>(info.soundAlias));
        MarkDumpObjectForDestruction(pickup);
    };

    // Rounds or grenades this player cannot carry go to the partner when it carries the same
    // (`receiver` holding `received`, below its maximum) and the two are close together; only a
    // message when not. True when the partner received some.
    auto shareRounds = [&](int amount, int carried, int most, CWeapon* receiver, int received) {
        if (!partner || !(mode & MODE_COOP_SHARE_AMMO) || amount <= 0 || !receiver) return false;
        const int overflow = std::min(amount, amount - (most - carried));
        const int partnerMost = receiver->m_pProperties ? receiver->m_pProperties->maxRounds : 0;
        if (overflow <= 0 || !(received < partnerMost)) return false;
        if (!close) {
            show(kMessageShareTooFar, partner->GetController());
            return false;
        }
        receiver->AddAmo(overflow);
        if (info.messageMore > 0) show(kMessageAmmoShared, partner->GetController());
        return true;
    };

    const u32 crc = static_cast<u32>(info.itemCrc);

    // 1. A weapon the player carries.
    if (CPlayerWeaponObject* weapon = crc ? GetWeaponByCRC(crc) : nullptr) {
        bool newlySelectable = false;
        if (info.kind == kWeaponPickupKind && !weapon->m_bSelectable) {
            SetWeaponEnable(crc, true);
            newlySelectable = true;
            if (!m_pCurrentWeapon) CycleWeapon(1, 0);
        }
        CWeapon* held = weapon->m_pWeapon;
        const int most = held && held->m_pProperties ? held->m_pProperties->maxRounds : 0;
        const int carried = held ? held->GetCarried() : 0;
        CPlayerWeaponObject* partnerWeapon = partner ? partner->GetWeaponByCRC(crc) : nullptr;
        CWeapon* receiver = partnerWeapon && partnerWeapon->m_bSelectable ? partnerWeapon->m_pWeapon : nullptr;
        const bool partnerGained =
            shareRounds(info.amount, carried, most, receiver, receiver ? receiver->GetCarried() : 0);
        bool gained = false;
        if (info.amount > 0 && held && carried < most) {
            weapon->AddAmo(info.amount);
            gained = true;
            if (newlySelectable) {
                weapon->DoneReloading();
                show(info.messageNew, viewport);
            } else {
                show(info.messageMore, viewport);
            }
        }
        if (gained || partnerGained) {
            taken();
            TriggerScriptEvent(EVENT_WEAPONS_CHANGED, nullptr, false);
        }
        return;
    }

    // 2. Grenades: the amount's low 16 bits, signed.
    if (crc != 0 && crc == m_grenadeCrc && m_pGrenade) {
        const int amount = static_cast<s16>(static_cast<u32>(info.amount) & 0xFFFFu);
        const int most = m_pGrenade->m_pProperties ? m_pGrenade->m_pProperties->maxRounds : 0;
        const int carried = GetGrenadeCount();
        CWeapon* receiver = partner && partner->m_grenadeCrc == crc ? partner->m_pGrenade : nullptr;
        const bool partnerGained = shareRounds(amount, carried, most, receiver, receiver ? partner->GetGrenadeCount() : 0);
        bool gained = false;
        if (amount > 0 && carried < most) {
            show(info.messageMore, viewport);
            m_pGrenade->AddAmo(amount);
            gained = true;
        }
        if (gained || partnerGained) taken();
        return;
    }

    // 3. A generic pickup (a weapon the player does not carry, among others): its script decides.
    if (info.messagePickup != 0) {
        PlaySoundAlias(this, static_cast<unsigned>(info.soundAlias));
        show(info.messageNew, viewport);
        if (pickupScript) {
            BSSendMessage(EVENT_PICKUP_MESSAGE, pickupScript, nullptr, nullptr, this);
            BSObjectTriggerEvent(pickupScript, DUMP_EVENT_TAKEN, nullptr, nullptr, true);
        }
        MarkDumpObjectForDestruction(pickup);
        return;
    }

    // Any other item the player has no use for (a weapon it does not carry, the grenades of another
    // kind) is no health: it stays.
    if (crc != 0) {
        DebugMsg("player: pickup of item 0x%08X the player cannot carry is left\n", crc);
        return;
    }

    // 4. Health, up to the "HitPoints" of the player's trigger. A co-op player's trigger without
    // them shares up to the player's own maximum.
    BSObject* script = GetScriptObject();
    const TriggerObject* trigger = script ? script->m_pTriggerObject : nullptr;
    if (!trigger) return;
    const float health = GetHitpoints();
    const float most =
        coop && !trigger->HasField("HitPoints") ? static_cast<float>(GetMaxHealth()) : trigger->GetHitPoints();
    const float amount = static_cast<float>(info.amount);
    bool partnerGained = false;
    if (partner && (mode & MODE_COOP_SHARE_HEALTH) && health + amount > most) {
        const float partnerHealth = partner->GetHitpoints();
        if (partnerHealth < most) {
            if (close) {
                // Never more than the pickup holds, even for a player above its maximum.
                const float overflow = std::min(amount, health + amount - most);
                partner->m_bsgoPlayer.SetScriptFloat(BSGO_WORD_HEALTH, std::min(partnerHealth + overflow, most));
                partnerGained = true;
                show(kMessageHealthShared, partner->GetController());
            } else {
                show(kMessageHealthTooFar, partner->GetController());
            }
        }
    }
    const bool gained = health < most;
    if (gained) {
        const float healed = std::max(0.0f, std::min(health + amount, most));
        m_bsgoPlayer.SetScriptFloat(BSGO_WORD_HEALTH, healed);
        PlaySoundAlias(this, static_cast<unsigned>(info.soundAlias));
        show(info.messageNew, viewport);
    }
    if (!gained && !partnerGained) return;
    if (pickupScript) BSObjectTriggerEvent(pickupScript, DUMP_EVENT_TAKEN, nullptr, nullptr, true);
    MarkDumpObjectForDestruction(pickup);
}

// --- death ---------------------------------------------------------------------------------------

void CPlayerObject::StartDeathSequence() {
    // Once: a dying or dead player is frozen until a restart or a respawn.
    if (IsDying() || (m_stateFlags2 & PF2_FROZEN)) return;
    SetCollisionId(kDeadCollisionId);
    m_stateFlags2 |= PF2_FROZEN;

    if (CPlayerWeaponObject* weapon = m_pCurrentWeapon) {
        weapon->Shoot(WEAPON_SHOOT_IDLE, 0);
        weapon->m_bVisible = false;
        weapon->SetDrawDelay(1);
        if (CWeapon* held = weapon->m_pWeapon) {
            held->SetWeaponFlag(CWeapon::FLAG_MUZZLE_FLASH, false);
            held->m_shotTimer = 0.0f;
        }
    }

    m_deathTimer = DEATH_TICKS;
    m_stateFlags2 &= ~PF2_INPUT_ENABLED;
    BeginCrouch();
    DebugMsg("player %d: death sequence in level %d_%d\n", Index(), g_GameSettings.GetCurrentMission(),
             g_GameSettings.GetCurrentLevel());
    if (IsCoopPlay()) {
        // Only the dying player's view goes dark, unless this death ends the level.
        const CPlayerObject* partner = GetPartner();
        const bool all = partner && (partner->m_respawnTimer > 0.0f || partner->IsDead() || DeathEndsLevel(*partner));
        CFader::FadeOut(CFader::BLACK, DEATH_TICKS, all, Index());
    } else if (!g_bInMultiplayerMode) {
        CFader::FadeOut(CFader::BLACK, DEATH_TICKS);
    }

    m_deathHeading = m_heading;
    m_deathPitch = m_pitch;
    // The multiplayer view turns toward whoever fired the last counted hit, when it is known.
    m_deathTargetHeading = m_heading;
    m_deathTargetPitch = m_pitch;
    if (ISceneNode* firer = m_lastFirer.Get()) {
        CVector3 from, to;
        m_camera.GetPosition(from);
        if (from.LengthSquared() == 0.0f) from = m_tmLocalToWorld.GetPos() + m_cameraOffset;
        firer->GetPosition(to);
        CVector3 d = to - from;
        if (d.Normalize() > 0.0f) {
            float heading = 0.0f, pitch = 0.0f;
            AnglesOf(d, heading, pitch);
            // The short way round.
            m_deathTargetHeading = m_heading + std::remainder(heading - m_heading, 2.0f * kPi);
            m_deathTargetPitch = pitch;
        }
    }
}

void CPlayerObject::UpdateDeathSequence(float dt) {
    const float timer = m_deathTimer;
    const float k = 1.0f - timer / DEATH_TICKS;
    m_deathTimer -= dt;
    if (g_bInMultiplayerMode) {
        m_heading = m_deathHeading + (m_deathTargetHeading - m_deathHeading) * k;
        m_pitch = m_deathPitch + (m_deathTargetPitch - m_deathPitch) * k;
    } else {
        // The view sways from side to side and sinks.
        m_heading += std::cos(k * kSwayFrequency) * dt * kSwayRate;
        m_pitch -= std::cos(kPi / (k + 0.5f)) * kSinkRate / (2.0f * k + 1.0f) * dt;
    }
    if (m_deathTimer <= 0.0f) {
        m_deathTimer = 0.0f;
        if (IsCoopPlay() && g_GameSettings.GetCurrentLevel() != NO_REVIVAL_LEVEL)
            EndCoopDeathSequence();
        else
            TriggerScriptEvent(EVENT_DEATH_ENDED, nullptr, false);
    } else if (!g_bInMultiplayerMode && !g_bCoopMultiplayer) {
        SoundSetMasterVolume(static_cast<int>(timer / DEATH_TICKS * static_cast<float>(kFullVolume)));
    }
}
