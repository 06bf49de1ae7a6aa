// The first-person weapon: its record, its weapon, its placement in front of the eye, the muzzle
// flash and puff, spent cases and its animation states. Drawing is in playerweapon_draw.cpp.
#include "source/object/animobject.h"

#include "lib/system/mathfun.h"
#include "source/UserInterface/popupmessages.h"
#include "source/ai_script/objectcreation.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/psmanager.h"
#include "source/object/playerobject.h"
#include "source/object/thrownobject.h"
#include "source/scene/scene.h"
#include "source/system/crc.h"
#include "source/system/debugmsg.h"
#include "source/system/levelfile.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponfactory.h"

#include <cmath>
#include <new>

// HopperFits fills this pair on the first hopper request and ResetClassPartition clears it. The
// two must change together, because the skeleton pointer tells which skeleton the partition's
// joints belong to.
Norv::Character::Skeleton::Partition CPlayerWeaponObject::m_partitionT11Hopper;
const Norv::Character::SkeletonData* CPlayerWeaponObject::s_pHopperSkeleton = nullptr;

namespace player_weapon {

// Record fields of the weapon's own values.
constexpr int kFieldAimOverlay = 3;
constexpr int kFieldCrosshair = 4;
constexpr int kFieldNameKey = 6;
constexpr int kFieldAnimFolder = 7;
constexpr int kFieldMuzzleSmoke = 10;
// The offset, the angles and the scale each take three consecutive fields, of which the constant
// names the first: InitProperties reads the offset from 11, 12 and 13.
constexpr int kFieldOffset = 11;
constexpr int kFieldAngles = 14;
constexpr int kFieldScale = 17;
constexpr int kFieldFovScale = 21;
constexpr int kFieldAimType = 22;
constexpr int kFieldFlashScale = 23;
constexpr int kFieldHorizontalRecoil = 24;
constexpr int kFieldVerticalRecoil = 25;
constexpr int kFieldRecovery = 26;
constexpr int kFieldAimFov = 27;
constexpr int kFieldAimTurnScale = 28;
constexpr float kMultiplayerRecoilShare = 0.75f;

// Turns the ejection speeds from units per second into units per tick: 2.4 / 59.94 is about 0.04.
constexpr float kTicksPerSecond = 59.94f;
constexpr float kTwoPiRounded = 6.28f;

const char* const kHopperJoints[] = {"jo_Hop",    "jo_Strip1", "jo_Strip2", "jo_Strip3",
                                     "jo_Strip4", "jo_Strip5", "jo_Strip6"};

// A number field of the weapon's record; 0 when it is absent or holds text (whose values are the
// texts' addresses, not numbers).
bool WeaponRecordHasNumber(const LevelFileContentsStruct_* record, int field) {
    // The field is tested for null before IsString, so a record without the field gives false.
    const LevelFileFields_* f = TLT_GetField(record, field);
    return f && !f->IsString();
}

// A real field of the weapon's record; a value that is not finite counts as 0.
float WeaponRecordReal(const LevelFileContentsStruct_* record, int field) {
    if (!WeaponRecordHasNumber(record, field)) return 0.0f;
    const float v = TLT_GetFieldFloat(record, field, 0.0f);
    return std::isfinite(v) ? v : 0.0f;
}

int WeaponRecordInt(const LevelFileContentsStruct_* record, int field) {
    return WeaponRecordHasNumber(record, field) ? TLT_GetFieldInt(record, field) : 0;
}

// A text field, null when it is absent or empty.
const char* WeaponRecordText(const LevelFileContentsStruct_* record, int field) {
    // Empty text becomes null, so callers need a single test for "no name given".
    const char* text = TLT_GetFieldString(record, field);
    return text && *text ? text : nullptr;
}

// A skeleton joint's pose as a matrix (the identity for a joint the pose does not have).
CMatrix JointPose(const Norv::Character::Skeleton& skeleton, int joint) {
    CMatrix m;
    m.GetSlot(0);
    const Prism::Transform* transforms = skeleton.GetJointTransforms();
    // The sign is tested before the cast, since a joint of -1 would turn into a huge unsigned
    // index.
    if (!transforms || joint < 0 || static_cast<unsigned>(joint) >= skeleton.GetJointCount()) return m;
    // The sixteen values are copied row by row: i = 6 reads m[1][2].
    for (int i = 0; i < 16; ++i)
        m.m[i] = transforms[joint].m[i / 4][i % 4];
    return m;
}

// Turns a matrix about its own position.
void RotateInPlace(CMatrix& m, const CVector3& axis, float angle) {
    // The translation is taken out before the turn and put back after it, so the matrix stays
    // where it was whatever Rotate does to its position.
    const CVector3 position = m.GetPos();
    m.SetPos(CVector3(0.0f, 0.0f, 0.0f));
    m.Rotate(axis, angle);
    m.SetPos(position);
}

// The ejection speeds (units per second along right, forward and up) and the spin bound of a case.
struct ShellProfile {
    // Each pair is the low and high bound of a random draw, while spin is one bound used as -spin
    // to +spin. A negative right throws to the left and a negative forward throws back towards the
    // player.
    float right[2], forward[2], up[2], spin;
};
constexpr ShellProfile kHeavyShell = {{2.3f, 2.5f}, {-0.3f, -0.2f}, {1.7f, 1.9f}, 0.3f};
constexpr ShellProfile kPlainShell = {{1.2f, 1.5f}, {-0.3f, -0.2f}, {1.8f, 2.2f}, 0.5f};
constexpr ShellProfile kLeftShell = {{-1.3f, -1.1f}, {-1.2f, -0.8f}, {2.0f, 2.4f}, 0.3f};

} // namespace player_weapon

