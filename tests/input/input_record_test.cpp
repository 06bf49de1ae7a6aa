// The input record a device builds from its pad: square gates, axis bytes, the pad directions and
// the trigger axis.
#include "tests/input/input_fixture.h"

namespace {

using input_test::Pad;

// The byte at a record offset (the buttons word takes offsets 0 and 1).
int RecordByte(const PADStatus& pad, int offset) {
    SInputState state{};
    BuildInputState(pad, &state);
    return state.bytes[offset - 2];
}

TEST(InputRecord, BytesFromThePad) {
    struct Row {
        const char* what;
        PADStatus pad;
        int offset;
        int want;
    } rows[] = {
        // Sticks: full scale at the square gate (+-44, C-stick +-34), truncated toward zero.
        {"stick +60 x", Pad(0, 60), 19, 254},
        {"stick +60 x direction", Pad(0, 60), 6, 1},
        {"stick +22 x", Pad(0, 22), 19, 190},
        {"stick +22 x direction", Pad(0, 22), 6, 0},
        {"stick -60 x", Pad(0, -60), 19, 0},
        {"stick -60 x direction", Pad(0, -60), 6, 255},
        {"stick at rest", Pad(0), 19, 127},
        {"stick fully up", Pad(0, 0, 80), 20, 0},
        {"stick fully down", Pad(0, 0, -80), 20, 254},
        {"C-stick +34 x", Pad(0, 0, 0, 34), 17, 254},
        {"C-stick -17 x", Pad(0, 0, 0, -17), 17, 63},
        {"C-stick up", Pad(0, 0, 0, 0, 50), 18, 0},
        {"C-stick up direction", Pad(0, 0, 0, 0, 50), 5, 1},
        // Buttons as 0 or 255.
        {"A", Pad(PAD_BUTTON_A), 9, 255},
        {"no Z", Pad(PAD_BUTTON_A), 8, 0},
        {"Z", Pad(PAD_TRIGGER_Z), 8, 255},
        // The pad directions.
        {"pad left", Pad(PAD_BUTTON_LEFT), 21, 1},
        {"pad centre", Pad(0), 21, 128},
        {"pad right", Pad(PAD_BUTTON_RIGHT), 21, 255},
        {"pad left and right", Pad(PAD_BUTTON_LEFT | PAD_BUTTON_RIGHT), 21, 128},
        {"pad up", Pad(PAD_BUTTON_UP), 22, 1},
        {"pad down", Pad(PAD_BUTTON_DOWN), 22, 255},
        // The trigger axis, and the C-stick x at half range when it sits at 128.
        {"right trigger full", Pad(0, 0, 0, 0, 0, 0, 255), 23, 255},
        {"left trigger full", Pad(0, 0, 0, 0, 0, 255, 0), 23, 0},
        {"a difference of -1", Pad(0, 0, 0, 0, 0, 1, 0), 23, 127},
        {"equal triggers, C-stick centred", Pad(0, 0, 0, 0, 0, 100, 100), 23, 127},
        {"equal triggers, C-stick right", Pad(0, 0, 0, 34, 0, 100, 100), 23, 191},
        {"equal triggers, C-stick left", Pad(0, 0, 0, -34, 0, 100, 100), 23, 64},
        {"a difference of +1 also reads 128", Pad(0, 0, 0, 34, 0, 0, 1), 23, 191},
        {"left half axis", Pad(0, 0, 0, 0, 0, 255, 0), 24, 255},
        {"right half axis at rest", Pad(0), 25, 128},
        {"right trigger", Pad(0, 0, 0, 0, 0, 7, 200), 3, 200},
    };
    for (const Row& r : rows)
        EXPECT_EQ(RecordByte(r.pad, r.offset), r.want) << r.what;
}

TEST(InputRecord, SquareGatesClampEachAxisOnItsOwn) {
    s8 x = 100, y = -20;
    ClampStickSquare(&x, &y);
    EXPECT_EQ(x, 44);
    EXPECT_EQ(y, -20);
    x = -128;
    y = 127;
    ClampSubstickSquare(&x, &y);
    EXPECT_EQ(x, -34);
    EXPECT_EQ(y, 34);
}

} // namespace
