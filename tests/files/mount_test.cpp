// Mounted BIG archives in the file system: lookup order, "archive|entry" names, mounting twice, a
// long header, unmounting, hostile archives, and the whole-file helpers.

#include "tests/files/fs_fixture.h"

#include "lib/system/big.h"
#include "platform/bytes.h"

#include <cstring>

namespace {

using fstest::Disc;
using fstest::pattern;
using fstest::text;
using tools::big::Entry;

// Checks how entries of mounted archives are found, read and released beside plain disc files. A
// test builds archives with the writer, puts them on the disc, mounts them with FILESYS_addbigsync
// and then opens entries by name like ordinary files. Damaged archives are made by patching single
// fields of a good image. The fixture's allocation log and table of live blocks show what a mount
// or a load allocated, and its teardown fails a test that leaves blocks held.
std::string str(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

TEST_F(Disc, NamesAreFoundOnTheDiscFirstThenInTheLatestMount) {
    put("shared.txt", text("from the disc"));
    // The names overlap on purpose: shared.txt is on the disc and in A, both.txt in A and B, and
    // the other two in one archive each. Each text names its source, so the content loaded tells
    // which place won.
    put_big("data/A.viv",
            {{"shared.txt", text("from A")}, {"only_a.txt", text("A only")}, {"both.txt", text("A both")}});
    put_big("data/B.viv", {{"both.txt", text("B both")}, {"only_b.txt", text("B only")}});
    start();
    FILEHANDLE a = nullptr, b = nullptr;
    ASSERT_TRUE(FILESYS_addbigsync("data\\A.viv", 0, 50, &a));
    ASSERT_TRUE(FILESYS_addbigsync("data\\B.viv", 0, 50, &b));
    ASSERT_NE(a, b);

    EXPECT_EQ(str(load("shared.txt")), "from the disc");
    EXPECT_EQ(str(load("both.txt")), "B both");   // most recently mounted first
    EXPECT_EQ(str(load("ONLY_A.TXT")), "A only"); // entry names ignore letter case
    EXPECT_EQ(str(load("data\\A.viv|both.txt")), "A both");
    EXPECT_EQ(str(load("data\\A.viv|shared.txt")), "from A"); // the bar never looks at the disc
    // With nothing before the bar, the mounted archives are searched without the disc. B has no
    // such entry, so the one in A is found.
    EXPECT_EQ(str(load("|shared.txt")), "from A");
    // Starts true so that the false checked below must have been written by load.
    bool opened = true;
    load("data\\a.viv|both.txt", &opened); // the archive's open name counts letter case
    EXPECT_FALSE(opened);
    // Naming an archive confines the search to it: the entry is mounted, but in A.
    load("data\\B.viv|only_a.txt", &opened);
    EXPECT_FALSE(opened);

    // An entry is a file of its own: its size, and reads at any offset inside it.
    FILEHANDLE h = nullptr;
    ASSERT_TRUE(FILESYS_opensync("only_b.txt", FILE_MODE_READ, 50, &h));
    EXPECT_EQ(FILESYS_sizesync(h, 50), 6);
    char buf[8] = {};
    // The entry holds 6 bytes, so 4 remain from offset 2. The read stops at the entry's end and
    // not at the archive's, and the zeroed buffer ends the string.
    EXPECT_EQ(FILESYS_readsync(h, 2, buf, 8, 50), 4);
    EXPECT_STREQ(buf, "only");
    EXPECT_TRUE(FILESYS_closesync(h, 50));

    // Without bit 0 of the mode, only the disc (here the development host) is asked.
    EXPECT_FALSE(FILESYS_opensync("only_b.txt", FILE_MODE_READWRITE, 50, &h));
    // Exists always looks in the archives.
    EXPECT_TRUE(FILESYS_existssync("only_a.txt", 50));
    EXPECT_FALSE(FILESYS_existssync("nowhere.txt", 50));
    EXPECT_TRUE(FILE_exists("data\\B.viv|both.txt"));
}

TEST_F(Disc, MountingTwiceGivesTheFirstHandle) {
    put_big("x.viv", {{"e", text("e")}});
    start();
    FILEHANDLE first = nullptr, second = nullptr;
    ASSERT_TRUE(FILESYS_addbigsync("x.viv", 0, 50, &first));
    size_t allocations = fstest::tracker().log.size();
    ASSERT_TRUE(FILESYS_addbigsync("x.viv", 0, 50, &second));
    EXPECT_EQ(first, second);
    EXPECT_EQ(fstest::tracker().log.size(), allocations); // nothing read again
    // One unmount succeeds after two mounts, as both calls gave the same handle.
    EXPECT_TRUE(FILESYS_delbigsync(first, 50));
}

TEST_F(Disc, ALongHeaderIsReadInTwoPieces) {
    std::vector<Entry> entries;
    for (int i = 0; i < 70; i++)
        entries.push_back({"entry_with_a_long_name_" + std::to_string(i) + ".bin", pattern(40 + i, i)});
    tools::big::Layout layout;
    // Written once only to measure the header. With 8 bytes plus the terminated name per entry,
    // the start and the records take 16 + 10 * 37 + 60 * 38 = 2666 bytes.
    tools::big::write(entries, {}, &layout);
    tools::big::Options o;
    ASSERT_GT(layout.headerSize, 2048u);
    // The padding is an unsigned difference, so a header above 3000 would wrap it to a huge value.
    ASSERT_LT(layout.headerSize, 3000u);
    o.headerPad = 3000 - layout.headerSize;
    put_big("long.viv", entries, o);
    start();
    FILEHANDLE a = nullptr;
    ASSERT_TRUE(FILESYS_addbigsync("long.viv", 0x400, 50, &a));
    // Without this flag the loop would pass even if no such block had been requested.
    bool grown = false;
    for (const fstest::Allocation& al : fstest::tracker().log) {
        if (al.id == "tmp bigfile buf") {
            EXPECT_EQ(al.size, 3000);
            // The mount was given 0x400, so the temporary block's flags differ from it only in bit
            // 0x100.
            EXPECT_EQ(al.flags, 0x500); // the other end of the heap
            grown = true;
        }
    }
    EXPECT_TRUE(grown);
    // The last record lies beyond the first 2048 bytes of the header, so it is found only if the
    // second piece was read and joined correctly. Entry 69 has 40 + 69 = 109 bytes.
    EXPECT_EQ(load("entry_with_a_long_name_69.bin"), pattern(109, 69));
    EXPECT_EQ(load("entry_with_a_long_name_0.bin"), pattern(40, 0));
    EXPECT_TRUE(FILESYS_delbigsync(a, 50));
}

TEST_F(Disc, UnmountWaitsForOpenEntriesAndForgetsTheArchive) {
    put_big("u.viv", {{"in.txt", text("inside")}});
    start();
    FILEHANDLE a = nullptr, e = nullptr;
    ASSERT_TRUE(FILESYS_addbigsync("u.viv", 0, 50, &a));
    ASSERT_TRUE(FILESYS_opensync("in.txt", FILE_MODE_READ, 50, &e));
    EXPECT_FALSE(FILESYS_delbigsync(a, 50)); // an entry is still open
    // The archive's own handle is closed only by unmounting.
    EXPECT_FALSE(FILESYS_closesync(a, 50));
    // Neither the refused unmount nor the refused close may have harmed the mount.
    EXPECT_EQ(str(load("in.txt")), "inside");
    EXPECT_TRUE(FILESYS_closesync(e, 50));
    EXPECT_TRUE(FILESYS_delbigsync(a, 50));
    EXPECT_FALSE(FILESYS_existssync("in.txt", 50));
    EXPECT_FALSE(FILESYS_delbigsync(a, 50)); // no longer mounted
}

TEST_F(Disc, HostileArchivesAreRefusedWhole) {
    std::vector<Entry> entries = {{"a.txt", text("aaaa")}, {"b.txt", text("bbbb")}};
    tools::big::Layout layout;
    // Each patched case below starts from a copy of this image and changes one thing, so a refusal
    // can be traced to that field.
    std::vector<uint8_t> good = tools::big::write(entries, {}, &layout);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"not_big.viv", text("this is not an archive at all")});
    cases.push_back({"tiny.viv", text("BIG")});
    cases.push_back({"empty.viv", {}});
    {
        std::vector<uint8_t> v = good;
        ByteSpan(v).set_be_u32(12, static_cast<u32>(v.size() + 100)); // header beyond the file
        cases.push_back({"size_beyond.viv", v});
    }
    {
        std::vector<uint8_t> v = good;
        // The header ends with the last name's terminator, so overwriting that byte lets the name
        // run on into the data.
        v[layout.headerSize - 1] = 'x'; // last name unterminated
        cases.push_back({"unterminated.viv", v});
    }
    {
        std::vector<uint8_t> v = good;
        ByteSpan(v).set_be_u32(8, 3); // three entries claimed, two present
        cases.push_back({"bad_count.viv", v});
    }
    {
        std::vector<uint8_t> v = good;
        v[3] = '0'; // width 0
        cases.push_back({"width0.viv", v});
    }
    for (const Case& c : cases)
        put(c.name, c.bytes);
    // Two handles make a leak visible: if the seven refused mounts kept even one open, the two
    // opens at the end could not both succeed.
    start(/*handles*/ 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as a non-null value, so the null expected below has to be written by the failed
        // mount.
        FILEHANDLE h = reinterpret_cast<FILEHANDLE>(1);
        EXPECT_FALSE(FILESYS_addbigsync(c.name, 0, 50, &h));
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(FILE_loadbigheader(c.name, 0), nullptr);
    }
    // Nothing was left open: both handles are still free.
    FILEHANDLE x = nullptr, y = nullptr;
    ASSERT_TRUE(FILESYS_opensync("not_big.viv", FILE_MODE_READ, 50, &x));
    ASSERT_TRUE(FILESYS_opensync("tiny.viv", FILE_MODE_READ, 50, &y));
    EXPECT_TRUE(FILESYS_closesync(x, 50));
    EXPECT_TRUE(FILESYS_closesync(y, 50));
}

