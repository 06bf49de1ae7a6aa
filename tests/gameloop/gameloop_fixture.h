#pragma once
// Shared set-up of the game-loop tests: game settings over a record of the test's own, and the
// loop's globals returned to their start between tests.

#include "lib/system/synctask.h"
#include "lib/system/thread.h"
#include "platform/os/host.h"
#include "source/game_logic/gameloop.h"
#include "source/ai_script/bsstruct.h"
#include "source/game_logic/gamesettings.h"
#include "tools/level/level_writer.h"
#include "tools/property/object_triggers.h"
#include "tools/script/bif_writer.h"
#include "tools/script/class_writer.h"
#include "lib/audio/trwdsim.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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

// A script class "Listener" for a level: its root state listens (filter kind 0) for `messages` and
// reports each one it gets (message id and data word) to `Heard()`. `AddTo` puts the class files, a
// bif file and a property data file with one flexible property of the class in the level archive,
// with their records, so that the level's start-up binds the rows and creates and starts one
// listener; the object offers its built-ins to the binding for its life.
class LevelListener {
public:
    explicit LevelListener(const std::vector<uint16_t>& messages);
    ~LevelListener();
    void AddTo(tools::level::LevelPlan& plan) const;
    // Object triggers (player starts) that `AddTo` writes into the property data beside the listener.
    std::vector<tools::property::ObjectTrigger> triggers;
    struct Message {
        uint16_t id;
        uint32_t data;
        bool operator==(const Message&) const = default;
    };
    static std::vector<Message>& Heard();

private:
    tools::script::BifTable m_bifs;
    tools::script::ClassModel m_class;
};

// Writes the level's property data with only these object triggers (player starts) and its record.
void AddObjectTriggers(tools::level::LevelPlan& plan, const std::vector<tools::property::ObjectTrigger>& triggers);

class GameloopTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<SettingsScope> settings;
    bool m_logging = false;
    // The levels' music plays on a simulated glue whose calls a test can count.
    TRWDSIM m_music;
};

} // namespace gameloop_test
