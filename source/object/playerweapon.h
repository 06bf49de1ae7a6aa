#pragma once
// The first-person weapon: the model of a weapon held in front of a human player's camera (the view
// model). It owns the player's `CWeapon`, its placement and scale in front of the eye, its aim and
// recoil values, its two heads-up sprites (aim overlay and cross-hair) and its localised name.
//
// Life cycle. The animated-object factory builds one in its player-weapon pool (class 2) and reads
// the weapon's own fields of its level record (type 33) with `InitProperties`; the player then
// calls `Init(crc, ammo, player)`, which makes the `CWeapon` and adds the object to the game's
// scene. `Shutdown` destroys the weapon and takes the object out of its scene; `Destroy` hands it
// back to the factory. The player's ring (playerweapons.cpp) sets the visible flag (the weapon in
// hand), the selectable flag and the draw delay.
//
// Every frame, while it is the weapon in hand, `BeginUpdate` plays its animation and, unless the
// player hides the weapon, places it from the player's view, updates the weapon (bullets leave from
// the camera, not from the model) and shows the muzzle flash and its puff of smoke when the weapon
// fires. It never moves by itself: `AttemptUpdate` and `CommitUpdate` do nothing.
//
// Drawing. Only in its own player's view (the draw context's camera is the player's) a command in
// render bin 11 draws it last: the depth buffer is cleared and the model and its flash are drawn
// through a draw context of its own with a wider projection (`DrawWeapon`). A model without the
// joint "jo_fire" shows no flash and no puff; without "jo_shell" it throws no shells.
//
// Main thread only.

#include "lib/system/vmath.h"
#include "source/object/animobject.h" // the base class (it includes this header after itself)
#include "source/Character/skeleton.h"
#include "source/gfx/sprite.h"

#include <string>

class CDrawContext;
class CPlayerObject;
class CStaticObject;
class CWeapon;
enum EWeaponShootType : s32;
struct LevelFileContentsStruct_;

class CPlayerWeaponObject : public CAnimObject {
public:
    // Where `SetAnimationState` plays: the whole model, or the magazine and strip joints only.
    enum Partition : int { PARTITION_WHOLE = 0, PARTITION_HOPPER = 1 };

    // The weapon kind whose rounds decide its selection (see `IsSelectable`).
    static constexpr s32 KIND_SELECTABLE_BY_ROUNDS = 7;
    // The weapon whose flash is never drawn over the model.
    static constexpr u32 NO_FLASH_WEAPON_CRC = 0xAFAA5CF9u;
    // The weapon that throws its cases to the left (ejection profile C).
    static constexpr u32 LEFT_EJECTION_WEAPON_CRC = 0x52DF0B5Fu;
    // The shell kind thrown hard to the right (ejection profile A); other kinds use profile B.
    static constexpr u32 HEAVY_SHELL_KIND = 0x57756861u;
    // With three or four players the model sits this much further left and lower.
    static constexpr float SMALL_VIEW_SHIFT_X = 0.008f;
    static constexpr float SMALL_VIEW_SHIFT_Z = 0.06f;
    // The puff of smoke of a record that names none.
    static constexpr const char* kDefaultMuzzlePuff = "muzzle_puff";

    CPlayerWeaponObject() = default;
    // Deletes the aim-overlay and cross-hair sprites.
    ~CPlayerWeaponObject() override;

    // --- class tree ---
    void Init() override { CAnimObject::Init(); }
    // Destroys the weapon through the weapon factory and leaves the scene.
    void Shutdown() override;
    void BeginUpdate(float ticks) override;
    void AttemptUpdate(float ticks) override { (void)ticks; }
    void CommitUpdate() override {}
    void Draw(CDrawContext& context) override;
    // The weapon in hand while its player does not hide the weapon.
    bool IsDrawEnabled() const override;
    CPlayerWeaponObject* AsPlayerWeaponObject() override { return this; }
    const CPlayerWeaponObject* AsPlayerWeaponObject() const override { return this; }
    // The owning player's index (0 without an owner).
    int GetPlayerIndex() override;
    // Only while drawn: the hopper partition is put aside and the state asked of the whole model;
    // otherwise 0 and nothing changes.
    int SetAnimationState(const char* name, int eventOnDone) override;
    int SetAnimationState(const char* name, Norv::Task* task) override;
    // Only while drawn (else 0 without change): the state on the hopper partition (built on first
    // use) or on the whole model, blended in over 0.25 s, raising `eventOnDone` when it ends.
    int SetAnimationState(const char* name, int eventOnDone, Partition partition);

    // --- set-up ---
    // Reads the weapon's own fields of its level record (type 33): the sprites (3, 4), the name key
    // (6) and animation folder (7), the muzzle smoke (10), placement (11-16), scale (17-19), the
    // view's field-of-view scale (21), aim type (22), flash scale (23), recoil (24-26), aim field of
    // view (27) and turn scale (28). Defaults: scale 0 and a field-of-view scale not above 0 give 1,
    // recovery 0 gives 1; recoil and recovery are a quarter lower in multiplayer. Values that are
    // not finite count as 0.
    void InitProperties(const LevelFileContentsStruct_* resource);
    // Holds the player's weapon of `crc` (from the weapon factory, `ammo` rounds), shown by nobody
    // until the player makes it current; joins the game's scene.
    void Init(u32 crc, int ammo, CPlayerObject* player);