TEST_F(Disc, AnEntryPastTheArchiveEndIsNotFound) {
    std::vector<Entry> entries = {{"ok.txt", text("fine")}, {"long.txt", text("long")}};
    std::vector<uint8_t> v = tools::big::write(entries);
    // long.txt's size field (after the first entry, then its own offset) claims 1000 bytes.
    size_t second = 16 + 8 + 7;
    // The second record starts at 31: 16 bytes of header start, 8 for the first entry's offset and
    // size, and 7 for "ok.txt" with its terminator. Its size follows a 4-byte offset, at 35, and
    // is big-endian: 0x000003E8 is 1000.
    v[second + 4] = 0;
    v[second + 5] = 0;
    v[second + 6] = 0x03;
    v[second + 7] = 0xE8;
    put("p.viv", v);
    start();
    FILEHANDLE a = nullptr;
    // The directory itself is well formed, so the mount succeeds and only the entry that overruns
    // the file is left out.
    ASSERT_TRUE(FILESYS_addbigsync("p.viv", 0, 50, &a));
    EXPECT_EQ(str(load("ok.txt")), "fine");
    EXPECT_FALSE(FILESYS_existssync("long.txt", 50));
    EXPECT_TRUE(FILESYS_delbigsync(a, 50));
}

TEST_F(Disc, AMountThatRunsOutOfMemoryFails) {
    put_big("m.viv", {{"e", text("e")}});
    start();
    // A budget of 0 fails the first allocation; 1 grants the first and fails the second, so the
    // mount has to give back what it already got.
    for (int budget : {0, 1}) {
        fstest::tracker().failAfter = budget;
        FILEHANDLE a = nullptr;
        EXPECT_FALSE(FILESYS_addbigsync("m.viv", 0, 50, &a));
        fstest::tracker().failAfter = -1;
    }
    FILEHANDLE a = nullptr;
    // Mounting works once memory is back, so the failed attempts left nothing that blocks the
    // name.
    EXPECT_TRUE(FILESYS_addbigsync("m.viv", 0, 50, &a));
    EXPECT_TRUE(FILESYS_delbigsync(a, 50));
}

