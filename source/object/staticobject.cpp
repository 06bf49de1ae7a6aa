// Static objects: set-up, lifetime, the frame protocol, collisions and bullet hits, drawing, saving.
#include "source/system/debugmsg.h"
#include "source/object/staticobject.h"

#include "lib/system/mathfun.h"
#include "platform/os/host.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsevent.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/dumpobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/globalcolormodifier.h"
#include "source/display/light.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/hierobject.h"
#include "source/object/tankobject.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/scene/scene.h"
#include "source/staticmesh/staticmesh.h"
#include "source/volume/volume.h"
#include "source/weapons/hitinfo.h"
#include "source/weapons/projectilebullet.h"
#include "source/weapons/thrownbullet.h"

#include <cmath>
#include <cstring>

namespace staticobject_detail {

// A contact on a surface steeper than about 50 degrees.
constexpr float STEEP_NORMAL_Z = 0.642f;
// A dropped pickup's turn in multiplayer, radians per tick, and its drawn size.
constexpr float PICKUP_SPIN_PER_TICK = 0.012f;
// Applied to the drawn matrix only; the object's own matrix and volumes keep their size.
constexpr float PICKUP_DRAW_SCALE = 2.0f;
constexpr float PI = 3.14159265358979f;
// The collision-damage record's fixed words.
constexpr s32 DAMAGE_DIRECTION = 1;
constexpr s32 DAMAGE_BULLET_TYPE = 5;
constexpr s32 DAMAGE_LOCATION = 9;

// The first word of a script object's game-object script data as a float; false without one.
bool FirstScriptFloat(BSObject* script, float& out) {
    // On a false return out keeps the caller's value, so a caller can preset its default.
    if (!script) return false;
    BSGO_Basic* gameObject = script->m_pGameObject.Get();
    if (!gameObject || !gameObject->GetScriptData()) return false;
    out = gameObject->GetScriptFloat(BSGO_WORD_HEALTH);
    return true;
}

// Event records carry the script object as a 32-bit word, with 0 standing for no script.
u32 ScriptWord(BSObject* script) {
    return script ? ptr32<BSObject>(script).word() : 0u;
}

// The hit direction of a travel direction b as the object with right r and forward f sees it.
s32 HitDirection(const CVector3& b, const CVector3& r, const CVector3& f) {
    // The threshold is the cosine of 45 degrees, so each side covers a quarter turn. A bullet
    // flying along -r has side = -1 and so came from the right; one flying along f came from
    // behind.
    const float side = r.Dot(b);
    if (side < -0.7071f) return HIT_DIRECTION_RIGHT;
    if (side > 0.7071f) return HIT_DIRECTION_LEFT;
    return f.Dot(b) >= 0.0f ? HIT_DIRECTION_BEHIND : HIT_DIRECTION_FRONT;
}

// If self is neither node, node A is returned, so self should be one of the pair.
ISceneNode* OtherNode(const CCollision& collision, const ISceneNode* self) {
    return collision.GetNodeA() == self ? collision.GetNodeB() : collision.GetNodeA();
}

} // namespace staticobject_detail

CStaticObject::CStaticObject() {
    m_hiddenInCoop = 0;
    m_matrix.GetSlot(0);
    // Identity quaternions, so an object that is never placed or set in motion has no rotation.
    m_orientation.Set(0.0f, 0.0f, 0.0f, 1.0f);
    m_rotationPerTick.Set(0.0f, 0.0f, 0.0f, 1.0f);
    m_newOrientation = m_orientation;
    m_motionStartOrientation = m_orientation;
    m_motionTarget = m_orientation;
}

// The matrix must already hold the object's placement, because the orientation and the frame's
// start position are derived from it here.
void CStaticObject::Init() {
    m_orientation.SetFromMatrix(m_matrix);
    m_orientation.Normalize();
    m_newOrientation = m_orientation;
    m_scale = 1.0f;
    m_flags |= FLAG_DRAW;
    m_flags &= ~(FLAGS_SCRIPT_MOTION | FLAG_COLLISION_DAMAGE | FLAG_NO_STEERING);
    m_velocity.Set(0.0f, 0.0f, 0.0f);
    // A negative priority makes EnterLightVolume accept volumes of any priority.
    m_lightVolumePriority = -1;
    m_pathMode = PATH_NONE;
    m_turnSlowDown = 0.5f;
    m_frameStartPosition = m_matrix.GetPos();
}

