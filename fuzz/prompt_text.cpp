// Fuzz target: arbitrary byte texts through the prompt queue, the hint splitter and the co-op
// one-viewport prompt (highlighted with bit 3 of the first byte) into the pop-up handler, whose
// lines are then drawn once into the null back end, and through the tutorial box's line breaker.
// The first byte chooses the mode
// (bit 0 co-op, bit 1 multiplayer) and whether the queue is shown after the append (bit 2); the
// rest, cut at its first NUL, is the text, copied into a buffer of exactly its size so that a read
// past the NUL is caught. Nothing may read past the text or write past a buffer of the rings or a
// line of the handler or of the tutorial ring, whatever the text's lead bytes, markers and lengths.

#include "fuzz/fuzz_popups.h"
#include "fuzz/fuzz_support.h"
#include "source/UserInterface/tutorialmenu.h"
#include "source/ai_script/prompts.h"
#include "source/game_logic/gamesettings.h"

#include <cstring>
#include <memory>
#include <string>

SHOOTER_FUZZ_TARGET(prompt_text, data, size) {
    if (size < 1) return;
    const uint8_t mode = data[0];
    size_t n = 0;
    while (1 + n < size && data[1 + n] != 0) n++;
    std::unique_ptr<char[]> text(new char[n + 1]);
    std::memcpy(text.get(), data + 1, n);
    text[n] = 0;

    PopUpMessageHandler& handler = fuzz::popup_handler();
    g_bCoopMultiplayer = mode & 1;
    g_bInMultiplayerMode = (mode >> 1) & 1;
    appendMessageToPrompt(text.get(), 0);
    if (mode & 4) displayPromptBuffer(static_cast<short>(mode >> 4) - 1, -1.0f);
    DisplayPromptNow(text.get(), static_cast<short>(mode >> 4) - 1);
    DisplayHintText(text.get());
    ShowBigPromptText(text.get(), static_cast<short>(mode >> 4) - 1, (mode & 8) != 0, 3.5f);
    handler.PopUpMessageHandler_Loop(1.0f);
    GXFlush();
    // The co-op tutorial box's line breaker over the same text.
    static char ring[TUTORIAL_LINES][TUTORIAL_LINE_BYTES];
    BreakTutorialText(text.get(), TUTORIAL_LINE_LIMIT, ring);
    handler.Clear();
    g_bCoopMultiplayer = 0;
    g_bInMultiplayerMode = 0;
}

SHOOTER_FUZZ_SEEDS(prompt_text, seeds) {
    auto add = [&](const std::string& name, uint8_t mode, const std::string& text) {
        std::vector<uint8_t> bytes{mode};
        bytes.insert(bytes.end(), text.begin(), text.end());
        seeds.add(name, bytes);
    };
    add("narrow", 4, "PRESS A TO PICK UP THE RIFLE");
    add("long", 4, std::string(200, 'x'));
    add("markers", 5, "FIRST LINE\\nSECOND LINE\\n\\n   THIRD");
    add("wide", 6, "\xC3\xA9\xC3\xA9\xE3\x81\x82\xE3\x81\x82 \xC3\xA9");
    add("cut_lead_byte", 4, "AB\xE3\x81");
    add("many_lines", 0x14, std::string(40, 'y') + "\\n" + std::string(2000, 'z'));
    add("big_prompt_lead_byte_last", 0x1D, std::string(47, 'w') + "\xC3");
}
