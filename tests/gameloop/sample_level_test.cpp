// The sample disc's first mission level loads with its compartments: the shared compartment from the
// level's resources, compartments 0 and 1 streamed and linked, the far wall textured from the shared
// block, and no compartment refused. A drawn frame culls the room around the fixed camera.

#include "tests/gameloop/level_fixture.h"
#include "tests/support/flex_trigger.h"

#include "lib/prism/model.h"
#include "lib/prism/shape.h"
#include "lib/prism/tar.h"
#include "source/Character/animation.h"
#include "source/compartment/compartment.h"
#include "source/rendermethods/linked_models.h"
#include "source/display/light.h"
#include "source/display/projector.h"
#include "source/game_logic/gameloop.h"
#include "source/gfx/glare.h"
#include "source/gfx/surfacetype.h"
#include "source/object/animobject.h"
#include "source/object/motiondata.h"
#include "source/ai_script/objectcreation.h"
#include "source/ai_script/triggerobject.h"
#include "source/ai_script/bsutil.h"
#include "source/object/hierobject.h"
#include "source/object/playerobject.h"
#include "source/object/tankobject.h"
#include "tools/property/property_writer.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/savedata.h"
#include "source/object/objectfactory.h"
#include "source/object/thrownobject.h"
#include "source/scene/destructorqueue.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"
#include "source/object/worldobject.h"
#include "source/system/crc.h"
#include "source/system/tlt.h"
#include "source/UserInterface/objectives.h"
#include "source/UserInterface/staticscreen.h"
#include "source/weapons/weaponfactory.h"
#include "tools/compartment/sample_compartments.h"
#include "tools/level/sample_disc.h"
#include "tools/objects/sample_objects.h"
#include "tools/particles/particle_writer.h"
#include "tools/property/property_writer.h"
#include "tools/script/level_script.h"
#include "tools/usermsg/sample_messages.h"
#include "tools/script/script_host.h"
#include "tools/world/projector_writer.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace {

using gameloop_test::LevelTest;
using gameloop_test::Reports;

class SampleLevel : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        Norv::Character::Animation::Init(); // as the start-up does: the Animation step links the bank
        CLight::InitClass(&g_scene);        // and the lights' block the level's draw methods link to
    }
    // Writes the sample disc and loads level 1_1 from it, the compartments' class started as the
    // start-up starts it ("Compartment::Lights").
    void LoadLevel1_1() { ASSERT_TRUE(LoadSampleLevel1_1()); }
    void TearDown() override {
        Norv::Character::Animation::Shutdown();
        // A soldier made from the level keeps the skeleton in the class-wide partitions.
        CSoldierObject::ResetClassPartitions();
        CLight::ShutdownClass();
        LevelTest::TearDown();
    }
};

void* VariableStorage(const Prism::Model& model, const char* name) {
    const Prism::Model::VariableTable& table = model.Variables();
    for (const Prism::Model::Variable* v = table.begin(); v != table.end(); ++v)
        if (std::strcmp(v->GetName(), name) == 0) return v->GetStorage();
    return nullptr;
}

