// Rumble as the motor recorder sees it: steady and pulsed effects, the ramps, the continuous-use
// budget and its rest, the pause screen, pad errors, blocks and a pad plugged in again.
#include "tests/input/input_fixture.h"

#include "source/UserInterface/pausemenu.h"

#include <cmath>
#include <vector>

namespace {

using console_test::MotorTrace;
using input_test::InputTest;
using platform::MotorCommand;

constexpr OSTime kSecond = OS_TIMER_CLOCK;

OSTime Seconds(double s) {
    return static_cast<OSTime>(s * static_cast<double>(kSecond));
}

// Motor commands are checked by time: the recorder stamps each one, and the helpers turn the
// stamps into seconds since the set-up ended. A test that clears the trace later still counts from
// the same start.
class Rumble : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        Connect({0});
        MotorTrace::Clear(); // the connection's reset stopped the motor
        // Taken after Connect, so the frames spent on plugging in are not part of any test's
        // times.
        m_start = OSGetTime();
    }
    // Sixty frames make a second. Rounding keeps a product such as 8.4 * 60 from losing a frame
    // when it lands just under 504.
    void RunSeconds(double s) { Frames(static_cast<int>(std::lround(s * 60.0))); }
    // Commands sent in [from, to) seconds after the set-up.
    std::vector<MotorCommand> Between(double from, double to) const {
        // The range is half open, so a command exactly on a boundary belongs to the later of two
        // adjoining ranges.
        std::vector<MotorCommand> out;
        for (const MotorCommand& c : MotorTrace::Of(0))
            if (c.time >= m_start + Seconds(from) && c.time < m_start + Seconds(to)) out.push_back(c);
        return out;
    }
    double At(const MotorCommand& c) const { return static_cast<double>(c.time - m_start) / kSecond; }
    float Share(double from, double to) const {
        return MotorTrace::OnShare(0, m_start + Seconds(from), m_start + Seconds(to));
    }
    // The intensity of every pulse the effect starts over `s` seconds.
    std::vector<int> PulseIntensities(double s) {
        std::vector<int> out;
        // A reference to the live actuator, so every pass of the loop sees the state that frame's
        // update left.
        const SActuator& effect = g_inputMgr.GetDevice(0)->m_actuators[0];
        for (int frame = 0; frame < std::lround(s * 60.0); ++frame) {
            Frames();
            // On and off time add up to the full pulse length only on the frame a pulse starts;
            // later in the pulse some of it has run down. The intensity is read back from the on
            // time: 0.1 s gives 255 and about 0.029 s gives 75.
            if (effect.active && std::fabs(effect.onTime + effect.offTime - RUMBLE_PULSE_SECONDS) < 1e-6f)
                out.push_back(static_cast<int>(std::lround(effect.onTime * 2550.0f)));
        }
        return out;
    }
    OSTime m_start = 0;
};

TEST_F(Rumble, FullStrengthRunsSteadilyAndStopsAtItsEnd) {
    // The level of 0 does not matter for type 12, which runs at full strength for its ten seconds.
    g_inputMgr.SetFeedback(0, 12, 0, 0.0f, 10.0f);
    RunSeconds(11.0);
    const std::vector<MotorCommand> trace = MotorTrace::Of(0);
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace.front().command, PAD_MOTOR_RUMBLE);
    // Every command but the last must be a start, because a single stop among them would be a gap
    // in a steady effect.
    for (size_t i = 0; i + 1 < trace.size(); ++i)
        ASSERT_EQ(trace[i].command, PAD_MOTOR_RUMBLE) << "no gap at " << At(trace[i]) << " s";
    EXPECT_EQ(trace.back().command, PAD_MOTOR_STOP);
    EXPECT_NEAR(At(trace.back()), 10.0, 0.1);
    // A tenth of a second is left out at each end, where the motor is still starting or already
    // stopping.
    EXPECT_FLOAT_EQ(Share(0.1, 9.9), 1.0f);
}

