// The object factories over a level written with tools/objects: templates and classes, pickups,
// the crate fallback, helmets, hierarchies, pool sizes, difficulty-chosen collision data, motion
// files, animated objects and the release of every block at shutdown.

#include "tests/object/factory_fixture.h"

namespace {

using namespace factory_test;
namespace objects = tools::objects;

// Each object is told apart by two signs: the class it reports and the one pool whose used count
// goes to 1. The five shared objects made at start-up do not disturb these counts, because they
// sit in the static pool, which this test never counts.
TEST_F(Factories, TheKindFlagsChooseTheClassAndThePool) {
    SharedObjects();
    Mesh("part.msh");
    // Each row is name, kind flag and thrown-pool choice. Kind 1 must give an attachable object
    // and kind 4 a thrown one; the last value matters only between the two thrown rows, where 0
    // leads to the recycled pool and 1 to the plain one. All three share one mesh, so nothing but
    // the record can cause the difference.
    for (auto [crc, kind, plainPool] :
         {std::tuple{kAttach, 1u, 0}, std::tuple{kThrownRecycled, 4u, 0}, std::tuple{kThrownPlain, 4u, 1}}) {
        objects::StaticMeshDef def;
        def.files = {"part.msh"};
        def.nameCrc = crc;
        def.kindFlags = kind;
        def.plainThrownPool = plainPool;
        Prop(def);
    }
    objects::HierarchyDef tank;
    tank.nameCrc = kTank;
    tank.tank = 1;
    // A part's place in this list is the object number passed to AllocateStaticObject. Parts 0 and
    // 1 have a mesh file; part 2 has none and carries 0x10, which sends it to the animated
    // hierarchy pool and leaves GetStaticMesh null for it.
    tank.parts = {{{"part.msh"}, 0, ""}, {{"part.msh"}, 0, ""}, {{}, 0x10, ""}};
    plan.records.push_back(objects::hierarchy_record(tank));
    // The tower is a copy of the tank with another name and the tank flag cleared, so a different
    // class for its part 0 can come only from that flag.
    objects::HierarchyDef tower = tank;
    tower.nameCrc = kTower;
    tower.tank = 0;
    plan.records.push_back(objects::hierarchy_record(tower));
    Load();
    EXPECT_EQ(Said("Defaulting to CRATE"), 0u) << TakeMessages();

    CStaticObject* attach = CStaticObjectFactory::AllocateStaticObject(kAttach, -1, nullptr);
    ASSERT_NE(attach, nullptr);
    EXPECT_EQ(attach->GetObjectType(), STATIC_OBJECT_KIND_ATTACHABLE);
    EXPECT_EQ(CStaticObjectFactory::m_AttachObjectFactory.GetUsedCount(), 1);

    CStaticObject* recycled = CStaticObjectFactory::AllocateStaticObject(kThrownRecycled, -1, nullptr);
    CStaticObject* plain = CStaticObjectFactory::AllocateStaticObject(kThrownPlain, -1, nullptr);
    ASSERT_TRUE(recycled && recycled->AsThrownObject() && plain && plain->AsThrownObject());
    EXPECT_EQ(CStaticObjectFactory::m_RecycledThrownObjectFactory.GetUsedCount(), 1) << "field 18 is 0";
    EXPECT_EQ(CStaticObjectFactory::m_ThrownObjectFactory.GetUsedCount(), 1) << "field 18 is set";
    EXPECT_NE(recycled->AsThrownObject()->m_pDefinition, nullptr) << "given the template's resource";

    // For a hierarchy the second argument picks the part, while objects with a single record are
    // asked for with -1.
    CStaticObject* root = CStaticObjectFactory::AllocateStaticObject(kTank, 0, nullptr);
    CStaticObject* body = CStaticObjectFactory::AllocateStaticObject(kTank, 1, nullptr);
    CStaticObject* turret = CStaticObjectFactory::AllocateStaticObject(kTank, 2, nullptr);
    CStaticObject* towerRoot = CStaticObjectFactory::AllocateStaticObject(kTower, 0, nullptr);
    ASSERT_TRUE(root && body && turret && towerRoot);
    EXPECT_NE(root->AsHierTankObject(), nullptr) << "a tank for part 0 only";
    EXPECT_EQ(body->AsHierTankObject(), nullptr);
    EXPECT_NE(body->AsHierObject(), nullptr);
    EXPECT_EQ(towerRoot->AsHierTankObject(), nullptr);
    EXPECT_EQ(towerRoot->GetObjectType(), STATIC_OBJECT_KIND_HIERARCHY);
    EXPECT_EQ(CStaticObjectFactory::m_HierAnimObjectFactory.GetUsedCount(), 1) << "the 0x10 part";
    EXPECT_EQ(CStaticObjectFactory::GetStaticMesh(kTank, 2), nullptr) << "an animated part has no mesh";
    // The two are the tank's body and the tower's root. The tank's own root is counted in the tank
    // pool and its 0x10 part in the animated one, so four allocations spread over three pools as
    // 2, 1 and 1.
    EXPECT_EQ(CStaticObjectFactory::m_HierObjectFactory.GetUsedCount(), 2);
    EXPECT_EQ(CStaticObjectFactory::m_TankObjectFactory.GetUsedCount(), 1);
}

TEST_F(Factories, TheStaticPoolMakesRoomByRemovingTheOldestPickupWithoutReusingIt) {
    SharedObjects();
    objects::StaticMeshDef prop;
    prop.files = {"crate.msh"};
    prop.nameCrc = kProp;
    Prop(prop);
    Load();
    CDestructorQueue::Init();
    CGameObjectFactory& pool = CStaticObjectFactory::m_StaticObjectFactory;
    // The pool is set up again with two slots, so two pickups fill it and the third request has to
    // make room. The shared objects that Load placed in it no longer take up slots, or the two
    // CreateDumpObject calls would not both succeed.
    ASSERT_TRUE(pool.Init(sizeof(CStaticObject), 2, 0.0f));
    CMatrix m;
    m.GetSlot(0);
    CStaticObject* first = CreateDumpObject(m, kProp, false, nullptr, 0, POWERUP_NONE);
    CStaticObject* second = CreateDumpObject(m, kProp, false, nullptr, 0, POWERUP_NONE);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(CStaticObjectFactory::AllocateStaticObject(kProp, -1, nullptr), nullptr)
        << "the oldest pickup is only marked: its slot frees with the deferred destruction";
    // The failed allocation still has an effect: the first pickup has left the container, which
    // drops from 2 entries to 1, and waits in the destructor queue. A caller that gets null here
    // can succeed later without doing anything more than letting the queue run.
    EXPECT_EQ(g_DumpObjectContainer.Count(), 1);
    EXPECT_TRUE(CDestructorQueue::IsQueued(*first));
    // Only running the queue destroys the first pickup and frees its slot. The next allocation
    // then returns the same address, so from here on `first` names the slot of a new object and no
    // longer the pickup.
    CDestructorQueue::Execute();
    EXPECT_EQ(CStaticObjectFactory::AllocateStaticObject(kProp, -1, nullptr), first) << "the oldest pickup's slot";
    EXPECT_EQ(g_DumpObjectContainer.GetFirstDumpObject()->m_pStaticObject, second);
    g_scene.Remove(*second);
    CDestructorQueue::Reset();
}

// Three records cover a single file, a list of files and a damaged file, and each names a motion
// file. The later two are copied from the first, so any field not set again, such as the 5 ticks
// per frame, carries over.
TEST_F(Factories, MeshListsAndMotionFiles) {
    SharedObjects();
    Mesh("one.msh");
    Mesh("f0.msh");
    Mesh("f1.msh");
    Mesh("broken.msh", objects::hostile_static_mesh());
    objects::StaticMeshDef one;
    one.ticksPerFrame = 5; // not used for a single file
    one.files = {"one.msh"};
    one.nameCrc = 0x4001;
    one.lightingOff = true;
    one.motionFile = "data\\mvd\\path.mvd";
    Prop(one);
    objects::StaticMeshDef flipbook = one;
    // No mesh called missing.msh is put in the archive. Its place in the list still counts, so the
    // flipbook has 3 frames with the last one null, and code that walks the frames must test each
    // pointer.
    flipbook.files = {"f0.msh", "f1.msh", "missing.msh"};
    flipbook.nameCrc = kFlipbook;
    flipbook.lightingOff = false;
    flipbook.fogOff = true;
    flipbook.motionFile = "path.mvd"; // the same file
    Prop(flipbook);
    objects::StaticMeshDef broken = one;
    broken.files = {"broken.msh"};
    broken.nameCrc = 0x4003;
    broken.motionFile = "bad.mvd";
    Prop(broken);
    objects::MotionDef path;
    // The motion is relative, so each stored position is a step from the frame before. Three steps
    // of 1.0 are summed while the file is read, and the loaded frames hold 1, 2 and 3, as the loop
    // further down checks.
    path.relative = 1;
    path.frames.resize(3);
    for (auto& frame : path.frames)
        frame.position[0] = 1.0f;
    plan.motionFiles = {{"path.mvd", objects::write_motion(path)},
                        {"bad.mvd", objects::hostile_motions()[0].bytes}};
    Load();

    const StaticObjectTemplate* single = CStaticObjectFactory::FindTemplate(0x4001, -1);
    ASSERT_NE(single, nullptr);
    ASSERT_NE(single->mesh.ptr(), nullptr);
    EXPECT_EQ(single->mesh.anim(), nullptr) << "one file: a plain mesh";
    EXPECT_NE(single->mesh.ptr()->GetRecord(), nullptr);
    EXPECT_FALSE(single->mesh.ptr()->IsLightingEnabled());
    const CStaticAnimMesh* frames = CStaticObjectFactory::FindTemplate(kFlipbook, -1)->mesh.anim();
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames->GetNumFrames(), 3);
    EXPECT_EQ(frames->GetTicksPerFrame(), 5);
    EXPECT_NE(frames->GetFrame(1), nullptr);
    EXPECT_EQ(frames->GetFrame(2), nullptr) << "a missing file leaves its frame empty";
    EXPECT_EQ(Said("CStaticObjectFactory: static mesh missing.msh not found"), 1u);
    // A damaged mesh file differs from a missing one: the mesh object exists, as the call through
    // its pointer shows, but it has no record. Code that needs the record has to test for that as
    // well as for a null mesh.
    EXPECT_EQ(CStaticObjectFactory::GetStaticMesh(0x4003, -1)->GetRecord(), nullptr);
    EXPECT_EQ(Said("broken.msh: 2 matrix records"), 1u);

