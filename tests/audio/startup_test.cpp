// Options, start-up and shut-down, the Snd::System layer, the lock, the client lists and the
// per-frame glue.

#include "audio_fixture.h"

#include "lib/system/real.h"
#include "lib/system/synctask.h"
#include "lib/system/timer_private.h"
#include "tests/support/console_test.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST_F(AudioTest, FirstOptionsReadFillsCapabilitiesAndDefaults) {
    SNDSYSOPTS opts;
    // The struct starts out full of 0xa5 bytes, so a field that the read leaves unwritten shows up
    // as garbage and cannot pass as a zero.
    std::memset(&opts, 0xa5, sizeof opts);
    EXPECT_EQ(SNDSYS_getopts(&opts), 0);
    EXPECT_EQ(opts.caps.maxspeakers, 4);
    EXPECT_EQ(opts.caps.numhwvoices, 48);
    EXPECT_EQ(opts.caps.numpktchannels, 8);
    ASSERT_EQ(opts.caps.numrendermodes, 2);
    EXPECT_EQ(opts.caps.rendermodes[0], 0x220);
    EXPECT_EQ(opts.caps.rendermodes[1], 0x024);
    EXPECT_EQ(opts.settings.maxbanks, 16);
    EXPECT_EQ(opts.settings.eqpriosteal, 1);
    EXPECT_EQ(opts.settings.timerperiod, -1.0f);
    EXPECT_EQ(opts.settings.numswvoices, 8);
    EXPECT_EQ(opts.settings.numdspvoices, 48);
    EXPECT_EQ(opts.settings.numspeakers, 2);
    // This compares raw bytes, so the applied settings must be a copy of the whole block, not only
    // of the fields checked above.
    EXPECT_EQ(std::memcmp(&sndgs.applied, &opts.settings, sizeof opts.settings), 0);

    // Later reads do not ask the platform again nor reset what was set.
    Snd::System::SetMaxBanks(8);
    SNDSYS_getopts(&opts);
    EXPECT_EQ(opts.settings.maxbanks, 8);
}

TEST_F(AudioTest, SettersRefuseOtherDevicesAndPlatformsFeatures) {
    // The device picks the counter: DEVICE_MAIN sets the software voices and DEVICE_AUDIO the DSP
    // voices. With 12 and 40 accepted and the third call refused, the total below is 52.
    EXPECT_EQ(Snd::System::SetVoices(Snd::DEVICE_MAIN, 12), 0);
    EXPECT_EQ(Snd::System::SetVoices(Snd::DEVICE_AUDIO, 40), 0);
    EXPECT_EQ(Snd::System::SetVoices(static_cast<Snd::Device>(1), 3), SND_ERR_UNSUPPORTED);
    EXPECT_EQ(sndgs.opts.settings.numswvoices, 12);
    EXPECT_EQ(sndgs.opts.settings.numdspvoices, 40);
    EXPECT_EQ(sndgs.numvoices, 52); // applied before start-up

    // Clamped by the platform.
    Snd::System::SetVoices(Snd::DEVICE_MAIN, 200);
    EXPECT_EQ(sndgs.opts.settings.numswvoices, 32);

    u8 aram[64];
    EXPECT_EQ(Snd::Memory::SetHeap(Snd::DEVICE_AUDIO, aram, 64), 0);
    EXPECT_EQ(sndgs.opts.settings.aramsize, 64);
    EXPECT_EQ(Snd::Memory::SetHeap(static_cast<Snd::Device>(3), aram, 64), SND_ERR_UNSUPPORTED);
    // Only the audio device's heap was accepted. It is recorded in the settings and must not end
    // up in the Snd layer's main heap pointer.
    EXPECT_EQ(Snd::pheap, nullptr);
    EXPECT_EQ(Snd::Memory::SetHeapFastRam(aram, 64), SND_ERR_UNSUPPORTED);
    EXPECT_EQ(Snd::System::SetSndLoadsIopModules(false), SND_ERR_UNSUPPORTED);
}