// --- set-up -------------------------------------------------------------------------------------------

CPlayerWeaponObject::~CPlayerWeaponObject() {
    // The sprites live in byte arrays inside this object, so their destructors have to be called
    // by hand. The Free methods do that and accept a null sprite.
    FreeAimOverlay();
    FreeCrosshair();
}

CSprite* CPlayerWeaponObject::BuildSprite(unsigned char* store, CSprite* current, const char* name) {
    // The old sprite has to be destroyed before the new one is constructed over the same bytes.
    // The caller must store the returned pointer even when it is null, since `current` is dead
    // from here on.
    if (current) current->~CSprite();
    if (!name) return nullptr;
    return new (store) CSprite(name, CSprite::LOAD_FROM_LEVEL);
}

void CPlayerWeaponObject::FreeAimOverlay() {
    if (m_pAimOverlay) m_pAimOverlay->~CSprite();
    // Clearing the pointer keeps a later free, or the destructor, from destroying the same sprite
    // twice.
    m_pAimOverlay = nullptr;
}

void CPlayerWeaponObject::FreeCrosshair() {
    if (m_pCrosshair) m_pCrosshair->~CSprite();
    m_pCrosshair = nullptr;
}

void CPlayerWeaponObject::InitProperties(const LevelFileContentsStruct_* resource) {
    using namespace player_weapon;
    m_pResource = resource;
    // Without a record the sprites, name and values keep what they had before; just m_pResource
    // changes.
    if (!resource) return;
    m_pAimOverlay = BuildSprite(m_aimOverlayStore, m_pAimOverlay, WeaponRecordText(resource, kFieldAimOverlay));
    m_pCrosshair = BuildSprite(m_crosshairStore, m_pCrosshair, WeaponRecordText(resource, kFieldCrosshair));

    // The localised name; a key without a text shows the key itself.
    if (const char* key = WeaponRecordText(resource, kFieldNameKey)) {
        const char* text = g_pPopUpMessageHandler
                                   ? g_pPopUpMessageHandler->m_userMessageTable.GetStringFromCRC(GetStringCRC(key))
                                   : nullptr;
        // The key is also the fallback when there is no message handler, because text is null in
        // that case too.
        if (!text) {
            DebugMsg(" ############### Warning: Weapon >%s< not localized!\n", key);
            text = key;
        }
        SetWeaponName(text);
    } else {
        SetWeaponName(nullptr);
    }
    SetAnimFolder(TLT_GetFieldString(resource, kFieldAnimFolder));

    m_muzzleSmoke = static_cast<u32>(WeaponRecordInt(resource, kFieldMuzzleSmoke));
    m_viewOffset.Set(WeaponRecordReal(resource, kFieldOffset), WeaponRecordReal(resource, kFieldOffset + 1),
                     WeaponRecordReal(resource, kFieldOffset + 2));
    for (int i = 0; i < 3; ++i)
        m_viewAngles[i] = WeaponRecordReal(resource, kFieldAngles + i);
    float scale[3];
    for (int i = 0; i < 3; ++i) {
        scale[i] = WeaponRecordReal(resource, kFieldScale + i);
        // A zero scale would flatten the model, and CreateEjectedShell divides by these values.
        if (scale[i] == 0.0f) scale[i] = 1.0f;
    }
    m_viewScale.Set(scale[0], scale[1], scale[2]);
    m_viewFovScale = WeaponRecordReal(resource, kFieldFovScale);
    if (!(m_viewFovScale > 0.0f)) m_viewFovScale = 1.0f;
    m_aimType = WeaponRecordInt(resource, kFieldAimType);
    m_flashScale = WeaponRecordReal(resource, kFieldFlashScale);
    m_horizontalRecoil = WeaponRecordReal(resource, kFieldHorizontalRecoil);
    m_verticalRecoil = WeaponRecordReal(resource, kFieldVerticalRecoil);
    m_recoilRecovery = WeaponRecordReal(resource, kFieldRecovery);
    if (m_recoilRecovery == 0.0f) m_recoilRecovery = 1.0f;
    // The share is applied after the default, so a record without a recovery value ends at 0.75 in
    // multiplayer and not at 1. A recoil of 2.0 becomes 1.5.
    if (g_bInMultiplayerMode) {
        m_horizontalRecoil *= kMultiplayerRecoilShare;
        m_verticalRecoil *= kMultiplayerRecoilShare;
        m_recoilRecovery *= kMultiplayerRecoilShare;
    }
    m_aimFov = WeaponRecordReal(resource, kFieldAimFov);
    m_aimTurnScale = WeaponRecordReal(resource, kFieldAimTurnScale);
}