    MotionData* motion = CStaticObjectFactory::GetMotionData(0x4001, -1);
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion, CStaticObjectFactory::GetMotionData(kFlipbook, -1)) << "a file is read once";
    ASSERT_EQ(motion->frames.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(motion->frames[size_t(i)].position[0], float(i + 1));
    // A motion file that is refused leaves the object without motion data and writes one message.
    // The level load itself does not fail, since Load has already asserted that.
    EXPECT_EQ(CStaticObjectFactory::GetMotionData(0x4003, -1), nullptr);
    EXPECT_EQ(Said("Motion file bad.mvd"), 1u);
    // Folders in front of the file name do not count, even with mixed slashes, so this path, the
    // bare name and the longer path in the first record all lead to the same loaded data.
    EXPECT_EQ(InitMotionData("x/y\\path.mvd"), motion);

    CStaticObject* object = CStaticObjectFactory::AllocateStaticObject(kFlipbook, -1, nullptr);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->m_meshFrames, 3);
    EXPECT_EQ(object->m_meshTicksPerFrame, 5);
    EXPECT_EQ(object->m_motionFrames, 3);
    EXPECT_TRUE(object->IsMotionRelative());
    // The object points straight into the shared motion data and keeps no copy. The frames must
    // therefore stay where they are for as long as an object plays them.
    EXPECT_EQ(object->m_pMotionFrames, motion->frames.data());

    // A plain mesh has no frames to play: a script's animation with an end frame never finishes.
    CStaticObject* plain = CStaticObjectFactory::AllocateStaticObject(0x4001, -1, nullptr);
    ASSERT_NE(plain, nullptr);
    // The record asks for 5 ticks per frame, yet the object gets 0 frames and 0 ticks, because
    // with one file the template holds a plain mesh and no frame list.
    EXPECT_EQ(plain->m_meshFrames, 0);
    EXPECT_EQ(plain->m_meshTicksPerFrame, 0);
    plain->PlayAnimation(2, 0, 1, static_cast<EBSEventEnum>(77));
    EXPECT_EQ(plain->m_meshTicksPerFrame, 0) << "nothing to play";
    EXPECT_EQ(plain->m_meshEndFrame, 0);
}

