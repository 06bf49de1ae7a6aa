// Music maps, projects and tracks: what registration refuses, instances of a voice, the track
// records and their names, and the library's life from its first track to its last.

#include "music_fixture.h"

#include <cstring>

namespace {

namespace tm = tools::music;

// Checks how maps become projects and how tracks hang off them, by driving the library against a
// simulated glue and reading its project table after the calls. A key joins an instance bit (28 to
// 31) with a voice bit such as this one, and a track's handle adds one low bit for its index. A
// map must be added before a track can be created under its key. Destroying tracks hands their
// memory back and frees emptied projects.
constexpr u32 kVoice0 = 0x01000000;

TEST_F(MusicTest, MalformedMapsAreRefusedAndTheProjectsStayAsTheyWere) {
    const std::vector<tm::Hostile> hostile = tm::hostile_maps();
    // The loop below starts at 1, so the good map has to be entry 0; otherwise a hostile map would
    // go untested.
    ASSERT_EQ(hostile.front().name, "good");
    EXPECT_EQ(TRWD_addmapfile(hostile.front().bytes.data(), int(hostile.front().bytes.size())), 0);
    const TRWDPROJECT before = project(0);
    for (size_t i = 1; i < hostile.size(); i++) {
        const tm::Hostile& h = hostile[i];
        EXPECT_EQ(TRWD_addmapfile(h.bytes.data(), int(h.bytes.size())), TRWD_ERR_REFUSED) << h.name << ": " << h.why;
    }
    EXPECT_EQ(project(0).key, before.key);
    // The good map took slot 0, so a map in a later slot would mean a refused one was half
    // registered.
    for (int s = 1; s < TRWD_MAXPROJECTS; s++)
        EXPECT_EQ(project(s).map, nullptr) << "slot " << s;
    EXPECT_EQ(TRWD_addmapfile(nullptr, 0), TRWD_ERR_REFUSED);
    EXPECT_EQ(trwd.busy.load(), 0);
}

TEST_F(MusicTest, MapsOfOneVoiceTakeInstanceBitsInOrderAndAFifthIsRefused) {
    for (int i = 0; i < 4; i++)
        ASSERT_EQ(add(tm::silent_map()), 0);
    // Instance bits are handed out from bit 28 upwards: 0x11000000 first, then 0x21000000. The
    // fourth map uses up the last bit, so a fifth has none to take.
    EXPECT_EQ(project(0).key, 0x10000000 | kVoice0);
    EXPECT_EQ(project(1).key, 0x20000000 | kVoice0);
    EXPECT_EQ(add(tm::silent_map()), TRWD_ERR_REFUSED);

    // A handle with bit 29 and the voice bit reaches only the second instance.
    ASSERT_GE(create(0x10000000 | kVoice0, 0), 0);
    ASSERT_GE(create(0x20000000 | kVoice0, 0), 0);
    EXPECT_EQ(TRWD_control(int(0x20000000 | kVoice0 | 1), 9), 0);
    EXPECT_EQ(project(0).track[0]->control, 0);
    EXPECT_EQ(project(1).track[0]->control, 9);
    EXPECT_EQ(TRWDI_gettrackptr(int(0x20000000 | kVoice0 | 1)), project(1).track[0]);
    EXPECT_EQ(TRWD_control(int(0x20000000 | 0x02000000 | 1), 5), TRWD_ERR_BUSY) << "no project of voice 1";
}

TEST_F(MusicTest, TrackOverheadAndShortNames) {
    EXPECT_EQ(TRWD_overheadtrack(2, 100), 256) << "220 + 32 rounded down to 240, plus 16";
    // The first character is the instance number counted from bit 28, or 5 without such a bit. The
    // rest is the name after the last separator, ended by a dot or digit and padded or cut to
    // seven: a/b:c9x.ast leaves c.
    const struct {
        const char* file;
        u32 key;
        const char* name;
    } cases[] = {
        {"data\\1\\1_1\\sound\\music.ast", 0x10000000, "1music  "},
        {"a/b:c9x.ast", 0x20000000, "2c      "},
        {"longername", 0x80000000, "4longern"},
        {"x", 0, "5x      "}, // no instance bit
        {"", 0x40000000, "3       "},
    };
    for (const auto& c : cases) {
        char name[9];
        TRWDI_shortname(name, c.file, c.key);
        EXPECT_STREQ(name, c.name) << c.file;
    }
}

TEST_F(MusicTest, TracksAreCreatedOncePerIndexWithinARegisteredProject) {
    ASSERT_EQ(add(tm::silent_map()), 0);
    const u32 key = 0x10000000 | kVoice0;
    const int h = create(key, 3, 750, "data\\1\\1_1\\sound\\music.ast");
    // Index 3 becomes bit 3, so the handle is 0x11000000 | 8.
    EXPECT_EQ(h, int(key | 8));
    ASSERT_NE(project().track[3], nullptr);
    EXPECT_EQ(sim.tracks[0].name, "1music  ") << "the glue gets the short name";
    EXPECT_EQ(project().track[3]->beat, -1) << "a stream track";
    EXPECT_EQ(create(key, 3), TRWD_ERR_TAKEN);
    EXPECT_EQ(create(0x10000000 | 0x02000000, 0), TRWD_ERR_BUSY) << "no project has that key";
    const std::string longName(300, 'n');
    ASSERT_GE(create(key, 4, 20, longName.c_str()), 0);
    EXPECT_EQ(std::strlen(project().track[4]->file), 127u) << "the name is cut";
    EXPECT_EQ(project().track[4]->beat, 0) << "a bank track";
    // A glue that has no slot: its error, and the index stays free.
    for (TRWDSIMTRACK& t : sim.tracks)
        t.used = true;
    EXPECT_EQ(create(key, 5), -13);
    EXPECT_EQ(project().track[5], nullptr);
}

TEST_F(MusicTest, DestroyingTheLastTrackEndsTheServiceAndTheNextMapStartsAfresh) {
    ASSERT_EQ(add(tm::silent_map()), 0);
    ASSERT_EQ(add(tm::silent_map()), 0);
    const u32 first = 0x10000000 | kVoice0, second = 0x20000000 | kVoice0;
    ASSERT_GE(create(first, 0), 0);
    ASSERT_GE(create(second, 0), 0);
    ASSERT_GE(create(second, 1), 0);
    ASSERT_NE(sim.service, nullptr) << "the first track starts the service";

    // One track a call; an emptied project is freed.
    EXPECT_EQ(TRWD_destroy(int(second | 0xffffff)), memory[1]->data());
    // -1 has all bits set and so fits any track. The one taken is the first project's only track,
    // which empties that project.
    EXPECT_EQ(TRWD_destroy(-1), memory[0]->data());
    // The surviving project need not be in slot 0, because a freed slot keeps a place in the
    // table, so the loop looks through them all.
    int live = 0;
    for (int s = 0; s < TRWD_MAXPROJECTS; s++)
        if (project(s).map) {
            live++;
            EXPECT_EQ(project(s).key, second);
        }
    EXPECT_EQ(live, 1) << "the emptied project is freed";
    EXPECT_NE(sim.service, nullptr);
    EXPECT_EQ(TRWD_destroy(-1), memory[2]->data());
    // Null means no track is left, so a caller can repeat the call until then to get each block
    // back.
    EXPECT_EQ(TRWD_destroy(-1), nullptr);
    EXPECT_EQ(sim.service, nullptr) << "the last track ends the service";
    EXPECT_EQ(trwd.initialised, 0);
    EXPECT_EQ(trwd.busy.load(), 0);

    // The library starts again: the earlier registrations are gone.
    ASSERT_EQ(add(tm::silent_map()), 0);
    // Instance bit 28 is given out again, although two maps had taken bits before the shutdown.
    EXPECT_EQ(project(0).key, 0x10000000 | kVoice0);
}

TEST_F(MusicTest, ProjectsSortByKeyAsSignedNumbers) {
    for (int i = 0; i < 4; i++)
        ASSERT_EQ(add(tm::silent_map()), 0);
    ASSERT_EQ(create(0x10000000 | kVoice0, 0), int(0x11000001));
    ASSERT_EQ(create(0x80000000 | kVoice0, 0), int(0x81000001));
    ASSERT_EQ(create(0x20000000 | kVoice0, 0), int(0x21000001));
    // Destroying a track of instance 2's project (none) leaves everything; instance 0's frees it.
    EXPECT_EQ(TRWD_destroy(int(0x40000000 | kVoice0 | 1)), nullptr);
    EXPECT_NE(TRWD_destroy(int(0x10000000 | kVoice0 | 1)), nullptr);
    EXPECT_EQ(project(0).key, 0x80000000 | kVoice0) << "instance bit 31 is negative and sorts first";
    // Key 0 lies between the negative 0x81000000 and the positive 0x21000000, so the freed slot
    // ends up in the middle of the table, not at its end.
    EXPECT_EQ(project(1).map, nullptr) << "the freed slot (key 0)";
    EXPECT_EQ(project(2).key, 0x20000000 | kVoice0);
    EXPECT_EQ(project(3).key, 0x40000000 | kVoice0);
}

} // namespace