TEST_F(Rumble, AfterTwentySecondsAFiveSecondRestHoldsWhateverIsAsked) {
    g_inputMgr.SetFeedback(0, 12, 0, 0.0f, 40.0f);
    RunSeconds(21.0);
    g_inputMgr.SetFeedback(0, 11, 0, 0.0f, 10.0f); // asked during the rest
    RunSeconds(5.0);

    // -1 means not found yet, so the first hard stop is kept and later ones are ignored. If none
    // came, the check against 20 fails.
    double rest = -1.0;
    for (const MotorCommand& c : MotorTrace::Of(0))
        if (c.command == PAD_MOTOR_STOP_HARD && rest < 0.0) rest = At(c);
    EXPECT_NEAR(rest, 20.0, 0.1);
    // The extra millisecond leaves out the hard stop that opens the rest. The message below may
    // use front() because it is evaluated only when the check fails, that is, when the list is not
    // empty.
    const std::vector<MotorCommand> during = Between(rest + 0.001, 25.0);
    EXPECT_TRUE(during.empty()) << "first command at " << At(during.front()) << " s";
    EXPECT_FLOAT_EQ(Share(0.1, 19.9), 1.0f);
    // The effect asked for at 21 s lasts ten seconds, so it is still wanted when the rest that
    // began at 20 s ends at 25 s.
    const std::vector<MotorCommand> after = Between(25.0, 26.0);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front().command, PAD_MOTOR_RUMBLE) << "the effect asked during the rest goes on";
    EXPECT_LT(At(after.front()), 25.3);
}

TEST_F(Rumble, GapsUnderHalfASecondCountAsContinuous) {
    // 8 s on, 0.4 s off, repeated: the rest comes after 20 s of it.
    for (int i = 0; i < 3; ++i) {
        g_inputMgr.SetFeedback(0, 12, 0, 0.0f, 8.0f);
        // The third round starts at 16.8 s with 16 s of motor time behind it, so it passes 20 s
        // whether or not the short gaps are added in.
        RunSeconds(8.4);
    }
    bool rested = false;
    for (const MotorCommand& c : Between(0.0, 25.2))
        if (c.command == PAD_MOTOR_STOP_HARD) rested = true;
    EXPECT_TRUE(rested);

    // With gaps of 0.6 s the budget starts over each time.
    g_inputMgr.SetMasterBlockVibrations(true, 0);
    // Six seconds of silence outlast the five-second rest, so the second half starts with a full
    // budget.
    RunSeconds(6.0);
    g_inputMgr.SetMasterBlockVibrations(false, 0);
    // The master block sends a hard stop of its own, which would fail the check below if it stayed
    // in the trace.
    MotorTrace::Clear();
    for (int i = 0; i < 3; ++i) {
        g_inputMgr.SetFeedback(0, 12, 0, 0.0f, 8.0f);
        RunSeconds(8.6);
    }
    for (const MotorCommand& c : MotorTrace::Of(0))
        EXPECT_NE(c.command, PAD_MOTOR_STOP_HARD) << "at " << At(c) << " s";
}