// Only the crate is written here, without the five shared objects, so start-up has to fall back to
// it and say so. The numbers in the record are all different, which makes a value copied to the
// wrong field of the pickup info show up.
TEST_F(Factories, PickupsTheCrateAndItsMessages) {
    Mesh("crate.msh");
    objects::StaticMeshDef crate;
    crate.files = {"crate.msh"};
    crate.nameCrc = OBJECT_CRC_CRATE;
    crate.itemCrc = 0x77;
    crate.valueA = 8;
    crate.soundAlias = 0x99;
    crate.amount = 20;
    crate.amountMultiplayer = 40;
    crate.messageNew = 5;
    crate.messageMore = 6;
    crate.messagePickup = 9;
    crate.aimable = 1;
    crate.aimValue = 2.5f;
    crate.objectValue = 3;
    Prop(crate);
    objects::PlayerWeaponDef rifle;
    rifle.pickupMeshes = {"crate.msh"};
    rifle.nameCrc = kRifle;
    rifle.amount = 30;
    rifle.amountMultiplayer = 60;
    rifle.messageNew = 11;
    plan.records.push_back(objects::player_weapon_record(rifle));
    Load();
    EXPECT_EQ(Said("WARNING: Static Object 0xa55dda2d not loaded.  Defaulting to CRATE\n"), 1u)
        << "the shared objects fall back to the crate";

    TakeMessages();
    PickupInfo info{};
    info.scriptObject = nullptr;
    CStaticObject* object = CStaticObjectFactory::AllocateStaticObject(int(OBJECT_CRC_CRATE), -1, &info);
    ASSERT_NE(object, nullptr);
    // The record has two amounts, 20 and 40 for multiplayer. The game is not in multiplayer here,
    // so the pickup gets 20.
    EXPECT_EQ(info.amount, 20);
    EXPECT_EQ(info.itemCrc, 0x77);
    EXPECT_EQ(info.messageNew, 5);
    EXPECT_EQ(info.messageMore, 6);
    EXPECT_EQ(info.messagePickup, 1) << "non-zero counts as 1";
    EXPECT_EQ(info.valueA, 8);
    EXPECT_EQ(info.soundAlias, 0x99);
    EXPECT_EQ(info.kind, 0);
    EXPECT_EQ(object->m_objectValue, 3);
    EXPECT_TRUE(object->IsAimable());
    EXPECT_EQ(object->m_fAimValue, 2.5f);

    // The rifle has no static-mesh record of its own; its template comes from the pickup meshes of
    // the player weapon record. The same info is passed again, so the allocation must overwrite
    // what the crate left: kind goes from 0 to 3, amount from 20 to 30, and the item becomes the
    // weapon's own name.
    CStaticObjectFactory::AllocateStaticObject(int(kRifle), -1, &info);
    EXPECT_EQ(info.kind, 3) << "a weapon pickup";
    EXPECT_EQ(info.amount, 30);
    EXPECT_EQ(info.itemCrc, int(kRifle));
    EXPECT_EQ(Said("Defaulting to CRATE"), 0u);

    struct Case {
        int objectNumber;
        size_t lines;
    };
    // Each row is an object number and the count of fallback lines expected for an unknown name.
    // Number 3 gives two lines, one of them naming the object number, while 0 and -1 give one. The
    // messages are emptied on each pass so that the counts do not add up across rows.
    for (Case c : {Case{3, 2}, Case{0, 1}, Case{-1, 1}}) {
        TakeMessages();
        EXPECT_NE(CStaticObjectFactory::AllocateStaticObject(0x5555, c.objectNumber, nullptr), nullptr);
        EXPECT_EQ(Said("Defaulting to CRATE"), c.lines) << c.objectNumber;
        if (c.lines == 2) {
            EXPECT_EQ(Said("Error:  objectNum 3 of Static Object 0x5555 not loaded."), 1u);
        }
    }
}

