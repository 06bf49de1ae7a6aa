// Broken maps of the channel, container and bank kinds: each is refused alone, with a message,
// while a good map beside it still loads.

#include "tests/anim/channel_fixture.h"

#include <functional>

namespace anim_test {
namespace {

using namespace tools::anim;

// write puts its map into the test's bank writer and returns the map's offset, which the test adds
// as map 1. message is a piece of text that must occur in what the load prints, so a map refused
// for some other reason still fails its case.
struct Broken {
    const char* name;
    std::function<size_t(BankWriter&)> write; // the broken map
    const char* message;
};

// One group of three floats goes to pose floats 8 to 10. The values are sized from keys, three a
// key, so a case can ask for any key count without also breaking the value count.
StatelessF3Data OneVector(u16 keys) {
    StatelessF3Data d{std::nullopt, {}, keys, {8}, 1, {{{1, 1, 1}}}, {}, {}};
    d.values.assign(size_t(keys) * 3, 1);
    return d;
}

// frames has no entry for key 0: three keys take two frames, and key 1 must come after frame 0.
// The words are sized from keys, four a key.
StatelessQData OneBone(u16 keys, std::vector<u16> frames = {}) {
    StatelessQData d{std::nullopt, std::move(frames), keys, {1}, 1, std::nullopt, {}};
    d.words.assign(size_t(keys) * 4, 0x7F00);
    return d;
}

// Builds one type, one instance of it and one event that names both, so that each case has a
// single thing wrong: a width, a count, an offset or a type number.
CsisEventsData OneCsis(std::vector<u8> widths) {
    CsisEventsData d;
    d.types = {{0, 1, std::move(widths), {}}};
    d.instances = {{0, {}}};
    d.events = {{0, 0, 1.0f}};
    return d;
}

// Code 0 reads four floats and code 2 reads three, hence the 7 floats of a frame. Cases that
// change the codes must keep this sum right unless the sum is what they break.
RawPoseData TwoBones(u32 frames) {
    RawPoseData d;
    d.bones = {{0}, {2}};
    d.floatsPerFrame = 7;
    d.frames.assign(frames, std::vector<float>(7, 0.0f));
    return d;
}

const Broken kBroken[] = {
    {"raw pose without frames", [](BankWriter& w) { return WriteRawPose(w, TwoBones(0)); }, "no frames"},
    {"raw pose decoder code unknown",
     [](BankWriter& w) {
         RawPoseData d = TwoBones(2);
         // The good poses use codes 0, 1 and 2, so 3 is the first one past them.
         d.bones[1] = {3};
         return WriteRawPose(w, d);
     },
     "Bad signature channel type\n"},
    {"raw pose interpolating code unknown",
     [](BankWriter& w) {
         RawPoseData d = TwoBones(2);
         // The exact table keeps its good codes, so the message has to come from checking the
         // interpolating table on its own.
         d.interpBones = {{0}, {7}};
         return WriteRawPose(w, d);
     },
     "decoder code 7 of bone 1 in the interpolating table is unknown"},
    {"raw pose decoders reading past a frame",
     [](BankWriter& w) {
         RawPoseData d = TwoBones(2);
         // The codes still add up to 4 + 3 = 7 floats, one more than the frame now claims.
         d.floatsPerFrame = 6;
         return WriteRawPose(w, d);
     },
     "read 7 floats of a frame of 6"},
    {"raw pose bone count past its table",
     [](BankWriter& w) {
         RawPoseData d = TwoBones(2);
         // Counting one word for each bone's code count and one for each code, this table is 1, 0,
         // 2, 2, 2: the five words the message names. The extra code 2 raises the frame to 4 + 3 +
         // 3 = 10 floats.
         d.bones = {{0}, {2, 2}};
         d.interpBones = {{0}, {2}, {}};
         d.floatsPerFrame = 10;
         const size_t at = WriteRawPose(w, d);
         // The tables start 16 bytes into the map, and word 2 is bone 1's count. It is patched
         // after writing because the data passed to the writer has no separate count to falsify.
         w.image().out().patch_be_u32(at + 16 + 4 * 2, 9); // bone 1 claims nine codes
         return at;
     },
     "runs past its 5 words"},
    {"raw pose of more bones than a pose",
     [](BankWriter& w) {
         RawPoseData d = TwoBones(1);
         // The added bones have no codes and so read nothing, which leaves the 7 floats of a frame
         // correct and the bone count, 86, as the one fault.
         d.bones.resize(MAX_POSE_BONES + 1);
         return WriteRawPose(w, d);
     },
     "more than 85 bones"},
    {"raw pose frames past the image",
     [](BankWriter& w) {
         const size_t at = WriteRawPose(w, TwoBones(2));
         w.image().out().patch_be_u32(at + 12, 0x1000000);
         return at;
     },
     "run past the image"},
    {"raw pose frames too large to count",
     [](BankWriter& w) {
         const size_t at = WriteRawPose(w, TwoBones(2));
         // Both words take their largest value because their product wraps to 1 in 32 bits. A size
         // worked out that way would seem to fit, so this case needs a check that cannot overflow.
         w.image().out().patch_be_u32(at + 8, 0xFFFFFFFF);
         w.image().out().patch_be_u32(at + 12, 0xFFFFFFFF);
         return at;
     },
     "run past the image"},
    {"linear without frames", [](BankWriter& w) { return WriteRawLinear(w, {{0}, {}}); }, "no frames"},
    {"linear output past a pose",
     [](BankWriter& w) { return WriteRawLinear(w, {{POSE_FLOATS}, {{1}}}); }, "past the 1020 floats"},
    {"Csis event of 258 parameters",
     [](BankWriter& w) { return WriteCsisEvents(w, OneCsis(std::vector<u8>(258, 1))).map; }, "more than 257"},
    {"Csis parameter of 33 bits", [](BankWriter& w) { return WriteCsisEvents(w, OneCsis({8, 33})).map; },
     "more than 32"},
    {"Csis bits past the image",
     [](BankWriter& w) {
         const CsisOffsets o = WriteCsisEvents(w, OneCsis({32, 32}));
         // Two 32-bit parameters need 64 bits. Moving their 16-bit offset close to the top of its
         // range puts them far beyond this small image.
         w.image().out().patch_be_u16(o.offsets, 0xFFF0);
         return o.map;
     },
     "run past the image"},
    {"Csis type past the image",
     [](BankWriter& w) {
         CsisEventsData d = OneCsis({4});
         // The data holds a single type, number 0, so the event points at a type record that was
         // not written.
         d.events[0].type = 0xFFFF;
         return WriteCsisEvents(w, d).map;
     },
     "type 65535 lies past the image"},
    {"state field past the block",
     [](BankWriter& w) { return WriteState(w, {1, 6, {StateField(4, 2, 83)}, {{0, {1, 2}}}}); },
     "past the 84-byte state"},
    {"rotation key frames repeated", [](BankWriter& w) { return WriteStatelessQ(w, OneBone(3, {10, 10})); },
     "does not follow"},
    {"rotation key 1 at frame 0", [](BankWriter& w) { return WriteStatelessQ(w, OneBone(2, {0})); },
     "does not follow"},
    {"rotation without keys", [](BankWriter& w) { return WriteStatelessQ(w, OneBone(0)); }, "no keys"},
    {"rotation bone past a pose",
     [](BankWriter& w) {
         StatelessQData d = OneBone(1);
         // Bones run from 0 to 84, so 85 is the first number outside a pose.
         d.bones = {MAX_POSE_BONES};
         return WriteStatelessQ(w, d);
     },
     "past the 85 bones"},
    {"vector key frames decreasing",
     [](BankWriter& w) {
         StatelessF3Data d = OneVector(3);
         // Key 1 at frame 5 is fine after key 0; key 2 at frame 4 goes back.
         d.keyFrames = {5, 4};
         return WriteStatelessF3(w, d);
     },
     "does not follow"},
    {"vector past a pose",
     [](BankWriter& w) {
         StatelessF3Data d = OneVector(1);
         // The group covers floats 1018, 1019 and 1020, and a pose ends at 1019. The first index
         // alone would pass, so the check must count all three.
         d.indices = {POSE_FLOATS - 2};
         return WriteStatelessF3(w, d);
     },
     "past the 1020 floats"},
    {"translation channel of another kind",
     [](BankWriter& w) {
         StatelessQData d = OneBone(1);
         // The raw linear map is well formed in itself. What is wrong is its kind, in a place
         // where the rotation needs a vector channel.
         d.translation = WriteRawLinear(w, {{0}, {{1}}});
         return WriteStatelessQ(w, d);
     },
     "translation channel is of kind 2"},
    {"translation channel with fewer keys",
     [](BankWriter& w) {
         StatelessQData d = OneBone(3);
         // The vector channel is good alone too; it falls short because the rotation has three
         // keys and it has two.
         d.translation = WriteStatelessF3(w, OneVector(2));
         return WriteStatelessQ(w, d);
     },
     "fewer than 3"},
    {"pose key frames repeated", [](BankWriter& w) { return WritePoseAnim(w, {0, {0, 0}, {4, 4}}); },
     "does not follow"},
    {"compound containing itself",
     [](BankWriter& w) {
         const size_t at = WriteCompound(w, {0, std::nullopt, 1, {0}});
         // The compound's own offset is known once it is written, so it goes in with child 0 and
         // the child pointer, 12 bytes into the map, is then turned back on the map.
         w.image().patch_pointer(at + 12, at);
         return at;
     },
     "contains itself"},
    {"compounds nested ten deep",
     [](BankWriter& w) {
         size_t at = WriteRawLinear(w, {{0}, {{1}}});
         // Each pass wraps the map made before it, so ten compounds end up above one good leaf,
         // two more than the limit allows.
         for (int depth = 0; depth < 10; ++depth)
             at = WriteCompound(w, {0, std::nullopt, 1, {at}});
         return at;
     },
     "nest deeper than 8"},
    {"compound with a child outside the image",
     [](BankWriter& w) {
         const size_t at = WriteCompound(w, {0, std::nullopt, 1, {0}});
         w.image().out().patch_be_u32(at + 12, 0x7FFFFFF0); // far past the image once relocated
         return at;
     },
     "outside the image"},
};

class ChannelRefusalTest : public ChannelTest, public ::testing::WithParamInterface<Broken> {};

// The good events map is added first, as map 0, and the broken one as map 1. The load must still
// give a bank, with map 0 accepted and map 1 not, and asking the bank for map 1 must give null.
TEST_P(ChannelRefusalTest, TheBrokenMapIsRefusedAlone) {
    const Broken& b = GetParam();
    Add(WriteRawEvents(w, {{0, 1.0f, {}}}));
    Add(b.write(w));
    ASSERT_NE(Load(), nullptr);
    EXPECT_TRUE(Accepted(0));
    EXPECT_FALSE(Accepted(1));
    EXPECT_EQ(loaded->bank()->NewFnAnim(1), nullptr);
    EXPECT_NE(Printed().find(b.message), std::string::npos) << Printed();
}

INSTANTIATE_TEST_SUITE_P(Broken, ChannelRefusalTest, ::testing::ValuesIn(kBroken),
                         [](const ::testing::TestParamInfo<Broken>& info) {
                             std::string name;
                             // Test names may hold letters, digits and underscores, so "raw pose
                             // without frames" becomes "raw_pose_without_frames". Names must stay
                             // distinct after this change, since googletest refuses duplicates.
                             // The cast is needed because isalnum is undefined for a negative
                             // char.
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

} // namespace
} // namespace anim_test
