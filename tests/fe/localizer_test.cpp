// Wide strings, the localizer's helpers and `.loc` texts read into the string table.

#include "source/FEEngine/felocalizer.h"
#include "source/FEEngine/fetext.h"
#include "tests/support/fe_builders.h"
#include "tests/support/text_count.h"
#include "tools/feloc/feloc_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Checks the wide string class, the small text helpers and the localizer that turns `.loc` text
// into a table of labels and languages. The tests build on each other: conversions between units
// and bytes come first, then the splitting of a text into lines, then whole tables read from a
// text or made by hand. The last test sends the output of the writer tool through the reader, so
// both have to agree on the escapes. The units helper gives the same empty result for a missing
// string and an empty one, so tests that care about the difference check for null themselves.
std::u16string units(const FEWideString* s) {
    std::u16string out;
    if (s && s->GetString())
        for (const s16* u = s->GetString(); *u; ++u)
            out += static_cast<char16_t>(static_cast<u16>(*u));
    return out;
}

// Takes ints so that values above 0x7FFF and negative ones can stand in one list. The cast keeps
// the low 16 bits: 0x81FF is stored as -32257 and -23 as the bit pattern 0xFFE9. The terminator is
// added here.
std::vector<s16> wide(std::initializer_list<int> values) {
    std::vector<s16> out;
    for (int v : values)
        out.push_back(static_cast<s16>(v));
    out.push_back(0);
    return out;
}

// The size goes along without the terminator, so the end of the data, and not a zero byte, closes
// the last line.
bool read(FELocalizer& loc, const std::string& text) {
    return loc.ReadLocaleData(text.data(), static_cast<unsigned long>(text.size()));
}

// --- wide strings and helpers ------------------------------------------------------------------

TEST(FEWideStringTest, CapacityAndAssignment) {
    const auto abc = wide({'a', 'b', 'c'});
    FEWideString s(abc.data());
    EXPECT_EQ(s.Length(), 3u);
    EXPECT_EQ(s.GetCapacity(), 3u);
    FEWideString empty;
    EXPECT_EQ(empty.GetString(), nullptr);
    EXPECT_EQ(empty.Length(), 0u);

    s.SetLength(2); // not longer than the text: nothing
    EXPECT_EQ(s.GetCapacity(), 3u);
    // Growing the buffer has to carry the text over, as the next two lines check.
    s16* buffer = s.AllocateString(10);
    EXPECT_EQ(s.GetCapacity(), 10u);
    EXPECT_EQ(units(&s), u"abc");
    EXPECT_EQ(s.AllocateString(4), buffer); // room enough

    s = empty; // an empty source leaves the target as it was
    EXPECT_EQ(units(&s), u"abc");
    s = static_cast<const s16*>(nullptr);
    EXPECT_EQ(units(&s), u"abc");
    s = "\xE9t\xE9"; // bytes widened as 0-255
    EXPECT_EQ(units(&s), u"\u00e9t\u00e9");
    // The source lies in the string's own buffer, so the assignment must not free or overwrite
    // that buffer before the text has been read.
    s = s.GetString() + 1; // a part of itself
    EXPECT_EQ(units(&s), u"t\u00e9");
    FEWideString copy(s);
    // A copy gets room for its text and no more, whatever room the source has.
    EXPECT_EQ(copy.GetCapacity(), 2u);
    EXPECT_EQ(units(&copy), u"t\u00e9");
}