void CStaticObject::TriggerScriptEvent(unsigned short event, void* data, bool immediate) {
    // Objects without a script drop the event silently, so callers need no check of their own.
    if (m_pScriptObject) BSObjectTriggerEvent(m_pScriptObject, event, data, nullptr, immediate);
}

// The event is cleared before it is triggered, so it is raised once. A handler that starts a new
// animation can also store a fresh event without having it wiped afterwards.
void CStaticObject::RaiseDoneEvent(s32& event) {
    if (event == NO_EVENT) return;
    const unsigned short id = static_cast<unsigned short>(event & 0xFFFF);
    event = NO_EVENT;
    TriggerScriptEvent(id, nullptr, false);
}

// The object leaves its scene at once, although destruction is delayed by the given frames. Its
// script object's unique ID becomes -1 at the same time.
void CStaticObject::MarkForDestruction(int frames) {
    ISubject::MarkForDestruction(frames);
    if (CScene* scene = GetScene()) scene->Remove(*this);
    if (m_pScriptObject) m_pScriptObject->m_iUniqueID = -1;
}

// Exactly one owner releases the object: the script's game object if there is one, then the dump
// object code, then the static factory. The early returns prevent a second release, and the object
// must not be used after this call.
void CStaticObject::Destroy() {
    if (m_pScriptObject) {
        if (BSGO_Basic* gameObject = m_pScriptObject->m_pGameObject.Get()) {
            gameObject->Destroy();
            return;
        }
    }
    if (IsDumpObject()) {
        DestroyDumpObject(this);
        return;
    }
    CStaticObjectFactory::DeallocateStaticObject(this);
}

void CStaticObject::InitMotionProperties(CStaticMesh* mesh, int meshFrames, int meshTicksPerFrame,
                                         int motionFrames, int motionTicksPerFrame, int motionRelative,
                                         const MotionFrame* frames) {
    m_pMesh = mesh;
    m_meshFrames = meshFrames > 0 ? meshFrames : 0;
    m_meshTicksPerFrame = meshTicksPerFrame > 0 ? meshTicksPerFrame : 0;
    // The frame table is kept by pointer, so it must outlive its use here. Pointer and count are
    // set together: a null table means a count of 0, and a count of 0 or less drops the table.
    m_pMotionFrames = frames && motionFrames > 0 ? frames : nullptr;
    m_motionFrames = m_pMotionFrames ? motionFrames : 0;
    m_motionTicksPerFrame = static_cast<float>(motionTicksPerFrame);
    SetFlag(FLAG_MOTION_RELATIVE, motionRelative != 0);
    m_motionClock = 0.0f;
    m_motionLastFrame = -1;
}

// --- volumes and placement ----------------------------------------------------------------------

IVolume* CStaticObject::GetLocalBoundingVolume(EVolumeType type) const {
    // Types 0 to 2 share the first slot and type 3 has the second; anything else gives null.
    if (type < VOLUME_TYPE_0 || type > VOLUME_TYPE_3) return nullptr;
    return m_pLocalVolumes[type == VOLUME_TYPE_3 ? 1 : 0];
}

IVolume* CStaticObject::GetWorldBoundingVolume(EVolumeType type) const {
    if (type < VOLUME_TYPE_0 || type > VOLUME_TYPE_3) return nullptr;
    return m_pWorldVolumes[type == VOLUME_TYPE_3 ? 1 : 0];
}

// Only types 0 and 3 can be stored; other types are ignored here even though the getters answer
// types 1 and 2 from the first slot.
void CStaticObject::SetLocalBoundingVolume(EVolumeType type, IVolume* volume) {
    if (type == VOLUME_TYPE_0) m_pLocalVolumes[0] = volume;
    if (type == VOLUME_TYPE_3) m_pLocalVolumes[1] = volume;
}

