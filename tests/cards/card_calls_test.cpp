// The card calls: every image variant mounts with its result, files round-trip through create,
// write, read, status, rename and delete, the error results, the ownership rules, slots without an
// image, and probes that never wait for a running call.
#include "source/game_logic/profile.h"
#include "tests/cards/card_fixture.h"
#include "tests/support/console_test.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

using namespace card_test;

// The name field is a fixed array of CARD_FILENAME_MAX bytes, and a name that fills it has no
// terminator. The strnlen bound keeps the read inside the field in that case and still stops at
// the zero of a shorter name.
std::string stat_name(const CARDStat& st) {
    return std::string(st.fileName, strnlen(st.fileName, CARD_FILENAME_MAX));
}

// Each variant goes through slot B in turn: probe, mount, check, then a comparison of what the
// calls report with what ci::read_image finds in the same bytes.
TEST_F(CardTest, EveryVariantMountsWithItsResult) {
    for (const tools::card::Variant& v : tools::card::variants()) {
        SCOPED_TRACE(v.name);
        std::vector<u8> bytes = tools::card::write_variant(v.name);
        put(CARD_SLOT_B, bytes);
        s32 sectorSize = 0, memSize = 0;
        // A foreign device is the one fault the probe itself reports. A card that will fail to
        // mount for another reason still probes as READY, with its sector size.
        bool foreign = v.mountResult == CARD_RESULT_WRONGDEVICE;
        EXPECT_EQ(CARDProbeEx(CARD_SLOT_B, &memSize, &sectorSize), foreign ? CARD_RESULT_WRONGDEVICE : CARD_RESULT_READY);
        if (!foreign) {
            EXPECT_EQ(sectorSize, std::string(v.name) == "sectors-16k" ? 16384 : 8192);
        }
        EXPECT_EQ(mount(CARD_SLOT_B), v.mountResult);
        if (foreign) continue;
        // After a failed mount the check repeats the mount's error rather than NOCARD, and the
        // sector size can still be asked for.
        EXPECT_EQ(CARDCheck(CARD_SLOT_B), v.mountResult);
        u32 size = 0;
        EXPECT_EQ(CARDGetSectorSize(CARD_SLOT_B, &size), CARD_RESULT_READY);
        EXPECT_EQ(s32(size), sectorSize);

        // A mounted card shows the files the image holds, as the image reader sees them.
        ci::Image expected;
        // Parsed straight from the bytes, without the card calls, so the two views can disagree if
        // either is wrong.
        ASSERT_TRUE(ci::read_image(ByteView(bytes), &expected, nullptr));
        if (v.mountResult == CARD_RESULT_READY) {
            s32 freeBytes = 0, freeFiles = 0;
            EXPECT_EQ(CARDFreeBlocks(CARD_SLOT_B, &freeBytes, &freeFiles), CARD_RESULT_READY);
            EXPECT_EQ(u32(freeBytes), ci::free_sectors(expected.dir) * size);
            EXPECT_EQ(u32(freeFiles), ci::free_entries(expected.dir));
            // The loop walks every file number, not just the used ones, so a gap in the directory
            // has to answer NOFILE.
            for (s32 n = 0; n < CARD_MAX_FILE; ++n) {
                const ci::Entry& e = expected.dir.entries[n];
                CARDStat st;
                s32 r = CARDGetStatus(CARD_SLOT_B, n, &st);
                // Whether the entry is used is settled first; attributes count only for an entry
                // that holds a file.
                if (!e.used)
                    EXPECT_EQ(r, CARD_RESULT_NOFILE) << n;
                else if (e.attributes & CARD_ATTR_NO_PERMISSION)
                    EXPECT_EQ(r, CARD_RESULT_NOPERM) << n;
                else
                    EXPECT_TRUE(r == CARD_RESULT_READY && stat_name(st) == ci::entry_name(e)) << n;
            }
        } else {
            // A card that mounted with an error answers later calls with that same error, whether
            // they read or change it.
            s32 freeBytes = 0;
            EXPECT_EQ(CARDFreeBlocks(CARD_SLOT_B, &freeBytes, nullptr), v.mountResult);
            CARDFileInfo fi;
            EXPECT_EQ(CARDCreate(CARD_SLOT_B, "X", 1, &fi), v.mountResult);
        }
        // Unmounting succeeds even where the mount gave an error, so such a slot still counts as
        // taken until this call. A slot that was never mounted answers NOCARD instead.
        EXPECT_EQ(CARDUnmount(CARD_SLOT_B), CARD_RESULT_READY);
    }
}