TEST_F(Rumble, RampsRiseAndFade) {
    struct Row {
        const char* what;
        unsigned char type;
        float level;
        int firstLow, firstHigh, lastLow, lastHigh;
    } rows[] = {
        {"type 2 at 1.0 fades", 2, 1.0f, 255, 255, 75, 81},
        {"type 1 at 1.0 rises", 1, 1.0f, 75, 76, 249, 255},
        {"type 2 at 0.1", 2, 0.1f, 92, 93, 75, 76},
        {"type 1 at 0.1", 1, 0.1f, 75, 76, 92, 93},
    };
    // The level scales the range above a floor of 75: 0.1 gives 75 + 0.1 * 180 = 93. A full ramp
    // moves 180 over 3 s, or 6 per tenth of a second, so its last pulse may start as far as 81
    // from the floor's side, or at 249 when rising.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        g_inputMgr.SetFeedback(0, r.type, 0, r.level, 3.0f);
        const std::vector<int> pulses = PulseIntensities(3.2);
        ASSERT_GE(pulses.size(), 25u);
        EXPECT_GE(pulses.front(), r.firstLow);
        EXPECT_LE(pulses.front(), r.firstHigh);
        EXPECT_GE(pulses.back(), r.lastLow);
        EXPECT_LE(pulses.back(), r.lastHigh);
        // Neighbours may be equal, since a weak ramp changes by less than one step per pulse: 18
        // over three seconds.
        for (size_t i = 1; i < pulses.size(); ++i) {
            if (r.type == 2) {
                EXPECT_LE(pulses[i], pulses[i - 1]) << "pulse " << i;
            } else {
                EXPECT_GE(pulses[i], pulses[i - 1]) << "pulse " << i;
            }
            EXPECT_GE(pulses[i], 75);
            if (r.level < 0.5f) {
                EXPECT_LE(pulses[i], 93);
            }
        }
        RunSeconds(1.0); // a gap for the budget
    }

    // The motor follows: nearly always on at the loud end, about a third of the time at 75.
    MotorTrace::Clear();
    // A start time of its own, as the rows above have moved the clock far past m_start.
    const OSTime start = OSGetTime();
    g_inputMgr.SetFeedback(0, 2, 0, 1.0f, 3.0f);
    RunSeconds(3.2);
    EXPECT_GT(MotorTrace::OnShare(0, start, start + Seconds(0.3)), 0.9f);
    // By 2.6 s the ramp is down to 255 - 156 = 99 and by 2.9 s to 81, on times of about 39 and 32
    // percent. The bounds leave room for the motor switching on whole frames.
    const float quiet = MotorTrace::OnShare(0, start + Seconds(2.6), start + Seconds(2.9));
    EXPECT_GT(quiet, 0.2f);
    EXPECT_LT(quiet, 0.5f);
}

TEST_F(Rumble, TooWeakAPulseNeverRuns) {
    g_inputMgr.SetFeedback(0, 13, 0, 0.05f, 2.0f); // intensity 12
    RunSeconds(2.5);
    const std::vector<MotorCommand> trace = MotorTrace::Of(0);
    // Some command must have been sent, or the loop below would pass with nothing to check.
    EXPECT_FALSE(trace.empty());
    for (const MotorCommand& c : trace)
        EXPECT_NE(c.command, PAD_MOTOR_RUMBLE) << "at " << At(c) << " s";
    // Full strength this time, so the silence is due to the slot and not to a weak level.
    g_inputMgr.SetFeedback(0, 13, 1, 1.0f, 2.0f); // slot 1: nothing
    RunSeconds(0.5);
    EXPECT_EQ(Share(2.5, 3.0), 0.0f);
}

TEST_F(Rumble, ThePauseScreenStopsTheMotorHard) {
    g_inputMgr.SetFeedback(0, 12, 0, 0.0f, 10.0f);
    RunSeconds(1.0);
    g_PauseScreen.m_bPaused = 1;
    RunSeconds(1.0);
    // Exactly one command: the hard stop is sent once and not repeated while the pause lasts. The
    // range reaches past 2.0 only as a margin, as nothing has resumed yet.
    std::vector<MotorCommand> paused = Between(1.0, 2.1);
    ASSERT_EQ(paused.size(), 1u);
    EXPECT_EQ(paused[0].command, PAD_MOTOR_STOP_HARD);
    g_PauseScreen.m_bPaused = 0;
    RunSeconds(0.5);
    std::vector<MotorCommand> after = Between(2.0, 2.6);
    ASSERT_FALSE(after.empty());
    // Pausing keeps the effect; it picks up by itself, with no new request.
    EXPECT_EQ(after.front().command, PAD_MOTOR_RUMBLE);
    EXPECT_LT(At(after.front()), 2.2);
}