void CStaticObject::SetWorldBoundingVolume(EVolumeType type, IVolume* volume) {
    if (type == VOLUME_TYPE_0) {
        // One world volume may serve both slots. If it is already in the other slot it is not
        // filled again, so the shape copied for that slot survives.
        if (volume && volume != m_pWorldVolumes[1] && m_pLocalVolumes[0])
            volume->TransformedCopy(*m_pLocalVolumes[0], m_matrix);
        m_pWorldVolumes[0] = volume;
        // Setting the first slot gives an object without a collision ID the ID 0, while an ID
        // chosen earlier is kept.
        if (m_collisionId == CLSN_NONE) m_collisionId = static_cast<EClsnId>(0);
    } else if (type == VOLUME_TYPE_3) {
        if (volume && volume != m_pWorldVolumes[0] && m_pLocalVolumes[1])
            volume->TransformedCopy(*m_pLocalVolumes[1], m_matrix);
        m_pWorldVolumes[1] = volume;
    }
}

// Extents cover x and y only. Without a world volume the object shrinks to the single point of its
// position.
void CStaticObject::RefreshExtents() {
    if (m_pWorldVolumes[0]) {
        CVector3 low = m_matrix.GetPos();
        CVector3 high = low;
        m_pWorldVolumes[0]->GetExtents(low, high);
        SetExtents(low.x, high.x, low.y, high.y);
    } else {
        const CVector3 p = m_matrix.GetPos();
        SetExtents(p.x, p.x, p.y, p.y);
    }
}

// Refreshes the first world volume only; the second one is brought up to date in CommitUpdate.
void CStaticObject::RefreshWorldVolume() {
    if (m_pWorldVolumes[0] && m_pLocalVolumes[0]) m_pWorldVolumes[0]->TransformedCopy(*m_pLocalVolumes[0], m_matrix);
    RefreshExtents();
}

void CStaticObject::BuildMatrix(const CQuaternion& orientation, const CVector3& position) {
    orientation.GetMatrix(m_matrix);
    if (m_scale != 1.0f) {
        for (int i = 0; i < 12; ++i)
            m_matrix.m[i] *= m_scale;
    }
    // The position is written after the scaling, so the scale can never move the object.
    m_matrix.SetPos(position);
}

// Orientation, next orientation and frame start are all brought in line with the new matrix. The
// world volumes are not touched, so a caller that needs them current must refresh them as well.
void CStaticObject::SetTMLocalToWorld(const CMatrix& m) {
    m_matrix = m;
    m_orientation.SetFromMatrix(m);
    m_orientation.Normalize();
    m_newOrientation = m_orientation;
    m_frameStartPosition = m.GetPos();
}

void CStaticObject::SetPosition(const CVector3& position) {
    m_matrix.SetPos(position);
    // Moving the frame's start along with the object keeps the jump from counting as distance
    // travelled this frame.
    m_frameStartPosition = position;
}

void CStaticObject::SetBasis(const CVector3& right, const CVector3& forward, const CVector3& up) {
    m_matrix.SetRight(right);
    m_matrix.SetFront(forward);
    m_matrix.SetUp(up);
    // The quaternion is taken from the matrix after all three axes are in place; reading it
    // earlier would mix old and new axes.
    m_orientation.SetFromMatrix(m_matrix);
    m_orientation.Normalize();
    m_newOrientation = m_orientation;
}

bool CStaticObject::IsVisible(CDrawContext& context) const {
    // An object without a second world volume cannot be culled here and counts as visible.
    return m_pWorldVolumes[1] ? m_pWorldVolumes[1]->TestVisibility(context) : true;
}

void CStaticObject::EnterLightVolume(BPDLightVolume* volume) {
    if (!volume) return;
    // With a priority of 3, volumes of priority 2 or 3 are accepted and 4 is refused.
    // ExitLightVolume makes the same test, so a change of priority between entering and leaving
    // can leave a volume in the list.
    if (m_lightVolumePriority < 0 || m_lightVolumePriority >= volume->priority) m_lightVolumes.AddVolume(volume);
}