// Reads the file through the card calls and checks it at fixed offsets: payload size at 0, title
// at 4, player name at 36, picture data from 68, checksum at 8260, payload from 8264.
TEST_F(CardTest, ProfileFileHasTheGameLayout) {
    put_variant(CARD_SLOT_A, "profile");
    ASSERT_EQ(mount(), CARD_RESULT_READY);
    CARDFileInfo fi;
    ASSERT_EQ(CARDOpen(CARD_SLOT_A, tools::card::kProfileFileName, &fi), CARD_RESULT_READY);
    EXPECT_EQ(fi.length, 8 * 8192) << "a profile takes 8 sectors";
    std::vector<u8> file(fi.length);
    ASSERT_EQ(CARDRead(&fi, file.data(), fi.length, 0), CARD_RESULT_READY);

    // The first word is the size of the payload alone, stored big-endian, not the length of the
    // file.
    EXPECT_EQ(load_be_u32(file.data()), PROFILE_PAYLOAD_BYTES);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + 4)), tools::card::kGameTitle);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + 36)), "PLAYER1");
    constexpr u32 kChecksumAt = 8260;
    // The checksum covers the bytes in front of it, 0 to 8259, so the payload behind it is not
    // part of the sum.
    EXPECT_EQ(load_be_u32(file.data() + kChecksumAt), tools::card::card_file_checksum(file.data(), kChecksumAt));
    // The profile starts as zero bytes, so the name checked below can only have come from the
    // payload.
    auto profile = std::make_unique<SPlayerProfile>();
    std::memset(static_cast<void*>(profile.get()), 0, sizeof *profile);
    EXPECT_TRUE(ProfileFromCardPayload(file.data() + kChecksumAt + 4, PROFILE_PAYLOAD_BYTES, *profile));
    EXPECT_STREQ(profile->name, "PLAYER1");
    // ASSERT rather than EXPECT, so a wrong tail stops at its first bad byte instead of reporting
    // thousands.
    for (size_t i = kChecksumAt + 4 + PROFILE_PAYLOAD_BYTES; i < file.size(); ++i)
        ASSERT_EQ(file[i], 0) << "the rest of the last sector is zero, byte " << i;

    CARDStat st;
    ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, fi.fileNo, &st), CARD_RESULT_READY);
    // The comment is two lines of 32 bytes: the title at 4 and the player name at 36. They end at
    // 68, where the picture data begins.
    EXPECT_EQ(st.commentAddr, 4u);
    EXPECT_EQ(st.iconAddr, 68u);
    EXPECT_EQ(st.bannerFormat & CARD_STAT_BANNER_MASK, CARD_STAT_BANNER_RGB5A3);
    // iconFormat packs two bits for each icon frame; the mask keeps those of the first frame.
    EXPECT_EQ(st.iconFormat & 3, CARD_STAT_ICON_RGB5A3);
    // The codes fill their fields without a terminator, so they are compared by length and not as
    // strings.
    EXPECT_EQ(std::memcmp(st.gameName, CARD_GAME_CODE, 4), 0);
    EXPECT_EQ(std::memcmp(st.company, CARD_MAKER_CODE, 2), 0);
}

