// The game's bank manager over the running audio library: the script bank and its header copy,
// one-shot banks in the one-shot memory, the bank lookup of a sound (skipped banks, a running load),
// removal at the level's end and the log lines.

#include "lib/audio/snd.h"
#include "lib/audio/sndbank.h"
#include "lib/audio/sndsys.h"
#include "platform/os/host.h"
#include "source/sound/sound.h"
#include "tools/pcm/pcm_generator.h"
#include "tools/soundbank/soundbank_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the bank manager inside g_SoundMan against the running audio library, using sample banks
// built in memory. Banks enter either as the script bank through SoundLoadBank or as numbered
// banks through the one-shot and async calls. The tests then compare the manager's handles,
// headers and count with the library's own bank table and with the log text, which the report sink
// appends to the static string returned here. Manager, library and string outlive a test, so the
// fixture resets the library, unloads the banks and clears the text around each one.
std::string& bankmanReports() {
    static std::string r;
    return r;
}

class SoundBanks : public ::testing::Test {
protected:
    void SetUp() override {
        SNDSYSI_hostreset();
        // The bank limit, the voice count and the heap are given before Init, and the assertion
        // stops a test early if the library did not come up.
        Snd::System::SetMaxBanks(8);
        Snd::System::SetVoices(Snd::DEVICE_MAIN, 12);
        Snd::Memory::SetHeap(Snd::DEVICE_MAIN, s_heap, sizeof s_heap);
        Snd::System::Init(0);
        ASSERT_TRUE(SNDSYS_inited());
        UnloadLevelSoundModules();
        // One test here ends with sound disabled; without this line the loads of the next would
        // answer -11.
        SoundDisable(false);
        bankmanReports().clear();
        // The sink goes in after the unload and the clearing, so the text holds only what the test
        // itself causes.
        platform::set_report_sink([](const char* text) { bankmanReports() += text; });
        platform::set_logging(true);
    }
    void TearDown() override {
        // Unloading comes before the library is reset, while its bank table still matches the
        // manager's handles.
        UnloadLevelSoundModules();
        platform::set_logging(false);
        platform::set_report_sink(nullptr);
        SNDSYSI_hostreset();
    }
    // Counts in the library's table rather than using the manager's m_count, so a bank that the
    // manager forgot but the library still holds would show up.
    static int heldBanks() {
        int n = 0;
        for (int i = 0; i < sndgs.opts.settings.maxbanks; i++)
            n += sndgs.banks[i].image != nullptr;
        return n;
    }
    BankMan& banks() { return g_SoundMan.m_bankMan; }
    alignas(32) static inline u8 s_heap[0x28c00];
};

TEST_F(SoundBanks, TheScriptBankIsCopiedAndTheLoadersImageMayGo) {
    std::vector<u8> image = tools::soundbank::sample_bank("script");
    const int h = SoundLoadBank(image.data(), u32(image.size()));
    ASSERT_GE(h, 0);
    EXPECT_EQ(banks().m_handles[UBER_BANK_SCRIPT], h);
    ASSERT_NE(banks().m_headers[UBER_BANK_SCRIPT], nullptr);
    // The library works on the manager's copy of the header, which is why the buffer can be zeroed
    // next and all five patches still play.
    EXPECT_EQ(sndgs.banks[h].image, banks().m_headers[UBER_BANK_SCRIPT]);
    std::fill(image.begin(), image.end(), 0); // the loader frees its buffer
    SNDPLAYOPTS o;
    SNDplaysetdef(&o);
    for (int i = 0; i < 5; i++)
        EXPECT_GE(SNDBANK_play(h, i, &o), 0) << i;
    SNDstopall();
    EXPECT_NE(bankmanReports().find("sound: bank 31 added as handle"), std::string::npos) << bankmanReports();

    // A bank the library refuses: its error comes back and nothing is kept.
    std::vector<u8> bad = tools::soundbank::hostile_banks()[5].bytes;
    // The good script bank is removed first; otherwise the null header and the count of 0 below
    // would not show that the refused load left nothing.
    banks().RemoveSoundBanks();
    EXPECT_EQ(SoundLoadBank(bad.data(), u32(bad.size())), SND_ERR_REFUSED);
    EXPECT_EQ(banks().m_headers[UBER_BANK_SCRIPT], nullptr);
    EXPECT_EQ(banks().m_count, 0);
    SoundDisable(true);
    EXPECT_EQ(SoundLoadBank(image.data(), u32(image.size())), -11);
}

