// The uncompressed channels: events, Csis events, raw linear floats, states and phases.

#include "lib/prismanim/channels.h"
#include "tests/anim/channel_fixture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>

namespace anim_test {
namespace {

using namespace tools::anim;
using ::testing::ElementsAre;

using EventTest = ChannelTest;

// A step reports the events after its start time up to and including its end time. When the end
// lies before the start, it reports what is left after the start and then the events from the
// beginning up to the end. When both are equal, it reports the events at exactly that time.
TEST_F(EventTest, StepsReportTheirEventsOnceWrapAroundAndRepeatAtOneTime) {
    const size_t map = Add(WriteRawEvents(w, {{0, 0.0f, {1}}, {0, 10.0f, {2}}, {0, 20.0f, {3}}}));
    ASSERT_NE(Load(), nullptr);
    FnAnim* events = Make(map);
    ASSERT_NE(events, nullptr);
    RecordingHandler handler;
    HandlerTable table;
    table.entries[0] = &handler;
    // The recorded events are cleared before each step but the channel is kept, so the order of
    // the steps matters: each one starts from the cursor the last one left.
    auto step = [&](float t0, float t1) {
        handler.events.clear();
        EXPECT_TRUE(events->EvalEvent(t0, t1, table.get(), nullptr));
        return handler.Times();
    };
    // The event at 0 lies on the start of the step and is left out.
    EXPECT_THAT(step(0, 15), ElementsAre(10.0f));
    // The handler is told the end of the step as the current time, not the event's own time, 10.
    EXPECT_EQ(handler.events[0].now, 15.0f);
    EXPECT_EQ(handler.events[0].raw[0], 2);
    EXPECT_THAT(step(15, 25), ElementsAre(20.0f));
    EXPECT_THAT(step(25, 5), ElementsAre(0.0f)); // the rest (none), then from the start
    // A step of no length can be repeated and gives its event each time, as a paused animation
    // would.
    EXPECT_THAT(step(10, 10), ElementsAre(10.0f));
    EXPECT_THAT(step(10, 10), ElementsAre(10.0f));
    // The event at 10 was given by the step before and is now the excluded start; 20 is the
    // included end.
    EXPECT_THAT(step(10, 20), ElementsAre(20.0f));
    EXPECT_THAT(step(2, 12), ElementsAre(10.0f)); // time went back: the cursor follows
    // Eval reports through the handler table it is given as its output.
    handler.events.clear();
    events->Eval(12, 25, reinterpret_cast<float*>(table.get()));
    EXPECT_THAT(handler.Times(), ElementsAre(20.0f));
}

// Events 1 and 0 find a null entry and event 300 lies past the table, yet the call returns true
// and goes on to the events behind them. Entry 255 is the last one in the table.
TEST_F(EventTest, NullAndOutOfTableHandlersAreSkipped) {
    const size_t map = Add(WriteRawEvents(w, {{1, 1.0f, {}}, {300, 2.0f, {}}, {255, 3.0f, {}}, {0, 4.0f, {}}}));
    ASSERT_NE(Load(), nullptr);
    FnAnim* events = Make(map);
    RecordingHandler last;
    HandlerTable table;
    table.entries[255] = &last;
    EXPECT_TRUE(events->EvalEvent(0, 10, table.get(), nullptr));
    EXPECT_THAT(last.Times(), ElementsAre(3.0f));
    // A null table reports nothing, and a rebound map starts again.
    EXPECT_TRUE(events->EvalEvent(0, 10, nullptr, nullptr));
    static_cast<FnAnimMemoryMap*>(events)->SetAnimMemoryMap(MapAt(map));
    EXPECT_EQ(static_cast<FnEventChannel*>(events)->GetCursor(), 0);
}

TEST_F(EventTest, CsisParametersCrossBytesAndAddTheirBases) {
    CsisEventsData data;
    // The widths add up to 3 + 7 + 12 + 32 + 1 = 55 bits with no padding, so the parameters start
    // at bits 0, 3, 10, 22 and 54 and the middle three cross byte borders. The second type has no
    // parameters at all.
    data.types = {{7, 0x1234, {3, 7, 12, 32, 1}, {-4, 100, 0, 5, 0}}, {7, 0x99, {}, {}}};
    data.instances = {{0, {5, 0x55, 0xABC, 0xFFFFFFF0u, 1}}, {0, {1, 2, 3, 4, 0}}};
    // Each event names a type, then an instance, then its time. The first one uses instance 1,
    // which shows that the offset is looked up and not taken from the event's position.
    data.events = {{0, 1, 2.0f}, {1, 0, 3.0f}, {0, 0, 4.0f}};
    const size_t map = Add(WriteCsisEvents(w, data).map);
    ASSERT_NE(Load(), nullptr);
    FnAnim* events = Make(map);
    ASSERT_NE(events, nullptr);
    RecordingHandler handler(true);
    HandlerTable table;
    table.entries[7] = &handler;
    int user = 0;
    EXPECT_TRUE(events->EvalEvent(0, 5, table.get(), &user));
    ASSERT_EQ(handler.events.size(), 3u);
    EXPECT_EQ(handler.events[0].eventId, 0x1234);
    // The caller's pointer reaches the handler unchanged.
    EXPECT_EQ(handler.events[0].data, &user);
    EXPECT_THAT(handler.events[0].parameters, ElementsAre(1 - 4, 2 + 100, 3, 4 + 5, 0));
    EXPECT_TRUE(handler.events[1].parameters.empty());
    EXPECT_EQ(handler.events[1].eventId, 0x99);
    // The 32-bit value 0xFFFFFFF0 is read as -16, so its sum with the base 5 is -11.
    EXPECT_THAT(handler.events[2].parameters, ElementsAre(5 - 4, 0x55 + 100, 0xABC, s32(0xFFFFFFF0u) + 5, 1));
    EXPECT_EQ(handler.events[2].time, 4.0f);
}

using RawPoseTest = ChannelTest;

TEST_F(RawPoseTest, FramesAreDecodedExactOrInterpolatedUnderTheMask) {
    // Bone 0: a translation (k, 10k, 0); bone 1: a quaternion turning about z; bone 2: Euler angles.
    RawPoseData d;
    // Codes 2, 0 and 1 read 3, 4 and 3 floats, the 10 of a frame.
    d.bones = {{2}, {0}, {1}};
    d.floatsPerFrame = 10;
    // This is both the sine and the cosine of 45°, so the quaternion of frame 1 is a turn of 90°
    // and that of frame 2, (0, 0, 1, 0), one of 180°. The Euler angles of bone 2 give the same
    // turns in degrees.
    const float half = std::sqrt(0.5f);
    d.frames = {{0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, {1, 10, 0, 0, 0, half, half, 0, 0, 90}, {2, 20, 0, 0, 0, 1, 0, 0, 0, 180}};
    const size_t map = Add(WriteRawPose(w, d));
    ASSERT_NE(Load(), nullptr);
    auto* raw = MakeAs<FnRawPoseChannel>(map);
    ASSERT_NE(raw, nullptr);
    float length = 0;
    EXPECT_TRUE(raw->GetLength(length));
    EXPECT_EQ(length, 3.0f);
    struct Case {
        float t, x, z;
    };
    // At 1.5 the turn lies halfway between 90° and 180°: 135°, whose half angle is 3/8 of pi.
    // Times before the first frame and NaN give frame 0, and times past the end give frame 2.
    for (const Case& c : {Case{2.0f, 2, 1}, Case{1.5f, 1.5f, std::sin(3.14159265f * 3 / 8)}, Case{-0.5f, 0, 0},
                          Case{7, 2, 1}, Case{std::nanf(""), 0, 0}}) {
        float pose[3 * SQT_FLOATS] = {};
        EXPECT_TRUE(raw->EvalSQT(c.t, pose, nullptr));
        // Within a bone, floats 4 to 7 are the quaternion and 8 to 10 the translation, so this is
        // bone 0's x, and the + 6 below is a quaternion's z.
        EXPECT_FLOAT_EQ(pose[8], c.x) << c.t;
        EXPECT_FLOAT_EQ(pose[9], 10 * c.x) << c.t;
        EXPECT_NEAR(pose[SQT_FLOATS + 6], c.z, 1e-6) << c.t;
        EXPECT_NEAR(pose[2 * SQT_FLOATS + 6], c.z, 1e-6) << c.t; // the same turn as Euler angles
        EXPECT_EQ(pose[0], 0.0f); // scale is never written
    }
    // Bones outside the mask are skipped, their data stepped over.
    BoneMask last;
    last.SetBone(2, true);
    for (float t : {1.0f, 1.5f}) {
        float pose[3 * SQT_FLOATS] = {};
        EXPECT_TRUE(raw->EvalSQT(t, pose, &last));
        EXPECT_EQ(pose[8], 0.0f);
        // The quaternion's w would be nonzero at both times if bone 1 were written, so 0 proves
        // that it was skipped.
        EXPECT_EQ(pose[SQT_FLOATS + 7], 0.0f);
        // Bone 2 comes last in the frame. It decodes correctly only if the floats of the two
        // skipped bones are still counted.
        EXPECT_NEAR(pose[2 * SQT_FLOATS + 6], t == 1.0f ? half : std::sin(3.14159265f * 3 / 8), 1e-6) << t;
    }
    raw->SetInterpolate(false);
    float pose[3 * SQT_FLOATS] = {};
    // Without interpolation 1.5 falls back to frame 1.
    EXPECT_TRUE(raw->EvalSQT(1.5f, pose, nullptr));
    EXPECT_EQ(pose[8], 1.0f);
}

using LinearTest = ChannelTest;

TEST_F(LinearTest, FloatsGoToTheirIndicesInterpolatedBetweenFrames) {
    // The first value of a frame goes to float 7 and the second to float 2, so an output written
    // in storage order would be caught.
    const size_t map = Add(WriteRawLinear(w, {{7, 2}, {{1, 10}, {2, 20}, {4, 40}}}));
    ASSERT_NE(Load(), nullptr);
    auto* linear = MakeAs<FnRawLinearChannel>(map);
    ASSERT_NE(linear, nullptr);
    float length = 0;
    EXPECT_TRUE(linear->GetLength(length));
    EXPECT_EQ(length, 3.0f);
    struct Case {
        float t, a, b;
    };
    // At 1.5 the values lie halfway between frames 1 and 2: (2 + 4) / 2 = 3 and 30. Before the
    // start and at NaN frame 0 is held, past the end the last frame.
    for (const Case& c : {Case{1.5f, 3, 30}, Case{0.25f, 1.25f, 12.5f}, Case{-0.5f, 1, 10}, Case{9, 4, 40},
                          Case{std::nanf(""), 1, 10}}) {
        float out[8] = {};
        linear->Eval(0, c.t, out);
        EXPECT_EQ(out[7], c.a) << c.t;
        EXPECT_EQ(out[2], c.b) << c.t;
    }
    linear->SetInterpolate(false);
    float out[8] = {};
    linear->Eval(0, 1.5f, out);
    EXPECT_EQ(out[7], 2.0f);
}

using StateChannelTest = ChannelTest;

// Three records starting at 0, 4 and 6; every stored form once.
StateData ThreeStates() {
    StateData d;
    d.length = 9;
    // A record is its start time, 4 bytes, followed by 9 bytes of packed fields.
    d.stride = 4 + 9;
    // Each field gives its stored form, its size in the state and its destination byte. Their
    // order matters, since the position of a field in the record follows from the fields before
    // it.
    d.descriptors = {StateField(0, 1, 0), StateField(1, 1, 1), StateField(2, 1, 2), StateField(0, 1, 83),
                     StateField(3, 1, 3), StateField(4, 2, 4), StateField(5, 4, 8), StateField(6, 4, 12),
                     StateField(3, 3, 20)};
    // 1, 2, 4 and 1 bits, most significant first, fill byte 0; then u8, u16 and u32 at bytes 1 to 7,
    // and a u8 at byte 8 that goes nowhere.
    auto record = [](float start, u8 first, u8 value) {
        return StateRecord{start, {first, value, 0x12, 0x34, 0xA0, 0xB0, 0xC0, value, 0x80}};
    };
    // The first byte of the record at 4 splits into 0, 1, 10 and 1, for state bytes 0, 1, 2 and
    // 83. The last of these is 1 in all three records.
    d.records = {record(0, 0b1'10'0101'1, 1), record(4, 0b0'01'1010'1, 2), record(6, 0b1'11'1111'1, 3)};
    return d;
}

TEST_F(StateChannelTest, RecordsInForceAreDecodedFromTheCursor) {
    const size_t map = Add(WriteState(w, ThreeStates()));
    ASSERT_NE(Load(), nullptr);
    auto* states = MakeAs<FnRawStateChan>(map);
    ASSERT_NE(states, nullptr);
    struct Case {
        float t;
        s32 record;
        u8 bit, two, four, byte;
    };
    // The times go back and forth so that the cursor has to move both ways. Time 5 falls between
    // the starts 4 and 6 and gives record 1; a time before the first start gives record 0.
    for (const Case& c : {Case{5, 1, 0, 1, 10, 2}, Case{3, 0, 1, 2, 5, 1}, Case{7, 2, 1, 3, 15, 3},
                          Case{-1, 0, 1, 2, 5, 1}}) {
        State s;
        // The fill makes a byte that was not written stand out, which the check of byte 20 relies
        // on.
        std::memset(&s, 0xEE, sizeof s);
        EXPECT_TRUE(states->EvalState(c.t, &s));
        EXPECT_EQ(states->GetCursor(), c.record) << c.t;
        EXPECT_EQ(s.bytes[0], c.bit) << c.t;
        EXPECT_EQ(s.bytes[1], c.two) << c.t;
        EXPECT_EQ(s.bytes[2], c.four) << c.t;
        EXPECT_EQ(s.bytes[3], c.byte) << c.t;
        u16 half;
        u32 word, repeated;
        std::memcpy(&half, s.bytes + 4, 2);
        std::memcpy(&word, s.bytes + 8, 4);
        std::memcpy(&repeated, s.bytes + 12, 4);
        EXPECT_EQ(half, 0x1234);
        // The last byte of the word is the record's own value, so record 1 gives 0xA0B0C002.
        EXPECT_EQ(word, 0xA0B0C000u | c.byte);
        EXPECT_EQ(repeated, word); // the unknown form repeats the field before it
        EXPECT_EQ(s.bytes[20], 0xEE); // destination size 3 writes nothing
        EXPECT_EQ(s.bytes[83], 1);
    }
    float length = 0;
    EXPECT_TRUE(states->GetLength(length));
    // The length is the stored one, not the start of the last record, 6.
    EXPECT_EQ(length, 9.0f);
}

TEST_F(StateChannelTest, FindTimeAsksTheRecordsAfterTheStart) {
    const size_t map = Add(WriteState(w, ThreeStates()));
    ASSERT_NE(Load(), nullptr);
    FnAnim* states = Make(map);
    // Each test looks at state byte 3, which holds 1, 2 and 3 in the three records, for the value
    // given second.
    RecordingStateTest wantsThree(3, 3), wantsOne(3, 1);
    float found = -1;
    EXPECT_TRUE(states->FindTime(wantsThree, 0.0f, found));
    EXPECT_EQ(found, 6.0f);
    EXPECT_EQ(wantsThree.asked.size(), 2u); // the records at 4 and 6
    // The record at 0 is the one that matches, but it does not lie after the start time 0.
    // Starting at -0.5 brings it in.
    EXPECT_FALSE(states->FindTime(wantsOne, 0.0f, found));
    EXPECT_TRUE(states->FindTime(wantsOne, -0.5f, found));
    EXPECT_EQ(found, 0.0f);
}

using PhaseTest = ChannelTest;

// Maps a byte to degrees from -180 to 180: 51 gives -108, 102 gives -36 and 204 gives 108.
float Angle(u8 b) {
    return float(b) / 255.0f * 360.0f - 180.0f;
}

TEST_F(PhaseTest, SamplesInterpolateExtrapolateAndWrap) {
    // At two frames a sample, these stand at times 0, 2, 4 and 6.
    const std::vector<u8> samples = {0, 51, 102, 204};
    // Step 2 (flag bit 4), five frames; one channel straight and one cyclic.
    const size_t straight = Add(WritePhase(w, {5, 3, 0x10, {12, 14, 99}, samples}));
    const size_t cyclic = Add(WritePhase(w, {5, 3, 0x13, {12, 14}, samples}));
    ASSERT_NE(Load(), nullptr);
    auto* s = MakeAs<FnPhaseChan>(straight);
    auto* c = MakeAs<FnPhaseChan>(cyclic);
    ASSERT_TRUE(s && c);
    EXPECT_EQ(s->GetFrameStep(), 2);
    EXPECT_EQ(s->GetBeginFrame(), 3);
    EXPECT_EQ(s->GetPhaseChan(), MapAt(straight));
    float out[1] = {};
    s->Eval(0, 4.5f, out);
    // Time 4.5 is a quarter of the way from the sample at 4 to the one at 6. The begin frame, 3,
    // does not shift the time.
    EXPECT_FLOAT_EQ(out[0], 0.75f * Angle(102) + 0.25f * Angle(204));
    EXPECT_FLOAT_EQ(s->PhaseAt(6.0f), Angle(204));
    // Past the last sample the line through the last two is carried on: 1.25 * 108 + 0.25 * 36 =
    // 144.
    EXPECT_FLOAT_EQ(s->PhaseAt(6.5f), 1.25f * Angle(204) - 0.25f * Angle(102));
    // Five frames make a cycle of four, so -1 and 3 are the same place, as are 5 and 1.
    EXPECT_FLOAT_EQ(c->PhaseAt(-1.0f), c->PhaseAt(3.0f));
    EXPECT_FLOAT_EQ(c->PhaseAt(5.0f), c->PhaseAt(1.0f));
    EXPECT_FLOAT_EQ(c->PhaseAt(3.0f), 0.5f * Angle(51) + 0.5f * Angle(102));
    // A straight channel keeps to its samples far outside them.
    EXPECT_TRUE(std::isfinite(s->PhaseAt(-1.0e9f)));
    EXPECT_TRUE(std::isfinite(s->PhaseAt(1.0e9f)));
    // NaN gives the first sample, -180.
    EXPECT_FLOAT_EQ(s->PhaseAt(std::nanf("")), Angle(0));
}

} // namespace
} // namespace anim_test
