// The level property data: validation and patch-up, fixed and flexible triggers read by name, by
// channel and by transform, the trigger start-up, reloads and refused files.
#include "source/ai_core/aisplinepath.h"
#include "platform/bytes.h"
#include "source/ai_script/flexprop.h"
#include "source/ai_script/propertydata.h"
#include "source/ai_script/triggerobject.h"
#include "source/ai_core/aifilter.h"
#include "source/ai_core/aipathfinding.h"
#include "source/display/light.h"
#include "source/system/crc.h"
#include "source/system/tlt_private.h"
#include "tests/script/object_fixture.h"
#include "source/ai_script/proptree.h"
#include "tools/property/property_writer.h"
#include "tools/script/level_script.h"

#include <bit>
#include <cmath>

namespace property_data_test {

using scripttest::ObjectTest;
using scripttest::on;
using scripttest::RecorderState;
using namespace tools::property;

// Fixture for tests that run the real loader over property images built in memory. It keeps the
// image in the host's archive under one name, so a test can load it, inspect the triggers in the
// global table and then compare the bytes the loader left behind.
class PropertyData : public ObjectTest {
protected:
    // The light manager must exist before a test loads anything, because loading registers the
    // file's animated lights with it.
    void SetUp() override {
        ObjectTest::SetUp();
        CAnimLightManager::InitClass(nullptr);
    }
    // Undoes SetUp in reverse: property data goes first, while the light manager still exists, and
    // the base fixture goes last. The failed flag is a global that a refused file sets, so it is
    // cleared here to keep one test's refusal out of the next.
    void TearDown() override {
        FreePropertyMemory();
        CAnimLightManager::ShutdownClass();
        g_toilet.failed = false;
        ObjectTest::TearDown();
    }
    // With reload set, the bytes argument is ignored and the archive keeps the image it has,
    // including whatever an earlier load patched into it. Without reload, the image is replaced
    // first, so the loader meets unpatched data.
    bool load(const std::vector<uint8_t>& bytes, bool reload = false) {
        if (!reload) host->archive.put("level.bpd", bytes);
        return LoadPropertyBPD("level.bpd", reload);
    }
    // Returns the archive's present bytes. Loading patches that image in place, so comparing two
    // results shows whether a load wrote anything.
    std::vector<uint8_t> image() { return host->archive.bytes("level.bpd"); }
    // Fixed records come first in the table and flexible properties follow. With the sample file's
    // sixteen records, 0 to 15 are fixed and 16 is the first flexible one. The index is not
    // checked here, so a test should assert g_pNumTriggers first.
    static TriggerObject& trigger(int i) { return g_pTriggerObjects[i]; }
    static u32 crc(const char* s) { return GetStringCRC(s); }
};

// The sample file with a few records made to show particular rules.
PropertyFile edge_file() {
    // In the sample file a record's index is also its kind, so these edits touch kinds 1 and 4.
    // The tests below rely on that when they pass a kind to trigger().
    PropertyFile f = sample_property_file();
    f.records[1].flagByte = 0x01; // "Retrigger" set, channel 18 (bit 7) clear
    f.records[4].layoutVersion = 3; // by-name reads answer defaults
    return f;
}

TEST_F(PropertyData, FixedRecordsReadByNameInAnyCaseWithTheirKindsTables) {
    ASSERT_TRUE(load(write_property_file(edge_file()).bytes)) << reports();
    // Sixteen fixed records plus two flexible properties; the header's own count, checked next,
    // covers the fixed ones alone.
    ASSERT_EQ(g_pNumTriggers, 16 + 2);
    EXPECT_EQ(g_pBPDHeader->numRecords, 16);
    EXPECT_EQ(reports().find("flexprop"), std::string::npos) << reports();
    EXPECT_EQ(console_test::CountOf(reports(), "Unknown property type"), 1u) << "kind 15";

    const TriggerObject& core = trigger(1);
    EXPECT_FALSE(core.IsFlexible());
    EXPECT_EQ(core.GetInt("proximitytype"), 0);
    EXPECT_EQ(core.GetInt("ID"), 101);
    EXPECT_EQ(core.GetInt("id"), 101) << "legacy names ignore case";
    EXPECT_FLOAT_EQ(core.GetFloat("Proximity1"), 2.0f);
    EXPECT_EQ(core.GetInt("Team"), 2);
    EXPECT_STREQ(core.GetString("Script"), "Script1");
    EXPECT_EQ(core.GetCRC("ChildType"), 0xC0DE0001u);
    // The same flag byte is read in two ways. By name, Retrigger tests mask 0x01 and finds it set;
    // channel 18 tests 0x80, and 0x01 & 0x80 is 0. Making the two agree would change what one kind
    // of caller sees.
    EXPECT_TRUE(core.GetBool("Retrigger"));
    EXPECT_EQ(core.GetLegacyField(18), 0) << "channel 18 reads bit 7, not the Retrigger mask";
    // A list is a count followed by its entries, so group[0] is 2 and the entries sit in group[1]
    // and group[2].
    const u32* group = core.GetList("Group");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group[0], 2u);
    EXPECT_EQ(group[1], 0x00030105u);
    // An empty list and no list are different answers: the first is a valid pointer to a count of
    // 0, the second is null. Code that walks a fixed record's list has to check the pointer before
    // it reads the count.
    ASSERT_NE(core.GetList("OnActivateByEnemy"), nullptr);
    EXPECT_EQ(core.GetList("OnActivateByEnemy")[0], 0u) << "an empty list";
    EXPECT_EQ(core.GetList("OnPlayerExitProximity"), nullptr) << "offset 0 stays none";
    // On a fixed trigger HasField says yes even to an unknown name, and the read then gives 0. It
    // cannot be used to probe a fixed record, unlike a flexible trigger, where a missing field
    // answers false.
    EXPECT_TRUE(core.HasField("NoSuchField"));
    EXPECT_EQ(core.GetInt("NoSuchField"), 0);