void CStaticObject::ExitLightVolume(BPDLightVolume* volume) {
    if (!volume) return;
    if (m_lightVolumePriority < 0 || m_lightVolumePriority >= volume->priority) m_lightVolumes.RemoveVolume(volume);
}

// The offset is in the object's own space; CommitUpdate applies it to the final matrix each frame.
void CStaticObject::SetAttachedLight(CLight* light, const CVector3& offset) {
    m_attachedLight = light;
    m_lightOffset = offset;
}

// --- mesh frames --------------------------------------------------------------------------------

void CStaticObject::AnimUpdate(float ticks) {
    // A mesh without frames plays nothing (its frame range would be empty).
    if (m_meshFrames <= 0 || m_meshTicksPerFrame <= 0) return;
    const bool backward = (m_flags & FLAG_MESH_BACKWARD) != 0;
    // Ticks gather in the clock until at least one whole frame period has passed, so the mesh
    // speed does not depend on the length of an update.
    m_meshClock += ticks;
    const float period = static_cast<float>(m_meshTicksPerFrame);
    if (m_meshClock >= period) {
        // Whole frames passed, counted at once so a long frame cannot spin here.
        const float steps = std::floor(m_meshClock / period);
        // The remainder carries over. With a clock of 3, 10 ticks and a period of 4, the 13 ticks
        // make 3 steps and leave 1.
        m_meshClock -= steps * period;
        // The cap comes before the conversion because a float too large for an s32 has no defined
        // result.
        const s32 advance = steps > 65536.0f ? 65536 : static_cast<s32>(steps);
        m_meshFrame += backward ? -advance : advance;
    }
    // A non-zero end frame plays once and stops; 0 means looping. Played forward, the end is
    // exclusive and the mesh rests on the frame before it; played backward, it rests on the end
    // frame itself.
    if (m_meshEndFrame != 0) {
        if (!backward && m_meshFrame >= m_meshEndFrame) {
            // Zero ticks per frame makes the next AnimUpdate return at once, so the done event is
            // not raised again. It is set before the event so that a handler's new PlayAnimation
            // is not stopped here.
            m_meshTicksPerFrame = 0;
            m_meshFrame = m_meshEndFrame - 1;
            RaiseDoneEvent(m_meshDoneEvent);
        } else if (backward && m_meshFrame <= m_meshEndFrame) {
            m_meshTicksPerFrame = 0;
            m_meshFrame = m_meshEndFrame;
            RaiseDoneEvent(m_meshDoneEvent);
        }
        return;
    }
    m_meshFrame %= m_meshFrames;
    // The remainder of a negative number is negative in C++: with 10 frames, frame -3 stays -3 and
    // becomes 7 here.
    if (m_meshFrame < 0) m_meshFrame += m_meshFrames;
}

void CStaticObject::PlayAnimation(int ticksPerFrame, int startFrame, int endFrame, EBSEventEnum doneEvent) {
    m_flags &= ~FLAG_MESH_BACKWARD;
    // A negative rate asks for backward play, which is honoured only when the end lies before the
    // start. Thus (-4, 8, 2) runs from 8 down to 2 at 4 ticks a frame, while (-4, 2, 8) stands
    // still on frame 2.
    if (ticksPerFrame < 0) {
        if (endFrame < startFrame) {
            ticksPerFrame = -ticksPerFrame;
            m_flags |= FLAG_MESH_BACKWARD;
        } else {
            ticksPerFrame = 0;
        }
    }
    if (m_meshFrames <= 0) {
        m_meshTicksPerFrame = 0;
        m_meshFrame = 0;
        return;
    }
    if (startFrame < 0) startFrame = 0;
    if (startFrame > m_meshFrames - 1) startFrame = m_meshFrames - 1;
    if (endFrame < 0) endFrame = 0;
    // The end may equal the frame count because forward play treats it as exclusive, while the
    // start must be a frame that exists.
    if (endFrame > m_meshFrames) endFrame = m_meshFrames;
    m_meshTicksPerFrame = ticksPerFrame;
    m_meshStartFrame = startFrame;
    m_meshEndFrame = endFrame;
    m_meshFrame = startFrame;
    m_meshDoneEvent = static_cast<s32>(doneEvent);
}

