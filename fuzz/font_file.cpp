// Fuzz target: a font file from disc, created as the game creates one (checked once against its
// size), then drawn and measured with every 8-bit code, 16-bit codes around the kerning and fallback
// paths and new lines, into the null back end, and destroyed. Nothing may read outside the file:
// the bytes around it are poisoned.

#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "lib/prism/font.h"
#include "tools/font/font_writer.h"

namespace fuzz_font_file {

constexpr size_t kCapacity = 1u << 16;

} // namespace fuzz_font_file

SHOOTER_FUZZ_TARGET(font_file, data, size) {
    if (size > kCapacity) return;
    fuzz::start_prism();
    FONT_installdriver(&Prism::Prismdriver);
    FONT_installdriverextensions(&Prism::Prismdriverext);
    fuzz::PlacedInput<kCapacity> file(data, size);
    FONT* font = FONT_create(file.data(), unsigned(file.size()));
    if (!font) return;

    char text[300];
    int n = 0;
    for (int c = 1; c < 256; ++c) text[n++] = static_cast<char>(c);
    text[n++] = '\n';
    text[n++] = 'A';
    text[n] = 0;
    const unsigned short wide[] = {'A', 'B', 'a', 'b', 10, 127, 0x100, 0x7FFF, 0xFFFF, 200, 32, 0};
    float left, top, width, height;
    FONT_drawtexta(font, 10.0f, 20.0f, text);
    FONT_drawtextw(font, 10.0f, 20.0f, wide);
    FONT_getrecta(font, text, &left, &top, &width, &height);
    FONT_getrectw(font, wide, &left, &top, &width, &height);
    font->scaleX = -2.5f;
    font->scaleY = 1.75f;
    FONT_drawtextfa(font, 0.0f, 0.0f, "%s%d", "AB\nC", 42);
    FONT_destroy(font);
    GXFlush();
}

SHOOTER_FUZZ_SEEDS(font_file, seeds) {
    namespace tf = tools::font;
    seeds.add("sample", tf::write(tf::sample("ABCabc~")));
    tf::Font kerned = tf::sample("ABC");
    kerned.glyphs[1].kerning = {{'A', -2}, {'C', 3}};
    seeds.add("kerned12", tf::write(kerned));
    kerned.longRecords = true;
    seeds.add("kerned16", tf::write(kerned));
    seeds.add("standard", std::vector<uint8_t>(FONTstandfile, FONTstandfile + FONT_STANDSIZE));
    for (const tf::Hostile& h : tf::hostile_fonts()) seeds.add("hostile_" + h.name, h.bytes);
}