    // A wrong type still counts as found: the zero value and one line.
    reports().clear();
    EXPECT_EQ(core.GetFloat("Script"), 0.0f);
    EXPECT_EQ(console_test::CountOf(reports(), "Invalid Field type."), 1u);

    // The kind's own table first (enemy), then the core.
    const TriggerObject& enemy = trigger(3);
    // The expected numbers follow from the sample's fill, where the byte at offset 0x70 is 0x10
    // and each next byte is one higher. PathID is the two bytes at 0x84, 0x24 and 0x25, read low
    // byte first as 0x2524.
    EXPECT_EQ(enemy.GetInt("HitPoints"), 0x10);
    EXPECT_EQ(enemy.GetInt("ReactionDelay"), 0x19);
    EXPECT_EQ(enemy.GetInt("PathID"), 0x2524);
    // The distance is stored as a 16-bit count of sixteenths: 0x2B2A is 11050, and 11050 * 0.0625
    // gives 690.625.
    EXPECT_FLOAT_EQ(enemy.GetFloat("AttackDistance"), 0x2B2A * 0.0625f);
    EXPECT_EQ(enemy.GetInt("ID"), 103);
    EXPECT_EQ(trigger(2).GetInt("DumpCount"), 0x11) << "mechanic";
    EXPECT_EQ(trigger(4).GetInt("PowerUpCount"), 0) << "layout version 3: defaults";
    EXPECT_EQ(trigger(4).GetID(), 104) << "the record itself still answers";

    // Indexed by kind. Kinds 2, 3, 4, 5, 8 and 13 have a binding of their own; the other ten, the
    // unknown kind 15 among them, answer 0.
    const int binding[16] = {0, 0, 1, 3, 4, 5, 0, 0, 2, 0, 0, 0, 0, 6, 0, 0};
    for (int i = 0; i < 16; i++) EXPECT_EQ(trigger(i).GetNativeBindingType(), binding[i]) << "kind " << i;
    EXPECT_TRUE(trigger(13).IsAnimatedLight());
    EXPECT_EQ(trigger(13).GetScript(), nullptr);
    // Field offsets, raw data and class names belong to flexible properties. A fixed record
    // answers -1 or null, so callers must be ready for both.
    EXPECT_EQ(trigger(1).GetFieldOffset("ID"), -1);
    EXPECT_EQ(trigger(1).GetData(0), nullptr);
    EXPECT_EQ(trigger(1).GetClassName(), nullptr);
}

// Checks the numbered channels against values worked out from the fill pattern, so a channel that
// reads a wrong offset, width or scale gives a visibly different number.
TEST_F(PropertyData, ChannelsReadEachKindsFields) {
    ASSERT_TRUE(load(write_property_file(edge_file()).bytes)) << reports();
    // The kinds' bytes from 0x70 are 0x10, 0x11, ... (see the sample file).
    auto byte = [](int offset) { return 0x10 + (offset - 0x70); };
    // Builds the value low byte first, as the file stores it: word(0x74) joins 0x14, 0x15, 0x16
    // and 0x17 into 0x17161514.
    auto word = [&](int offset) {
        return static_cast<s32>(u32(byte(offset)) | u32(byte(offset + 1)) << 8 | u32(byte(offset + 2)) << 16 |
                                u32(byte(offset + 3)) << 24);
    };
    // Goes through s16 so that the expected value is sign-extended the way a signed 16-bit field
    // would be. At the offsets used here the high byte stays below 0x80, so the results are
    // positive.
    auto half = [&](int offset) { return static_cast<s32>(static_cast<s16>(byte(offset) | byte(offset + 1) << 8)); };
    // A channel returns an s32, so a float arrives as its raw bits and not as a rounded integer.
    // For 0x80 the half is 0x2120, or 8480, which gives 530.0, and the bits of 530.0f are
    // compared.
    auto sixteenths = [&](int offset) { return std::bit_cast<s32>(static_cast<float>(half(offset)) / 16.0f); };
    // The same channel number means different things to different kinds: channel 23 reads offset
    // 0x74 for kind 2, 0x90 for kinds 3 and 9, and 0x84 for kind 11. Kinds 0 and 15 answer 0 on
    // channel 2, where kind 1 gives its ID.
    const struct {
        int kind, channel;
        s32 value;
    } cases[] = {
        {1, 0, 0},           {1, 2, 101},          {1, 4, 2},           {1, 5, static_cast<s32>(0xC0DE0001u)},
        {1, 9, std::bit_cast<s32>(2.0f)}, {1, 20, 0}, {2, 18, 1}, {2, 20, 0}, {2, 22, byte(0x70)},
        {2, 23, word(0x74)}, {2, 24, byte(0x71)}, {2, 25, 0},
        {3, 23, word(0x90)}, {3, 26, byte(0x72)}, {3, 29, word(0xA0)}, {3, 36, sixteenths(0x80)},
        {3, 42, half(0x84)}, {3, 47, sixteenths(0x8A)}, {3, 51, byte(0x7C)},
        {4, 22, byte(0x70)}, {5, 22, 0}, {5, 25, 1}, {5, 29, 0}, {7, 22, word(0x70)},
        {8, 25, word(0x78)}, {9, 23, word(0x90)}, {9, 30, word(0x94)}, {9, 33, word(0x8C)},
        {10, 30, word(0x84)}, {11, 23, word(0x84)}, {11, 28, word(0x80)}, {12, 26, half(0x74)},
        {12, 27, word(0x78)}, {13, 24, 1}, {13, 25, 2}, {14, 22, word(0x78)}, {14, 26, half(0x74)},
        {0, 2, 0}, {15, 2, 0}, {6, 22, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " channel " << c.channel);
        EXPECT_EQ(trigger(c.kind).GetLegacyField(c.channel), c.value);
    }
    // Channels are for fixed records. This trigger does have an ID, yet channel 2 answers 0; it
    // has to be asked by name or through GetID.
    EXPECT_EQ(trigger(16).GetLegacyField(2), 0) << "a flexible trigger";
}