TEST_F(SampleLevel, Level1_1LinksTheSharedCompartmentAndItsStartCompartments) {
    gameloop_test::ScreenScope screen;
    ASSERT_NO_FATAL_FAILURE(LoadLevel1_1());
    ASSERT_FALSE(TLT_Async_Failed()) << TLT_Async_FailureReason();
    // The level's weapons: five weapons, the soldiers' rifle, the players' three mounted-gun weapons
    // and the soldiers' one, with their meshes, the rifle round's sprite, the flashes.
    EXPECT_EQ(g_WeaponFactory.GetWeapons().size(), 10u);
    EXPECT_EQ(g_WeaponFactory.GetNumMeshes(), 10);
    EXPECT_NE(g_BulletFactory.GetBulletSprite(true, 5), nullptr);
    EXPECT_NE(g_pStaticObjectMuzzleFlashNPC, nullptr);

    CCompartment* shared = CCompartment::GetShared();
    ASSERT_TRUE(shared->IsReady()) << Reports();
    EXPECT_TRUE(shared->GetModels().empty());
    EXPECT_NE(g_pCDB1, nullptr) << "surface table 1: the level's shared database";
    EXPECT_NE(g_pCDB2, nullptr) << "surface table 2: the database embedded in the shared compartment";
    EXPECT_GT(g_SharedCompartmentSize, 0);

    ASSERT_NE(g_pWorld, nullptr);
    for (int id : {0, 1}) {
        SCOPED_TRACE(id);
        CCompartment* c = g_pWorld->GetCompartment(id);
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->IsReady());
        ASSERT_EQ(c->GetModels().size(), 1u);
        ASSERT_NE(c->GetModels()[0], nullptr);
        EXPECT_EQ(c->GetModels()[0]->mGroupCount.get(), tools::compartment::kRoomSurfaces);
        ASSERT_NE(c->GetPartitionTree(), nullptr);
        EXPECT_NE(c->GetCDBObject().GetCDB(), nullptr);
    }
    EXPECT_EQ(g_pWorld->GetCompartment(2), nullptr) << "not acquired";

    // The far wall of compartment 0 shows the shared block's "wall".
    auto* far = static_cast<Prism::TAR*>(
        VariableStorage(*g_pWorld->GetCompartment(0)->GetModels()[0], "TAR::VId_0::far::Texture"));
    ASSERT_NE(far, nullptr);
    const u8* sharedImage = reinterpret_cast<const u8*>(shared->GetImage());
    EXPECT_EQ(far->GetShape(), SHAPE_entry(sharedImage + shared->GetLayout().texture.offset, 0));

    // Nothing of the level's geometry is refused (its sound banks are: no sound system runs here).
    std::istringstream reports(Reports());
    for (std::string line; std::getline(reports, line);)
        if (line.rfind("sound:", 0) != 0) {
            EXPECT_EQ(line.find("refused"), std::string::npos) << line;
        }
    EXPECT_EQ(Reports().find("ERROR: compartment"), std::string::npos) << Reports();

    // A frame from the placeholder player at the origin, looking along +y: every surface of the room
    // but the wall behind the camera is switched on; compartment 1, behind it, is not visible.
    UpdateCameras(1.0f);
    Gameloop_Draw(1.0f);
    const Prism::Model& room = *g_pWorld->GetCompartment(0)->GetModels()[0];
    for (int s = 0; s < tools::compartment::kRoomSurfaces; ++s) {
        const std::string surface = tools::compartment::kRoomSurfaceNames[s];
        EXPECT_EQ(LinkedModels::GeometryDrawn(room, s), surface == "back" ? 0 : 1) << surface;
    }
    CCompartment& behind = *g_pWorld->GetCompartment(1);
    EXPECT_TRUE(g_pWorld->GetCompartment(0)->IsVisible(*g_pDrawContext));
    EXPECT_FALSE(behind.IsVisible(*g_pDrawContext));
    for (int s = 0; s < tools::compartment::kRoomSurfaces; ++s)
        EXPECT_EQ(LinkedModels::GeometryDrawn(*behind.GetModels()[0], s), 0);
    // Drawn models wait for the processor when they go: release them while the screen is current.
    g_pWorld->ReleaseAll();
}

