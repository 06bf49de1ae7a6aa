// Fuzz target: character collision data as the level hands it over. The input is the file itself,
// placed in console memory with everything around it poisoned; it is restored, and every box of
// accepted data is read as a volume, its extents taken and its joint name read whole. Nothing may
// read outside the file.

#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "source/Character/collisiondata.h"
#include "tools/anim/collision_writer.h"
#include "tools/anim/sample_character.h"

#include <cstring>

SHOOTER_FUZZ_TARGET(collision_data, data, size) {
    if (size > (1u << 16)) return;
    fuzz::PlacedInput<(1u << 16)> input(data, size);
    auto restored = Norv::Character::CollisionData::Restore(input.data(), u32(input.size()), "fuzz");
    if (!restored) return;
    float sum = 0.0f;
    for (unsigned i = 0; i < restored->GetCount(); ++i) {
        const Norv::Character::CollisionBox& box = restored->GetBox(i);
        const CVolBox volume = box.GetVolumeBox();
        CVector3 min, max;
        volume.GetExtents(min, max);
        sum += min.x + max.z + float(box.name ? std::strlen(box.name) : 0);
    }
    volatile float sink = sum;
    (void)sink;
}

SHOOTER_FUZZ_SEEDS(collision_data, seeds) {
    seeds.add("sample", tools::anim::SampleCollisionData());
    seeds.add("empty", tools::anim::WriteCollisionData({}));
    int n = 0;
    for (const auto& hostile : tools::anim::HostileCollisionDataImages())
        seeds.add("hostile_" + std::to_string(n++), hostile.bytes);
}
