#pragma once
// Scene nodes over a real level, for the scene's integration test and its update benchmark: the
// level (a world volume over collision databases written with tools/cdb), a capsule character that
// walks, falls and is held by the constraint solver, a bullet flying straight, and a static box.
// Also, for what tests lines against the level (the AI's environment tests): a world object over a
// collision database, set as `g_scene`'s world while it lives, and static objects that are boxes of
// any collision id, in `g_scene` while they live.

#include "source/object/staticobject.h"
#include "source/object/worldobject.h"
#include "source/game_logic/gameloop.h"
#include "source/scene/clsnconstraints.h"
#include "source/scene/scene.h"
#include "source/volume/box.h"
#include "source/volume/capsule.h"
#include "source/volume/cdb_object.h"
#include "source/volume/fiber.h"
#include "source/volume/world_volume.h"
#include "source/weapons/bullet.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace scene_level {

// The level: one database per image, all in one world volume.
class Level : public ISceneNode {
public:
    explicit Level(const std::vector<std::vector<u8>>& images) : m_world(8) {
        for (const std::vector<u8>& image : images) {
            m_images.push_back(image);
            m_cdbs.push_back(std::make_unique<CCDBObject>());
            std::vector<u8>& bytes = m_images.back();
            m_ok = m_cdbs.back()->Init(reinterpret_cast<CDB*>(bytes.data()), static_cast<u32>(bytes.size())) && m_ok;
            m_world.AddSubVolume(*m_cdbs.back());
        }
        CVector3 min, max;
        m_world.GetExtents(min, max);
        m_min = min;
        m_max = max;
    }
    // Writes the extents (once the level is in a scene).
    void WriteExtents() { SetExtents(m_min.x, m_max.x, m_min.y, m_max.y); }
    EClsnId GetCollisionId() const override { return CLSN_WORLD; }
    IVolume* GetWorldBoundingVolume(EVolumeType) const override { return const_cast<CWorldVolume*>(&m_world); }

    bool m_ok = true;
    CVector3 m_min, m_max;

private:
    std::vector<std::vector<u8>> m_images;
    std::vector<std::unique_ptr<CCDBObject>> m_cdbs;
    CWorldVolume m_world;
};

// A capsule 1.8 high of radius 0.4 standing on its lowest point: it walks at a fixed velocity in x
// and y, falls under gravity, and is pushed out of what it touches.
class Walker : public IMovingSceneNode {
public:
    static constexpr float RADIUS = 0.4f;
    static constexpr float HEIGHT = 1.8f;
    static constexpr float GRAVITY = 0.02f; // units per tick per tick
    static constexpr float TERMINAL = 0.1f; // units per tick, within the collision skin

    explicit Walker(EClsnId id) : m_id(id), m_solver(m_world.data(), 32, m_characters.data(), 16, m_touched.data(), 8) {
        m_matrix.GetSlot(0);
        m_tentative.GetSlot(0);
    }
    void Place(const CVector3& feet) {
        m_matrix.SetPos(feet);
        Shape(m_matrix);
    }
    void AttemptUpdate(float ticks) override {
        m_solver.Clear();
        m_velocity.z = std::max(m_velocity.z - GRAVITY * ticks, -TERMINAL);
        m_tentative = m_matrix;
        m_tentative.Translate(CVector3(m_velocity.x * ticks, m_velocity.y * ticks, m_velocity.z * ticks));
        Shape(m_tentative);
    }
    void OnCollision(const CCollision& collision) override {
        m_solver.AddConstraints(collision, collision.GetNodeA() == this);
        ++m_contacts;
    }
    bool Constrain(float) override {
        const float before = m_tentative.GetPos().z;
        const bool ok = m_solver.SatisfyConstraints(m_tentative, 1, 1, 1);
        if (m_tentative.GetPos().z > before && m_velocity.z < 0) m_velocity.z = 0; // landed
        return ok;
    }
    void CommitUpdate() override {
        m_matrix = m_tentative;
        Shape(m_matrix);
    }
    EClsnId GetCollisionId() const override { return m_id; }
    IVolume* GetWorldBoundingVolume(EVolumeType) const override { return const_cast<CVolCapsule*>(&m_capsule); }
    void GetPosition(CVector3& out) const override { out = m_matrix.GetPos(); }

    CVector3 m_velocity{0, 0, 0};
    int m_contacts = 0;

private:
    void Shape(const CMatrix& m) {
        const CVector3 p = m.GetPos();
        m_capsule = CVolCapsule(CVector3(p.x, p.y, p.z + RADIUS), CVector3(p.x, p.y, p.z + HEIGHT - RADIUS), RADIUS);
        SetExtents(p.x - RADIUS, p.x + RADIUS, p.y - RADIUS, p.y + RADIUS);
    }

