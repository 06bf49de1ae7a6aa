// The weapon parameter reader over written files: record kinds in any order, unknown tags,
// duplicates, the file choice, the ".gsh" rewrite and every refused file.
#include "source/system/crc.h"
#include "tests/weapons/weapons_fixture.h"

#include <algorithm>
#include <cstring>

namespace weapons_test {
namespace {

using namespace tools::weapons;

// Weapon parameter files are built in memory, turned into bytes by the writer and handed to the
// parser through Parse, once for the weapon reader or once for the bullet reader. The weapon
// reader fills a list in file order, while the bullet reader fills two tables whose slots are
// picked by each record's own index. The tests then compare tables, returned flags and fault text.
// Debug lines pile up in Captured() for a whole test, so loops that count messages with Said clear
// it before each case.
class WeaponParamsTest : public WeaponsTest {};

// Compares raw bytes, so padding and whatever follows a name's terminator count too. Two weapons
// with equal fields still differ here unless the reader leaves those bytes the same on both runs.
bool SameWeapon(const WeaponProperties_struct& a, const WeaponProperties_struct& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(WeaponParamsTest, InterleavedRecordsLoadLikeGroupedOnes) {
    const File interleaved = SampleFile();
    File grouped = interleaved;
    // The sort must be stable: weapons are compared by position below, so records of one kind have
    // to keep their order from the interleaved file.
    std::stable_sort(grouped.records.begin(), grouped.records.end(),
                     [](const Record& a, const Record& b) { return a.kind < b.kind; });

    SWeaponParamsFile a, b;
    ASSERT_TRUE(Parse(Write(interleaved), WEAPON_PARAMS_READ_WEAPONS, a));
    ASSERT_TRUE(Parse(Write(grouped), WEAPON_PARAMS_READ_WEAPONS, b));
    ASSERT_EQ(a.weapons.size(), 5u);
    ASSERT_EQ(b.weapons.size(), 5u);
    for (size_t i = 0; i < a.weapons.size(); ++i) EXPECT_TRUE(SameWeapon(a.weapons[i], b.weapons[i])) << i;

    const WeaponProperties_struct& shotgun = a.weapons[2];
    EXPECT_EQ(static_cast<u32>(shotgun.crc), GetStringCRC("Shotgun"));
    EXPECT_EQ(shotgun.bulletsPerShot, 8);
    EXPECT_EQ(shotgun.bulletType, 15);
    EXPECT_STREQ(shotgun.spriteName, "shotgun.gsh") << "the weapon loader keeps its sprite names";
    EXPECT_EQ(shotgun.mesh.get(), nullptr) << "the file's slot words are not pointers";
    EXPECT_EQ(shotgun.sprite.get(), nullptr);

    SWeaponParamsFile c, d;
    ASSERT_TRUE(Parse(Write(interleaved), WEAPON_PARAMS_READ_BULLETS, c));
    ASSERT_TRUE(Parse(Write(grouped), WEAPON_PARAMS_READ_BULLETS, d));
    ASSERT_EQ(c.projectiles.size(), 36u);
    ASSERT_EQ(c.thrown.size(), 12u);
    EXPECT_EQ(0, std::memcmp(c.projectiles.data(), d.projectiles.data(), 36 * sizeof(ProjectileBulletProperties_struct)));
    EXPECT_EQ(0, std::memcmp(c.thrown.data(), d.thrown.data(), 12 * sizeof(ThrownBulletProperties_struct)));
    EXPECT_EQ(static_cast<u32>(c.projectiles[5].crc), GetStringCRC("RifleRound"));
    EXPECT_STREQ(c.projectiles[5].spriteName, "rifleammo.gsh");
    EXPECT_FLOAT_EQ(c.projectiles[5].tracerDelay, 2.0f);
    EXPECT_EQ(c.projectiles[5].lifetime, 60);
    EXPECT_EQ(static_cast<u32>(c.thrown[0].crc), GetStringCRC("BazookaRound"));
    EXPECT_EQ(c.thrown[0].fuse, 120);
    EXPECT_EQ(c.thrown[0].hasFuse, 1);
}

TEST_F(WeaponParamsTest, UnknownTagTakesTwoBytesAndTheFirstDuplicateIsKept) {
    File file;
    Weapon first;
    first.name = "Rifle";
    first.clipSize = 10;
    // The copy shares the name, so the two are duplicates, and clipSize (10 or 99) is all that
    // tells which one came out where.
    Weapon second = first;
    second.clipSize = 99;
    // An unknown tag stands before each weapon. Skipping more or fewer than its two bytes would
    // start the next record at the wrong place and spoil its clipSize. The -1 must not end the
    // reading either, since the weapon after it is still expected.
    file.records = {Record::Unknown(42), Record::Of(first), Record::Unknown(-1), Record::Of(second)};
    SWeaponParamsFile out;
    ASSERT_TRUE(Parse(Write(file), WEAPON_PARAMS_READ_WEAPONS, out));
    ASSERT_EQ(out.weapons.size(), 2u) << "the reader hands both on; the map keeps the first";
    EXPECT_EQ(out.weapons[0].clipSize, 10);
    EXPECT_EQ(out.weapons[1].clipSize, 99);
}

TEST_F(WeaponParamsTest, TablesHoldTheFixedSizesZeroedBeyondTheFile) {
    File file;
    Projectile p;
    // The index picks the slot, not the position in the file: this only projectile lands in
    // projectiles[3], and the thrown record with index 2 in thrown[2].
    p.index = 3;
    p.crc = 77;
    Thrown t;
    t.index = 2;
    t.crc = 88;
    file.records = {Record::Of(p), Record::Of(t)};
    SWeaponParamsFile out;
    ASSERT_TRUE(Parse(Write(file), WEAPON_PARAMS_READ_BULLETS, out));
    ASSERT_EQ(out.projectiles.size(), 36u);
    ASSERT_EQ(out.thrown.size(), 12u);
    EXPECT_EQ(out.projectiles[3].crc, 77);
    EXPECT_EQ(out.thrown[2].crc, 88);
    EXPECT_EQ(out.projectiles[35].crc, 0);
    EXPECT_EQ(out.thrown[11].crc, 0);
}

TEST_F(WeaponParamsTest, FileChoiceByModeAndDifficulty) {
    struct Case {
        bool multiplayer;
        int difficulty;
        int field;
        bool warns;
    };
    // In single player, difficulties 1, 2 and 3 give fields 3, 4 and 5, and anything else falls
    // back to 3 with a warning. Multiplayer gives 6 whatever the difficulty, so even 9 passes
    // without a warning.
    const Case cases[] = {{false, 1, 3, false}, {false, 2, 4, false}, {false, 3, 5, false}, {false, 0, 3, true},
                          {false, 7, 3, true},  {true, 1, 6, false},  {true, 3, 6, false},  {true, 9, 6, false}};
    for (const Case& c : cases) {
        Captured().clear();
        EXPECT_EQ(WeaponParams_ChooseField(c.multiplayer, c.difficulty), c.field) << c.difficulty;
        EXPECT_EQ(Said("Unknown difficulty level.  Assuming Easy... \n"), c.warns ? 1u : 0u) << c.difficulty;
    }
}

TEST_F(WeaponParamsTest, GshRewriteStaysInsideItsField) {
    struct Case {
        const char* name;
        // The size told to the function, which is smaller than the real 40-byte array, so that a
        // write past it can be seen.
        size_t field;
        const char* result;
        bool rewritten;
    };
    // The last period counts: "a.b.c" becomes "a.b.gsh". A name without a period is left alone and
    // still returns true; false means only that the new ending did not fit. A period at 8 needs 8
    // + 4 + 1 = 13 bytes, one at 9 needs 14.
    const Case cases[] = {
        {"a.tga", 33, "a.gsh", true},
        {"abc", 33, "abc", true},
        {"a.b.c", 33, "a.b.gsh", true},
        {"", 33, "", true},
        {"xxxxxxxx.t", 13, "xxxxxxxx.gsh", true}, // the period at 8 of 13: ".gsh" and its end fit exactly
        {"xxxxxxxxx.t", 13, "xxxxxxxxx.t", false}, // at 9 of 13: no room, kept
        {"xxxxxxxxxxx.", 13, "xxxxxxxxxxx.", false},
    };
    for (const Case& c : cases) {
        char field[40];
        std::memset(field, 'Z', sizeof field);
        // The extra byte copies the terminator; without it the name would run on into the 'Z'
        // filler.
        std::memcpy(field, c.name, std::strlen(c.name) + 1);
        Captured().clear();
        EXPECT_EQ(WeaponParams_RewriteToGsh(field, c.field), c.rewritten) << c.name;
        EXPECT_STREQ(field, c.result) << c.name;
        for (size_t i = c.field; i < sizeof field; ++i) ASSERT_EQ(field[i], 'Z') << c.name << ": written past the field";
        EXPECT_EQ(Said("no room"), c.rewritten ? 0u : 1u) << c.name;
    }
}

TEST_F(WeaponParamsTest, HostileFilesAreRefusedOrReadWithinTheirFields) {
    for (const HostileFile& file : Hostile()) {
        // Each file goes through both readers, because one may refuse what the other accepts; the
        // two expectations are kept apart in the file's own flags.
        for (EWeaponParamsReader reader : {WEAPON_PARAMS_READ_WEAPONS, WEAPON_PARAMS_READ_BULLETS}) {
            SWeaponParamsFile out;
            std::string fault;
            const bool ok = Parse(file.bytes, reader, out, &fault);
            const bool refuses = reader == WEAPON_PARAMS_READ_WEAPONS ? file.weaponsRefuse : file.bulletsRefuse;
            EXPECT_EQ(ok, !refuses) << file.name << " (reader " << reader << "): " << fault;
            if (ok) continue;
            EXPECT_NE(fault.find("test.wpn"), std::string::npos) << file.name;
            EXPECT_NE(fault.find(file.fault), std::string::npos) << file.name << ": " << fault;
            // A refusal must not hand out the records read before the fault, so all three tables
            // stay empty.
            EXPECT_TRUE(out.weapons.empty() && out.projectiles.empty() && out.thrown.empty()) << file.name;
        }
    }
}

TEST_F(WeaponParamsTest, NamesAreCutToTheirFields) {
    const std::vector<HostileFile> files = Hostile();
    // The name has to be one that Hostile() lists, because the result of find_if is dereferenced
    // directly.
    auto named = [&](const char* name) {
        return *std::find_if(files.begin(), files.end(), [&](const HostileFile& f) { return f.name == name; });
    };
    SWeaponParamsFile weapons, bullets;
    ASSERT_TRUE(Parse(named("unterminated_names").bytes, WEAPON_PARAMS_READ_WEAPONS, weapons));
    EXPECT_EQ(std::string(weapons.weapons[0].meshName), std::string(31, 'm'));
    EXPECT_EQ(std::string(weapons.weapons[0].spriteName), std::string(31, 's'));
    ASSERT_TRUE(Parse(named("unterminated_names").bytes, WEAPON_PARAMS_READ_BULLETS, bullets));
    EXPECT_EQ(std::string(bullets.projectiles[5].spriteName), std::string(32, 'p'));
    // Counts the messages of both parses above, as nothing clears the captured text in between.
    EXPECT_GE(Said("no terminator"), 3u);

    ASSERT_TRUE(Parse(named("period_at_name_end").bytes, WEAPON_PARAMS_READ_BULLETS, bullets));
    // The period is at 29, so ".gsh" and its terminator would need 29 + 4 + 1 = 34 bytes, one more
    // than a 32-character name with its end. In slot 7 the period is at 30 and would need 35.
    EXPECT_EQ(std::string(bullets.projectiles[5].spriteName), std::string(29, 'q') + ".tg") << "no room: kept";
    EXPECT_EQ(std::string(bullets.projectiles[7].spriteName), std::string(30, 'r') + ".t");
}

} // namespace
} // namespace weapons_test
