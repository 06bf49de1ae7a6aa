// The weapon and bullet factories over a generated level: the file chosen by mode and difficulty,
// shared sprites and meshes, damaged files ending the load, a level without weapons, and the
// weapon pool with its muzzle flashes.
#include "source/ai_core/aiobject.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/sprite.h"
#include "source/object/objectfactory.h"
#include "source/scene/destructorqueue.h"
#include "source/system/crc.h"
#include "source/system/tlt.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponfactory.h"
#include "tests/gameloop/level_fixture.h"
#include "tests/support/ai_doubles.h"
#include "tests/support/text_count.h"
#include "tests/support/coop_program.h"
#include "tools/objects/object_records.h"
#include "tools/script/script_host.h"
#include "tools/shape/shape_writer.h"
#include "tools/weapons/weapon_params_writer.h"

namespace gameloop_test {
namespace {

using namespace tools::weapons;

// Builds weapon files and small levels in memory, loads them through the real level loader and
// checks what the weapon and bullet factories made of them. SharingFile gives the records, Plan
// puts the written files and their pictures and meshes into a level, and Load starts the level and
// then the factories in the order they need. Tests then look records up by the CRC of their name.
// The factories, the destructor queue and the report text are shared by all tests, so TearDown
// empties the first two and a test clears the reports before it reads new ones.
std::vector<u8> Picture() {
    tools::shape::Entry e;
    e.name = "icon";
    e.image = tools::shape::image(tools::shape::RGBA8, 8, 8);
    return tools::shape::write({e});
}

// Tests find the record again by the CRC of this name. The clip size doubles as a mark that tells
// otherwise equal files apart.
Weapon Named(const char* name, const char* mesh, const char* sprite, s16 clip = 30) {
    Weapon w;
    w.name = name;
    w.meshName = mesh;
    w.spriteName = sprite;
    w.clipSize = clip;
    return w;
}

// The index is the record's place in the projectile table, so Round(5, ...) is found at
// projectiles[5]. The cast keeps the CRC's bits; one with its top bit set becomes negative.
Projectile Round(u16 index, const char* name, const char* sprite) {
    Projectile p;
    p.index = index;
    p.crc = static_cast<s32>(GetStringCRC(name));
    p.spriteName = sprite;
    return p;
}

// Four weapons: two sharing a sprite and a mesh, one whose sprite is missing, one whose mesh is;
// projectiles 5 and 7 share a sprite, 9's is missing; thrown 1's is missing.
File SharingFile(s16 rifleClip) {
    File file;
    Thrown lost;
    lost.index = 1;
    lost.crc = static_cast<s32>(GetStringCRC("Lost"));
    lost.spriteName = "lost.tga";
    // The order matters to the damaged-file test, which changes records[1], the projectile with
    // index 5. The ".tga" names are looked for as ".gsh": Plan supplies round.gsh but no lost.gsh,
    // which is what makes "lost.tga" a missing sprite.
    file.records = {Record::Of(Named("Rifle", "shared.msh", "shared.gsh", rifleClip)),
                    Record::Of(Round(5, "RifleRound", "round.tga")),
                    Record::Of(Named("Carbine", "shared.msh", "shared.gsh")),
                    Record::Of(Round(7, "CarbineRound", "round.tga")),
                    Record::Of(Named("Flare", "flare.msh", "nothere.gsh")),
                    Record::Of(Round(9, "FlareRound", "lost.tga")),
                    Record::Of(Named("Ghost", "nothere.msh", "ghost.gsh")),
                    Record::Of(lost)};
    return file;
}

class WeaponsLevelTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        m_screen = std::make_unique<ScreenScope>(); // sprites wait for the processor when they go
    }
    // The screen goes after the factories and the queue, because deleting a sprite still needs it.
    // A test may have shut the factories down itself, so both Shutdown calls can be second ones.
    void TearDown() override {
        g_WeaponFactory.Shutdown();
        g_BulletFactory.Shutdown();
        CStaticObjectFactory::Shutdown();
        CDestructorQueue::Reset();
        m_screen.reset();
        LevelTest::TearDown();
    }
    // A level whose resource 25 names `files` in fields 3 to 6 (empty: the field is left out).
    tools::level::LevelPlan Plan(const std::vector<std::pair<std::string, std::vector<u8>>>& files) {
        tools::level::LevelPlan plan;
        tools::lfc::Record names;
        names.type = TLT_RES_LEVEL_NAMES;
        // Three zeros fill fields 0 to 2, so the first file lands in field 3. The callers' order
        // is therefore fixed: easy, medium, hard, multiplayer.
        for (int i = 0; i < 3; ++i) names.fields.push_back(tools::lfc::Field::Int(0));
        for (const auto& [name, bytes] : files) {
            names.fields.push_back(tools::lfc::Field::FileName(name));
            // A name with no bytes stays in the record but gets no file in the archive, which is
            // how a test asks for a missing file.
            if (!bytes.empty()) plan.levelFiles.push_back({name, bytes});
        }
        plan.records.push_back(names);
        // nothere.gsh, lost.gsh and nothere.msh are left out here on purpose; adding one would
        // undo the missing cases of SharingFile.
        for (const char* picture : {"shared.gsh", "ghost.gsh", "round.gsh"}) plan.levelFiles.push_back({picture, Picture()});
        for (const char* mesh : {"shared.msh", "flare.msh", "flash.msh"}) plan.levelFiles.push_back({mesh, EmptyMeshRecord()});
        // The muzzle-flash templates and a static-object pool for them.
        for (u32 crc : {CWeaponFactory::MUZZLE_FLASH_NPC_CRC, CWeaponFactory::MUZZLE_FLASH_PLAYER_CRC}) {
            tools::lfc::Record mesh;
            mesh.type = TLT_RES_STATIC_MESH;
            mesh.fields = {tools::lfc::Field::Int(0), tools::lfc::Field::FileName("flash.msh"),
                           tools::lfc::Field::Int(static_cast<s32>(crc)), tools::lfc::Field::Int(0)};
            plan.records.push_back(mesh);
        }
        plan.settings.overrides[51] = tools::lfc::Field::Int(8);
        return plan;
    }
    // The resources come first because the factories read their files from them, and the static
    // objects come before the weapons, whose Init makes the muzzle flashes from them. A failed
    // load is not checked here, since one test wants it, so each caller asks TLT_Async_Failed for
    // itself.
    void Load(const tools::level::LevelPlan& plan) {
        WriteAndStart(plan);
        LoadResourcesOnly();
        CStaticObjectFactory::Init();
        g_BulletFactory.Init();
        g_WeaponFactory.Init();
        g_pBulletFactory = &g_BulletFactory;
    }
    // Inside the fixture this name hides the file format's Weapon type, so tests make their
    // records through Named.
    WeaponProperties_struct* Weapon(const char* name) {
        return g_WeaponFactory.GetWeaponPropertiesByCRC(static_cast<int>(GetStringCRC(name)), nullptr);
    }
    std::unique_ptr<ScreenScope> m_screen;
};

