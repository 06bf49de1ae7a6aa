#pragma once
// Animated objects: characters with a skeleton, a body mesh and hit-location boxes, built in place
// in the animated-object factory's pools (objectfactory.h): plain animated objects, soldiers,
// animated players, bots (in the bot manager's storage) and the first-person weapon. This holds the
// class tree's share: type queries, the script object and how events reach it, the choreography
// client answers, the two-step destruction and what the factory binds; the behaviour of each class
// is filled in by its own files.
//
// Events. The scene-node `TriggerScriptEvent(int, void*, bool)` delivers to the script object with
// the id cut to 16 bits; without a script object nothing happens.
//
// Destruction. `MarkForDestruction` queues the object, tells its observers and takes it out of its
// scene; `Destroy`, from the destructor queue, hands it to the animated-object factory
// (`ReleaseObject`: `Shutdown`, then the destructor in place).
//
// As a choreography client an animated object keeps the position and heading it is given, ignores
// root motion and animation callbacks and answers 0 for named values and scripts; a soldier answers
// its named values and runs scripts through the Lua bindings. Main thread.

#include "source/Character/choreographerclient.h"
#include "source/Character/collisiondata.h"
#include "source/Character/mesh.h"
#include "source/Character/skeleton.h"
#include "source/object/gameobject.h"
#include "source/scene/scenenode.h"

#include <string>
#include <utility>
#include <vector>

class CScreen;
class CAIObject;
class CAIDoodad;
class BSObject;
class CWeapon;
class CStaticMesh;
class CStaticObject;
class IVolume;
struct LevelFileContentsStruct_;
namespace Norv {
class Task;
}

// The classes of the animated-object factory (`CAnimObjectFactory::AllocateObject`).
enum EObjectClass : int {
    OBJECT_CLASS_ANIM = 0,
    OBJECT_CLASS_SOLDIER = 1,
    OBJECT_CLASS_PLAYER_WEAPON = 2,
    OBJECT_CLASS_ANIMATED_PLAYER = 3,
    OBJECT_CLASS_BOT = 4,
};

// Callbacks of the animation an object plays.
enum EAnimCallback : int;

class CAnimObject : public IMovingSceneNode, public IGameObject, public Norv::Character::ChoreographerClient {
public:
    static void InitClass(CScreen* screen) { s_pScreen = screen; }
    static CScreen* s_pScreen;

    CAnimObject() = default;
    // Gives the collision spheres back to the sphere pool.
    ~CAnimObject() override;

    // Class tree operations, in order.
    virtual void Init() {}
    virtual void Shutdown() { ++m_shutdowns; }
    virtual void CleanUp() {}
    virtual void SetAnimationState(const char* state, int flags) { (void)state, (void)flags; }
    virtual void SetAnimationState(const char* state, Norv::Task* task) { (void)state, (void)task; }
    virtual void UpdateAnimation(float ticks) { (void)ticks; }
    virtual void SetMoveTarget(const CVector3& target) { (void)target; }
    virtual void SetScript(BSObject* script) { m_pScriptObject = script; }
    virtual void UpdateLocalBoundingVolume(EVolumeType type, const CVector3& min, const CVector3& max) {
        (void)type, (void)min, (void)max;
    }
    virtual bool LineAlmostCollided(CBullet* bullet) const { return (void)bullet, false; }
    virtual void GetTMLocalToWorld(Prism::Transform& out) const { (void)out; }
    virtual bool AttachObject(CStaticObject* object, char* point, int flags) {
        return (void)object, (void)point, (void)flags, false;
    }
    virtual bool DetachObject(char* point) { return (void)point, false; }
    virtual bool GetAttachPointMatrix(char* point, CMatrix* out) { return (void)point, (void)out, false; }
    virtual void OnSwordDraw() {}
    virtual void OnSwordSheath() {}
    virtual void AttachFloatingBone() {}
    virtual void DetachFloatingBone() {}
    virtual void SetAnimCallback(EAnimCallback callback) { (void)callback; }
    virtual float FadeValue() const { return 1.0f; }
    virtual void FadeOut(float seconds) { (void)seconds; }
    virtual void FadeIn(float seconds) { (void)seconds; }

    // Scene-node and destruction operations.
    using IMovingSceneNode::GetPosition;
    using IMovingSceneNode::SetPosition;
    using ISceneNode::GetTMLocalToWorld;
    CAnimObject* AsAnimObject() override { return this; }
    const CAnimObject* AsAnimObject() const override { return this; }
    void GetPosition(CVector3& out) const override { out = m_position; }
    BSObject* GetScriptObject() const override { return m_pScriptObject; }
    EClsnId GetCollisionId() const override { return m_collisionId; }
    void SetCollisionId(EClsnId id) override { m_collisionId = id; }
    IVolume* GetLocalBoundingVolume(EVolumeType type) const override {
        return type == VOLUME_TYPE_0 ? m_pLocalVolume : nullptr;
    }
    IVolume* GetWorldBoundingVolume(EVolumeType type) const override {
        return type == VOLUME_TYPE_0 ? m_pWorldVolume : nullptr;
    }
    void TriggerScriptEvent(int event, void* data, bool immediate) override;
    void MarkForDestruction(int frames) override;
    void Destroy() override;