// --- frame protocol -----------------------------------------------------------------------------

void CStaticObject::BeginUpdate(float ticks) {
    // A positive lifetime counts down in ticks and a negative one counts up by 1 per update. Both
    // are clamped to exactly 0, and the next BeginUpdate marks the object. A lifetime of 5 at 2
    // ticks goes 3, 1, 0 and is marked in the fourth update.
    if (m_lifetime != LIFETIME_FOREVER) {
        if (m_lifetime == 0.0f) {
            MarkForDestruction(1);
            return;
        }
        if (m_lifetime > 0.0f) {
            m_lifetime -= ticks;
            if (m_lifetime < 0.0f) m_lifetime = 0.0f;
        } else {
            m_lifetime += 1.0f;
            if (m_lifetime > 0.0f) m_lifetime = 0.0f;
        }
    }
    m_lightVolumes.Update(ticks);
    m_fade.Update(ticks / 60.0f);
    AnimUpdate(ticks);
    // A path wins over script motion, which wins over motion playback. AttemptUpdate and
    // CommitUpdate repeat this order and must stay in step, or a frame would begin with one kind
    // of motion and end with another.
    if (m_pathMode >= PATH_FOLLOW) {
        BeginPathMotionUpdate(ticks);
    } else if (m_flags & FLAGS_SCRIPT_MOTION) {
        // A halt lasts for one frame at most: it is cleared here, and once set it makes the
        // remaining AttemptUpdate calls skip the script motion.
        m_flags &= ~FLAG_SCRIPT_HALTED;
        BeginScriptMotionUpdate(ticks);
    } else if (m_flags & FLAG_MOTION_PLAYBACK) {
        BeginAnimMotionUpdate(ticks);
    } else {
        // The spin advances only while the object has no other motion. It changes the drawn matrix
        // in Draw and leaves the object's orientation alone.
        if (IsDumpObject() && g_bInMultiplayerMode) m_spinAngle += ticks * staticobject_detail::PICKUP_SPIN_PER_TICK;
        RefreshExtents();
    }
    if (m_pMesh) m_pMesh->Update(ticks);
}

void CStaticObject::AttemptUpdate(float ticks) {
    if (m_pathMode >= PATH_FOLLOW) {
        AttemptPathMotionUpdate(ticks);
    } else if (m_flags & FLAGS_SCRIPT_MOTION) {
        if (!(m_flags & FLAG_SCRIPT_HALTED)) AttemptScriptMotionUpdate(ticks);
    } else if (m_flags & FLAG_MOTION_PLAYBACK) {
        AttemptAnimMotionUpdate(ticks);
    }
}

void CStaticObject::CommitUpdate() {
    // A volume shared by both slots is skipped, since copying the second local shape into it would
    // overwrite the first.
    if (m_pWorldVolumes[1] && m_pLocalVolumes[1] && m_pWorldVolumes[1] != m_pWorldVolumes[0])
        m_pWorldVolumes[1]->TransformedCopy(*m_pLocalVolumes[1], m_matrix);
    if (m_pathMode >= PATH_FOLLOW)
        CommitPathMotionUpdate();
    else if (m_flags & FLAGS_SCRIPT_MOTION)
        CommitScriptMotionUpdate();
    else if (m_flags & FLAG_MOTION_PLAYBACK)
        CommitAnimMotionUpdate();
    // The light is placed after the motion has been committed, so it follows this frame's final
    // matrix and not the previous one.
    if (CLight* light = m_attachedLight.Get()) {
        CMatrix at = m_matrix;
        at.PreTranslate(m_lightOffset);
        light->SetTMLocalToWorld(at);
    }
}

