// The weapon: set-up from its record and definition, ammunition, the per-frame step, the fall of a
// dropped weapon and the muzzle flash. Firing is in weapon_fire.cpp.
#include "source/weapons/weapon.h"

#include "lib/system/mathfun.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/proptree.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/gameloop.h"
#include "source/gfx/psmanager.h"
#include "source/object/objectfactory.h"
#include "source/object/worldobject.h"
#include "source/scene/scene.h"
#include "source/system/debugmsg.h"
#include "source/system/program.h"
#include "source/system/levelfile.h"
#include "source/system/tlt.h"
#include "source/volume/cdb_object.h"
#include "source/volume/collision.h"
#include "source/volume/fiber.h"
#include "source/weapons/weaponfactory.h"

#include <algorithm>
#include <cstdint>
#include <strings.h>

bool g_bEnableRealisticBulletMomentum = false;

namespace weapon_detail {

// Fields of a weapon's static-object definition (resource 20, keyed by field 1).
constexpr int DEF_FIELD_KEY = 1;
constexpr int DEF_FIELD_SCRIPT_CLASS = 2;
constexpr int DEF_FIELD_AI_BEHAVIOR = 3;
constexpr int DEF_FIELD_STATE = 4;
constexpr int DEF_FIELD_FLASH_SCALE = 5;
constexpr int DEF_FIELD_MUZZLE_PARTICLE = 6;

const LevelFileContentsStruct_* FindDefinition(int crc) {
    return TLT_FindNextResourceByTypeAndVal(TLT_RES_STATIC_OBJECT_DEF, DEF_FIELD_KEY, static_cast<u32>(crc), nullptr);
}

void* DataWord(int value) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<u32>(value)));
}

} // namespace weapon_detail

EClsnId WeaponBulletClsnId(int ownerId, bool projectile) {
    switch (ownerId) {
    case 1: return static_cast<EClsnId>(projectile ? 3 : 9);
    case 2:
    case 13:
    case 23: return static_cast<EClsnId>(projectile ? 4 : 10);
    case 5: return static_cast<EClsnId>(projectile ? 6 : 11);
    case 31:
    case 33:
    case 35:
    case 37:
    case 39:
    case 41:
    case 43:
        // The versus combatants' ids: the co-op program has none of them.
        return IsCoopProgram() ? CLSN_NONE : static_cast<EClsnId>(ownerId + 1);
    default: return CLSN_NONE;
    }
}

CWeapon::CWeapon() = default;

CWeapon::~CWeapon() = default;

// --- set-up --------------------------------------------------------------------------------------