    // The choreography client.
    void MoveTo(const COORD3&, float) override {}
    Norv::Character::Skeleton* GetSkeleton() override { return m_skeleton.GetData() ? &m_skeleton : nullptr; }
    COORD3 GetPosition() override { return {m_position.x, m_position.y, m_position.z}; }
    float GetRotation() override { return m_heading; }
    void SetPosition(const COORD3& position) override { m_position.Set(position.x, position.y, position.z); }
    void SetRotation(const float& heading) override { m_heading = heading; }
    void StartAnimCallback(const float&) override {}
    void UpdateAnimCallback(const float&) override {}
    float GetValue(const char*) override { return 0.0f; }
    int EvaluateScript(const char*, unsigned int, const char*) override { return 0; }
    void OnCycleEnd() override {}

    // What the factory binds: the body mesh, the hit-location boxes.
    void BindMesh(const Norv::Resource::Pointer<Norv::Character::Mesh>& mesh) { m_bodyMesh = mesh; }
    void BindLocationCollision(Norv::Character::CollisionData* data) { m_pLocationCollision = data; }
    Norv::Character::Skeleton& GetSkeletonObject() { return m_skeleton; }

    // Starts the hurtling reaction (counted here).
    void BeginHurtling() { ++m_hurtlingStarts; }

    CVector3 m_position;
    float m_heading = 0.0f;  // radians about z
    STypedLinks m_animLinks; // the scene's animated-object list
    BSObject* m_pScriptObject = nullptr;
    EClsnId m_collisionId = CLSN_NONE;
    IVolume* m_pLocalVolume = nullptr; // type 0; from the sphere pool (owned)
    IVolume* m_pWorldVolume = nullptr; // type 0; from the sphere pool (owned)
    float m_scale = 1.0f;
    s32 m_alwaysVisible = 0;
    Norv::Character::Skeleton m_skeleton;
    Norv::Resource::Pointer<Norv::Character::Mesh> m_bodyMesh;
    Norv::Character::CollisionData* m_pLocationCollision = nullptr; // shared, owned by the definition
    int m_hurtlingStarts = 0;
    int m_shutdowns = 0;
};

class CSoldierObject : public CAnimObject {
public:
    // Also gives the Lua bindings their way to the soldiers (LUASetSoldierLinks).
    static void InitClass();
    static bool s_bClassReady;

    // Class tree operations, in order.
    using CAnimObject::AttachObject;
    virtual bool AttachObject(int objectCrc, char* point, int flags) {
        return (void)objectCrc, (void)point, (void)flags, false;
    }
    virtual bool GetAimTarget(CVector3& out) const { return (void)out, false; }
    virtual void EnableAimModifier(bool on) { (void)on; }

    CSoldierObject* AsSoldierObject() override { return this; }
    const CSoldierObject* AsSoldierObject() const override { return this; }
    CAIDoodad* GetAIDoodad() override { return m_pAIDoodad; }
    const CAIDoodad* GetAIDoodad() const override { return m_pAIDoodad; }
    CAIObject* GetAIObject() override { return m_pAIObject; }

    // The current weapon's type, -1 without a weapon.
    int GetCurrentWeaponType() const { return m_currentWeaponType; }
    // The weapon in the current slot, or null.
    CWeapon* GetCurrentWeapon() const { return m_pCurrentWeapon; }
    // The value set for `name` (exact match), else 0.
    float GetValue(const char* name) override;
    // Runs the chunk through the Lua bindings with this soldier as the current object.
    int EvaluateScript(const char* chunk, unsigned int length, const char* name) override;

    // What the factory binds: the head mesh, the helmet at an attach point and its offset.
    void BindHeadMesh(const Norv::Resource::Pointer<Norv::Character::Mesh>& mesh) { m_headMesh = mesh; }
    void AttachMesh(CStaticMesh* mesh, const char* point) {
        m_pHelmetMesh = mesh;
        m_helmetPoint = point ? point : "";
    }
    void SetHelmetOffset(const CVector3& offset) { m_helmetOffset = offset; }

    int m_currentWeaponType = -1;
    CWeapon* m_pCurrentWeapon = nullptr; // the weapon in hand, or null
    CAIDoodad* m_pAIDoodad = nullptr;
    CAIObject* m_pAIObject = nullptr;
    std::vector<std::pair<std::string, float>> m_values;
    Norv::Resource::Pointer<Norv::Character::Mesh> m_headMesh;
    CStaticMesh* m_pHelmetMesh = nullptr; // the definition's, not owned
    std::string m_helmetPoint;
    CVector3 m_helmetOffset;
    float m_helmetDamageScale = 1.0f; // damage scale of a hit the helmet takes
    s32 m_helmetLossChance = 0;       // percent chance a head hit knocks the helmet off
    bool m_bField19Flag = false;
};

// The player's body seen by others (and in the mirror of the third-person views).
class CAnimatedPlayer : public CSoldierObject {
public:
    virtual void InitAI() {}
    CAnimatedPlayer* AsAnimatedPlayerObject() override { return this; }
    const CAnimatedPlayer* AsAnimatedPlayerObject() const override { return this; }
};

// A multiplayer bot's body, in the bot manager's storage.
class CBotObject : public CSoldierObject {
public:
    CBotObject* AsBotObject() override { return this; }
    const CBotObject* AsBotObject() const override { return this; }
};

// The first-person weapon model.
class CPlayerWeaponObject : public CAnimObject {
public:
    CPlayerWeaponObject* AsPlayerWeaponObject() override { return this; }
    const CPlayerWeaponObject* AsPlayerWeaponObject() const override { return this; }
    // Reads the weapon's own fields of its resource.
    void InitProperties(const LevelFileContentsStruct_* resource) { m_pResource = resource; }

    const LevelFileContentsStruct_* m_pResource = nullptr;
};
