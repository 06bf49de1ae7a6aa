#pragma once
// Shared set-up of the game-loop tests: game settings over a record of the test's own, and the
// loop's globals returned to their start between tests.

#include "lib/system/synctask.h"
#include "lib/system/thread.h"
#include "platform/os/host.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace gameloop_test {

// Reports (OSReport and, with logging on, DebugMsg) written during a test.
std::string& Reports();

// Points g_GameSettings at a fresh, totally reset record for the life of the object.
class SettingsScope {
public:
    SettingsScope();
    ~SettingsScope();
    SCoreGameSettings* data() { return m_data.get(); }
    SSaveData& save() { return m_data->currentSave; }

private:
    std::unique_ptr<SCoreGameSettings> m_data;
    SCoreGameSettings* m_previous;
    SGameSettingsLinks m_previousLinks;
};

// Deletes what a level load made (players, world, sky box, draw context) and resets the loop's
// globals and the placeholders' records.
void ResetLoopGlobals();

// Makes the program's screen current (graphics device, render context, frame buffers, a frame
// begun) for the life of the object, then shuts it down again.
class ScreenScope {
public:
    ScreenScope();
    ~ScreenScope();
};

class GameloopTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<SettingsScope> settings;
    bool m_logging = false;
};

} // namespace gameloop_test