// With no crate in the level there is nothing to fall back to, so the allocation returns null and
// the shared object pointers may be null too. Emptying the messages after Load leaves just the
// line caused by this one request.
TEST_F(Factories, WithoutACrateAnUnknownObjectIsNull) {
    Load();
    TakeMessages();
    EXPECT_EQ(CStaticObjectFactory::AllocateStaticObject(0x5555, -1, nullptr), nullptr);
    EXPECT_EQ(Said("the level has no crate either"), 1u);
    EXPECT_EQ(g_pStaticObjectKnife, nullptr);
}

TEST_F(Factories, PoolSizesFromTheSettings) {
    struct Case {
        int soldiers, statics, animObjects, playerWeapons;
        int wantSoldiers, wantStatics, wantAnim, wantWeapons;
    };
    // The first four numbers go into settings fields 46, 51, 56 and 57, the last four are the slot
    // counts wanted. Positive values are used as given. Zero or a negative value gives 15
    // soldiers, 5 animated objects and 6 player weapons, but the static pool has no such default
    // and ends up with 0 slots.
    for (Case c :
         {Case{3, 12, 2, 1, 3, 12, 2, 1}, Case{0, 0, 0, 0, 15, 0, 5, 6}, Case{-1, -1, -1, -1, 15, 0, 5, 6}}) {
        plan.settings.overrides[46] = tools::lfc::Field::Int(c.soldiers);
        plan.settings.overrides[51] = tools::lfc::Field::Int(c.statics);
        plan.settings.overrides[56] = tools::lfc::Field::Int(c.animObjects);
        plan.settings.overrides[57] = tools::lfc::Field::Int(c.playerWeapons);
        TLT_Reset();
        Load();
        EXPECT_EQ(g_AnimObjFactory.SoldierPool().GetSlotCount(), c.wantSoldiers) << c.soldiers;
        EXPECT_GE(g_AnimObjFactory.SoldierPool().GetObjectSize(), CAnimObjectFactory::kSoldierObjectSize);
        EXPECT_EQ(g_AnimObjFactory.AnimObjectPool().GetSlotCount(), c.wantAnim);
        EXPECT_EQ(g_AnimObjFactory.PlayerWeaponPool().GetSlotCount(), c.wantWeapons);
        // The rows do not touch this count, nor the recycled and animated hierarchy counts below:
        // fields 52 to 55 keep what SetUp gave them, so these values must be the same on each
        // pass.
        EXPECT_EQ(g_AnimObjFactory.AnimatedPlayerPool().GetSlotCount(), 4);
        EXPECT_EQ(CStaticObjectFactory::m_StaticObjectFactory.GetSlotCount(), c.wantStatics);
        EXPECT_EQ(CStaticObjectFactory::m_RecycledThrownObjectFactory.GetSlotCount(), 3);
        EXPECT_EQ(CStaticObjectFactory::m_RecycledThrownObjectFactory.GetRecycleThreshold(), 0.8f);
        EXPECT_EQ(CStaticObjectFactory::m_HierAnimObjectFactory.GetSlotCount(), 1);
        g_AnimObjFactory.Shutdown();
        CStaticObjectFactory::Shutdown();
        // Each pass loads a level of its own, so the file layers are taken down here in order,
        // asynchronous reads first, then the file system, then the disc. Clearing `started`
        // records that nothing is mounted any more.
        if (started) {
            ASYNCFILE_restore();
            FILESYS_restore();
            platform::dvd_unmount();
            started = false;
        }
    }
}