TEST_F(WeaponsLevelTest, SpritesAndMeshesAreSharedByName) {
    // All four names get the same bytes, so the result does not depend on the mode or difficulty
    // in force.
    const std::vector<u8> bytes = Write(SharingFile(30));
    Load(Plan({{"easy.wpn", bytes}, {"medium.wpn", bytes}, {"hard.wpn", bytes}, {"mp.wpn", bytes}}));
    ASSERT_FALSE(TLT_Async_Failed()) << TLT_Async_FailureReason();
    // Of the eight records four are weapons; the projectiles and the thrown one go to the bullet
    // factory.
    ASSERT_EQ(g_WeaponFactory.GetWeapons().size(), 4u);
    WeaponProperties_struct* rifle = Weapon("Rifle");
    WeaponProperties_struct* carbine = Weapon("Carbine");
    ASSERT_TRUE(rifle && carbine);
    EXPECT_NE(rifle->sprite.get(), nullptr);
    EXPECT_EQ(rifle->sprite.get(), carbine->sprite.get());
    EXPECT_TRUE(rifle->sprite->HasTexture());
    EXPECT_NE(rifle->mesh.get(), nullptr);
    EXPECT_EQ(rifle->mesh.get(), carbine->mesh.get());
    EXPECT_NE(rifle->mesh->GetRecord(), nullptr) << "the record was accepted";
    EXPECT_NE(Weapon("Flare")->sprite.get(), nullptr) << "a weapon keeps its sprite even without an image";
    EXPECT_FALSE(Weapon("Flare")->sprite->HasTexture());
    EXPECT_EQ(Weapon("Ghost")->mesh.get(), nullptr) << "a mesh not in the archive: not drawn";
    // The four weapons name three meshes: shared.msh counts once, flare.msh once, and nothere.msh
    // not at all.
    EXPECT_EQ(g_WeaponFactory.GetNumMeshes(), 2);

    std::vector<ProjectileBulletProperties_struct>& projectiles = g_BulletFactory.GetProjectileTable();
    // The record said "round.tga"; the table holds the name with the extension of the file really
    // loaded.
    EXPECT_STREQ(projectiles[5].spriteName, "round.gsh");
    EXPECT_NE(projectiles[5].sprite.get(), nullptr);
    EXPECT_EQ(projectiles[5].sprite.get(), projectiles[7].sprite.get());
    EXPECT_EQ(projectiles[9].sprite.get(), nullptr) << "a projectile sprite without its image is deleted";
    EXPECT_NE(g_BulletFactory.GetThrownTable()[1].sprite.get(), nullptr) << "a thrown one is kept";
    EXPECT_EQ(g_BulletFactory.GetBulletSprite(true, 7), projectiles[5].sprite.get());
    // The answer is the thrown record's index, 1, not a position among the eight records of the
    // file.
    EXPECT_EQ(g_BulletFactory.GetBulletByCRC(GetStringCRC("Lost")), 1);

    // Shared sprites go once (the sanitizer build catches a second delete).
    g_WeaponFactory.Shutdown();
    g_BulletFactory.Shutdown();
    EXPECT_FALSE(g_WeaponFactory.IsInitialised());
    // Shutdown also clears the global pointer, so nothing is left pointing at a flash that is
    // gone.
    EXPECT_EQ(g_pStaticObjectMuzzleFlashNPC, nullptr);
}

