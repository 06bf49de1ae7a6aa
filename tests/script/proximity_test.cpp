// Script-side handles (pools, lists, deferred destruction) and the prop tree's proximity pass.
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/lightrecords.h"
#include "source/ai_script/propertydata.h"
#include "source/ai_script/proptree.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/worldobject.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scene.h"
#include "tests/support/object_pools.h"
#include "tools/property/prop_tree_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using tools::property::prop_ref;

// A moving node at a position that records the light volumes it enters and leaves.
class LitNode : public IMovingSceneNode {
public:
    void GetPosition(CVector3& out) const override { out = m_position; }
    // The entry is the element distance from base, so base must point at the array g_pLightVolumes
    // points at before an update runs. Light 0 would log 0 for both entering and leaving, which is
    // why the tests number their lights from 1.
    void EnterLightVolume(BPDLightVolume* volume) override { log.push_back(+static_cast<int>(volume - base)); }
    void ExitLightVolume(BPDLightVolume* volume) override { log.push_back(-static_cast<int>(volume - base)); }
    CVector3 m_position;
    BPDLightVolume* base = nullptr;
    std::vector<int> log; // +i entered light i, -i left it (lights numbered from 1 in the tests)
};

TEST(GameObjectPools, PoolsRunOutAndComeBack) {
    shooter_test::ObjectPools pools;
    std::vector<BSGO_Basic*> b;
    for (int i = 0; i < BSGO_POOL_B_ELEMENTS; ++i) {
        // Three different kinds are mixed so that the loop can reach exactly BSGO_POOL_B_ELEMENTS
        // only if they all draw from the same pool.
        BSGO_Basic* h = i % 3 == 0 ? static_cast<BSGO_Basic*>(new BSGO_Soldier)
                        : i % 3 == 1 ? static_cast<BSGO_Basic*>(new BSGO_Tank)
                                     : static_cast<BSGO_Basic*>(new BSGO_Anim);
        ASSERT_NE(h, nullptr) << i;
        b.push_back(h);
    }
    // A new expression yields null only when the class has a non-throwing operator new. The
    // constructor is then skipped, so callers of these kinds have to check the pointer.
    EXPECT_EQ(new BSGO_Soldier, nullptr);
    EXPECT_EQ(new BSGO_Anim, nullptr);
    std::vector<BSGO_Destructable*> a;
    for (int i = 0; i < BSGO_POOL_A_ELEMENTS; ++i)
        a.push_back(new BSGO_Destructable);
    EXPECT_NE(a.back(), nullptr);
    EXPECT_EQ(new BSGO_Destructable, nullptr);
    // Deletion goes through the base pointer, yet the element must go back to the pool it came
    // from.
    delete b.back();
    b.pop_back();
    BSGO_Tank* again = new BSGO_Tank;
    EXPECT_NE(again, nullptr) << "a freed element is taken again";
    delete again;
    for (BSGO_Basic* h : b) delete h;
    for (BSGO_Destructable* h : a) delete h;
    // Everything taken above has to be back, or later tests would start with a smaller pool.
    EXPECT_EQ(BSGOPoolAInUse(), 0);
    EXPECT_EQ(BSGOPoolBInUse(), 0);

    // Allocation signals exhaustion with null, which ends the loop. Spheres alone use up the whole
    // count, so the box request that follows fails because both shapes share one allowance.
    std::vector<CVolSphere*> spheres;
    while (CVolSphere* s = AllocateSphereVolume()) spheres.push_back(s);
    EXPECT_EQ(static_cast<int>(spheres.size()), BSGO_VOLUME_ELEMENTS);
    EXPECT_EQ(AllocateBoxVolume(), nullptr);
    for (CVolSphere* s : spheres) FreeSphereVolume(s);
    EXPECT_EQ(VolumesInUse(), 0);
}