TEST_F(SampleLevel, Level1_1BuildsItsObjectFactories) {
    namespace objects = tools::objects;
    gameloop_test::ScreenScope screen;
    ASSERT_NO_FATAL_FAILURE(LoadLevel1_1());
    ASSERT_FALSE(TLT_Async_Failed()) << TLT_Async_FailureReason();
    for (const char* quiet : {"CRATE", "CGameObjectFactory", "not found", "Motion file", "Static mesh",
                              "max number of objects"})
        EXPECT_EQ(Reports().find(quiet), std::string::npos) << quiet << "\n" << Reports();

    // The pools.
    EXPECT_EQ(g_AnimObjFactory.SoldierPool().GetSlotCount(), objects::kSampleSoldiers);
    EXPECT_EQ(g_AnimObjFactory.AnimObjectPool().GetSlotCount(), objects::kSampleAnimObjects);
    EXPECT_EQ(g_AnimObjFactory.PlayerWeaponPool().GetSlotCount(), objects::kSamplePlayerWeapons);
    EXPECT_EQ(CStaticObjectFactory::m_StaticObjectFactory.GetSlotCount(), objects::kSampleStatics);
    EXPECT_EQ(CStaticObjectFactory::m_AttachObjectFactory.GetSlotCount(), objects::kSampleAttachables);
    EXPECT_EQ(CStaticObjectFactory::m_HierObjectFactory.GetSlotCount(), objects::kSampleHierarchies);
    EXPECT_EQ(CStaticObjectFactory::m_TankObjectFactory.GetSlotCount(), objects::kSampleTanks);
    EXPECT_EQ(CStaticObjectFactory::m_ThrownObjectFactory.GetSlotCount(), objects::kSampleThrown);
    EXPECT_EQ(CStaticObjectFactory::m_RecycledThrownObjectFactory.GetSlotCount(), objects::kSampleRecycledThrown);

    // The templates: the crate, the five shared objects (made at Init), the prop and the door.
    EXPECT_NE(CStaticObjectFactory::FindTemplate(int(OBJECT_CRC_CRATE), -1), nullptr);
    for (CStaticObject* shared : {g_pStaticObjectGrenade, g_pStaticObjectStickGrenade, g_pStaticObjectKnife,
                                  g_pStaticObjectWrench, g_pStaticObjectBazooka}) {
        ASSERT_NE(shared, nullptr);
        ASSERT_NE(shared->m_pMesh, nullptr);
        EXPECT_EQ(shared->m_pMesh->GetNodeCount(), 1);
    }
    EXPECT_GE(CStaticObjectFactory::m_StaticObjectFactory.GetUsedCount(), 5) << "the shared objects among them";
    EXPECT_NE(CStaticObjectFactory::GetStaticMesh(int(GetStringCRC(objects::kSamplePropName)), -1), nullptr);
    const int door = int(GetStringCRC(objects::kSampleDoorName));
    EXPECT_NE(CStaticObjectFactory::GetStaticMesh(door, 0), nullptr);
    EXPECT_EQ(CStaticObjectFactory::GetMotionData(door, 0), nullptr);
    const MotionData* slide = CStaticObjectFactory::GetMotionData(door, 1);
    ASSERT_NE(slide, nullptr);
    ASSERT_EQ(slide->frameCount, objects::kSampleDoorSteps);
    EXPECT_EQ(slide->frames[size_t(objects::kSampleDoorSteps - 1)].position[0], 0.5f * objects::kSampleDoorSteps);

    // Thrown debris: the shell from the recycled pool, the helmet piece from the plain one, each
    // started with its definition's lifetime and sphere.
    struct Debris {
        const char* name;
        CGameObjectFactory* pool;
        int lifetime;
    };
    const Debris debris[] = {
        {objects::kSampleShellName, &CStaticObjectFactory::m_RecycledThrownObjectFactory, objects::kSampleShellLifetime},
        {objects::kSampleHelmetPieceName, &CStaticObjectFactory::m_ThrownObjectFactory,
         objects::kSampleHelmetPieceLifetime},
    };
    for (const Debris& d : debris) {
        const int before = d.pool->GetUsedCount();
        CStaticObject* object = CStaticObjectFactory::AllocateStaticObject(int(GetStringCRC(d.name)), -1, nullptr);
        ASSERT_NE(object, nullptr) << d.name;
        CThrownObject* thrown = object->AsThrownObject();
        ASSERT_NE(thrown, nullptr) << d.name;
        EXPECT_EQ(d.pool->GetUsedCount(), before + 1) << d.name;
        thrown->Init();
        EXPECT_FLOAT_EQ(thrown->m_life, float(d.lifetime)) << d.name;
        EXPECT_NE(thrown->m_pLocalVolumes[0], nullptr) << d.name;
        thrown->Destroy();
        EXPECT_EQ(d.pool->GetUsedCount(), before) << d.name;
    }

    // Sixty shells, one a frame, thrown into the level: the recycled pool retires its oldest to make
    // room for each new one, so every throw gets a shell.
    const int shell = int(GetStringCRC(objects::kSampleShellName));
    CGameObjectFactory& recycled = CStaticObjectFactory::m_RecycledThrownObjectFactory;
    int thrownShells = 0;
    for (int i = 0; i < 60; ++i) {
        CStaticObject* object = CStaticObjectFactory::AllocateStaticObject(shell, -1, nullptr);
        if (!object) continue;
        CThrownObject* thrown = object->AsThrownObject();
        ASSERT_NE(thrown, nullptr);
        CMatrix at;
        at.GetSlot(0);
        at.SetPos(CVector3(0.1f * float(i % 7), 1.0f, 1.0f));
        thrown->SetTMLocalToWorld(at);
        thrown->Init();
        thrown->SetCollisionId(CLSN_SPECIAL_THROWN);
        thrown->SetVelocity(CVector3(0.01f, 0.02f, 0.05f));
        g_scene.Add(*thrown);
        ++thrownShells;
        g_scene.Update(1.0f);
        CDestructorQueue::Execute();
        EXPECT_LE(recycled.GetUsedCount(), objects::kSampleRecycledThrown);
    }
    EXPECT_EQ(thrownShells, 60);
    g_scene.Reset();
    CDestructorQueue::Execute();

    // The sample character, as a soldier.
    const u32 character = GetStringCRC(objects::kSampleCharacterName);
    const CAnimObjDef* def = g_AnimObjFactory.FindDefinition(character);
    ASSERT_NE(def, nullptr);
    EXPECT_TRUE(def->collision);
    EXPECT_EQ(def->attachedMesh, nullptr) << "no helmet";
    CAnimObject* soldier = g_AnimObjFactory.AllocateObject(character, OBJECT_CLASS_SOLDIER);
    ASSERT_NE(soldier, nullptr);
    EXPECT_NE(soldier->GetSkeleton(), nullptr);
    ASSERT_TRUE(soldier->m_bodyMesh);
    EXPECT_NE(soldier->m_bodyMesh->GetModel(), nullptr);

    // Standing in the first room, three units ahead of the start, the soldier touches compartment
    // 0 and no other.
    CSoldierObject* inRoom = soldier->AsSoldierObject();
    EXPECT_FALSE(inRoom->IsInAnyOtherCompartment(0)) << "not in the scene yet";
    g_scene.SetWorld(g_pWorld);
    g_scene.Add(*inRoom);
    inRoom->SetPosition(CVector3(0.0f, 3.0f, tools::property::kSampleRoomFloorZ));
    inRoom->BeginUpdate(1.0f);
    inRoom->AttemptUpdate(1.0f);
    EXPECT_FALSE(inRoom->IsInAnyOtherCompartment(0));
    EXPECT_TRUE(inRoom->IsInAnyOtherCompartment(1));
    EXPECT_TRUE(inRoom->IsInAnyOtherCompartment(7));
    inRoom->SetPosition(CVector3(0.0f, 100.0f, tools::property::kSampleRoomFloorZ));
    inRoom->BeginUpdate(1.0f);
    inRoom->AttemptUpdate(1.0f);
    EXPECT_FALSE(inRoom->IsInAnyOtherCompartment(7)) << "outside every compartment";
    g_scene.Remove(*inRoom);
    g_scene.SetWorld(nullptr);
    g_AnimObjFactory.ReleaseObject(soldier);
    g_pWorld->ReleaseAll();
}