TEST_F(WeaponsLevelTest, TheCoopProgramListsAWeaponWhoseMeshIsMissing) {
    shooter_test::ScopedCoopProgram program(true);
    const std::vector<u8> bytes = Write(SharingFile(30));
    Reports().clear();
    Load(Plan({{"easy.wpn", bytes}, {"medium.wpn", bytes}, {"hard.wpn", bytes}, {"mp.wpn", bytes}}));
    ASSERT_FALSE(TLT_Async_Failed()) << TLT_Async_FailureReason();
    EXPECT_EQ(console_test::CountOf(Reports(), "Unable to load weapon mesh [nothere.msh]\n"), 1u) << Reports();
    // The count above takes the whole line and this one only its start, so a report about a second
    // mesh would make this 2 while the other stayed 1.
    EXPECT_EQ(console_test::CountOf(Reports(), "Unable to load weapon mesh"), 1u) << "only the missing one";
    EXPECT_EQ(Weapon("Ghost")->mesh.get(), nullptr);
    EXPECT_NE(Weapon("Rifle")->mesh.get(), nullptr) << "the other weapons load";
}

TEST_F(WeaponsLevelTest, FileChosenByModeAndDifficulty) {
    // The clip size shows which file was read: 1 for easy, 2 for medium, 3 for hard and 4 for
    // multiplayer.
    const tools::level::LevelPlan plan = Plan({{"easy.wpn", Write(SharingFile(1))},
                                               {"medium.wpn", Write(SharingFile(2))},
                                               {"hard.wpn", Write(SharingFile(3))},
                                               {"mp.wpn", Write(SharingFile(4))}});
    WriteAndStart(plan);
    LoadResourcesOnly();
    struct Case {
        bool multiplayer;
        int difficulty;
        int clip;
    };
    // Difficulty 0 falls back to the easy file, and in multiplayer the difficulty has no say: 2
    // and 3 both give clip 4.
    for (const Case& c : {Case{false, 1, 1}, Case{false, 2, 2}, Case{false, 3, 3}, Case{false, 0, 1},
                          Case{true, 2, 4}, Case{true, 3, 4}}) {
        g_bInMultiplayerMode = c.multiplayer;
        g_GameSettings.Set_currentDifficulty(c.difficulty);
        // Init runs again with no Shutdown between, so it has to replace the records of the case
        // before; if it kept them, the second case would still read clip 1.
        g_WeaponFactory.Init();
        ASSERT_NE(Weapon("Rifle"), nullptr);
        EXPECT_EQ(Weapon("Rifle")->clipSize, c.clip) << c.multiplayer << " " << c.difficulty;
    }
    // The flag is global and would otherwise carry multiplayer over into the next test.
    g_bInMultiplayerMode = 0;
}