TEST(GameObjectPools, ListsLinkAtTheHeadAndUnlinkAnywhere) {
    BSGO_Dummy x, y, z;
    BSGO_Basic* head = nullptr;
    AddObjectToList(&x, &head);
    AddObjectToList(&y, &head);
    AddObjectToList(&z, &head); // z y x
    EXPECT_EQ(head, &z);
    // Unlinking from the middle has to join both neighbours: z's next becomes x and x's previous
    // becomes z, while the head stays at z.
    RemoveObjectFromList(&y, &head);
    EXPECT_EQ(z.m_pNext, &x);
    EXPECT_EQ(x.m_pPrev, &z);
    // Removing the first entry takes the other path: the head itself moves to x, and x's previous
    // link must be cleared or it would still point at z.
    RemoveObjectFromList(&z, &head);
    EXPECT_EQ(head, &x);
    EXPECT_EQ(x.m_pPrev, nullptr);
    RemoveObjectFromList(&x, &head);
    EXPECT_EQ(head, nullptr);
}

TEST(GameObjectPools, ScriptWordsAreBoundedByTheKind) {
    BSGO_Destructable d;
    d.SetScriptFloat(BSGO_WORD_HEALTH, 40.0f);
    EXPECT_EQ(d.GetScriptFloat(BSGO_WORD_HEALTH), 40.0f);
    // The words run from 0 to BSGO_DESTRUCTABLE_WORDS - 1, so this index is the first one outside.
    // The write is dropped and the read gives 0 instead of the 7.
    d.SetScriptWord(BSGO_DESTRUCTABLE_WORDS, 7); // past the block: ignored
    EXPECT_EQ(d.GetScriptWord(BSGO_DESTRUCTABLE_WORDS), 0u);
    // This kind has no word block at all, so even index 0 is out of range and reads as 0.
    BSGO_Dummy dummy;
    EXPECT_EQ(dummy.GetScriptData(), nullptr);
    EXPECT_EQ(dummy.GetScriptWord(0), 0u);
}

TEST(GameObjectPools, DelayDestroyMarksTheNodeWhichStaysReachable) {
    LitNode node;
    BSGO_Dummy handle;
    handle.SetSceneNode(&node);
    DelayDestroyObject(&handle);
    EXPECT_EQ(handle.GetSceneNode(), &node) << "a node only marked for destruction stays reachable";
    // Clears the queue while node and handle still exist, since both are locals and must not be
    // reached by later queue processing.
    CDestructorQueue::Reset();
}

// Prop tree fixture: light volumes 1..3 through a minimal property header.
class Proximity : public ::testing::Test {
protected:
    // Points the global property tables at the fixture's own data and saves the old pointers for
    // TearDown.
    void SetUp() override {
        m_header = BPDHeader{};
        // Four entries because slot 0 is counted but unused; indices 1 to 3 are the usable lights
        // and a reference such as 9 is past the table.
        m_header.numLightVolumes = 4;
        // A cleared volume has no planes and so excludes no point: lights 1 and 2 count as entered
        // wherever their leaf lists them, unless a test gives them planes.
        for (BPDLightVolume& v : m_lights) v = BPDLightVolume{};
        // Light 3: the half space x >= 0.
        m_plane = PropPlane4{1.0f, 0.0f, 0.0f, 0.0f};
        m_lights[3].numPlanes = 1;
        m_lights[3].planes = &m_plane;
        m_savedHeader = g_pBPDHeader;
        m_savedLights = g_pLightVolumes;
        g_pBPDHeader = &m_header;
        g_pLightVolumes = m_lights;
        m_node.base = m_lights;
        // The handle reaches the node for its position, and the node receives the enter and leave
        // calls that the tests read back.
        m_handle.SetSceneNode(&m_node);
    }
    void TearDown() override {
        // The tree goes before the tables are put back, so that no tree of this fixture is left to
        // index someone else's lights.
        ReleasePropBSPTree();
        g_pBPDHeader = m_savedHeader;
        g_pLightVolumes = m_savedLights;
    }
    void Use(const tools::property::WrittenPropTree& tree) {
        // The bytes are kept in the fixture because callers pass a temporary that is gone once
        // this call returns. A failed ASSERT below leaves only this function, not the test that
        // called it.
        m_tree = tree.bytes;
        ASSERT_TRUE(PropTreeUseImage(m_tree.data(), static_cast<u32>(m_tree.size()), "test"));
    }
    // Moves the node in the z = 0 plane and returns only the changes of this one update. What the
    // handle was inside before is remembered in its m_proximity, so the result depends on the
    // steps taken earlier in the test.
    std::vector<int> Step(float x, float y) {
        m_node.log.clear();
        m_node.m_position = CVector3(x, y, 0.0f);
        UpdateProximityTriggerState(&m_handle, true, false, false);
        return m_node.log;
    }

