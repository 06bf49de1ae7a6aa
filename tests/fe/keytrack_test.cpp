// Key tracks: key lookup and insertion, key values, copies and the interpolators.

#include "tests/support/fe_builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace fe_test;

// A detached track of one parameter type.
struct Track {
    // FEKeyTypeSize is indexed directly with the type, so it has to be one of the FE_PARAM_
    // values. Tests that need another size overwrite paramSize afterwards.
    explicit Track(u8 type, u8 interp = FE_INTERP_LINEAR, u8 endMode = FE_TRACK_HOLD, s32 length = 100) {
        t.paramType = type;
        t.paramSize = static_cast<u8>(FEKeyTypeSize[type]);
        t.interpType = interp;
        t.interpAction = endMode;
        t.length = length;
    }
    // Evaluates into a zeroed 16-byte buffer and copies the bytes out, so V must be trivially
    // copyable and no larger than that. If the interpolator writes nothing, the result is all zero
    // bytes instead of garbage.
    template <class V> V At(long time) {
        u8 out[16] = {};
        FEKeyInterp(&t, time, out);
        V v;
        std::memcpy(&v, out, sizeof v);
        return v;
    }
    FEKeyTrack t;
};

// Follows the delta keys up to the null after the last one. The base key sits outside that list,
// so its time does not appear here.
std::vector<s32> key_times(const FEKeyTrack& t) {
    std::vector<s32> times;
    for (FEKeyNode* k = t.GetFirstDeltaKey(); k; k = k->Next())
        times.push_back(k->time);
    return times;
}

TEST(FEKeyTrackTest, KeysStayInTimeOrderAndLookupsFindTheNextKey) {
    Track tr(FE_PARAM_FLOAT);
    FEKeyNode* k20 = AddKey(&tr.t, 20, 2.0f);
    AddKey(&tr.t, 10, 1.0f);
    FEKeyNode* late20 = AddKey(&tr.t, 20, 3.0f); // equal time: behind the existing key
    AddKey(&tr.t, 5, 0.5f);                      // earliest: at the head
    EXPECT_EQ(key_times(tr.t), (std::vector<s32>{5, 10, 20, 20}));
    EXPECT_EQ(k20->Next(), late20);

    // 11 falls between the keys at 10 and 20, so the lookup gives the later one, and of the two
    // keys at 20 the one that was added first.
    EXPECT_EQ(tr.t.GetDeltaKeyAt(11), k20);
    EXPECT_EQ(tr.t.GetDeltaKeyAt(500), late20); // past every key: the last
    EXPECT_EQ(tr.t.GetKeyAt(-1), &tr.t.baseKey);
    EXPECT_EQ(tr.t.GetKeyAt(0)->time, 5);

    Track empty(FE_PARAM_FLOAT);
    // A track without delta keys gives null here, while GetKeyAt falls back to the base key, so
    // only the first form needs a null check for this case.
    EXPECT_EQ(empty.t.GetDeltaKeyAt(0), nullptr);
    EXPECT_EQ(empty.t.GetKeyAt(50), &empty.t.baseKey);
}

TEST(FEKeyTrackTest, SetKeyValueAtStoresDifferencesFromTheBase) {
    Track tr(FE_PARAM_VECTOR3);
    SetBase(&tr.t, FEVector3{1, 2, 3}, 10);
    // Marked done beforehand so the check after the next call can show that writing a key clears
    // the mark. FEKeyInterpFast skips a done track, so a mark left standing would hide the new
    // value.
    tr.t.SetDone();
    // A key at the base key's own time is still a new delta key.
    EXPECT_TRUE(tr.t.SetKeyValueAt(10, FEVector3{4, 4, 4}));
    EXPECT_FALSE(tr.t.IsDone());
    ASSERT_EQ(key_times(tr.t), std::vector<s32>{10});
    // The key holds the value minus the base: {4,4,4} - {1,2,3} = {3,2,1}.
    EXPECT_EQ(tr.t.GetFirstDeltaKey()->Get<FEVector3>(), (FEVector3{3, 2, 1}));
    // The return value tells whether a key was created, not whether the write worked. Writing the
    // base value itself leaves the key in place with a zero difference.
    EXPECT_FALSE(tr.t.SetKeyValueAt(10, FEVector3{1, 2, 3})); // existing key rewritten
    EXPECT_EQ(tr.t.GetFirstDeltaKey()->Get<FEVector3>(), (FEVector3{0, 0, 0}));
    EXPECT_FALSE(tr.t.SetKeyValueAt(-1, FEVector3{7, 8, 9})); // t = -1: the base itself
    EXPECT_EQ(tr.t.baseKey.Get<FEVector3>(), (FEVector3{7, 8, 9}));

    Track colour(FE_PARAM_COLOR);
    SetBase(&colour.t, FEColor(10, 20, 30, 255));
    // Channel differences are signed and not clamped: 0 - 10 = -10, 20 - 20 = 0, 300 - 30 = 270
    // and 0 - 255 = -255.
    EXPECT_TRUE(colour.t.SetKeyValueAt(50, FEColor(0, 20, 300, 0)));
    EXPECT_EQ(colour.t.GetFirstDeltaKey()->Get<FEColor>(), FEColor(-10, 0, 270, -255));
}

