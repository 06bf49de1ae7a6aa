// Fuzz target: a collision database image taken by a database object; a refused image must be
// untouched, and on an accepted one the extents, every leaf box and every triangle reached through
// the groups are tested against a fixed segment, sphere, capsule and box, then the database's own
// queries run (segment, box, sphere, capsule, animated volume), with the pass-through switch on and
// off, and must leave the image's bytes as they were; every surface query of its table is asked for
// every index. Nothing may read outside the image: it lies in an exact-size block of engine memory.

#include "fuzz/fuzz_support.h"
#include "source/system/pvx_alloc.h"
#include "source/gfx/surfacetype.h"
#include "source/volume/animated_volume.h"
#include "source/volume/capsule.h"
#include "source/volume/cdb_image.h"
#include "source/volume/cdb_object.h"
#include "source/volume/cdb_triangle.h"
#include "source/volume/cdb_volbox.h"
#include "source/volume/sphere.h"
#include "tools/cdb/cdb_scenes.h"
#include "tools/cdb/cdb_writer.h"

#include <cstdlib>
#include <cstring>

namespace fuzz_cdb_image {

volatile float g_sink;

// The fixed volumes every image meets.
struct Volumes {
    const CLine3 segment{CVector3(-5.0f, -1.0f, 1.0f), CVector3(5.0f, 1.5f, -1.0f)};
    const CVolSphere sphere{CVector3(0.5f, 0.5f, 0.2f), 0.75f};
    const CVolCapsule capsule{CVector3(-1.0f, 0.0f, 0.3f), CVector3(1.0f, 0.5f, 0.3f), 0.4f};
    CVolBox box;
    Volumes() {
        box.SetCenter(CVector3(0.0f, 0.0f, 0.25f));
        for (int i = 0; i < 3; ++i)
            box.SetHalfSize(i, 0.5f + 0.25f * float(i));
        box.SetAxis(0, CVector3(0.8f, 0.6f, 0.0f));
        box.SetAxis(1, CVector3(-0.6f, 0.8f, 0.0f));
        box.SetAxis(2, CVector3(0.0f, 0.0f, 1.0f));
    }
};

void Exercise(const CDB* image) {
    const Volumes volumes;
    const CLine3& segment = volumes.segment;
    const CVolSphere& sphere = volumes.sphere;
    const CVolCapsule& capsule = volumes.capsule;
    const CVolBox& box = volumes.box;

    const CDBLeafNode* leaf = offsetPtr<CDBLeafNode>(image, image->leaves);
    for (s32 i = 0; i < image->numLeaves; ++i) {
        const CCDBVolBox leafBox(leaf->box);
        CCollision record;
        int sum = leafBox.TestCollision(sphere, record, true) + leafBox.TestCollision(segment, record, true);
        for (s32 g = 0; g < leaf->count; ++g) {
            const CDBTriGroup* group = offsetPtr<CDBTriGroup>(image, leaf->Group(g));
            sum += leafBox.TestCollision(CPlane(ToVector3(group->normal), group->d), record, true);
        }
        g_sink = float(sum);
        leaf = reinterpret_cast<const CDBLeafNode*>(reinterpret_cast<const u8*>(leaf) + sizeof(CDBLeafNode) +
                                                    4 * u32(leaf->count.get()));
    }
    const CDBTriGroup* group = offsetPtr<CDBTriGroup>(image, image->groups);
    for (s32 i = 0; i < image->numGroups; ++i) {
        for (s32 t = 0; t < group->count; ++t) {
            const CDBTri* tri = offsetPtr<CDBTri>(image, group->Tri(t));
            const CCDBTriangle triangle(image, *tri);
            CCollision record;
            int sum = triangle.TestCollision(segment, record, *tri, true);
            sum += triangle.TestCollision(sphere, record, *tri, true);
            sum += triangle.TestCollision(capsule, record, *tri, true);
            sum += triangle.TestCollision(box, record, *tri, true);
            g_sink = float(sum) + record.GetFraction();
            const CCDBVolBox leafBox(image->box);
            g_sink = float(leafBox.TestCollision(CTriangle(triangle.m_vertex0, triangle.m_vertex1, triangle.m_vertex2),
                                                 record, false));
        }
        group = reinterpret_cast<const CDBTriGroup*>(reinterpret_cast<const u8*>(group) + sizeof(CDBTriGroup) +
                                                     4 * u32(group->count.get()));
    }
}

// The database's queries with fixed volumes; every mark they set must be gone afterwards.
void Query(const CCDBObject& cdb, const u8* original, size_t size) {
    const Volumes volumes;
    const CLine3& segment = volumes.segment;
    CAnimatedVolume animated;
    animated.SetCenter(CVector3(-0.5f, 0.5f, 0.5f));
    animated.SetRadius(1.0f);
    // Its own surface table, so pass-through materials count.
    CSurfaceType::InitClass(cdb.GetCDB(), cdb.GetCDB());
    for (bool passThru : {true, false}) {
        CCDBObject::DisablePassThru(passThru);
        CCollision record;
        int sum = cdb.TestCollision(segment, record, true);
        record.SetSwept(true);
        sum += cdb.TestCollision(segment, record, true);
        sum += cdb.TestCollision(volumes.box, record, true);
        sum += cdb.TestCollision(volumes.sphere, record, true);
        sum += cdb.TestCollision(volumes.capsule, record, true);
        sum += cdb.TestCollision(animated, record, false);
        g_sink = float(sum) + record.GetFraction();
        if (std::memcmp(cdb.GetCDB(), original, size) != 0) std::abort(); // a mark outlived its query
    }
    // Every surface query, for every index a triangle can name, in both tables.
    u32 answers = 0;
    for (u32 index = 0; index <= 0xFFFFu; ++index) {
        for (bool table2 : {false, true}) {
            const u16 i = static_cast<u16>(index);
            answers += CSurfaceType::IsShootThru(i, table2) + CSurfaceType::IsPassThru(i, table2) +
                       CSurfaceType::IsSeeThru(i, table2) + CSurfaceType::IsClimbable(i, table2);
            answers += CSurfaceType::GetSoundIndex(i, table2) + CSurfaceType::GetDecalCRC(i, table2) +
                       CSurfaceType::GetParticleCRC(i, table2);
        }
    }
    g_sink = float(answers);
    CSurfaceType::InitClass(nullptr, nullptr);
    CCDBObject::DisablePassThru(true);
}

} // namespace fuzz_cdb_image

