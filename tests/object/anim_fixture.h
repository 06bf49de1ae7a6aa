#pragma once
// Shared pieces of the animated-object tests: an object in a pool slot (so its address fits a
// 32-bit word, as draw commands and hit records need) whose animation is a replaying
// choreographer, the frame protocol as the scene runs it, and a world object over a 10 x 10 floor
// at z = 0 written with tools/cdb.

#include "source/game_logic/gameloop.h"
#include "source/scene/scene.h"
#include "source/object/animobject.h"
#include "source/object/worldobject.h"
#include "source/volume/cdb_object.h"
#include "source/volume/world_volume.h"
#include "tests/object/object_fixture.h"
#include "tests/support/replay_choreographer.h"
#include "tools/cdb/cdb_scenes.h"
#include "tools/cdb/cdb_writer.h"

#include <memory>
#include <vector>

namespace anim_test {

using replay_test::ReplayChoreographer;

constexpr float kPi = 3.14159265358979f;

// The world object with the floor as its collision volume.
class FloorWorld : public CWorldObject {
public:
    FloorWorld() : m_image(tools::cdb::write(tools::cdb::floor_scene())), m_volume(2) {
        m_ok = m_cdb.Init(reinterpret_cast<CDB*>(m_image.data()), static_cast<u32>(m_image.size()));
        m_volume.AddSubVolume(m_cdb);
    }
    IVolume* GetWorldBoundingVolume(EVolumeType type) const override {
        return type == VOLUME_TYPE_0 ? const_cast<CWorldVolume*>(&m_volume) : nullptr;
    }
    bool m_ok = false;

private:
    std::vector<u8> m_image;
    CCDBObject m_cdb;
    CWorldVolume m_volume;
};

class AnimTest : public object_test::ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        ASSERT_TRUE(pool.Init(sizeof(CSoldierObject), 4, 0.0f));
        object = Make<CAnimObject>(replay);
        ASSERT_NE(object, nullptr);
    }
    void TearDown() override {
        g_scene.SetWorld(nullptr);
        pool.Shutdown();
        ObjectTest::TearDown();
    }
    // A fresh object of class T in the pool, animated by `choreographer`.
    template <typename T> T* Make(std::unique_ptr<ReplayChoreographer>& choreographer) {
        T* made = pool.AllocateGameObject<T>();
        if (!made) return nullptr;
        made->Init();
        choreographer = std::make_unique<ReplayChoreographer>(made);
        made->UseChoreographer(choreographer.get());
        return made;
    }
    // One frame of the scene's protocol in one sub-step.
    void Frame(float ticks = 1.0f) {
        object->BeginUpdate(ticks);
        object->AttemptUpdate(ticks);
        object->CommitUpdate();
    }
    CVector3 Position() const { return object->m_tmLocalToWorld.GetPos(); }
    void UseFloor() {
        ASSERT_TRUE(world.m_ok);
        g_scene.SetWorld(&world);
    }

    std::unique_ptr<ReplayChoreographer> replay; // outlives the pool's objects
    CGameObjectFactory pool;
    CAnimObject* object = nullptr;
    FloorWorld world;
};

} // namespace anim_test