TEST(FEKeyTrackTest, CopiesOwnOrBorrowTheKeys) {
    Track owner(FE_PARAM_FLOAT);
    SetBase(&owner.t, 1.0f, 3);
    AddKey(&owner.t, 0, 0.0f);
    AddKey(&owner.t, 10, 5.0f);

    FEKeyTrack copy;
    copy = owner.t;
    EXPECT_FALSE(copy.deltaKeys.IsReference());
    EXPECT_EQ(key_times(copy), (std::vector<s32>{0, 10}));
    EXPECT_NE(copy.GetFirstDeltaKey(), owner.t.GetFirstDeltaKey());
    EXPECT_EQ(copy.baseKey.time, 3);

    // A shared copy borrows; a copy of the shared one borrows from the owner, not from it.
    FEKeyTrack shared, second;
    shared.CopyFrom(owner.t, true);
    // Plain assignment follows the source: it clones the keys of a track that owns them, as above,
    // but borrows when the source is itself borrowing.
    second = shared;
    EXPECT_EQ(shared.GetFirstDeltaKey(), owner.t.GetFirstDeltaKey());
    EXPECT_EQ(second.deltaKeys.GetOwner(), &owner.t.deltaKeys);

    // A borrowing track cannot take new keys; existing ones are written in place.
    EXPECT_EQ(shared.CreateKeyAt(7), nullptr);
    // False also covers a refused write: no key exists at 7 and none can be created, so the
    // owner's keys stay as they were.
    EXPECT_FALSE(shared.SetKeyValueAt(7, FEVector3{1, 1, 1}));
    EXPECT_EQ(key_times(owner.t), (std::vector<s32>{0, 10}));

    // Borrowing back from a track that borrows from this one keeps the own keys.
    owner.t.CopyFrom(shared, true);
    EXPECT_EQ(key_times(owner.t), (std::vector<s32>{0, 10}));
    EXPECT_FALSE(owner.t.deltaKeys.IsReference());
}

