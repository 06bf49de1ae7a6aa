// Damaged compartment files and an unusable compartment table: the world refuses them by name through
// its refusal hook, gives back everything the request held, and never waits for a room that cannot
// arrive.
#include "tests/world/world_fixture.h"

#include "source/compartment/compartment.h"

#include <cstring>

namespace world_test {
namespace {

using tools::compartment::Files;

TEST_F(WorldTest, DamagedCompartmentFilesAreRefusedByName) {
    struct Case {
        const char* name;
        std::vector<u8> Files::*file; // the file damaged
        bool cutInHalf;               // else its first 32 bytes are overwritten with 0xFF
        std::string (*refused)(int);  // the file named in the refusal
    };
    const Case cases[] = {
        {"image cut in half", &Files::cpt, true, CptName},
        {"light cache cut in half", &Files::rtc, true, RtcName},
        {"collision database cut in half", &Files::cdb, true, CdbName},
        {"image header overwritten", &Files::cpt, false, CptName},
        {"collision database header overwritten", &Files::cdb, false, CdbName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Refusals().clear();
        fs->files.clear();
        // Compartment 1 is sound: a refused neighbour leaves it alone.
        AddCompartment(1, fixture);
        Files files = fixture;
        std::vector<u8>& damaged = files.*c.file;
        ASSERT_GT(damaged.size(), 64u);
        if (c.cutInHalf)
            damaged.resize(damaged.size() / 2);
        else
            std::memset(damaged.data(), 0xFF, 32);
        AddCompartment(0, files);
        MakeWorld();
        Acquire({0, 1});
        ASSERT_TRUE(Stream()) << "a refused compartment left its request waiting";
        EXPECT_EQ(world->GetCompartment(0), nullptr);
        ASSERT_EQ(Refusals().size(), 1u);
        EXPECT_EQ(Refusals()[0].first, c.refused(0));
        EXPECT_EQ(world->GetNumLoaded(), 1);
        EXPECT_EQ(world->GetBuffersInUse(), 1) << "the refused compartment's buffer is back";
        EXPECT_EQ(CWorldObject::GetStorageInUse(), 1);
        EXPECT_EQ(fs->OpenFiles(), 0);
        const CCompartment* sound = world->GetCompartment(1);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(world->GetWorldVolume().GetSubVolumes().size(), sound->GetEmbeddedCDB() ? 2u : 1u)
            << "no volume of the refused room";
        world.reset();
    }
}

// A level of one room keeps the light cache in the room's buffer, right after the image: an image
// cut to an odd length is refused by its own name, and the sound light cache read after it is not.
TEST_F(WorldTest, AnImageCutToAnOddLengthIsRefusedItselfInASharedBuffer) {
    Files files = fixture;
    ASSERT_FALSE(files.rtc.empty());
    files.cpt.resize(files.cpt.size() / 2 | 1);
    AddCompartment(0, files);
    MakeWorld();
    Acquire({0});
    ASSERT_TRUE(Stream()) << "a refused compartment left its request waiting";
    EXPECT_EQ(world->GetCompartment(0), nullptr);
    ASSERT_EQ(Refusals().size(), 1u);
    EXPECT_EQ(Refusals()[0].first, CptName(0));
}

bool WorldTestRefusedTable() {
    return false;
}

TEST_F(WorldTest, AnUnusableTableIsRefusedOnceAndNothingWaits) {
    struct Case {
        const char* name;
        bool (*prepare)();
        Table table;
        bool refused; // the table's file is named
    };
    const Case cases[] = {
        // The table's archive was refused where it was mounted: the sizes read as none.
        {"its archive refused", WorldTestRefusedTable, {{}, {}, {}}, true},
        // A size no console could hold: no buffer can be made for any compartment.
        {"a compartment of 100 MB", nullptr, {{100000000}, {10}, {10}}, true},
        // A table without compartments: the wanted ones fail at once, nothing is refused.
        {"no compartments", nullptr, {{}, {}, {}}, false},
    };
    const char* const previousName = CWorldObject::ms_pTableFile;
    CWorldObject::ms_pTableFile = "rooms.viv";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Refusals().clear();
        TheTable() = c.table;
        if (c.prepare) CWorldObject::PrepareCompartmentTable = c.prepare;
        MakeWorld();
        EXPECT_EQ(world->GetNumBuffers(), 0);
        Acquire({0, 1});
        Acquire({0, 1}); // asked again: still one refusal
        ASSERT_TRUE(Stream()) << "the world waits for rooms that cannot arrive";
        EXPECT_EQ(world->GetNumLoaded(), 0);
        ExpectAllReturned();
        ASSERT_EQ(Refusals().size(), c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_EQ(Refusals()[0].first, "rooms.viv");
        }
        world.reset();
        CWorldObject::PrepareCompartmentTable = [] { return true; };
    }
    CWorldObject::ms_pTableFile = previousName;
}

} // namespace
} // namespace world_test
