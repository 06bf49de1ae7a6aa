#pragma once
// The disc messages: one table per console language (0 the first table, Japanese in Shift-JIS; 1
// German, 2 French, 3 Spanish, 4 Italian, 5 Dutch, in plain ASCII), each with four lines for each
// of the six drive states (states 0 and 1 show nothing; an empty line draws nothing). Line 1 of the
// disc requests (states 3 and 4) is `g_DiscMessageTitleLine`, which stands for the game's title
// (`g_DiscTitle`) and is replaced by it when the message is shown.
//
// The host's ROM-font glyph source is generated from these tables (`tools/romfont`): after a change
// here, run it again (every table must fit the 100 cells of the glyph sheet). Constant data.

constexpr int DISC_MESSAGE_LANGUAGES = 6;
constexpr int DISC_MESSAGE_STATES = 6;
constexpr int DISC_MESSAGE_LINES = 4;

struct DiscMessageTable {
    const char* lines[DISC_MESSAGE_STATES][DISC_MESSAGE_LINES];
};

extern const DiscMessageTable* const g_DiscMessageTables[DISC_MESSAGE_LANGUAGES];
extern const char g_DiscMessageTitleLine[];
// The program's name, shown as the title of the disc requests (one per program).
extern const char g_DiscTitle[];