SHOOTER_FUZZ_TARGET(cdb_image, data, size) {
    if (size > 1u << 20) return;
    void* image = Pvx_alloc("fuzz cdb", size ? static_cast<int>(size) : 1, 0x400);
    if (!image) return;
    if (size) std::memcpy(image, data, size);
    CCDBObject cdb;
    if (!cdb.Init(static_cast<CDB*>(image), static_cast<u32>(size))) {
        if (size && std::memcmp(image, data, size) != 0) std::abort(); // a refused image is untouched
        Pvx_free(image);
        return;
    }
    CVector3 min, max;
    cdb.GetExtents(min, max);
    g_sink = min.x + max.z;
    Exercise(cdb.GetCDB());
    Query(cdb, data, size);
    Pvx_free(image);
}

SHOOTER_FUZZ_SEEDS(cdb_image, seeds) {
    namespace tc = tools::cdb;
    seeds.add("sample", tc::write(tc::sample()));
    seeds.add("single_leaf", tc::write(tc::single_leaf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})));
    seeds.add("surfaces", tc::surface_image({0x0005, 0x0002}));
    seeds.add("floor", tc::write(tc::floor_scene()));
    seeds.add("two_walls", tc::write(tc::two_walls(true)));
    seeds.add("pass_through_first", tc::write(tc::pass_through_first()));
    seeds.add("no_branches", tc::write(tc::no_branches()));
    seeds.add("deep_chain", tc::write(tc::deep_chain(40)));
    seeds.add("waiting_chain", tc::write(tc::waiting_chain(CDB_NODE_STACK_SIZE, true)));
    seeds.add("multi_leaf", tc::write(tc::multi_leaf_scene()));
    seeds.add("generated", tc::BuildGeneratedLevel(3u, 300));
    for (const tc::Broken& b : tc::broken_images())
        seeds.add("broken_" + b.name, b.bytes);
}