// Reads one flexible trigger whose fields are spread over its own class and its ancestors, then
// checks what lookups answer when a field is missing.
TEST_F(PropertyData, FlexiblePropertiesInheritAndTheLaterClassWins) {
    ASSERT_TRUE(load(write_property_file(sample_property_file()).bytes)) << reports();
    const TriggerObject& leaf = trigger(16);
    ASSERT_TRUE(leaf.IsFlexible());
    EXPECT_EQ(leaf.GetInt("ID"), 42) << "a grandparent's field";
    const u32* group = leaf.GetList("Group");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group[0], 2u);
    EXPECT_EQ(group[2], 9u);
    EXPECT_FLOAT_EQ(leaf.GetFloat("Grand"), 2.5f);
    EXPECT_FLOAT_EQ(leaf.GetFloat("Speed"), -1.5f);
    EXPECT_TRUE(leaf.GetBool("Enabled"));
    EXPECT_STREQ(leaf.GetString("Name"), "Hello");
    EXPECT_EQ(leaf.GetString("Other"), nullptr) << "string index 0";
    EXPECT_EQ(leaf.GetInt("Late"), 5) << "the later class of the name is the parent";
    // A CRC read of a string field hashes the text and does not return the stored index. For a
    // file name, the directories and everything from the first dot are dropped before hashing, so
    // the next check expects the hash of plain "crate".
    EXPECT_EQ(leaf.GetCRC("Name"), crc("Hello"));
    EXPECT_EQ(leaf.GetCRC("Model"), crc("crate")) << "a file name's base, both separators, first dot";
    EXPECT_EQ(leaf.GetEnum("Kind"), 3);
    EXPECT_STREQ(leaf.GetScript(), "Leaf");
    EXPECT_STREQ(leaf.GetClassName(), "Leaf");
    EXPECT_EQ(leaf.GetChildScript(), nullptr);
    EXPECT_EQ(leaf.GetID(), 42);
    // The offset counts bytes from the start of the property's data, which GetData exposes. Offset
    // 0 holds the inherited ID, hence the 42 read through the pointer below.
    EXPECT_EQ(leaf.GetFieldOffset("Name"), 20);
    ASSERT_NE(leaf.GetData(0), nullptr);
    EXPECT_EQ(*leaf.GetData(0), 42u);
    EXPECT_TRUE(FlexProp(leaf.Flex()).IsA("Base"));
    EXPECT_FALSE(FlexProp(leaf.Flex()).IsA("base")) << "class names are case-sensitive";

    // Missing fields: the warning with the key and the default.
    reports().clear();
    // A miss gives the default and logs a warning. The same spelling "id" works on a fixed record,
    // so a name that is sloppy about case stops working once the trigger becomes flexible.
    EXPECT_EQ(leaf.GetInt("id"), 0) << "flexible names are keys: case-sensitive";
    EXPECT_FALSE(leaf.HasField("Nope"));
    // A missing list on a flexible trigger is a valid empty list, not null, so a loop over its
    // count simply runs zero times.
    ASSERT_NE(leaf.GetList("Nope"), nullptr);
    EXPECT_EQ(leaf.GetList("Nope")[0], 0u);
    EXPECT_EQ(leaf.GetFloat("Nope"), 0.0f);
    EXPECT_NE(reports().find("WARNING: Couldn't find flexprop int field"), std::string::npos) << reports();
    EXPECT_NE(reports().find("WARNING: Couldn't find flexprop list field"), std::string::npos);
    EXPECT_NE(reports().find("WARNING: Couldn't find flexprop float field"), std::string::npos);

    ASSERT_NE(g_pStringTable, nullptr);
    // Index 0 means no string, and indices past the end or below zero also give null, so a caller
    // has to test the result before using it as text.
    EXPECT_EQ(g_pStringTable->LookupString(0), nullptr);
    EXPECT_EQ(g_pStringTable->LookupString(100000), nullptr);
    EXPECT_EQ(g_pStringTable->LookupString(-1), nullptr);
}

