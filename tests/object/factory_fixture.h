#pragma once
// The object factories over a level written with tools/objects: the level plan a test fills (meshes,
// static-object and animated-object records), the settings record and the creators' pools, and the
// load that initialises both factories.

#include "lib/system/mem.h"
#include "source/BOT/botman.h"
#include "source/ai_script/bsgameobject.h"
#include "tests/support/object_pools.h"
#include "source/ai_script/dumpobject.h"
#include "source/ai_script/objectcreation.h"
#include "source/display/light.h"
#include "source/game_logic/gameloop.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scene.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/hierobject.h"
#include "source/object/tankobject.h"
#include "source/object/motiondata.h"
#include "source/object/objectfactory.h"
#include "source/object/thrownobject.h"
#include "source/system/crc.h"
#include "source/system/pvx_alloc.h"
#include "tests/character/character_fixture.h"
#include "tools/anim/collision_writer.h"
#include "tools/anim/sample_character.h"
#include "tools/objects/object_records.h"
#include "tools/world/device_types.h"

#include <memory>

namespace factory_test {

namespace objects = tools::objects;

constexpr u32 kProp = 0x1234;
constexpr u32 kAttach = 0x2001;
constexpr u32 kThrownRecycled = 0x2002;
constexpr u32 kThrownPlain = 0x2003;
constexpr u32 kTank = 0x2004;
constexpr u32 kTower = 0x2005;
constexpr u32 kFlipbook = 0x2006;
constexpr u32 kHighCrc = 0x80000001u; // sorts first in signed order
constexpr u32 kSoldier = 0x3001;
constexpr u32 kLightAnim = 0x3002;
constexpr u32 kRifle = 0x3003;

class Factories : public character_test::CharacterTest {
protected:
    void SetUp() override {
        CharacterTest::SetUp();
        // The models link as the game links them, whatever device an earlier test made and dropped.
        tools::world::RegisterDeviceTypes();
        CLight::InitClass(&g_scene); // the lights' block the characters' draw methods link to
        m_settings = std::make_unique<SCoreGameSettings>();
        m_settings->TotalReset();
        m_previous = g_GameSettings.Data();
        g_GameSettings.SetData(m_settings.get());
        g_GameSettings.Set_currentDifficulty(2);
        plan = desc(1, 1);
        plan.settings.overrides[46] = tools::lfc::Field::Int(3);
        plan.settings.overrides[51] = tools::lfc::Field::Int(12);
        plan.settings.overrides[52] = tools::lfc::Field::Int(2);
        plan.settings.overrides[53] = tools::lfc::Field::Int(2);
        plan.settings.overrides[54] = tools::lfc::Field::Int(1);
        plan.settings.overrides[55] = tools::lfc::Field::Int(2);
        plan.settings.overrides[56] = tools::lfc::Field::Int(2);
        plan.settings.overrides[57] = tools::lfc::Field::Int(1);
        plan.records.push_back(objects::level_names_record(3));
        m_pools = std::make_unique<shooter_test::ObjectPools>();
    }
    void TearDown() override {
        g_AnimObjFactory.Shutdown();
        g_AnimObjFactory.ReleaseDynamicLoaders();
        CStaticObjectFactory::Shutdown();
        // The meshes' records and shapes lived in the level's archive, which goes with the test.
        CStaticMesh::UnRegisterAllTextures();
        CLight::ShutdownClass();
        g_bInMultiplayerMode = 0;
        g_GameSettings.SetData(m_previous);
        m_pools.reset();
        CharacterTest::TearDown();
    }
    std::unique_ptr<shooter_test::ObjectPools> m_pools; // the bounding spheres' pool

    void Mesh(const std::string& name, const std::vector<u8>& bytes = objects::write_static_mesh()) {
        plan.levelFiles.push_back({name, bytes});
    }
    void Prop(objects::StaticMeshDef def) { plan.records.push_back(objects::static_mesh_record(def)); }
    // Loads the level and initialises both factories.
    void Load() {
        level(plan);
        run_load();
        ASSERT_FALSE(TLT_Async_Failed()) << TLT_Async_FailureReason();
        g_AnimObjFactory.Init();
        CStaticObjectFactory::Init();
    }
    // The crate and the five shared objects, so that start-up says nothing.
    void SharedObjects(const std::vector<u8>& crate = objects::write_static_mesh()) {
        Mesh("crate.msh", crate);
        for (u32 crc : {OBJECT_CRC_CRATE, OBJECT_CRC_GRENADE, OBJECT_CRC_STICK_GRENADE, OBJECT_CRC_KNIFE,
                        OBJECT_CRC_WRENCH, OBJECT_CRC_BAZOOKA}) {
            objects::StaticMeshDef def;
            def.files = {"crate.msh"};
            def.nameCrc = crc;
            Prop(def);
        }
    }

    // The sample soldier's animation bank, skeleton and mesh, and its animated-object record under
    // `nameCrc`.
    void SampleSoldier(u32 nameCrc = kSoldier) {
        plan.animationBank = tools::anim::SampleBankObject();
        plan.levelFiles.push_back({tools::anim::kSampleSkeletonFile, tools::anim::SampleSkeletonObject()});
        plan.levelFiles.push_back({tools::anim::kSampleMeshFile, tools::anim::SampleMeshObject()});
        objects::AnimObjectDef soldier;
        soldier.skeleton = tools::anim::kSampleSkeletonFile;
        soldier.body = tools::anim::kSampleMeshFile;
        soldier.nameCrc = nameCrc;
        plan.records.push_back(objects::anim_object_record(soldier));
    }

    tools::level::LevelPlan plan;

private:
    std::unique_ptr<SCoreGameSettings> m_settings;
    SCoreGameSettings* m_previous = nullptr;
};

} // namespace factory_test