TEST_F(Factories, HelmetsHierarchiesAndSignedOrder) {
    SharedObjects();
    Mesh("helmet.msh");
    objects::StaticMeshDef helmetProps;
    helmetProps.files = {"helmet.msh"};
    // The helmets' common properties are held in one record under this name. A helmet template is
    // filed under its soldier's name but refers to this record, which is why field 2 of its
    // resource is compared with the same checksum below.
    helmetProps.nameCrc = GetStringCRC("Helmet");
    Prop(helmetProps);
    for (auto [crc, through] : {std::pair{kSoldier, 0}, std::pair{kHighCrc, 1}}) {
        objects::AnimObjectDef soldier;
        soldier.helmet = "helmet.msh";
        soldier.nameCrc = crc;
        soldier.helmetLetsBulletsThrough = through;
        plan.records.push_back(objects::anim_object_record(soldier));
    }
    objects::HierarchyDef cut;
    cut.nameCrc = 0x6001;
    cut.parts = {{{"helmet.msh"}, 0, ""}};
    // The record claims 3 parts but has fields for one. The loader must trust the fields and not
    // the claim: it reports the mismatch, keeps part 0 and makes no templates for parts 1 and 2.
    cut.declaredParts = 3;
    plan.records.push_back(objects::hierarchy_record(cut));
    Load();

    EXPECT_EQ(Said("declares 3 parts but has fields for 1"), 1u);
    EXPECT_TRUE(CStaticObjectFactory::DoesHelmetTypeStopBullets(kSoldier));
    EXPECT_FALSE(CStaticObjectFactory::DoesHelmetTypeStopBullets(int(kHighCrc)));
    TakeMessages();
    // An unknown type counts as a helmet that does not stop bullets, and it is reported. The
    // message prints the name in decimal, so 0x999 appears as 2457.
    EXPECT_FALSE(CStaticObjectFactory::DoesHelmetTypeStopBullets(0x999));
    EXPECT_EQ(Said("ERROR: Couldn't find helmet type 2457\n"), 1u);
    const StaticObjectTemplate* helmet = CStaticObjectFactory::FindTemplate(int(kHighCrc), -1);
    ASSERT_NE(helmet, nullptr) << "found in signed order";
    // The Helmet record sets no kind flags, so the thrown kind is given by the factory when it
    // builds the template from the soldier's record.
    EXPECT_EQ(helmet->kindFlags, u32(STATIC_OBJECT_KIND_THROWN));
    EXPECT_EQ(TLT_GetFieldInt(helmet->resource, 2), int(GetStringCRC("Helmet")));
    CStaticObject* thrown = CStaticObjectFactory::AllocateStaticObject(int(kHighCrc), -1, nullptr);
    ASSERT_NE(thrown, nullptr);
    EXPECT_NE(thrown->AsThrownObject(), nullptr) << "a knocked-off helmet flies";
    // The templates are kept sorted by name as signed numbers. As an int, 0x80000001 is
    // -2147483647 and so comes before the small positive names. The sort and the search must agree
    // on this, or names with the top bit set would not be found.
    EXPECT_EQ(g_pStaticObjectTemplates[0].nameCrc, int(kHighCrc)) << "above 0x7FFFFFFF sorts first";
    EXPECT_NE(CStaticObjectFactory::FindTemplate(0x6001, 0), nullptr);
    EXPECT_EQ(CStaticObjectFactory::FindTemplate(0x6001, 1), nullptr) << "no fields for parts 1 and 2";
}

TEST_F(Factories, TheDifficultyChoosesTheCollisionFile) {
    // The files hold 1, 2 and 3 boxes, so the box count of a loaded definition tells which file
    // was chosen: 1 is hard, 2 is easy and 3 is medium.
    for (auto [name, boxes] :
         {std::pair{"hard.col", 1}, std::pair{"easy.col", 2}, std::pair{"medium.col", 3}}) {
        std::vector<tools::anim::CollisionBoxPlan> plans(static_cast<size_t>(boxes));
        plan.levelFiles.push_back({name, tools::anim::WriteCollisionData(plans)});
    }
    objects::AnimObjectDef full;
    full.collisionHard = "hard.col";
    full.collisionEasy = "easy.col";
    full.collisionMedium = "medium.col";
    full.nameCrc = 0x7001;
    plan.records.push_back(objects::anim_object_record(full));
    objects::AnimObjectDef noMedium = full;
    noMedium.collisionMedium = "";
    noMedium.nameCrc = 0x7002;
    plan.records.push_back(objects::anim_object_record(noMedium));
    // This record still names the easy and medium files but no hard one, and it must end up
    // without collision data at each difficulty.
    objects::AnimObjectDef none = full;
    none.collisionHard = "";
    none.nameCrc = 0x7003;
    plan.records.push_back(objects::anim_object_record(none));
    // The level is loaded once, without the fixture's Load, because the collision file is chosen
    // inside Init. The loop sets the difficulty first and then runs Init and Shutdown for each
    // case; a change of difficulty after Init would not be seen by these definitions.
    level(plan);
    run_load();
    struct Case {
        int difficulty;
        bool multiplayer;
        unsigned full, noMedium;
        size_t unknownMessages;
    };
    // Difficulty 1 takes easy, 2 medium and 3 hard. Without a medium file, difficulty 2 falls back
    // to hard, so the counts are 3 and 1. Difficulty 0 is unknown and counts as hard, with two
    // messages for three records, as the one without a hard file raises none. Multiplayer takes
    // easy even at difficulty 2.
    for (Case c : {Case{1, false, 2, 2, 0}, Case{2, false, 3, 1, 0}, Case{3, false, 1, 1, 0},
                   Case{0, false, 1, 1, 2}, Case{2, true, 2, 2, 0}}) {
        g_GameSettings.Set_currentDifficulty(c.difficulty);
        g_bInMultiplayerMode = c.multiplayer;
        TakeMessages();
        g_AnimObjFactory.Init();
        const CAnimObjDef* a = g_AnimObjFactory.FindDefinition(0x7001);
        const CAnimObjDef* b = g_AnimObjFactory.FindDefinition(0x7002);
        ASSERT_TRUE(a && b && a->collision && b->collision);
        EXPECT_EQ(a->collision->GetCount(), c.full) << c.difficulty << c.multiplayer;
        EXPECT_EQ(b->collision->GetCount(), c.noMedium) << c.difficulty << c.multiplayer;
        EXPECT_FALSE(g_AnimObjFactory.FindDefinition(0x7003)->collision) << "no difficulty-3 file: none";
        EXPECT_EQ(Said("Unknown difficulty level.  Assuming Level Hard\n"), c.unknownMessages);
        g_AnimObjFactory.Shutdown();
    }
}