TEST_F(AudioTest, StereoNeedsMoreThanOneOutputChannel) {
    sndplatform_host::set_max_speakers(1);
    bool capable = true;
    EXPECT_EQ(Snd::System::CapOutputMode(Snd::OUTPUT_STEREO, &capable), 0);
    EXPECT_FALSE(capable);
    // Surround is accepted even with a single output channel; the channel count restricts stereo
    // alone. The refused stereo request that follows must leave surround selected.
    EXPECT_EQ(Snd::System::SetOutputMode(Snd::OUTPUT_SURROUND), 0);
    EXPECT_EQ(Snd::System::SetOutputMode(Snd::OUTPUT_STEREO), SND_ERR_UNSUPPORTED);
    EXPECT_EQ(Snd::outputmode, Snd::OUTPUT_SURROUND);
    EXPECT_EQ(Snd::System::SetOutputMode(static_cast<Snd::OutputMode>(2)), SND_ERR_UNSUPPORTED);

    // The reset also lifts the limit of one speaker, which is why the stereo request refused above
    // succeeds now.
    SNDSYSI_hostreset();
    EXPECT_EQ(Snd::System::SetOutputMode(Snd::OUTPUT_STEREO), 0);
    EXPECT_EQ(Snd::outputmode, Snd::OUTPUT_STEREO);
}

TEST_F(AudioTest, InitMapsTheOutputModeToSpeakers) {
    const struct {
        Snd::OutputMode mode;
        int speakers;
    } rows[] = {{Snd::OUTPUT_MONO, 1}, {Snd::OUTPUT_STEREO, 2}, {Snd::OUTPUT_SURROUND, 4}};
    for (const auto& row : rows) {
        // Each mode needs a reset first: once the library is started, a further init changes
        // nothing, and the later rows would still see the first row's speaker count.
        SNDSYSI_hostreset();
        start(row.mode);
        EXPECT_EQ(sndgs.opts.settings.numspeakers, row.speakers) << row.mode;
        // Started through the fixture, the library has 12 software voices, not the 8 of a first
        // options read. With the 48 DSP voices that makes 60.
        EXPECT_EQ(sndgs.numvoices, 12 + 48);
        EXPECT_EQ(sndgs.mastervol, 127);
    }
}

TEST_F(AudioTest, SecondInitLeavesEverythingAlone) {
    start();
    CHANPUB* table = sndgs.chanpub;
    int h = -1;
    play(50, &h);
    // The transfer count and the zero block are noted before the second init. A driver that
    // started again would post new transfers, even if the tables came out looking the same.
    const u64 transfers = platform::arq_counts().posted;
    const u32 zeroBlock = snddrv.zeroblock;
    EXPECT_EQ(SNDSYSI_init(s_heap, kHeapSize), 0);
    EXPECT_EQ(sndgs.chanpub, table);
    // The low byte of a handle is its slot number. The lookup returns that slot only while the
    // handle is still valid, so this shows that the playing voice outlived the second init.
    EXPECT_EQ(SNDVOICEI_get(h), h & 0xff);
    EXPECT_NE(snddrv.chan[h & 0xff].voice, nullptr);
    EXPECT_EQ(platform::arq_counts().posted, transfers) << "the driver did not start again";
    EXPECT_EQ(snddrv.zeroblock, zeroBlock);
}

TEST_F(AudioTest, OptionsNoLongerChangeOnceStarted) {
    start();
    // Had these calls taken effect, there would be 3 banks and 2 + 48 = 50 voices. The values from
    // start-up stay instead.
    Snd::System::SetMaxBanks(3);
    Snd::System::SetVoices(Snd::DEVICE_MAIN, 2);
    EXPECT_EQ(sndgs.opts.settings.maxbanks, 16);
    EXPECT_EQ(sndgs.opts.settings.numswvoices, 12);
    EXPECT_EQ(sndgs.numvoices, 60);
}

TEST_F(AudioTest, ChannelAzimuthRows) {
    start(Snd::OUTPUT_STEREO);
    // Row n fills at most n + 1 entries and leaves the rest 0; the last two rows are alike. The
    // table is compared as raw memory, so this array must keep the element type and the 6 by 6
    // shape of the library's own.
    const s16 expected[6][6] = {
        {0, 0, 0, 0, 0, 0},
        {-16384, 16384, 0, 0, 0, 0},
        {-16384, 16384, -32768, 0, 0, 0},
        {-8192, 8192, -24576, 24576, 0, 0},
        {-8192, 0, 8192, -24576, 24576, 0},
        {-8192, 0, 8192, -24576, 24576, 0},
    };
    EXPECT_EQ(std::memcmp(sndgs.chanazimuth, expected, sizeof expected), 0);

    // The output mode changes the two-entry row: surround halves its angles from 16384 to 8192 on
    // either side. The table is filled at start-up, hence the reset and the new start.
    SNDSYSI_hostreset();
    start(Snd::OUTPUT_SURROUND);
    EXPECT_EQ(sndgs.chanazimuth[1][0], -8192);
    EXPECT_EQ(sndgs.chanazimuth[1][1], 8192);
}

