// The card driver over card images: the card-file layout it writes and checks, the buffered reads
// and writes with their limits, mounting, the directory, busy retries, and closes that must report
// a last sector that never reached the card.
#include "tests/realmc/realmc_fixture.h"

#include "platform/bytes.h"
#include "tools/card/card_writer.h"

#include <cstring>

namespace {

using namespace realmc_test;
using card_test::pattern;

// Saves a profile through the driver and compares the raw file with the one the card tool builds,
// then checks the status record and reads the payload back.
TEST_F(DriverTest, ProfileFileMatchesTheCardToolByteForByte) {
    put_variant(CARD_SLOT_A, "formatted");
    ASSERT_EQ(m_driver->Mount(kSlotA), DRV_READY);
    tools::card::ProfileDescription profile("PLAYER1");
    u32 dataOffset = 0;
    EXPECT_EQ(m_driver->GetFileBlocks(kSlotA, &profile.info(), &dataOffset), 8u);
    EXPECT_EQ(dataOffset, 8264u);

    std::vector<u8> payload = payload_of("PLAYER1");
    ASSERT_EQ(save(kSlotA, profile.info(), payload), DRV_READY);

    // Two independent writers of the layout agree.
    auto record = std::make_unique<SPlayerProfile>();
    tools::card::make_profile("PLAYER1", record.get());
    std::vector<u8> expected = tools::card::profile_card_file(*record);
    // The driver's file covers whole sectors, so the tool's bytes are extended with zeros to
    // 65536; the unused tail of the last sector must be zero as well.
    expected.resize(8 * 8192, 0);
    EXPECT_EQ(file_bytes(CARD_SLOT_A, "PLAYER1"), expected);

    // The status record written at the close is the one the card tool gives a profile.
    CARDStat st;
    // File number 0 is the first directory entry, which the save took on a freshly formatted card.
    ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, 0, &st), CARD_RESULT_READY);
    EXPECT_EQ(st.commentAddr, 4u);
    // The icon address points at the start of the picture data, 4 + 64 = 68, where the banner
    // comes first.
    EXPECT_EQ(st.iconAddr, 68u);
    EXPECT_EQ(st.bannerFormat, CARD_STAT_BANNER_RGB5A3);
    EXPECT_EQ(st.iconFormat, CARD_STAT_ICON_RGB5A3);
    EXPECT_EQ(st.iconSpeed, CARD_STAT_SPEED_MIDDLE);

    // And it opens again, its payload read back in pieces that cross sectors.
    OpenFileDescriptor* h = nullptr;
    ASSERT_EQ(m_driver->OpenFile(kSlotA, &profile.info(), OPEN_READ, &h), DRV_READY);
    EXPECT_EQ(m_driver->GetOpenFileSize(h), PROFILE_PAYLOAD_BYTES);
    std::vector<u8> back(payload.size());
    int done = 0;
    // The first read covers file bytes 8264 to 18263 and so crosses the sector boundary at 16384;
    // the second goes on at 18264, from the position the first one left.
    EXPECT_EQ(m_driver->ReadFile(h, back.data(), 10000, &done), DRV_READY);
    EXPECT_EQ(done, 10000);
    EXPECT_EQ(m_driver->ReadFile(h, back.data() + 10000, int(back.size()) - 10000, &done), DRV_READY);
    EXPECT_EQ(back, payload);
    EXPECT_EQ(m_driver->CloseFile(h), DRV_READY);
}

// Checks how picture formats, icon speeds and the animation kind are packed into the status
// record, and where its limit of eight icons shows.
TEST_F(DriverTest, StatusRecordFollowsTheBannerAndIcons) {
    put_variant(CARD_SLOT_A, "formatted");
    ASSERT_EQ(m_driver->Mount(kSlotA), DRV_READY);
    std::vector<u8> pictures(3584 + 3 * 1536, 0x11);
    BannerInfo banner{1, pictures.data()}; // C8
    // The third speed, 7, is none of the named ones; the status record below shows it as middle
    // speed.
    IconInfo icons{3, pictures.data() + 3584, {ICON_SPEED_SLOW, ICON_SPEED_FAST, 7}, 1, ICON_ANIM_BOUNCE};
    FileInfo info{};
    info.name = "C8FILE";
    info.dataSize = 10;
    info.banner = &banner;
    info.icons = &icons;
    u32 dataOffset = 0;
    m_driver->GetFileBlocks(kSlotA, &info, &dataOffset);
    // With the three icons this comes to 8264 again, so the checksum at 8260 lies in the second
    // sector, just before the payload.
    EXPECT_EQ(dataOffset, 68u + 3584 + 3 * 1536 + 4);
    ASSERT_EQ(save(kSlotA, info, std::vector<u8>(10, 0x22)), DRV_READY);
    CARDStat st;
    ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, 0, &st), CARD_RESULT_READY);
    // The animation kind is given with the icons but is stored in the banner format byte.
    EXPECT_EQ(st.bannerFormat, CARD_STAT_BANNER_C8 | CARD_STAT_ANIM_BOUNCE);
    // Every icon has two bits, icon 0 in the lowest pair. Three C8 icons give 1 + 4 + 16 = 0x15;
    // the speeds are packed the same way.
    EXPECT_EQ(st.iconFormat, CARD_STAT_ICON_C8 | CARD_STAT_ICON_C8 << 2 | CARD_STAT_ICON_C8 << 4);
    EXPECT_EQ(st.iconSpeed, CARD_STAT_SPEED_SLOW | CARD_STAT_SPEED_FAST << 2 | CARD_STAT_SPEED_MIDDLE << 4);

    // The status record describes eight icons at most; a ninth is in the header only.
    std::vector<u8> nine(9 * 1536, 0x33);
    IconInfo many{9, nine.data(), {}, 1, 0};
    info.name = "NINE";
    info.banner = nullptr;
    info.icons = &many;
    ASSERT_EQ(save(kSlotA, info, std::vector<u8>(10, 0x22)), DRV_READY);
    // This is the second file on the card, hence file number 1.
    ASSERT_EQ(CARDGetStatus(CARD_SLOT_A, 1, &st), CARD_RESULT_READY);
    EXPECT_EQ(st.iconFormat, 0x5555) << "C8 for icons 0-7";
    // The ninth icon still takes its 1536 bytes: the checksum is at 68 + 13824 = 13892 and the
    // payload starts at 13896. Leaving the icon out of the header would move the payload forward.
    EXPECT_EQ(load_be_u32(file_bytes(CARD_SLOT_A, "NINE").data() + 68 + 9 * 1536 + 4), 0x22222222u);
}

