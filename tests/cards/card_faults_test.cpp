// Card faults: pulls during a write, read or format leave exactly what was written and raise the
// detach callback once; cards removed and inserted; injected results; free-space limits; fixed
// times; the command-line form.
#include "tests/cards/card_fixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

using namespace card_test;

// Works on slot A: make_file leaves a known mounted card, the test arms a fault, and read_back
// checks the file through a fresh open, which needs a mounted card.
class CardFaultTest : public CardTest {
protected:
    // The faults are held by the platform, not by this object, and gtest runs TearDown even after
    // a failed ASSERT, so a leftover limit or fixed time can't reach the next test.
    void TearDown() override {
        platform::card_clear_faults();
        CardTest::TearDown();
    }
    // A mounted new card in slot A with a two-sector file "F" holding `m_old`, written at time 100.
    void make_file() {
        platform::card_fix_time(CARD_SLOT_A, true, 100);
        ASSERT_EQ(mount(), CARD_RESULT_READY);
        ASSERT_EQ(CARDCreate(CARD_SLOT_A, "F", 2 * 8192, &m_fi), CARD_RESULT_READY);
        ASSERT_EQ(CARDWrite(&m_fi, m_old.data(), s32(m_old.size()), 0), CARD_RESULT_READY);
        // Moves the clock on after the write, so a later call that stamps the file would show 200
        // instead of 100.
        platform::card_fix_time(CARD_SLOT_A, true, 200);
    }
    std::vector<u8> read_back() {
        std::vector<u8> back(m_old.size());
        CARDFileInfo fi;
        EXPECT_EQ(CARDOpen(CARD_SLOT_A, "F", &fi), CARD_RESULT_READY);
        EXPECT_EQ(CARDRead(&fi, back.data(), s32(back.size()), 0), CARD_RESULT_READY);
        return back;
    }

    CARDFileInfo m_fi{};
    // The seeds shift every byte by 17: byte 0 is 17 here and 34 in m_new. The two sectors differ
    // as well, byte 8192 being 33, so mixed or swapped sectors show up in a comparison.
    std::vector<u8> m_old = pattern(2 * 8192, 1);
    std::vector<u8> m_new = pattern(2 * 8192, 2);
};

TEST_F(CardFaultTest, PullDuringAWriteLeavesExactlyWhatWasWritten) {
    struct Case {
        platform::CardTear tear;
        // Bytes of m_new expected at the front of the file: none, the first of the two sectors, or
        // both. The write reports NOCARD each time, even when all the data went in.
        size_t newBytes;
    } cases[] = {{platform::CardTear::None, 0}, {platform::CardTear::Torn, 8192}, {platform::CardTear::Whole, 16384}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.tear));
        // Each round needs a blank card, or the create of "F" in make_file would meet the file of
        // the round before. A missing image is fine, as the result is ignored.
        std::remove(path(CARD_SLOT_A).c_str());
        platform::card_insert(CARD_SLOT_A);
        g_detaches = Detaches();
        make_file();
        // Armed after make_file, so the 1 means the next write and not the one that stored m_old.
        platform::card_pull_during(CARD_SLOT_A, platform::CardCall::Write, 1, c.tear);
        EXPECT_EQ(CARDWrite(&m_fi, m_new.data(), s32(m_new.size()), 0), CARD_RESULT_NOCARD);
        // The callback waits until pending interrupts run, so g_detaches is checked only after
        // this.
        run_interrupts();
        EXPECT_EQ(g_detaches.count, 1);
        EXPECT_EQ(g_detaches.chan, CARD_SLOT_A);
        EXPECT_EQ(g_detaches.result, CARD_RESULT_NOCARD);
        EXPECT_EQ(CARDProbeEx(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_NOCARD);
        EXPECT_EQ(CARDFreeBlocks(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_NOCARD);

        platform::card_insert(CARD_SLOT_A);
        ASSERT_EQ(mount(), CARD_RESULT_READY);
        std::vector<u8> expected = m_old;
        std::copy(m_new.begin(), m_new.begin() + c.newBytes, expected.begin());
        EXPECT_EQ(read_back(), expected);
        CARDStat st;
        // The file number from before the pull still finds the file after the new mount. The time
        // stays 100 even for Whole, where all the data was written.
        ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, m_fi.fileNo, &st), CARD_RESULT_READY);
        EXPECT_EQ(st.time, 100u) << "the cut write did not stamp the file";
        run_interrupts();
        EXPECT_EQ(g_detaches.count, 1) << "raised once";
        EXPECT_EQ(CARDUnmount(CARD_SLOT_A), CARD_RESULT_READY);
    }
}