TEST_F(CardTest, FilesRoundTripThroughEveryCall) {
    // The clock is pinned to 1000 for the create and to 2000 for the write, so the time read back
    // later tells which of the two set it.
    platform::card_fix_time(CARD_SLOT_A, true, 1000);
    ASSERT_EQ(mount(), CARD_RESULT_READY); // slot A without an image: a new card
    CARDFileInfo fi;
    ASSERT_EQ(CARDCreate(CARD_SLOT_A, "SAVE", 10000, &fi), CARD_RESULT_READY);
    EXPECT_EQ(fi.chan, CARD_SLOT_A);
    EXPECT_EQ(fi.length, 16384) << "rounded up to whole sectors";
    // Kept apart from fi, because the status calls below go by number after the record has been
    // closed.
    s32 fileNo = CARDGetFileNo(&fi);
    s32 freeBytes = 0, freeFiles = 0;
    ASSERT_EQ(CARDFreeBlocks(CARD_SLOT_A, &freeBytes, &freeFiles), CARD_RESULT_READY);
    // 10000 bytes take two sectors of the 128, leaving 126. One entry of the 127 is used, which
    // happens to leave 126 as well.
    EXPECT_EQ(freeBytes, 126 * 8192);
    EXPECT_EQ(freeFiles, 126);

    // Filled with 0xEE beforehand, so zeros in the buffer must have been put there by the read.
    std::vector<u8> zeros(16384, 0xEE);
    ASSERT_EQ(CARDRead(&fi, zeros.data(), 16384, 0), CARD_RESULT_READY);
    EXPECT_EQ(zeros, std::vector<u8>(16384, 0)) << "a new file reads as zeros";
    std::vector<u8> data = pattern(16384, 1);
    platform::card_fix_time(CARD_SLOT_A, true, 2000);
    ASSERT_EQ(CARDWrite(&fi, data.data(), 16384, 0), CARD_RESULT_READY);
    // Anywhere inside the file, across the sector boundary too.
    std::vector<u8> piece(300);
    // 8100 + 300 passes the boundary at 8192: 92 bytes come from the first sector and 208 from the
    // second.
    ASSERT_EQ(CARDRead(&fi, piece.data(), 300, 8100), CARD_RESULT_READY);
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), data.begin() + 8100));
    std::vector<u8> patch = pattern(50, 9);
    // 22 bytes land in the first sector and 28 in the second. The same patch is applied to data,
    // so the full comparison after the rename also proves that the bytes around it survived.
    ASSERT_EQ(CARDWrite(&fi, patch.data(), 50, 8170), CARD_RESULT_READY);
    std::copy(patch.begin(), patch.end(), data.begin() + 8170);
    ASSERT_EQ(CARDClose(&fi), CARD_RESULT_READY);

    CARDStat st;
    ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, fileNo, &st), CARD_RESULT_READY);
    EXPECT_EQ(stat_name(st), "SAVE");
    EXPECT_EQ(st.length, 16384u);
    EXPECT_EQ(st.time, 2000u) << "the write stamps the time";
    EXPECT_EQ(st.iconAddr, CARD_NO_ADDRESS);
    st.commentAddr = 4;
    st.iconAddr = 68;
    st.bannerFormat = CARD_STAT_BANNER_RGB5A3 | CARD_STAT_ANIM_BOUNCE;
    st.iconFormat = CARD_STAT_ICON_RGB5A3;
    st.iconSpeed = CARD_STAT_SPEED_SLOW;
    st.time = 5; // not settable
    ASSERT_EQ(CARDSetStatus(CARD_SLOT_A, fileNo, &st), CARD_RESULT_READY);
    // The attributes are set by a call of their own, and both changes are then checked in one
    // status read.
    ASSERT_EQ(CARDSetAttributes(CARD_SLOT_A, fileNo, CARD_ATTR_NO_COPY), CARD_RESULT_READY);
    CARDStat again;
    ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, fileNo, &again), CARD_RESULT_READY);
    EXPECT_EQ(again.commentAddr, 4u);
    EXPECT_EQ(again.iconAddr, 68u);
    EXPECT_EQ(again.bannerFormat, CARD_STAT_BANNER_RGB5A3 | CARD_STAT_ANIM_BOUNCE);
    EXPECT_EQ(again.iconSpeed, CARD_STAT_SPEED_SLOW);
    EXPECT_EQ(again.time, 2000u);
    EXPECT_EQ(again.attributes, CARD_ATTR_NO_COPY);
    st.commentAddr = 16384 - 63; // the two comment lines would end past the file
    // 16321 + 64 = 16385, one byte more than the file's 16384.
    EXPECT_EQ(CARDSetStatus(CARD_SLOT_A, fileNo, &st), CARD_RESULT_LIMIT);

    // Renaming keeps the file's number and bytes.
    ASSERT_EQ(CARDRename(CARD_SLOT_A, "SAVE", "SAVE2"), CARD_RESULT_READY);
    EXPECT_EQ(CARDOpen(CARD_SLOT_A, "SAVE", &fi), CARD_RESULT_NOFILE);
    ASSERT_EQ(CARDOpen(CARD_SLOT_A, "SAVE2", &fi), CARD_RESULT_READY);
    EXPECT_EQ(fi.fileNo, fileNo);
    std::vector<u8> back(16384);
    ASSERT_EQ(CARDRead(&fi, back.data(), 16384, 0), CARD_RESULT_READY);
    EXPECT_EQ(back, data);
    // This record, opened by number, is left in fi on purpose: the delete below makes it stale,
    // and the read that follows has to notice.
    ASSERT_EQ(CARDFastOpen(CARD_SLOT_A, fileNo, &fi), CARD_RESULT_READY);

    ASSERT_EQ(CARDDelete(CARD_SLOT_A, "SAVE2"), CARD_RESULT_READY);
    EXPECT_EQ(CARDRead(&fi, back.data(), 1, 0), CARD_RESULT_NOFILE) << "a record of a deleted file";
    EXPECT_EQ(CARDOpen(CARD_SLOT_A, "SAVE2", &fi), CARD_RESULT_NOFILE);
    EXPECT_EQ(CARDFastOpen(CARD_SLOT_A, fileNo, &fi), CARD_RESULT_NOFILE);
    ASSERT_EQ(CARDFreeBlocks(CARD_SLOT_A, &freeBytes, &freeFiles), CARD_RESULT_READY);
    // Both sectors and the directory entry are back, so the figures are those of an empty card.
    EXPECT_EQ(freeBytes, 128 * 8192);
    EXPECT_EQ(freeFiles, 127);

    ASSERT_EQ(CARDCreate(CARD_SLOT_A, "A", 1, &fi), CARD_RESULT_READY);
    ASSERT_EQ(CARDFastDelete(CARD_SLOT_A, fi.fileNo), CARD_RESULT_READY);
    // B stays on the card so that the format has a file to remove.
    ASSERT_EQ(CARDCreate(CARD_SLOT_A, "B", 1, &fi), CARD_RESULT_READY);
    ASSERT_EQ(CARDFormat(CARD_SLOT_A), CARD_RESULT_READY);
    EXPECT_EQ(CARDOpen(CARD_SLOT_A, "B", &fi), CARD_RESULT_NOFILE) << "formatting removes every file";
    ASSERT_EQ(CARDFreeBlocks(CARD_SLOT_A, &freeBytes, &freeFiles), CARD_RESULT_READY);
    EXPECT_EQ(freeBytes, 128 * 8192);
}