// Walks the raw bytes of a one-sector file with no banner and an overlong comment, one header part
// after another.
TEST_F(DriverTest, BannerlessFileWithOneIcon) {
    put_variant(CARD_SLOT_A, "formatted");
    ASSERT_EQ(m_driver->Mount(kSlotA), DRV_READY);
    std::vector<u8> icon = tools::card::game_icon();
    IconInfo icons{1, icon.data(), {}, PICTURE_RGB5A3, 0};
    FileInfo info{};
    info.name = "ICONONLY";
    info.dataSize = 300;
    info.comment1 = "comment that is longer than thirty-two bytes";
    info.comment1Length = s32(std::strlen(info.comment1));
    info.icons = &icons;
    u32 dataOffset = 0;
    EXPECT_EQ(m_driver->GetFileBlocks(kSlotA, &info, &dataOffset), 1u);
    // Without a banner the icon follows the comments directly: 68 + 2048 + 4 = 2120. With 300
    // bytes of payload the file ends at 2420 and fits one block.
    EXPECT_EQ(dataOffset, 2120u);

    std::vector<u8> payload = pattern(300, 3);
    ASSERT_EQ(save(kSlotA, info, payload), DRV_READY);
    std::vector<u8> bytes = file_bytes(CARD_SLOT_A, "ICONONLY");
    ASSERT_EQ(bytes.size(), 8192u);
    // The size word is big-endian and counts the payload alone, not the header.
    EXPECT_EQ(load_be_u32(bytes.data()), 300u);
    // The comment has 44 characters, so its first 32 fill the field and no terminator is left in
    // it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 4), 32), std::string(info.comment1, 32));
    // No second comment was given, so its 32 bytes are zero.
    EXPECT_TRUE(std::all_of(bytes.begin() + 36, bytes.begin() + 68, [](u8 b) { return b == 0; }));
    EXPECT_TRUE(std::equal(icon.begin(), icon.end(), bytes.begin() + 68));
    // The checksum covers everything before itself, bytes 0 to 2115, the size word included.
    EXPECT_EQ(load_be_u32(bytes.data() + 2116), tools::card::card_file_checksum(bytes.data(), 2116));
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), bytes.begin() + 2120));
    EXPECT_TRUE(std::all_of(bytes.begin() + 2420, bytes.end(), [](u8 b) { return b == 0; }));
}