void CPlayerWeaponObject::Init(u32 crc, int ammo, CPlayerObject* player) {
    m_pPlayer = player;
    m_weaponCrc = crc;
    m_tmLocalToWorld.GetSlot(0);
    m_bVisible = m_bSelectable = m_bAimMode = m_bEmitterFound = false;
    m_pWeapon = g_WeaponFactory.CreateWeapon(static_cast<int>(crc), player, ammo);
    // The object joins the scene only when it is in none yet, so a repeated Init does not add it
    // twice.
    if (!GetScene()) g_scene.Add(*this, nullptr);
    // The flash model is taken again by GetBulletEmitterMatrix when the weapon is next placed.
    m_pMuzzleFlash = nullptr;
    m_drawDelay = 0;
}

void CPlayerWeaponObject::Shutdown() {
    if (m_pWeapon) g_WeaponFactory.DestroyWeapon(m_pWeapon);
    // The pointer is cleared so that a second Shutdown does not destroy the weapon again. The
    // methods that pass calls on to the weapon test it and then do nothing.
    m_pWeapon = nullptr;
    if (CScene* scene = GetScene()) scene->Remove(*this);
}

int CPlayerWeaponObject::GetPlayerIndex() {
    return m_pPlayer ? m_pPlayer->m_playerIndex : 0;
}

// --- the weapon ---------------------------------------------------------------------------------------

void CPlayerWeaponObject::Shoot(EWeaponShootType type, int count) {
    if (m_pWeapon) m_pWeapon->Shoot(type, static_cast<float>(count), CWeapon::NO_FUSE);
}

void CPlayerWeaponObject::DoneReloading() {
    if (m_pWeapon) m_pWeapon->DoneReloading();
}

void CPlayerWeaponObject::AddAmo(int n) {
    if (m_pWeapon) m_pWeapon->AddAmo(n);
}

void CPlayerWeaponObject::SetAmmo(unsigned loaded, unsigned carried) {
    if (m_pWeapon) m_pWeapon->SetAmmo(loaded, carried);
}