TEST(FEWideStringTest, ConversionsCutAtTheOutputSize) {
    // A unit with a known high byte is a special code whose low byte is its value: 0x8165 gives r
    // with 0x65 = 101. For 0x9041 there is no name, so its low byte 0x41 comes out as a plain A.
    const auto text = wide({0x81FF, 'A', 0x8165, 0x9041, 0xC2FE, -23});
    FEWideString s(text.data());
    char out[64];
    EXPECT_STREQ(s.ConvertFromSpecial(out, sizeof out), "\\r255\\A\\r101\\A\\cset254\\\xE9");
    // The plain conversion keeps the low byte of each unit. The literal is split because a hex
    // escape takes in all hex digits that follow, and A and e are such digits.
    EXPECT_STREQ(s.Convert(out, sizeof out), "\xFF"
                                             "Ae"
                                             "A\xFE\xE9");
    EXPECT_STREQ(s.Convert(out, 3), "\xFF"
                                    "A");
    // The first escape takes 6 characters, and A and the terminator fill the 8 bytes. The next
    // escape does not fit and is left out whole.
    EXPECT_STREQ(s.ConvertFromSpecial(out, 8), "\\r255\\A"); // never half an escape
    EXPECT_STREQ(FEWideString().Convert(out, sizeof out), "");
    EXPECT_EQ(s.Convert(nullptr, 10), nullptr);
    out[0] = 'x';
    s.Convert(out, 0); // no room even for the terminator: nothing written
    EXPECT_EQ(out[0], 'x');
}

// UTF-8 text: a unit each character, or its bytes a unit each (sign- or zero-extended, as the
// save-game pop-ups widen theirs) for the same bytes; a lone byte-sized unit is a character.
TEST(FEWideStringTest, Utf8ConversionPassesWidenedUtf8Through) {
    const struct {
        const char* name;
        // The same bytes can arrive in two forms: -29, -126 and -71 are E3, 82 and B9
        // sign-extended, one character in three units. In the last row E9 would open such a
        // sequence, but c cannot continue it, so E9 counts as a character and is encoded as C3 A9.
        std::vector<int> units;
        const char* utf8;
    } rows[] = {
        {"characters", {'A', 0xE9, 0x30B9}, "A\xC3\xA9\xE3\x82\xB9"},
        {"sign-extended bytes", {'A', -29, -126, -71, 'B'}, "A\xE3\x82\xB9" "B"},
        {"zero-extended bytes", {0xC3, 0xA9}, "\xC3\xA9"},
        {"a lead without its bytes", {0xE9, 'c'}, "\xC3\xA9" "c"},
    };
    char out[64];
    for (const auto& row : rows) {
        std::vector<s16> text;
        for (int u : row.units) text.push_back(static_cast<s16>(u));
        text.push_back(0);
        EXPECT_STREQ(FEWideString(text.data()).ConvertUtf8(out, sizeof out), row.utf8) << row.name;
    }
}