TEST_F(PropertyData, TransformsLightsAndBaseNames) {
    ASSERT_TRUE(load(write_property_file(sample_property_file()).bytes)) << reports();
    CMatrix m;
    trigger(16).GetMatrix(m);
    EXPECT_EQ(m.GetPos().x, 1.0f);
    EXPECT_EQ(m.GetPos().z, 3.0f);
    EXPECT_EQ(m.GetFront().y, 1.0f);
    // The rotation matrix leaves the translation out: z was 3 in the full matrix and is 0 here.
    trigger(16).GetRotationMatrix(m);
    EXPECT_EQ(m.GetPos().z, 0.0f);
    // The setter changes the trigger's stored position, which the next read returns.
    trigger(16).SetPositionZ(9.0f);
    CVector3 p;
    trigger(16).GetPosition(p);
    EXPECT_EQ(p.z, 9.0f);
    // Trigger 5 is a fixed record, which stores its rotation as a quaternion, so the axes come out
    // of a conversion and are compared with a tolerance instead of exactly.
    trigger(5).GetMatrix(m);
    EXPECT_EQ(m.GetPos().x, 5.0f);
    EXPECT_NEAR(m.GetRight().x, 1.0f, 1e-6f) << "the identity quaternion";
    CVector3 forward;
    trigger(5).GetForward(forward);
    EXPECT_NEAR(forward.y, 1.0f, 1e-6f);

    // Kind 13's arrays are record-relative, the list's file-relative; both usable.
    const auto* light = reinterpret_cast<const KVT_animatedLight_Struct*>(trigger(13).Fixed());
    ASSERT_NE(light->colourTable.get(), nullptr);
    EXPECT_EQ(reinterpret_cast<const u32*>(light->colourTable.get())[1], 0x00FF00FFu);
    EXPECT_EQ(light->values.get()[1], 1.0f);
    // These lights are listed in the header, apart from the kind 13 record above. The manager
    // keeps separate counts for them: two registered from this list, and one property light from
    // the record.
    ASSERT_EQ(g_pBPDHeader->numAnimLights, 2);
    const KVT_animatedLight_Struct& listed = g_pBPDHeader->animLights.get()[1];
    EXPECT_EQ(reinterpret_cast<const u32*>(listed.colourTable.get())[2], 0x708090FFu);
    EXPECT_EQ(listed.values.get()[0], 0.25f);
    EXPECT_EQ(CAnimLightManager::GetInstance()->NumRegistered(), 2);
    EXPECT_EQ(CAnimLightManager::GetInstance()->NumPropertyLights(), 1) << "kind 13 without a script";

    ASSERT_NE(g_pLightVolumes, nullptr);
    ASSERT_EQ(g_pLightVolumes[0].numPlanes, 2);
    EXPECT_EQ(g_pLightVolumes[0].planes.get()[1].d, 5.0f);
    ASSERT_EQ(g_pLightVolumes[0].numLights, 2);
    EXPECT_EQ(g_pLightVolumes[0].lights.get()[1].kind, BPDLight::KIND_DIRECTIONAL);
    EXPECT_EQ(g_pLightVolumes[0].lights.get()[1].direction[2], -1.0f);
    // A volume without lights has a null pointer, not the address of an empty array; the patching
    // must leave a zero offset alone.
    EXPECT_EQ(g_pLightVolumes[1].lights.get(), nullptr);
    EXPECT_EQ(g_pLightVolumes[0].priority, 3);
    ASSERT_NE(g_aigAIFilterGlobalObject.GetSplinePathManager(), nullptr);
    EXPECT_EQ(g_aigAIFilterGlobalObject.GetSplinePathManager()->GetPathCount(), 2u) << "one poly path, both ways";
    // The offset table's entries are addresses now; an entry of 0 stays none.
    const u8* base = reinterpret_cast<const u8*>(g_pBPDHeader);
    // The first entry was a file offset equal to the header's size and has become the image's base
    // plus that offset. Adding the base to the zero entry as well would make a missing item look
    // present.
    ASSERT_EQ(g_pBPDHeader->numTable20, 2);
    EXPECT_EQ(g_pBPDHeader->table20.get()[0].get(), base + sizeof(BPDHeader));
    EXPECT_EQ(g_pBPDHeader->table20.get()[1].get(), nullptr);

    // The name starts after the last separator of either kind and stops at the first dot after it:
    // "a\b/c.d.e" gives "c", not "c.d". A path that ends in a separator gives an empty string.
    const struct {
        const char* path;
        const char* base;
    } names[] = {{"a\\b/c.d.e", "c"}, {"a/b\\c.d", "c"}, {"plain", "plain"}, {"dir/", ""}, {"", ""}};
    for (const auto& n : names) {
        char out[16];
        GetBaseName(n.path, out, sizeof out);
        EXPECT_STREQ(out, n.base) << n.path;
    }
    // The size includes the terminator, so four bytes hold three characters and the zero, and a
    // long name is cut short without overrunning the buffer.
    char small[4];
    GetBaseName("longname.x", small, sizeof small);
    EXPECT_STREQ(small, "lon");
}

// Loads the same level twice with nothing but the version number changed, so any difference in the
// area network comes from the version check alone.
TEST_F(PropertyData, OnlyAVersion13FileHandsItsAreaNetworkToTheAI) {
    PropertyFile f = sample_level_properties();
    ASSERT_EQ(f.version, 13);
    f.version = 12;
    ASSERT_TRUE(load(write_property_file(f).bytes)) << reports();
    EXPECT_EQ(g_iNumPathFindingAreas, 0);
    // The first load is released before the second, so the counts checked below can come from the
    // version 13 data only.
    FreePropertyMemory();
    f.version = 13;
    ASSERT_TRUE(load(write_property_file(f).bytes)) << reports();
    EXPECT_EQ(g_iNumPathFindingAreas, static_cast<int>(f.areaNetwork.areas.size()));
    // The AI receives a pointer into the loaded image, not a copy, so the areas last no longer
    // than the property data they belong to.
    EXPECT_EQ(g_pPathFindingAreas, g_pBPDHeader->areas.get());
    EXPECT_EQ(g_pBPDHeader->numVertices, static_cast<int>(f.areaNetwork.vertices.size()));
}