void CStaticObject::OnCollision(const CCollision& collision) {
    ISceneNode* other = staticobject_detail::OtherNode(collision, this);
    // Damage and reaction come before the filter below, so they also run for collisions that raise
    // no script event.
    AttemptCollisionDamage(collision);
    ReactToCollision(collision, other);
    if (!other || !(other->AsStaticObject() || other->AsHierObject() || other->AsWorldObject())) return;
    // The event data point straight at the caller's collision, so the events are sent as
    // immediate; a deferred one could read it after it is gone.
    void* data = const_cast<CCollision*>(&collision);
    TriggerScriptEvent(STATIC_EVENT_COLLISION, data, true);
    for (const SClsnContact* contact = collision.GetContacts(); contact; contact = contact->m_pNext) {
        // Raised once per steep contact, so a collision with three of them sends three events. The
        // absolute value treats floors and ceilings alike.
        if (std::fabs(contact->m_normal.z) < staticobject_detail::STEEP_NORMAL_Z) TriggerScriptEvent(STATIC_EVENT_STEEP_CONTACT, data, true);
    }
}

void CStaticObject::AttemptCollisionDamage(const CCollision& collision) {
    if (!(m_flags & FLAG_COLLISION_DAMAGE) || !IsMoving()) return;
    ISceneNode* other = staticobject_detail::OtherNode(collision, this);
    if (!other) return;
    // The record lives on the stack, which is why the event below is sent as immediate.
    BS_STRUCT_HitByBulletInfo_struct record{};
    record.firer = staticobject_detail::ScriptWord(m_pScriptObject);
    record.damage = 1.0f;
    record.direction = staticobject_detail::DAMAGE_DIRECTION;
    record.bulletType = staticobject_detail::DAMAGE_BULLET_TYPE;
    record.hitLocation = staticobject_detail::DAMAGE_LOCATION;
    // The event goes out even when this gives 0, so the receiver must cope with a hit that does no
    // damage.
    record.damage = CollisionDamageTo(*other);
    if (BSObject* target = other->GetScriptObject())
        BSObjectTriggerEvent(target, STATIC_EVENT_COLLISION_DAMAGE, &record, nullptr, true);
}

// A tank does nothing unless the other's script has a trigger object whose team is a valid target;
// then a player loses all remaining hitpoints and others take 1. Any other object does 1, except
// to players, where invincibility gives 0 and the object's own first script float may replace the
// 1.
float CStaticObject::CollisionDamageTo(ISceneNode& other) {
    float damage = 1.0f;
    CPlayerObject* player = other.AsPlayerObject();
    if (CTankObject* tank = AsHierTankObject()) {
        damage = 0.0f;
        BSObject* otherScript = other.GetScriptObject();
        CAIObject* ai = tank->GetAIObject();
        if (otherScript && otherScript->m_pTriggerObject && ai &&
            ai->IsValidTargetTeam(static_cast<unsigned char>(otherScript->m_pTriggerObject->GetInt("Team"))))
            damage = player ? player->GetHitpoints() : 1.0f;
    } else if (player) {
        if (player->IsInvincible()) {
            damage = 0.0f;
        } else if (BSObject* playerScript = player->GetScriptObject();
                   playerScript && playerScript->m_pGameObject.Get()) {
            float own = 1.0f;
            // On failure own is ignored and the damage stays 1.
            if (staticobject_detail::FirstScriptFloat(m_pScriptObject, own)) damage = own;
        }
    }
    return damage;
}

