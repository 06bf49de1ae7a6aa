#pragma once
// Thrown objects: ejected cartridge cases and shells, knocked-off helmets and other debris made
// from object definitions of the thrown kind (level resource type 24). A thrown object falls under
// gravity, bounces off what it hits with the restitution and friction of its definition, tumbles
// while it moves fast, chooses one landing sound when it first lands on level geometry, is pushed by
// projectile bullets and removes itself when its lifetime runs out.
//
// It lives in one of the two thrown-object pools of the static-object factory (field 18 of the
// definition chooses): the recycled pool, once 80 % used, asks its oldest object to go
// (`IGO_Recycle`). The creator (shell ejection, helmet loss, `CreateSpecialThrownObject`) hands over
// the definition, calls `Init`, sets the collision id, the velocity (`SetVelocity`) and the tumble,
// and adds it to the scene. `Destroy` goes through `DeleteSpecialThrownObject`, which cleans up (the
// two spheres go back to their pool) and returns the object to the factory.
//
// Definition fields read: 15 friction, 16 restitution, 17 the speed above which it tumbles, 20
// lifetime in ticks (an int; 0 removes it at its first commit), 21 the push a projectile gives.
//
// Materials (`m_material`, set by the creator after `Init`): 0 plain debris, 1 a helmet that stops
// bullets (it sounds when struck and when landing), 2 a helmet that does not. Debris chooses a
// landing sound but never plays it; a helmet keeps its full speed when it strikes something in
// the air.
//
// Without a sphere (the volume pool empty) the object has no volumes, no speed cap and tumbles as
// if its radius were 1. Scripted translate, rotate and scale requests do not apply. Main thread.

#include "source/ai_script/bsgameobject.h"
#include "source/object/staticobject.h"

struct LevelFileContentsStruct_;

class CThrownObject : public CStaticObject {
public:
    static constexpr u32 FLAG_GRAVITY = 1u << 31;
    static constexpr u32 FLAG_GROUNDED = 1u << 30;
    static constexpr u32 FLAG_HIT = 1u << 29;
    static constexpr u32 FLAG_MARKED = 1u << 26;

    static constexpr float GRAVITY = -0.002727675484493375f; // units per tick per tick
    static constexpr float GROUNDED_NORMAL_Z = 0.7f;
    static constexpr float RESTING_SQUARED = 0.0001f;
    static constexpr int NO_SURFACE_SOUND = 40;
    static constexpr int SOUND_PLAYED = -1;

    enum EMaterial : s32 { MATERIAL_DEBRIS = 0, MATERIAL_HELMET_STOPS_BULLETS = 1, MATERIAL_HELMET = 2 };
    // Definition fields.
    enum EField : int {
        FIELD_FRICTION = 15,
        FIELD_RESTITUTION = 16,
        FIELD_TUMBLE_SPEED = 17,
        FIELD_LIFETIME = 20,
        FIELD_BULLET_PUSH = 21,
    };

    CThrownObject();
    ~CThrownObject() override;

    // --- static-object operations ---
    void Init() override;
    int GetObjectType() const override { return STATIC_OBJECT_KIND_THROWN; }
    void TranslateFromScript(const CVector3&, const CVector3&, EBSEventEnum) override {}
    void RotateFromScript(const CVector3&, const CVector3&, EBSEventEnum) override {}
    void ScaleFromScript(float, float, EBSEventEnum) override {}
    CThrownObject* AsThrownObject() override { return this; }
    // Frees both spheres (the world one when it is a different sphere) and forgets them.
    virtual void CleanUp();

    // --- scene-node operations ---
    void MarkForDestruction(int frames) override;
    void Destroy() override;
    void BeginUpdate(float ticks) override;
    void AttemptUpdate(float ticks) override;
    void UpdateCollisionVolumes() override;
    void OnCollision(const CCollision& collision) override;
    bool Constrain(float weight) override;
    void CommitUpdate() override;
    void Draw(CDrawContext& context) override;
    void HandleBulletCollision(CBullet* bullet, const CCollision& collision) override;
    // Asked by a nearly full recycled pool.
    void IGO_Recycle() override { MarkForDestruction(1); }

    // --- own operations ---
    void SetVelocity(const CVector3& v);
    void AddVelocity(const CVector3& v);
    // Caps the speed at twice the sphere's radius per tick (no cap without a collision id or sphere).
    void LimitSpeed();

    float Field(EField field) const;
    bool IsMarked() const { return (m_thrownFlags & FLAG_MARKED) != 0; }

    // --- state ---
    float m_life = 0.0f;
    CVector3 m_savedVelocity;
    CVector3 m_normalSum;
    CVector3 m_displacement;
    CQuaternion m_tumble;
    const LevelFileContentsStruct_* m_pDefinition = nullptr;
    int m_impactSound = 0;
    BSGO_Dummy m_scriptStub;
    u32 m_thrownFlags = 0;
    s32 m_material = MATERIAL_DEBRIS;
    u32 m_drawOwner = 0; // the draw context's owner word while drawing
};
