// The level contents table: validation, in-place fix-up, queries by type and field, and hostile
// tables refused without a byte changed.

#include "tests/loader/loader_fixture.h"

#include "platform/bytes.h"
#include "source/system/tlt_private.h"
#include "tools/big/big_writer.h"
#include "tools/lfc/lfc_writer.h"

#include <cstring>
#include <functional>

namespace {

using loadertest::count_of;
using loadertest::LoaderTest;
using loadertest::reports;
using tools::lfc::Field;
using tools::lfc::Layout;
using tools::lfc::Record;

// A table image in engine memory (4-byte aligned, below 4 GiB), freed at the end of the test.
struct Image {
    // The block is 8 bytes larger than the table, so a shift of up to 8 still leaves room for
    // every byte; a shift of 2 puts the table off a 4-byte boundary on purpose.
    explicit Image(const std::vector<uint8_t>& bytes, size_t shift = 0)
        : block(static_cast<u8*>(Pvx_alloc("test lfc", static_cast<int>(bytes.size() + 8), 0x400))),
          data(block + shift), size(static_cast<u32>(bytes.size())) {
        std::memcpy(data, bytes.data(), bytes.size());
    }
    // Frees `block`, not `data`, because a shifted `data` is not the address the allocator
    // returned. Copying is deleted since two owners would free the same block twice.
    ~Image() { Pvx_free(block); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    // Reads the memory as it stands now, so a test can compare it with the bytes it put in and see
    // whether the loader wrote to it.
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(data, data + size); }
    // Declaration order matters here: members are initialised in this order, and `data` is
    // computed from `block`.
    u8* block;
    u8* data;
    u32 size;
};

// The tests rely on these positions. Type 0 records sit at 0, 2 and 4, each with a file name in
// field 0 and the numbers 0, 7 and 8 in field 1. Record 3 has a missing string, a repeated string
// and a field without values, and record 5 has no fields.
std::vector<Record> sample_records() {
    return {
        {0, {Field::FileName("1_1_C_c0.cdb"), Field::Int(0)}},
        {27, {Field::Int(-5), Field::Float(2.5f), Field::Key(0xDEADBEEF), Field::Byte(0x7F)}},
        {0, {Field::FileName("1_1_Art_c2.cpt"), Field::Int(7)}},
        {22,
         {Field::Strings(LFC_KIND_NAME, {std::nullopt, "soldier", "soldier"}), Field::Ints({1, 2, 3}),
          Field()}},
        {0, {Field::FileName("1_1_Art_c2.rtc"), Field::Int(8)}},
        {9, {}},
    };
}

// Tests that check conversion alone call LevelFile_Load on an Image; tests of the queries go
// through install(), because the queries read the loader's global table.
class LevelFile : public LoaderTest {
protected:
    // Makes `table` the loader's contents table, inside a level archive held like a loaded one.
    void install(const std::vector<uint8_t>& table, uint32_t align = 32, bool expectOk = true) {
        // A one-byte entry is written ahead of the table, so `align` decides where the table
        // starts: 32 keeps it on a 4-byte boundary, while 1 packs it directly behind its
        // neighbour.
        tools::big::Options o;
        o.align = align;
        std::vector<uint8_t> archive = tools::big::write({{"x", {1}}, {"levelfile.lfc", table}}, o);
        void* p = Pvx_alloc("test level archive", static_cast<int>(archive.size()), 0x400);
        std::memcpy(p, archive.data(), archive.size());
        // The archive pointer and size must both be set before TLT_Load_InitContent, which takes
        // levelfile.lfc from this archive. The test does not free the block itself.
        g_toilet.levelArchive = p;
        g_toilet.levelArchiveSize = static_cast<u32>(archive.size());
        EXPECT_EQ(TLT_Load_InitContent(), 1);
        // The step is expected to return 1 whether or not the table is accepted, so a refusal
        // shows only in TLT_Async_Failed.
        EXPECT_EQ(TLT_Async_Failed(), !expectOk) << TLT_Async_FailureReason();
    }
};

TEST_F(LevelFile, RoundTripOfEveryFieldKind) {
    // The writer fills in the layout with the offsets of the tables and strings, which lets the
    // checks below work out the expected addresses without assuming an order in the file.
    Layout layout;
    std::vector<uint8_t> bytes = tools::lfc::write(sample_records(), {}, &layout);
    ASSERT_EQ(bytes.size() % 4, 0u);
    Image image(bytes);
    LevelFileTable t;
    ASSERT_TRUE(LevelFile_Load(image.data, image.size, "sample", &t)) << reports();
    EXPECT_TRUE(reports().empty()) << reports();
    ASSERT_EQ(t.count, 6);
    // The records are used where they lie in the image: the loader converts in place and hands out
    // pointers into the caller's memory, so the image must outlive the table.
    EXPECT_EQ(t.begin, reinterpret_cast<LevelFileContentsStruct_*>(image.data + layout.recordTable));
    EXPECT_EQ(t.end, t.begin + 6);

    const auto* header = reinterpret_cast<const LevelFileHeader_*>(image.data);
    EXPECT_EQ(header->m_version, 2u);
    EXPECT_EQ(header->m_check, LFC_CHECKWORD);
    // In the file this word is an offset from the start; after the load it reads as the address of
    // the first record.
    EXPECT_EQ(header->m_records.get(), t.begin);

    const LevelFileContentsStruct_& settings = t.begin[1];
    EXPECT_EQ(settings.m_type, 27u);
    EXPECT_EQ(TLT_GetNumFields(&settings), 4);
    EXPECT_EQ(TLT_GetFieldInt(&settings, 0), -5);
    EXPECT_FLOAT_EQ(TLT_GetFieldFloat(&settings, 1), 2.5f);
    EXPECT_EQ(TLT_GetFieldValue(&settings, 2), 0xDEADBEEFu);
    EXPECT_EQ(TLT_GetFieldByte(&settings, 3), 0x7F);
    // Plain values are kept as stored; a missing field or value gives the fallback.
    EXPECT_EQ(TLT_GetFieldInt(&settings, 4, 99), 99);
    // A null record is accepted and gives the fallback, so the result of a failed search can be
    // passed straight in.
    EXPECT_EQ(TLT_GetFieldInt(nullptr, 0, 98), 98);
    // Field 0 holds a single value, so value index 1 does not exist and the fallback 7 comes back.
    EXPECT_EQ(TLT_GetFieldValue(&settings, 0, 1, 7), 7u);
    EXPECT_EQ(TLT_GetFieldString(&settings, 0), nullptr); // not a string kind
    EXPECT_EQ(TLT_GetField(&settings, -1), nullptr);

    // String kinds: none stays none, others become the file's address plus the offset.
    const LevelFileContentsStruct_& objects = t.begin[3];
    const LevelFileFields_* names = objects.GetField(0);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->m_kind, LFC_KIND_NAME);
    EXPECT_EQ(names->m_count, 3u);
    // The missing string is stored as 0 and has to stay 0. Adding the file's address to it would
    // turn "none" into a pointer to the header.
    EXPECT_EQ(names->GetValue(0), 0u);
    EXPECT_EQ(names->GetString(0), nullptr);
    uint32_t soldier = layout.strings.at("soldier");
    EXPECT_EQ(names->GetString(1), reinterpret_cast<const char*>(image.data + soldier));
    EXPECT_EQ(names->GetString(2), names->GetString(1)); // one string, written once
    EXPECT_STREQ(names->GetString(1), "soldier");
    EXPECT_EQ(TLT_GetFieldNumValues(&objects, 1), 3);
    EXPECT_EQ(objects.GetField(1)->GetInt(2), 3);
    EXPECT_EQ(TLT_GetFieldNumValues(&objects, 2), 0);
    EXPECT_EQ(t.begin[5].m_fieldCount, 0u);
    EXPECT_STREQ(TLT_GetFieldString(&t.begin[2], 0), "1_1_Art_c2.cpt");
}

