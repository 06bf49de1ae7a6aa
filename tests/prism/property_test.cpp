// Property strings: the parser's grammar, and primitive states built from properties by the run-time
// allocation constructor (every property, value counts, unknown words, UID, the platform properties
// that act on the hardware at once).

#include "tests/prism/prism_fixture.h"

#include "lib/prism/geoprimstate.h"
#include "lib/prism/property.h"

#include <cstring>
#include <functional>
#include <vector>

namespace prism_test {
namespace {

using Prism::GeoPrimState;
using Prism::GeoPrimStateExtension;
using PrismInternal::PropertyList;
using PrismInternal::PropertyParser;

// name=v1,v2|name=v1 ... with "(null)" for empty slots up to the list's width.
std::string Describe(const PropertyList& list) {
    // Each entry is printed with list.ValueSlots() slots, a width shared by the whole list. So
    // a=1,2,3;b=4 prints three slots for b as well, and the two that b leaves unset appear as
    // (null).
    std::string out;
    for (const auto& p : list) {
        if (!out.empty()) out += "|";
        out += std::string(p.name) + "=";
        for (int v = 0; v < list.ValueSlots(); ++v) {
            if (v) out += ",";
            // The quotes keep an empty value apart from an unset slot: "a=" prints a='' while an
            // unset slot prints (null) without quotes.
            out += p.values[v] ? "'" + std::string(p.values[v]) + "'" : "(null)";
        }
        // The number after # is the entry's own count of values, which can be smaller than the
        // number of slots printed.
        out += "#" + std::to_string(p.count);
    }
    return out;
}

class Properties : public DeviceTest {};

// Comparing the whole description pins entry order, list width, null slots and counts with one
// string for each input.
TEST_F(Properties, Grammar) {
    const size_t live = ledger->live.size();
    const struct {
        const char* text;
        const char* parsed;
    } cases[] = {
        {"a=1;b=2", "a='1'#1|b='2'#1"},
        {";;,=a=1", "a='1',(null)#1"},                    // leading delimiters (a ',' widens the slots)
        {"x;a=1", "a='1'#1"},                             // a name without '=' is dropped
        {"a=1=2", "a='2'#1"},                             // the token before the second '=' is dropped
        {"a=", "a=''#1"},                                 // one empty value
        {"a=1,2,3;b=4", "a='1','2','3'#3|b='4',(null),(null)#1"},
        {"", ""},
        {" a = b c ,x", " a =' b c ','x'#2"},           // spaces belong to names and values
        {"a=1;;b=2;", "a='1'#1|b='2'#1"},
    };
    for (const auto& c : cases) {
        // The list lives inside the loop body, so its destructor has run before the next case and
        // before the ledger is compared at the end.
        PropertyList list(c.text);
        ASSERT_TRUE(list.ok()) << c.text;
        EXPECT_EQ(Describe(list), c.parsed) << c.text;
    }
    EXPECT_EQ(ledger->live.size(), live) << "the lists freed their buffers";
}

TEST_F(Properties, TokenHelpers) {
    // The text has to be a writable array: FindTokenEnd puts a terminator over the delimiter it
    // stops at, which is why text reads as "ab" afterwards while "c" still stands at text + 3.
    char text[] = "ab,c";
    char* end = nullptr;
    EXPECT_EQ(PropertyParser::FindTokenEnd(text, end), ',');
    EXPECT_EQ(end, text + 2);
    EXPECT_STREQ(text, "ab");
    // The last token has no delimiter behind it, so the result is 0 and end rests on the string's
    // terminator at index 4. A null text gives 0 as well but sets end to null, so end tells the
    // two cases apart.
    EXPECT_EQ(PropertyParser::FindTokenEnd(text + 3, end), 0);
    EXPECT_EQ(end, text + 4);
    EXPECT_EQ(PropertyParser::FindTokenEnd(nullptr, end), 0);
    EXPECT_EQ(end, nullptr);
    char delims[] = ";,=x";
    EXPECT_EQ(PropertyParser::SkipDelims(delims), delims + 3);
    EXPECT_EQ(PropertyParser::SkipDelims(nullptr), nullptr);
    EXPECT_EQ(PropertyParser::MAXINT(-3, 2), 2);
    // Numbers are read leniently: leading spaces are skipped, reading stops at the first character
    // that does not fit, text without digits gives 0, and a number beyond the range of int is held
    // at the largest int.
    EXPECT_EQ(PropertyParser::ReadInt("  -12abc"), -12);
    EXPECT_EQ(PropertyParser::ReadInt("99999999999"), 2147483647);
    EXPECT_EQ(PropertyParser::ReadInt("x"), 0);
    EXPECT_FLOAT_EQ(PropertyParser::ReadFloat(" 1.5e1z"), 15.0f);
    // A flag is true only for the exact word: another case or a trailing space makes it false, and
    // no error is raised.
    EXPECT_TRUE(PropertyParser::ReadFlag("true"));
    EXPECT_FALSE(PropertyParser::ReadFlag("True"));
    EXPECT_FALSE(PropertyParser::ReadFlag("true "));
}

// The constructor is stopped halfway, after two allocations have succeeded, so it has memory to
// give back as well as a failure to report.
TEST_F(Properties, AListThatCannotBeAllocatedHoldsNothingAndIsReported) {
    const size_t live = ledger->live.size();
    ledger->refuseAfter = 2; // the copy and the records, not the value arrays
    StdoutCapture out;
    PropertyList list("a=1;b=2;c=3");
    EXPECT_FALSE(list.ok());
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(CountOf(out.Take(), "no memory"), 1);
    ledger->refuseAfter = -1;
    // The list is still in scope here, so its destructor has not run: the two buffers it did get
    // must have been released while the constructor was failing.
    EXPECT_EQ(ledger->live.size(), live);
}

// --- primitive states from properties ---------------------------------------------------------

class StateProperties : public DeviceTest {
protected:
    // The state a property string makes; the constructor's owned flag and count as it left them.
    GeoPrimState* Make(const char* properties, bool* owned = nullptr, int* count = nullptr) {
        // Both start with known values so that a write by the constructor can be seen: the flag
        // starts false, and 77 is a marker that survives only if the count is left alone.
        bool o = false;
        int c = 77;
        void* state = PrismInternal::RuntimeAllocGeoPrimStateConstructor(properties, nullptr, c, o, "RUNTIME_ALLOC::x");
        if (owned) *owned = o;
        if (count) *count = c;
        // A null result is recorded too. A test that provokes one has to clear the vector itself
        // if TearDown is not to hand that null to the destructor.
        made.push_back(state);
        return static_cast<GeoPrimState*>(state);
    }
    // The states are destroyed before the base class takes down the device they were made under.
    void TearDown() override {
        for (void* s : made)
            PrismInternal::RuntimeAllocGeoPrimStateDestructor(s, 3);
        DeviceTest::TearDown();
    }
    std::vector<void*> made;
};

TEST_F(StateProperties, EveryCommonPropertyWithItsValueCount) {
    const GeoPrimState defaults;
    using Check = std::function<bool(const GeoPrimState&)>;
    // The checks compare fields with plain numbers, so they cover the table from keyword to stored
    // value and not just the parsing of the string.
    const struct {
        const char* properties;
        Check check;
    } cases[] = {
        {"SetPrimitiveType=Prism::PT_TRIANGLESTRIP", [](auto& s) { return s.mPrimitiveType == 152; }},
        {"SetPrimitiveType=Prism::PT_SPRITE", [](auto& s) { return s.mPrimitiveType == 184; }},
        {"SetCullEnable=true", [](auto& s) { return s.mCullEnable == 1; }},
        {"SetDepthTestMethod=Prism::DTM_ALWAYS", [](auto& s) { return s.mDepthTestMethod == 7; }},
        {"SetTransparencyMethod=Prism::TM_ALPHA", [](auto& s) { return s.mTransparencyMethod == 1; }},
        {"SetAlphaBlendMode=Prism::ABM_ADD", [](auto& s) { return s.mAlphaBlendMode == 2; }},
        {"SetAlphaTestEnable=false", [](auto& s) { return s.mAlphaTestEnable == 0; }},
        {"SetAlphaCompareValue= 42xyz", [](auto& s) { return s.mAlphaCompareValue == 42; }},
        {"SetAlphaTestMethod=Prism::ATM_LEQUAL", [](auto& s) { return s.mAlphaTestMethod == 3; }},
        {"GCEXTOBJ_SetZWritesEnable=true", [](auto& s) { return s.mDepthWrites == 1; }},
        {"GCEXTOBJ_SetZWritesEnable=yes", [](auto& s) { return s.mDepthWrites == 2; }},
        {"GCEXTOBJ_SetCullDirection=Prism::CD_CLOCKWISE", [](auto& s) { return s.mCullDirection == 2; }},
        {"GCEXTOBJ_SetCullDirection=Prism::CD_COUNTERCLOCKWISE", [](auto& s) { return s.mCullDirection == 1; }},
        {"GCEXTOBJ_SetBlendMode=Prism::GCBM_SUBTRACT,Prism::GCBL_ONE,Prism::GCBL_INVDSTCLR,Prism::GCLO_NOOP",
         [](auto& s) {
             // The four values land in the order written: subtract is stored as 3, the source
             // factor one as 1, the inverse destination colour as 3 and the no-op logic operation
             // as 5. The property also switches the alpha blend mode to 6, without a keyword for
             // it in the string.
             return s.mAlphaBlendMode == 6 && s.mCustomBlendMode == 3 && s.mCustomSourceFactor == 1 &&
                    s.mCustomDestFactor == 3 && s.mCustomLogicOp == 5;
         }},
        {"SetCullEnable=true;SetAlphaCompareValue=9;SetDepthTestMethod=Prism::DTM_LESS",
         [](auto& s) { return s.mCullEnable == 1 && s.mAlphaCompareValue == 9 && s.mDepthTestMethod == 1; }},
    };
    for (const auto& c : cases) {
        const GeoPrimState* state = Make(c.properties);
        ASSERT_NE(state, nullptr) << c.properties;
        EXPECT_TRUE(c.check(*state)) << c.properties;
    }

    // Properties without effect, with another number of values, or unknown names leave the defaults.
    const char* unchanged[] = {
        "SetShading=Prism::S_FLAT",
        "SetTextureEnable=true",
        "SetTextureCoordType=Prism::TCT_UV",
        "SetChromaColour=0xff00ff",
        "SetChromaColour=red",
        "SetPrimitiveType=Prism::PT_TRIANGLESTRIP,Prism::PT_POINTLIST",
        "SetCullEnable=true,true",
        "GCEXTOBJ_SetBlendMode=Prism::GCBM_BLEND",
        "GCEXTOBJ_SetZWritesEnable=true,false",
        "GCEXTOBJ_Unknown=1",
        "setcullenable=true",
        "Whatever=1",
        "",
    };
    for (const char* properties : unchanged) {
        const GeoPrimState* state = Make(properties);
        ASSERT_NE(state, nullptr) << properties;
        // The whole object is compared byte for byte with a default one, so a stray write to a
        // field the property does not name is caught too.
        EXPECT_EQ(std::memcmp(state, &defaults, sizeof defaults), 0) << properties;
    }
}

// The two keywords go through different lookups with different messages: a single-keyword property
// reports a function parameter in quotes, a blend value is reported without them.
TEST_F(StateProperties, UnknownKeywordsAreReportedAndGiveZero) {
    StdoutCapture out;
    const GeoPrimState* state = Make("SetDepthTestMethod=Prism::DTM_SOMETIMES;GCEXTOBJ_SetBlendMode=Prism::GCBM_BLEND,"
                                     "Prism::GCBL_SRCALPHA,Prism::GCBL_NONE,Prism::GCLO_COPY");
    const std::string text = out.Take();
    EXPECT_EQ(CountOf(text, "INTERNAL ERROR: Invalid GeoPrimState function parameter 'Prism::DTM_SOMETIMES'\n"), 1);
    EXPECT_EQ(CountOf(text, "INTERNAL ERROR: Invalid GeoPrimState value Prism::GCBL_NONE\n"), 1);
    EXPECT_EQ(state->mDepthTestMethod, 0);
    EXPECT_EQ(state->mCustomDestFactor, 0);
    // One bad value does not cancel the rest of its property: the destination factor falls to 0
    // while the source factor beside it is still stored as 4.
    EXPECT_EQ(state->mCustomSourceFactor, 4);
}

TEST_F(StateProperties, UidSetsOwnedAndTheCountIsLeftAlone) {
    bool owned = false;
    int count = 0;
    Make("UID=a,b,c;SetCullEnable=true", &owned, &count);
    EXPECT_TRUE(owned);
    // UID carries three values here, yet the marker from Make is still in place, so the number of
    // values does not reach the count.
    EXPECT_EQ(count, 77);
    Make("SetCullEnable=true", &owned, &count);
    EXPECT_FALSE(owned);
    Make("uid=1", &owned);
    EXPECT_FALSE(owned) << "names are case-sensitive";
}

TEST_F(StateProperties, TheVertexPropertiesActAtOnceAndRefuseWhatTheHardwareDoesNotTake) {
    // The recorded pair is static and outlives a state, so it is cleared first; what is read back
    // below then comes from this test's own properties.
    GeoPrimStateExtension::gVertexFormat = 0;
    GeoPrimStateExtension::gVertexDataType = 0;
    Take();
    Make("GCEXTOBJ_SetCurrentVertex=4608,1"); // position and colour 0, direct
    EXPECT_EQ(CountOf(Take(GXJ_CP), "cp vcd.lo pos=direct clr0=direct\n"), 1);
    unsigned attributes = 0, type = 0;
    GeoPrimStateExtension::GetCurrentVertex(attributes, type);
    // 4608 is 0x1200, that is bit 9 for the position and bit 12 for colour 0. The 20992 used next
    // is 0x5200, which adds bit 14.
    EXPECT_EQ(attributes, 0x1200u);
    EXPECT_EQ(type, 1u);

    // -1 only records the pair.
    Make("GCEXTOBJ_SetCurrentVertex=20992,-1");
    // An empty journal shows that no descriptor was sent, while the new pair can still be read
    // back; the data type -1 appears as 0xFFFFFFFF because it is read as unsigned.
    EXPECT_EQ(Take(GXJ_CP), "");
    GeoPrimStateExtension::GetCurrentVertex(attributes, type);
    EXPECT_EQ(attributes, 0x5200u);
    EXPECT_EQ(type, 0xFFFFFFFFu);

    // The low byte of the format number is the fraction.
    Make("GCEXTOBJ_SetAttributeFormat=3,Prism::GCA_VA_TEX0,Prism::GCCC_TEX_ST,Prism::GCCT_S16");
    // The single number 3 is used twice: it selects format 3, and its low byte gives the fraction
    // of 3.
    EXPECT_EQ(Take(GXJ_CP), "cp vat[3].tex0 st s16 frac=3\n");

    StdoutCapture out;
    const char* refused[] = {
        "GCEXTOBJ_SetCurrentVertex=4194304,1",      // an attribute bit the hardware does not have
        "GCEXTOBJ_SetCurrentVertex=4608,4",         // no such data type
        "GCEXTOBJ_SetAttributeFormat=8,Prism::GCA_VA_POS,Prism::GCCC_POS_XYZ,Prism::GCCT_F32",
        "GCEXTOBJ_SetAttributeFormat=-1,Prism::GCA_VA_POS,Prism::GCCC_POS_XYZ,Prism::GCCT_F32",
        "GCEXTOBJ_SetAttributeFormat=2,Prism::GCA_VA_SIDEWAYS,Prism::GCCC_POS_XYZ,Prism::GCCT_F32",
        "GCEXTOBJ_SetAttributeFormat=2,Prism::GCA_VA_NULL,Prism::GCCC_POS_XYZ,Prism::GCCT_F32",
        "GCEXTOBJ_SetAttributeFormat=2,Prism::GCA_VA_POS,Prism::GCCC_POS_XYZW,Prism::GCCT_F32",
        "GCEXTOBJ_SetAttributeFormat=2,Prism::GCA_VA_POS,Prism::GCCC_POS_XYZ,Prism::GCCT_F64",
        "GCEXTOBJ_SetAttributeFormat=2,Prism::GCA_VA_POS,Prism::GCBM_BLEND,Prism::GCCT_F32", // another family
        "GCEXTOBJ_SetAttributeFormat=2,Prism::GCA_VA_POS,Prism::GCCC_POS_XYZ,Prism::GCCC_POS_XY",
    };
    for (const char* properties : refused)
        Make(properties);
    const std::string text = out.Take();
    // Each refused string holds one property and must produce exactly one report, so the number of
    // reports equals the number of strings.
    EXPECT_EQ(CountOf(text, "ignored\n"), int(std::size(refused)));
    EXPECT_EQ(Take(GXJ_CP), "") << "nothing reached the hardware";
    GeoPrimStateExtension::GetCurrentVertex(attributes, type);
    // A refusal does not touch the recorded pair either: the attributes are still those of the -1
    // call, not the 4608 or 4194304 of the refused strings.
    EXPECT_EQ(attributes, 0x5200u);

    // With another number of values the properties are ignored without a word.
    StdoutCapture quiet;
    // One value is given where two are needed, and three where four are needed. The count is
    // checked before any value is looked at, so nothing is reported, unlike the bad values above.
    Make("GCEXTOBJ_SetCurrentVertex=4608;GCEXTOBJ_SetAttributeFormat=1,Prism::GCA_VA_POS,Prism::GCCC_POS_XYZ");
    EXPECT_EQ(quiet.Take(), "");
    EXPECT_EQ(Take(GXJ_CP), "");
}

TEST_F(StateProperties, ARefusedAllocationMakesNoStateAndTheDestructorTakesNull) {
    ledger->refuse = "*";
    StdoutCapture out;
    EXPECT_EQ(Make("SetCullEnable=true"), nullptr);
    EXPECT_NE(out.Take(), "");
    // Allocation is allowed again and the recorded null is dropped, so the null case of the
    // destructor is exercised by the explicit call below and not by TearDown.
    ledger->refuse.clear();
    made.clear();
    PrismInternal::RuntimeAllocGeoPrimStateDestructor(nullptr, 1);
}

} // namespace
} // namespace prism_test