void CWeapon::Init(int crc, WeaponProperties_struct* record, ISceneNode* owner, int ammo) {
    using namespace weapon_detail;
    CStaticObject::Init();
    if (!record) DebugMsg("no properties for weapon with crc: 0x%x \n", static_cast<unsigned>(crc));

    m_shootType = WEAPON_SHOOT_IDLE;
    m_weaponFlags &= ~(FLAG_FIRED | FLAG_FALLING | FLAG_INFINITE_AMMO | FLAG_FLASH_ANGLE_VALID | FLAG_MUZZLE_FLASH |
                 FLAG_BLIND_FIRE);
    m_flashDuration = FLASH_DURATION;
    m_shotTimer = 0.0f;
    m_flashTimer = 0.0f;
    m_speedScale = 1.0f;
    m_crc = crc;
    m_pOwner = owner;
    m_pProperties = record;
    m_weaponKind = record ? record->weaponKind : 0;
    m_pMesh = record ? record->mesh.get() : nullptr;

    m_carried = static_cast<s16>(std::clamp(ammo, 0, MaxCarried()));
    m_loaded = 0;
    DoneReloading();
    m_fireOrigin.Set(0.0f, 0.0f, 0.0f);

    const bool projectile = record && record->bulletTable != 0;
    m_bulletClsnId = WeaponBulletClsnId(owner ? static_cast<int>(owner->GetCollisionId()) : -1, projectile);

    ConfigMuzzleFlash();

    // The script-side game object refers to the weapon before a script can ask for it.
    m_scriptStub.Reset();
    m_scriptStub.SetSceneNode(this);

    m_scriptObject = nullptr;
    m_state.Reset();
    m_muzzleFlashScale = 0.0f;
    m_muzzleParticle = 0;
    if (const LevelFileContentsStruct_* def = FindDefinition(crc)) {
        const char* className = TLT_GetFieldString(def, DEF_FIELD_SCRIPT_CLASS);
        if (className && className[0]) {
            if (CreateBSObject(className, &m_scriptObject, &m_scriptStub, nullptr, nullptr) != BS_OBJECT_OK)
                m_scriptObject = nullptr;
            if (m_scriptObject)
                BSObjectTriggerEvent(m_scriptObject, BS_EVENT_START, owner ? owner->GetScriptObject() : nullptr,
                                     nullptr, true);
            m_pMesh = CStaticObjectFactory::GetStaticMesh(crc, -1);
            if (strcasecmp(className, "NullWeapon") == 0) SetDrawEnabled(false);
        }
        const char* stateName = TLT_GetFieldString(def, DEF_FIELD_STATE);
        if (stateName && stateName[0]) m_state = Norv::Character::State::Load(stateName);
        m_muzzleFlashScale = TLT_GetFieldFloat(def, DEF_FIELD_FLASH_SCALE, 0.0f);
        m_muzzleParticle = TLT_GetFieldValue(def, DEF_FIELD_MUZZLE_PARTICLE, 0, 0);
    }
}

void CWeapon::Shutdown() {
    if (m_scriptObject) DestroyBSObject(m_scriptObject);
    m_scriptObject = nullptr;
}

void CWeapon::ConfigMuzzleFlash() {
    m_pMuzzleFlash = g_pStaticObjectMuzzleFlashNPC;
}

void CWeapon::RegisterWithAI() {
    if (!m_scriptObject || !m_pOwner) return;
    const LevelFileContentsStruct_* def = weapon_detail::FindDefinition(m_crc);
    CAIObject* ai = m_pOwner->GetAIObject();
    if (!def || !ai) return;
    const int behaviorCrc = TLT_GetFieldInt(def, weapon_detail::DEF_FIELD_AI_BEHAVIOR, 0);
    if (CBehavior* behavior = ai->FindMatchingBehaviorByCRC(behaviorCrc)) behavior->SetWeaponScript(m_scriptObject);
}

IParticleSystem* CWeapon::CreateMuzzlePuff(int particleCrc, const CMatrix& m) {
    if (!(m_weaponFlags & FLAG_MUZZLE_PUFF)) return nullptr;
    IParticleSystem* system = CPSManager::Create(static_cast<unsigned>(particleCrc), true);
    if (system) system->SetTMLocalToWorld(m);
    return system;
}

// --- ammunition ----------------------------------------------------------------------------------

int CWeapon::MaxCarried() const {
    return m_pProperties ? std::max<int>(m_pProperties->maxRounds, 0) : 0;
}

void CWeapon::AddAmo(int n) {
    if (m_loaded + m_carried == 0) m_weaponFlags |= FLAG_RELOADING;
    const int most = MaxCarried();
    int carried = std::clamp(static_cast<int>(m_carried) + n, 0, most);
    if (m_weaponKind == KIND_KEEPS_ONE_FEWER && carried == most && most > 0) carried = most - 1;
    m_carried = static_cast<s16>(carried);
}

void CWeapon::SetAmmo(unsigned loaded, unsigned carried) {
    m_loaded = static_cast<s16>(std::min<unsigned>(loaded, 0x7FFFu));
    m_carried = static_cast<s16>(std::min<unsigned>(carried, static_cast<unsigned>(MaxCarried())));
}

void CWeapon::Empty() {
    m_loaded = 0;
    m_carried = 0;
}