TEST_F(PropertyData, AReloadRecountsAndNothingIsPatchedTwice) {
    ASSERT_TRUE(load(write_property_file(sample_property_file()).bytes)) << reports();
    const std::vector<uint8_t> patched = image();
    // Shows that the load really wrote into the archive's image. Without this, the later
    // comparisons with the patched bytes would prove nothing.
    EXPECT_NE(patched, write_property_file(sample_property_file()).bytes);
    // A deliberately wrong count. A reload that trusted the old value would add the two flexible
    // entries to 5 and reach 7; starting from the header's 16 gives 18.
    g_pNumTriggers = 5; // whatever the last start-up left
    const int resets = g_aigAIFilterGlobalObject.m_splineResets;
    ASSERT_TRUE(load({}, true));
    EXPECT_EQ(g_pNumTriggers, 18) << "from 0x2C, then the flexible entries again";
    EXPECT_EQ(g_aigAIFilterGlobalObject.m_splineResets, resets + 1);
    // Patching turns offsets into addresses, so a second pass would add the base again and leave
    // pointers outside the image. Unchanged bytes show that the pass was skipped.
    EXPECT_EQ(image(), patched);
    EXPECT_EQ(trigger(16).GetInt("ID"), 42);
    // The same image loaded again (a new start of the scripting system) is not patched again, a
    // trigger moved since or not.
    trigger(5).SetPositionZ(4.0f);
    const std::vector<uint8_t> moved = image();
    FreePropertyMemory();
    // Calls the loader directly because load() without reload would first put fresh bytes into the
    // archive, and the case under test is an image that is already patched.
    ASSERT_TRUE(LoadPropertyBPD("level.bpd", false)) << reports();
    EXPECT_EQ(image(), moved);
    CVector3 p;
    trigger(5).GetPosition(p);
    // Moving a fixed trigger writes to its record inside the image, so the new height survives
    // both the free and the next load. The image cannot be recognised as patched by comparing it
    // with its original contents.
    EXPECT_EQ(p.z, 4.0f);
    EXPECT_EQ(g_pNumTriggers, 18);
    EXPECT_EQ(trigger(16).GetList("Group")[2], 9u);
    EXPECT_STREQ(trigger(1).GetString("Script"), "Script1");
}

TEST_F(PropertyData, ASecondFileReplacesTheFirstsFlexibleTriggers) {
    // Another level's file loaded over the first one without freeing it (a second level in one
    // process): only the second file's flexible properties become triggers.
    ASSERT_TRUE(load(write_property_file(sample_property_file()).bytes)) << reports();
    ASSERT_EQ(g_pNumTriggers, 18);
    PropertyFile second;
    second.records.resize(1);
    second.classes = {{"Lone", "", {{"ID", 1, 0}}}};
    second.properties = {
        {"only", "Lone", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {{Value::WORD, 0, 7, {}, {}}}, 4}};
    ASSERT_TRUE(load(write_property_file(second).bytes)) << reports();
    // Keeping the first file's two flexible properties would give 4 here instead of 2. The
    // database count at the end checks the same rule at its source.
    ASSERT_EQ(g_pNumTriggers, 2) << "one fixed record and the second file's one property";
    EXPECT_STREQ(trigger(1).GetClassName(), "Lone");
    EXPECT_EQ(trigger(1).GetInt("ID"), 7);
    EXPECT_EQ(FlexPropDatabase::GetNumProperties(), 1);
}

// Guards against field offsets kept from an earlier file. With the first layout's offsets, the
// second file's volume type would be read from offset 0, where the radius bits 0x40000000 now lie,
// and its radius from offset 4, which holds 0.
TEST_F(PropertyData, AFlexibleVolumeIsReadWithTheFieldsOfTheDataLoadedNow) {
    // Two files whose volume classes lay their fields out differently, one after the other: the
    // second file's sphere is read with its own offsets.
    const s32 radius = std::bit_cast<s32>(2.0f);
    for (bool radiusFirst : {false, true}) {
        PropertyFile f;
        f.records.resize(1);
        const int volumeAt = radiusFirst ? 4 : 0, radiusAt = radiusFirst ? 0 : 4;
        f.classes = {{"Sphere", "", {{"VolumeType", 1, volumeAt}, {"Radius", 1, radiusAt}}}};
        f.properties = {{"ball", "Sphere", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0},
                         {{Value::WORD, volumeAt, 0, {}, {}}, {Value::WORD, radiusAt, radius, {}, {}}}, 8}};
        ASSERT_TRUE(load(write_property_file(f).bytes)) << reports();
        // The sphere has radius 2 around the origin, so a point at distance 1 is inside and the
        // one at distance 3 is outside, whichever layout is loaded.
        EXPECT_TRUE(IsPointInTrigger(CVector3(1.0f, 0.0f, 0.0f), trigger(1))) << radiusFirst;
        EXPECT_FALSE(IsPointInTrigger(CVector3(3.0f, 0.0f, 0.0f), trigger(1))) << radiusFirst;
        FreePropertyMemory();
    }
}

