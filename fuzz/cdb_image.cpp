// Fuzz target: a collision database image taken by a database object; a refused image must be
// untouched, and on an accepted one the extents, every leaf and every triangle reached through the
// groups are read. Nothing may read outside the image: it lies in an exact-size block of engine
// memory.

#include "fuzz/fuzz_support.h"
#include "source/system/pvx_alloc.h"
#include "source/volume/cdb_image.h"
#include "source/volume/cdb_object.h"
#include "tools/cdb/cdb_writer.h"

#include <cstdlib>
#include <cstring>

namespace {

volatile float g_sink;

// Walks every leaf box and every triangle's vertices reached through the groups.
void Exercise(const CDB* image) {
    float sum = 0.0f;
    const CDBLeafNode* leaf = offsetPtr<CDBLeafNode>(image, image->leaves);
    for (s32 i = 0; i < image->numLeaves; ++i) {
        sum += leaf->box.size[0] + leaf->box.center.z;
        for (s32 g = 0; g < leaf->count; ++g)
            sum += offsetPtr<CDBTriGroup>(image, leaf->Group(g))->d;
        leaf = reinterpret_cast<const CDBLeafNode*>(reinterpret_cast<const u8*>(leaf) + sizeof(CDBLeafNode) +
                                                    4 * u32(leaf->count.get()));
    }
    const CDBTriGroup* group = offsetPtr<CDBTriGroup>(image, image->groups);
    for (s32 i = 0; i < image->numGroups; ++i) {
        for (s32 t = 0; t < group->count; ++t) {
            const CDBTri* tri = offsetPtr<CDBTri>(image, group->Tri(t));
            for (int v = 0; v < 3; ++v)
                sum += ToVector3(*offsetPtr<CDBVector>(image, tri->vertex[v])).Length();
        }
        group = reinterpret_cast<const CDBTriGroup*>(reinterpret_cast<const u8*>(group) + sizeof(CDBTriGroup) +
                                                     4 * u32(group->count.get()));
    }
    g_sink = sum;
}

} // namespace

SHOOTER_FUZZ_TARGET(data, size) {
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
    Pvx_free(image);
}

SHOOTER_FUZZ_SEEDS(seeds) {
    namespace tc = tools::cdb;
    seeds.add("sample", tc::write(tc::sample()));
    seeds.add("single_leaf", tc::write(tc::single_leaf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})));
    seeds.add("surfaces", tc::surface_image({0x0005, 0x0002}));
    for (const tc::Broken& b : tc::broken_images())
        seeds.add("broken_" + b.name, b.bytes);
}