TEST_F(CardTest, ErrorResults) {
    CARDFileInfo fi;
    // Slot A would probe as READY at this point; having a card in the slot is not enough until it
    // is mounted.
    EXPECT_EQ(CARDCreate(CARD_SLOT_A, "X", 1, &fi), CARD_RESULT_NOCARD) << "not mounted";
    EXPECT_EQ(CARDCheck(CARD_SLOT_A), CARD_RESULT_NOCARD);
    EXPECT_EQ(CARDUnmount(CARD_SLOT_A), CARD_RESULT_NOCARD);
    ASSERT_EQ(mount(), CARD_RESULT_READY);

    ASSERT_EQ(CARDCreate(CARD_SLOT_A, "X", 8192, &fi), CARD_RESULT_READY);
    EXPECT_EQ(CARDCreate(CARD_SLOT_A, "X", 8192, &fi), CARD_RESULT_EXIST);
    ASSERT_EQ(CARDCreate(CARD_SLOT_A, "Y", 8192, &fi), CARD_RESULT_READY);
    // From here on fi is the record of Y, one sector long, which the range checks below rely on.
    EXPECT_EQ(CARDRename(CARD_SLOT_A, "Y", "X"), CARD_RESULT_EXIST);
    u8 buffer[16] = {};
    // 8177 + 16 = 8193 is one byte too far, while the read at 8176 further down ends exactly at
    // 8192 and passes. Negative offsets and lengths give the same LIMIT.
    EXPECT_EQ(CARDRead(&fi, buffer, 16, 8192 - 15), CARD_RESULT_LIMIT);
    EXPECT_EQ(CARDWrite(&fi, buffer, 1, 8192), CARD_RESULT_LIMIT);
    EXPECT_EQ(CARDRead(&fi, buffer, 1, -1), CARD_RESULT_LIMIT);
    EXPECT_EQ(CARDRead(&fi, buffer, -1, 0), CARD_RESULT_LIMIT);
    EXPECT_EQ(CARDRead(&fi, buffer, 16, 8192 - 16), CARD_RESULT_READY);
    // X and Y hold a sector each, so 126 of the 128 are free and a request for 127 fails by one.
    EXPECT_EQ(CARDCreate(CARD_SLOT_A, "Z", 127 * 8192, &fi), CARD_RESULT_INSSPACE);

    const char* longName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456"; // 33 bytes
    const char* fullName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";  // 32 bytes
    // 32 bytes is the longest name allowed. Create, open, delete and the new name of a rename each
    // refuse the 33rd byte.
    EXPECT_EQ(CARDCreate(CARD_SLOT_A, longName, 1, &fi), CARD_RESULT_NAMETOOLONG);
    EXPECT_EQ(CARDOpen(CARD_SLOT_A, longName, &fi), CARD_RESULT_NAMETOOLONG);
    EXPECT_EQ(CARDDelete(CARD_SLOT_A, longName), CARD_RESULT_NAMETOOLONG);
    EXPECT_EQ(CARDRename(CARD_SLOT_A, "X", longName), CARD_RESULT_NAMETOOLONG);
    ASSERT_EQ(CARDCreate(CARD_SLOT_A, fullName, 1, &fi), CARD_RESULT_READY);
    CARDStat st;
    ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, fi.fileNo, &st), CARD_RESULT_READY);
    EXPECT_EQ(std::memcmp(st.fileName, fullName, 32), 0) << "32 bytes, no terminator";
    EXPECT_EQ(CARDOpen(CARD_SLOT_A, fullName, &fi), CARD_RESULT_READY);

    // A card can run out in two ways with different results: no free directory entry gives NOENT,
    // no free sector gives INSSPACE.
    put_variant(CARD_SLOT_B, "directory-full");
    ASSERT_EQ(mount(CARD_SLOT_B), CARD_RESULT_READY);
    EXPECT_EQ(CARDCreate(CARD_SLOT_B, "X", 1, &fi), CARD_RESULT_NOENT);
    put_variant(CARD_SLOT_B, "full");
    ASSERT_EQ(mount(CARD_SLOT_B), CARD_RESULT_READY);
    // Starts at -1, so the 0 expected below must come from the call.
    s32 freeBytes = -1;
    EXPECT_EQ(CARDFreeBlocks(CARD_SLOT_B, &freeBytes, nullptr), CARD_RESULT_READY);
    EXPECT_EQ(freeBytes, 0);
    EXPECT_EQ(CARDCreate(CARD_SLOT_B, "X", 1, &fi), CARD_RESULT_INSSPACE);
}

