#pragma once
// Shared set-up of the input tests: the input manager fresh with the default key map, settings
// over a record of the test's own (profiles at their defaults), no pause screen, no shell, and pads
// from the test pad source with every port empty.

#include "source/game_logic/gamesettings.h"
#include "source/input/inputmanager.h"
#include "tests/support/pad_source.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace input_test {

// A record with only these buttons down and these stick positions.
PADStatus Pad(u16 buttons, s8 stickX = 0, s8 stickY = 0, s8 substickX = 0, s8 substickY = 0, u8 triggerLeft = 0,
              u8 triggerRight = 0);

class InputTest : public ::testing::Test {
protected:
    // Frames from a new record until the devices read it: it is sampled at the next retrace and
    // polled by that frame's update, which reads the previous poll; the next update reads it.
    static constexpr int kReadFrames = 2;

    void SetUp() override;
    void TearDown() override;

    // n frames: a retrace, then the input manager's update of one frame's ticks.
    void Frames(int n = 1);
    // Plugs a pad into each port and gives device i the i-th port; returns once the devices read them.
    void Connect(std::initializer_list<int> ports);
    // The port's record from now on, read by the devices when this returns.
    void Hold(int port, const PADStatus& record);
    SPlayerProfile& Profile(int slot) { return m_record->profiles[slot]; }
    // Debug lines written since the set-up.
    const std::string& Reports() const;

    std::unique_ptr<console_test::PadSource> pads;

private:
    std::unique_ptr<SCoreGameSettings> m_record;
    SCoreGameSettings* m_previousData = nullptr;
    SGameFlow m_flow{};
    bool m_logging = false;
};

} // namespace input_test
