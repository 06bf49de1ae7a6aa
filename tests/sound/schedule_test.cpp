// The sound schedule: delays and the effects pause, start and end notifications per handle,
// entries following emitters, the full list, stream fades, and the busses.

#include "sound_fixture.h"

#include "lib/audio/sndstrm.h"
#include "tools/big/big_writer.h"

#include <cstring>

namespace {

using tools::ubr::sound_row;

// An emitter whose object can go away.
class TestEmitter : public SoundEmitter {
public:
    // Keeps the address of the caller's flag, not its value. Clones share that address, so
    // clearing the flag once reaches every copy, and the flag must outlive them all.
    explicit TestEmitter(bool* alive) : m_alive(alive) {}
    // A null result says that the object is gone; otherwise the emitter's own address stands for
    // the object.
    const void* GetObjRef() const override { return *m_alive ? this : nullptr; }
    int GetType() const override { return 0; }
    int GetAzimuth() const override { return 0x4000; }
    float GetDistance() const override { return 3.0f; }
    // The copy is built in storage the caller provides, with no heap allocation. The static_assert
    // stops the build if a new member makes the class too large for it.
    SoundEmitter* Clone(void* storage) const override {
        static_assert(sizeof(TestEmitter) <= SOUND_EMITTER_STORAGE);
        return new (storage) TestEmitter(*this);
    }

private:
    bool* m_alive;
};

struct Notes {
    int started = 0;
    int ended = 0;
};
Notes g_notes;
// The callback is a plain function without a context, so it counts in the global g_notes, which a
// test has to reset first.
void noteEvent(SoundEntry*, int code) {
    if (code == SOUND_CB_STARTED) g_notes.started++;
    if (code == SOUND_CB_ENDED) g_notes.ended++;
}

class SoundScheduleTest : public SoundTableTest {
protected:
    SoundSchedule& schedule() { return man().m_schedule; }
    // A pool of `n` entries of the one-shot patch.
    void pool(SoundEntryPool& p, int n, float delay = 0.0f) {
        // Each call loads the table afresh, so a test may fill a second pool later on.
        load(table({sound_row(1, kScriptBank, 0)}));
        for (int i = 0; i < n; i++) {
            SoundEntryBank e;
            ASSERT_EQ(man().GetSound(e, 1), 1);
            e.m_delay = delay;
            p.Add(e);
        }
    }
};

TEST_F(SoundScheduleTest, ADelayCountsDownUnlessEffectsArePaused) {
    for (bool paused : {false, true}) {
        SoundEntryPool p;
        pool(p, 1, 30.0f);
        const int handle = schedule().AddSounds(p);
        ASSERT_GE(handle, SoundSchedule::FIRST_HANDLE);
        man().m_sfxPaused = paused;
        int startedAt = -1;
        // A voice of 0 or more means that the sound plays. Thirty updates of 1.0 bring the delay
        // to 0 and the 31st starts it. While effects are paused the delay stands still, so all 40
        // updates pass and startedAt stays -1.
        for (int frame = 1; frame <= 40 && startedAt < 0; frame++) {
            schedule().Update(1.0f);
            if ((*schedule().m_scheduled.begin())->m_voice >= 0) startedAt = frame;
        }
        EXPECT_EQ(startedAt, paused ? -1 : 31) << "it starts on the frame after the delay reaches 0";
        // The flag belongs to the manager, not to the entry, so it is cleared before the next
        // sound.
        man().m_sfxPaused = 0;
        schedule().RemoveSound(handle);
        EXPECT_TRUE(schedule().m_scheduled.empty());
    }
}

TEST_F(SoundScheduleTest, OneStartAndOneEndNotificationPerHandle) {
    SoundEntryPool p;
    pool(p, 2);
    for (int i = 0; i < 2; i++) {
        // Both entries carry the callback and the full mask, so a count of 1 shows that the
        // notification belongs to the handle and not to each entry.
        p[i].m_notify = noteEvent;
        p[i].m_notifyMask = SOUND_CB_STARTED | SOUND_CB_ENDED;
    }
    g_notes = {};
    const int handle = schedule().AddSounds(p);
    schedule().Update(1.0f);
    EXPECT_EQ(g_notes.started, 1);
    // The first ends a frame before the second.
    auto it = schedule().m_scheduled.begin();
    (*it)->m_finished = true;
    schedule().Update(1.0f);
    // The second entry still plays under the same handle, so the handle has not ended yet.
    EXPECT_EQ(g_notes.ended, 0);
    schedule().RemoveSound(handle); // removal by handle stops without a notification
    SoundEntryPool q;
    pool(q, 2);
    for (int i = 0; i < 2; i++) {
        q[i].m_notify = noteEvent;
        q[i].m_notifyMask = SOUND_CB_ENDED;
    }
    schedule().AddSounds(q);
    schedule().Update(1.0f);
    for (SoundEntry* e : schedule().m_scheduled)
        e->m_finished = true; // both in the same frame
    schedule().Update(1.0f);
    // The count was not reset after the first handle, so 1 also shows that removing that handle
    // sent nothing.
    EXPECT_EQ(g_notes.ended, 1);
}

TEST_F(SoundScheduleTest, ALoopingEntryEndsWithItsEmittersObject) {
    bool alive = true;
    TestEmitter emitter(&alive);
    // Alias 1 loops and alias 2 plays once; otherwise both are tracked on the same emitter, so
    // looping alone makes the difference below.
    load(table({sound_row(1, kScriptBank, 1, 100, 100, true), sound_row(2, kScriptBank, 0)}));
    SoundEntryPool p;
    for (u32 alias : {1u, 2u}) {
        SoundEntryBank e;
        man().GetSound(e, alias);
        e.m_tracked = 1;
        e.SetEmitter(&emitter);
        p.Add(e);
    }
    schedule().AddSounds(p);
    schedule().Update(1.0f);
    ASSERT_EQ(schedule().m_scheduled.size(), 2);
    // The update has copied the emitter's direction into the entry.
    EXPECT_EQ((*schedule().m_scheduled.begin())->m_azimuth, 0x4000);
    alive = false;
    schedule().Update(1.0f);
    ASSERT_EQ(schedule().m_scheduled.size(), 1) << "the loop goes, the one-shot plays out";
    EXPECT_FALSE((*schedule().m_scheduled.begin())->m_looping);
}

TEST_F(SoundScheduleTest, TheHundredAndFiftyFirstBankEntryIsRefused) {
    SoundEntryPool p;
    pool(p, 10, 1000.0f); // delayed: nothing plays
    // Fifteen pools of ten fill the list to exactly 150. The long delay keeps every entry waiting,
    // so none ends and frees a place.
    for (int i = 0; i < 15; i++)
        ASSERT_GT(schedule().AddSounds(p), 0);
    EXPECT_EQ(schedule().m_bankEntries.size(), 150);
    // The two ways in refuse differently: a single Add answers -4, while AddSounds returns 0,
    // which is not a valid handle.
    EXPECT_EQ(schedule().Add(&p[0]), -4);
    EXPECT_EQ(schedule().AddSounds(p), 0);
    EXPECT_EQ(schedule().m_bankEntries.size(), 150) << "earlier entries stay";
}

TEST_F(SoundScheduleTest, AFadeWithStopEndsAStreamAfterItsFadeOutTime) {
    SoundEntryStream e;
    // The entry is used on its own, without the schedule, so the voice is set by hand to make it
    // count as started.
    e.m_voice = 1; // started
    e.SetFade(1.0f, 0.0f, true);
    int steps = 0;
    // CheckFade answers 0 while the fade runs, so 70 such answers are counted and the next call
    // makes the stop. The limit of 200 keeps a fade that does not end from hanging the test.
    while (e.CheckFade() == 0 && steps < 200)
        steps++;
    EXPECT_EQ(steps, 70) << "70 steps of the fade, then the stop";
    EXPECT_TRUE(e.m_finished);
    EXPECT_FLOAT_EQ(e.m_volume, 0.0f);
    // A target of -1 lies outside the volume range and is what remains once no fade is running.
    EXPECT_EQ(e.m_fadeTarget, -1.0f);
}

TEST_F(SoundScheduleTest, StreamEntriesNeedAnIdleChannelAndAFileInsideTheArchiveHeader) {
    alignas(32) static u8 buffer[0x28000];
    ASSERT_EQ(man().InitStreams(buffer, sizeof buffer, 2), 0);
    // An archive whose directory runs past the 1024 bytes kept: file 60's entry lies beyond them.
    std::vector<tools::big::Entry> files;
    // The names of the sixty files before number 60 alone take 10 * 24 + 50 * 25 = 1490 bytes,
    // more than the part of the directory that is kept.
    for (int i = 0; i < 80; i++)
        files.push_back({"stream_file_number_" + std::to_string(i) + ".str", std::vector<u8>(16, u8(i))});
    const std::vector<u8> archive = tools::big::write(files);
    // The contents make up 16 * 80 bytes, so anything above 1024 more proves that the directory is
    // longer than the kept header.
    ASSERT_GT(archive.size(), 1024u + 16 * 80);
    alignas(32) static u8 header[cSoundMan::ARCHIVE_HEADER_BYTES];
    std::memcpy(header, archive.data(), sizeof header);
    man().m_archiveHeader = header;
    std::snprintf(man().m_archivePath, sizeof man().m_archivePath, "%s", "none.ast");
    SoundEntryStream far;
    far.m_patch = 60;
    EXPECT_EQ(far.Play(), -1) << "not found: the lookup stops at the header kept";
    // The channel was already chosen, so the -1 comes from the file lookup and not from a lack of
    // channels.
    EXPECT_GE(far.m_channel, 0) << "a channel was free";

    // Both channels busy: the start fails with the message.
    for (int i = 0; i < 2; i++)
        ASSERT_GT(SNDSTRM_queuerequestid(man().m_streams[i].handle, 0, 1 + i), 0);
    reports().clear();
    SoundEntryStream busy;
    EXPECT_EQ(busy.Play(), -1);
    EXPECT_NE(reports().find("SOUND ERROR!!! CAN'T ALLOCATE STREAM!\n"), std::string::npos);
    // The header pointer and the streams belong to the shared manager, so they are withdrawn
    // before another test runs.
    man().m_archiveHeader = nullptr;
    man().ShutdownStreams();
}

// A bus table of one bus (id 0x77) with one event: `ticks` ticks to `percent`.
std::vector<u8> bussTable(u32 id, int ticks, int percent) {
    tools::ubr::Table t;
    t.columns = {{tools::ubr::kBussId, 6},          {tools::ubr::kBussSlot, 0},
                 {tools::ubr::kBussDurationLow, 2}, {tools::ubr::kBussDurationHigh, 2},
                 {tools::ubr::kBussLevelLow, 0},    {tools::ubr::kBussLevelHigh, 0}};
    // Low and high are the same in both pairs, so a draw between them has only one possible
    // result.
    t.rows = {{id, 0, ticks, ticks, percent, percent}};
    return t.bytes();
}

TEST_F(SoundScheduleTest, ABusRampsItsEntriesAndKeepsItsLevelForLaterOnes) {
    SoundEntryPool p;
    pool(p, 1, 1000.0f);
    const std::vector<u8> busses = bussTable(0x77, 60, 50);
    man().LoadLevelBus(reinterpret_cast<const UberFileHeader*>(busses.data()), u32(busses.size()));
    p[0].m_busses[0] = 0x77;
    schedule().AddSounds(p);
    SoundEntry* e = *schedule().m_scheduled.begin();
    // The long delay kept the entry waiting while the bus was set up; now it starts with the next
    // update.
    e->m_delay = 0.0f;
    schedule().ActivateBuss(0x77);
    // One update more than the 60 ticks of the ramp, so the event has reached its 50 percent.
    for (int i = 0; i < 61; i++)
        schedule().Update(1.0f);
    EXPECT_NEAR(e->m_volume, 0.5f, 0.01f);
    for (int i = 0; i < 5; i++)
        schedule().Update(1.0f);
    EXPECT_NEAR(e->m_volume, 0.5f, 0.01f) << "it stays at the level";
    // A sound starting afterwards starts at the level; activating the bus that just ended is ignored.
    SoundEntryPool q;
    SoundEntryBank later;
    man().GetSound(later, 1);
    later.m_delay = 1000.0f;
    later.m_busses[0] = 0x77;
    q.Add(later);
    schedule().AddSounds(q);
    // No update has run since this entry was added, so it got the bus level on being scheduled.
    // The new entry is the last in the list, hence the step back from end().
    EXPECT_NEAR((*--schedule().m_scheduled.end())->m_volume, 0.5f, 0.01f);
    schedule().ActivateBuss(0x77);
    EXPECT_EQ(schedule().m_busses.FindBuss(0x77)->m_active, 0);
}

TEST_F(SoundScheduleTest, BusLimitsAndZeroDurations) {
    cSoundBussMan& m = schedule().m_busses;
    m.Init();
    // A zero-duration event reaches its level without dividing by zero.
    const std::vector<u8> zero = bussTable(1, 0, 40);
    const u8* z = zero.data();
    // The table starts with a 32-byte header, followed by 12 bytes for each of the 6 columns; the
    // rows therefore begin at 32 + 72 = 104.
    m.AddBuss(1, z + 32 + 12 * 6, z + 32, 6);
    SoundEntryBank e;
    e.m_busses[0] = 1;
    m.ActivateBuss(1);
    for (int i = 0; i < 3; i++) {
        m.Update(1.0f);
        m.ApplyActiveBusses(e);
    }
    EXPECT_NEAR(e.m_volume, 0.4f, 1e-5f);
    // Four activations: the oldest is deactivated and keeps its current event's level.
    for (u32 id = 10; id < 14; id++) {
        const std::vector<u8> t = bussTable(id, 100, 20 + int(id));
        // The bytes of t are gone at the end of each pass, so the manager has to take what it
        // needs during this call.
        m.AddBuss(id, t.data() + 32 + 12 * 6, t.data() + 32, 6);
    }
    for (u32 id = 10; id < 14; id++)
        m.ActivateBuss(id);
    EXPECT_EQ(m.FindBuss(10)->m_active, 0);
    // Bus 10 was given 20 + 10 = 30 percent. No update ran after its activation, so the level kept
    // is the event's target and not how far the ramp had come.
    EXPECT_NEAR(m.FindBuss(10)->m_finalLevel, 0.30f, 1e-5f);
    EXPECT_EQ(m.m_activeCount, 3);
    // The 33rd bus is dropped with the messages.
    reports().clear();
    // Five busses exist already, 1 and 10 to 13. Ids 100 to 126 fill the list to 32, and 127 to
    // 129 are dropped.
    for (u32 id = 100; id < 130; id++) {
        const std::vector<u8> t = bussTable(id, 10, 10);
        m.AddBuss(id, t.data() + 32 + 12 * 6, t.data() + 32, 6);
    }
    EXPECT_EQ(m.m_count, 32);
    EXPECT_NE(reports().find("The Buss Schedule queue is full!"), std::string::npos);
    EXPECT_NE(reports().find("the manager size is currently set to 32"), std::string::npos);
}

TEST_F(SoundScheduleTest, BusLevelsDrawnFromARangeTakeARandomSign) {
    // Kept as the table's programmes expect: about half of the drawn levels are negative.
    int negative = 0;
    // With 400 draws the share of negative levels has a standard deviation of 0.025, so the
    // tolerance of 0.1 below leaves four of them and a chance failure is very unlikely.
    for (int i = 0; i < 400; i++) {
        cSoundBuss b;
        tools::ubr::Table t;
        t.columns = {
            {tools::ubr::kBussId, 6}, {tools::ubr::kBussLevelLow, 0}, {tools::ubr::kBussLevelHigh, 0}};
        t.rows = {{1, 20, 80}};
        const std::vector<u8> bytes = t.bytes();
        // Three columns here, so the rows start 36 bytes after the 32-byte header.
        b.SetSoundBuss(1, bytes.data() + 32 + 36, bytes.data() + 32, 3);
        negative += b.m_events[0].m_level < 0.0f;
        // The sign is random but the size is not free: a draw from 20 to 80 percent is at least
        // 0.2 either way, less a little for rounding.
        EXPECT_GE(std::abs(b.m_events[0].m_level), 0.2f - 1e-5f);
    }
    EXPECT_NEAR(negative / 400.0, 0.5, 0.1);
}

} // namespace