    BPDHeader m_header{};
    BPDLightVolume m_lights[4];
    PropPlane4 m_plane{};
    BPDHeader* m_savedHeader = nullptr;
    BPDLightVolume* m_savedLights = nullptr;
    std::vector<u8> m_tree;
    LitNode m_node;
    BSGO_Dummy m_handle;
};

TEST_F(Proximity, EveryBrokenTreeIsRefused) {
    for (const auto& broken : tools::property::broken_prop_trees()) {
        SPropTreeFault fault;
        EXPECT_FALSE(PropTreeCheckImage(broken.bytes.data(), static_cast<u32>(broken.bytes.size()), &fault))
            << broken.name;
    }
    // The counterpart to the broken images: without it a checker that refuses everything would
    // pass. It also shows that the fault pointer may be null.
    const auto good = tools::property::write_two_leaf_tree(0.0f, {1, 2}, {3});
    EXPECT_TRUE(PropTreeCheckImage(good.bytes.data(), static_cast<u32>(good.bytes.size()), nullptr));
}

TEST_F(Proximity, FirstUpdateEntersAndTheSplitValueGoesLow) {
    // Low leaf (y <= 0) lists light 1, high leaf light 2.
    Use(tools::property::write_two_leaf_tree(0.0f, {prop_ref(2, 1)}, {prop_ref(2, 2)}));
    // The first argument of prop_ref picks the table, 2 for light volumes and 0 for records, and
    // the second is the index in it. At y = 0 the split comparison takes the low leaf, so light 1
    // is entered and not light 2.
    EXPECT_EQ(Step(5.0f, 0.0f), std::vector<int>{1}) << "on the split: low child, entered at once";
    EXPECT_EQ(Step(5.0f, -3.0f), std::vector<int>{}) << "no second enter within the leaf";
    EXPECT_EQ(Step(5.0f, 0.5f), (std::vector<int>{-1, 2})) << "new leaf: the merge leaves 1, enters 2";
}

TEST_F(Proximity, OneEnterAndOneLeaveWithinALeaf) {
    // Light 3 is the one with a plane, and y stays at -5 so the leaf never changes. Only the plane
    // x >= 0 decides: x = -1 is outside, 1 enters, 2 stays in, -1 leaves.
    Use(tools::property::write_two_leaf_tree(0.0f, {prop_ref(2, 3)}, {}));
    EXPECT_EQ(Step(-1.0f, -5.0f), std::vector<int>{});
    EXPECT_EQ(Step(1.0f, -5.0f), std::vector<int>{3});
    EXPECT_EQ(Step(2.0f, -5.0f), std::vector<int>{});
    EXPECT_EQ(Step(-1.0f, -5.0f), std::vector<int>{-3});
}

TEST_F(Proximity, CrossingIntoALeafListingTheSameVolumeIsSilent) {
    Use(tools::property::write_two_leaf_tree(0.0f, {prop_ref(2, 1), prop_ref(2, 3)}, {prop_ref(2, 1)}));
    EXPECT_EQ(Step(1.0f, -1.0f), (std::vector<int>{1, 3}));
    // Light 3 is left although x = 1 still satisfies its plane: a volume the new leaf does not
    // list counts as left, without looking at its shape.
    EXPECT_EQ(Step(1.0f, 1.0f), std::vector<int>{-3}) << "light 1 is in both leaves: neither enter nor leave";
}