TEST_F(CardTest, AnotherGamesFilesAreNeverTouched) {
    put_variant(CARD_SLOT_A, "foreign-files"); // 0 another game's PLAYER1, 1 "PLAYER1 SETTINGS", 2 locked
    ASSERT_EQ(mount(), CARD_RESULT_READY);
    const char* name = tools::card::kProfileFileName;
    CARDFileInfo fi;
    // Calls by name look only among this game's files, so the other game's PLAYER1 counts as
    // absent. Calls by number reach its entry and are refused with NOPERM instead.
    EXPECT_EQ(CARDOpen(CARD_SLOT_A, name, &fi), CARD_RESULT_NOFILE);
    EXPECT_EQ(CARDDelete(CARD_SLOT_A, name), CARD_RESULT_NOFILE);
    EXPECT_EQ(CARDRename(CARD_SLOT_A, name, "MINE"), CARD_RESULT_NOFILE);
    EXPECT_EQ(CARDFastOpen(CARD_SLOT_A, 0, &fi), CARD_RESULT_NOPERM);
    EXPECT_EQ(CARDFastDelete(CARD_SLOT_A, 0), CARD_RESULT_NOPERM);
    EXPECT_EQ(CARDSetAttributes(CARD_SLOT_A, 0, 0), CARD_RESULT_NOPERM);
    CARDStat st;
    ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, 0, &st), CARD_RESULT_READY) << "other games' entries are shown";
    EXPECT_EQ(std::memcmp(st.gameName, tools::card::kOtherGameCode, 4), 0);
    // The status goes back just as it was read, so the refusal is about the owner and not about a
    // value in it.
    EXPECT_EQ(CARDSetStatus(CARD_SLOT_A, 0, &st), CARD_RESULT_NOPERM);
    EXPECT_EQ(CARDGetStatus(CARD_SLOT_A, 2, &st), CARD_RESULT_NOPERM) << "except those marked no-permission";
    // Entry 3 is the first free one, and the create below is expected to take it.
    EXPECT_EQ(CARDGetStatus(CARD_SLOT_A, 3, &st), CARD_RESULT_NOFILE);

    // Our own file of the same name lives beside it and goes without it.
    ASSERT_EQ(CARDCreate(CARD_SLOT_A, name, 100, &fi), CARD_RESULT_READY);
    EXPECT_EQ(fi.fileNo, 3);
    ASSERT_EQ(CARDOpen(CARD_SLOT_A, name, &fi), CARD_RESULT_READY);
    EXPECT_EQ(fi.fileNo, 3);
    ASSERT_EQ(CARDDelete(CARD_SLOT_A, name), CARD_RESULT_READY);
    // Entry 0 still has its name, so the delete picked our file and not the first one called
    // PLAYER1.
    ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, 0, &st), CARD_RESULT_READY);
    EXPECT_EQ(stat_name(st), name);
    EXPECT_EQ(CARDOpen(CARD_SLOT_A, "PLAYER1 SETTINGS", &fi), CARD_RESULT_READY) << "our codes: ours";
}