// Changes one byte in each part of the header to show what the checksum covers, then opens files
// whose size does not match the description, and finally counts the descriptors to show that
// failed opens did not keep any.
TEST_F(DriverTest, ADamagedHeaderOpensAsBroken) {
    tools::card::ProfileDescription profile(tools::card::kProfileFileName);
    auto record = std::make_unique<SPlayerProfile>();
    tools::card::make_profile(tools::card::kProfileFileName, record.get());
    const std::vector<u8> good = tools::card::profile_card_file(*record);
    struct Case {
        const char* what;
        u32 offset; // byte changed; ~0u: none
        s32 expected;
    } cases[] = {
        {"nothing", ~0u, DRV_READY},
        {"size word", 2, DRV_BROKEN},
        {"comment line 1", 4, DRV_BROKEN},
        {"comment line 2", 40, DRV_BROKEN},
        {"banner", 68 + 1000, DRV_BROKEN},
        {"icon", 68 + 6144 + 7, DRV_BROKEN},
        {"checksum", 8260 + 3, DRV_BROKEN},
        {"payload (not covered by the checksum)", 8264 + 100, DRV_READY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> bytes = good;
        // Flipping a single bit guarantees that the byte differs from the good one, whatever its
        // value was.
        if (c.offset != ~0u) bytes[c.offset] ^= 0x40;
        tools::card::CardImageWriter w;
        tools::card::CardFile f;
        f.name = tools::card::kProfileFileName;
        f.bytes = bytes;
        w.add(f);
        put(CARD_SLOT_A, w.bytes());
        ASSERT_EQ(m_driver->Mount(kSlotA), DRV_READY);
        OpenFileDescriptor* h = nullptr;
        EXPECT_EQ(m_driver->OpenFile(kSlotA, &profile.info(), OPEN_READ, &h), c.expected);
        if (c.expected == DRV_READY) {
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(m_driver->CloseFile(h), DRV_READY);
        } else {
            // A failed open leaves the handle null, so there is nothing to close in this branch.
            EXPECT_EQ(h, nullptr);
        }
        EXPECT_EQ(m_driver->Unmount(kSlotA), DRV_READY);
    }

    // A sound header whose size word is not the described payload's size opens: the checksum
    // decides. The payload is read by the described size, within the file's sectors: a file with
    // room for it reads, one without stops at its end (the payload's own checks judge the bytes).
    tools::card::CardFileHeader header;
    header.comment1 = tools::card::kGameTitle;
    header.banner = tools::card::game_banner();
    header.icons.push_back(tools::card::game_icon());
    tools::card::CardFile f;
    f.name = tools::card::kProfileFileName;
    OpenFileDescriptor* h = nullptr;
    const struct {
        u32 payload; // bytes after the header; the size word says so
        // Eight bytes fewer still leave room in the last sector's padding. With 100 bytes the file
        // has 8364 bytes and two sectors, so just 16384 - 8264 = 8120 payload bytes can be read
        // and the limit is reported.
        s32 read;    // reading the described payload
    } sizes[] = {{PROFILE_PAYLOAD_BYTES - 8, DRV_READY}, {100, DRV_LIMIT}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.payload);
        tools::card::CardImageWriter w;
        f.bytes = tools::card::card_file(header, std::vector<u8>(s.payload, 0x33));
        w.add(f);
        put(CARD_SLOT_A, w.bytes());
        ASSERT_EQ(m_driver->Mount(kSlotA), DRV_READY);
        ASSERT_EQ(m_driver->OpenFile(kSlotA, &profile.info(), OPEN_READ, &h), DRV_READY);
        std::vector<u8> payload(PROFILE_PAYLOAD_BYTES);
        int done = 0;
        EXPECT_EQ(m_driver->ReadFile(h, payload.data(), int(payload.size()), &done), s.read);
        EXPECT_LE(u32(done), u32(payload.size()));
        EXPECT_EQ(m_driver->CloseFile(h), DRV_READY);
        EXPECT_EQ(m_driver->Unmount(kSlotA), DRV_READY);
    }

    // A file too short for its header stops at its end.
    tools::card::CardImageWriter small;
    // The file now has 100 bytes and one sector, and 8192 bytes cannot hold the 8264 of the
    // header.
    f.bytes.resize(100);
    small.add(f);
    put(CARD_SLOT_A, small.bytes());
    ASSERT_EQ(m_driver->Mount(kSlotA), DRV_READY);
    EXPECT_EQ(m_driver->OpenFile(kSlotA, &profile.info(), OPEN_READ, &h), DRV_LIMIT);
    // Every failed open gave its descriptor back.
    OpenFileDescriptor* handles[3] = {};
    put_variant(CARD_SLOT_A, "profile");
    ASSERT_EQ(m_driver->Mount(kSlotA), DRV_READY);
    // The loop variable is a reference, so the handles land in the array for the closes below. Six
    // broken headers and the short file came before; had they kept their descriptors, these three
    // opens could not succeed.
    for (OpenFileDescriptor*& one : handles)
        EXPECT_EQ(m_driver->OpenFile(kSlotA, &profile.info(), OPEN_READ, &one), DRV_READY);
    EXPECT_EQ(m_driver->OpenFile(kSlotA, &profile.info(), OPEN_READ, &h), DRV_FATAL) << "three descriptors";
    for (OpenFileDescriptor* one : handles)
        EXPECT_EQ(m_driver->CloseFile(one), DRV_READY);
    EXPECT_EQ(m_driver->CloseFile(handles[0]), DRV_FATAL) << "closed twice";
}