TEST_F(Proximity, ReferencesPastTheTablesAreIgnored) {
    // Index 9 exceeds the four lights and record 5 exceeds the header's record count of zero. Both
    // are skipped while the valid light 1 in the same leaf still works.
    Use(tools::property::write_two_leaf_tree(0.0f, {prop_ref(2, 1), prop_ref(2, 9), prop_ref(0, 5)}, {}));
    EXPECT_EQ(Step(1.0f, -1.0f), std::vector<int>{1});
    // A second update in the same leaf meets the same references again and must stay silent too.
    EXPECT_EQ(Step(1.0f, -2.0f), std::vector<int>{});
}

// A record of kind 0 under `typeKey` with its fields from 0x2C on as the level tool stores them: the
// loader converts its header only, so they stay most significant byte first.
KVT_core_Struct KindZeroRecord(s32 typeKey, const std::vector<u16>& fields) {
    KVT_core_Struct record{};
    record.header.typeKey = typeKey;
    // The size covers the 0x2C bytes before the fields plus two bytes for each field, so four
    // fields give 0x34. The caller must pass no more fields than fit in the structure.
    record.header.size = 0x2C + 2 * static_cast<u32>(fields.size());
    record.header.layoutVersion = 4;
    record.header.kind = KIND_NONE;
    // With the other components left at zero this means no rotation, so the volume's axes are the
    // world's axes.
    record.header.orientation[3] = 1.0f;
    u8* bytes = reinterpret_cast<u8*>(&record);
    for (size_t i = 0; i < fields.size(); ++i) {
        // The high byte goes first: 32 is stored as 00 20, and -16, which is 0xFFF0, as FF F0.
        bytes[0x2C + 2 * i] = static_cast<u8>(fields[i] >> 8);
        bytes[0x2D + 2 * i] = static_cast<u8>(fields[i]);
    }
    return record;
}

TEST(ProximityVolumes, AKindZeroRecordsVolumeIsReadAsStored) {
    // Type 0 is a sphere, 1 a cylinder and 2 a box. Dividing by 16 gives the sizes: the cylinder
    // {1, 16, 48, -16} has radius 1, top 3 and bottom -1, so z = -0.5 is inside and z = -2 is
    // below it. The bottom is negative, so the sizes must be read as signed.
    const struct {
        const char* what;
        std::vector<u16> volume; // type, then three sizes in sixteenths
        CVector3 point;
        bool inside;
    } cases[] = {
        {"sphere of radius 2", {0, 32, 0, 0}, CVector3(1.5f, 0.0f, 0.0f), true},
        {"beyond the sphere", {0, 32, 0, 0}, CVector3(2.5f, 0.0f, 0.0f), false},
        {"cylinder from -1 to 3", {1, 16, 48, static_cast<u16>(-16)}, CVector3(0.0f, 0.5f, -0.5f), true},
        {"below the cylinder", {1, 16, 48, static_cast<u16>(-16)}, CVector3(0.0f, 0.0f, -2.0f), false},
        {"box of half sizes 1, 2, 3", {2, 16, 32, 48}, CVector3(0.5f, 1.5f, 2.5f), true},
        {"beside the box", {2, 16, 32, 48}, CVector3(1.5f, 0.0f, 0.0f), false},
    };
    for (const auto& c : cases) {
        const KVT_core_Struct record = KindZeroRecord(0, c.volume);
        EXPECT_EQ(IsPointInTrigger(c.point, &record), c.inside) << c.what;
    }
}

