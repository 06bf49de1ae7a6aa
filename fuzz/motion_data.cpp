// Fuzz target: motion-data files as the motion archive hands them over. The input is the file
// itself, placed in console memory with everything around it poisoned; it is read, its relative
// steps summed, and every frame of accepted data is read back. Nothing may read outside the file.

#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "source/object/motiondata.h"
#include "tools/objects/object_records.h"

#include <memory>

SHOOTER_FUZZ_TARGET(motion_data, data, size) {
    if (size > (1u << 16)) return;
    fuzz::PlacedInput<(1u << 16)> input(data, size);
    std::unique_ptr<MotionData> motion(MotionDataRead(input.data(), u32(input.size()), "fuzz"));
    if (!motion || !PatchUpMVDFile(motion.get())) return;
    float sum = 0.0f;
    for (const MotionFrame& frame : motion->frames)
        sum += frame.position[0] + frame.position[2] + frame.rotation[3];
    volatile float sink = sum + float(motion->ticksPerFrame);
    (void)sink;
}

SHOOTER_FUZZ_SEEDS(motion_data, seeds) {
    tools::objects::MotionDef relative;
    relative.relative = 1;
    relative.frames.resize(3);
    for (auto& frame : relative.frames)
        frame.position[0] = 1.0f;
    seeds.add("relative", tools::objects::write_motion(relative));
    seeds.add("empty", tools::objects::write_motion({}));
    int n = 0;
    for (const auto& hostile : tools::objects::hostile_motions())
        seeds.add("hostile_" + std::to_string(n++), hostile.bytes);
}
