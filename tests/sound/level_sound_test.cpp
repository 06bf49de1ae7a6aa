// A level's sound end to end: the sample disc's script bank and sound table of level 1_1 (as the
// disc writer makes them) loaded into the manager, an alias played through the schedule, the bank,
// the driver and the console's audio, heard in the captured output.

#include "platform/audio/audio_host.h"
#include "source/sound/soundevents.h"
#include "source/system/crc.h"
#include "sound_fixture.h"

#include <cmath>

namespace {

// Plays aliases through the whole sound path and judges them by the loudness of the rendered
// output. Each test loads a bank, hands the table to InitLevel and initialises the schedule, in
// that order, before it sends any sound. play100ms then steps the schedule and renders audio;
// capture collects the samples in m_out and the level comes back in dBFS. Below -100 counts as
// silence and above -40 as heard. The manager and the library are global, so TearDown has to take
// back everything that SetUp and the test gave them.
class LevelSound : public ::testing::Test {
protected:
    void SetUp() override {
        SNDSYSI_hostreset();
        Snd::System::SetMaxBanks(8);
        Snd::System::SetVoices(Snd::DEVICE_MAIN, 12);
        ASSERT_EQ(Snd::System::SetOutputMode(Snd::OUTPUT_STEREO), 0);
        Snd::Memory::SetHeap(Snd::DEVICE_MAIN, s_heap, sizeof s_heap);
        Snd::System::Init(0x80307);
        ASSERT_TRUE(SNDSYS_inited());
        UnloadLevelSoundModules();
        SoundDisable(false);
        // The fixture itself is the callback's context, so the capture must be removed before the
        // fixture is destroyed.
        platform::audio_set_capture(&LevelSound::capture, this);
    }
    void TearDown() override {
        // The capture goes first because it points at this object. The schedule and the tables
        // follow before the banks: the table bytes were local to the test body and no longer exist
        // here.
        platform::audio_set_capture(nullptr, nullptr);
        g_SoundMan.m_schedule.Shutdown();
        g_SoundMan.ForgetTables();
        UnloadLevelSoundModules();
        SNDSYSI_hostreset();
    }
    static void capture(const s16* samples, u32 channels, void* context) {
        auto* self = static_cast<LevelSound*>(context);
        // A call brings 160 samples per channel, interleaved, so 160 * channels values are copied.
        // At 5 ms a frame that is 32000 samples a second.
        self->m_out.insert(self->m_out.end(), samples, samples + 160 * channels);
    }
    // 20 frames (100 ms) with the game's per-frame sound step every 4th (a 50 Hz game frame of
    // 20 ms): the captured RMS in dBFS.
    double play100ms() {
        // Emptied so that the level covers these 100 ms alone and not an earlier sound.
        m_out.clear();
        for (int i = 0; i < 20; i++) {
            // True for frames 0, 4, 8, 12 and 16, so five game steps are made. The first comes
            // before any rendering, which lets a sound scheduled just before the call start within
            // this window.
            if (i % 4 == 0) {
                SNDSYS_entercritical();
                g_SoundMan.ServiceStreams();
                g_SoundMan.m_schedule.Update(1.0f);
                SNDSYS_leavecritical();
            }
            platform::audio_render_frames(1);
        }
        double sum = 0;
        for (s16 s : m_out)
            sum += double(s) * s;
        // Dividing by 32768 makes full scale 1.0. An RMS of about 328 is 0.01 of that and gives
        // -40 dB, the limit for being heard.
        const double rms = m_out.empty() ? 0 : std::sqrt(sum / double(m_out.size())) / 32768.0;
        // Pure silence has no logarithm, so it is reported as -200, well under the -100 the tests
        // ask for.
        return rms > 0 ? 20 * std::log10(rms) : -200.0;
    }