TEST(FEKeyTrackTest, LinearEvaluationByEndMode) {
    struct Case {
        const char* what;
        u8 endMode;
        s32 length;
        std::vector<std::pair<s32, float>> keys;
        long t;
        float expected; // base 100 included
    };
    // In the loop rows the gap after the last key runs through the wrap to the first. With keys at
    // 20 and 80 and length 100 it is 100 - 80 + 20 = 40 long. Time 90 is a quarter of the way from
    // 40 to 0, giving 30; time 10 is three quarters, giving 10. Ping-pong folds 150 back to 50,
    // giving 5.
    const Case cases[] = {
        {"hold: after the last key", FE_TRACK_HOLD, 100, {{0, 0}, {100, 10}}, 150, 110},
        {"hold: before the first key", FE_TRACK_HOLD, 100, {{0, 0}, {100, 10}}, -10, 100},
        {"hold: between keys", FE_TRACK_HOLD, 100, {{0, 0}, {100, 10}}, 25, 102.5f},
        {"loop: past the last key toward the first", FE_TRACK_LOOP, 100, {{20, 0}, {80, 40}}, 90, 130},
        {"loop: before the first key from the last", FE_TRACK_LOOP, 100, {{20, 0}, {80, 40}}, 10, 110},
        {"loop: on a key", FE_TRACK_LOOP, 100, {{20, 0}, {80, 40}}, 80, 140},
        {"loop: length 0 takes the next key", FE_TRACK_LOOP, 0, {{0, 7}}, 5, 107},
        {"loop: keys at the wrap point", FE_TRACK_LOOP, 100, {{0, 1}, {100, 9}}, 150, 101},
        {"ping-pong: mirrored past the length", FE_TRACK_PINGPONG, 100, {{0, 0}, {100, 10}}, 150, 105},
        {"unknown end mode: the base", 5, 100, {{0, 0}, {100, 10}}, 50, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Track tr(FE_PARAM_FLOAT, FE_INTERP_LINEAR, c.endMode, c.length);
        SetBase(&tr.t, 100.0f);
        for (auto [time, v] : c.keys)
            AddKey(&tr.t, time, v);
        const float got = tr.At<float>(c.t);
        // Two loop rows have a gap of zero length across the wrap, where dividing by the gap would
        // give infinity or NaN. Both expect the first key's value instead.
        EXPECT_TRUE(std::isfinite(got));
        EXPECT_FLOAT_EQ(got, c.expected);
    }
}

TEST(FEKeyTrackTest, IntegerAndColourRoundingTruncatesAfterAddingAHalf) {
    struct Case {
        s32 to;
        s32 expected;
    };
    // Halfway to 3 is 1.5, plus 0.5 is 2; halfway to -3 is -1.5, plus 0.5 is -1. Exact halves
    // therefore go upward for both signs, and -0.5 becomes 0.
    for (const Case c : {Case{3, 102}, Case{-3, 99}, Case{1, 101}, Case{-1, 100}}) {
        SCOPED_TRACE(c.to);
        Track tr(FE_PARAM_INTEGER);
        SetBase(&tr.t, s32{100});
        AddKey(&tr.t, 0, s32{0});
        AddKey(&tr.t, 10, c.to);
        EXPECT_EQ(tr.At<s32>(5), c.expected);
    }
    // Colours interpolate per channel the same way and are not clamped.
    Track colour(FE_PARAM_COLOR);
    SetBase(&colour.t, FEColor(250, 0, 0, 255));
    AddKey(&colour.t, 0, FEColor(0, 0, 0, 0));
    AddKey(&colour.t, 10, FEColor(20, -3, 3, -255));
    // Red is 250 + 10 = 260, past 255. Green is -1.5 + 0.5 = -1, blue 1.5 + 0.5 = 2, and alpha 255
    // + (-127.5 + 0.5) = 128.
    EXPECT_EQ(colour.At<FEColor>(5), FEColor(260, -1, 2, 128));
}

TEST(FEKeyTrackTest, QuaternionsTakeTheShortWayAndApplyToTheBase) {
    Track tr(FE_PARAM_QUATERNION);
    SetBase(&tr.t, FEQuaternion{});
    AddKey(&tr.t, 0, FEQuaternion{});
    // 240 degrees about z, whose dot with the identity is -0.5: the short way is -120.
    AddKey(&tr.t, 10, FEQuaternion{0, 0, std::sqrt(3.0f) / 2, -0.5f});
    // Halfway along the short way is -60 degrees about z, so z is -sin 30 = -0.5 and w is cos 30.
    // Going the long way would give +120 degrees instead.
    const auto half = tr.At<FEQuaternion>(5);
    EXPECT_NEAR(half.z, -0.5f, 1e-5f);
    EXPECT_NEAR(half.w, std::sqrt(3.0f) / 2, 1e-5f);

    // Nearly equal keys blend linearly and stay normalised; the result applies to the base.
    Track near(FE_PARAM_QUATERNION);
    const FEQuaternion quarterX{std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)};
    SetBase(&near.t, quarterX);
    AddKey(&near.t, 0, FEQuaternion{});
    AddKey(&near.t, 10, FEQuaternion{0, 0, 0.01f, 1});
    const auto q = near.At<FEQuaternion>(5);
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    // The linear midpoint is {0, 0, 0.005, 1} with squared length 1.000025. Dividing by its root
    // makes it a unit quaternion before it is combined with the base.
    const FEQuaternion expected = FEQuatMultiply(FEQuaternion{0, 0, 0.005f / std::sqrt(1 + 0.000025f), 1 / std::sqrt(1 + 0.000025f)}, quarterX);
    EXPECT_NEAR(q.x, expected.x, 1e-5f);
    EXPECT_NEAR(q.z, expected.z, 1e-5f);
}