void CStaticObject::HandleBulletCollision(CBullet* bullet, const CCollision& collision) {
    if (!bullet) return;
    if (CThrownBullet* thrown = bullet->AsThrown()) {
        // A thrown bullet passes through whoever threw it, so it cannot go off against its own
        // thrower.
        if (thrown->GetFiredBy() == this) {
            thrown->Penetrate(collision);
            return;
        }
        CTankObject* tank = AsHierTankObject();
        // Thrown types 1 and 2 go off only against tanks; other types explode on any static
        // object.
        if ((thrown->GetType() == 1 || thrown->GetType() == 2) && !tank) return;
        float health = 0.0f;
        // A tank without script data, or with health not above 0, does not set the bullet off. The
        // negated comparison treats a NaN health the same way.
        if (tank && (!staticobject_detail::FirstScriptFloat(m_pScriptObject, health) || !(health > 0.0f))) return;
        thrown->Explode();
        return;
    }
    CProjectileBullet* projectile = bullet->AsProjectile();
    if (!projectile || !m_pScriptObject) return;
    if (projectile->GetFiredBy() == this) {
        projectile->Penetrate(collision);
        return;
    }
    // There is no return here: a bullet that passes through is still reported to the script as a
    // hit.
    if (m_flags2 & FLAG2_BULLETS_PASS) projectile->Penetrate(collision);
    // The event is sent as not immediate, so its data come from event memory and not from the
    // stack.
    auto* block = static_cast<BS_STRUCT_HitByBulletInfo_struct*>(
        BSEventGetEventMemoryBlock(sizeof(BS_STRUCT_HitByBulletInfo_struct)));
    if (!block) {
        DebugMsg("CStaticObject::HandleBulletCollision: no event memory; the hit is not reported\n");
        return;
    }
    ISceneNode* firer = projectile->GetFiredBy();
    block->firer = staticobject_detail::ScriptWord(firer ? firer->GetScriptObject() : nullptr);
    block->damage = projectile->GetDamage();
    CVector3 b;
    projectile->GetForward(b);
    // The bullet's direction is compared with the object's axes as they are now, so the same shot
    // can count as front or side depending on how the object is turned.
    block->direction = staticobject_detail::HitDirection(b, m_matrix.GetRight(), m_matrix.GetFront());
    block->bulletType = projectile->GetScriptBulletType();
    const SClsnContact* contact = collision.GetContacts();
    // Location and offset come from the first contact alone; without contacts they are all 0.
    block->hitLocation = contact ? static_cast<s32>(contact->m_userData) : 0;
    const CVector3 position = m_matrix.GetPos();
    const float offset[2] = {contact ? contact->m_point.x - position.x : 0.0f,
                             contact ? contact->m_point.y - position.y : 0.0f};
    // The words receive the floats' bits unchanged, so a reader must reinterpret them instead of
    // converting them as integers.
    std::memcpy(&block->unwritten[0], &offset[0], sizeof(float));
    std::memcpy(&block->unwritten[1], &offset[1], sizeof(float));
    TriggerScriptEvent(STATIC_EVENT_BULLET_HIT, block, false);
}

// --- drawing ------------------------------------------------------------------------------------