// Seek positions count from the payload's start, may not leave the allocated sectors, and stay as
// they were when a seek is refused.
TEST_F(DriverTest, SeeksStayInsideTheFile) {
    put_variant(CARD_SLOT_A, "profile");
    ASSERT_EQ(m_driver->Mount(kSlotA), DRV_READY);
    tools::card::ProfileDescription profile(tools::card::kProfileFileName);
    OpenFileDescriptor* h = nullptr;
    ASSERT_EQ(m_driver->OpenFile(kSlotA, &profile.info(), OPEN_READ, &h), DRV_READY);
    const std::vector<u8> payload = payload_of(tools::card::kProfileFileName);
    // This is 57272, which makes 57271 the last position that can be read.
    const int room = 8 * 8192 - 8264; // allocated bytes behind the payload's start

    u8 word[4];
    int done = 0;
    ASSERT_EQ(m_driver->Seek(h, 9000, SEEK_FROM_START), DRV_READY);
    // The first two lie at and behind the end of the last sector; -8265 would be one byte before
    // the file's first byte, since the header has 8264.
    for (int at : {room, room + 5, -8265}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(m_driver->Seek(h, at, SEEK_FROM_START), DRV_LIMIT);
    }
    // From 9000 this would reach 66272, far behind the last sector.
    EXPECT_EQ(m_driver->Seek(h, room, SEEK_FROM_CURRENT), DRV_LIMIT);
    EXPECT_EQ(m_driver->ReadFile(h, word, 4, &done), DRV_READY) << "the position was kept";
    EXPECT_EQ(0, std::memcmp(word, payload.data() + 9000, 4));
    // The read moved the position to 9004, so going back 4 returns to 9000 and gives the same
    // bytes again.
    EXPECT_EQ(m_driver->Seek(h, -4, SEEK_FROM_CURRENT), DRV_READY);
    EXPECT_EQ(m_driver->ReadFile(h, word, 4, &done), DRV_READY);
    EXPECT_EQ(0, std::memcmp(word, payload.data() + 9000, 4));
    // An offset from the end counts backwards, and the end is that of the payload, not of the last
    // sector: 4 stands on the payload's last four bytes.
    EXPECT_EQ(m_driver->Seek(h, 4, SEEK_FROM_END), DRV_READY);
    EXPECT_EQ(m_driver->ReadFile(h, word, 4, &done), DRV_READY);
    EXPECT_EQ(0, std::memcmp(word, payload.data() + payload.size() - 4, 4));

    // The last allocated byte can be read; a read across the end stops there.
    ASSERT_EQ(m_driver->Seek(h, room - 1, SEEK_FROM_START), DRV_READY);
    // Four bytes are asked for and one is left. The limit is reported, yet the byte is delivered
    // and counted in done.
    EXPECT_EQ(m_driver->ReadFile(h, word, 4, &done), DRV_LIMIT);
    EXPECT_EQ(done, 1);
    // Reading is all a file opened for reading allows.
    EXPECT_EQ(m_driver->WriteFile(h, word, 4, &done), DRV_NOPERM);
    EXPECT_EQ(m_driver->CloseFile(h), DRV_READY);
}

// The driver writes whole sectors, so a small write must first have the sector's current contents
// in the buffer; otherwise the bytes around the patch would be lost.
TEST_F(DriverTest, ARewriteInsideASectorKeepsItsOtherBytes) {
    put_variant(CARD_SLOT_A, "formatted");
    ASSERT_EQ(m_driver->Mount(kSlotA), DRV_READY);
    tools::card::ProfileDescription profile("PLAYER1");
    std::vector<u8> payload = pattern(PROFILE_PAYLOAD_BYTES, 6);
    OpenFileDescriptor* h = nullptr;
    ASSERT_EQ(m_driver->OpenFile(kSlotA, &profile.info(), OPEN_CREATE, &h), DRV_READY);
    int done = 0;
    ASSERT_EQ(m_driver->WriteFile(h, payload.data(), int(payload.size()), &done), DRV_READY);
    // Back into the middle of a sector already on the card, and into the buffered last one.
    const u8 patch[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Payload offset 20000 is file byte 28264, inside sector 3, which has already been written
    // out. The second offset falls in the sector that the large write left in the buffer.
    for (int at : {20000, int(payload.size()) - 10}) {
        ASSERT_EQ(m_driver->Seek(h, at, SEEK_FROM_START), DRV_READY);
        EXPECT_EQ(m_driver->WriteFile(h, patch, 10, &done), DRV_READY);
        // The expected payload gets the same patch, so the comparison after reopening covers the
        // patched bytes and their neighbours.
        std::copy(patch, patch + 10, payload.begin() + at);
    }
    EXPECT_EQ(m_driver->FlushWriteBuffer(h), DRV_READY);
    EXPECT_EQ(m_driver->CloseFile(h), DRV_READY);
    ASSERT_EQ(m_driver->OpenFile(kSlotA, &profile.info(), OPEN_READ, &h), DRV_READY);
    std::vector<u8> back(payload.size());
    EXPECT_EQ(m_driver->ReadFile(h, back.data(), int(back.size()), &done), DRV_READY);
    EXPECT_EQ(back, payload);
    EXPECT_EQ(m_driver->CloseFile(h), DRV_READY);
}

// Two open files take turns with one sector buffer, so a change of file must save what the writer
// left in it and load the reader's own sector.
TEST_F(DriverTest, OpenFilesShareTheSectorBuffer) {
    put_variant(CARD_SLOT_A, "formatted");
    ASSERT_EQ(m_driver->Mount(kSlotA), DRV_READY);
    tools::card::ProfileDescription one("ONE"), two("TWO");
    // The two patterns come from different seeds, so bytes taken from the wrong file show up in
    // the comparisons.
    const std::vector<u8> a = pattern(PROFILE_PAYLOAD_BYTES, 1), b = pattern(PROFILE_PAYLOAD_BYTES, 2);
    ASSERT_EQ(save(kSlotA, one.info(), a), DRV_READY);

    // A read of one file between two writes of another neither loses the buffered bytes nor
    // reads them as its own.
    OpenFileDescriptor *r = nullptr, *w = nullptr;
    ASSERT_EQ(m_driver->OpenFile(kSlotA, &two.info(), OPEN_CREATE, &w), DRV_READY);
    ASSERT_EQ(m_driver->OpenFile(kSlotA, &one.info(), OPEN_READ, &r), DRV_READY);
    int done = 0;
    std::vector<u8> got(100);
    // These bytes end at file byte 13264, inside sector 1, so that sector is incomplete and still
    // waits in the buffer when the other file is read.
    EXPECT_EQ(m_driver->WriteFile(w, b.data(), 5000, &done), DRV_READY);
    EXPECT_EQ(m_driver->ReadFile(r, got.data(), 50, &done), DRV_READY);
    EXPECT_EQ(m_driver->WriteFile(w, b.data() + 5000, int(b.size()) - 5000, &done), DRV_READY);
    // The second half continues at byte 50, because every open file keeps its own position.
    EXPECT_EQ(m_driver->ReadFile(r, got.data() + 50, 50, &done), DRV_READY);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), a.begin()));
    EXPECT_EQ(m_driver->CloseFile(w), DRV_READY);
    EXPECT_EQ(m_driver->CloseFile(r), DRV_READY);

    ASSERT_EQ(m_driver->OpenFile(kSlotA, &two.info(), OPEN_READ, &r), DRV_READY);
    std::vector<u8> back(b.size());
    EXPECT_EQ(m_driver->ReadFile(r, back.data(), int(back.size()), &done), DRV_READY);
    EXPECT_EQ(back, b);
    EXPECT_EQ(m_driver->CloseFile(r), DRV_READY);
}