TEST_F(SampleLevel, Level1_1DefinesTheShadowProjectorUntilTheLevelEnds) {
    gameloop_test::ScreenScope screen;
    ASSERT_NO_FATAL_FAILURE(LoadLevel1_1());
    EXPECT_EQ(Reports().find("CProjector"), std::string::npos) << Reports();

    // The kind character shadows ask for, with its blob texture.
    const u32 shadow = GetStringCRC(tools::world::kShadowProjectorName);
    const CProjectorSystemDef* def = CProjector::FindDefinition(shadow);
    ASSERT_NE(def, nullptr);
    ASSERT_NE(def->m_pTexture, nullptr);
    EXPECT_EQ(def->m_pTexture->GetShape(), SHAPE_entry(def->m_pShapeFile, 0));
    CProjector* projector = CProjector::Create(shadow, true);
    ASSERT_NE(projector, nullptr);
    EXPECT_EQ(projector->GetScene(), &g_scene);
    EXPECT_FLOAT_EQ(projector->GetFrustum().GetFar(), tools::world::ShadowProjectorKind().farDist);

    // The level's end takes the kinds and the projectors with it.
    g_pWorld->ReleaseAll();
    Gameloop_Shutdown();
    EXPECT_FALSE(CProjector::IsClassReady());
    EXPECT_EQ(CProjector::FindDefinition(shadow), nullptr);
    EXPECT_EQ(g_scene.NumProjectors(), 0);
}

