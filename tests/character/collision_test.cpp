// Character collision data: sizes, the boxes as volumes, round trips and refused files.

#include "tests/character/character_fixture.h"

#include "source/Character/collisiondata.h"
#include "tools/anim/collision_writer.h"
#include "tools/anim/sample_character.h"

#include <cstring>

namespace {

using Norv::Character::CollisionData;
using tools::anim::CollisionBoxPlan;

// Builds collision images from box plans with the tools' writer, reads them back through
// CollisionData::Restore and compares the result with the plans. An accepted image is checked both
// as stored fields and as the volume computed from them. A refused one gives a false result, and
// the reason is then found only in the messages, under the name passed to Restore.
class Collisions : public character_test::CharacterTest {};

TEST_F(Collisions, SizesCountsAndBoxVolumes) {
    EXPECT_EQ(CollisionData::size_of(0), 4u);
    // A 4-byte header and 76 bytes a box: 4 + 3 * 76 = 232, and 4 + 255 * 76 = 19384.
    EXPECT_EQ(CollisionData::size_of(3), 232u);
    EXPECT_EQ(CollisionData::size_of(255), 19384u);

    std::vector<u8> empty = tools::anim::WriteCollisionData({}, 0xBEEF);
    ASSERT_EQ(empty.size(), 4u);
    // An image without boxes is just its header and still valid, not refused as too short.
    auto none = CollisionData::Restore(empty.data(), u32(empty.size()), "empty");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->GetCount(), 0u);
    EXPECT_EQ(none->GetField(), 0xBEEF);

    CollisionBoxPlan box;
    box.size[0] = 2, box.size[1] = 4, box.size[2] = 6;
    box.axis[0][0] = 0, box.axis[0][1] = 1; // axis 0 along y
    // Axis 1 along -x goes with axis 0 along y: the box is turned a quarter about z.
    box.axis[1][0] = -1, box.axis[1][1] = 0;
    box.centre[2] = 0.5f;
    box.priority = -3;
    box.hitLocation = 0x80000001u;
    box.joint = "JO_spine"; // 8 characters: 12 bytes
    CollisionBoxPlan nameless;
    std::vector<u8> bytes = tools::anim::WriteCollisionData({box, nameless});
    // The name takes 8 characters and a terminator, 9 bytes, padded to 12. The nameless box adds
    // nothing beyond its record.
    EXPECT_EQ(bytes.size(), CollisionData::size_of(2) + 12);
    auto data = CollisionData::Restore(bytes.data(), u32(bytes.size()), "boxes");
    ASSERT_TRUE(data);
    ASSERT_EQ(data->GetCount(), 2u);
    const auto& first = data->GetBox(0);
    EXPECT_STREQ(first.name, "JO_spine");
    EXPECT_EQ(first.nameLength, 8u);
    EXPECT_EQ(first.priority, -3);
    EXPECT_EQ(first.hitLocation, 0x80000001u);
    // A box without a name gives null, not an empty string, so readers have to test for it.
    EXPECT_EQ(data->GetBox(1).name, nullptr);
    const CVolBox volume = first.GetVolumeBox();
    // The plan holds full edge lengths and the volume half of them: 2, 4, 6 become 1, 2, 3.
    EXPECT_EQ(volume.GetHalfSize(0), 1.0f);
    EXPECT_EQ(volume.GetHalfSize(1), 2.0f);
    EXPECT_EQ(volume.GetHalfSize(2), 3.0f);
    EXPECT_EQ(volume.GetAxis(0).y, 1.0f);
    EXPECT_EQ(volume.GetAxis(1).x, -1.0f);
    EXPECT_EQ(volume.GetAxis(2).w, 1.0f);
    EXPECT_EQ(volume.GetCenter().z, 0.5f);
    EXPECT_EQ(volume.GetCenter().w, 1.0f);

    // The sample character's: a box per joint.
    std::vector<u8> sample = tools::anim::SampleCollisionData();
    auto sampleData = CollisionData::Restore(sample.data(), u32(sample.size()), "sample");
    ASSERT_TRUE(sampleData);
    ASSERT_EQ(sampleData->GetCount(), 4u);
    // The order counts as well as the names: box i belongs to joint i.
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(sampleData->GetBox(i).name, tools::anim::SampleJoints()[i]);
}

TEST_F(Collisions, FilesWhoseCountOffsetsOrNamesDoNotFitAreRefused) {
    for (const auto& hostile : tools::anim::HostileCollisionDataImages()) {
        std::vector<u8> bytes = hostile.bytes;
        // Clears what earlier images left, so the text examined below was written for this one.
        TakeMessages();
        EXPECT_FALSE(CollisionData::Restore(bytes.data(), u32(bytes.size()), "bad.col")) << hostile.what;
        const std::string said = TakeMessages();
        // A refusal has to name the file and the offset at fault, or a bad file could not be
        // traced.
        EXPECT_NE(said.find("bad.col"), std::string::npos) << hostile.what << ": " << said;
        EXPECT_NE(said.find("offset 0x"), std::string::npos) << hostile.what << ": " << said;
    }
}

} // namespace
