// The sky model's static mesh record as the sky writer makes it: accepted by the record check and
// its model linked.
#include "tests/world/world_fixture.h"

#include "source/staticmesh/staticmesh.h"
#include "tests/support/model_screen.h"
#include "tools/world/sky_writer.h"

namespace world_test {
namespace {

TEST_F(WorldTest, TheSkyRecordIsAcceptedAndItsModelLinked) {
    shooter_test::ModelScreen screen;
    shooter_test::PlacedBytes record(tools::world::SkyMeshFile(tools::world::Sky()));
    ASSERT_TRUE(StaticMeshRecordCheck(record.data(), record.size(), "sky"));
    CStaticMesh mesh(reinterpret_cast<StaticMesh*>(record.data()), true);
    EXPECT_NE(mesh.GetModel(0), nullptr);
    EXPECT_EQ(mesh.GetModel(1), nullptr);
}

} // namespace
} // namespace world_test