TEST_F(SampleLevel, Level1_1sScriptPlacesOneGlareOfItsKindInTheFarWallsOpening) {
    gameloop_test::ScreenScope screen;
    ASSERT_NO_FATAL_FAILURE(LoadLevel1_1());
    EXPECT_EQ(Reports().find("glare kind"), std::string::npos) << Reports();
    CGlareManager& glares = CGlareManager::g_manager;
    // The level's one kind, its angles stored as cosines; the projector kinds before it are none.
    ASSERT_EQ(glares.KindCount(), 1);
    const tools::particles::GlareKind sample = tools::particles::sample_window_glare();
    const CGlareResource* kind = glares.Find(static_cast<int>(GetStringCRC(tools::script::kSampleGlareKind)));
    ASSERT_NE(kind, nullptr);
    EXPECT_NE(kind->Texture(), nullptr);
    EXPECT_FLOAT_EQ(kind->Near(), sample.nearDist);
    EXPECT_FLOAT_EQ(kind->Far(), sample.farDist);
    EXPECT_NEAR(kind->InnerCosine(), std::cos(sample.innerDegrees * 0.017453294f), 1e-6f);
    EXPECT_NEAR(kind->OuterCosine(), std::cos(sample.outerDegrees * 0.017453294f), 1e-6f);

    // The level script's start places one glare in the opening.
    for (int frame = 0; frame < 5; ++frame)
        BSUtilUpdate(1.0f);
    ASSERT_EQ(glares.UsedCount(), 1);
    CGlare* glare = glares.FirstUsed();
    EXPECT_TRUE(g_scene.IsNodeInScene(glare));
    CVector3 at;
    glare->GetPosition(at);
    EXPECT_NEAR(at.x, tools::script::kSampleGlareAt[0], 1e-4f);
    EXPECT_NEAR(at.y, tools::script::kSampleGlareAt[1], 1e-4f);
    EXPECT_NEAR(at.z, tools::script::kSampleGlareAt[2], 1e-4f);

    g_pWorld->ReleaseAll();
    Gameloop_Shutdown();
    EXPECT_FALSE(glares.IsReady());
    EXPECT_EQ(glares.KindCount(), 0);
}

// The level script's start adds the main objective, shown on the objectives page, and a hidden
// bonus one, both with their texts from the prompt table.
TEST_F(SampleLevel, Level1_1sScriptSetsItsMainAndBonusObjectives) {
    gameloop_test::ScreenScope screen;
    ASSERT_NO_FATAL_FAILURE(LoadLevel1_1());
    for (int frame = 0; frame < 5; ++frame)
        BSUtilUpdate(1.0f);
    const SPlayerObjective* main = g_Objectives.GetObjective(tools::script::kSampleMainObjective);
    const SPlayerObjective* bonus = g_Objectives.GetObjective(tools::script::kSampleBonusObjective);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(bonus, nullptr);
    ASSERT_NE(main->text, nullptr);
    ASSERT_NE(bonus->text, nullptr);
    EXPECT_STREQ(main->text, tools::usermsg::kSampleMainObjective);
    EXPECT_STREQ(bonus->text, tools::usermsg::kSampleBonusObjective);
    EXPECT_TRUE(main->shown);
    EXPECT_FALSE(main->bonus);
    EXPECT_FALSE(bonus->shown);
    EXPECT_TRUE(bonus->bonus);
    EXPECT_FALSE(main->completed || bonus->completed);
    EXPECT_EQ(g_Objectives.GetNumBonusObjectives(), 1);
    EXPECT_FALSE(g_Objectives.CheckIfAllMainObjectivsAreCompleted());
    EXPECT_EQ(g_Objectives.GetObjective(3)->text, nullptr) << "no third objective";
}