TEST_F(AudioTest, PlatformFailureIsUnwound) {
    // The platform's start-up is made to fail with -6, a code that SNDSYSI_init must hand back
    // unchanged. No driver thread may be left behind, and a restore must find nothing to shut
    // down.
    sndplatform_host::set_init_result(-6);
    Snd::Memory::SetHeap(Snd::DEVICE_MAIN, s_heap, kHeapSize);
    EXPECT_EQ(SNDSYSI_init(s_heap, kHeapSize), -6);
    EXPECT_FALSE(SNDSYS_inited());
    EXPECT_FALSE(snddrv.threadcreated);
    EXPECT_EQ(SNDSYS_restore(), SND_ERR_NOTINITED);

    // Init hides the failure; a later start-up succeeds.
    EXPECT_EQ(Snd::System::Init(0), 0);
    EXPECT_FALSE(SNDSYS_inited());
    sndplatform_host::set_init_result(0);
    EXPECT_EQ(SNDSYSI_init(s_heap, kHeapSize), 0);
    EXPECT_TRUE(SNDSYS_inited());
}

TEST_F(AudioTest, HeapTooSmallForTheVoiceTableIsRefused) {
    // Shared among 48 voices or more, 1024 bytes leave at most 21 for each, less than the ramp and
    // envelope state of one table entry needs.
    alignas(16) static u8 small[1024];
    EXPECT_EQ(SNDSYSI_init(small, sizeof small), SND_ERR_NOMEMORY);
    EXPECT_FALSE(SNDSYS_inited());
    EXPECT_EQ(SNDSYSI_init(nullptr, 0), SND_ERR_NOMEMORY);
    EXPECT_FALSE(snddrv.threadcreated) << "the driver was not started";
}

TEST_F(AudioTest, RestoreBeforeStartAndAfter) {
    EXPECT_EQ(SNDSYS_restore(), SND_ERR_NOTINITED);
    EXPECT_FALSE(snddrv.threadcreated);

    start();
    int h = -1;
    const int s = play(50, &h);
    sndgs.fxbus[0].masterlevel = 100;
    // The hooks are plain function pointers, so their lambdas cannot capture and the results go
    // into statics. The count is set to 0 by assignment as well, because a static's initialiser
    // runs only once however often the test is repeated.
    static int hookCalls = 0;
    static int hookArg = 0;
    hookCalls = 0;
    // Entry 2 is used while entry 0 is empty, so the shutdown has to pass over empty hooks and not
    // stop at the first one.
    sndgs.restorehooks[2] = [] { hookCalls++; };
    sndgs.restorehookarg = [](int v) { hookArg = v; };
    // The voice table (60 x sizeof(CHANPUB)), the bank table and the speaker table made the peak.
    const int expected = SNDMEM_gethighwater();
    // The peak is read before the shutdown, whose return value it must equal. It has to be above
    // 0, or a restore that just returned 0 would pass too.
    EXPECT_GT(expected, 0);
    EXPECT_EQ(SNDSYS_restore(), expected);
    EXPECT_FALSE(SNDSYS_inited());
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(hookArg, -1);
    EXPECT_EQ(sndgs.fxbus[0].masterlevel, 0) << "effects buses reset";
    EXPECT_EQ(snddrv.chan[s].voice, nullptr) << "the voice was stopped";
    EXPECT_TRUE(OSIsThreadTerminated(&snddrv.thread)) << "the driver thread ended";
    EXPECT_EQ(SNDVOICEI_get(h), SND_ERR_BADHANDLE);
    EXPECT_EQ(SNDSYS_restore(), SND_ERR_NOTINITED);

    // The Snd layer forgets the heap.
    start();
    // Unlike SNDSYS_restore, which returns the memory peak, this call returns 0.
    EXPECT_EQ(Snd::System::Restore(), 0);
    EXPECT_EQ(Snd::pheap, nullptr);
}