bool CPlayerWeaponObject::IsSelectable() const {
    // Loaded and carried rounds count together: an empty magazine with 12 rounds carried is still
    // selectable. m_bSelectable is not consulted for this kind.
    if (WeaponKind() == KIND_SELECTABLE_BY_ROUNDS)
        return m_pWeapon && m_pWeapon->GetLoaded() + m_pWeapon->GetCarried() != 0;
    return m_bSelectable;
}

s32 CPlayerWeaponObject::WeaponKind() const {
    return m_pWeapon ? m_pWeapon->m_weaponKind : 0;
}

bool CPlayerWeaponObject::IsDrawEnabled() const {
    if (!m_bVisible) return false;
    // A model without a player cannot be hidden by one, so the visible flag alone decides.
    return !(m_pPlayer && (m_pPlayer->m_stateFlags2 & CPlayerObject::PF2_WEAPON_HIDDEN));
}

// --- animation states ---------------------------------------------------------------------------------

void CPlayerWeaponObject::ResetClassPartition() {
    // A fresh partition reports itself as not initialized, which makes the next HopperFits build
    // it again. A skeleton pointer left behind would be compared with the data of skeletons loaded
    // later.
    m_partitionT11Hopper = Norv::Character::Skeleton::Partition();
    s_pHopperSkeleton = nullptr;
}

bool CPlayerWeaponObject::HopperFits() {
    const Norv::Character::SkeletonData* data = m_skeleton.GetData();
    if (!data) return false;
    // The first model that gets here decides which skeleton the partition is built for. Later
    // models fit only if they share the same skeleton data, compared by address.
    if (!m_partitionT11Hopper.Initialized()) {
        m_partitionT11Hopper.Initialize(&m_skeleton, 1, true);
        for (const char* joint : player_weapon::kHopperJoints)
            m_partitionT11Hopper += joint;
        s_pHopperSkeleton = data;
    }
    return s_pHopperSkeleton == data;
}

int CPlayerWeaponObject::SetAnimationState(const char* name, int eventOnDone) {
    if (!IsDrawEnabled()) return 0;
    // A hopper state started earlier would otherwise stay enabled beside the new whole-model
    // state.
    if (m_partitionT11Hopper.Initialized()) m_pChoreographer->Disable(&m_partitionT11Hopper);
    return CAnimObject::SetAnimationState(name, eventOnDone);
}

int CPlayerWeaponObject::SetAnimationState(const char* name, Norv::Task* task) {
    if (!IsDrawEnabled()) return 0;
    if (m_partitionT11Hopper.Initialized()) m_pChoreographer->Disable(&m_partitionT11Hopper);
    return CAnimObject::SetAnimationState(name, task);
}

int CPlayerWeaponObject::SetAnimationState(const char* name, int eventOnDone, Partition partition) {
    if (!IsDrawEnabled()) return 0;
    // HopperFits is tested last because it may build the partition, which a whole-model request
    // does not need. The fallback goes through the two-argument version, so it also disables the
    // hopper partition.
    if (partition != PARTITION_HOPPER || !name || !HopperFits()) return SetAnimationState(name, eventOnDone);
    // The event is set before SetState is handed the task that carries it.
    m_stateDone.m_event = eventOnDone;
    m_pChoreographer->SetState(name, &m_stateDone, kStateBlend, &m_partitionT11Hopper);
    // Whole-model states disable the partition, so it has to be enabled again here. The 0 returned
    // below is therefore no sign of failure.
    m_pChoreographer->Enable(&m_partitionT11Hopper);
    return 0;
}

// --- the frame ----------------------------------------------------------------------------------------

void CPlayerWeaponObject::BeginUpdate(float ticks) {
    if (!m_bVisible) return;
    // The animation advances even while the player hides the weapon; placement, weapon update and
    // flash are skipped then.
    UpdateAnimation(ticks);
    if (!m_pPlayer || (m_pPlayer->m_stateFlags2 & CPlayerObject::PF2_WEAPON_HIDDEN)) return;
    // The order matters: this call sets the fire origin and direction that the weapon's update
    // works with, and the world matrix and fire joint that the muzzle flash needs after it.
    UpdateWeaponTransforms();
    if (m_pWeapon) m_pWeapon->Update(ticks, false);
    UpdateMuzzleFlash();
}

