// Fuzz target: `.loc` string texts read into the front end's string table, then every lookup and
// conversion over what was read. Nothing may read outside the text; a refused text leaves the
// table empty.

#include "fuzz/fuzz_support.h"
#include "source/FEEngine/felocalizer.h"
#include "tools/feloc/feloc_writer.h"

#include <cstdlib>
#include <string>
#include <vector>

// Copies the input to the heap, reads it into a string table and checks the lookups against each
// other, aborting on a mismatch. Labels are visited by index, and each one's hash and name must
// lead back to an entry. Its strings then go through the conversions into a scratch buffer. The
// seeds are built by the writer or spelled out by hand where the text is malformed.
SHOOTER_FUZZ_TARGET(fe_localizer, data, size) {
    if (size > 1u << 16) return;
    // An exact-size copy, so that a read past the end is caught.
    std::vector<char> copy(data, data + size);
    FELocalizer loc;
    const bool ok = loc.ReadLocaleData(copy.data(), static_cast<unsigned long>(size));
    if (!ok && loc.GetNumLabels() != 0) std::abort();

    const unsigned long languages = loc.GetNumLanguages();
    std::vector<char> text;
    for (long i = 0; i < loc.GetNumLabels(); ++i) {
        const FELocalString* label = loc.GetLabel(i);
        // Labels may repeat: in the shell seed TITLE is at 0 and 3, so the lookup made at 3 must
        // give 0.
        if (loc.GetLabelIndex(label->labelHash) > i) std::abort(); // the first with that hash
        if (label->labelName && loc.GetLabelIndex(label->labelName) < 0) std::abort();
        // Runs one past the last language, where GetString must return null; below that even a
        // label with no text for the language must give a string.
        for (unsigned long language = 0; language <= languages; ++language) {
            const FEWideString* s = loc.GetString(label->labelHash, language);
            if ((s != nullptr) != (language < languages)) std::abort();
            if (!s) continue;
            const size_t length = s->Length();
            // Sized per string, with one byte left when the length is 0.
            text.assign(length * 16 + 1, 0);
            s->ConvertFromSpecial(text.data(), text.size());
            // A deliberately small limit: length 10 allows 6.
            s->Convert(text.data(), length / 2 + 1);
            FELocalizer::WideToEscapeString(text.data(), text.size(), s->GetString());
        }
    }
    for (unsigned long language = 0; language <= languages; ++language)
        loc.GetLanguageName(language);
    loc.GetString("TITLE", 0);
    loc.GetString(static_cast<const char*>(nullptr), 0);
}

SHOOTER_FUZZ_SEEDS(fe_localizer, seeds) {
    namespace fl = tools::feloc;
    auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };

    fl::LocText shell;
    shell.languages = {"English", "French", "German"};
    // The literal is broken after \xc2 because the digits 01 would otherwise join the hex escape.
    shell.labels = {
        {"TITLE", std::nullopt, std::nullopt, std::nullopt, {u"Start", u"Jouer", u"Spielen"}},
        {"CAFE", "GC", "a note", "1", {u"Coffee", u"Caf\u00e9", std::nullopt}},
        {"COLOURED",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {u"\x81ff"
          u"Red\\",
          u"\xc2"
          u"01",
          u""}},
        {"TITLE", std::nullopt, std::nullopt, std::nullopt, {u"Again", std::nullopt, std::nullopt}},
    };
    seeds.add("shell", fl::write(shell));
    shell.newline = "\n";
    seeds.add("shell_lf", fl::write(shell));

    // Ends without a newline, so the last string stops at the end of the input.
    seeds.add(
        "title",
        bytes("[HEADER]\nLanguages 2\nEnglish\nFrench\n[LABEL] TITLE\n[English] Start\n[French] Jouer"));
    seeds.add("no_header", bytes("Languages 1\nEnglish\n[LABEL] X\n[English] y\n"));
    // Declares 2^32 - 1 languages but names one.
    seeds.add("huge_count", bytes("[HEADER]\nLanguages 4294967295\nEnglish\n[LABEL] X\n[English] y\n"));
    // The last byte is a lone backslash, an escape with nothing after it.
    seeds.add("open_escapes",
              bytes("[HEADER]\nLanguages 1\nEnglish\n[LABEL] \\12\n[English] a\\\\b\\65\n[English]\\"));
    seeds.add("tags_before_label",
              bytes("[HEADER]\r\nLanguages: 1\r\nEnglish\r\n[FLAGS]\r\n[English]\r\n[LABEL]\r\n[English]"));
    seeds.add("long_line",
              bytes("[HEADER]\nLanguages 1\nEnglish\n[LABEL] L\n[English] " + std::string(4000, 'x') + "\n"));
    seeds.add("high_bytes", bytes("[HEADER]\nLanguages 1\n\xE9t\xE9\n[LABEL] \xFF\n[\xE9t\xE9] \x80\x81\n"));
}