// The same number, 100, is stored in both kinds, so the test shows that the kind alone decides
// whether a word is turned into an address.
TEST_F(LevelFile, KindFourOffsetsAndKindOneValues) {
    // A kind 4 field whose values are 0 and 100, a kind 1 field whose value is 100; the string
    // at offset 100 lies in padding after the structures.
    std::vector<Record> records = {{3, {Field::Words(LFC_KIND_NAME, {0, 100}), Field::Words(1, {100})}}};
    std::vector<uint8_t> bytes = tools::lfc::write(records);
    // The structures must end before offset 100, or the string placed there would overwrite them
    // and be refused as lying inside a structure.
    ASSERT_LT(bytes.size(), 100u);
    // 112 bytes leave room for the six bytes of "at100" with its terminator, at offsets 100 to
    // 105, and keep the size a multiple of 4.
    bytes.resize(112, 0);
    std::memcpy(&bytes[100], "at100", 6);
    Image image(bytes);
    LevelFileTable t;
    ASSERT_TRUE(LevelFile_Load(image.data, image.size, "kinds", &t)) << reports();
    EXPECT_EQ(t.begin->GetField(0)->GetString(0), nullptr);
    EXPECT_EQ(t.begin->GetField(0)->GetValue(1), ptr32<u8>(image.data + 100).word());
    EXPECT_STREQ(t.begin->GetField(0)->GetString(1), "at100");
    EXPECT_EQ(t.begin->GetField(1)->GetValue(0), 100u);
}