// Without an image the two slots differ: A acts as a new card, B as an empty slot.
TEST_F(CardTest, SlotsWithoutImages) {
    s32 sectorSize = 0;
    EXPECT_EQ(CARDProbeEx(CARD_SLOT_A, nullptr, &sectorSize), CARD_RESULT_READY);
    EXPECT_EQ(sectorSize, 8192);
    EXPECT_EQ(CARDProbeEx(CARD_SLOT_B, nullptr, nullptr), CARD_RESULT_NOCARD);
    EXPECT_EQ(platform::card_summary(), "slot A new card (formatted at first use); slot B empty");
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.path())) << "attaching writes nothing";

    EXPECT_EQ(mount(CARD_SLOT_B), CARD_RESULT_NOCARD);
    // The first mount is what formats the new card and writes its image file; slot B's failed
    // mount leaves no file.
    ASSERT_EQ(mount(CARD_SLOT_A), CARD_RESULT_READY);
    EXPECT_TRUE(std::filesystem::exists(path(CARD_SLOT_A)));
    EXPECT_FALSE(std::filesystem::exists(path(CARD_SLOT_B)));
    s32 freeBytes = 0, freeFiles = 0;
    ASSERT_EQ(CARDFreeBlocks(CARD_SLOT_A, &freeBytes, &freeFiles), CARD_RESULT_READY);
    EXPECT_EQ(freeBytes, 128 * 8192);
    EXPECT_EQ(freeFiles, 127);
    EXPECT_EQ(platform::card_summary(), "slot A formatted, 128 sectors, 0 files; slot B empty");

    // No card directory: empty slots, nothing written anywhere.
    platform::card_attach("");
    // Slot A was mounted a moment ago; attaching to no directory drops that card too.
    EXPECT_EQ(CARDProbeEx(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_NOCARD);
    EXPECT_EQ(mount(CARD_SLOT_A), CARD_RESULT_NOCARD);

    // A card directory that does not exist yet is made at the first mount.
    platform::card_attach(m_dir / "new/cards");
    // Neither "new" nor "cards" exists yet, so the parent directory has to be made as well.
    ASSERT_EQ(mount(CARD_SLOT_A), CARD_RESULT_READY);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "new/cards/slot_a.card"));
}

TEST_F(CardTest, SummaryTellsWhatEachSlotHolds) {
    // A null b means slot B has no image. The summary gives the sector size only where it is not
    // 8192, and a reason in brackets for a broken or unusable card.
    struct Case {
        const char* a;
        const char* b;
        const char* summary;
    } cases[] = {
        {"profile", nullptr, "slot A formatted, 128 sectors, 1 file; slot B empty"},
        {"foreign-files", "foreign-device", "slot A formatted, 128 sectors, 3 files; slot B foreign device"},
        {"sectors-16k", "broken", "slot A formatted, 128 sectors of 16384 bytes, 0 files; slot B broken (the card is "
                                  "marked broken)"},
        {"unformatted", "encoding", "slot A broken (the card is not formatted); slot B unusable (the card is "
                                    "formatted for another character encoding)"},
    };
    for (const Case& c : cases) {
        // Removed before each case, so that one without b finds slot B empty whatever case ran
        // before it.
        std::filesystem::remove(path(CARD_SLOT_B));
        put_variant(CARD_SLOT_A, c.a);
        if (c.b)
            put_variant(CARD_SLOT_B, c.b);
        else
            platform::card_insert(CARD_SLOT_B);
        EXPECT_EQ(platform::card_summary(), c.summary);
    }
}