TEST_F(Rumble, APadErrorFreezesEverythingAndItsReturnResetsTheDevice) {
    g_inputMgr.SetFeedback(0, 12, 0, 0.0f, 10.0f);
    RunSeconds(1.0);
    pads->Error(0, PAD_ERR_NOT_READY);
    // The error has to reach the device before the values below are noted, or the last running
    // frames would still change them.
    Frames(kReadFrames);
    const SActuator& effect = g_inputMgr.GetDevice(0)->m_actuators[0];
    // Copies, unlike the effect reference above, so they can be compared with the live values
    // later. Exact equality is intended: not one update may have touched them.
    const float remaining = effect.remaining;
    const SRumbleBudget budget = g_inputMgr.GetDevice(0)->m_budget;
    const size_t commands = MotorTrace::Of(0).size();
    RunSeconds(1.0);
    EXPECT_EQ(effect.remaining, remaining);
    EXPECT_EQ(g_inputMgr.GetDevice(0)->m_budget.continuousOn, budget.continuousOn);
    g_inputMgr.SetFeedback(0, 0, 0, 0.0f, 0.0f); // even a stop waits
    RunSeconds(1.0);
    EXPECT_EQ(effect.active, 1);
    EXPECT_EQ(MotorTrace::Of(0).size(), commands);

    pads->Error(0, PAD_ERR_NONE);
    Frames(3);
    const std::vector<MotorCommand> trace = MotorTrace::Of(0);
    ASSERT_GT(trace.size(), commands);
    // The effect had most of its ten seconds left, but the returning pad resets the device, so it
    // is dropped and not resumed.
    EXPECT_EQ(trace.back().command, PAD_MOTOR_STOP_HARD);
    EXPECT_EQ(effect.active, 0);
}

TEST_F(Rumble, ABlockIgnoresRequestsAndAMasterBlockAlsoStops) {
    g_inputMgr.SetFeedback(0, 12, 0, 0.0f, 10.0f);
    RunSeconds(0.5);
    g_inputMgr.SetBlockVibrations(true, 0);
    g_inputMgr.SetFeedback(0, 0, 0, 0.0f, 0.0f);
    // Either request would show if it got through: the stop would end the effect, and a level of
    // 0.05 is too weak to run the motor.
    g_inputMgr.SetFeedback(0, 13, 0, 0.05f, 5.0f);
    RunSeconds(1.0);
    EXPECT_FLOAT_EQ(Share(0.1, 1.5), 1.0f) << "the running effect goes on";

    g_inputMgr.SetMasterBlockVibrations(true, 0);
    // Lifting the plain block leaves the master block alone in force, so what follows is its
    // doing.
    g_inputMgr.SetBlockVibrations(false, 0);
    RunSeconds(0.1);
    g_inputMgr.SetFeedback(0, 12, 0, 0.0f, 5.0f);
    RunSeconds(1.0);
    // The range covers both the stop and the request made under the block. One hard stop and
    // nothing more means that the request was dropped, not kept for later.
    const std::vector<MotorCommand> blocked = Between(1.5, 2.7);
    ASSERT_EQ(blocked.size(), 1u);
    EXPECT_EQ(blocked[0].command, PAD_MOTOR_STOP_HARD);

    g_inputMgr.SetMasterBlockVibrations(false, 0);
    g_inputMgr.SetFeedback(0, 12, 0, 0.0f, 5.0f);
    RunSeconds(0.2);
    EXPECT_GT(Share(2.7, 2.8), 0.9f);
    g_inputMgr.SetFeedback(9, 12, 0, 0.0f, 5.0f); // no such device: nothing
}

TEST_F(Rumble, APadPluggedInAgainResetsItsDeviceAndStopsItsMotor) {
    g_inputMgr.SetFeedback(0, 12, 0, 0.0f, 10.0f);
    Hold(0, input_test::Pad(PAD_BUTTON_A));
    RunSeconds(0.5);
    pads->Unplug(0);
    Frames(4);
    EXPECT_FALSE(g_inputMgr.IsActive(0));
    // Marks where the old commands end, so that the checks below look only at what the new
    // connection sent.
    const size_t commands = MotorTrace::Of(0).size();
    pads->Plug(0, input_test::Pad(PAD_BUTTON_A));
    Frames(console_test::PadSource::kPlugFrames);
    ASSERT_TRUE(g_inputMgr.IsActive(0));
    const std::vector<MotorCommand> trace = MotorTrace::Of(0);
    ASSERT_GT(trace.size(), commands);
    EXPECT_EQ(trace[commands].command, PAD_MOTOR_STOP_HARD);
    // The effect asked for at the start still had over nine seconds to run, so a start here would
    // mean it survived the reset.
    for (size_t i = commands; i < trace.size(); ++i)
        EXPECT_NE(trace[i].command, PAD_MOTOR_RUMBLE);
    EXPECT_EQ(g_inputMgr.GetValue(0, 12), 1) << "a fresh table: the held button is new again";
}

} // namespace