TEST_F(CardFaultTest, PullDuringAReadOrAFormat) {
    make_file();
    // The 2 counts reads from here on: the first one passes and the second one pulls the card.
    platform::card_pull_during(CARD_SLOT_A, platform::CardCall::Read, 2, platform::CardTear::None);
    std::vector<u8> back(16);
    EXPECT_EQ(CARDRead(&m_fi, back.data(), 16, 0), CARD_RESULT_READY);
    EXPECT_EQ(CARDRead(&m_fi, back.data(), 16, 0), CARD_RESULT_NOCARD) << "the second read";
    run_interrupts();
    EXPECT_EQ(g_detaches.count, 1);

    // A format is all or nothing: the old card, or the new one.
    struct Case {
        platform::CardTear tear;
        bool formatted;
    } cases[] = {{platform::CardTear::None, false}, {platform::CardTear::Torn, false}, {platform::CardTear::Whole, true}};
    // The order of the cases matters: "F" is made once, before the loop, and must survive the None
    // and Torn rounds, so the round that really formats comes last.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.tear));
        platform::card_insert(CARD_SLOT_A);
        ASSERT_EQ(mount(), CARD_RESULT_READY);
        platform::card_pull_during(CARD_SLOT_A, platform::CardCall::Format, 1, c.tear);
        // NOCARD doesn't tell whether the format took place; only the open after the new mount
        // does.
        EXPECT_EQ(CARDFormat(CARD_SLOT_A), CARD_RESULT_NOCARD);
        platform::card_insert(CARD_SLOT_A);
        ASSERT_EQ(mount(), CARD_RESULT_READY);
        CARDFileInfo fi;
        EXPECT_EQ(CARDOpen(CARD_SLOT_A, "F", &fi), c.formatted ? CARD_RESULT_NOFILE : CARD_RESULT_READY);
        EXPECT_FALSE(std::filesystem::exists(path(CARD_SLOT_A) + ".new"));
    }
}

