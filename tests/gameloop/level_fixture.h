#pragma once
// A generated level on a disc in a temporary directory, with the file system, background loads,
// the level resource loader and the background job thread started over it.

#include "tests/gameloop/gameloop_fixture.h"

#include "platform/gx/raster/executor.h"

#include "tools/config/gamecfg_writer.h"
#include "tools/level/level_writer.h"

#include <filesystem>
#include <vector>

class CBullet;
class CPlayerObject;
class CSoldierObject;

namespace gameloop_test {

class LevelTest : public GameloopTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the shared archives, the level and game.cfg, mounts the disc and starts the loader for
    // the level, which becomes the current save data's mission and level.
    void WriteAndStart(const tools::level::LevelPlan& desc);
    // Mounts the disc as written and starts the loader for that level, which becomes the current
    // save data's mission and level.
    void StartDisc(int mission, int level);
    // Runs the resource loader's steps to the end (without the fix-up phases).
    void LoadResourcesOnly();
    // Writes the sample disc and loads level 1_1 from it, the compartments' class started as the
    // start-up starts it; true when the load came to its end. Needs the screen (`ScreenScope`).
    bool LoadSampleLevel1_1();
    // The same for the co-op level 5_1 with two co-op players (the test keeps the co-op program
    // switched on, `ScopedCoopProgram`).
    bool LoadSampleCoopLevel5_1();
    void Put(const std::string& name, const std::vector<u8>& bytes) {
        tools::level::put_file(dir, name, bytes);
    }

    tools::config::GameCfgWriter config{"\n"};
    std::filesystem::path dir;
    bool started = false;

private:
    bool LoadSampleLevel(int mission, int level);
};

// A sample level whose characters move and draw: the animation system and the lights' block (the
// level's draw methods link to it) are up for the test; `Frames` runs whole game frames.
class SampleCharacterLevelTest : public LevelTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void Frames(int n);
};

// A soldier's rifle round of `damage`, fired at `player`'s chest from three units to his right.
CBullet* SoldierRoundFromTheRight(CPlayerObject* player, float damage);

// Level 1_1's soldier made by the spawner at trigger `spawner` (the first soldier's by default),
// found among the soldiers by its script's trigger; null when there is none.
CSoldierObject* SampleSoldier(unsigned spawner = 10);

// The rasteriser runs the graphics commands while it lives (it outlives the screen), and the lights'
// block the models light themselves with is registered as the start-up registers it (unless the
// test has registered it already).
struct RasterScope {
    RasterScope();
    ~RasterScope();
    gx::raster::RasterExecutor executor;

private:
    bool m_lights = false;
};

// One game frame drawn through the rasteriser (cameras placed, the fader done), as RGBA.
std::vector<u8> DrawnFrame(gx::raster::RasterExecutor& executor);
// How many pixels two frames show differently.
size_t PixelsApart(const std::vector<u8>& a, const std::vector<u8>& b);

} // namespace gameloop_test