// --- lock ---------------------------------------------------------------------------------------

TEST_F(AudioTest, LockExcludesAnotherThreadBeforeStartUp) {
    std::vector<std::string> order;
    // The lock is taken before the other thread is created. That thread runs at once, and with the
    // lock free it would record "other" first.
    SNDSYS_entercritical();
    console_test::TestThread other(8, [&] {
        SNDSYS_entercritical();
        order.push_back("other");
        SNDSYS_leavecritical();
    });
    order.push_back("main"); // the higher-priority thread ran and blocked on the lock
    SNDSYS_leavecritical();
    other.join();
    EXPECT_EQ(order, (std::vector<std::string>{"main", "other"}));
    EXPECT_EQ(sndgs.critdepth, 0);
}

TEST_F(AudioTest, ReplacedLockFunctions) {
    static int locks = 0, unlocks = 0;
    locks = unlocks = 0;
    Snd::gMutexLockFn = [] { locks++; };
    Snd::gMutexUnlockFn = [] { unlocks++; };
    // Nested entries each call the replaced function, so two entries give two lock calls. The
    // depth is counted by the library itself, whichever functions are installed.
    SNDSYS_entercritical();
    SNDSYS_entercritical();
    EXPECT_EQ(sndgs.critdepth, 2);
    SNDSYS_leavecritical();
    SNDSYS_leavecritical();
    EXPECT_EQ(locks, 2);
    EXPECT_EQ(unlocks, 2);
    EXPECT_EQ(sndgs.critdepth, 0);
}

// --- clients ------------------------------------------------------------------------------------

std::string g_trace;
// Each letter makes a separate function with its own address. Removal finds a client by its
// address, and the letters in the trace show who ran and in which order.
template <char C> void client() {
    g_trace += C;
}
template <char C> void userClient(SNDUSERDATACBINFO*) {
    g_trace += C;
}

TEST_F(AudioTest, ClientListsRunInOrderAndCloseGaps) {
    g_trace.clear();
    // An ignored client still gets 0 back, so the return value does not tell whether it was added.
    // The counts after start-up and the missing 'x' do.
    EXPECT_EQ(SNDSYS_add100hzclient(client<'x'>), 0); // before start-up: ignored
    EXPECT_EQ(SNDSYS_adduserdataclient(userClient<'x'>), 0);
    EXPECT_EQ(iSNDserveraddclient(client<'a'>), 0); // server clients need no start-up
    start();
    EXPECT_EQ(sndgs.num100hzclients, 0);
    EXPECT_EQ(sndgs.numuserdataclients, 0);
    EXPECT_EQ(sndgs.numserverclients, 0); // start-up empties the lists

    iSNDserveraddclient(client<'a'>);
    iSNDserveraddclient(client<'b'>);
    iSNDserveraddclient(client<'c'>);
    iSNDserverremoveclient(client<'b'>);
    iSNDserverremoveclient(client<'z'>); // absent: nothing changes
    SNDSYS_service();
    EXPECT_EQ(g_trace, "ac");

    g_trace.clear();
    SNDSYS_add100hzclient(client<'1'>);
    SNDSYS_add100hzclient(client<'2'>);
    SNDSYS_add100hzclient(client<'3'>);
    // Here the first entry goes, where the server list lost a middle one. The other two must move
    // down and keep their order, giving "23".
    SNDSYS_remove100hzclient(client<'1'>);
    SNDSYS_remove100hzclient(client<'9'>);
    SNDSYSI_100hzserver();
    EXPECT_EQ(g_trace, "23");
    EXPECT_EQ(sndgs.tick100hz, 1u);

    SNDSYS_adduserdataclient(userClient<'u'>);
    SNDSYS_adduserdataclient(userClient<'v'>);
    SNDSYS_removeuserdataclient(userClient<'u'>);
    EXPECT_EQ(sndgs.numuserdataclients, 1);
    // These clients are not run here. The table itself shows that 'v' moved down into the entry
    // that 'u' left.
    EXPECT_EQ(sndgs.userdataclients[0], &userClient<'v'>);
}