TEST(FEWideStringTest, CopiesLengthsAndEscapes) {
    const auto text = wide({'h', 'i', 0x8123});
    EXPECT_EQ(GetStringLength(text.data()), 3u);
    EXPECT_EQ(GetStringLength(nullptr), 0u);
    // Filled with ones, so a terminator found below must have been written by the copy.
    s16 dst[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    // The limit of 3 includes the terminator, so two units are copied and the third place becomes
    // 0.
    CopyString(dst, text.data(), 3);
    EXPECT_EQ(dst[1], 'i');
    EXPECT_EQ(dst[2], 0);
    CopyString(dst, nullptr);
    EXPECT_EQ(dst[0], 0);
    CopyString(dst, text.data());
    EXPECT_EQ(dst[3], 0);
    EXPECT_EQ(dst[2], static_cast<s16>(0x8123));

    char escape[32];
    GenerateEscapeSequence(escape, "r", 255);
    EXPECT_STREQ(escape, "\\r255\\");
    GenerateEscapeSequence(escape, "cadd", 0);
    // Zero has to appear as a digit here, although ItoA writes none for it.
    EXPECT_STREQ(escape, "\\cadd0\\");
    EXPECT_STREQ(FESpecialColorName(static_cast<s16>(0x8900)), "sb");
    EXPECT_EQ(FESpecialColorName(static_cast<s16>(0x8A00)), nullptr);
    // The name depends on the high byte. Here 0x81, which stands for r above, is in the low byte
    // and must not be found.
    EXPECT_EQ(FESpecialColorName(0x0181), nullptr);
}

TEST(FETextTest, NumbersComparesAndNarrowing) {
    char out[16] = "xx";
    // ItoA returns the end of the digits, not their start. Zero produces no digits, so the end is
    // the start of the buffer.
    EXPECT_EQ(ItoA(out, 0), out);
    EXPECT_STREQ(out, "");
    // The largest 32-bit value has ten digits, so going back 10 from the end gives the start.
    EXPECT_STREQ(ItoA(out, 4294967295u) - 10, "4294967295");
    // Reading stops at the first character that is no digit, and a leading zero does not make the
    // number octal.
    EXPECT_EQ(AtoI("0123abc"), 123u);
    EXPECT_EQ(AtoI("x1"), 0u);
    EXPECT_EQ(AtoI(nullptr), 0u);

    const auto header = wide({'[', 'h', 'e', 'a', 'd', 'e', 'r', ']'});
    EXPECT_EQ(CompareUpper(header.data(), "[HEADER]"), 0);
    EXPECT_NE(CompareUpper(header.data(), "[HEADER"), 0);
    // The second argument has to be a beginning of the text. One that is longer than the text, as
    // in the next line, does not match.
    EXPECT_EQ(CompareUpperSubst(header.data(), "[HEAD"), 0);
    EXPECT_NE(CompareUpperSubst(header.data(), "[HEADER]X"), 0);
    const auto high = wide({-23});
    EXPECT_EQ(CompareUpper(high.data(), "\xE9"), 0); // a raw byte read back

    // Accepted units are 0 to 127 and sign-extended bytes from 0xFF80 to 0xFFFF. The value 128
    // below lies between the two ranges and stops the conversion, leaving what came before it;
    // 0xFF7F is just outside the upper range.
    EXPECT_TRUE(WideToCharString(out, sizeof out, wide({'O', 'k', 0xFF80, 0xFFFF}).data()));
    EXPECT_STREQ(out, "Ok\x80\xFF");
    EXPECT_FALSE(WideToCharString(out, sizeof out, wide({'N', 128, 'o'}).data()));
    EXPECT_STREQ(out, "N");
    EXPECT_FALSE(WideToCharString(out, sizeof out, wide({0xFF7F}).data()));
    // Running out of room cuts the text but still counts as success, so true does not mean that
    // the whole text was copied.
    EXPECT_TRUE(WideToCharString(out, 3, wide({'a', 'b', 'c', 'd'}).data()));
    EXPECT_STREQ(out, "ab");

    // The pointer has to start as null, because each call replaces what it held before.
    char* copy = nullptr;
    FECopyString(copy, "note");
    // Copying a text onto itself must keep it, so the old buffer cannot be released before it is
    // read.
    FECopyString(copy, copy);
    EXPECT_STREQ(copy, "note");
    // A null source clears the pointer, so nothing is left to free at the end of the test.
    FECopyString(copy, nullptr);
    EXPECT_EQ(copy, nullptr);
}

// --- line reading ------------------------------------------------------------------------------

TEST(FELocalizerLines, EscapesAndLineBreaks) {
    struct Case {
        const char* name;
        std::string text;
        std::u16string line;
        // True if text is left after the line and the breaks behind it. "one\n" gives false
        // because its break is the last thing in the text.
        bool more;
    };
    // An escape is a decimal number between two backslashes. Characters other than digits inside
    // it are passed over, so 6x5 is 65, and larger numbers wrap: 65601 - 65536 = 65. An escape not
    // closed on its line adds nothing.
    const Case cases[] = {
        {"decimal escape", "Caf\\233\\", u"Caf\u00e9", false},
        {"doubled backslash", "a\\\\b", u"a\\b", false},
        {"escape open at the line end", "ab\\12\r\nx", u"ab", true},
        {"escape ignores other characters", "\\6x5\\", u"A", false},
        {"escape wraps at 16 bits", "\\65601\\", u"A", false},
        {"raw high byte sign-extended", "\xE9", std::u16string(1, char16_t(0xFFE9)), false},
        {"breaks skipped", "one\r\n\n\r\ntwo", u"one", true},
        {"final break", "one\n", u"one", false},
        {"empty", "", u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A character of the text gives at most one unit, so the text's length plus one is room
        // enough. The filler makes a missing terminator visible as a wrong line.
        std::vector<s16> line(c.text.size() + 1, 0x7777);
        unsigned long pos = 0;
        EXPECT_EQ(FELocalizer::ReadString(line.data(), c.text.data(), pos, c.text.size()), c.more);
        FEWideString read(line.data());
        EXPECT_EQ(units(&read), c.line);
    }

    // The second line holds an escape for unit 5. It looks printable in the text, but it decodes
    // to a control character, so the line is skipped like the first.
    std::string text = "\x01\x02\r\n\\5\\\r\n\xE9\r\nreal\r\nlast";
    std::vector<s16> line(text.size() + 1);
    unsigned long pos = 0;
    // Lines of control characters (and raw high bytes) only are skipped.
    EXPECT_TRUE(FELocalizer::ReadNextString(line.data(), text.data(), pos, text.size()));
    EXPECT_EQ(CompareUpper(line.data(), "real"), 0);
    // False means that nothing follows, not that no line was read: the buffer holds "last". A
    // caller that stops on false has to handle this line first.
    EXPECT_FALSE(FELocalizer::ReadNextString(line.data(), text.data(), pos, text.size()));
    EXPECT_EQ(CompareUpper(line.data(), "last"), 0);
}

TEST(FELocalizerLines, EscapedForm) {
    char out[64];
    EXPECT_STREQ(FELocalizer::WideToEscapeString(out, sizeof out, wide({'C', 'a', 'f', 233}).data()),
                 "Caf\\233\\");
    // Units 31 and 127 pass through as they are, while 30 is escaped.
    EXPECT_STREQ(FELocalizer::WideToEscapeString(out, sizeof out, wide({31, 127, 30}).data()),
                 "\x1f\x7f\\30\\");
    // A negative unit is written as its unsigned value, 65536 - 23 = 65513.
    EXPECT_STREQ(FELocalizer::WideToEscapeString(out, sizeof out, wide({-23}).data()), "\\65513\\");
    // The escape for 233 is 5 characters long and would need 7 bytes together with a and the
    // terminator, so it is dropped whole.
    EXPECT_STREQ(FELocalizer::WideToEscapeString(out, 6, wide({'a', 233}).data()), "a");
}

// --- string tables -----------------------------------------------------------------------------

TEST(FELocalizerTest, TitleExample) {
    FELocalizer loc;
    ASSERT_TRUE(
        read(loc, "[HEADER]\nLanguages 2\nEnglish\nFrench\n[LABEL] TITLE\n[English] Start\n[French] Jouer"));
    EXPECT_EQ(loc.GetNumLanguages(), 2u);
    EXPECT_STREQ(loc.GetLanguageName(1), "French");
    ASSERT_EQ(loc.GetNumLabels(), 1);
    EXPECT_STREQ(loc.GetLabel(0)->labelName, "TITLE");
    EXPECT_EQ(units(loc.GetString("TITLE", 0)), u"Start");
    EXPECT_EQ(units(loc.GetString("title", 1)), u"Jouer"); // the final line counts
    // Label names are looked up by their upper-case hash, so the name in either case and the hash
    // itself lead to the same label.
    EXPECT_EQ(units(loc.GetString(FEHashUpper("Title"), 1)), u"Jouer");
    EXPECT_EQ(loc.GetLabelIndex("TITLE"), 0);
    EXPECT_EQ(loc.GetString("TITLE", 2), nullptr); // no such language
    EXPECT_EQ(loc.GetString("MISSING", 0), nullptr);
    EXPECT_EQ(loc.GetLabelIndex("MISSING"), -1);
}

TEST(FELocalizerTest, LanguageCountForms) {
    struct Case {
        const char* line;
        bool ok;
        unsigned long languages;
    };
    // Separators after the word are skipped and the number ends at the first character that is no
    // digit, so "03 4" gives 3. No number at all is a count of 0 and still succeeds. Without the s
    // the line is not the one looked for, and the whole read fails.
    const Case cases[] = {{"Languages 3", true, 3},       {"Languages: 3", true, 3},
                          {"Languages=3", true, 3},       {"LANGUAGES 3", true, 3},
                          {"languages:=  03 4", true, 3}, {"Languages", true, 0},
                          {"Languages none", true, 0},    {"Language 3", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        FELocalizer loc;
        EXPECT_EQ(
            read(loc, std::string("[HEADER]\r\nnotes\r\n") + c.line + "\r\nA\r\nB\r\nC\r\n[LABEL] X\r\n"),
            c.ok);
        EXPECT_EQ(loc.GetNumLanguages(), c.languages);
    }
}

TEST(FELocalizerTest, RefusedTextsLeaveTheTableEmpty) {
    const char* texts[] = {
        "",
        "Languages 1\nEnglish\n[LABEL] X\n[English] y\n",       // no header
        "\n\n[HEADER]x\nLanguages 1\nEnglish\n",                // header line not exact
        "[HEADER]\nEnglish\n[LABEL] X\n",                       // no Languages line
        "[HEADER]\nLanguages 1",                                // Languages as the final line
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        FELocalizer loc;
        EXPECT_FALSE(read(loc, text));
        EXPECT_EQ(loc.GetNumLabels(), 0);
        EXPECT_EQ(loc.GetNumLanguages(), 0u);
    }
    FELocalizer loc;
    // A null text is refused even though the size claims 100 bytes.
    EXPECT_FALSE(loc.ReadLocaleData(nullptr, 100));
}

// A count above the lines that follow is cut to them, once reported, and the read goes on: each
// line is a language name, the final line of the text excepted.
TEST(FELocalizerTest, ALanguageCountAboveTheLinesThatFollowIsCutToThem) {
    struct Case {
        const char* text;
        std::vector<const char*> names; // null: not named
    };
    // In the first case three lines follow, so 6 is cut to 3. English and French become names, and
    // the label line, being the last, fills no name and is not taken as a label either. The
    // largest number does not even fit 64 bits and has to be cut in the same way.
    const Case cases[] = {
        {"[HEADER]\r\nLanguages 6\r\nEnglish\r\nFrench\r\n[LABEL] TITLE\r\n", {"English", "French", nullptr}},
        {"[HEADER]\nLanguages 6\nEnglish\nFrench\n", {"English", nullptr}},
        {"[HEADER]\nLanguages 4000000000\nEnglish\n[LABEL] X\n", {"English", nullptr}},
        {"[HEADER]\nLanguages 99999999999999999999999\nEnglish\n", {nullptr}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FELocalizer loc;
        std::string reports;
        {
            // The capture covers the read alone, and its text is copied out before the scope ends.
            fe_test::DebugCapture capture;
            EXPECT_TRUE(read(loc, c.text));
            reports = fe_test::DebugCapture::Text();
        }
        ASSERT_EQ(loc.GetNumLanguages(), c.names.size());
        for (size_t i = 0; i < c.names.size(); ++i) {
            if (c.names[i]) {
                EXPECT_STREQ(loc.GetLanguageName(i), c.names[i]) << i;
            } else {
                EXPECT_EQ(loc.GetLanguageName(i), nullptr) << i;
            }
        }
        EXPECT_EQ(loc.GetNumLabels(), 0);
        EXPECT_EQ(console_test::CountOf(reports, "languages but"), 1u) << reports;
    }
}

TEST(FELocalizerTest, LabelsTagsAndOddLines) {
    FELocalizer loc;
    ASSERT_TRUE(read(loc, "[HEADER]\n"
                          "Languages 3\n"
                          "English\nFrench\nGerman\n"
                          "[English] before any label\n" // ignored: no label yet
                          "[COMMENT] ignored too\n"
                          "[LABEL] OK\n"
                          "[PLATFORM] console\n"
                          "[COMMENT] \\\\ Caf\\233\\\n"
                          "[FLAGS] b\n"
                          "[MAX_SIZE] 20\n"
                          "[English] Ok\n"
                          "[French] D'accord\n"
                          "[Italian] nessuno\n" // no such language: ignored
                          "something else\n"
                          "[LABEL] OK_CANCEL\n"
                          "[english]\n"     // ends after its tag: an empty text
                          "[French\n"       // no bracket, nothing after
                          "[German]xOhne\n" // any separator
                          "[LABEL] ok\n"    // the first label again
                          "[French] Oui\n"
                          "[LABEL]\n" // an empty label name
                          "[English] nameless\n"
                          "[LABEL] Caf\\233\\\n"
                          "[English] \\65\\\\66\\\n"));
    // The labels are OK, OK_CANCEL, the empty name and Café. The later "ok" matches the first one
    // without regard to case and adds no entry.
    ASSERT_EQ(loc.GetNumLabels(), 4);
    const FELocalString* ok = loc.GetLabel(0);
    EXPECT_STREQ(ok->labelName, "OK");
    EXPECT_STREQ(ok->platform, "console");
    // The note is decoded and then stored in escaped form. The doubled backslash comes back as a
    // single one, while é turns into a decimal escape again.
    EXPECT_STREQ(ok->comment, "\\ Caf\\233\\");
    EXPECT_STREQ(ok->flags, "b");
    // The [MAX_SIZE] line leaves the size null.
    EXPECT_EQ(ok->size, nullptr);
    EXPECT_EQ(units(loc.GetString("OK", 0)), u"Ok");
    EXPECT_EQ(units(loc.GetString("OK", 1)), u"Oui"); // overwritten by the repeated label
    ASSERT_NE(loc.GetString("OK", 2), nullptr);       // no line: empty, not null
    EXPECT_EQ(units(loc.GetString("OK", 2)), u"");

    EXPECT_EQ(units(loc.GetString("OK_CANCEL", 0)), u"");
    EXPECT_EQ(units(loc.GetString("OK_CANCEL", 1)), u"");
    // One character after the closing bracket is dropped, whatever it is, so the x does not belong
    // to the text.
    EXPECT_EQ(units(loc.GetString("OK_CANCEL", 2)), u"Ohne");

    EXPECT_EQ(loc.GetLabel(2)->labelHash, 0xFFFFFFFFu);
    EXPECT_EQ(units(loc.GetString(0xFFFFFFFFu, 0)), u"nameless");
    EXPECT_STREQ(loc.GetLabel(3)->labelName, "Caf\\233\\"); // names are kept in escaped form
    // The lookup needs the escaped form of the name, since that form is the one stored. In the
    // text, the two backslashes between 65 and 66 close one escape and open the next; they are not
    // a doubled backslash.
    EXPECT_EQ(units(loc.GetString("caf\\233\\", 0)), u"AB");
}

TEST(FELocalizerTest, TablesBuiltByHand) {
    FELocalizer loc;
    loc.SetNumLanguages(2);
    loc.SetLanguageName("English", 0);
    const auto hello = wide({'H', 'i'});
    FEWideString text(hello.data());
    // A hash alone cannot create a label, because it does not give the name to store. The same
    // call with a name appends one.
    EXPECT_FALSE(loc.SetString(FEHashUpper("GREETING"), 0, text)); // no such label yet
    EXPECT_TRUE(loc.SetString("GREETING", 1, text));
    EXPECT_FALSE(loc.SetString("OTHER", 5, text)); // appended, but no language 5
    // The failed call for language 5 has still added its label, so false does not mean that the
    // table is unchanged.
    EXPECT_EQ(loc.GetNumLabels(), 2);
    EXPECT_EQ(units(loc.GetString("GREETING", 1)), u"Hi");
    EXPECT_EQ(units(loc.GetString("GREETING", 0)), u"");

    for (int i = 0; i < 70; ++i) // the array grows by 64
        EXPECT_TRUE(loc.SetString(("L" + std::to_string(i)).c_str(), 0, text));
    // Two labels and 70 more make 72, which is past the first 64 entries. The array has to grow,
    // and the earlier texts must survive the move.
    EXPECT_EQ(loc.GetNumLabels(), 72);
    EXPECT_EQ(units(loc.GetString("GREETING", 1)), u"Hi");
    // L0 follows the two labels at index 2, so L69 is at 2 + 69 = 71.
    EXPECT_EQ(loc.GetLabelIndex("L69"), 71);

    EXPECT_TRUE(loc.AllocStrings(1)); // keeps the first
    EXPECT_EQ(loc.GetNumLabels(), 1);
    EXPECT_EQ(units(loc.GetString("GREETING", 1)), u"Hi");
    loc.ReleaseAll();
    EXPECT_EQ(loc.GetNumLabels(), 0);
    EXPECT_EQ(loc.GetNumLanguages(), 0u);
    EXPECT_EQ(loc.GetString("GREETING", 0), nullptr);
}

TEST(FELocalizerTest, TextsWrittenByTheWriterReadBack) {
    namespace fl = tools::feloc;
    fl::LocText text;
    text.languages = {"English", "French"};
    // After the name come platform, comment and flags, then a text for each language. A missing
    // value differs from an empty one here, but a missing text reads back as empty.
    text.labels = {
        {"TITLE", std::nullopt, std::nullopt, std::nullopt, {u"Start", u"Jouer"}},
        {"CAFE", "all", "a \\ note", "F1", {u"Coffee", u"Caf\u00e9 cr\u00e8me"}},
        {"SPECIAL",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {u"\x81ff"
          u"red\\",
          std::nullopt}},
        {"EMPTY", std::nullopt, std::nullopt, std::nullopt, {u"", u"\u20ac\t\x7f"}},
    };
    // Both kinds of line break must give the same table.
    for (const std::string newline : {"\r\n", "\n"}) {
        text.newline = newline;
        const std::vector<u8> bytes = fl::write(text);
        FELocalizer loc;
        ASSERT_TRUE(loc.ReadLocaleData(bytes.data(), static_cast<unsigned long>(bytes.size())));
        ASSERT_EQ(loc.GetNumLabels(), static_cast<long>(text.labels.size()));
        for (size_t i = 0; i < text.labels.size(); ++i) {
            const fl::Label& label = text.labels[i];
            SCOPED_TRACE(label.name);
            // Labels keep the order in which they were written, so the position in the list is the
            // index.
            EXPECT_EQ(loc.GetLabelIndex(label.name.c_str()), static_cast<long>(i));
            for (size_t language = 0; language < 2; ++language)
                EXPECT_EQ(units(loc.GetString(label.name.c_str(), language)),
                          label.texts[language].value_or(u""));
        }
        EXPECT_STREQ(loc.GetLabel(1)->comment, "a \\ note");
        EXPECT_STREQ(loc.GetLabel(1)->platform, "all");
        EXPECT_STREQ(loc.GetLabel(1)->flags, "F1");
    }
    // A backslash is doubled and a character above 127 becomes a decimal escape, the two forms
    // that the line reader turns back.
    EXPECT_EQ(fl::escape(u"a\\b\u00e9"), "a\\\\b\\233\\");
    fl::LocText bad = text;
    // Texts end at the first zero unit, so one inside a text could not be read back, and the
    // writer throws instead of writing it.
    bad.labels[0].texts[0] = std::u16string(1, u'\0');
    EXPECT_THROW(fl::write(bad), std::invalid_argument);
}

} // namespace