TEST_F(Factories, AnimatedObjectsFromTheirDefinitions) {
    plan.animationBank = tools::anim::SampleBankObject();
    plan.levelFiles.push_back({tools::anim::kSampleSkeletonFile, tools::anim::SampleSkeletonObject()});
    plan.levelFiles.push_back({tools::anim::kSampleMeshFile, tools::anim::SampleMeshObject()});
    plan.levelFiles.push_back({tools::anim::kSampleCollisionFile, tools::anim::SampleCollisionData()});
    Mesh("helmet.msh");
    objects::AnimObjectDef soldier;
    soldier.skeleton = tools::anim::kSampleSkeletonFile;
    soldier.body = tools::anim::kSampleMeshFile;
    soldier.helmet = "helmet.msh";
    soldier.helmetOffset[2] = 0.25f;
    soldier.collisionHard = tools::anim::kSampleCollisionFile;
    soldier.nameCrc = kSoldier;
    soldier.applyHelmetValues = 1;
    soldier.helmetDamagePercent = 40;
    soldier.helmetLossPercent = 25;
    soldier.scale = 1.5f;
    plan.records.push_back(objects::anim_object_record(soldier));
    objects::LightAnimDef light;
    light.nameCrc = kLightAnim;
    light.sphereRadius = 0.5f;
    light.sphereCentreY = 0.1f;
    light.sphereCentreZ = 0.9f;
    light.alwaysVisible = 1;
    plan.records.push_back(objects::light_anim_record(light));
    // The same record with a radius of 0 gives an object that does not collide, so the radius
    // alone decides whether the factory sets up bounding spheres.
    objects::LightAnimDef still = light;
    still.nameCrc = kLightAnim + 1;
    still.sphereRadius = 0.0f;
    plan.records.push_back(objects::light_anim_record(still));
    Load();

    // The name picks the definition and the second argument the class and its storage. The one
    // soldier definition serves below as a soldier, an animated player and a bot.
    CAnimObject* object = g_AnimObjFactory.AllocateObject(kSoldier, OBJECT_CLASS_SOLDIER);
    ASSERT_NE(object, nullptr);
    CSoldierObject* s = object->AsSoldierObject();
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->GetSkeleton(), nullptr) << "skeleton bound";
    EXPECT_TRUE(s->m_bodyMesh);
    EXPECT_NE(s->m_pLocationCollision, nullptr);
    EXPECT_EQ(s->m_scale, 1.5f);
    // The sample skeleton has no "head" point, so the helmet mesh is not hung (the soldier tests
    // hang it on a soldier's skeleton); the look-up leaves "head" reserved by name only.
    const int head = s->GetAttachPoint("head");
    ASSERT_GE(head, 0);
    EXPECT_EQ(s->GetAttachRecord(head).inUse, 0);
    // The record holds percentages: 40 becomes a damage scale of 0.4, while the loss value 25 is
    // kept as a whole number.
    EXPECT_FLOAT_EQ(s->m_helmetDamageScale, 0.4f);
    EXPECT_EQ(s->m_helmetChance, 25);
    EXPECT_TRUE(s->m_bField19Flag);
    EXPECT_EQ(Said("*** Animation Object Factory Allocation, type: 1, addr: 0x"), 1u);
    EXPECT_EQ(g_AnimObjFactory.SoldierPool().GetUsedCount(), 1);
    CAnimObject* player = g_AnimObjFactory.AllocateObject(kSoldier, OBJECT_CLASS_ANIMATED_PLAYER);
    ASSERT_NE(player, nullptr);
    EXPECT_NE(player->AsAnimatedPlayerObject(), nullptr);
    // This 40 is the class default and only happens to equal the record's damage percentage. The
    // record's loss value is 25, which the soldier and the bot do take over.
    EXPECT_EQ(player->AsSoldierObject()->m_helmetChance, 40) << "animated players keep the soldier's defaults";

    CAnimObject* lit = g_AnimObjFactory.AllocateObject(kLightAnim, OBJECT_CLASS_ANIM);
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(lit->GetCollisionId(), CLSN_FACTORY_OBJECT);
    ASSERT_NE(lit->GetLocalBoundingVolume(ISceneNode::VOLUME_TYPE_0), nullptr);
    EXPECT_EQ(lit->GetLocalBoundingVolume(ISceneNode::VOLUME_TYPE_0)->GetRadius(), 0.5f);
    EXPECT_NE(lit->GetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_0), nullptr);
    EXPECT_EQ(lit->m_alwaysVisible, 1);
    CAnimObject* stillObject = g_AnimObjFactory.AllocateObject(kLightAnim + 1, OBJECT_CLASS_ANIM);
    ASSERT_NE(stillObject, nullptr);
    EXPECT_EQ(stillObject->GetCollisionId(), CLSN_NONE);
    g_AnimObjFactory.ReleaseObject(stillObject);

    // Without spheres left the object does not collide.
    std::vector<void*> taken;
    // The pool is drained until it returns null. An object made then is still returned, but
    // without volumes and with no collision, so running out of spheres must not be treated as a
    // failed allocation.
    while (void* sphere = AllocateSphereVolume())
        taken.push_back(sphere);
    CAnimObject* starved = g_AnimObjFactory.AllocateObject(kLightAnim, OBJECT_CLASS_ANIM);
    ASSERT_NE(starved, nullptr);
    EXPECT_EQ(starved->GetCollisionId(), CLSN_NONE);
    EXPECT_EQ(starved->GetLocalBoundingVolume(ISceneNode::VOLUME_TYPE_0), nullptr);
    for (void* sphere : taken)
        FreeSphereVolume(sphere);
    // The count is read after the drained spheres have gone back, so that releasing the lit object
    // changes it by exactly its own two, one local and one world volume.
    const int spheresBefore = VolumesInUse();
    g_AnimObjFactory.ReleaseObject(lit);
    EXPECT_EQ(VolumesInUse(), spheresBefore - 2) << "the spheres go back with the object";

    TakeMessages();
    // The three grenade names are refused by this factory, and 0x5555 has no definition in the
    // level. Unlike the static factory there is no crate to fall back to and no message, so the
    // caller has to check for null.
    for (u32 refused : {OBJECT_CRC_GRENADE, OBJECT_CRC_GRENADE_2, OBJECT_CRC_STICK_GRENADE, 0x5555u})
        EXPECT_EQ(g_AnimObjFactory.AllocateObject(refused, OBJECT_CLASS_ANIM), nullptr);
    EXPECT_EQ(TakeMessages(), "") << "refused silently";

    // The bot layer of `shooter` gives bots their storage: none without its block.
    g_NumBotsCreated = 0;
    EXPECT_EQ(g_AnimObjFactory.AllocateObject(kSoldier, OBJECT_CLASS_BOT), nullptr);
    // One slot is reserved, so the first bot sits at the very start of the block and a second
    // request returns null.
    ASSERT_TRUE(ReserveBotMem(1));
    CAnimObject* bot = g_AnimObjFactory.AllocateObject(kSoldier, OBJECT_CLASS_BOT);
    ASSERT_NE(bot, nullptr);
    EXPECT_EQ(static_cast<void*>(bot), g_pBotMem);
    EXPECT_NE(bot->AsBotObject(), nullptr);
    EXPECT_EQ(bot->AsSoldierObject()->m_helmetChance, 25);
    EXPECT_EQ(g_NumBotsCreated, 1);
    EXPECT_EQ(g_AnimObjFactory.AllocateObject(kSoldier, OBJECT_CLASS_BOT), nullptr) << "one slot";
    // This gives back the block the bot lives in, so `bot` must not be used after it.
    BotClean();
    EXPECT_EQ(g_NumBotsCreated, 0);
    EXPECT_EQ(g_pBotMem, nullptr);
}

