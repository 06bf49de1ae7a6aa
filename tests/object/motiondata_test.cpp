// Motion-data files: relative steps, and the hostile files the reader refuses.

#include "source/object/motiondata.h"
#include "tests/object/object_fixture.h"
#include "tools/objects/object_records.h"

#include <memory>

namespace {

using object_test::ObjectTest;
namespace objects = tools::objects;

// Each test here writes a motion file in memory, reads it back and patches it, so writer, reader
// and patch step are checked together.
class MotionFiles : public ObjectTest {};

// The unique_ptr owns whatever the reader returns, and a refusal stays a null pointer. The name
// passed here comes back in the message the refusal test looks for.
std::unique_ptr<MotionData> Read(const std::vector<u8>& bytes) {
    return std::unique_ptr<MotionData>(MotionDataRead(bytes.data(), u32(bytes.size()), "test.mvd"));
}

TEST_F(MotionFiles, RelativeStepsBecomePositionsAndRotationsStay) {
    objects::MotionDef def;
    def.ticksPerFrame = 3;
    def.relative = 1;
    def.frames.resize(3);
    // Equal steps of 1 make the sum visible: positions become 1, 2, 3, while a rotation of 0.5 has
    // to stay 0.5 in each frame.
    for (objects::MotionFrameDef& frame : def.frames) {
        frame.position[0] = 1.0f;
        frame.rotation[2] = 0.5f;
    }
    std::unique_ptr<MotionData> data = Read(objects::write_motion(def));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->ticksPerFrame, 3);
    EXPECT_EQ(data->frameCount, 3);
    ASSERT_TRUE(PatchUpMVDFile(data.get()));
    // If the steps were summed again, 1, 2, 3 would become 1, 3, 6.
    ASSERT_TRUE(PatchUpMVDFile(data.get())) << "a second patch changes nothing";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(data->frames[size_t(i)].position[0], float(i + 1));
        EXPECT_EQ(data->frames[size_t(i)].position[1], 0.0f);
        EXPECT_EQ(data->frames[size_t(i)].rotation[2], 0.5f);
    }
    def.relative = 0;
    data = Read(objects::write_motion(def));
    ASSERT_TRUE(PatchUpMVDFile(data.get()));
    EXPECT_EQ(data->frames[2].position[0], 1.0f) << "absolute positions are kept";
}

TEST_F(MotionFiles, HostileFilesAreRefusedWithAMessage) {
    for (const objects::HostileMotion& hostile : objects::hostile_motions()) {
        object_test::Captured().clear();
        std::unique_ptr<MotionData> data = Read(hostile.bytes);
        // A file may be refused by the reader or only by the patch step, and either counts. The
        // patch runs only on data that was read.
        const bool refused = !data || !PatchUpMVDFile(data.get());
        EXPECT_TRUE(refused) << hostile.what;
        // The message with the file name is required only when the reader itself refused.
        if (!data) {
            EXPECT_EQ(Said("Motion file test.mvd"), 1u) << hostile.what;
        }
    }
    EXPECT_EQ(MotionDataRead(nullptr, 0, nullptr), nullptr);
}

} // namespace
