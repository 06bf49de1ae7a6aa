// The effect built-ins through the harness: where particle systems, glares and lights are placed,
// which handles a script gets, and that a handle kept after its effect ended does nothing.
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/triggerobject.h"
#include "source/display/light.h"
#include "source/game_logic/gameloop.h"
#include "source/gfx/decals.h"
#include "source/gfx/glare.h"
#include "source/object/animobject.h"
#include "source/object/staticobject.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scene.h"
#include "source/volume/sphere.h"
#include "source/weapons/weapon.h"
#include "tests/script/object_fixture.h"
#include "tests/support/builtin_harness.h"
#include "tests/support/message_tables.h"
#include "tests/support/flex_trigger.h"
#include "tests/support/particle_defs.h"
#include "tools/property/light_records.h"
#include "tools/script/level_script.h"
#include "source/UserInterface/popupmessages.h"

#include <bit>

namespace effect_builtins_test {

using shooter_test::BuiltinHarness;
using shooter_test::FlexTrigger;

s32 fbits(float f) {
    return std::bit_cast<s32>(f);
}

template <typename T> s32 handle(const T* p) {
    return static_cast<s32>(scripttest::word(p));
}

s32 particle_handle(const IParticleSystem* system) {
    return static_cast<s32>(CPSManager::HandleOf(system));
}

using particle_test::LastCreated;

class EffectBuiltins : public scripttest::ObjectTest {
public:
    void SetUp() override {
        ObjectTest::SetUp();
        g_scene.Reset();
        CLight::InitClass(&g_scene);
        // 0x51 and "smoke" run until stopped; 0x52 ends by itself.
        m_particles = std::make_unique<particle_test::DefsScope>(std::vector<tools::particles::ProcDef>{
            particle_test::DefsScope::Def(0x51, 0.0f), particle_test::DefsScope::Def(0x52, 0.5f),
            particle_test::DefsScope::Def(AssetCRC("smoke"), 0.0f)});
        m_flex = std::make_unique<FlexTrigger>(m_trigger);
        CMatrix m;
        m.GetSlot(0);
        m.SetPos(CVector3(5.0f, 6.0f, 7.0f));
        m_flex->SetMatrix(m);
        ASSERT_TRUE(host->load_recorder("EffectSelf", {tools::script::RecorderMachine{0, 0, {{}}}}));
        m_self = host->start("EffectSelf", &m_trigger);
        ASSERT_NE(m_self, nullptr);
    }
    void TearDown() override {
        m_particles.reset();
        CLight::ShutdownClass();
        g_scene.Reset();
        g_pNumTriggers = m_numTriggers;
        ObjectTest::TearDown();
    }
    // Built-ins with a result pop one word less than their arguments; the others all of them.
    s32 call(BSBuiltInFunction f, const std::vector<s32>& args, bool result, void* node = nullptr) {
        BuiltinHarness h;
        const s16 n = static_cast<s16>(args.size());
        EXPECT_TRUE(h.call(f, args, static_cast<s16>(result ? n - 1 : n), n, m_self, node));
        return result ? h.result() : 0;
    }
    static CVector3 position_of(const ISceneNode* node) {
        CVector3 p;
        node->GetPosition(p);
        return p;
    }