TEST_F(SampleLevel, Level1_1sMoverPlaysItsFramesAndItsMotionAndKeepsItsPlaceThroughASave) {
    namespace objects = tools::objects;
    gameloop_test::ScreenScope screen;
    ASSERT_NO_FATAL_FAILURE(LoadLevel1_1());

    CStaticObject* mover =
        CStaticObjectFactory::AllocateStaticObject(int(GetStringCRC(objects::kSampleMoverName)), -1, nullptr);
    ASSERT_NE(mover, nullptr);
    ASSERT_EQ(mover->m_meshFrames, objects::kSampleMoverMeshFrames);
    ASSERT_EQ(mover->m_motionFrames, objects::kSampleMoverSteps);

    constexpr unsigned short kArrived = 77;
    tools::script::ScriptHost host;
    ASSERT_TRUE(host.load_simple_recorder("MoverScript", {kArrived}));
    TriggerObject trigger;
    CMatrix placement;
    placement.BuildRotZ(0.25f);
    placement.SetPos(CVector3(2.0f, 0.0f, 0.0f));
    shooter_test::FlexTrigger placed(trigger);
    placed.SetMatrix(placement);
    BSObject* script = host.start("MoverScript", &trigger);
    ASSERT_NE(script, nullptr);
    script->m_pTriggerObject = &trigger;
    mover->SetTMLocalToWorld(placement);
    mover->Init();
    mover->SetScript(script);
    CScene scene;
    scene.Add(*mover);

    // Mesh frames: one frame per six ticks, looping over the three.
    mover->PlayAnimation(objects::kSampleMoverMeshTicks, 0, 0, static_cast<EBSEventEnum>(-1));
    std::vector<int> frames;
    for (int i = 0; i < 4; ++i) {
        for (int t = 0; t < objects::kSampleMoverMeshTicks; ++t)
            scene.Update(1.0f);
        frames.push_back(mover->m_meshFrame);
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 0, 1}));

    // The motion file to its end frame: the object ends on the last frame and the event is raised.
    host.deliveries.clear();
    mover->StartMotionPlayback(0, objects::kSampleMoverSteps, static_cast<EBSEventEnum>(kArrived));
    for (int t = 0; t < objects::kSampleMoverSteps * objects::kSampleMoverTicks && host.deliveries.empty(); ++t) {
        scene.Update(1.0f);
        host.tick(0.0f);
    }
    ASSERT_EQ(host.deliveries.size(), 1u);
    EXPECT_EQ(host.deliveries[0].event, kArrived);
    CVector3 at;
    mover->GetPosition(at);
    EXPECT_NEAR(at.y, float(objects::kSampleMoverSteps - 1), 1e-4f);
    EXPECT_EQ(mover->m_motionFrame, objects::kSampleMoverSteps - 1);

    // A save round trip gives the matrix back.
    const CMatrix saved = mover->m_matrix;
    std::vector<u8> area(BitBuffer::BYTES, 0);
    BitBuffer buffer(area.data());
    g_GameSettings.m_serializeMode = SERIALIZE_WRITING;
    buffer.SaveBegin();
    mover->SerializeSaveData();
    buffer.SaveEnd();
    mover->SetTMLocalToWorld(placement);
    g_GameSettings.m_serializeMode = SERIALIZE_READING;
    buffer.LoadBegin();
    mover->SerializeSaveData();
    buffer.LoadEnd();
    g_GameSettings.m_serializeMode = SERIALIZE_IDLE;
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(mover->m_matrix.m[k], saved.m[k]) << k;

    scene.Remove(*mover);
    script->m_pTriggerObject = nullptr;
    CStaticObjectFactory::DeallocateStaticObject(mover);
    g_pWorld->ReleaseAll();
}

} // namespace