TEST_F(AudioTest, FullClientTablesRefuseMore) {
    start();
    // An empty sink swallows what is reported while the tables overflow. It is cleared again
    // below, so that later tests do not lose their reports.
    platform::set_report_sink([](const char*) {});
    // The same function is added over and over: duplicates are not merged, and each takes an entry
    // of its own.
    for (int i = 0; i < SND_MAX100HZCLIENTS; i++)
        EXPECT_EQ(SNDSYS_add100hzclient(client<'h'>), 0);
    EXPECT_EQ(SNDSYS_add100hzclient(client<'h'>), SND_ERR_FULL);
    EXPECT_EQ(sndgs.num100hzclients, SND_MAX100HZCLIENTS);
    for (int i = 0; i < SND_MAXSERVERCLIENTS; i++)
        EXPECT_EQ(iSNDserveraddclient(client<'s'>), 0);
    EXPECT_EQ(iSNDserveraddclient(client<'s'>), SND_ERR_FULL);
    EXPECT_EQ(sndgs.numserverclients, SND_MAXSERVERCLIENTS);
    for (int i = 0; i < SND_MAXUSERDATACLIENTS; i++)
        EXPECT_EQ(SNDSYS_adduserdataclient(userClient<'u'>), 0);
    EXPECT_EQ(SNDSYS_adduserdataclient(userClient<'u'>), SND_ERR_FULL);
    EXPECT_EQ(sndgs.numuserdataclients, SND_MAXUSERDATACLIENTS);
    platform::set_report_sink(nullptr);
    // The neighbours of the tables are untouched.
    EXPECT_EQ(sndgs.timerclients, nullptr);
    EXPECT_EQ(sndgs.restorehooks[0], nullptr);
}

TEST_F(AudioTest, TimerClientsRunWhenTheTickChanges) {
    start();
    static int calls = 0;
    calls = 0;
    // The list is linked through the clients' own first member, so the second node must exist
    // before the first can point to it. The different weights, 10 and 1, tell in the sum which of
    // them ran.
    SNDTIMERCLIENT second{nullptr, 0, [](void* u) { calls += *static_cast<int*>(u); }, nullptr};
    int ten = 10, one = 1;
    second.userdata = &ten;
    SNDTIMERCLIENT first{&second, 0, [](void* u) { calls += *static_cast<int*>(u); }, &one};
    sndgs.timerclients = &first;
    SNDSYSI_variabletimerservice();
    EXPECT_EQ(calls, 0);
    // A jump from 0 to 3 counts as one change, not three: each client runs once, for 10 + 1 = 11.
    // The second service call finds the tick unchanged and adds nothing; otherwise the sum would
    // be 22.
    sndgs.timertick = 3;
    SNDSYSI_variabletimerservice();
    SNDSYSI_variabletimerservice();
    EXPECT_EQ(calls, 11);
}

TEST_F(AudioTest, ProfileFigures) {
    EXPECT_EQ(SNDPROFILE_outputlatency(), 0);
    EXPECT_EQ(SNDPROFILE_iopcpu(), 0.0f);
    start();
    EXPECT_EQ(SNDPROFILE_outputlatency(), SND_ERR_NOTSUPPORTED);
}

// --- host glue ----------------------------------------------------------------------------------

TEST_F(AudioTest, VectorToRealRegistersTheTaskOnceAndTheExitEveryTime) {
    SYNCTASK_init();
    EXPECT_EQ(Snd::System::VectorToReal(), 0);
    EXPECT_EQ(sndgs.opts.settings.abortmsg, &SNDREAL_abortmsg);
    start();
    static int services = 0;
    services = 0;
    // The counting client is added after the start, because start-up empties the server list.
    iSNDserveraddclient([] { services++; });

    // The tick count is moved on before each run, so that the registered task is due; its one
    // service call then reaches the counting client.
    systimer::libticks = systimer::libticks + 1;
    SYNCTASK_run(0);
    EXPECT_EQ(services, 1);

    // A second call does not add the task again (deleted here to see it), but the exit function is
    // registered again.
    SYNCTASK_del(SNDREAL_systemtask);
    // The exit function from the first call is taken out, so the shutdown checked at the end can
    // only come from the second registration.
    REAL_removeexit(SNDREAL_exithandler);
    SNDSYS_vectortoreal();
    systimer::libticks = systimer::libticks + 1;
    SYNCTASK_run(0);
    EXPECT_EQ(services, 1);

    // The exit functions shut the library down.
    REAL_restore();
    EXPECT_FALSE(SNDSYS_inited());
    EXPECT_EQ(Snd::pheap, nullptr);
}

} // namespace
