#pragma once
// Shared set-up of the pop-up fuzz targets: the graphics library started (fuzz_prism.h), the font
// class ready without a screen, and one pop-up handler made once over a small font from
// tools/font and installed as `g_pPopUpMessageHandler`. Its lines are drawn into the null back end.

#include "fuzz/fuzz_prism.h"
#include "source/UserInterface/popupmessages.h"
#include "source/gfx/font.h"
#include "tools/font/font_writer.h"

#include <vector>

namespace fuzz {

inline PopUpMessageHandler& popup_handler() {
    static PopUpMessageHandler* handler = [] {
        start_prism();
        CFont::InitClass(nullptr);
        // The font's file stays where it was placed for the whole run.
        alignas(32) static u8 placed[8192];
        const std::vector<u8> font = tools::font::write(tools::font::sample("ABCabc012 !%"));
        std::memcpy(placed, font.data(), font.size() < sizeof placed ? font.size() : sizeof placed);
        auto* made = new PopUpMessageHandler(nullptr, nullptr, nullptr);
        made->UseFont(reinterpret_cast<char*>(placed), unsigned(font.size()));
        return made;
    }();
    g_pPopUpMessageHandler = handler;
    return *handler;
}

} // namespace fuzz