TEST_F(WeaponsLevelTest, DamagedFilesEndTheLoadWithTheirName) {
    std::vector<u8> big;
    // If no entry has this name, big stays empty, Plan leaves the file out, and the check for
    // "32767" below fails.
    for (const HostileFile& f : Hostile())
        if (f.name == "over_32767_bytes") big = f.bytes;
    File badIndex = SharingFile(30);
    // The projectile table has 36 places, 0 to 35, so 40 is out of range.
    badIndex.records[1].projectile.index = 40;
    // Has to be set before Load, because the factories choose their file during Init. Here 1 picks
    // big.wpn; later 2 picks index.wpn and 3 the absent hard.wpn.
    g_GameSettings.Set_currentDifficulty(1);
    Load(Plan({{"big.wpn", big}, {"index.wpn", Write(badIndex)}, {"hard.wpn", {}}, {"mp.wpn", {}}}));
    EXPECT_TRUE(TLT_Async_Failed());
    EXPECT_NE(std::string(TLT_Async_FailureReason()).find("big.wpn"), std::string::npos) << TLT_Async_FailureReason();
    EXPECT_NE(Reports().find("32767"), std::string::npos);
    EXPECT_TRUE(g_WeaponFactory.GetWeapons().empty());
    EXPECT_EQ(g_BulletFactory.GetProjectileTable().size(), 36u) << "the fixed visits still have their tables";

    struct Case {
        int difficulty;
        const char* words;
    };
    for (const Case& c : {Case{2, "index.wpn: the projectile record at offset"}, Case{3, "hard.wpn is missing"}}) {
        // The load has already failed by now, so the failure flag can't tell these cases apart.
        // Each one clears the reports and looks for its own words.
        Reports().clear();
        g_GameSettings.Set_currentDifficulty(c.difficulty);
        // The bullet factory reads the chosen file itself, so its Init alone is enough to bring
        // out the report.
        g_BulletFactory.Init();
        EXPECT_NE(Reports().find(c.words), std::string::npos) << Reports();
    }
}

TEST_F(WeaponsLevelTest, LevelWithoutWeaponsHasNoRecords) {
    // Made without Plan, so the level has no record naming weapon files. That counts as a level
    // without weapons, not as a failed load.
    tools::level::LevelPlan plan;
    plan.settings.overrides[51] = tools::lfc::Field::Int(8);
    Load(plan);
    EXPECT_FALSE(TLT_Async_Failed());
    EXPECT_TRUE(g_WeaponFactory.GetWeapons().empty());
    EXPECT_EQ(g_BulletFactory.GetProjectileTable().size(), 36u);
    EXPECT_EQ(g_BulletFactory.GetThrownTable().size(), 12u);
    // The records are all zero, so CRC 0 matches the first one and gives index 0.
    EXPECT_EQ(g_BulletFactory.GetBulletByCRC(0), 0) << "zeroed records";
    // An unknown CRC normally falls back to the first record; with no records there is nothing to
    // fall back to.
    EXPECT_EQ(g_WeaponFactory.CreateWeaponByCRC(1234, nullptr, 0), nullptr);
}