TEST_F(SoundBanks, OneShotBanksLiveInTheOneShotMemory) {
    std::vector<u8> one = tools::soundbank::sample_bank("one"), two = tools::soundbank::sample_bank("two");
    const int first = LoadOneShotSoundMem(1, reinterpret_cast<char*>(one.data()), u32(one.size()));
    ASSERT_GE(first, 0);
    EXPECT_EQ(g_SoundMan.m_oneShotHandle, first);
    EXPECT_TRUE(banks().GetAsyncIsLoaded(EUberBankTypes(1)));
    // The id decides, not the content: a different image under id 1 still returns the first handle
    // and adds no install.
    EXPECT_EQ(LoadOneShotSoundMem(1, reinterpret_cast<char*>(two.data()), u32(two.size())), first);
    EXPECT_EQ(g_SoundMan.m_oneShotInstalls, 1) << "the same id twice loads once";
    LoadOneShotSoundMem(2, reinterpret_cast<char*>(two.data()), u32(two.size()));
    EXPECT_FALSE(banks().GetAsyncIsLoaded(EUberBankTypes(1))) << "the bank before goes first";
    EXPECT_TRUE(banks().GetAsyncIsLoaded(EUberBankTypes(2)));
    EXPECT_EQ(heldBanks(), 1);
    // A header beyond the one-shot memory is refused and the bank not kept.
    UnLoadOneShotSound();
    EXPECT_EQ(OneShotMalloc(ONESHOT_MEMORY_BYTES + 1), nullptr);
    // This allocator always fails, as OneShotMalloc does for a size one byte over its limit. The
    // load then answers -1 and the library holds no bank.
    EXPECT_EQ(
        banks().LoadAsyncSoundBank(3, one.data(), u32(one.size()), [](int) -> void* { return nullptr; }), -1);
    EXPECT_EQ(heldBanks(), 0);
    // Number 31 is the script bank, which SoundLoadBank installs; the async route refuses it.
    EXPECT_EQ(banks().LoadAsyncSoundBank(31, one.data(), u32(one.size()), OneShotMalloc), -1);
    // A damaged bank answers the library's refusal, which the level loader turns into a failed load.
    std::vector<u8> bad = tools::soundbank::hostile_banks()[5].bytes;
    EXPECT_EQ(LoadOneShotSoundMem(3, reinterpret_cast<char*>(bad.data()), u32(bad.size())), SND_ERR_REFUSED);
    EXPECT_EQ(heldBanks(), 0);
}

TEST_F(SoundBanks, ASoundsBankHandleSkipsBanksNotLoaded) {
    std::vector<u8> image = tools::soundbank::sample_bank("five");
    const int five = banks().LoadAsyncSoundBank(5, image.data(), u32(image.size()), OneShotMalloc);
    ASSERT_GE(five, 0);
    SoundEntryBank entry;
    entry.m_bankMask = 1u << 0 | 1u << 4; // banks 1 and 5
    // Bank 1 is in the mask but not loaded, so it is passed over and counted once, and the handle
    // of bank 5 is returned. A mask naming only the absent bank 2 gives no handle at all.
    EXPECT_EQ(banks().GetBankHandle(entry), five);
    EXPECT_EQ(entry.m_skippedBanks, 1);
    entry.m_bankMask = 1u << 1;
    EXPECT_EQ(banks().GetBankHandle(entry), BANKMAN_NOHANDLE);
}

TEST_F(SoundBanks, ARunningLoadHidesLoadBanksButNotTheScriptBank) {
    std::vector<u8> script = tools::soundbank::sample_bank("script"),
                    five = tools::soundbank::sample_bank("five");
    const int s = SoundLoadBank(script.data(), u32(script.size()));
    const int l = banks().LoadAsyncSoundBank(5, five.data(), u32(five.size()), OneShotMalloc);
    ASSERT_GE(s, 0);
    ASSERT_GE(l, 0);
    banks().m_loading = true; // a one-shot load in flight
    SoundEntryBank loadOnly, both;
    loadOnly.m_bankMask = 1u << 4;
    // Bit n stands for bank n + 1, so bit 4 is bank 5 and bit 30 is the script bank 31.
    both.m_bankMask = 1u << 4 | 1u << 30;
    EXPECT_EQ(banks().GetBankHandle(loadOnly), BANKMAN_NOHANDLE);
    // The same mask has two answers: while the flag is set bank 5 is skipped and the script bank
    // is used; once it is cleared bank 5, the lower number, wins.
    EXPECT_EQ(banks().GetBankHandle(both), s);
    banks().m_loading = false;
    EXPECT_EQ(banks().GetBankHandle(both), l);
    // This overload takes a path with a null buffer of size 0, and the missing memory is reported
    // as an error code.
    EXPECT_EQ(banks().LoadAsyncSoundBank(6, "x.abk", nullptr, 0, OneShotMalloc), SND_ERR_NOMEMORY);
    // The level's end: every bank goes.
    g_SoundMan.RemoveSoundBanks();
    EXPECT_EQ(heldBanks(), 0);
    EXPECT_EQ(banks().m_count, 0);
    EXPECT_NE(bankmanReports().find("sound: bank 31 removed"), std::string::npos);
    EXPECT_NE(bankmanReports().find("sound: bank 5 removed"), std::string::npos);
}

} // namespace
