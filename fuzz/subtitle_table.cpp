// Fuzz target: movie subtitle tables from untrusted text. Input: a width byte, then the table text,
// placed in an exact-size buffer with everything around it poisoned. The table is parsed, looked up
// at frames across its rows, its records drawn with the standard font into the null back end over a
// small string file, and the text wrapped as 8-bit and as 16-bit characters at the input's width.
// Nothing may read outside the text, write into it, or hang.

#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "lib/prism/font.h"
#include "lib/system/locale.h"
#include "source/shell/rcmp/subtitles.h"
#include "source/shell/rcmp/vd_subtitle.h"
#include "tools/mad/subtitle_writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzz_subtitle_table {

constexpr size_t kSubtitleInputBytes = 64 * 1024;
constexpr size_t kSubtitleWrapBytes = 2048;

void subtitleStart() {
    static const bool started = [] {
        fuzz::start_prism();
        RCMP::rcmp_sys.SetREALDefaults();
        FONT_installdriver(&Prism::Prismdriver);
        FONT_installdriverextensions(&Prism::Prismdriverext);
        FONT_init();
        return FONTstand != nullptr;
    }();
    if (!started) std::abort();
}

// The string file the records name: short, long, with line feeds, empty.
void* subtitleStrings() {
    static std::vector<u8> image = tools::mad::subtitle_strings(
        {u"FIRST LINE", u"A LONGER LINE OF SEVERAL WORDS THAT NEEDS WRAPPING IN A NARROW BOX",
         u"TWO\nLINES", u"", u"OneVeryLongWordWithoutAnySpaceThatCannotBreakAtAll"});
    static void* db = LOCALE_create(image.data(), static_cast<u32>(image.size()), 1);
    return db;
}

void wrapBoth(float width, const u8* text, size_t size) {
    std::vector<char> narrow(text, text + size);
    narrow.push_back(0);
    const char* wrapped = nullptr;
    bool allocated = false;
    if (RCMP::WordWrapString(FONTstand, width, narrow.data(), &wrapped, &allocated) && allocated)
        RCMP::rcmp_sys.Free(const_cast<char*>(wrapped));
    std::vector<unsigned short> wide;
    for (size_t i = 0; i + 1 < size; i += 2)
        wide.push_back(static_cast<unsigned short>(text[i] | text[i + 1] << 8));
    wide.push_back(0);
    const unsigned short* wideWrapped = nullptr;
    if (RCMP::WordWrapString(FONTstand, width, wide.data(), &wideWrapped, &allocated) && allocated)
        RCMP::rcmp_sys.Free(const_cast<unsigned short*>(wideWrapped));
}

} // namespace fuzz_subtitle_table

SHOOTER_FUZZ_TARGET(subtitle_table, data, size) {
    subtitleStart();
    if (size < 1 || size - 1 > kSubtitleInputBytes) return;
    const float width = static_cast<float>(data[0]) * 4.0f;
    fuzz::PlacedInput<kSubtitleInputBytes> text(data + 1, size - 1);
    std::vector<u8> before(text.data(), text.data() + text.size());

    RCMP::AV_SUBTITLE_ARRAY table;
    table.Init(text.size() ? text.data() : nullptr, static_cast<unsigned>(text.size()));
    if (text.size() > 0 && std::memcmp(before.data(), text.data(), text.size()) != 0)
        std::abort(); // the text is read only
    const unsigned count = table.GetNumberOfSubtitle();
    RCMP::VD_SUBTITLE view;
    view.Init(subtitleStrings(), true, FONTstand, nullptr, &table);
    for (unsigned i = 0; i < count && i < 64; i++) {
        const RCMP::AV_SUBTITLE* record = table.GetSubtitle(i);
        if (table.FindSubtitle(record->m_uFrameNumber) == nullptr) std::abort();
        view.Draw(nullptr, table.FindSubtitle(record->m_uFrameNumber + 1));
    }
    if ((count == 0) != (table.FindSubtitle(0) == nullptr)) std::abort();
    wrapBoth(width, text.data(), std::min(text.size(), kSubtitleWrapBytes));
    GXFlush();
}

SHOOTER_FUZZ_SEEDS(subtitle_table, seeds) {
    auto seed = [](u8 width, const tools::mad::SubtitleTable& t) {
        std::vector<u8> bytes = {width};
        const std::string text = tools::mad::subtitle_text(t);
        bytes.insert(bytes.end(), text.begin(), text.end());
        return bytes;
    };
    tools::mad::SubtitleTable all;
    all.columns = {"FRAME", "STRINGID", "X", "Y", "WIDTH", "HEIGHT", "JUSTIFY_X", "JUSTIFY_Y", "SHAPE",
                   "A", "R", "G", "B"};
    all.rows = {{"0", "0", "32", "350", "600", "50", "CENTER", "BOTTOM", "0", "255", "255", "255", "255"},
                {"25", "1", "10", "20", "120", "40", "left", "top", "3", "128", "300", "-1", "7"},
                {"50", "", "", "", "", "", "RIGHT", "", "", "", "", "", ""},
                {"75", "4", "-5", "999999999999", "0", "0", "x", "y", "", "", "", "", ""}};
    seeds.add("every_column", seed(40, all));
    tools::mad::SubtitleTable crlf = all;
    crlf.lineEnd = "\r\n";
    crlf.lastLineEnd = false;
    seeds.add("crlf_no_last_line_end", seed(10, crlf));
    tools::mad::SubtitleTable odd;
    odd.columns = {"FRAMEX", "TEXT", "STRINGID", "X"};
    odd.rows = {{"0", "1", "2", "3"}, {}, {"10"}};
    seeds.add("odd_header", seed(1, odd));
    tools::mad::SubtitleTable headerOnly;
    headerOnly.columns = {"FRAME"};
    headerOnly.lastLineEnd = false;
    seeds.add("header_only", seed(0, headerOnly));
}