// A compartment-acquire record: a player entering its sphere asks the world for the four
// compartments at 0x34-0x3A.
TEST_F(Proximity, ACompartmentAcquireRecordNamesItsCompartmentsAsStored) {
    // A sphere of radius 5 around the origin; compartments 3, 7, 5 and none.
    KVT_core_Struct record = KindZeroRecord(BPD_COMPARTMENT_ACQUIRE_KEY, {0, 5 * 16, 0, 0, 3, 7, 5, 0xFFFF});
    TriggerObject triggers[1];
    triggers[0].m_pData = &record;
    TriggerObject* savedTriggers = g_pTriggerObjects;
    const int savedCount = g_pNumTriggers;
    g_pTriggerObjects = triggers;
    g_pNumTriggers = 1;
    // The header starts with no records; without this count the reference to record 0 would be
    // ignored as past the table.
    m_header.numRecords = 1;

    auto settings = std::make_unique<SCoreGameSettings>();
    SCoreGameSettings* savedSettings = g_GameSettings.Data();
    g_GameSettings.SetData(settings.get());
    // These are static function pointers, so replacements would stay in force for later tests
    // unless they are saved here and put back at the end.
    auto* savedSize = CWorldObject::GetVisualSize;
    auto* savedPrepare = CWorldObject::PrepareCompartmentTable;
    auto* savedPost = CWorldObject::ms_pfnPostMessage;
    CWorldObject::GetVisualSize = [](int) { return -1; };
    CWorldObject::PrepareCompartmentTable = nullptr;
    CWorldObject::ms_pfnPostMessage = [](unsigned short, int) {};
    {
        // The inner block ends the world's life while the replaced functions are still installed,
        // so its destructor cannot call the restored ones.
        CWorldObject world;
        g_scene.SetWorld(&world);
        // Both leaves list record 0, so the side of the split the node is on does not matter.
        Use(tools::property::write_two_leaf_tree(0.0f, {prop_ref(0, 0)}, {prop_ref(0, 0)}));
        // This is about 1.4 from the origin, well inside the radius of 5.
        m_node.m_position = CVector3(1.0f, 1.0f, 0.0f);
        // The first flag is false for a player and true for an enemy; the record answers to a
        // player.
        UpdateProximityTriggerState(&m_handle, false, false, false);
        EXPECT_EQ(g_GameSettings.GetCurrentCompartmentID(0), 3);
        EXPECT_EQ(g_GameSettings.GetCurrentCompartmentID(1), 7);
        EXPECT_EQ(g_GameSettings.GetCurrentCompartmentID(2), 5);
        // The stored 0xFFFF is -1 as a signed value and comes back as 0xFF, the mark of an empty
        // slot.
        EXPECT_EQ(g_GameSettings.GetCurrentCompartmentID(3), 0xFF) << "-1: no compartment";
        // The scene must let go of the world before the local object is destroyed.
        g_scene.SetWorld(nullptr);
    }
    CWorldObject::GetVisualSize = savedSize;
    CWorldObject::PrepareCompartmentTable = savedPrepare;
    CWorldObject::ms_pfnPostMessage = savedPost;
    // Restored while settings still owns its object, so the global never refers to freed memory.
    g_GameSettings.SetData(savedSettings);
    g_pTriggerObjects = savedTriggers;
    g_pNumTriggers = savedCount;
}

