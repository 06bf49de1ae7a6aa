#pragma once
// A disc in a temporary directory with the file system and background loads started over it, and
// the level resource loader reset around each test. Reports (OSReport) are captured.

#include "lib/audio/snd.h"
#include "lib/audio/sndsys.h"
#include "lib/system/asyncfile.h"
#include "lib/system/filesys.h"
#include "lib/system/thread.h"
#include "platform/dvd/dvd_host.h"
#include "platform/os/host.h"
#include "source/staticmesh/staticmesh.h"
#include "source/sound/sound.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt.h"
#include "tests/support/test_paths.h"
#include "tools/level/level_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace loadertest {

inline std::string& reports() {
    static std::string r;
    return r;
}

inline int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// The game state the loader sees in a test.
inline TLTGameState& game_state() {
    static TLTGameState s;
    return s;
}

struct StepRecord {
    int before;       // step index before the call
    float progress;   // progress after it
    std::string file; // current file name after it
};

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const unsigned run = std::random_device{}();
        static int serial = 0;
        dir = std::filesystem::path(shooter_test::BinaryDir()) / "test-loader" /
              ("disc" + std::to_string(run) + "_" + std::to_string(serial++));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        reports().clear();
        platform::set_report_sink([](const char* text) { reports() += text; });
        THREAD_init();
        // The audio library runs, as in the game: the loader's banks go into it.
        SNDSYSI_hostreset();
        Snd::System::SetMaxBanks(8);
        Snd::System::SetVoices(Snd::DEVICE_MAIN, 12);
        Snd::Memory::SetHeap(Snd::DEVICE_MAIN, s_soundHeap, sizeof s_soundHeap);
        Snd::System::Init(0);
        CStaticMesh::UnRegisterAllTextures();
        TLT_Reset();
        UnloadLevelSoundModules();
        SoundDisable(false);
        SoundInstallLoaderLinks();
        TLT_SetGameStateSource(nullptr);
    }

    void TearDown() override {
        // What the static meshes registered from the level's archive (its shapes, the single-frame
        // textures) goes with the archive, as at the game's level end.
        CStaticMesh::UnRegisterAllTextures();
        TLT_Reset();
        UnloadLevelSoundModules();
        SoundDisable(false);
        TLT_SetGameStateSource(nullptr);
        if (started) {
            ASYNCFILE_restore();
            FILESYS_restore();
            platform::dvd_unmount();
            started = false;
        }
        SNDSYSI_hostreset();
        platform::set_report_sink(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Mounts the disc and starts the file system and background loads (after the files are in place).
    void start() {
        std::string error;
        ASSERT_TRUE(platform::dvd_mount(dir.string(), "", &error)) << error;
        FILESYS_setmemcallbacks(Pvx_alloc, Pvx_free);
        ASSERT_EQ(FILESYS_init(0, 1200, 0), 1);
        ASYNCFILE_init(6, 0);
        started = true;
    }

    // The test's game state becomes the loader's.
    void use_state(const TLTGameState& state) {
        game_state() = state;
        TLT_SetGameStateSource([](TLTGameState* out) { *out = game_state(); });
    }

    static TLTGameState state_for(int mission, int level) {
        TLTGameState s{};
        s.languageDir = "ENGLISH";
        s.saveMission = mission;
        s.saveLevel = level;
        s.savePoint = 0;
        s.oneShotBankId = -1;
        s.inShell = mission == 1 && level == 16;
        s.multiplayer = false;
        return s;
    }

    // Runs the asynchronous level load to its end, one step per call, yielding between calls as the
    // load state machine does; records every call.
    std::vector<StepRecord> run_load() {
        std::vector<StepRecord> calls;
        TLT_Async_Start();
        for (int i = 0; i < 20000; i++) {
            int before = TLT_GetStep();
            int more = TLT_Async_Load();
            calls.push_back({before, TLT_Async_PercentComplete(), TLT_Async_CurrentFilename()});
            if (!more) break;
            THREAD_yield(1);
        }
        return calls;
    }

    // Writes the shared archives and one level, mounts the disc and starts the loader for it.
    void level(const tools::level::LevelPlan& desc, const TLTGameState* state = nullptr) {
        tools::level::CommonPlan common;
        common.levels = {{desc.mission, desc.level}};
        tools::level::write_common(dir, common);
        tools::level::write_level(dir, desc);
        start();
        use_state(state ? *state : state_for(desc.mission, desc.level));
        TLT_Init(desc.mission, desc.level);
    }

    static tools::level::LevelPlan desc(int mission, int lvl) {
        tools::level::LevelPlan s;
        s.mission = mission;
        s.level = lvl;
        return s;
    }

    void put(const std::string& name, const std::vector<uint8_t>& bytes) {
        tools::level::put_file(dir, name, bytes);
    }

    alignas(32) static inline u8 s_soundHeap[0x28c00];
    std::filesystem::path dir;
    bool started = false;
};

} // namespace loadertest