TEST_F(CardTest, ProbesDoNotWaitForARunningWrite) {
    ASSERT_EQ(mount(), CARD_RESULT_READY);
    CARDFileInfo fi;
    ASSERT_EQ(CARDCreate(CARD_SLOT_A, "SLOW", 8 * 8192, &fi), CARD_RESULT_READY);
    // At 1 ms a sector the eight-sector write lasts 8 ms, long enough to probe in the middle of
    // it.
    const OSTime perSector = OSMillisecondsToTicks(1);
    platform::card_set_sector_delay(perSector);
    std::vector<u8> data = pattern(8 * 8192, 4);
    OSTime start = OSGetTime();
    // 1 stands for a call that has not returned yet: READY is 0 and the error results are
    // negative.
    s32 written = 1;
    // The thread works on fi, data and written by reference. Only EXPECTs stand between here and
    // the join, so no failed check can leave the test while the write still uses them.
    console_test::TestThread writer(20, [&] { written = CARDWrite(&fi, data.data(), s32(data.size()), 0); });

    // Multiplied before it is divided, which gives 2.5 sectors; 5 / 2 on its own would round down
    // to 2.
    console_test::sleep_ticks(perSector * 5 / 2); // the writer is in its third sector
    OSTime before = OSGetTime();
    s32 sectorSize = 0;
    EXPECT_EQ(CARDProbeEx(CARD_SLOT_A, nullptr, &sectorSize), CARD_RESULT_READY);
    EXPECT_EQ(sectorSize, 8192);
    EXPECT_EQ(CARDProbeEx(CARD_SLOT_B, nullptr, nullptr), CARD_RESULT_NOCARD);
    s32 fromHost = 1;
    // The temporary thread is joined in the same statement, so fromHost is set before it is
    // checked.
    std::thread([&] { fromHost = CARDProbeEx(CARD_SLOT_A, nullptr, nullptr); }).join();
    EXPECT_EQ(fromHost, CARD_RESULT_READY) << "from a host thread too";
    EXPECT_EQ(OSGetTime(), before) << "probes answer at once";
    EXPECT_EQ(written, 1) << "the write is still running";

    // Another call waits for the write to end.
    s32 freeBytes = 0;
    EXPECT_EQ(CARDFreeBlocks(CARD_SLOT_A, &freeBytes, nullptr), CARD_RESULT_READY);
    // start was taken before the writer existed, so a call that waited for all eight sectors
    // returns at least 8 ms after it.
    EXPECT_GE(OSGetTime() - start, 8 * perSector);
    writer.join();
    EXPECT_EQ(written, CARD_RESULT_READY);
    platform::card_set_sector_delay(0);
    std::vector<u8> back(data.size());
    ASSERT_EQ(CARDRead(&fi, back.data(), s32(back.size()), 0), CARD_RESULT_READY);
    EXPECT_EQ(back, data);
}

// The tool works on image bytes alone, so this test needs no slot, mount or fixture.
TEST(CardTool, ListsAndExtractsFiles) {
    std::vector<u8> image = tools::card::write_variant("foreign-files");
    std::string text;
    ASSERT_TRUE(tools::card::list_image(image, &text));
    EXPECT_NE(text.find("PLAYER1 SETTINGS"), std::string::npos) << text;
    EXPECT_NE(text.find("attributes 0x20"), std::string::npos) << text;

    tools::card::CardImageWriter w;
    tools::card::CardFile f;
    f.name = "DATA";
    f.bytes = pattern(9000, 3);
    int entry = w.add(f);
    // The "#0" lookup below depends on this number.
    ASSERT_EQ(entry, 0);
    std::vector<u8> out;
    std::string why;
    ASSERT_TRUE(tools::card::extract_file(w.bytes(), "DATA", &out, &why)) << why;
    EXPECT_EQ(out, w.file_bytes(entry));
    // "#" and a number picks the file by its entry instead of its name; here both lead to DATA.
    ASSERT_TRUE(tools::card::extract_file(w.bytes(), "#0", &out, &why)) << why;
    // Compares just the 9000 bytes that went in; whatever out holds after them is not judged here.
    EXPECT_TRUE(std::equal(f.bytes.begin(), f.bytes.end(), out.begin()));
    EXPECT_FALSE(tools::card::extract_file(w.bytes(), "NONE", &out, &why));
    EXPECT_FALSE(tools::card::list_image(w.bytes(1), &text)) << "a truncated image does not list";
}

} // namespace
