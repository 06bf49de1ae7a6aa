// 16-bit strings and the "\x" escapes.

#include "lib/system/ustr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Widens `bytes` (its 0 included) from an exact-size buffer, so that a read past the terminator
// shows under the sanitizers.
std::u16string widen(const std::string& bytes, size_t* written = nullptr) {
    std::vector<char> source(bytes.begin(), bytes.end());
    source.push_back(0);
    // Filled with a value that is not 0, so a terminator that was never written cannot pass for
    // one.
    std::vector<USTR_CHAR> out(source.size() + 1, 0xAAAA);
    USTR_CHAR* end = USTR_strcpyA(out.data(), source.data());
    if (written) *written = static_cast<size_t>(end - out.data());
    EXPECT_EQ(*end, 0);
    return std::u16string(out.begin(), out.begin() + (end - out.data()));
}

std::string narrow(const std::u16string& text) {
    std::vector<USTR_CHAR> source(text.begin(), text.end());
    source.push_back(0);
    // The longest output for one character is an escape of six bytes, a backslash, x and four
    // digits, hence the factor of 6.
    std::vector<char> out(source.size() * 6 + 1, '#');
    char* end = USTR_strcpyW(out.data(), source.data());
    EXPECT_EQ(*end, 0);
    return std::string(out.data(), end);
}

TEST(SyslibUstr, WidensWithEscapes) {
    struct Case {
        const char* what;
        std::string in;
        std::u16string out;
    };
    const Case cases[] = {
        {"plain", "Hi!", u"Hi!"},
        {"four digits", std::string("A\\x00e9B"), u"A\u00e9B"},
        {"high character", "\\x0152", u"\u0152"},
        {"escape after escape", "\\x0041\\x0042", u"AB"},
        {"not a digit cancels", "\\xZZ", u"\\xZZ"},
        {"uppercase cancels", "\\x00E9", u"\\x00E9"},
        {"cancelled late", "\\x00eZ", u"\\x00eZ"},
        {"backslash alone", "a\\b\\", u"a\\b\\"},
        {"bytes above 127 widen unsigned", "\xe9\xff", u"\u00e9\u00ff"},
        // Cut short by the end of the text: the digits so far make the last character.
        {"cut after three digits", "A\\x041", std::u16string(u"A") + char16_t(0x041)},
        {"cut after one digit", "A\\x4", std::u16string(u"A") + char16_t(4)},
        {"cut before any digit", "A\\x", u"A"},
        {"cut after zero digits", "A\\x00", u"A"},
        {"empty", "", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(widen(c.in), c.out) << c.what;

    size_t written = 0;
    // Eight input bytes become three characters, so the returned pointer is 3 past the start, on
    // the terminator and not after it.
    widen("A\\x00e9B", &written);
    EXPECT_EQ(written, 3u) << "returns the terminator written";
}

TEST(SyslibUstr, NarrowsWithEscapesAndRoundTrips) {
    EXPECT_EQ(narrow(u"\u00e9"), "\xe9");
    // Characters up to 0xFF fit in one byte; a higher one becomes an escape with four lowercase
    // digits, the only form the widening accepts.
    EXPECT_EQ(narrow(u"\u0152"), "\\x0152");
    EXPECT_EQ(narrow(u"\uABCD!"), "\\xabcd!");
    // A backslash before x would read back as an escape, so the backslash itself is escaped.
    // Before y or at the end it stays plain.
    EXPECT_EQ(narrow(u"\\x"), "\\x005cx");
    EXPECT_EQ(narrow(u"\\y\\"), "\\y\\");
    EXPECT_EQ(narrow(u""), "");

    // The second text contains a literal \x0041, which has to come back as six characters and not
    // as "A".
    for (std::u16string text : {std::u16string(u"plain"), std::u16string(u"\\x0041 and \u20ac"),
                                std::u16string(u"\u00ff\u0100\\x\\")})
        EXPECT_EQ(widen(narrow(text)), text);
}

TEST(SyslibUstr, LengthAndCopies) {
    const USTR_CHAR five[] = {'a', 'b', 'c', 'd', 'e', 0};
    EXPECT_EQ(USTR_length(five), 5);
    USTR_CHAR dst[8];
    std::fill(std::begin(dst), std::end(dst), 0xAAAA);
    // Copies three characters and then writes the terminator, so the destination needs room for
    // one more than the count; the element after it stays untouched.
    EXPECT_EQ(USTR_ncopy(dst, five, 3), dst);
    EXPECT_EQ(std::u16string(dst, dst + 4), (std::u16string{u'a', u'b', u'c', 0}));
    EXPECT_EQ(dst[4], 0xAAAA);

    // A count of zero or less copies nothing but still ends the string.
    USTR_ncopy(dst, five, 0);
    EXPECT_EQ(dst[0], 0);
    USTR_ncopy(dst, five, -3);
    EXPECT_EQ(dst[0], 0);
    USTR_copy(dst, five);
    EXPECT_EQ(USTR_length(dst), 5);
    EXPECT_EQ(dst[5], 0);
}

} // namespace
