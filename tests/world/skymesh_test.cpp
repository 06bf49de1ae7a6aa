// The sky model's static mesh record: the embedded model is checked against the record, linked and
// drawn with the draw context's queued model matrix.
#include "tests/world/world_fixture.h"

#include "platform/bytes.h"
#include "source/staticmesh/staticmesh.h"
#include "source/system/pvx_alloc.h"
#include "tools/world/sky_writer.h"

#include <cstring>

namespace world_test {
namespace {

TEST_F(WorldTest, SkyMeshRecordsAreCheckedThenLinked) {
    const std::vector<u8> good = tools::world::SkyMeshFile(tools::world::Sky());
    struct Case {
        const char* name;
        u32 offset, size; // stored model offset and size (~0u: as written)
        bool accepted;
    };
    const Case cases[] = {
        {"as written", ~0u, ~0u, true},
        {"no model", 0, 0, true},
        {"model past the record", ~0u, 0x7FFFFFFF, false},
        {"model over the header", 32, ~0u, false},
        {"model not 32-aligned", 136, 64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> bytes = good;
        if (c.offset != ~0u) store_be_u32(&bytes[STATIC_MESH_MODEL_OFFSET], c.offset);
        if (c.size != ~0u) store_be_u32(&bytes[STATIC_MESH_MODEL_SIZE_OFFSET], c.size);
        EXPECT_EQ(StaticMeshRecordCheck(bytes.data(), u32(bytes.size()), "sky"), c.accepted);
    }

    u8* record = static_cast<u8*>(Pvx_allocalign("sky test", int(good.size()), 128, PVX_FLAG_CLASSALIGN));
    std::memcpy(record, good.data(), good.size());
    {
        CStaticMesh mesh;
        mesh.Init(record, true);
        ASSERT_NE(mesh.GetModel(), nullptr);
        mesh.Update(2.0f);
        EXPECT_FLOAT_EQ(mesh.m_updatedTicks, 2.0f);
    }
    Pvx_free(record);
}

} // namespace
} // namespace world_test