void CStaticObject::Draw(CDrawContext& context) {
    if (!m_pMesh) return;
    // Hidden from both players (a shoulder-climb platform), though it still collides.
    if (m_hiddenInCoop && g_bCoopMultiplayer) return;
    // The current frame is state of the mesh, not of this object, so it is set before the models
    // are queried and put back to 0 at the end.
    m_pMesh->SetFrame(m_meshFrame);
    m_pMesh->RebindAnimatedTextures();
    CMatrix drawn = m_matrix;
    if (IsDumpObject() && g_bInMultiplayerMode) {
        // Wrapped into (-pi, pi].
        constexpr float pi = staticobject_detail::PI;
        // remainder gives a value between -pi and pi, so 7.0 becomes 0.717; the next line moves
        // -pi itself to pi. Keeping the angle small stops the tiny step per tick from being lost
        // to float rounding.
        m_spinAngle = std::remainder(m_spinAngle, 2.0f * pi);
        if (m_spinAngle <= -pi) m_spinAngle += 2.0f * pi;
        CMatrix spin;
        spin.BuildRotZ(-m_spinAngle);
        CMatrix scale;
        scale.BuildScale(staticobject_detail::PICKUP_DRAW_SCALE);
        // This replaces the whole copied matrix, including the object's own rotation, so the
        // position has to be put back afterwards.
        drawn.Multiply(scale, spin);
        drawn.SetPos(m_matrix.GetPos());
    }
    // The matrix set here is a local variable. The previous pointer must be restored before
    // returning, or the context would keep the address of a dead variable.
    const CMatrix* before = context.SetQueuedModelMatrix(&drawn);
    const u32 self = ptr32<CStaticObject>(this).word();
    // The mesh's opaque part is its model 0, its translucent part its model 1: data {object, model
    // index, translucent flag, frame}.
    auto queue = [&](ERenderBins bin, u32 model, u32 key) {
        DrawCommand command;
        command.key1 = key;
        command.data[0] = self;
        command.data[1] = model;
        command.data[2] = model;
        command.data[3] = static_cast<u32>(m_meshFrame);
        command.execute = &CStaticObject::ExecuteDraw;
        context.AddCommand(bin, command);
    };
    if (m_pMesh->GetModel(0)) queue(RENDER_BIN_STATIC, 0, 0);
    if (m_pMesh->GetModel(1)) {
        CVector3 camera;
        if (const CCamera* cam = context.GetCamera()) cam->GetPosition(camera);
        const float distance = camera.DistanceSquared(m_matrix.GetPos());
        // Translucent commands are keyed by squared camera distance. Distances from 4294967040,
        // the largest float below 2^32, saturate because a larger float cannot be converted to
        // u32; NaN and negative values become 0.
        queue(RENDER_BIN_TRANSLUCENT, 1,
              distance >= 4294967040.0f ? 0xFFFFFFFFu : static_cast<u32>(distance > 0.0f ? distance : 0.0f));
    }
    m_pMesh->SetFrame(0);
    context.SetQueuedModelMatrix(before);
}

void CStaticObject::ExecuteDraw(CDrawContext& context, u32* data) {
    // Undoes the word packing from Draw. The mesh is tested again because this runs later than the
    // queueing.
    CStaticObject* self = ptr32<CStaticObject>::from_word(data[0]).get();
    if (!self || !self->m_pMesh) return;
    CStaticMesh* mesh = self->m_pMesh;
    // A fading object uses mode 4 even if its mesh has lighting switched off.
    const int mode = (mesh->IsLightingEnabled() || self->m_fade.AreFading()) ? 4 : 3;
    CNormColor scale = GlobalColorModifier::GetScale();
    // Only alpha is replaced, so the colour part of the current global scale still tints the
    // object. After drawing, the scale is reset to white instead of to its earlier value.
    scale.a = self->FadeValue();
    GlobalColorModifier::SetScale(scale);
    CLight::SetLightBlock(self->m_lightVolumes.GetVolume(), &context, 1.0f);
    // The drawn model belongs to the frame that was current when the command was queued.
    mesh->SetFrame(static_cast<int>(data[3]));
    u32 draw[4];
    CStaticMesh::DrawData(draw, mesh, mode, nullptr, static_cast<int>(data[1]));
    CStaticMesh::DrawMesh(context, draw);
    mesh->SetFrame(0);
    GlobalColorModifier::SetScale(CNormColor(1.0f, 1.0f, 1.0f, 1.0f));
}

// --- saving -------------------------------------------------------------------------------------

void CStaticObject::SerializeSaveData() {
    CMatrix reference = m_matrix;
    // The matrix is saved as a difference from the trigger object's matrix when there is one, so
    // loading needs the same reference as saving. Otherwise the object's current matrix serves.
    if (m_pScriptObject && m_pScriptObject->m_pTriggerObject) m_pScriptObject->m_pTriggerObject->GetMatrix(reference);
    const bool reading = g_GameSettings.SerializingIn();
    g_GameSettings.SerializeDelta(reference, m_matrix);
    // Saving changes nothing in the object. After loading, what depends on the matrix is rebuilt:
    // the orientations, the frame's start position, and last the first world volume with its
    // extents.
    if (!reading) return;
    m_orientation.SetFromMatrix(m_matrix);
    m_orientation.Normalize();
    m_newOrientation = m_orientation;
    m_frameStartPosition = m_matrix.GetPos();
    RefreshWorldVolume();
}
