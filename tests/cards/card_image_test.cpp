// Card images on disk: damaged images are broken cards that nothing writes to until they are
// formatted, a directory write cut short leaves the older copy, and an image read again holds
// exactly what the calls left.
#include "source/game_logic/profile.h"
#include "tests/cards/card_fixture.h"

#include <cstring>
#include <functional>
#include <memory>

namespace {

using namespace card_test;
using tools::card::CardImageWriter;

// A profile (entry 0, sectors 0-7) and another file "OTHER" (entry 1, sectors 8-9).
CardImageWriter two_files() {
    // The order of the adds fixes the layout the damage rows count on: the profile's sectors come
    // first, then OTHER, with sector 8 leading to 9 and 9 ending the list.
    CardImageWriter w;
    auto profile = std::make_unique<SPlayerProfile>();
    tools::card::make_profile("PLAYER1", profile.get());
    w.add_profile(*profile);
    tools::card::CardFile other;
    other.name = "OTHER";
    other.sectors = 2;
    w.add(other);
    return w;
}

void flip(std::vector<u8>& bytes, u64 offset) {
    bytes[size_t(offset)] ^= 0x40;
}

TEST_F(CardTest, DamagedImagesAreBrokenAndNeverWritten) {
    struct Case {
        const char* what;
        // Called for each row without a check, so a row that only damages the finished bytes still
        // gives a lambda that does nothing.
        std::function<void(CardImageWriter&)> damage;            // before the image is written
        std::function<void(std::vector<u8>&)> damageBytes = {}; // after
        bool headerRefused = false;
    } cases[] = {
        {"cut short", [](CardImageWriter&) {}, [](std::vector<u8>& b) { b.pop_back(); }},
        {"a byte too long", [](CardImageWriter&) {}, [](std::vector<u8>& b) { b.push_back(0); }},
        {"empty file", [](CardImageWriter&) {}, [](std::vector<u8>& b) { b.clear(); }, true},
        {"header check word", [](CardImageWriter&) {}, [](std::vector<u8>& b) { flip(b, 13); }, true},
        {"sector count 0", [](CardImageWriter& w) { w.header().sectorCount = 0; }, {}, true},
        {"sector count too large", [](CardImageWriter&) {},
         [](std::vector<u8>& b) {
             // The check word at 60 covers bytes 0 to 59. It is computed again after the count at
             // 12 changes, so the count itself is what gets refused; the check word row flips byte
             // 13 and leaves the word alone.
             store_be_u32(b.data() + 12, ci::kMaxSectorCount + 1);
             store_be_u32(b.data() + 60, ci::fnv1a(b.data(), 60));
         },
         true},
        {"sector size unknown", [](CardImageWriter& w) { w.header().sectorSize = 4096; }, {}, true},
        {"state unknown", [](CardImageWriter& w) { w.header().state = static_cast<ci::State>(9); }, {}, true},
        {"file sector count beyond the card", [](CardImageWriter& w) { w.directory().entries[1].sectorCount = 200; }},
        {"first sector beyond the card", [](CardImageWriter& w) { w.directory().entries[1].firstSector = 128; }},
        {"sector list leaves the card", [](CardImageWriter& w) { w.directory().map[8] = 300; }},
        {"sector list too short", [](CardImageWriter& w) { w.directory().map[8] = ci::kEnd; }},
        {"sector list loops", [](CardImageWriter& w) { w.directory().map[9] = 8; }},
        {"overlapping files",
         [](CardImageWriter& w) {
             // OTHER needs 2 sectors, and from 6 it follows the profile's list through 6 and 7 to
             // its end, so the length fits. Sectors 8 and 9 then have no owner and are marked
             // free, which leaves the sharing as the one broken rule.
             w.directory().entries[1].firstSector = 6;
             w.directory().map[8] = w.directory().map[9] = ci::kFree;
         }},
        {"sector that no file owns is not free", [](CardImageWriter& w) { w.directory().map[100] = ci::kEnd; }},
        {"file without a name", [](CardImageWriter& w) { w.directory().entries[1].name[0] = 0; }},
        {"two files with one name and the same codes",
         [](CardImageWriter& w) {
             std::memcpy(w.directory().entries[1].name, w.directory().entries[0].name, ci::kNameBytes);
         }},
        {"both directory copies damaged", [](CardImageWriter&) {},
         [](std::vector<u8>& b) {
             // One damaged copy would not be enough: the card would mount from the other, as
             // ACutDirectoryWriteLeavesTheOlderCopy shows. The place of a copy depends on the
             // card's sector count, here 128.
             flip(b, ci::directory_offset(0, 128) + 20);
             flip(b, ci::directory_offset(1, 128) + 20);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CardImageWriter w = two_files();
        c.damage(w);
        std::vector<u8> bytes = w.bytes();
        // Rows without this step leave the function empty, and calling an empty std::function
        // throws.
        if (c.damageBytes) c.damageBytes(bytes);
        put(CARD_SLOT_A, bytes);

        s32 sectorSize = 0;
        // The probe answers the same for each row, even for an empty file or a header that says
        // 4096, so its 8192 does not come from the damaged header.
        EXPECT_EQ(CARDProbeEx(CARD_SLOT_A, nullptr, &sectorSize), CARD_RESULT_READY);
        EXPECT_EQ(sectorSize, 8192);
        // A BROKEN mount still holds the card: the calls below answer BROKEN and not NOCARD, a
        // format is possible, and CARDUnmount is needed to let go of it.
        EXPECT_EQ(mount(), CARD_RESULT_BROKEN);
        EXPECT_EQ(CARDCheck(CARD_SLOT_A), CARD_RESULT_BROKEN);
        CARDFileInfo fi;
        EXPECT_EQ(CARDCreate(CARD_SLOT_A, "NEW", 1, &fi), CARD_RESULT_BROKEN);
        EXPECT_EQ(CARDOpen(CARD_SLOT_A, "PLAYER1", &fi), CARD_RESULT_BROKEN);
        EXPECT_EQ(CARDDelete(CARD_SLOT_A, "PLAYER1"), CARD_RESULT_BROKEN);
        EXPECT_EQ(CARDFreeBlocks(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_BROKEN);
        EXPECT_EQ(CARDUnmount(CARD_SLOT_A), CARD_RESULT_READY);
        // Compared after the unmount, so a write made while letting the card go would show too.
        EXPECT_EQ(image(CARD_SLOT_A), bytes) << "a broken card is not written to";
        EXPECT_NE(platform::card_summary().find("slot A broken ("), std::string::npos) << platform::card_summary();

        // Formatting makes it a sound card again.
        ASSERT_EQ(mount(), CARD_RESULT_BROKEN);
        // Works over the BROKEN mount, and the check after it needs no new mount.
        ASSERT_EQ(CARDFormat(CARD_SLOT_A), CARD_RESULT_READY);
        EXPECT_EQ(CARDCheck(CARD_SLOT_A), CARD_RESULT_READY);
        ci::Image formatted;
        ASSERT_TRUE(ci::read_image(ByteView(image(CARD_SLOT_A)), &formatted, nullptr));
        // The size is 128 again, even where the damaged header gave 0 or too many sectors.
        EXPECT_EQ(formatted.header.sectorCount, 128u);
        EXPECT_EQ(ci::free_entries(formatted.dir), ci::kEntries);
        EXPECT_EQ(CARDUnmount(CARD_SLOT_A), CARD_RESULT_READY);
    }
}

TEST_F(CardTest, ACutDirectoryWriteLeavesTheOlderCopy) {
    ASSERT_EQ(mount(), CARD_RESULT_READY);
    CARDFileInfo fi;
    ASSERT_EQ(CARDCreate(CARD_SLOT_A, "ONE", 1, &fi), CARD_RESULT_READY);
    ci::Image one;
    // Read while the card is still mounted: a create reaches the image without waiting for the
    // unmount.
    ASSERT_TRUE(ci::read_image(ByteView(image(CARD_SLOT_A)), &one, nullptr));
    ASSERT_EQ(CARDCreate(CARD_SLOT_A, "TWO", 1, &fi), CARD_RESULT_READY);
    ASSERT_EQ(CARDUnmount(CARD_SLOT_A), CARD_RESULT_READY);

    // The newer copy, the one that names TWO, was cut short while it was written.
    std::vector<u8> bytes = image(CARD_SLOT_A);
    ci::Image two;
    ASSERT_TRUE(ci::read_image(ByteView(bytes), &two, nullptr));
    // TWO must have gone to the other copy than ONE. In the same copy, the flip below would damage
    // the directory that this test needs to fall back on.
    ASSERT_NE(two.activeCopy, one.activeCopy);
    // The last byte of the copy, a part that a write cut short would not reach.
    flip(bytes, ci::directory_offset(two.activeCopy, 128) + ci::directory_bytes(128) - 1);
    put(CARD_SLOT_A, bytes);

    ASSERT_EQ(mount(), CARD_RESULT_READY);
    EXPECT_EQ(CARDOpen(CARD_SLOT_A, "ONE", &fi), CARD_RESULT_READY);
    EXPECT_EQ(CARDOpen(CARD_SLOT_A, "TWO", &fi), CARD_RESULT_NOFILE);
    // The next change goes over the damaged copy and the card goes on.
    ASSERT_EQ(CARDCreate(CARD_SLOT_A, "THREE", 1, &fi), CARD_RESULT_READY);
    ASSERT_EQ(CARDUnmount(CARD_SLOT_A), CARD_RESULT_READY);
    ASSERT_EQ(mount(), CARD_RESULT_READY);
    EXPECT_EQ(CARDOpen(CARD_SLOT_A, "ONE", &fi), CARD_RESULT_READY);
    EXPECT_EQ(CARDOpen(CARD_SLOT_A, "THREE", &fi), CARD_RESULT_READY);
}

TEST_F(CardTest, AnImageReadAgainHoldsWhatTheCallsLeft) {
    // Fixed before the first create, so each entry carries 777 and the loop over the entries can
    // compare it exactly.
    platform::card_fix_time(CARD_SLOT_A, true, 777);
    ASSERT_EQ(mount(), CARD_RESULT_READY);
    CARDFileInfo a, b, c;
    std::vector<u8> dataA = pattern(3 * 8192, 5), dataB = pattern(100, 6);
    ASSERT_EQ(CARDCreate(CARD_SLOT_A, "A", u32(dataA.size()), &a), CARD_RESULT_READY);
    // Less than a sector still takes a whole one: A gets 3 sectors, B 1 and C 2.
    ASSERT_EQ(CARDCreate(CARD_SLOT_A, "B", 100, &b), CARD_RESULT_READY);
    ASSERT_EQ(CARDCreate(CARD_SLOT_A, "C", 2 * 8192, &c), CARD_RESULT_READY);
    ASSERT_EQ(CARDWrite(&a, dataA.data(), s32(dataA.size()), 0), CARD_RESULT_READY);
    ASSERT_EQ(CARDWrite(&b, dataB.data(), 100, 0), CARD_RESULT_READY);
    ASSERT_EQ(CARDRename(CARD_SLOT_A, "C", "D"), CARD_RESULT_READY);
    ASSERT_EQ(CARDDelete(CARD_SLOT_A, "B"), CARD_RESULT_READY);
    CARDStat st{};
    st.commentAddr = 4;
    st.iconAddr = 68;
    st.bannerFormat = CARD_STAT_BANNER_C8;
    // Two bits per icon frame: frame 0 is C8 and frame 1 is RGB5A3.
    st.iconFormat = CARD_STAT_ICON_C8 | (CARD_STAT_ICON_RGB5A3 << 2);
    st.iconSpeed = CARD_STAT_SPEED_FAST;
    ASSERT_EQ(CARDSetStatus(CARD_SLOT_A, a.fileNo, &st), CARD_RESULT_READY);
    ASSERT_EQ(CARDSetAttributes(CARD_SLOT_A, c.fileNo, CARD_ATTR_PUBLIC), CARD_RESULT_READY);
    // The new file takes the freed entry and sector.
    std::vector<u8> dataE = pattern(8192, 7);
    CARDFileInfo e;
    ASSERT_EQ(CARDCreate(CARD_SLOT_A, "E", 8192, &e), CARD_RESULT_READY);
    // Deleting B freed one entry and one sector, and E needs exactly one of each, so it must land
    // there and not after C's sectors.
    EXPECT_EQ(e.fileNo, b.fileNo);
    EXPECT_EQ(e.iBlock, b.iBlock);
    ASSERT_EQ(CARDWrite(&e, dataE.data(), 8192, 0), CARD_RESULT_READY);

    // Takes the result and the raw status bytes for each file number, so a difference in a single
    // field shows. The status starts as zeros, which keeps numbers without a file comparable. The
    // card must be mounted.
    auto statuses = [] {
        std::vector<std::pair<s32, std::vector<u8>>> all;
        for (s32 n = 0; n < CARD_MAX_FILE; ++n) {
            CARDStat s{};
            s32 r = CARDGetStatus(CARD_SLOT_A, n, &s);
            const u8* p = reinterpret_cast<const u8*>(&s);
            all.emplace_back(r, std::vector<u8>(p, p + sizeof s));
        }
        return all;
    };
    auto before = statuses();
    ASSERT_EQ(CARDUnmount(CARD_SLOT_A), CARD_RESULT_READY);

    // The image as the tools read it.
    std::vector<u8> bytes = image(CARD_SLOT_A);
    ci::Image img;
    std::string why;
    ASSERT_TRUE(ci::read_image(ByteView(bytes), &img, &why)) << why;
    // A has 3 sectors, D (once C) has 2, and E has the 1 that was B's.
    EXPECT_EQ(ci::free_sectors(img.dir), 128u - 6);
    for (s32 n = 0; n < CARD_MAX_FILE; ++n) {
        const ci::Entry& entry = img.dir.entries[n];
        ASSERT_EQ(entry.used, before[n].first == CARD_RESULT_READY) << n;
        if (!entry.used) continue;
        CARDStat s;
        std::memcpy(&s, before[n].second.data(), sizeof s);
        EXPECT_EQ(std::memcmp(entry.name, s.fileName, ci::kNameBytes), 0) << n;
        EXPECT_EQ(entry.time, 777u);
        EXPECT_EQ(entry.attributes, s.attributes);
        EXPECT_EQ(entry.iconAddr, s.iconAddr);
        EXPECT_EQ(entry.iconFormat, s.iconFormat);
        // The length in a status counts whole sectors: 3 x 8192 = 24576 for A.
        EXPECT_EQ(u32(entry.sectorCount) * 8192, s.length);
    }
    std::vector<u8> extracted;
    ASSERT_TRUE(tools::card::extract_file(bytes, "A", &extracted, &why)) << why;
    EXPECT_EQ(extracted, dataA);
    ASSERT_TRUE(tools::card::extract_file(bytes, "E", &extracted, &why)) << why;
    EXPECT_EQ(extracted, dataE);

    // And mounted again.
    ASSERT_EQ(mount(), CARD_RESULT_READY);
    // Must match byte for byte what was taken before the unmount, for used and unused numbers
    // alike.
    EXPECT_EQ(statuses(), before);
    std::vector<u8> back(dataA.size());
    ASSERT_EQ(CARDOpen(CARD_SLOT_A, "A", &a), CARD_RESULT_READY);
    ASSERT_EQ(CARDRead(&a, back.data(), s32(back.size()), 0), CARD_RESULT_READY);
    EXPECT_EQ(back, dataA);
}

} // namespace