// Data that is still buffered reaches the card at the close, so the close is where its loss has to
// be reported. The descriptor is given back even then.
TEST_F(DriverTest, ALastSectorThatFailsFailsTheClose) {
    tools::card::ProfileDescription profile("PLAYER1");
    const std::vector<u8> payload = payload_of("PLAYER1");
    struct Case {
        const char* what;
        bool pull;
        s32 expected;
    } cases[] = {{"card pulled during the last sector", true, DRV_NOCARD},
                 {"the last write fails", false, DRV_IOERROR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put_variant(CARD_SLOT_A, "formatted");
        ASSERT_EQ(m_driver->Mount(kSlotA), DRV_READY);
        OpenFileDescriptor* h = nullptr;
        ASSERT_EQ(m_driver->OpenFile(kSlotA, &profile.info(), OPEN_CREATE, &h), DRV_READY);
        int done = 0;
        // Header and payload fill 7 sectors and part of the 8th, which the close writes.
        ASSERT_EQ(m_driver->WriteFile(h, payload.data(), int(payload.size()), &done), DRV_READY);
        // The fault is armed after WriteFile has returned, so the next write to the card is the
        // one made by the close.
        if (c.pull)
            platform::card_pull_during(CARD_SLOT_A, platform::CardCall::Write, 1, platform::CardTear::Torn);
        else
            platform::card_fail_next(CARD_SLOT_A, platform::CardCall::Write, 1, CARD_RESULT_IOERROR);
        EXPECT_EQ(m_driver->CloseFile(h), c.expected);
        // The failed close must still free its place: the first free descriptor is the one this
        // handle stood for.
        EXPECT_EQ(m_driver->FindFreeFileDescriptor(), m_driver->ConvertFileHandleToDescriptor(h)) << "freed";
        // The second case needs a card in the slot and no fault left over from the first.
        platform::card_clear_faults();
        platform::card_insert(CARD_SLOT_A);
    }
}

// Follows the count in done and the buffer's contents through a failed write and shows that the
// file can be continued without losing or repeating bytes.
TEST_F(DriverTest, WritesCountOnlyBytesThatReachedTheCardOrTheBuffer) {
    put_variant(CARD_SLOT_A, "formatted");
    ASSERT_EQ(m_driver->Mount(kSlotA), DRV_READY);
    tools::card::ProfileDescription profile("PLAYER1");
    const std::vector<u8> payload = payload_of("PLAYER1");
    OpenFileDescriptor* h = nullptr;
    ASSERT_EQ(m_driver->OpenFile(kSlotA, &profile.info(), OPEN_CREATE, &h), DRV_READY);
    // The header filled sector 0 and 72 bytes of sector 1; 4000 more are buffered.
    int done = -1;
    EXPECT_EQ(m_driver->WriteFile(h, payload.data(), 4000, &done), DRV_READY);
    EXPECT_EQ(done, 4000);
    // Sector 1 fails: the bytes this call put in it are not done; the rest never started.
    platform::card_fail_next(CARD_SLOT_A, platform::CardCall::Write, 1, CARD_RESULT_IOERROR);
    // The buffer holds 72 + 4000 = 4072 bytes, so 4120 of the new ones complete sector 1 before it
    // is sent. That write fails, and done stays 0 although those bytes are in the buffer.
    EXPECT_EQ(m_driver->WriteFile(h, payload.data() + 4000, 20000, &done), DRV_IOERROR);
    EXPECT_EQ(done, 0);
    // The sector stayed buffered: the next write sends it first and goes on.
    EXPECT_EQ(m_driver->WriteFile(h, payload.data() + 8120, int(payload.size()) - 8120, &done), DRV_READY);
    // The count covers the bytes of this call and leaves out the 4120 that were waiting.
    EXPECT_EQ(done, int(payload.size()) - 8120);
    EXPECT_EQ(m_driver->CloseFile(h), DRV_READY);
    EXPECT_EQ(m_driver->OpenFile(kSlotA, &profile.info(), OPEN_READ, &h), DRV_READY);
    std::vector<u8> back(payload.size());
    EXPECT_EQ(m_driver->ReadFile(h, back.data(), int(back.size()), &done), DRV_READY);
    EXPECT_EQ(back, payload);
    EXPECT_EQ(m_driver->CloseFile(h), DRV_READY);
}

// Mounts every card image the tool can make and compares the driver's result, its mounted flag and
// its view of the device with what the image is meant to give.
TEST_F(DriverTest, MountResultOfEveryCardVariant) {
    for (const tools::card::Variant& v : tools::card::variants()) {
        SCOPED_TRACE(v.name);
        put_variant(CARD_SLOT_A, v.name);
        s32 mounted = m_driver->Mount(kSlotA);
        EXPECT_EQ(mounted, GCDriver::ConvertCardResult(v.mountResult));
        // A broken or wrongly encoded card counts as mounted although the result is not DRV_READY.
        // Code that mounts must therefore unmount after these two results as well.
        bool isMounted = mounted == DRV_READY || mounted == DRV_BROKEN || mounted == DRV_ENCODING;
        EXPECT_EQ(GCDriver::mMounted, isMounted);
        // Unmounting reports success even when the mount before it had failed.
        EXPECT_EQ(m_driver->Unmount(kSlotA), DRV_READY);
        EXPECT_FALSE(GCDriver::mMounted);
        // A card whose sectors are not 8192 bytes is no device for this library.
        EXPECT_EQ(m_driver->CardExists(kSlotA), std::string(v.name) == "sectors-16k" ? DRV_WRONGDEVICE
                                                  : std::string(v.name) == "foreign-device" ? DRV_WRONGDEVICE
                                                                                            : DRV_READY);
    }
    EXPECT_EQ(m_driver->CardExists(kSlotB), DRV_NOCARD);
    EXPECT_EQ(m_driver->Mount(kSlotB), DRV_NOCARD);
    EXPECT_FALSE(GCDriver::mIsCardPresent);
}

// Reading a sector size needs a mount, and the driver holds one card at a time. The question must
// therefore put the former card back, or leave none mounted if there was none.
TEST_F(DriverTest, SectorSizeRestoresTheMountedCard) {
    put_variant(CARD_SLOT_A, "formatted");
    put_variant(CARD_SLOT_B, "sectors-16k");
    EXPECT_EQ(m_driver->GetSectorSize(kSlotB), 16384u);
    EXPECT_FALSE(GCDriver::mMounted) << "mounted for the question only";
    ASSERT_EQ(m_driver->Mount(kSlotA), DRV_READY);
    EXPECT_EQ(m_driver->GetSectorSize(kSlotB), 16384u);
    EXPECT_TRUE(GCDriver::mMounted);
    int blocks = 0, files = 0;
    // Free space can be asked of the mounted card, so success here proves that slot A came back
    // after the question about slot B.
    EXPECT_EQ(m_driver->GetFreeCardSpace(kSlotA, &blocks, &files), DRV_READY) << "slot A is mounted again";
    EXPECT_EQ(blocks, 128);
    EXPECT_EQ(files, 127);
    EXPECT_EQ(m_driver->GetSectorSize(kSlotA), 8192u);
    platform::card_remove(CARD_SLOT_B);
    // An empty slot gives the usual 8192, while a failure of another kind gives 0, so a caller has
    // to check for 0 before dividing by the result.
    EXPECT_EQ(m_driver->GetSectorSize(kSlotB), 8192u) << "no card";
    platform::card_insert_foreign(CARD_SLOT_B);
    EXPECT_EQ(m_driver->GetSectorSize(kSlotB), 0u) << "another failure";

    // Pulling the mounted card out is seen through the removal callback.
    EXPECT_EQ(m_driver->Mount(kSlotA), DRV_READY);
    EXPECT_TRUE(GCDriver::IsCardPresent());
    platform::card_remove(CARD_SLOT_A);
    // The removal callback runs here; the presence flag changes through it.
    run_interrupts();
    EXPECT_FALSE(GCDriver::IsCardPresent());
    // With the mounted card gone the answer is DRV_FATAL, not DRV_NOCARD.
    EXPECT_EQ(m_driver->GetFreeCardSpace(kSlotA, &blocks, &files), DRV_FATAL);
}

// Lists a directory with all 127 entries in use, then checks the longest name and a failed search.
TEST_F(DriverTest, DirectoryWalksEveryEntryOnce) {
    put_variant(CARD_SLOT_B, "directory-full");
    ASSERT_EQ(m_driver->Mount(kSlotB), DRV_READY);
    FindInfoStruct find{};
    int found = 0;
    // FindNext() takes no argument and refills the structure given to FindFirst(), so that
    // structure has to live as long as the search.
    for (s32 r = m_driver->FindFirst(kSlotB, &find); r == DRV_READY; r = m_driver->FindNext()) {
        char name[16];
        std::snprintf(name, sizeof name, "FILE%03d", found);
        EXPECT_STREQ(find.name, name);
        EXPECT_EQ(std::string(find.gameCode, 4), tools::card::kOtherGameCode);
        EXPECT_EQ(find.length, 8192u);
        ++found;
    }
    EXPECT_EQ(found, 127);
    EXPECT_EQ(find.nextEntry, 127);
    EXPECT_EQ(m_driver->FindNext(), DRV_NOFILE) << "asked again after entry 126";

    // A name of exactly 32 bytes comes back terminated.
    tools::card::CardImageWriter w;
    tools::card::CardFile f;
    // On the card such a name fills its field with no room for a terminator, so the driver has to
    // add one in its own, longer buffer.
    f.name = std::string(32, 'N');
    w.add(f);
    put(CARD_SLOT_A, w.bytes());
    ASSERT_EQ(m_driver->Mount(kSlotA), DRV_READY);
    ASSERT_EQ(m_driver->FindFirst(kSlotA, &find), DRV_READY);
    EXPECT_EQ(std::string(find.name), f.name);
    // The start value 99 shows that a failed search really stores -1 and does not leave the number
    // alone.
    s32 number = 99;
    EXPECT_EQ(m_driver->FindFileNumber("MISSING", &number), DRV_NOFILE);
    EXPECT_EQ(number, -1);
}

// Slot A holds an empty card and slot B the profile, so a driver that asked slot A by mistake
// would not find the file.
TEST_F(DriverTest, AttributesAreSetOnTheCardsOwnSlot) {
    put_variant(CARD_SLOT_A, "formatted");
    put_variant(CARD_SLOT_B, "profile");
    ASSERT_EQ(m_driver->Mount(kSlotB), DRV_READY);
    EXPECT_EQ(m_driver->SetAttributes(kSlotB, tools::card::kProfileFileName, CARD_ATTR_NO_COPY), DRV_READY);
    CARDStat st;
    ASSERT_EQ(CARDGetStatus(CARD_SLOT_B, 0, &st), CARD_RESULT_READY);
    EXPECT_EQ(st.attributes, CARD_ATTR_NO_COPY);
    EXPECT_EQ(m_driver->SetAttributes(kSlotB, "MISSING", CARD_ATTR_NO_COPY), DRV_NOFILE);
}

// Lets the card report busy a set number of times and checks both the result and the time spent
// between tries.
TEST_F(DriverTest, BusyCardsAreAskedAgainUpToALimit) {
    put_variant(CARD_SLOT_A, "profile");
    ASSERT_EQ(m_driver->Mount(kSlotA), DRV_READY);
    struct Case {
        const char* what;
        platform::CardCall call;
        u32 busy;
        s32 expected;
        bool sleeps; // 1 ms between tries
    } cases[] = {
        {"probe busy 3 times", platform::CardCall::Probe, 3, DRV_READY, true},
        {"probe busy 999 times", platform::CardCall::Probe, 999, DRV_READY, true},
        {"probe busy 1000 times", platform::CardCall::Probe, 1000, DRV_BUSY, true},
        {"attributes busy 5 times, asked again at once", platform::CardCall::SetAttributes, 5, DRV_READY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::card_fail_next(CARD_SLOT_A, c.call, c.busy, CARD_RESULT_BUSY);
        OSTime before = OSGetTime();
        s32 r = c.call == platform::CardCall::Probe
                    ? m_driver->CardExists(kSlotA)
                    : m_driver->SetAttributes(kSlotA, tools::card::kProfileFileName, 0);
        EXPECT_EQ(r, c.expected);
        OSTime slept = OSGetTime() - before;
        // There is a pause after each busy answer that is followed by another try: 3 for three
        // busy answers, and 999 for both 999 and 1000, because the last try needs none after it.
        u32 tries = std::min<u32>(c.busy, GCDriver::BUSY_RETRIES - 1);
        if (c.sleeps)
            EXPECT_GE(slept, OSTime(tries) * OSMillisecondsToTicks(1));
        else
            EXPECT_LT(slept, OSMillisecondsToTicks(1));
        // Ends the fault here so that no busy answer can reach the next case.
        platform::card_clear_faults();
    }
}

// Files of the shared class hold the bare data: it starts at byte 0, with no size word, comments,
// pictures or checksum before it.
TEST_F(DriverTest, SharedRecordFilesHaveNoHeader) {
    put_variant(CARD_SLOT_A, "formatted");
    ASSERT_EQ(m_driver->Mount(kSlotA), DRV_READY);
    const CardID shared{0, FILE_CLASS_SHARED};
    FileInfo info{};
    info.name = "LEDGER";
    info.dataSize = 100;
    EXPECT_EQ(m_driver->GetFileBlocks(shared, &info), 1u);
    OpenFileDescriptor* h = nullptr;
    EXPECT_EQ(m_driver->OpenFile(shared, &info, OPEN_READ, &h), DRV_NOFILE);
    ASSERT_EQ(m_driver->OpenFile(shared, &info, OPEN_CREATE, &h), DRV_READY);
    std::vector<u8> data = pattern(100, 9), back(100);
    int done = 0;
    EXPECT_EQ(m_driver->WriteFile(h, data.data(), 100, &done), DRV_READY);
    EXPECT_EQ(done, 100);
    EXPECT_EQ(m_driver->Seek(h, 0, SEEK_FROM_START), DRV_READY);
    // The 100 bytes are still unflushed and the file was opened to be created, yet they can be
    // read back through the same handle.
    EXPECT_EQ(m_driver->ReadFile(h, back.data(), 100, &done), DRV_READY);
    EXPECT_EQ(back, data);
    EXPECT_EQ(m_driver->Seek(h, 8192, SEEK_FROM_START), DRV_LIMIT);
    // The read left the position at 100, so this goes to 8100: inside the allocated sector, but
    // far behind the 100 bytes of data.
    EXPECT_EQ(m_driver->Seek(h, 8000, SEEK_FROM_CURRENT), DRV_READY);
    // Unlike a file with a header, whose read across the last sector's end reports DRV_LIMIT, this
    // one succeeds and done tells that nothing came.
    EXPECT_EQ(m_driver->ReadFile(h, back.data(), 100, &done), DRV_READY) << "past the end: nothing read";
    EXPECT_EQ(done, 0);
    EXPECT_EQ(m_driver->CloseFile(h), DRV_READY);
    EXPECT_EQ(file_bytes(CARD_SLOT_A, "LEDGER").size(), 8192u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), file_bytes(CARD_SLOT_A, "LEDGER").begin()));
    EXPECT_EQ(m_driver->DeleteFile(shared, &info), DRV_READY);
    EXPECT_EQ(m_driver->DeleteFile(shared, &info), DRV_NOFILE);
}