// --- whole-file helpers -----------------------------------------------------------------------

TEST_F(Disc, WholeFileHelpers) {
    std::vector<uint8_t> content = pattern(70000, 9);
    put("data/big.bin", content);
    put("data/empty.bin", {});
    put_big("data/arc.viv", {{"inner.bin", pattern(100, 10)}});
    start();
    EXPECT_EQ(FILE_size("data\\big.bin"), 70000);
    // Zero is also the size of an empty file, so FILE_exists is what tells a missing one apart.
    EXPECT_EQ(FILE_sizez("missing.bin"), 0);
    EXPECT_EQ(FILE_loadz("missing.bin", 0), nullptr);
    EXPECT_TRUE(FILE_exists("data/big.bin"));
    EXPECT_FALSE(FILE_exists("missing.bin"));

    void* whole = FILE_loadz("data\\big.bin", 0x400);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(0, std::memcmp(whole, content.data(), content.size()));
    // The block is labelled with the name just as the caller spelled it, backslashes included, and
    // its size is the exact file size.
    const fstest::Allocation& al = fstest::tracker().live.at(whole);
    EXPECT_EQ(al.id, "data\\big.bin");
    EXPECT_EQ(al.size, 70000);
    EXPECT_EQ(al.flags, 0x400);
    // The caller owns the block; left alone, it would be counted as still held at teardown.
    fstest::track_free(whole);

    FILEHANDLE a = nullptr;
    ASSERT_TRUE(FILESYS_addbigsync("data\\arc.viv", 0, 50, &a));
    // The helpers search mounted archives as well, so an entry is sized and loaded by its bare
    // name.
    EXPECT_EQ(FILE_size("inner.bin"), 100);
    void* inner = FILE_loadz("inner.bin", 0);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(0, std::memcmp(inner, pattern(100, 10).data(), 100));
    fstest::track_free(inner);
    EXPECT_TRUE(FILESYS_delbigsync(a, 50));

    // A file that cannot be read whole is not handed out as if it were.
    put("data/shrinks.bin", content);
    FILEHANDLE h = nullptr;
    ASSERT_TRUE(FILESYS_opensync("data/shrinks.bin", FILE_MODE_READ, 50, &h));
    std::filesystem::remove(dir / "data/shrinks.bin");
    // If a block was allocated before the load failed, it must have been freed too, or teardown
    // reports it.
    EXPECT_EQ(FILE_loadz("data/shrinks.bin", 0), nullptr);
    EXPECT_TRUE(FILESYS_closesync(h, 50));
}

