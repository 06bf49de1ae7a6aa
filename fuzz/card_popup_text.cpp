// Fuzz target: the card pop-up's texts and the profile-name keyboard's events from the input, over
// the sample disc's pop-up packages. Input: a flags byte (bits 0-3: options 0-3 absent, bit 4: a
// reply is requested, bit 5: the texts are shown twice), a count n and n bytes that each choose a
// keyboard event, then 16-bit little-endian units: the message and up to four option texts, each
// ended by a 0 unit (a text may be coded "$#!..." or plain, and as long as the input). The message
// goes through `Display` (substitution, wrapping, widening, cuts), the pop-up is updated and drawn
// into the null back end; the events go through the keyboard's `OnUIEvent`. Nothing may write past
// a buffer or read past a text.

#include "fuzz/fuzz_console.h"
#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "lib/prism/font.h"
#include "lib/system/filesys.h"
#include "platform/dvd/dvd_host.h"
#include "source/FEEngine/feengine.h"
#include "source/SaveGame/memorycardpopup.h"
#include "source/SaveGame/savegamekeyboardpopup.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/font.h"
#include "source/gfx/sprite.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt.h"
#include "tools/big/big_writer.h"
#include "tools/fng/fng_writer.h"
#include "tools/level/level_writer.h"
#include "tools/shape/shape_writer.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace fuzz_card_popup_text {

constexpr size_t kMostUnits = 8192;

const char* const kEvents[] = {"A", "Z", "0", "9", ".", "@", "Underscore", "Backspace", "Clear Profile Name",
                               "Text Entry Setup", "Text Entry Done", "Game Name Aborted", "Reset", "Unknown"};

// The pop-ups' archive and coin on a disc of their own, the file system over it, the classes the
// pop-ups draw with, and the settings of a power-on start.
void start() {
    static const bool started = [] {
        namespace fs = std::filesystem;
        fuzz::start_prism();
        CSprite::InitClass(nullptr);
        CFont::InitClass(nullptr);
        static const fs::path root = fs::temp_directory_path() / ("fuzz-card-popup-" + std::to_string(::getpid()));
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(root, ignored);
        });
        tools::big::Options aligned;
        aligned.align = 32;
        tools::level::put_file(root, "data/SaveGame/SaveGame.viv",
                               tools::big::write({{"MemoryCardPopup.fng", tools::fng::card_popup_package()},
                                                  {"ProfileNameEntry.fng", tools::fng::keyboard_popup_package()},
                                                  {tools::fng::kShellFont,
                                                   std::vector<u8>(FONTstandfile, FONTstandfile + FONT_STANDSIZE)}},
                                                 aligned));
        tools::level::put_file(root, "data/loading/citation.gsh", tools::shape::emblem_file(16));
        std::string error;
        if (!platform::dvd_mount(root.string(), "", &error)) {
            std::fprintf(stderr, "card_popup_text: no disc: %s\n", error.c_str());
            std::abort();
        }
        FILESYS_setmemcallbacks(Pvx_alloc, Pvx_free);
        FILESYS_init(0, 1200, 0);
        TLT_Reset();
        static SCoreGameSettings settings;
        settings.TotalReset();
        g_GameSettings.SetData(&settings);
        CMemoryCardPopup::InitClass();
        if (!CMemoryCardPopup::Instance()->HasPackage() || !CSaveGameKeyboardPopup::Instance()->HasPackage()) {
            std::fprintf(stderr, "card_popup_text: the sample pop-up packages did not load\n");
            std::abort();
        }
        return true;
    }();
    (void)started;
}

void one(const uint8_t* data, size_t size) {
    start();
    if (size < 2) return;
    const u8 flags = data[0];
    const size_t events = data[1] < size - 2 ? data[1] : size - 2;
    const uint8_t* picks = data + 2;
    const uint8_t* rest = picks + events;
    const size_t units = std::min((size - 2 - events) / 2, kMostUnits);

    // The texts, each in a buffer of exactly its size with its terminator.
    std::vector<std::vector<USTR_CHAR>> texts(1);
    for (size_t i = 0; i < units && texts.size() <= 5; ++i) {
        const USTR_CHAR unit = static_cast<USTR_CHAR>(rest[2 * i] | rest[2 * i + 1] << 8);
        if (unit == 0) {
            texts.back().push_back(0);
            texts.emplace_back();
        } else {
            texts.back().push_back(unit);
        }
    }
    if (texts.back().empty() || texts.back().back() != 0) texts.back().push_back(0);
    const USTR_CHAR* option[4] = {};
    for (int i = 0; i < 4; ++i)
        if (!(flags >> i & 1) && size_t(i + 1) < texts.size()) option[i] = texts[size_t(i + 1)].data();

    CMemoryCardPopup* popup = CMemoryCardPopup::Instance();
    popup->Push();
    for (int shown = 0; shown < ((flags & 0x20) ? 2 : 1); ++shown) {
        popup->Display(texts[0].data(), option[0], option[1], option[2], option[3]);
        if (flags & 0x10) popup->RequestReply();
        popup->Update(1.0f);
        popup->Draw();
    }
    if (popup->IsReplyReady()) popup->GetReply();
    CSaveGamePopup::Pop();

    CSaveGameKeyboardPopup* keyboard = CSaveGameKeyboardPopup::Instance();
    for (size_t i = 0; i < events; ++i)
        keyboard->OnUIEvent(FEHashUpper(kEvents[picks[i] % std::size(kEvents)]), nullptr);
    keyboard->Update(1.0f);
    GXFlush();
}

std::vector<u8> input(u8 flags, std::vector<u8> events, const std::vector<std::u16string>& texts) {
    std::vector<u8> out = {flags, static_cast<u8>(events.size())};
    out.insert(out.end(), events.begin(), events.end());
    for (const std::u16string& t : texts) {
        for (char16_t c : t) {
            out.push_back(static_cast<u8>(c));
            out.push_back(static_cast<u8>(c >> 8));
        }
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

} // namespace fuzz_card_popup_text

SHOOTER_FUZZ_TARGET(card_popup_text, data, size) {
    fuzz::on_console([&] { fuzz_card_popup_text::one(data, size); });
}

SHOOTER_FUZZ_SEEDS(card_popup_text, seeds) {
    using fuzz_card_popup_text::input;
    seeds.add("coded_two_options", input(0x1C, {9, 0, 1, 10}, {u"$#!11,1,A", u"RETRY", u"CONTINUE"}));
    seeds.add("coded_options", input(0x10, {9, 7, 7, 3}, {u"$#!16,7,A,GAME,1,3,B,1,2", u"$#!1", u"$#!2", u"$#!3", u"$#!4"}));
    seeds.add("plain_wide", input(0x20, {9, 6, 5, 4, 11}, {u"CARD \u00e9\u30ab\\nLINE", u"", u"\u00e9"}));
    seeds.add("long", input(0x30, std::vector<u8>(40, 1), {std::u16string(3000, u'x'), std::u16string(2000, u'\u30ab')}));
    seeds.add("bad_codes", input(0x00, {13, 12}, {u"$#!11,9,A", u"$#!99999999999", u"$#!15,2,%9,%0"}));
}