void CWeapon::ReloadSingle() {
    const int clip = m_pProperties ? m_pProperties->clipSize : 0;
    if (m_loaded < clip && m_carried > 0) {
        ++m_loaded;
        --m_carried;
    }
}

void CWeapon::DoneReloading() {
    m_weaponFlags &= ~FLAG_RELOADING;
    const int clip = m_pProperties ? std::max<int>(m_pProperties->clipSize, 0) : 0;
    if (m_weaponFlags & FLAG_INFINITE_AMMO) {
        m_loaded = static_cast<s16>(clip);
        return;
    }
    const int total = m_loaded + m_carried;
    if (total < clip) {
        m_loaded = static_cast<s16>(total);
        m_carried = 0;
    } else {
        m_carried = static_cast<s16>(total - clip);
        m_loaded = static_cast<s16>(clip);
    }
}

// --- the frame -----------------------------------------------------------------------------------

void CWeapon::Shoot(EWeaponShootType type, float strength, float fuse) {
    m_shootType = type;
    m_strength = strength;
    if (fuse != NO_FUSE) m_fuseTime = fuse;
}

void CWeapon::RaiseOnOwner(unsigned short event, void* data, bool immediate) {
    if (m_pOwner) m_pOwner->TriggerScriptEvent(event, data, immediate);
}

void CWeapon::ClipEmptyEvent() {
    RaiseOnOwner(WEAPON_EVENT_CLIP_EMPTY, weapon_detail::DataWord(m_carried), false);
}

void CWeapon::Update(float ticks, bool silent) {
    m_weaponFlags &= ~FLAG_FIRED;
    if (g_cheats.IsOn(CHEAT_UNLIMITED_AMMO) && m_carried == 0) m_carried = 1;

    const bool reloading = (m_weaponFlags & FLAG_RELOADING) != 0;
    switch (m_shootType) {
    case WEAPON_SHOOT_HOLD:
        // The timer counts down first and a shot that falls due in this frame leaves now, so the
        // cadence follows the fire interval exactly whatever the frame length.
        if (m_shotTimer > 0.0f) m_shotTimer -= ticks;
        if (m_shotTimer <= 0.0f && !silent && !reloading) {
            if (m_loaded > 0) {
                FireBullet();
            } else {
                ClipEmptyEvent();
                m_weaponFlags |= FLAG_RELOADING;
            }
        }
        if (m_shotTimer <= 0.0f && !silent) RaiseOnOwner(WEAPON_EVENT_READY, nullptr, true);
        break;
    case WEAPON_SHOOT_IDLE:
        if (m_shotTimer > 0.0f) {
            m_shotTimer -= ticks;
            if (m_shotTimer <= 0.0f && !silent) RaiseOnOwner(WEAPON_EVENT_READY, nullptr, true);
        }
        if (m_loaded == 0 && !reloading && !silent) {
            ClipEmptyEvent();
            m_weaponFlags |= FLAG_RELOADING;
        }
        break;
    case WEAPON_SHOOT_SINGLE:
        m_shootType = WEAPON_SHOOT_IDLE;
        if (!silent) {
            FireBullet();
            if (m_loaded == 0) {
                StartReloading();
                DoneReloading();
            }
        }
        break;
    case WEAPON_SHOOT_SELF_REFILL:
        m_shootType = WEAPON_SHOOT_IDLE;
        if (!silent) {
            FireBullet();
            if (m_loaded == 0) {
                ClipEmptyEvent();
                AddAmo(m_pProperties ? m_pProperties->clipSize : 0);
                DoneReloading();
            }
        }
        break;
    }

    if (m_weaponFlags & FLAG_FALLING) UpdateFall(ticks);
    if (m_weaponFlags & FLAG_MUZZLE_FLASH) UpdateMuzzleFlash(ticks);
}

void CWeapon::Drop(const CVector3& velocity) {
    m_velocity = velocity;
    m_weaponFlags |= FLAG_FALLING;
}