TEST_F(PropertyData, TheStartUpFlagsTriggersAndStartsTheirScripts) {
    // The recorder class has to be registered before the load, because loading the property file
    // is what creates and starts the triggers' scripts.
    ASSERT_TRUE(host->load_simple_recorder("Watcher", {41, TRIGGER_EVENT_SAVE_LOAD}));
    PropertyFile f;
    f.records.resize(1);
    // A field entry is name, type and byte offset. Checkpoint declares nothing itself and takes
    // TriggerClass from its parent, so the checkpoint flag expected below has to be found through
    // inheritance.
    f.classes = {{"Watcher", "", {{"ID", 1, 0}}},
                 {"Gun", "", {{"eRuntimeBinding", 7, 0}, {"ChildType", 7, 4}, {"TriggerClass", 2, 8}}},
                 {"BuddyLeadCheckpoint", "", {{"TriggerClass", 2, 0}}},
                 {"Checkpoint", "BuddyLeadCheckpoint", {}}};
    f.properties = {{"w1", "Watcher", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {}, 4},
                    {"gun", "Gun", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0},
                     {{Value::WORD, 0, 5, {}, {}}, {Value::WORD, 4, TRIGGER_MG_CHILD_TYPE, {}, {}},
                      {Value::STRING, 8, 0, "Watcher", {}}}, 0},
                    {"cp", "Checkpoint", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {{Value::STRING, 0, 0, "", {}}}, 0}};
    ASSERT_TRUE(load(write_property_file(f).bytes)) << reports();
    ASSERT_EQ(g_pNumTriggers, 4);
    EXPECT_EQ(trigger(0).m_uFlags, 0u);
    EXPECT_EQ(trigger(1).m_uFlags, TRIGGER_FLEXIBLE);
    // The gun property combines binding 5 with the machine-gun child type, and it is the one
    // trigger here that gets the way point flag.
    EXPECT_EQ(trigger(2).m_uFlags, TRIGGER_FLEXIBLE | TRIGGER_MG_WAYPOINT);
    EXPECT_EQ(trigger(3).m_uFlags, TRIGGER_FLEXIBLE | TRIGGER_BUDDY_CHECKPOINT);
    // TriggerClass, when it names a script, takes over as the trigger's own script, and the class
    // name moves to the child script. The first property has no such field, so its class name,
    // Watcher, is itself the script that starts.
    EXPECT_STREQ(trigger(2).GetScript(), "Watcher") << "TriggerClass names the script";
    EXPECT_STREQ(trigger(2).GetChildScript(), "Gun");
    // The two with a script started once each, in table order; the checkpoint's script is empty.
    ASSERT_EQ(host->deliveries.size(), 2u);
    for (int i = 0; i < 2; i++) {
        BSObject* o = trigger(1 + i).m_pScriptObject;
        ASSERT_NE(o, nullptr);
        // The link runs both ways: the trigger holds its script object and the object points back
        // to the trigger's slot in the table, so the slot must not move while the script lives.
        EXPECT_EQ(o->m_pTriggerObject, &trigger(1 + i));
        EXPECT_EQ(host->deliveries[static_cast<size_t>(i)].object, o);
        EXPECT_EQ(host->deliveries[static_cast<size_t>(i)].event, BS_EVENT_START);
    }
    EXPECT_EQ(trigger(3).m_pScriptObject, nullptr);
    EXPECT_EQ(GetTriggerBSObjectMemUsage(1), 2 * BS_OBJECT_STARTUP_RECORD_BYTES);

    // Save and Load both raise 422 at once on every trigger's script object.
    host->deliveries.clear();
    TriggerObject::Save();
    TriggerObject::Load();
    ASSERT_EQ(host->deliveries.size(), 4u);
    for (const auto& d : host->deliveries) EXPECT_EQ(d.event, TRIGGER_EVENT_SAVE_LOAD);
}

// Broken class links are reported but do not stop the load. The file has no fixed records, so the
// flexible triggers are numbered from 0.
TEST_F(PropertyData, MissingClassesCyclesAndBadIndicesReadAsNone) {
    PropertyFile f;
    f.classes = {{"Orphan", "Ghost", {{"ID", 1, 0}}}, {"A", "B", {{"X", 1, 0}}}, {"B", "A", {{"Y", 1, 4}}}};
    f.properties = {{"o", "Orphan", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {{Value::WORD, 0, 7, {}, {}}}, 0},
                    {"n", "Nobody", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {}, 8},
                    {"a", "A", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {{Value::WORD, 4, 3, {}, {}}}, 0}};
    Written w = write_property_file(f);
    // A string index past the table for the first class's name.
    store_le_u32(w.bytes.data() + w.classAt[0], 1000);
    ASSERT_TRUE(load(w.bytes)) << reports();
    EXPECT_NE(reports().find("names parent Ghost, which is not loaded"), std::string::npos) << reports();
    EXPECT_NE(reports().find("has no loaded class Nobody"), std::string::npos) << reports();
    EXPECT_EQ(trigger(0).GetInt("ID"), 0) << "its class has no name, so the property finds none";
    EXPECT_EQ(trigger(1).GetInt("ID"), 0);
    EXPECT_EQ(trigger(1).GetScript(), nullptr);
    // A and B name each other as parent. Y is declared in B at offset 4, where the property stores
    // 3, so the search must go one step up; for Z it has to notice the loop and give up instead of
    // circling.
    EXPECT_EQ(trigger(2).GetInt("Y"), 3) << "through the cycle's other class";
    reports().clear();
    EXPECT_EQ(trigger(2).GetInt("Z"), 0) << "the cycle ends the search";
    EXPECT_FALSE(FlexProp(trigger(2).Flex()).IsA("C"));
}

TEST_F(PropertyData, EveryBrokenFileIsRefusedBeforeAnythingIsWritten) {
    for (const BrokenProperty& b : broken_property_files()) {
        SCOPED_TRACE(b.what);
        reports().clear();
        // Reset on every pass, since a flag left set by the previous file would let the check
        // below succeed without this file being refused.
        g_toilet.failed = false;
        SBPDFault fault;
        // Validation is first called alone to see the exact fault, then again through the loader,
        // which must refuse the same bytes, leave the image untouched and create no triggers.
        EXPECT_FALSE(BPDValidate(b.bytes.data(), static_cast<u32>(b.bytes.size()), &fault));
        EXPECT_NE(fault.what.find(b.message), std::string::npos) << fault.what;
        EXPECT_FALSE(load(b.bytes));
        EXPECT_EQ(image(), b.bytes) << "nothing patched";
        EXPECT_TRUE(g_toilet.failed) << "the level load stops";
        EXPECT_NE(reports().find("property data level.bpd refused at offset"), std::string::npos) << reports();
        EXPECT_EQ(g_pNumTriggers, 0);
    }
}

TEST_F(PropertyData, TheTableHoldsAtMost2000Triggers) {
    PropertyFile f;
    // 1990 fixed records and 20 properties ask for 2010 slots. The table stops at TRIGGER_MAX, the
    // last ten properties are refused with a message, and the load itself still succeeds.
    f.records.resize(1990);
    for (FixedRecord& r : f.records) r.kind = 0;
    f.classes = {{"C", "", {}}};
    for (int i = 0; i < 20; i++)
        f.properties.push_back({"p" + std::to_string(i), "C", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {}, 0});
    ASSERT_TRUE(load(write_property_file(f).bytes)) << reports();
    EXPECT_EQ(g_pNumTriggers, TRIGGER_MAX);
    EXPECT_NE(reports().find("the rest are refused"), std::string::npos) << reports();
}