// A character or weapon mesh whose file is in the level archive but yields no model (cut short, so
// the object loader refuses it) ends the level load with the file's name; a mesh file the archive
// lacks leaves the object without a mesh and the load goes on.
TEST_F(Factories, DamagedCharacterAndWeaponMeshesEndTheLoadByName) {
    enum Use { SoldierBody, SoldierHead, LightAnimMesh, PlayerWeaponMesh };
    const struct {
        const char* what;
        Use use;
        bool present; // else missing from the archive
    } cases[] = {
        {"soldier body cut short", SoldierBody, true},
        {"soldier head cut short", SoldierHead, true},
        {"light animated object cut short", LightAnimMesh, true},
        {"player weapon cut short", PlayerWeaponMesh, true},
        {"soldier body missing", SoldierBody, false},
    };
    const std::string file = "damaged_character.msh";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.present) {
            plan.levelFiles.push_back({file, tools::anim::SampleMeshObject()});
            // The hook sees each file by name as the archive is made and cuts only this one to
            // half its length. The file is thus present under its name but unreadable as a model,
            // which a file that was never added would not show.
            plan.hook = [file](const std::string& name, std::vector<uint8_t>& bytes) {
                if (name == file) bytes.resize(bytes.size() / 2);
            };
        }
        if (c.use == SoldierBody || c.use == SoldierHead) {
            objects::AnimObjectDef soldier;
            (c.use == SoldierBody ? soldier.body : soldier.head) = file;
            soldier.nameCrc = kSoldier;
            plan.records.push_back(objects::anim_object_record(soldier));
        } else if (c.use == LightAnimMesh) {
            objects::LightAnimDef light;
            light.mesh = file;
            light.nameCrc = kLightAnim;
            plan.records.push_back(objects::light_anim_record(light));
        } else {
            objects::PlayerWeaponDef weapon;
            weapon.mesh = file;
            weapon.nameCrc = kRifle;
            plan.records.push_back(objects::player_weapon_record(weapon));
        }
        Load();
        EXPECT_EQ(TLT_Async_Failed(), c.present);
        const std::string refusal = "ERROR: level file " + file + " refused";
        EXPECT_EQ(std::string(TLT_Async_FailureReason()).find(refusal) != std::string::npos, c.present)
            << TLT_Async_FailureReason();
        EXPECT_EQ(Said("mesh " + file + " not found"), c.present ? 0u : 1u);
        // Each case needs a clean start: SetUp assigns a new plan, so the records, files and hook
        // of one case do not reach the next. Ending on SetUp also leaves the fixture ready for the
        // TearDown that the test framework runs itself.
        TearDown();
        SetUp();
    }
}