void CWeapon::UpdateFall(float ticks) {
    const CVector3 position = m_matrix.GetPos();
    ISceneNode* world = GetScene() ? GetScene()->GetWorld() : g_scene.GetWorld();
    IVolume* volume = world ? world->GetWorldBoundingVolume(VOLUME_TYPE_0) : nullptr;
    CCollision probe;
    probe.SetNodes(this, world);
    const CVolFiber fiber(CVector3(position.x, position.y, position.z + FALL_PROBE_ABOVE),
                          CVector3(position.x, position.y, position.z - FALL_PROBE_BELOW));
    bool contact = false;
    if (volume) {
        const s32 passThru = g_bDisablePassThru;
        CCDBObject::DisablePassThru(true);
        contact = fiber.TestCollision(*volume, probe, true) == CLSN_STATE_CONTACT;
        g_bDisablePassThru = passThru;
    }
    if (!contact) {
        SetPosition(CVector3(position.x + m_velocity.x * ticks, position.y + m_velocity.y * ticks,
                             position.z + m_velocity.z * ticks));
        m_velocity.z += ticks * GRAVITY;
        return;
    }
    const float f = std::clamp(probe.GetFraction(), 0.0f, 1.0f);
    const CVector3 rest(position.x + m_velocity.x * ticks, position.y + m_velocity.y * ticks,
                        position.z + REST_HEIGHT - f);
    m_velocity.z = 0.0f;
    m_weaponFlags &= ~FLAG_FALLING;

    // Lies on its side: the right axis along the floor's normal (facing up, toward the probe's start).
    const SClsnContact* first = probe.GetContacts();
    CVector3 normal = first ? first->m_normal : CVector3(0.0f, 0.0f, 1.0f);
    if (normal.z < 0.0f) normal = CVector3(-normal.x, -normal.y, -normal.z);
    CVector3 up = normal.Cross(m_matrix.GetFront());
    if (normal.Normalize() > 0.0f && up.Normalize() > 1e-6f) {
        CVector3 front = up.Cross(normal);
        front.Normalize();
        SetBasis(normal, front, up);
    }
    // A normal along the weapon's front gives no frame: the weapon keeps its orientation.
    SetPosition(rest);
}

void CWeapon::UpdateMuzzleFlash(float ticks) {
    m_flashAngle = MathFunRandomReal(0.0f, 4.0f * 3.14159265f);
    m_weaponFlags |= FLAG_FLASH_ANGLE_VALID;
    if (m_weaponFlags & FLAG_FIRED) return;
    m_flashTimer += ticks;
    if (m_flashTimer > m_flashDuration) {
        m_weaponFlags &= ~(FLAG_MUZZLE_FLASH | FLAG_FLASH_ANGLE_VALID);
        m_flashTimer = 0.0f;
    }
}

void CWeapon::BeginUpdate(float ticks) {
    if (m_weaponFlags & FLAG_FALLING) ForceUpdateProximityTriggerStatus(&m_scriptStub, true);
    CStaticObject::BeginUpdate(ticks);
}

void CWeapon::Draw(CDrawContext& context) {
    if (!m_pMesh) return;
    if (m_pOwner && m_pOwner->AsPlayerObject()) return;
    CStaticObject::Draw(context);
}

// --- questions -----------------------------------------------------------------------------------

CSprite* CWeapon::GetBulletSprite() const {
    if (!m_pProperties) return nullptr;
    return g_BulletFactory.GetBulletSprite(m_pProperties->bulletTable != 0, m_pProperties->bulletType);
}

float CWeapon::GetBulletSpeed() const {
    if (!m_pProperties) return 0.0f;
    return g_BulletFactory.GetBulletWeight(m_pProperties->bulletTable != 0, m_pProperties->bulletType) *
           m_pProperties->bulletSpeed;
}

int CWeapon::GetWeaponSoundType() const {
    return m_pProperties ? m_pProperties->gunshotSound : 0;
}