    TriggerObject m_trigger;
    std::unique_ptr<FlexTrigger> m_flex;
    std::unique_ptr<particle_test::DefsScope> m_particles;
    BSObject* m_self = nullptr;
    light_records::LightRecords m_records;
    int m_numTriggers = g_pNumTriggers;
};

TEST_F(EffectBuiltins, ParticleSystemsArePlacedAtTheObjectOrTheTriggerAndOnlyEternalOnesHandedBack) {
    const s32 offset[3] = {fbits(1.0f), fbits(0.0f), fbits(0.0f)};
    // At the trigger, moved along its own axes.
    const s32 got = call(BIFunc_CreateParticleSystemByType, {0x51, offset[0], offset[1], offset[2]}, true);
    CParticleSystem* system = LastCreated();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(got, particle_handle(system));
    const CVector3 at = position_of(system);
    EXPECT_EQ(at.x, 6.0f);
    EXPECT_EQ(at.z, 7.0f);

    // At a turned object: the offset follows the object's rightward axis (here +y).
    CStaticObject prop;
    prop.m_matrix.BuildRotZ(1.5707964f);
    prop.m_matrix.SetPos(CVector3(10.0f, 0.0f, 0.0f));
    call(BIFunc_CreateParticleSystemByType, {0x51, offset[0], offset[1], offset[2]}, true, &prop);
    const CVector3 turned = position_of(LastCreated());
    EXPECT_NEAR(turned.x, 10.0f, 1e-5f);
    EXPECT_NEAR(std::abs(turned.y), 1.0f, 1e-5f);

    // A burst ends by itself: created and placed, but the script gets 0.
    const int created = particle_test::LiveCount();
    EXPECT_EQ(call(BIFunc_CreateParticleSystemByType, {0x52, 0, 0, 0}, true), 0);
    EXPECT_EQ(particle_test::LiveCount(), created + 1);
    EXPECT_EQ(call(BIFunc_CreateParticleSystemByType, {0, 0, 0, 0}, true), 0) << "no definition";
}

TEST_F(EffectBuiltins, AttachPointsTakeTheHostOrTheSoldiersWeapon) {
    CSoldierObject soldier;
    CWeapon weapon;
    BSGO_Dummy soldierGO;
    soldierGO.SetSceneNode(&soldier);
    BSObject* soldierScript = host->start("EffectSelf", nullptr, &soldierGO);
    static char text[] = "fx\\smoke.psd";
    ASSERT_TRUE(BSRegisterScriptRegion(text, sizeof text, false, "test string"));
    const s32 name = handle(text);

    EXPECT_NE(call(BIFunc_CreateParticleSystemByNameAtAttachPoint, {name, 0x77, handle(soldierScript)}, true), 0);
    EXPECT_EQ(LastCreated()->GetParent(), &soldier);
    EXPECT_EQ(LastCreated()->GetAttachId(), 0x77u);
    EXPECT_EQ(particle_test::CrcOf(LastCreated()), AssetCRC("smoke"));

    // No weapon in hand: the system comes back unplaced; with one it is attached to the weapon.
    const s32 unplaced =
        call(BIFunc_CreateParticleSystemByNameAtWeaponsAttachPoint, {name, 0x78, handle(soldierScript)}, true);
    EXPECT_EQ(unplaced, particle_handle(LastCreated()));
    EXPECT_EQ(LastCreated()->GetParent(), nullptr);
    soldier.m_weapons[soldier.m_currentWeapon] = &weapon;
    call(BIFunc_CreateParticleSystemByNameAtWeaponsAttachPoint, {name, 0x78, handle(soldierScript)}, true);
    EXPECT_EQ(LastCreated()->GetParent(), &weapon);
    BSUnregisterScriptRegion(text);
}

TEST_F(EffectBuiltins, AStaleParticleHandleDoesNothing) {
    const s32 h = call(BIFunc_CreateParticleSystemByType, {0x51, 0, 0, 0}, true);
    IParticleSystem* found = CPSManager::FindLive(u32(h));
    ASSERT_NE(found, nullptr);
    CParticleSystem* system = found->AsProceduralParticleSystem();
    ASSERT_NE(system, nullptr);
    call(BIFunc_SetParticleSystemVelocity, {h, fbits(1.0f), fbits(2.0f), fbits(3.0f)}, false);
    EXPECT_EQ(system->GetSystemInitialVelocity().y, 2.0f);
    call(BIFunc_DestroyParticleSystem, {h}, false);
    EXPECT_FALSE(system->IsActive()) << "it stops emitting; its particles live on";
    // One particle lifetime later it ends, and the next system takes its slot.
    for (int tick = 0; tick < 200 && CPSManager::FindLive(u32(h)); ++tick) {
        CPSManager::Update(1.0f);
        system->BeginUpdate(1.0f);
        CDestructorQueue::Execute();
    }
    EXPECT_EQ(CPSManager::FindLive(u32(h)), nullptr);
    const s32 next = call(BIFunc_CreateParticleSystemByType, {0x51, 0, 0, 0}, true);
    ASSERT_EQ(LastCreated(), system) << "the slot is reused";
    EXPECT_NE(next, h);

    // Every later use of the handle, and handles that never were one, are ignored with a warning.
    reports().clear();
    s32 local = 0;
    for (s32 stale : {h, handle(&local), 0x7FFFFFF0}) {
        call(BIFunc_SetParticleSystemVelocity, {stale, fbits(9.0f), fbits(9.0f), fbits(9.0f)}, false);
        call(BIFunc_ResetParticleSystemRotation, {stale}, false);
        call(BIFunc_DestroyParticleSystem, {stale}, false);
    }
    EXPECT_EQ(system->GetSystemInitialVelocity().y, 0.0f) << "the slot's new system is untouched";
    EXPECT_TRUE(system->IsActive());
    EXPECT_NE(reports().find("no live particle system"), std::string::npos);
}

TEST_F(EffectBuiltins, GlaresStandAtAPlainStaticObjectsVolume) {
    // The level's contents: the particle definitions and one glare kind, 0x61.
    tools::particles::GlareKind kind;
    kind.crc = 0x61;
    m_particles.reset();
    m_particles = std::make_unique<particle_test::DefsScope>(std::vector<tools::lfc::Record>{
        tools::particles::record(particle_test::DefsScope::Def(0x51, 0.0f)), tools::particles::record(kind)});
    CGlare::InitClass();
    struct Shutdown {
        ~Shutdown() { CGlare::ShutdownClass(); }
    } shutdown;
    auto last = [] { return CGlareManager::g_manager.FirstUsed(); };
    CStaticObject prop;
    prop.m_matrix.SetPos(CVector3(1.0f, 1.0f, 1.0f));
    CVolSphere volume(CVector3(4.0f, 4.0f, 4.0f), 1.0f);
    const s32 up[3] = {fbits(0.0f), fbits(0.0f), fbits(2.0f)};
    call(BIFunc_GlareCreateByType, {0x61, up[0], up[1], up[2]}, true, &prop);
    EXPECT_EQ(position_of(last()).z, 3.0f) << "no volume: the object's own position";
    prop.m_pWorldVolumes[1] = &volume;
    const s32 got = call(BIFunc_GlareCreateByType, {0x61, up[0], up[1], up[2]}, true, &prop);
    EXPECT_EQ(got, handle(last()));
    const CVector3 at = position_of(last());
    EXPECT_EQ(at.x, 4.0f);
    EXPECT_EQ(at.z, 6.0f);
    // Particles take the object's own matrix.
    call(BIFunc_CreateParticleSystemByType, {0x51, 0, 0, 0}, true, &prop);
    EXPECT_EQ(position_of(LastCreated()).x, 1.0f);
    // The placeholder has no projector definitions: nothing comes back.
    EXPECT_EQ(call(BIFunc_ProjectorCreateByType, {0x62, 0, 0, 0}, true, &prop), 0);
    EXPECT_EQ(call(BIFunc_GlareCreateByType, {0x62, 0, 0, 0}, true, &prop), 0) << "an unknown kind";
    call(BIFunc_GlareDestroy, {got}, false);
    EXPECT_EQ(position_of(last()).x, 4.0f) << "left in place";
    EXPECT_EQ(CGlareManager::g_manager.UsedCount(), 2);
}

TEST_F(EffectBuiltins, LightsByTypeAndAnimatedLightsById) {
    light_records::AnimatedLightDesc typed;
    typed.typeId = 0x71;
    typed.colours = {{255, 255, 255, 255}};
    CLight::Register(m_records.AnimatedLights({typed}), 1);

    // Attach set but no current object: at the trigger, moved by the offset.
    const s32 got = call(BIFunc_CreateLightByType, {0x71, fbits(0.0f), fbits(0.0f), fbits(1.0f), 1}, true);
    ASSERT_NE(got, 0);
    auto* light = reinterpret_cast<CLight*>(static_cast<uintptr_t>(u32(got)));
    EXPECT_EQ(position_of(light).x, 5.0f);
    EXPECT_EQ(position_of(light).z, 8.0f);
    EXPECT_EQ(call(BIFunc_CreateLightByType, {0x72, 0, 0, 0, 0}, true), 0) << "an unknown type";

    // DestroyLight once takes it out of the scene; the stale handle then does nothing.
    call(BIFunc_DestroyLight, {got}, false);
    EXPECT_FALSE(g_scene.IsNodeInScene(light));
    CDestructorQueue::Execute();
    call(BIFunc_DestroyLight, {got}, false);

    // Two animated-light triggers sharing an id both light; one with another id does not.
    light_records::AnimatedLightDesc a, b, other;
    a.id = b.id = 9;
    other.id = 10;
    a.colours = b.colours = other.colours = {{200, 100, 50, 255}};
    a.position[0] = 1.0f;
    b.position[0] = 2.0f;
    KVT_animatedLight_Struct* records[] = {m_records.AnimatedLight(a), m_records.AnimatedLight(b),
                                           m_records.AnimatedLight(other)};
    for (int i = 0; i < 3; i++) g_pTriggerObjects[i] = TriggerObject{0, nullptr, records[i]};
    g_pNumTriggers = 3;
    const int before = CAnimLightManager::GetInstance()->NumPropertyLights();
    call(BIFunc_ActivateAnimatedLightByID, {9}, false);
    EXPECT_EQ(CAnimLightManager::GetInstance()->NumPropertyLights(), before + 2);
    call(BIFunc_DeactivateAnimatedLightByID, {9}, false);
    CDestructorQueue::Execute();
    CDestructorQueue::Execute();
    EXPECT_EQ(CAnimLightManager::GetInstance()->NumPropertyLights(), before);
    for (int i = 0; i < 3; i++) g_pTriggerObjects[i] = TriggerObject{};
}

TEST_F(EffectBuiltins, DecalsAndLightPriority) {
    // Before any level: the call makes the manager, which holds no decals.
    CDecalManager::ResetSingleton();
    call(BIFunc_ClearDecals, {}, false);
    ASSERT_TRUE(CDecalManager::Exists());
    EXPECT_EQ(CDecalManager::GetSingleton()->GetDecalCount(), 0);
    CDecalManager::ResetSingleton();
    CStaticObject prop;
    call(BIFunc_SetMaxLightPriority, {3}, false, &prop);
    EXPECT_EQ(prop.m_lightVolumePriority, 3);
    call(BIFunc_SetMaxLightPriority, {4}, false); // no current object: nothing
    EXPECT_EQ(prop.m_lightVolumePriority, 3);
}

} // namespace effect_builtins_test