// A record of a kind the loader does not know keeps its core block as stored: its message-list words
// are record offsets, never made addresses, and must not be followed when a player or an enemy
// stands in its leaf.
TEST_F(Proximity, ARecordOfAnUnknownKindHasNoMessageLists) {
    TriggerObject* savedTriggers = g_pTriggerObjects;
    const int savedCount = g_pNumTriggers;
    // One value just above the known range and one below it, so that both ends of the kind check
    // are exercised.
    for (s32 kind : {BPD_KIND_LAST + 1, -1}) {
        KVT_core_Struct record{};
        record.header.size = sizeof record;
        record.header.kind = kind;
        // The offset is not zero, so a plain null test would not stop the lists from being
        // followed; the kind has to be checked.
        for (ptr32<u32>& list : record.messageLists)
            list = ptr32<u32>::from_word(0x10);
        // The array lives for one round only, so the global is pointed at the new one each time
        // and the tree is released before it goes.
        TriggerObject triggers[1];
        triggers[0].m_pData = &record;
        g_pTriggerObjects = triggers;
        g_pNumTriggers = 1;
        m_header.numRecords = 1;
        Use(tools::property::write_two_leaf_tree(0.0f, {prop_ref(0, 0)}, {prop_ref(0, 0)}));
        for (bool enemy : {false, true}) {
            // Clearing the remembered state makes the enemy round a first update as well, instead
            // of a repeat within the same leaf.
            m_handle.m_proximity = _ProximityData{};
            m_node.m_position = CVector3(0.0f, 0.0f, 0.0f);
            // With a tree in use the update returns 1 even for this record; without a tree it
            // returns 0.
            EXPECT_EQ(UpdateProximityTriggerState(&m_handle, enemy, false, false), 1) << kind;
            // There is no result to compare: the check is that the call returns without treating
            // 0x10 as an address.
            TriggerActivateMessages(&m_handle, enemy);
        }
        ReleasePropBSPTree();
    }
    g_pTriggerObjects = savedTriggers;
    g_pNumTriggers = savedCount;
}

TEST_F(Proximity, ARefusedLoadKeepsNoTreeAndAReleasedScriptIsSkipped) {
    const auto broken = tools::property::broken_prop_trees().front();
    EXPECT_FALSE(PropTreeUseImage(broken.bytes.data(), static_cast<u32>(broken.bytes.size()), "broken"));
    // A refused image must leave no header behind, since the update that follows relies on it to
    // see that there is no tree.
    EXPECT_EQ(g_pPBSPHeader, nullptr);
    EXPECT_EQ(UpdateProximityTriggerState(&m_handle, true, false, false), 0);
}

TEST_F(Proximity, AGeneratedTreeFindsTheSameVolumesAsABruteForceScan) {
    tools::property::PropTreeLayout layout;
    layout.minX = layout.minY = -100.0f;
    layout.maxX = layout.maxY = 100.0f;
    // Three references with at most two to a leaf oblige the writer to split the area.
    layout.maxPerLeaf = 2;
    // Lights 1 and 2 bounded by planes matching their rectangles, so that the brute-force answer is
    // "inside the rectangle and every plane".
    PropPlane4 left{-1.0f, 0.0f, 0.0f, -10.0f}, right{1.0f, 0.0f, 0.0f, -10.0f};
    m_lights[1].numPlanes = 1;
    m_lights[1].planes = &left;
    m_lights[2].numPlanes = 1;
    m_lights[2].planes = &right;
    // Each entry is a reference with its x range and then its y range. Light 3 lies in the band y
    // 50 to 100 over the full width, but its plane still needs x >= 0, so at (-50, 75) being
    // listed is not enough.
    layout.refs = {{prop_ref(2, 1), -100, -10, -100, 100}, {prop_ref(2, 2), 10, 100, -100, 100},
                 {prop_ref(2, 3), -100, 100, 50, 100}};
    Use(tools::property::write_prop_tree(layout));
    for (float x : {-50.0f, 50.0f}) {
        for (float y : {-50.0f, 75.0f}) {
            // Every point starts from a fresh tree and a cleared state, so Step reports all
            // volumes containing it and not just the difference from the previous point.
            ReleasePropBSPTree();
            m_handle.m_proximity = _ProximityData{};
            Use(tools::property::write_prop_tree(layout));
            std::vector<int> got = Step(x, y);
            std::vector<int> want;
            if (x <= -10) want.push_back(1);
            if (x >= 10) want.push_back(2);
            if (y >= 50 && x >= 0) want.push_back(3); // light 3 also needs x >= 0
            // The order of references within a leaf is the writer's business, so it is sorted
            // away; want is built in rising order. At (50, 75) both are {2, 3}.
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, want) << x << "," << y;
        }
    }
}

} // namespace