TEST_F(CardFaultTest, CardsComeAndGo) {
    make_file();
    platform::card_remove(CARD_SLOT_A);
    run_interrupts();
    EXPECT_EQ(g_detaches.count, 1);
    EXPECT_EQ(CARDRead(&m_fi, m_new.data(), 1, 0), CARD_RESULT_NOCARD);
    EXPECT_EQ(CARDUnmount(CARD_SLOT_A), CARD_RESULT_NOCARD);
    EXPECT_EQ(mount(), CARD_RESULT_NOCARD);

    platform::card_insert_foreign(CARD_SLOT_A);
    EXPECT_EQ(CARDProbeEx(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_WRONGDEVICE);
    EXPECT_EQ(mount(), CARD_RESULT_WRONGDEVICE);
    platform::card_remove(CARD_SLOT_A);
    run_interrupts();
    EXPECT_EQ(g_detaches.count, 1) << "only a mounted card raises the callback";

    platform::card_insert(CARD_SLOT_A);
    // m_fi dates from the mount before the removal, and inserting the card does not bring that
    // mount back.
    EXPECT_EQ(CARDRead(&m_fi, m_new.data(), 1, 0), CARD_RESULT_NOCARD) << "a card put back must be mounted again";
    ASSERT_EQ(mount(), CARD_RESULT_READY);
    EXPECT_EQ(read_back(), m_old);
    EXPECT_EQ(CARDUnmount(CARD_SLOT_A), CARD_RESULT_READY);
    platform::card_remove(CARD_SLOT_A);
    run_interrupts();
    EXPECT_EQ(g_detaches.count, 1) << "an unmounted card is pulled silently";
}

TEST_F(CardFaultTest, InjectedResultsLastTheirCount) {
    make_file();
    // The card driver retries a busy card until it answers.
    platform::card_fail_next(CARD_SLOT_A, platform::CardCall::Write, 3, CARD_RESULT_BUSY);
    // Three busy answers and then the real one make 4 tries. The limit of 100 ends the loop if the
    // busy answers don't stop.
    int tries = 0;
    s32 r;
    do {
        ++tries;
        r = CARDWrite(&m_fi, m_new.data(), s32(m_new.size()), 0);
    } while (r == CARD_RESULT_BUSY && tries < 100);
    EXPECT_EQ(r, CARD_RESULT_READY);
    EXPECT_EQ(tries, 4);
    EXPECT_EQ(read_back(), m_new);

    platform::card_fail_next(CARD_SLOT_A, platform::CardCall::Probe, 2, CARD_RESULT_BUSY);
    EXPECT_EQ(CARDProbeEx(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_BUSY);
    EXPECT_EQ(CARDProbeEx(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_BUSY);
    EXPECT_EQ(CARDProbeEx(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_READY);

    // Each code must come back unchanged. The first create uses up the count of 1, so the second
    // one with the same name goes through, and the delete frees "G" for the next round.
    for (s32 result : {CARD_RESULT_IOERROR, CARD_RESULT_NOPERM, CARD_RESULT_FATAL_ERROR, CARD_RESULT_BROKEN}) {
        platform::card_fail_next(CARD_SLOT_A, platform::CardCall::Create, 1, result);
        CARDFileInfo fi;
        EXPECT_EQ(CARDCreate(CARD_SLOT_A, "G", 1, &fi), result);
        EXPECT_EQ(CARDOpen(CARD_SLOT_A, "G", &fi), CARD_RESULT_NOFILE) << "a failed call does nothing";
        EXPECT_EQ(CARDCreate(CARD_SLOT_A, "G", 1, &fi), CARD_RESULT_READY);
        EXPECT_EQ(CARDDelete(CARD_SLOT_A, "G"), CARD_RESULT_READY);
    }
    platform::card_fail_next(CARD_SLOT_A, platform::CardCall::Mount, 1, CARD_RESULT_IOERROR);
    EXPECT_EQ(mount(), CARD_RESULT_IOERROR);
    EXPECT_EQ(mount(), CARD_RESULT_READY);
}

TEST_F(CardFaultTest, FreeSpaceLimitsAndFixedTimes) {
    make_file();
    platform::card_limit_free(CARD_SLOT_A, 2, 5);
    s32 freeBytes = 0, freeFiles = 0;
    ASSERT_EQ(CARDFreeBlocks(CARD_SLOT_A, &freeBytes, &freeFiles), CARD_RESULT_READY);
    EXPECT_EQ(freeBytes, 2 * 8192);
    EXPECT_EQ(freeFiles, 5);
    CARDFileInfo fi;
    EXPECT_EQ(CARDCreate(CARD_SLOT_A, "BIG", 3 * 8192, &fi), CARD_RESULT_INSSPACE);
    EXPECT_EQ(CARDCreate(CARD_SLOT_A, "FITS", 2 * 8192, &fi), CARD_RESULT_READY);
    // A limit of -1 is no limit. Space is plentiful again, so the refusal can only come from the 0
    // entries.
    platform::card_limit_free(CARD_SLOT_A, -1, 0);
    EXPECT_EQ(CARDCreate(CARD_SLOT_A, "NOENTRY", 1, &fi), CARD_RESULT_NOENT);
    platform::card_limit_free(CARD_SLOT_A, -1, -1);
    ASSERT_EQ(CARDFreeBlocks(CARD_SLOT_A, &freeBytes, &freeFiles), CARD_RESULT_READY);
    // "F" and "FITS" take 2 sectors each of the 128, leaving 124, or 1015808 bytes. The refused
    // creates took neither space nor entries.
    EXPECT_EQ(freeBytes, (128 - 4) * 8192);
    EXPECT_EQ(freeFiles, 125);

    // Fixed times; without them, the console's clock in seconds since 2000.
    CARDStat st;
    // fi still refers to "FITS": the refused create of "NOENTRY" was given the same variable and
    // must leave it as it was.
    ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, fi.fileNo, &st), CARD_RESULT_READY);
    EXPECT_EQ(st.time, 200u);
    platform::card_fix_time(CARD_SLOT_A, false, 0);
    ASSERT_EQ(CARDWrite(&fi, m_new.data(), 10, 0), CARD_RESULT_READY);
    ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, fi.fileNo, &st), CARD_RESULT_READY);
    EXPECT_EQ(st.time, u32(OSTicksToSeconds(OSGetTime())));
}

