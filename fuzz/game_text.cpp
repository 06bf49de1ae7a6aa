// Fuzz target: text from disc (strings of packages, prompt tables, names on a card) through the
// game's font: decoded from UTF-8, measured, justified, snapped and drawn, plain and through the
// formatted draw, into the null back end. The first byte chooses the justification (low 4 bits)
// and the snapping (bits 4 and 5); the rest is the text, NUL-terminated in place with everything
// around it poisoned, so a decode that reads past the terminator is caught. The text is then typed
// to the end as a level stamp's landmark and time line, and faded.

#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "lib/prism/font.h"
#include "source/UserInterface/levelstamps.h"
#include "source/gfx/font.h"
#include "tools/font/font_writer.h"

#include <vector>

namespace fuzz_game_text {

constexpr size_t kGameTextCapacity = 1u << 14;

// A font with fixed metrics over letters, digits and a few marks, created once.
CFont& GameTextFont() {
    static CFont* font = [] {
        CFont::InitClass(nullptr);
        static const std::vector<u8> bytes = tools::font::write(tools::font::sample("ABCabc012 !%"));
        static fuzz::PlacedInput<4096> placed(bytes.data(), bytes.size());
        return new CFont(reinterpret_cast<char*>(placed.data()), unsigned(placed.size()));
    }();
    return *font;
}

} // namespace fuzz_game_text

SHOOTER_FUZZ_TARGET(game_text, data, size) {
    if (size == 0 || size > kGameTextCapacity - 1) return;
    fuzz::start_prism();
    CFont& font = GameTextFont();
    font.SetJustification(data[0] & 15u);
    font.m_snapX = (data[0] >> 4) & 1;
    font.m_snapY = (data[0] >> 5) & 1;

    std::vector<u8> text(data + 1, data + size);
    text.push_back(0);
    fuzz::PlacedInput<kGameTextCapacity> placed(text.data(), text.size());
    const char* utf8 = reinterpret_cast<const char*>(placed.data());

    unsigned short units[CFont::kTextUnits];
    int count = 0;
    CFont::USTR_utf8to16(utf8, units, CFont::kTextUnits, &count, (data[0] & 0x40) != 0);
    float w = 0.0f, h = 0.0f;
    font.GetRenderedSize(utf8, w, h);
    font.DrawText(10.0f, 20.0f, utf8);
    font.DrawTextF(10.0f, 20.0f, "%s", utf8);

    // The stamps type at most one character or byte every other call at 10 ticks a call: 511 bytes
    // a line and about 40 calls of fade finish well inside the bound; more is a hang.
    timestampFont = &font;
    ResetTimeStampStuff();
    SetLandmarkStampString(utf8);
    SetTimeStampString(utf8);
    for (int call = 0; call < 4000 && !XFiles.allDone; ++call)
        UpdateXFilesText(10.0f);
    if (!XFiles.allDone) __builtin_trap();
    timestampFont = nullptr;
    GXFlush();
}

SHOOTER_FUZZ_SEEDS(game_text, seeds) {
    auto add = [&](const char* name, std::initializer_list<u8> options, const std::string& text) {
        std::vector<uint8_t> bytes(options);
        bytes.insert(bytes.end(), text.begin(), text.end());
        seeds.add(name, bytes);
    };
    add("plain", {0}, "ABC abc 012");
    add("centred", {2 | 8}, "ABC\nabc");
    add("snapped_right_bottom", {1 | 4 | 0x30}, "A!%");
    add("two_and_three_bytes", {0x40}, "A\xC3\xA9\xE2\x82\xAC" "B");
    add("stray_continuation", {3}, "\x80\x41\x42\xBF");
    add("cut_two_byte_form", {0}, "AB\xC3");
    add("cut_three_byte_form", {12}, "AB\xE2\x82");
    add("four_byte_form", {0}, "\xF0\x9F\x98\x80");
    add("long", {2}, std::string(300, 'A'));
    add("long_multibyte", {0}, [] {
        std::string s;
        for (int i = 0; i < 700; ++i) s += "\xE2\x82\xAC";
        return s;
    }());
    add("format_marks", {0}, "%s%n%d%%");
}