    // --- the weapon ---
    // The weapon's trigger: `count` as the strength, no fuse.
    void Shoot(EWeaponShootType type, int count);
    void DoneReloading();
    void AddAmo(int n);
    void SetAmmo(unsigned loaded, unsigned carried);
    // Kind 7 weapons are selectable while they hold rounds; others by their selectable flag.
    bool IsSelectable() const;
    // The weapon record's kind (0 without a weapon): the ring's order.
    s32 WeaponKind() const;

    void SetDrawDelay(int frames) { m_drawDelay = frames; }
    void SetAnimFolder(const char* folder) { m_animFolder = folder ? folder : ""; }
    void SetWeaponName(const char* name) { m_weaponName = name ? name : ""; }
    const std::string& GetWeaponName() const { return m_weaponName; }
    CSprite* GetAimOverlay() const { return m_pAimOverlay; }
    CSprite* GetCrosshair() const { return m_pCrosshair; }
    void FreeAimOverlay();
    void FreeCrosshair();

    // --- placement and effects ---
    // World = the placement in front of the eye x the player's view x the player's matrix; copies
    // the player's aim mode, finds the emitter joint and aims the weapon from the camera.
    void UpdateWeaponTransforms();
    // While the weapon's flash is on and the player is not scoped: a random roll, the flash matrix
    // at the emitter joint and a puff of smoke there.
    void UpdateMuzzleFlash();
    // Finds "jo_fire" and takes the player's shared muzzle flash; answers 1.
    int GetBulletEmitterMatrix();
    // Throws a spent case of thrown-object kind `kind` from "jo_shell" (nothing without the joint
    // or a free thrown object).
    void CreateEjectedShell(int kind);

    // The render-bin command: the model and its flash over the scene (data[0]: the object).
    static void DrawWeapon(CDrawContext& context, u32* data);
    // Forgets the class's hopper partition (the level's skeletons go at its end).
    static void ResetClassPartition();

    // --- members ---
    CPlayerObject* m_pPlayer = nullptr;
    CWeapon* m_pWeapon = nullptr; // the weapon this model holds
    u32 m_weaponCrc = 0;
    const LevelFileContentsStruct_* m_pResource = nullptr;
    CSprite* m_pAimOverlay = nullptr; // in m_aimOverlayStore, or null
    CSprite* m_pCrosshair = nullptr;  // in m_crosshairStore, or null
    CStaticObject* m_pMuzzleFlash = nullptr; // the player's shared flash, once the emitter is looked up
    CMatrix m_flashMatrix;
    float m_flashRoll = 0.0f;
    int m_fireJoint = -1;
    // The player's ring of weapons, ordered by kind: circular links.
    CPlayerWeaponObject* m_pPrevWeapon = nullptr;
    CPlayerWeaponObject* m_pNextWeapon = nullptr;
    // Placement in front of the camera (offset, pitch/roll/yaw in radians, scale per axis).
    CVector3 m_viewOffset{0.0f, 0.0f, 0.0f};
    float m_viewAngles[3] = {0.0f, 0.0f, 0.0f};
    CVector3 m_viewScale{1.0f, 1.0f, 1.0f};
    float m_viewFovScale = 1.0f;
    float m_flashScale = 0.0f;
    u32 m_muzzleSmoke = 0; // particle CRC; 0 for the default puff
    // Aim and recoil of the weapon's record (0 no aiming, 2 aiming with a field of view, 3 scope).
    int m_aimType = 0;
    float m_aimFov = 0.0f;
    float m_aimTurnScale = 1.0f;
    float m_verticalRecoil = 0.0f;
    float m_horizontalRecoil = 0.0f;
    float m_recoilRecovery = 1.0f;
    int m_drawDelay = 0; // frames to wait before drawing
    std::string m_weaponName;
    std::string m_animFolder;
    bool m_bVisible = false;      // the one in hand
    bool m_bSelectable = false;   // enabled for selection
    bool m_bAimMode = false;      // the player's aim mode, copied each frame
    bool m_bEmitterFound = false; // "jo_fire" was looked up
    // The heads-up display shows the weapon's name while this is set. No game rule or script
    // built-in clears it, so every weapon's name is shown.
    bool m_bShowName = true;

    // The magazine and strip joints ("jo_Hop", "jo_Strip1" to "jo_Strip6"), shared by the class and
    // built from the first skeleton that asks; a model of another skeleton plays its hopper states
    // on the whole model.
    static Norv::Character::Skeleton::Partition m_partitionT11Hopper;
    static const Norv::Character::SkeletonData* s_pHopperSkeleton;

private:
    // Replaces one of the sprites with the sprite of `name` built in `store` (none for no name).
    static CSprite* BuildSprite(unsigned char* store, CSprite* current, const char* name);
    bool HopperFits();

    alignas(CSprite) unsigned char m_aimOverlayStore[sizeof(CSprite)];
    alignas(CSprite) unsigned char m_crosshairStore[sizeof(CSprite)];
};

// Sets the muzzle-flash flag of player `player`'s weapon in hand (the first argument is not read);
// nothing without such a player or weapon.
void SetMuzzleStatusForPlayer(bool on, int player);