TEST(CardFaultOption, ParsesTheCommandLineForm) {
    using platform::CardFaultPlan;
    // The defaults let a refused row give just its text and false; its other fields are not looked
    // at.
    struct Case {
        const char* text;
        bool ok;
        CardFaultPlan::Kind kind = CardFaultPlan::Remove;
        s32 chan = 0;
        // The first frame, from the number after @, or 0 without one.
        u64 from = 0;
        // The length after +. Without it, remove and foreign last 180 frames, while the pull, fail
        // and free rows expect 0.
        u64 frames = 0;
    } cases[] = {
        {"a:remove", true, CardFaultPlan::Remove, 0, 0, 180},
        {"b:remove@600+30", true, CardFaultPlan::Remove, 1, 600, 30},
        {"b:foreign@5", true, CardFaultPlan::Foreign, 1, 5, 180},
        {"a:pull:write:2:torn@10", true, CardFaultPlan::Pull, 0, 10, 0},
        {"a:pull:format:1", true, CardFaultPlan::Pull, 0, 0, 0},
        {"a:fail:read:3:io", true, CardFaultPlan::Fail, 0, 0, 0},
        {"b:fail:probe:4:busy@60", true, CardFaultPlan::Fail, 1, 60, 0},
        {"a:free:0:3", true, CardFaultPlan::Free, 0, 0, 0},
        {"a:time:86400@1+100", true, CardFaultPlan::Time, 0, 1, 100},
        {"c:remove", false},
        {"a", false},
        {"a:remove:1", false},
        {"a:pull:create:1", false},
        {"a:pull:write:0", false},
        {"a:pull:write:1:half", false},
        {"a:pull:write:1@5+10", false},
        {"a:fail:write:1", false},
        {"a:fail:write:1:nope", false},
        {"a:fail:copy:1:io", false},
        {"a:fail:write:x:io", false},
        {"a:free:1", false},
        {"a:time:-1", false},
        {"a:remove@", false},
        {"a:remove@5+0", false},
        {"a:remove@5+1+2", false},
        {"a:explode", false},
    };
    for (const Case& c : cases) {
        CardFaultPlan f;
        std::string error;
        bool ok = platform::parse_card_fault(c.text, &f, &error);
        EXPECT_EQ(ok, c.ok) << c.text << ": " << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.text), std::string::npos) << "the message names the fault: " << error;
            continue;
        }
        EXPECT_EQ(f.kind, c.kind) << c.text;
        EXPECT_EQ(f.chan, c.chan) << c.text;
        EXPECT_EQ(f.from, c.from) << c.text;
        EXPECT_EQ(f.frames, c.frames) << c.text;
    }
    // The table compares only kind, slot and frames; the fields that belong to a single kind are
    // checked here.
    CardFaultPlan f;
    ASSERT_TRUE(platform::parse_card_fault("a:pull:write:2:whole", &f, nullptr));
    EXPECT_EQ(f.call, platform::CardCall::Write);
    EXPECT_EQ(f.count, 2u);
    EXPECT_EQ(f.tear, platform::CardTear::Whole);
    ASSERT_TRUE(platform::parse_card_fault("b:fail:set-attributes:7:noperm", &f, nullptr));
    EXPECT_EQ(f.call, platform::CardCall::SetAttributes);
    EXPECT_EQ(f.result, CARD_RESULT_NOPERM);
    ASSERT_TRUE(platform::parse_card_fault("a:free:4:10", &f, nullptr));
    EXPECT_EQ(f.sectors, 4);
    EXPECT_EQ(f.entries, 10);
}

// Built on CardTest, so CardFaultTest's TearDown does not run here and the test clears the faults
// itself as its last step.
class CardFaultWindows : public CardTest {};

TEST_F(CardFaultWindows, ApplyAtTheirFrames) {
    put_variant(CARD_SLOT_B, "profile");
    std::vector<platform::CardFaultPlan> faults(3);
    // Starts at frame 2 and lasts 3, so it covers frames 2, 3 and 4, and at frame 5 the slot's own
    // card answers again.
    ASSERT_TRUE(platform::parse_card_fault("b:foreign@2+3", &faults[0], nullptr));
    // Starts at frame 0 and is used up by one probe. Frame 1 must answer READY, so passing the
    // same plans again each frame may not arm it anew.
    ASSERT_TRUE(platform::parse_card_fault("a:fail:probe:1:busy", &faults[1], nullptr));
    ASSERT_TRUE(platform::parse_card_fault("b:free:0:0@4", &faults[2], nullptr));
    s32 a[7], b[7];
    // The faults are applied before the probes, so a fault already counts in the frame where it
    // starts.
    for (u64 frame = 0; frame < 7; ++frame) {
        platform::card_apply_faults(faults, frame);
        a[frame] = CARDProbeEx(CARD_SLOT_A, nullptr, nullptr);
        b[frame] = CARDProbeEx(CARD_SLOT_B, nullptr, nullptr);
    }
    EXPECT_EQ(a[0], CARD_RESULT_BUSY);
    EXPECT_EQ(a[1], CARD_RESULT_READY);
    for (u64 frame : {0, 1, 5, 6})
        EXPECT_EQ(b[frame], CARD_RESULT_READY) << frame;
    for (u64 frame : {2, 3, 4})
        EXPECT_EQ(b[frame], CARD_RESULT_WRONGDEVICE) << frame;
    ASSERT_EQ(mount(CARD_SLOT_B), CARD_RESULT_READY);
    // Starts at -1 so that an untouched variable can't pass for the limit of 0. That limit began
    // at frame 4, while the foreign card was in, and still holds afterwards.
    s32 freeFiles = -1;
    EXPECT_EQ(CARDFreeBlocks(CARD_SLOT_B, nullptr, &freeFiles), CARD_RESULT_READY);
    EXPECT_EQ(freeFiles, 0);
    platform::card_clear_faults();
}

} // namespace