TEST_F(WeaponsLevelTest, WeaponPoolAndMuzzleFlashes) {
    const std::vector<u8> bytes = Write(SharingFile(30));
    Load(Plan({{"easy.wpn", bytes}, {"medium.wpn", bytes}, {"hard.wpn", bytes}, {"mp.wpn", bytes}}));
    ASSERT_NE(g_pStaticObjectMuzzleFlashNPC, nullptr);
    ASSERT_NE(g_pStaticObjectMuzzleFlashPlayer, nullptr);

    const int rifleCrc = static_cast<int>(GetStringCRC("Rifle"));
    // Starts at 0 so that the -1 below shows the call wrote to it.
    int out = 0;
    EXPECT_EQ(g_WeaponFactory.GetWeaponPropertiesByCRC(rifleCrc, &out), Weapon("Rifle"));
    EXPECT_EQ(out, -1);

    Reports().clear();
    // CreateWeapon refuses an unknown CRC and reports it in hexadecimal: 777 is 0x309.
    // CreateWeaponByCRC, used next, falls back to another record instead, except for CRC 0, which
    // gives no weapon.
    EXPECT_EQ(g_WeaponFactory.CreateWeapon(777, nullptr, 0), nullptr);
    EXPECT_NE(Reports().find("no properties for weapon with crc: 0x309 \n"), std::string::npos);
    EXPECT_EQ(g_WeaponFactory.CreateWeaponByCRC(0, nullptr, 0), nullptr);
    CWeapon* fallback = g_WeaponFactory.CreateWeaponByCRC(777, nullptr, 5);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->m_crc, 777) << "the CRC asked for";
    EXPECT_EQ(fallback->m_pProperties, &g_WeaponFactory.GetWeapons().begin()->second) << "the first record in key order";
    CWeapon* rifle = g_WeaponFactory.CreateWeaponByCRC(rifleCrc, nullptr, 30);
    ASSERT_NE(rifle, nullptr);
    EXPECT_EQ(rifle->m_pProperties, Weapon("Rifle"));
    EXPECT_EQ(rifle->AsWeaponObject(), rifle);

    // Destroyed through the destructor queue.
    g_WeaponFactory.DestroyWeapon(fallback);
    // Still 2, the fallback and the rifle: DestroyWeapon only queues the weapon, and its place
    // comes back when the queue is executed.
    EXPECT_EQ(g_WeaponFactory.GetPool().GetUsedCount(), 2);
    CDestructorQueue::Execute();
    EXPECT_EQ(g_WeaponFactory.GetPool().GetUsedCount(), 1);

    // Starts at 1 because the rifle above still holds a place; 149 more fill the pool of 150.
    for (int i = 1; i < CWeaponFactory::POOL_OBJECTS; ++i) ASSERT_NE(g_WeaponFactory.CreateWeapon(rifleCrc, nullptr, 0), nullptr);
    Reports().clear();
    EXPECT_EQ(g_WeaponFactory.CreateWeapon(rifleCrc, nullptr, 0), nullptr) << "the 151st";
    EXPECT_NE(Reports().find("max number of objects (150) are already allocated"), std::string::npos);

    // A restart empties the pool and makes the flashes again.
    CStaticObjectFactory::Reset();
    // Comes after the static objects' reset, since the new flashes are made from that factory.
    g_WeaponFactory.Reset();
    EXPECT_EQ(g_WeaponFactory.GetPool().GetUsedCount(), 0);
    EXPECT_NE(g_pStaticObjectMuzzleFlashNPC, nullptr);
    EXPECT_NE(g_pStaticObjectMuzzleFlashPlayer, nullptr);
    EXPECT_NE(g_WeaponFactory.CreateWeapon(rifleCrc, nullptr, 0), nullptr);
}