TEST_F(PropertyData, TheSampleLevelsTriggerStartsItsScript) {
    tools::script::LevelScript script = tools::script::sample_level_script();
    // The script classes go into the archive before the property file is loaded, because the
    // start-up needs them as soon as it reaches a trigger that names one.
    host->archive.put_class(script.model);
    for (const tools::script::ClassModel& model : script.objects)
        host->archive.put_class(model);
    BSClass_struct* cls = nullptr;
    BSFileGetClass(tools::script::kSampleScriptName, &cls);
    ASSERT_NE(cls, nullptr);
    ASSERT_TRUE(load(write_property_file(sample_level_properties()).bytes)) << reports();
    // The ambush trigger has the highest number in the level, so the count is that number plus
    // one. A trigger added after it changes this line.
    ASSERT_EQ(g_pNumTriggers, static_cast<int>(tools::property::kSampleAmbushTriggerNumber) + 1)
        << "save point 2's start, the three cover points, the blast trigger, then the ambush's four";
    EXPECT_EQ(trigger(0).GetNativeBindingType(), 1) << "the mechanic";
    EXPECT_EQ(trigger(0).GetInt("HitPoints"), 10);
    EXPECT_EQ(trigger(1).GetNativeBindingType(), 5) << "the way point";
    EXPECT_EQ(trigger(1).GetLegacyField(22), 1);
    EXPECT_EQ(CAnimLightManager::GetInstance()->NumRegistered(), 1);
    ASSERT_NE(g_pLightVolumes, nullptr);
    EXPECT_EQ(g_pLightVolumes[0].lights.get()[0].kind, BPDLight::KIND_AMBIENT);
    EXPECT_EQ(g_pLightVolumes[0].lights.get()[1].kind, BPDLight::KIND_DIRECTIONAL);
    EXPECT_TRUE(trigger(2).IsAnimatedLight()) << "the light scripts switch on";
    EXPECT_EQ(trigger(2).GetID(), tools::script::kSampleLightId);
    EXPECT_EQ(CAnimLightManager::GetInstance()->NumPropertyLights(), 0) << "its script name keeps it dark";
    ASSERT_TRUE(trigger(3).IsFlexible());
    EXPECT_STREQ(trigger(3).GetScript(), tools::script::kSampleScriptName);
    ASSERT_NE(trigger(3).m_pScriptObject, nullptr);
    EXPECT_EQ(trigger(3).m_pScriptObject->m_pTriggerObject, &trigger(3));
    // Its volume: a tall cylinder of radius 4 around the origin.
    EXPECT_TRUE(IsPointInTrigger(CVector3(0.0f, 0.0f, 0.0f), trigger(3)));
    // The radius is inclusive: a point exactly 4 away counts as inside. The point (3, 3) is about
    // 4.24 away and falls outside, and a depth of -101 is below the cylinder's lower end.
    EXPECT_TRUE(IsPointInTrigger(CVector3(0.0f, 4.0f, 99.0f), trigger(3)));
    EXPECT_FALSE(IsPointInTrigger(CVector3(3.0f, 3.0f, 0.0f), trigger(3)));
    EXPECT_FALSE(IsPointInTrigger(CVector3(0.0f, 0.0f, -101.0f), trigger(3)));
    // Player 0's start: no script of its own.
    ASSERT_TRUE(trigger(4).IsFlexible());
    EXPECT_EQ(trigger(4).GetNativeBindingType(), 1);
    EXPECT_EQ(trigger(4).GetChildType(), tools::property::kPlayerStartChildType);
    EXPECT_EQ(trigger(4).GetInt("SavePointID"), 0);
    EXPECT_EQ(trigger(4).m_pScriptObject, nullptr);
    EXPECT_STREQ(trigger(4).GetChildScript(), tools::property::kSamplePlayerScript);
    // The prop's and the tank's triggers: child scripts, and trigger scripts that are started.
    const struct {
        unsigned number;
        const char* child;
        const char* own;
    } objects[] = {{tools::property::kSamplePropTriggerNumber, tools::property::kSamplePropScript,
                    tools::property::kSamplePropTriggerScript},
                   {tools::property::kSampleTankTriggerNumber, tools::property::kSampleTankScript,
                    tools::property::kSampleTankTriggerScript}};
    for (const auto& o : objects) {
        EXPECT_STREQ(trigger(static_cast<int>(o.number)).GetChildScript(), o.child);
        EXPECT_STREQ(trigger(static_cast<int>(o.number)).GetScript(), o.own);
        EXPECT_NE(trigger(static_cast<int>(o.number)).m_pScriptObject, nullptr) << o.own;
    }
    // The mounted machine gun and its way point, flagged as one.
    const TriggerObject& gun = trigger(tools::property::kSampleGunTriggerNumber);
    EXPECT_EQ(gun.GetNativeBindingType(), 1);
    EXPECT_EQ(gun.GetChildType(), GetStringCRC("MG42Gun"));
    EXPECT_EQ(gun.GetFloat("MaxHorizontalAngle"), tools::property::kSampleGunYawLimit);
    EXPECT_EQ(gun.GetFloat("MaxVerticleAngle"), tools::property::kSampleGunPitchLimit);
    EXPECT_FALSE(gun.GetBool("Turret"));
    // Both guns run the trigger script that makes the gun; each way point is flagged, close enough
    // to its gun to pair, and carries its gun's link.
    const struct {
        unsigned gun, wayPoint;
        int32_t link;
    } guns[] = {{tools::property::kSampleGunTriggerNumber, tools::property::kSampleGunWayPointTriggerNumber,
                 tools::property::kSampleGunLink},
                {tools::property::kSampleGun2TriggerNumber, tools::property::kSampleGun2WayPointTriggerNumber,
                 tools::property::kSampleGun2Link}};
    for (const auto& g : guns) {
        const TriggerObject& each = trigger(static_cast<int>(g.gun));
        EXPECT_EQ(each.GetChildType(), GetStringCRC("MG42Gun"));
        EXPECT_STREQ(each.GetScript(), tools::script::kSampleGunTriggerClass);
        EXPECT_NE(each.m_pScriptObject, nullptr);
        EXPECT_EQ(each.GetInt("MMGLink"), g.link);
        const TriggerObject& wayPoint = trigger(static_cast<int>(g.wayPoint));
        EXPECT_TRUE(wayPoint.m_uFlags & TRIGGER_MG_WAYPOINT);
        EXPECT_EQ(wayPoint.GetInt("MMGLink"), g.link);
        CVector3 gunAt, wayPointAt;
        each.GetPosition(gunAt);
        wayPoint.GetPosition(wayPointAt);
        // The limit is on the squared distance, so a gun and its way point may be at most about
        // 3.16 units apart.
        EXPECT_LE((gunAt - wayPointAt).LengthSquared(), 10.0f) << "close enough to pair";
    }
    // The second soldier's spawner is set up like the first.
    EXPECT_STREQ(trigger(tools::property::kSampleSpawner2TriggerNumber).GetChildScript(),
                 trigger(tools::property::kSampleSpawnerTriggerNumber).GetChildScript());
    EXPECT_STREQ(trigger(tools::property::kSampleSpawner2TriggerNumber).GetScript(),
                 trigger(tools::property::kSampleSpawnerTriggerNumber).GetScript());
    // Save point 1's start, where the first stands, runs the save point's script.
    const TriggerObject& savePoint = trigger(tools::property::kSampleSavePointTriggerNumber);
    EXPECT_EQ(savePoint.GetChildType(), tools::property::kPlayerStartChildType);
    EXPECT_EQ(savePoint.GetInt("SavePointID"), tools::property::kSampleSavePointId);
    EXPECT_STREQ(savePoint.GetScript(), tools::property::kSampleSavePointScript);
    EXPECT_NE(savePoint.m_pScriptObject, nullptr);
    CVector3 firstAt, savePointAt;
    trigger(4).GetPosition(firstAt);
    savePoint.GetPosition(savePointAt);
    // Both starts must share exactly one position, hence the comparison with zero and no
    // tolerance.
    EXPECT_EQ((firstAt - savePointAt).LengthSquared(), 0.0f);
    // Save point 2: a trigger against the back wall that runs its own script, which the player
    // reaches by walking back from the level's start; neither start stands inside it, so that a
    // level begun or resumed there does not stop for the slot list at once.
    TriggerObject& hard = trigger(tools::property::kSampleSaveTriggerNumber);
    ASSERT_TRUE(hard.IsFlexible());
    EXPECT_STREQ(hard.GetScript(), tools::script::kSampleSaveTriggerClass);
    EXPECT_NE(hard.m_pScriptObject, nullptr);
    // The y coordinate is moved 0.4 from the trigger's centre towards the wall, so the test point
    // is a place where a player could stand and not merely the centre of the volume.
    const float wallY = tools::property::kSampleSaveTriggerAt[1] - 0.4f; // a step short of the wall
    EXPECT_TRUE(IsPointInTrigger(CVector3(0.0f, wallY, tools::property::kSampleStartZ), hard));
    EXPECT_FALSE(IsPointInTrigger(firstAt, hard));
    const TriggerObject& hardStart = trigger(tools::property::kSampleHardSaveStartNumber);
    EXPECT_EQ(hardStart.GetChildType(), tools::property::kPlayerStartChildType);
    EXPECT_EQ(hardStart.GetInt("SavePointID"), tools::script::kSampleHardSavePoint);
    EXPECT_STREQ(hardStart.GetChildScript(), tools::property::kSamplePlayerScript);
    CVector3 hardStartAt;
    hardStart.GetPosition(hardStartAt);
    EXPECT_FALSE(IsPointInTrigger(hardStartAt, hard));
    // The blast trigger runs its own script; neither start stands inside it.
    TriggerObject& blast = trigger(tools::property::kSampleBlastTriggerNumber);
    ASSERT_TRUE(blast.IsFlexible());
    EXPECT_STREQ(blast.GetScript(), tools::script::kSampleBlastTriggerClass);
    EXPECT_NE(blast.m_pScriptObject, nullptr);
    EXPECT_FALSE(IsPointInTrigger(firstAt, blast));
    EXPECT_FALSE(IsPointInTrigger(hardStartAt, blast));
    // So does the ambush trigger, behind and left of the first start, which stands outside it.
    TriggerObject& ambush = trigger(tools::property::kSampleAmbushTriggerNumber);
    ASSERT_TRUE(ambush.IsFlexible());
    EXPECT_STREQ(ambush.GetScript(), tools::script::kSampleAmbushTriggerClass);
    EXPECT_NE(ambush.m_pScriptObject, nullptr);
    EXPECT_TRUE(IsPointInTrigger(CVector3(tools::property::kSampleAmbushTriggerAt[0],
                                          tools::property::kSampleAmbushTriggerAt[1], tools::property::kSampleStartZ),
                                 ambush));
    EXPECT_FALSE(IsPointInTrigger(firstAt, ambush));
    EXPECT_FALSE(IsPointInTrigger(hardStartAt, ambush));
    // The log has not been cleared since the load, so this covers the start-up and the reads
    // above: a misspelt or missing int or float field would have left a flexprop warning here,
    // even where its default happened to match.
    EXPECT_EQ(reports().find("flexprop"), std::string::npos) << reports();
    EXPECT_EQ(reports().find("Unknown property type"), std::string::npos);
}

} // namespace property_data_test