    std::vector<s16> m_out;
    alignas(32) static inline u8 s_heap[0x28c00];
};

TEST_F(LevelSound, AnAliasOfLevelOneOneIsHeardOnceItStarts) {
    std::vector<u8> bank = tools::soundbank::sample_bank("11Scr.abk");
    const std::vector<u8> table = tools::ubr::sample_table(1, 1);
    ASSERT_GE(SoundLoadBank(bank.data(), u32(bank.size())), 0);
    g_SoundMan.InitLevel(table.data(), u32(table.size()), nullptr, 0, 1, 1);
    g_SoundMan.m_schedule.Init();

    EXPECT_LT(play100ms(), -100.0) << "silent before the sound starts";
    SoundEntryPool pool;
    // The table is searched by the CRC of the alias name, and exactly one entry must come back for
    // the pool to be scheduled.
    ASSERT_EQ(g_SoundMan.GetSoundEntries(pool, GetStringCRC("sample_oneshot")), 1);
    ASSERT_GT(g_SoundMan.m_schedule.AddSounds(pool), 0);
    EXPECT_GT(play100ms(), -40.0) << "heard in the 100 ms after its start";
}

TEST_F(LevelSound, TheFirstLevelsEventsAreHeard) {
    std::vector<u8> bank = tools::soundbank::sample_bank_with_events("11Scr.abk");
    const std::vector<u8> table = tools::ubr::sample_table(1, 1);
    ASSERT_GE(SoundLoadBank(bank.data(), u32(bank.size())), 0);
    g_SoundMan.InitLevel(table.data(), u32(table.size()), nullptr, 0, 1, 1);
    g_SoundMan.m_schedule.Init();
    Kvt3SoundEvent::InitStaticData();
    // The lambdas capture nothing, so they convert to plain function pointers. Each builds its own
    // event and returns the handle of SendEvent, where 0 means that nothing was scheduled.
    const struct {
        const char* what;
        unsigned int (*send)();
    } cases[] = {{"a running step on concrete",
                  [] {
                      OpCodesSoundEvent e;
                      e.m_tableIndex = 8;
                      e.m_surface = 7;
                      return e.SendEvent();
                  }},
                 {"the closing step (no concrete one: the plain alias)",
                  [] {
                      OpCodesSoundEvent e;
                      e.m_tableIndex = 4;
                      e.m_surface = 7;
                      return e.SendEvent();
                  }},
                 {"the player's M1 shot",
                  [] {
                      GunshotSoundEvent e;
                      e.m_soundType = 9;
                      e.m_playerFlag = 1;
                      return e.SendEvent();
                  }},
                 {"the typewriter", [] {
                      SoundAliasEvent e;
                      e.m_alias = GetStringCRC("Typewriter");
                      return e.SendEvent();
                  }}};
    for (const auto& c : cases) {
        // Silence is checked before every case, so the level measured afterwards can only come
        // from the sound just sent.
        EXPECT_LT(play100ms(), -100.0) << "silent before " << c.what;
        ASSERT_NE(c.send(), 0u) << c.what;
        EXPECT_GT(play100ms(), -40.0) << c.what;
        // Another 400 ms are rendered to let the sound finish; the silence check of the next case
        // depends on it.
        for (int i = 0; i < 4; i++)
            play100ms(); // it ends
    }
}

TEST_F(LevelSound, EveryGeneratedAliasPlaysItsOwnPatch) {
    const std::vector<std::string> aliases = {"WhizBy", "Mvmt_Tap", "WpnFire_Knife"};
    std::vector<u8> bank = tools::soundbank::event_bank(int(aliases.size()));
    // Bit 30 of the mask is bank 31, the script bank, which is where SoundLoadBank puts the
    // generated patches.
    const std::vector<u8> table = tools::ubr::event_table(aliases, 1u << 30).bytes();
    ASSERT_GE(SoundLoadBank(bank.data(), u32(bank.size())), 0);
    g_SoundMan.InitLevel(table.data(), u32(table.size()), nullptr, 0, 1, 1);
    g_SoundMan.m_schedule.Init();
    for (size_t i = 0; i < aliases.size(); i++) {
        SoundAliasEvent e;
        e.m_alias = GetStringCRC(aliases[i].c_str());
        const unsigned int handle = e.SendEvent();
        ASSERT_NE(handle, 0u) << aliases[i];
        pvx::list<SoundEntry*> entries(4);
        g_SoundMan.m_schedule.GetSoundEntries(int(handle), entries);
        ASSERT_FALSE(entries.empty());
        // Loudness alone would not notice two aliases sharing one patch, so the patch number is
        // compared too: WhizBy must have 0, Mvmt_Tap 1 and WpnFire_Knife 2.
        EXPECT_EQ((*entries.begin())->m_patch, s16(i)) << aliases[i];
        EXPECT_GT(play100ms(), -40.0) << aliases[i] << " is heard";
        // Lets the sound end, so that it does not add to the level of the next alias.
        for (int k = 0; k < 4; k++)
            play100ms();
    }
}

} // namespace