// A weapon takes its script object, its drawing, its muzzle values and its behaviour's script from
// its definition (resource 20).
TEST_F(WeaponsLevelTest, WeaponDefinitionGivesScriptFlashAndParticle) {
    const std::vector<u8> bytes = Write(SharingFile(30));
    tools::level::LevelPlan plan =
        Plan({{"easy.wpn", bytes}, {"medium.wpn", bytes}, {"hard.wpn", bytes}, {"mp.wpn", bytes}});
    tools::objects::StaticObjectDef rifle;
    rifle.files = {"shared.msh"};
    // The CRC of the name ties this definition to the weapon record of the same name.
    rifle.nameCrc = GetStringCRC("Rifle");
    rifle.scriptClass = "nullWEAPON";
    // The same value is given to the fake behaviour below; RegisterWithAI uses the match to find
    // which behaviour gets the weapon's script.
    rifle.aiBehaviorCrc = 0x77;
    rifle.muzzleFlashScale = 1.25f;
    rifle.muzzleParticleCrc = 0xABCD1234u;
    plan.records.push_back(tools::objects::static_object_record(rifle));
    // Has no script class, behaviour or particle, so Carbine shows what a definition leaves unset.
    // Flare, further down, has no definition at all.
    tools::objects::StaticObjectDef carbine;
    carbine.files = {"shared.msh"};
    carbine.nameCrc = GetStringCRC("Carbine");
    carbine.muzzleFlashScale = 0.5f;
    plan.records.push_back(tools::objects::static_object_record(carbine));
    // The definitions are level records, so they have to be in the plan before this call.
    Load(plan);
    ASSERT_FALSE(TLT_Async_Failed()) << TLT_Async_FailureReason();

    tools::script::ScriptHost host;
    ASSERT_TRUE(host.load_simple_recorder("nullWEAPON", {BS_EVENT_START}));
    ASSERT_TRUE(host.start("nullWEAPON")) << "the class can be made";
    // A second object of the class, standing for the owner's script. Starting it delivers events
    // too, so the list is cleared afterwards and the single delivery expected later can only be
    // the weapon's.
    BSObject* ownerScript = host.start("nullWEAPON");
    host.deliveries.clear();

    struct ScriptedOwner : ISceneNode {
        BSObject* GetScriptObject() const override { return script; }
        CAIObject* GetAIObject() override { return &ai; }
        BSObject* script = nullptr;
        shooter_test::FakeAIObject ai;
    } owner;
    owner.script = ownerScript;
    shooter_test::FakeBehavior behavior;
    behavior.crc = 0x77;
    // RegisterWithAI goes through the owner's AI object, so the behaviour has to be in its list
    // before the weapon registers.
    owner.ai.AddBehaviorToList(AI_STATE_IDLE, &behavior);

    CWeapon* weapon = g_WeaponFactory.CreateWeapon(static_cast<int>(GetStringCRC("Rifle")), &owner, 30);
    ASSERT_NE(weapon, nullptr);
    ASSERT_NE(weapon->m_scriptObject, nullptr);
    ASSERT_EQ(host.deliveries.size(), 1u);
    EXPECT_EQ(host.deliveries[0].object, weapon->m_scriptObject);
    EXPECT_EQ(host.deliveries[0].event, BS_EVENT_START);
    // Event data is a 32-bit word, so the pointer is compared in its console form.
    EXPECT_EQ(host.deliveries[0].data, ptr32<BSObject>(ownerScript).word()) << "with the owner's script object";
    EXPECT_FALSE(weapon->IsDrawEnabled()) << "a null weapon, in any case, is not drawn";
    EXPECT_EQ(weapon->m_pMesh, CStaticObjectFactory::GetStaticMesh(static_cast<int>(GetStringCRC("Rifle")), -1));
    EXPECT_FLOAT_EQ(weapon->m_muzzleFlashScale, 1.25f);
    EXPECT_EQ(weapon->m_muzzleParticle, 0xABCD1234u);
    EXPECT_EQ(weapon->m_pMuzzleFlash, g_pStaticObjectMuzzleFlashNPC);
    EXPECT_EQ(weapon->GetLoaded(), 30);
    weapon->RegisterWithAI();
    EXPECT_EQ(behavior.weaponScript, weapon->m_scriptObject);

    CWeapon* plain = g_WeaponFactory.CreateWeapon(static_cast<int>(GetStringCRC("Carbine")), &owner, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->m_scriptObject, nullptr) << "no script class, no script object";
    EXPECT_TRUE(plain->IsDrawEnabled());
    EXPECT_EQ(plain->m_pMesh, Weapon("Carbine")->mesh.get()) << "the record's mesh";
    EXPECT_FLOAT_EQ(plain->m_muzzleFlashScale, 0.5f);
    EXPECT_EQ(plain->m_muzzleParticle, 0u);
    // Still holds the rifle's script from the registration above; cleared so that a wrong write by
    // Carbine would show.
    behavior.weaponScript = nullptr;
    plain->RegisterWithAI();
    EXPECT_EQ(behavior.weaponScript, nullptr);

    CWeapon* flare = g_WeaponFactory.CreateWeapon(static_cast<int>(GetStringCRC("Flare")), &owner, 0);
    ASSERT_NE(flare, nullptr);
    EXPECT_FLOAT_EQ(flare->m_muzzleFlashScale, 0.0f) << "no definition";
    // With no definition there is no behaviour to look for, and the call has to return quietly.
    flare->RegisterWithAI();

    g_WeaponFactory.DestroyWeapon(weapon);
    // The script object goes at once, while the weapon itself waits in the queue, so its field can
    // still be read here.
    EXPECT_EQ(weapon->m_scriptObject, nullptr) << "its script object goes with it";
    g_WeaponFactory.DestroyWeapon(plain);
    g_WeaponFactory.DestroyWeapon(flare);
    CDestructorQueue::Execute();
    CDestructorQueue::Execute();
    // The weapons are gone before the test returns, while the host, the owner and the behaviour
    // still exist; TearDown runs only after those locals are destroyed.
    EXPECT_EQ(g_WeaponFactory.GetPool().GetUsedCount(), 0);
}

} // namespace
} // namespace gameloop_test