// Creating a file first deletes one of the same name; the free space shows that the old copy is
// gone, and a failing delete shows that it is kept.
TEST_F(DriverTest, CreatingReplacesASameNamedFile) {
    put_variant(CARD_SLOT_A, "profile");
    ASSERT_EQ(m_driver->Mount(kSlotA), DRV_READY);
    tools::card::ProfileDescription profile(tools::card::kProfileFileName);
    const std::vector<u8> payload = pattern(PROFILE_PAYLOAD_BYTES, 5);
    ASSERT_EQ(save(kSlotA, profile.info(), payload), DRV_READY);
    int blocks = 0, files = 0;
    EXPECT_EQ(m_driver->GetFreeCardSpace(kSlotA, &blocks, &files), DRV_READY);
    // One profile takes 8 of the 128 blocks and one of the 127 entries. Had the old copy stayed,
    // 112 blocks and 125 entries would be free.
    EXPECT_EQ(blocks, 120);
    EXPECT_EQ(files, 126);
    // Only an input/output error while deleting stops the create.
    platform::card_fail_next(CARD_SLOT_A, platform::CardCall::Delete, 1, CARD_RESULT_IOERROR);
    OpenFileDescriptor* h = nullptr;
    EXPECT_EQ(m_driver->OpenFile(kSlotA, &profile.info(), OPEN_CREATE, &h), DRV_IOERROR);
    // The rename succeeds because the failed create left the old file in place; the open after it
    // shows that the old name is gone.
    EXPECT_EQ(m_driver->RenameFile(kSlotA, &profile.info(), "RENAMED"), DRV_READY);
    EXPECT_EQ(m_driver->OpenFile(kSlotA, &profile.info(), OPEN_READ, &h), DRV_NOFILE);
    EXPECT_EQ(m_driver->FormatCard(kSlotA), DRV_READY);
    EXPECT_EQ(m_driver->GetFreeCardSpace(kSlotA, &blocks, &files), DRV_READY);
    EXPECT_EQ(blocks, 128);
}