void CPlayerWeaponObject::UpdateWeaponTransforms() {
    if (!m_pPlayer) return;
    CMatrix body;
    m_pPlayer->GetTMLocalToWorld(body);
    CMatrix view;
    // In these products the left factor is applied first: the camera offset, then the player's
    // body.
    view.Multiply(m_pPlayer->m_tmCameraOffset, body);

    CMatrix local;
    local.GetSlot(0);
    CVector3 t = m_viewOffset;
    // The model sits one unit further along y, the forward axis, than its record says: an offset
    // of 0.2 gives 1.2. CreateEjectedShell adds the same 1.0, so the two must change together.
    t.y += 1.0f;
    if (g_bInMultiplayerMode && g_NumPlayers > 2) {
        t.x -= SMALL_VIEW_SHIFT_X;
        t.z -= SMALL_VIEW_SHIFT_Z;
    }
    local.SetPos(t);
    // The turns go about x, then y, then z. They do not commute, so another order would change the
    // pose of a weapon with more than one angle.
    player_weapon::RotateInPlace(local, CVector3(1.0f, 0.0f, 0.0f), -m_viewAngles[0]);
    player_weapon::RotateInPlace(local, CVector3(0.0f, 1.0f, 0.0f), -m_viewAngles[1]);
    player_weapon::RotateInPlace(local, CVector3(0.0f, 0.0f, 1.0f), -m_viewAngles[2]);
    const float scale[3] = {m_viewScale.x, m_viewScale.y, m_viewScale.z};
    // This scales the nine rotation entries by column, so scale.x multiplies entries 0, 4 and 8.
    // The translation is left alone and the offset stays unscaled.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            local.m[4 * row + column] *= scale[column];
    m_tmLocalToWorld.Multiply(local, view);

    m_bAimMode = m_pPlayer->IsInAimMode();
    // The call returns 1 whether or not the joint exists, so the flag tells that the lookup ran.
    // Test m_fireJoint for a negative value to learn that the joint is missing.
    m_bEmitterFound = GetBulletEmitterMatrix() != 0;

    // First-person bullets leave from the eye along the view, not from the model.
    if (m_pWeapon) {
        CVector3 origin, forward;
        m_pPlayer->m_camera.GetPosition(origin);
        m_pPlayer->m_camera.GetForward(forward);
        m_pWeapon->SetFireOrigin(origin);
        m_pWeapon->SetFireDirection(forward);
    }
}

int CPlayerWeaponObject::GetBulletEmitterMatrix() {
    m_fireJoint = m_skeleton.GetData() ? m_skeleton.FindJoint("jo_fire") : -1;
    m_pMuzzleFlash = g_pStaticObjectMuzzleFlashPlayer;
    m_bEmitterFound = true;
    return 1;
}

void CPlayerWeaponObject::UpdateMuzzleFlash() {
    if (!m_pWeapon || !m_pWeapon->GetMuzzleFlashStatus()) return;
    if (m_pPlayer && m_pPlayer->IsScoped()) return;
    // 6.28 is just under a full turn, so the flash can appear at practically any roll.
    m_flashRoll = MathFunRandomReal(0.0f, player_weapon::kTwoPiRounded);
    if (!m_pMuzzleFlash || m_fireJoint < 0) return;

    CMatrix m;
    // The factors apply in the order they are multiplied: the flash is scaled and rolled about its
    // own y axis at the origin, moved to the joint, scaled by the view scale, then put into the
    // world. Rolling after the joint pose would swing it around the model's origin instead. m is
    // both input and output, so Multiply has to allow that.
    m.BuildScale(m_flashScale);
    CMatrix roll;
    roll.BuildRotY(m_flashRoll);
    m.Multiply(m, roll);
    m.Multiply(m, player_weapon::JointPose(m_skeleton, m_fireJoint));
    CMatrix scale;
    scale.BuildScale(m_viewScale);
    m.Multiply(m, scale);
    m_flashMatrix.Multiply(m, m_tmLocalToWorld);

    const u32 puff = m_muzzleSmoke ? m_muzzleSmoke : GetStringCRC(kDefaultMuzzlePuff);
    // A puff is created on each call that gets this far, and it is placed once, at this call's
    // flash matrix.
    if (IParticleSystem* system = CPSManager::Create(puff, true)) system->SetTMLocalToWorld(m_flashMatrix);
}