TEST_F(Factories, TheReleaseListHolds128Loaders) {
    // There is one more buffer than the list can hold, and each loader gets its own copy of the
    // skeleton. The buffers are declared before the factory, so they are destroyed after it.
    std::vector<std::vector<u8>> objectFiles(CAnimObjectFactory::kMaxLoadersToRelease + 1,
                                             tools::anim::SampleSkeletonObject());
    // A local factory is used so that loaders listed by the global one do not count towards the
    // limit.
    CAnimObjectFactory factory;
    int added = 0;
    for (std::vector<u8>& bytes : objectFiles)
        added += factory.AddDynamicLoaderToRelease(
            Norv::PrismLoader::LoadFromMemory(bytes.data(), unsigned(bytes.size()), nullptr));
    // The calls' results are summed: 129 attempts give 128, since the last one is refused and
    // reported.
    EXPECT_EQ(added, CAnimObjectFactory::kMaxLoadersToRelease);
    EXPECT_EQ(factory.GetDynamicLoadersToRelease(), size_t(CAnimObjectFactory::kMaxLoadersToRelease));
    EXPECT_EQ(Said("128 loaders listed already; not added"), 1u);
    factory.ReleaseDynamicLoaders();
    EXPECT_EQ(factory.GetDynamicLoadersToRelease(), 0u);
}

TEST_F(Factories, ResetKeepsTemplatesAndStampsAndShutdownFreesEveryBlock) {
    SharedObjects();
    objects::HierarchyDef tank;
    tank.nameCrc = kTank;
    tank.tank = 1;
    tank.parts = {{{"crate.msh"}, 0, "walk.mvd"}};
    plan.records.push_back(objects::hierarchy_record(tank));
    objects::MotionDef walk;
    walk.frames.resize(2);
    plan.motionFiles = {{"walk.mvd", objects::write_motion(walk)}};
    // The level is loaded without the fixture's Load so that the memory can be measured between
    // the level load and Init. Measured later, the factories' own blocks would be part of the
    // starting value and a lost one would go unnoticed.
    level(plan);
    run_load();
    // Blocks handed out by the small pools do not show in the heap's unused total, so their bytes
    // are subtracted. Taking one 32-byte block, for example, lowers the result by 32, and the
    // value returns to its start only if both kinds of memory are given back.
    auto ledger = [] {
        long long bytes = MEM_totalunused(0);
        for (const MemPool& pool : g_smallPool)
            bytes -= static_cast<long long>(pool.inUse) * pool.blockSize();
        return bytes;
    };
    const long long before = ledger();
    g_AnimObjFactory.Init();
    CStaticObjectFactory::Init();
    EXPECT_EQ(Said("Defaulting to CRATE"), 0u);
    ASSERT_NE(g_pStaticObjectGrenade, nullptr);
    CStaticObject* root = CStaticObjectFactory::AllocateStaticObject(kTank, 0, nullptr);
    ASSERT_NE(root, nullptr);
    // The tank is the only object in its pool, so it is in slot 0. The stamp must go on rising
    // over a Reset: a stamp saved before it then cannot match the new object in the same slot.
    const u32 stamp = CStaticObjectFactory::m_TankObjectFactory.GetSlot(0)->stamp;
    const int templates = g_numTemplates;
    CStaticObjectFactory::Reset();
    g_AnimObjFactory.Reset();
    EXPECT_EQ(CStaticObjectFactory::m_TankObjectFactory.GetUsedCount(), 0);
    EXPECT_EQ(g_numTemplates, templates);
    EXPECT_NE(g_pStaticObjectKnife, nullptr) << "the shared objects are made again";
    // Reset empties the pools and then makes the shared objects anew, hence 5 in use and not 0.
    // The crate has a template but no standing object, so it is not among them.
    EXPECT_EQ(CStaticObjectFactory::m_StaticObjectFactory.GetUsedCount(), 5);
    CStaticObjectFactory::AllocateStaticObject(kTank, 0, nullptr);
    EXPECT_GT(CStaticObjectFactory::m_TankObjectFactory.GetSlot(0)->stamp, stamp);
    // TearDown shuts both factories down once more after this, so Shutdown has to bear being
    // called on a factory that is already empty.
    CStaticObjectFactory::Shutdown();
    g_AnimObjFactory.Shutdown();
    CStaticMesh::UnRegisterAllTextures(); // what the meshes' records held, as the game's shutdown does
    EXPECT_EQ(g_numTemplates, 0);
    EXPECT_EQ(ledger(), before) << "every block of the factories is given back";
}

} // namespace