// Both mismatches are only reported: install() still expects success, and the search at the end
// shows that the table was converted and is usable.
TEST_F(LevelFile, WrongVersionAndCheckWordAreReportedAndLoadingGoesOn) {
    tools::lfc::Options o;
    o.version = 3;
    o.checkWord = 12345;
    install(tools::lfc::write(sample_records(), o));
    const std::string& r = reports();
    EXPECT_NE(r.find("Error: version check failed on level contents file\n"), std::string::npos);
    EXPECT_NE(r.find("       Engine is version 2.  File is version 3.\n"), std::string::npos);
    EXPECT_NE(r.find("Error: checksum failed on level contents file\n"), std::string::npos);
    EXPECT_NE(r.find("       Engine checksum = 677464.  File checksum = 12345.\n"), std::string::npos);
    EXPECT_NE(r.find("Use Toilet to generate a new tltheader for the engine or get a new definition.crd and "
                     "reprocess your level\n"),
              std::string::npos);
    EXPECT_NE(TLT_FindNextResourceByType(27, nullptr), nullptr);
}

TEST_F(LevelFile, QueriesByTypeAndField) {
    install(tools::lfc::write(sample_records()));
    LevelFileTable t = TLT_GetContents();
    ASSERT_EQ(t.count, 6);

    // Null starts at the first record; passing a record continues after it. Feeding each result
    // back in therefore visits records 0, 2 and 4 and then ends with null.
    LevelFileContentsStruct_* first = TLT_FindNextResourceByType(0, nullptr);
    EXPECT_EQ(first, t.begin);
    LevelFileContentsStruct_* second = TLT_FindNextResourceByType(0, first);
    EXPECT_EQ(second, t.begin + 2);
    LevelFileContentsStruct_* last = TLT_FindNextResourceByType(0, second);
    EXPECT_EQ(last, t.begin + 4);
    EXPECT_EQ(TLT_FindNextResourceByType(0, last), nullptr);
    // Record 5 is itself of type 9, but the search begins behind the record it is given, so
    // nothing is left to find.
    EXPECT_EQ(TLT_FindNextResourceByType(9, t.begin + 5), nullptr); // at the end
    EXPECT_EQ(TLT_FindNextResourceByType(9, t.end), nullptr);       // past the end
    EXPECT_EQ(TLT_FindNextResourceByType(99, nullptr), nullptr);
    // A pointer that is not a record of the table finds nothing.
    auto* inside = reinterpret_cast<LevelFileContentsStruct_*>(reinterpret_cast<u8*>(t.begin) + 4);
    // Records are 12 bytes long, so 4 bytes past the first one is inside the table but on no
    // record boundary.
    EXPECT_EQ(TLT_FindNextResourceByType(0, inside), nullptr);

    // Searches start at the first record whatever start record is passed.
    EXPECT_EQ(TLT_FindNextResourceByTypeAndVal(0, 1, 7, nullptr), t.begin + 2);
    EXPECT_EQ(TLT_FindNextResourceByTypeAndVal(0, 1, 7, t.begin + 4), t.begin + 2);
    EXPECT_EQ(TLT_FindNextResourceByTypeAndVal(0, 1, 9, nullptr), nullptr);
    // A record without the field does not match, even when the value looked for is 0; a missing
    // field is not read as zero.
    EXPECT_EQ(TLT_FindNextResourceByTypeAndVal(0, 5, 0, nullptr), nullptr); // no such field

    std::vector<LevelFileContentsStruct_*> seen;
    // The lambda passed below captures nothing, so it can serve as a plain function pointer. It
    // reaches the local vector through this static, which must be set before the call.
    static std::vector<LevelFileContentsStruct_*>* sink;
    sink = &seen;
    TLT_InitResourceType([](LevelFileContentsStruct_* r) { sink->push_back(r); }, 0);
    EXPECT_EQ(seen, (std::vector<LevelFileContentsStruct_*>{t.begin, t.begin + 2, t.begin + 4}));
    // A null callback is accepted and does nothing.
    TLT_InitResourceType(nullptr, 0);

    // The buffer starts with text so that a call that writes nothing cannot pass for one that
    // gives a result.
    char name[32] = "junk";
    // The index is matched against field 1 of the type 0 records, not against the position in the
    // table: 8 is found in record 4, whose field 0 holds the name.
    GetCompartmentNameFromIndex(8, name, sizeof name);
    EXPECT_STREQ(name, "1_1_Art_c2.rtc");
    // No record has index 5, so the name left by the previous call must be replaced by an empty
    // string.
    GetCompartmentNameFromIndex(5, name, sizeof name);
    EXPECT_STREQ(name, "");
    GetCompartmentNameFromIndex(8, name, 0); // nothing written
    GetCompartmentNameFromIndex(8, nullptr, 10);

    // A second load of the same archive keeps the table as it is.
    EXPECT_EQ(TLT_Load_InitContent(), 1);
    // Converting the same table twice would add the file's address to words that already hold
    // addresses, so the second call has to recognise the finished table.
    EXPECT_EQ(TLT_GetContents().begin, t.begin);
}

