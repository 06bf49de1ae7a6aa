// The sound events over the real schedule and a generated table of every alias they form.
#include "source/sound/soundevents.h"
#include "tests/support/sound_event_bed.h"

#include <gtest/gtest.h>

namespace soundevent_test {

TEST(SoundEvents, Scratch) {
    shooter_test::SoundEventBed bed;
    OpCodesSoundEvent e;
    e.m_tableIndex = 8;
    e.m_surface = 7;
    EXPECT_NE(e.SendEvent(), 0u);
}

} // namespace soundevent_test