namespace {

// Level 1_1's player start makes player 0 with its script; the triggers' scripts make their objects
// in the scene at the triggers' places, each with its child script: the prop and the tank when they
// start, the soldier from the spawner's entry code, and the tank's script adds the turret, gun and
// machine gun when it starts. Each is made once.
TEST_F(SampleLevel, Level1_1sTriggerScriptsMakeThePropTheSoldierAndTheTankWithItsParts) {
    namespace property = tools::property;
    namespace objects = tools::objects;
    gameloop_test::ScreenScope screen;
    ASSERT_NO_FATAL_FAILURE(LoadLevel1_1());
    EXPECT_EQ(Reports().find("ERROR"), std::string::npos) << Reports();
    ASSERT_NE(g_pPlayers[0], nullptr);
    EXPECT_NE(g_pPlayers[0]->GetScriptObject(), nullptr) << "the start's child script";
    ASSERT_GT(g_pNumTriggers, static_cast<int>(property::kSampleSpawnerTriggerNumber));
    // The level's first seconds of scripts: the children's start events are delivered.
    for (int frame = 0; frame < 120; ++frame)
        BSUtilUpdate(1.0f);

    auto count = [](BSGO_Basic* list) {
        int n = 0;
        for (; list && n < 100; list = list->m_pNext) ++n;
        return n;
    };
    ASSERT_EQ(count(g_pGermanList), 2) << "the first soldier and the ambush's second";
    ASSERT_EQ(count(g_pTankList), 1);
    BSGO_Basic* soldier = nullptr;
    for (BSGO_Basic* b = g_pGermanList; b; b = b->m_pNext)
        if (b->m_pScriptObject &&
            b->m_pScriptObject->m_pTriggerObject == &g_pTriggerObjects[property::kSampleSpawnerTriggerNumber])
            soldier = b;
    ASSERT_NE(soldier, nullptr);
    BSGO_Basic* tank = g_pTankList;
    BSGO_Basic* prop = nullptr;
    for (BSGO_Basic* b = g_pBoxList; b; b = b->m_pNext)
        if (b->m_pScriptObject &&
            b->m_pScriptObject->m_pTriggerObject == &g_pTriggerObjects[property::kSamplePropTriggerNumber])
            prop = b;
    ASSERT_NE(prop, nullptr);
    const struct {
        BSGO_Basic* handle;
        unsigned trigger;
    } made[] = {{prop, property::kSamplePropTriggerNumber},
                {soldier, property::kSampleSpawnerTriggerNumber},
                {tank, property::kSampleTankTriggerNumber}};
    for (const auto& m : made) {
        SCOPED_TRACE(m.trigger);
        ISceneNode* node = m.handle->GetSceneNode();
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(g_scene.IsNodeInScene(node));
        ASSERT_NE(m.handle->m_pScriptObject, nullptr);
        EXPECT_TRUE(BSObjectIsLive(m.handle->m_pScriptObject));
        EXPECT_EQ(m.handle->m_pScriptObject->m_pTriggerObject, &g_pTriggerObjects[m.trigger]);
        CVector3 placed;
        node->GetPosition(placed);
        CVector3 wanted;
        g_pTriggerObjects[m.trigger].GetPosition(wanted);
        EXPECT_NEAR(placed.x, wanted.x, 1e-3f);
        EXPECT_NEAR(placed.y, wanted.y, 1e-3f);
    }
    EXPECT_NE(soldier->GetSceneNode()->AsSoldierObject(), nullptr);
    EXPECT_EQ(prop->GetScriptFloat(BSGO_WORD_HEALTH), 10.0f);
    EXPECT_EQ(soldier->GetScriptFloat(BSGO_WORD_HEALTH), property::kSampleSoldierHitPoints);

    CTankObject* hull = tank->GetSceneNode()->AsStaticObject()->AsHierTankObject();
    ASSERT_NE(hull, nullptr);
    const int parents[objects::kSampleTankParts] = {-1, objects::kSampleTankHull, objects::kSampleTankTurret,
                                                   objects::kSampleTankTurret};
    for (int part = 1; part < objects::kSampleTankParts; ++part) {
        SCOPED_TRACE(part);
        CHierObject* sub = hull->GetSubObject(part);
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->GetScriptObject(), tank->m_pScriptObject);
        EXPECT_EQ(sub->GetParent(), hull->GetSubObject(parents[part]));
    }
    // Each part has a model to draw.
    for (int part = 0; part < objects::kSampleTankParts; ++part)
        EXPECT_NE(hull->GetSubObject(part)->m_pMesh->GetModel(), nullptr) << part;
    // The gun lies along the hull's forward axis, as its mount on the turret holds it: its muzzle is
    // ahead of the turret's gun mount along that axis.
    hull->BeginUpdate(1.0f);
    hull->AttemptUpdate(1.0f);
    hull->CommitUpdate();
    const CVector3 forward = hull->m_matrix.GetFront();
    CHierObject* gun = hull->GetSubObject(objects::kSampleTankGun);
    const CVector3 gunForward = gun->m_matrix.GetFront();
    EXPECT_NEAR(gunForward.Dot(forward), 1.0f, 1e-4f);
    CMatrix muzzle;
    muzzle.GetSlot(0);
    gun->GetAttachPointMatrix(int(objects::kSampleTankMuzzleNode), &muzzle);
    CMatrix muzzleWorld;
    muzzleWorld.Multiply(muzzle, gun->m_matrix);
    const CVector3 barrel = muzzleWorld.GetPos() - gun->m_matrix.GetPos();
    EXPECT_NEAR(barrel.Dot(forward), 2.5f, 1e-3f) << "the muzzle 2.5 ahead of the mount";
    EXPECT_NEAR(barrel.Cross(forward).Length(), 0.0f, 1e-3f);
}