TEST(FEKeyTrackTest, StepTracksShowTheLatestKeyAtOrBeforeTheTime) {
    Track tr(FE_PARAM_INTEGER, FE_INTERP_STEP, FE_TRACK_HOLD, 30);
    SetBase(&tr.t, s32{-1});
    EXPECT_EQ(tr.At<s32>(5), -1); // no delta keys: the base key
    AddKey(&tr.t, 10, s32{111});
    AddKey(&tr.t, 20, s32{222});
    struct Case {
        long t;
        s32 expected;
    };
    // Step keys hold whole values: the key 111 reads back as 111, not 110, although the base is
    // -1. Time 0 lies before the first key yet already shows it, while a negative time gives the
    // base.
    for (const Case c : {Case{0, 111}, Case{10, 111}, Case{19, 111}, Case{20, 222}, Case{150, 222}, Case{-5, -1}}) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(tr.At<s32>(c.t), c.expected);
    }
}

TEST(FEKeyTrackTest, OtherInterpTypesAndOversizedValuesWriteNothing) {
    for (u8 interp : {u8{2}, u8{4}, u8{9}}) {
        Track tr(FE_PARAM_FLOAT, interp);
        SetBase(&tr.t, 5.0f);
        // Preset to a value other than the base of 5, so any write would show.
        float out = -1;
        FEKeyInterp(&tr.t, 0, &out);
        EXPECT_EQ(out, -1) << int(interp);
    }
    Track big(FE_PARAM_COLOR);
    // 20 bytes is more than the 16 of a colour. The output buffer has 32, so a copy of that size
    // would land inside it and be counted rather than overrun it.
    big.t.paramSize = 20;
    u8 out[32] = {};
    FEKeyInterp(&big.t, 0, out);
    big.t.interpType = FE_INTERP_STEP;
    FEKeyInterp(&big.t, 0, out);
    EXPECT_EQ(std::count(out, out + 32, 0), 32);

    // The fast form writes a keyless track once.
    Track once(FE_PARAM_FLOAT);
    SetBase(&once.t, 5.0f);
    float v = 0;
    FEKeyInterpFast(&once.t, 0, &v);
    EXPECT_EQ(v, 5.0f);
    EXPECT_TRUE(once.t.IsDone());
    // Cleared so that a second write of 5 would be noticed; the done mark makes the fast form
    // return without touching the output.
    v = 0;
    FEKeyInterpFast(&once.t, 0, &v);
    EXPECT_EQ(v, 0.0f);
}

TEST(FEKeyTrackTest, ScriptFormsStayInsideTheDataBlock) {
    FEObject* o = MakeObject<FEObject>();
    FEScript* s = AddScript(o, "Init", 10);
    s->SetTrackCount(3);
    // A negative offset, a value past the block's end, a value larger than a key.
    const struct {
        s32 dataOffset;
        u8 paramSize;
    } bad[] = {{-1, 4}, {16, 4}, {14, 20}};
    for (s32 i = 0; i < 3; ++i) {
        FEKeyTrack& t = s->tracks[i];
        t.paramType = FE_PARAM_VECTOR3;
        t.paramSize = bad[i].paramSize;
        t.interpType = FE_INTERP_LINEAR;
        t.dataOffset = bad[i].dataOffset;
        SetBase(&t, FEVector3{9, 9, 9});
    }
    // A copy of the whole block, so a stray write at any offset in it shows in the comparison
    // after the loop.
    std::vector<u8> before(o->data, o->data + o->dataSize);
    // Runs one past the three tracks on purpose: index 3 has no track, and each of the three
    // script forms has to ignore it.
    for (u8 i = 0; i < 4; ++i) {
        FEKeyInterp(s, i, 0, o);
        FEInterpNone(s, i, 0, o->data, o->dataSize);
        FEInterpLinear(s, i, 0, o->data, o->dataSize);
    }
    EXPECT_EQ(std::vector<u8>(o->data, o->data + o->dataSize), before);
    delete o;
}

TEST(FEEventListTest, SetCountKeepsTheFirstEventsAndZeroFillsTheRest) {
    FEEventList list;
    list.SetCount(2);
    list.events[0] = {1, 2, 3};
    list.events[1] = {4, 5, 6};
    // Growing keeps both existing events and zeroes the third, so new entries never carry leftover
    // memory.
    list.SetCount(3);
    EXPECT_EQ(list.events[1].message, 4u);
    EXPECT_EQ(list.events[2].message, 0u);
    // Shrinking drops the events from the end. The copy made next takes the reduced count and the
    // surviving first event.
    list.SetCount(1);
    FEEventList copy;
    copy = list;
    EXPECT_EQ(copy.count, 1);
    EXPECT_EQ(copy.events[0].time, 3u);
    // A count of zero leaves a null array, so events must not be read without checking count
    // first.
    list.SetCount(0);
    EXPECT_EQ(list.events, nullptr);
}

} // namespace