TEST_F(LevelFile, MisalignedTableInTheArchiveIsConvertedInACopy) {
    std::vector<uint8_t> table = tools::lfc::write(sample_records());
    install(table, 1);
    LevelFileTable t = TLT_GetContents();
    ASSERT_EQ(t.count, 6);
    int size = 0;
    void* stored = TLT_LoadFileFromLevelBigFile("levelfile.lfc", &size);
    ASSERT_NE(reinterpret_cast<uintptr_t>(stored) % 4, 0u) << "the fixture should store the table unaligned";
    // The records lie outside the archive, which shows that the loader converted an aligned copy.
    EXPECT_FALSE(TLT_Inside(t.begin, TLT_GetLevelBigFile(), TLT_GetLevelBigFileSize()));
    EXPECT_EQ(0, std::memcmp(stored, table.data(), table.size())); // the archive's bytes are untouched
    EXPECT_STREQ(TLT_GetFieldString(TLT_FindNextResourceByTypeAndVal(0, 1, 0, nullptr), 0), "1_1_C_c0.cdb");
}

// Hostile tables: each is refused with a message, and not one byte of it is changed.
TEST_F(LevelFile, MalformedTablesAreRefused) {
    Layout L;
    const std::vector<uint8_t> good = tools::lfc::write(sample_records(), {}, &L);
    // Table words are big-endian, so patches are written in that order whatever the host uses.
    auto set = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { store_be_u32(&b[at], v); };
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> patch;
        const char* message;
    };
    const uint32_t rt = L.recordTable;
    // The two counts whose size overflows are chosen to wrap in 32 bits: 0x15555556 records of 12
    // bytes come to 2^32 + 8, which wraps to 8, and 0x40000001 field offsets of 4 bytes wrap to 4.
    // A bounds check on the wrapped product would accept both. The patches use the layout's
    // offsets: a record holds type, field count and field table; a field holds kind, value count
    // and then its values.
    std::vector<Case> cases = {
        {"truncated header", [](std::vector<uint8_t>& b) { b.resize(12); }, "shorter than its header"},
        {"truncated records", [&](std::vector<uint8_t>& b) { b.resize(rt + 20); }, "outside the file"},
        {"record table past the end",
         [&](std::vector<uint8_t>& b) { set(b, 12, static_cast<uint32_t>(b.size())); },
         "record table outside the file"},
        {"count whose size overflows", [&](std::vector<uint8_t>& b) { set(b, 8, 0x15555556); },
         "record table outside the file"},
        {"misaligned record table", [&](std::vector<uint8_t>& b) { set(b, 12, rt + 2); },
         "not 4-byte aligned"},
        {"field table past the end", [&](std::vector<uint8_t>& b) { set(b, rt + 8, 0xFFFFFFF0); },
         "field table outside the file"},
        {"field count whose size overflows", [&](std::vector<uint8_t>& b) { set(b, rt + 4, 0x40000001); },
         "field table outside the file"},
        {"field past the end",
         [&](std::vector<uint8_t>& b) { set(b, L.fieldTables[1], static_cast<uint32_t>(b.size())); },
         "field outside the file"},
        {"value count past the end", [&](std::vector<uint8_t>& b) { set(b, L.fields[1][0] + 4, 0x40000000); },
         "field values outside the file"},
        {"string past the end",
         [&](std::vector<uint8_t>& b) { set(b, L.fields[0][0] + 8, static_cast<uint32_t>(b.size())); },
         "string outside the file"},
        {"string in a structure", [&](std::vector<uint8_t>& b) { set(b, L.fields[0][0] + 8, rt + 1); },
         "string inside a structure"},
        {"string not terminated",
         [&](std::vector<uint8_t>& b) {
             // The string begins at the four added bytes and runs to the end of the file without a
             // zero, so looking for its end must stop at the file size.
             b.resize(b.size() + 4, 'z');
             set(b, L.fields[0][0] + 8, static_cast<uint32_t>(b.size() - 4));
         },
         "string not terminated"},
        {"two records share a field table",
         [&](std::vector<uint8_t>& b) {
             set(b, rt + 5 * 12 + 4, 2);
             set(b, rt + 5 * 12 + 8, L.fieldTables[0]);
         },
         "structures overlap"},
        {"a field inside the record table", [&](std::vector<uint8_t>& b) { set(b, L.fieldTables[0], rt); },
         "structures overlap"},
        {"a field referenced twice",
         [&](std::vector<uint8_t>& b) { set(b, L.fieldTables[1] + 4, L.fields[1][0]); },
         "structures overlap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.patch(bytes);
        Image image(bytes);
        reports().clear();
        LevelFileTable t;
        // A count left over from before must not survive a refusal, so it starts at 5 and has to
        // come back as 0 with a null `begin`.
        t.count = 5;
        EXPECT_FALSE(LevelFile_Load(image.data, image.size, "hostile.lfc", &t));
        EXPECT_EQ(t.begin, nullptr);
        EXPECT_EQ(t.count, 0);
        EXPECT_NE(reports().find("hostile.lfc refused"), std::string::npos) << reports();
        EXPECT_NE(reports().find(c.message), std::string::npos) << reports();
        // Some faults sit deep in the table, such as a bad string behind valid record and field
        // tables. The bytes match only if nothing has been converted by the time the fault is
        // found.
        EXPECT_EQ(image.bytes(), bytes);
    }
    // An image that is not 4-byte aligned in memory.
    Image shifted(good, 2);
    // The contents are the good table, so only the address 2 bytes off alignment can cause the
    // refusal.
    LevelFileTable t;
    EXPECT_FALSE(LevelFile_Load(shifted.data, shifted.size, "shifted", &t));
    // A null image is refused even with a size that would cover the header.
    EXPECT_FALSE(LevelFile_Load(nullptr, 100, "null", &t));
}

// A table with no records is valid: it loads without an error, searches give null and a name
// lookup empties the buffer.
TEST_F(LevelFile, AnEmptyTableAnswersNothing) {
    install(tools::lfc::write({}));
    EXPECT_EQ(TLT_GetContents().count, 0);
    EXPECT_EQ(TLT_FindNextResourceByType(0, nullptr), nullptr);
    char name[8] = "x";
    GetCompartmentNameFromIndex(0, name, sizeof name);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(count_of(reports(), "Error"), 0);
}

} // namespace