// Each load of a level reads its script classes from a newly loaded archive. A class file of the new
// archive can land at the address and with the size of one read from an earlier load: it must be
// read as the new file it is, not taken for the class prepared there before. The level goes as a
// failed or abandoned load leaves it (no script shutdown), and as the game's shutdown ends it.
TEST_F(SampleLevel, Level1_1LoadsAgainAfterItsArchiveIsGone) {
    for (int load = 0; load < 4; ++load) {
        SCOPED_TRACE(load);
        {
            gameloop_test::ScreenScope screen;
            ASSERT_NO_FATAL_FAILURE(LoadLevel1_1());
            ASSERT_NE(g_pPlayers[0], nullptr);
            EXPECT_NE(g_pPlayers[0]->GetScriptObject(), nullptr) << "the start's child script";
            ASSERT_GT(g_pNumTriggers, static_cast<int>(tools::property::kSamplePropTriggerNumber));
            EXPECT_NE(g_pTriggerObjects[tools::property::kSamplePropTriggerNumber].m_pScriptObject, nullptr);
            if (load % 2) Gameloop_Shutdown();
        }
        TearDown();
        SetUp();
    }
}

// Restarting level 1_1 in place gives the player the weapons of its start again, and every weapon
// it had goes back to its pool: ten restarts leave the pools as the level's load left them, the
// projectors' too.
TEST_F(SampleLevel, Level1_1RestartedTenTimesHoldsAsManyWeaponsAsAtItsStart) {
    gameloop_test::ScreenScope screen;
    ASSERT_NO_FATAL_FAILURE(LoadLevel1_1());
    g_GameSettings.StoreSaveData(false); // the level-start data, as main stores it
    CPlayerObject* player = g_pPlayers[0];
    ASSERT_NE(player, nullptr);
    CDestructorQueue::Execute();
    const int weapons = g_WeaponFactory.GetPool().GetUsedCount();
    const int viewModels = g_AnimObjFactory.PlayerWeaponPool().GetUsedCount();
    ASSERT_GT(viewModels, 0) << "the player starts with a weapon";
    const u32 held = player->m_currentWeaponCrc;
    // Projectors a script makes (two per run here) end with the run: the pool of 16 would be full
    // by the eighth restart.
    const u32 shadow = GetStringCRC(tools::world::kShadowProjectorName);
    const int projectors = g_ProjectorList.NumUsed();
    for (int restart = 1; restart <= 10; ++restart) {
        SCOPED_TRACE(restart);
        ASSERT_NE(CProjector::Create(shadow, true), nullptr);
        ASSERT_NE(CProjector::Create(shadow, true), nullptr);
        Gameloop_Restart();
        CDestructorQueue::Execute();
        EXPECT_EQ(g_WeaponFactory.GetPool().GetUsedCount(), weapons);
        EXPECT_EQ(g_AnimObjFactory.PlayerWeaponPool().GetUsedCount(), viewModels);
        EXPECT_EQ(player->m_currentWeaponCrc, held);
        EXPECT_EQ(g_ProjectorList.NumUsed(), projectors);
    }
    g_pWorld->ReleaseAll();
}

} // namespace