// Runs the card tool's check on whole images and looks for the part of its report that matters.
// The numbers in brackets are driver results.
TEST_F(DriverTest, CardToolChecksEachFileThroughTheDriver) {
    struct Case {
        const char* variant;
        bool ok;
        const char* says;
    } cases[] = {
        {"profile", true, "header ok (0), payload ok, version 412, profile \"PLAYER1\""},
        {"corrupt-header", false, "header broken (6), payload not read"},
        {"corrupt-payload", false, "header ok (0), payload damaged (version 412)"},
        {"formatted", true, "no files of this program"},
        {"unformatted", false, "card: mount broken (6)"},
        {"foreign-device", false, "card: mount wrong device (2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        std::string text;
        EXPECT_EQ(tools::card::check_image(tools::card::write_variant(c.variant), &text), c.ok) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
}

// A save cut off before its temporary copy closed leaves the copy unclosed and half written beside
// the old profile:
// the check reports it and passes. Such a file of any other name still fails it.
TEST_F(DriverTest, CardToolPassesTheUnclosedCopyOfACutOffSave) {
    struct Case {
        const char* unclosed;
        bool ok;
        const char* says;
    } cases[] = {
        {"SHOOTER~SAVE", true, "the temporary copy of a save that was cut off"},
        {"CD", false, "header broken (6)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unclosed);
        tools::card::CardImageWriter writer;
        auto profile = std::make_unique<SPlayerProfile>();
        tools::card::make_profile("AB", profile.get());
        ASSERT_GE(writer.add_profile(*profile), 0);
        // Cut off after its first sector, its status fields as the create left them.
        tools::card::CardFile cut;
        cut.name = c.unclosed;
        cut.bytes = tools::card::profile_card_file(*profile);
        // One sector of 8192 bytes ends before the 8264 bytes of the header do, so the checksum at
        // 8260 is cut off.
        cut.bytes.resize(tools::card::ci::kDefaultSectorSize);
        // The file still owns the eight sectors it was created with, though just the first was
        // written.
        cut.sectors = 8;
        ASSERT_GE(writer.add(cut), 0);
        std::string text;
        EXPECT_EQ(tools::card::check_image(writer.bytes(), &text), c.ok) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        // The complete profile beside the cut file must be reported as sound in both cases, even
        // where the check as a whole fails.
        EXPECT_NE(text.find("payload ok, version 412, profile \"AB\""), std::string::npos) << text;
    }
}

} // namespace