void CPlayerWeaponObject::CreateEjectedShell(int kind) {
    using namespace player_weapon;
    // The joint is checked before a thrown object is requested, so a model without it takes none.
    const int joint = m_skeleton.GetData() ? m_skeleton.FindJoint("jo_shell") : -1;
    if (joint < 0 || !m_skeleton.GetJointTransforms() || static_cast<unsigned>(joint) >= m_skeleton.GetJointCount())
        return;
    CThrownObject* shell = CreateSpecialThrownObject(nullptr, kind, -1);
    if (!shell) return;
    shell->m_drawOwner = ptr32<CPlayerWeaponObject>(this).word();

    const CVector3 p = JointPose(m_skeleton, joint).GetPos();
    // Dividing by the view scale makes up for the scale in m_tmLocalToWorld, which TransformPoint
    // applies next. With p.x = 0.1, an offset of 0.2 and a scale of 2, local x is 0.15.
    const CVector3 local((p.x + m_viewOffset.x) / m_viewScale.x, (p.y + m_viewOffset.y + 1.0f) / m_viewScale.y,
                         (p.z + m_viewOffset.z) / m_viewScale.z);
    const CVector3 start = m_tmLocalToWorld.TransformPoint(local);

    // The weapon is tested before the shell kind, so the left-ejecting weapon keeps its own
    // profile even for a heavy shell.
    const ShellProfile& profile = m_weaponCrc == LEFT_EJECTION_WEAPON_CRC           ? kLeftShell
                                  : static_cast<u32>(kind) == HEAVY_SHELL_KIND ? kHeavyShell
                                                                                    : kPlainShell;
    const float right = MathFunRandomReal(profile.right[0], profile.right[1]);
    const float forward = MathFunRandomReal(profile.forward[0], profile.forward[1]);
    const float up = MathFunRandomReal(profile.up[0], profile.up[1]);
    float spin[3];
    for (float& s : spin)
        s = MathFunRandomReal(-profile.spin, profile.spin);

    // The model's axes without its scale.
    CMatrix axes = m_tmLocalToWorld;
    axes.SetPos(CVector3(0.0f, 0.0f, 0.0f));
    // With the view scale left in, a weapon drawn at scale 2 would throw its cases twice as fast.
    axes.Orthonormalize();
    const CVector3 velocity =
            (axes.GetRight() * right + axes.GetFront() * forward + axes.GetUp() * up) * (1.0f / kTicksPerSecond);

    shell->SetPosition(start);
    shell->SetCollisionId(static_cast<EClsnId>(-1));
    CVector3 playerVelocity(0.0f, 0.0f, 0.0f);
    if (m_pPlayer) playerVelocity = m_pPlayer->GetWorldLinearVelocity();
    // The case takes over half of the player's velocity, so it drifts along with a running player.
    shell->SetVelocity(velocity + playerVelocity * 0.5f);

    // The random angles tilt the starting pose. They are applied to axes only now, after the
    // velocity was taken from it, so they do not bend the throw.
    RotateInPlace(axes, CVector3(1.0f, 0.0f, 0.0f), -spin[0]);
    RotateInPlace(axes, CVector3(0.0f, 1.0f, 0.0f), -spin[1]);
    RotateInPlace(axes, CVector3(0.0f, 0.0f, 1.0f), -spin[2]);
    CQuaternion q;
    // Going through a normalized quaternion leaves a pure rotation, and the position is put back
    // afterwards.
    q.SetFromMatrix(axes);
    q.Normalize();
    CMatrix orientation;
    q.GetMatrix(orientation);
    orientation.SetPos(start);
    shell->SetTMLocalToWorld(orientation);
}

void SetMuzzleStatusForPlayer(bool on, int player) {
    (void)on; // every caller turns the flash on
    // The range is tested before the array is read.
    if (player < 0 || player >= MAX_LOOP_PLAYERS || !g_pPlayers[player]) return;
    if (CWeapon* weapon = g_pPlayers[player]->GetCurrentWeapon()) weapon->SetWeaponFlag(CWeapon::FLAG_MUZZLE_FLASH, true);
}
