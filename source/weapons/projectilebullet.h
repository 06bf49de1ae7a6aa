#pragma once
// A fast bullet: flies in a straight line at a fixed speed, is tested against the world as the
// segment it flew this step (a fibre) in the scene's bullet pass, hands itself to what it hits
// (`HandleBulletCollision`), and may be drawn as a textured tracer. Built in place by the bullet
// factory's pools (weaponfactory.h) and handed back to them by the destructor queue.
//
// Life of one bullet: `Init` places it at the origin, aims it and adds it to the scene. Each frame
// `BeginUpdate` starts the step, `AttemptUpdate` sweeps the fibre from where the step began to one
// step further, the scene's fast pass reports the nearest hit to `OnCollision`, which hands it to
// the node hit: that node either lets it pass (`Penetrate`: it continues from just beyond the
// surface) or not (the bullet stops). `CommitUpdate` keeps a stopped bullet one more frame, so its
// tracer is drawn up to the hit, and marks it for destruction when it has stopped or its lifetime
// has run out.
//
// Flags: bit 31 hit pending, 30 stopped, 29 shut down, 28 draw forward (type 30: the tracer runs one
// step ahead of the bullet).
//
// Tracers: `InitClass` makes the one renderer and the one texture every tracer shares (the first
// shape of "data\tracer.gsh", read as a plain file and checked; without it tracers are drawn
// untextured, reported once). `Draw` queues a command in the translucent bin, furthest first;
// `ExecuteDraw` draws four vertices as a strip. Main thread.

#include "source/scene/observer.h"
#include "source/volume/fiber.h"
#include "source/weapons/bullet.h"
#include "source/weapons/weaponparams.h"

class CScreen;
class CDrawContext;
namespace Prism {
class DrawTextured;
class TAR;
} // namespace Prism

enum EProjectileBulletTypes : s32 {
    PROJECTILE_TYPE_DRAW_FORWARD = 30, // its tracer runs one step ahead
    NUM_PROJECTILE_TYPES = PROJECTILE_TABLE_MIN_RECORDS,
};

// The script's bullet type of a projectile type; an unknown type answers 4 after a warning.
int ProjectileScriptBulletType(int type);

class CProjectileBullet : public CBullet {
public:
    static constexpr u32 FLAG_HIT_PENDING = 1u << 31;
    static constexpr u32 FLAG_STOPPED = 1u << 30;
    static constexpr u32 FLAG_SHUT_DOWN = 1u << 29;
    static constexpr u32 FLAG_DRAW_FORWARD = 1u << 28;
    static constexpr float TRACER_LENGTH_PER_SPEED = 0.8f;
    static constexpr float TRACER_WIDTH_SCALE = 0.15f;
    static constexpr float PENETRATE_DISTANCE = 0.0001f;
    static constexpr u32 TRACER_COLOUR = 0xFFFFFFFFu;

    static void InitClass(CScreen* screen);
    static void ShutdownClass();

    CProjectileBullet() { m_bulletClass = BULLET_CLASS_PROJECTILE; }
    ~CProjectileBullet() override;

    // `strength` is not used by projectiles. With `reinit` a bullet already in the scene is restarted.
    void Init(EProjectileBulletTypes type, ProjectileBulletProperties_struct* record, const CVector3& origin,
              const CVector3& direction, float speed, EClsnId clsnId, float strength, ISceneNode* owner, bool reinit);
    using CBullet::Init;

    void MarkForDestruction(int frames) override;
    void Destroy() override;
    void BeginUpdate(float ticks) override;
    void AttemptUpdate(float ticks) override;
    void OnCollision(const CCollision& collision) override;
    void CommitUpdate() override;
    void Draw(CDrawContext& context) override;
    IVolume* GetLocalBoundingVolume(EVolumeType type) const override;
    IVolume* GetWorldBoundingVolume(EVolumeType type) const override;
    bool IsVisible(CDrawContext& context) const override;
    EClsnId GetCollisionId() const override { return m_clsnId; }
    void Shutdown() override;
    float GetDamage() const override { return m_pRecord ? m_pRecord->damage : 0.0f; }
    int GetScriptBulletType() const override { return ProjectileScriptBulletType(m_type); }
    ISceneNode* GetFiredBy() const override { return m_owner.Get(); }
    CProjectileBullet* AsProjectile() override { return this; }
    void GetVelocity(CVector3& out) override { out = m_tmLocalToWorld.GetFront() * m_speed; }
    void SetExclusionPair(ISceneNode* node) override { (void)node; }
    void Penetrate(const CCollision& collision) override;
    // Writes the record: every bullet of this type changes.
    void SetDamage(float damage) override {
        if (m_pRecord) m_pRecord->damage = damage;
    }
    virtual void SetDrawForward(bool on);

    // The tracer of one bullet as the draw command runs it.
    static void ExecuteDraw(CDrawContext& context, u32* data);
    void DrawTracer(CDrawContext& context);

    bool IsStopped() const { return (m_flags & FLAG_STOPPED) != 0; }
    bool IsHitPending() const { return (m_flags & FLAG_HIT_PENDING) != 0; }

    EProjectileBulletTypes m_type = static_cast<EProjectileBulletTypes>(0);
    ProjectileBulletProperties_struct* m_pRecord = nullptr;
    float m_speed = 0.0f;          // units per tick
    float m_tracerPhase = 0.0f;    // [0, 0.5)
    float m_tracerDelay = 0.0f;    // ticks of flight before the tracer shows
    float m_passThroughTime = -1.0f; // of the last pass-through within the step; -1 none
    WeakPtr<ISceneNode, SUBJECT_EVENT_MARKED | SUBJECT_EVENT_DESTROYED> m_owner;
    WeakPtr<ISceneNode, SUBJECT_EVENT_MARKED | SUBJECT_EVENT_DESTROYED> m_second;
    u32 m_flags = 0;
    CVolFiber m_localFiber;
    CVolFiber m_worldFiber;

    // The shared tracer renderer and texture (null without them).
    static CScreen* s_pScreen;
    static Prism::DrawTextured* s_pTracerDraw;
    static Prism::TAR* s_pTracerTexture;
    static void* s_pTracerFile;
};