namespace effect_builtins_test {

// The sample disc's level script, run by the machine: the prompt at its start, then the light of id
// 7 on 150 ticks later and off 60 ticks after that, for every trigger with that id.
TEST_F(EffectBuiltins, TheSampleLevelScriptSwitchesItsLightOnAndOff) {
    tools::script::LevelScript script = tools::script::sample_level_script();
    host->bind(script.bifs, {{"SampleTimer", scripttest::bif_probe}});
    ASSERT_TRUE(host->load(script.model));
    light_records::AnimatedLightDesc a, b;
    a.id = b.id = tools::script::kSampleLightId;
    a.colours = b.colours = {{255, 255, 240, 255}};
    g_pTriggerObjects[0] = TriggerObject{0, nullptr, m_records.AnimatedLight(a)};
    g_pTriggerObjects[1] = TriggerObject{0, nullptr, m_records.AnimatedLight(b)};
    g_pNumTriggers = 2;
    reports().clear();
    ASSERT_NE(host->start(tools::script::kSampleScriptName), nullptr);
    EXPECT_EQ(shooter_test::PromptTexts(reports()), std::vector<std::string>{"1944"});

    auto lights = [] { return CAnimLightManager::GetInstance()->NumPropertyLights(); };
    auto run = [&](int ticks) {
        for (int i = 0; i < ticks; i++) {
            host->tick(1.0f);
            CDestructorQueue::Execute();
        }
    };
    run(148);
    EXPECT_EQ(lights(), 0);
    run(4);
    EXPECT_EQ(lights(), 2) << "both triggers with the id";
    run(56);
    EXPECT_EQ(lights(), 2);
    run(6);
    EXPECT_EQ(lights(), 0);
    EXPECT_EQ(scripttest::probes(), (std::vector<s32>{1, 2, 3})) << "the timer counts beside";
    for (int i = 0; i < 2; i++) g_pTriggerObjects[i] = TriggerObject{};
}

} // namespace effect_builtins_test