TEST_F(Disc, LoadBigHeaderReadsTheWholeHeader) {
    std::vector<Entry> small = {{"one", text("1")}, {"two", text("22")}};
    std::vector<Entry> many;
    for (int i = 0; i < 300; i++)
        many.push_back({"name_number_" + std::to_string(i), pattern(3, i)});
    put_big("small.viv", small);
    // The 300 names alone take 4690 bytes with their terminators, so this header is well above the
    // 2704 bytes used as the minimum below.
    put_big("many.viv", many, {.form = BIG_FORM_C0FB});
    start();
    for (const char* name : {"small.viv", "many.viv"}) {
        SCOPED_TRACE(name);
        u8* h = static_cast<u8*>(FILE_loadbigheader(name, 0));
        ASSERT_NE(h, nullptr);
        u32 held = static_cast<u32>(fstest::tracker().live.at(h).size);
        EXPECT_GE(held, static_cast<u32>(BIG_sizeofheader(h)));
        // The short header gets a block of the minimum 2704 bytes, while the long one gets exactly
        // its own size.
        EXPECT_EQ(held, std::max<u32>(2704, static_cast<u32>(BIG_sizeofheader(h))));
        // Looks up the last entry of each archive, which is found only if the header was read to
        // its end.
        EXPECT_NE(BIG_locateentryz(h, std::string(name) == "small.viv" ? "two" : "name_number_299", 0,
                                   nullptr, nullptr),
                  nullptr);
        fstest::track_free(h);
    }
}

} // namespace