    EClsnId m_id;
    std::array<SClsnConstraint, 32> m_world{};
    std::array<SClsnConstraint, 16> m_characters{};
    std::array<CClsnConstraintsBase::STouchedCharacter, 8> m_touched{};
    CClsnConstraintsBase m_solver;
    CMatrix m_matrix;
    CMatrix m_tentative;
    CVolCapsule m_capsule;
};

// A bullet flying from `m_position` along `m_direction` at `m_speed` units per tick; `m_hits` counts
// what it struck. The owner moves it on (`Advance`) after each frame.
class Shot : public CBullet {
public:
    explicit Shot(EClsnId id) : m_id(id) {}
    void AttemptUpdate(float ticks) override {
        CBullet::AttemptUpdate(ticks);
        const CVector3 end = m_position + m_direction * (m_speed * ticks);
        m_fiber.Set(m_position, end);
        SetExtents(std::min(m_position.x, end.x), std::max(m_position.x, end.x), std::min(m_position.y, end.y),
                   std::max(m_position.y, end.y));
        m_end = end;
    }
    void OnCollision(const CCollision&) override { ++m_hits; }
    EClsnId GetCollisionId() const override { return m_id; }
    IVolume* GetWorldBoundingVolume(EVolumeType) const override { return const_cast<CVolFiber*>(&m_fiber); }

    CVector3 m_position, m_direction{1, 0, 0}, m_end;
    float m_speed = 3.0f;
    int m_hits = 0;

private:
    EClsnId m_id;
    CVolFiber m_fiber;
};

// An axis-aligned box that never moves.
class Crate : public IMovingSceneNode {
public:
    Crate(EClsnId id, const CVector3& center, float half) : m_id(id) {
        m_box.SetCenter(center);
        m_box.SetAxis(0, CVector3(1, 0, 0));
        m_box.SetAxis(1, CVector3(0, 1, 0));
        m_box.SetAxis(2, CVector3(0, 0, 1));
        for (int i = 0; i < 3; ++i)
            m_box.SetHalfSize(i, half);
        m_center = center;
        m_half = half;
    }
    void WriteExtents() { SetExtents(m_center.x - m_half, m_center.x + m_half, m_center.y - m_half, m_center.y + m_half); }
    EClsnId GetCollisionId() const override { return m_id; }
    IVolume* GetWorldBoundingVolume(EVolumeType) const override { return const_cast<CVolBox*>(&m_box); }

private:
    EClsnId m_id;
    CVolBox m_box;
    CVector3 m_center;
    float m_half;
};

// `g_scene`'s world object over one collision database image (no compartments).
class SceneWorld {
public:
    explicit SceneWorld(std::vector<u8> image) : m_image(std::move(image)) {
        m_ok = m_cdb.Init(reinterpret_cast<CDB*>(m_image.data()), static_cast<u32>(m_image.size()));
        m_visualSize = CWorldObject::GetVisualSize;
        m_prepare = CWorldObject::PrepareCompartmentTable;
        CWorldObject::GetVisualSize = [](int) { return -1; };
        CWorldObject::PrepareCompartmentTable = nullptr;
        m_world = std::make_unique<CWorldObject>();
        m_world->AddResidentDatabase(m_cdb);
        g_scene.SetWorld(m_world.get());
    }
    ~SceneWorld() {
        g_scene.SetWorld(nullptr);
        m_world.reset();
        CWorldObject::GetVisualSize = m_visualSize;
        CWorldObject::PrepareCompartmentTable = m_prepare;
    }
    SceneWorld(const SceneWorld&) = delete;
    SceneWorld& operator=(const SceneWorld&) = delete;

    bool m_ok = false;

private:
    std::vector<u8> m_image;
    CCDBObject m_cdb;
    std::unique_ptr<CWorldObject> m_world;
    int (*m_visualSize)(int) = nullptr;
    bool (*m_prepare)() = nullptr;
};

// A static object that is an axis-aligned box of the given collision id, in `g_scene`.
class StaticBox {
    CVolBox m_local, m_world; // before the object, which refers to them

public:
    StaticBox(EClsnId id, const CVector3& center, const CVector3& half) {
        for (int k = 0; k < 3; ++k) {
            m_local.SetAxis(k, CVector3(k == 0, k == 1, k == 2));
            m_local.SetHalfSize(k, k == 0 ? half.x : k == 1 ? half.y : half.z);
        }
        m_local.SetCenter(CVector3(0, 0, 0));
        CMatrix m;
        m.GetSlot(0);
        m.SetPos(center);
        object.SetTMLocalToWorld(m);
        object.Init();
        object.SetLocalBoundingVolume(ISceneNode::VOLUME_TYPE_0, &m_local);
        object.SetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_0, &m_world);
        object.SetCollisionId(id);
        g_scene.Add(object);
    }
    ~StaticBox() { g_scene.Remove(object); }
    StaticBox(const StaticBox&) = delete;
    StaticBox& operator=(const StaticBox&) = delete;

    CStaticObject object;
};

} // namespace scene_level
