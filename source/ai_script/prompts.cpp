// The prompt queue and the hint splitter (see prompts.h).
#include "source/ai_script/prompts.h"

#include "source/ai_script/proptree.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/playerobject.h"
#include "source/screen.h"
#include "source/system/program.h"

#include <cstring>

// Breaks prompt and hint texts into lines, keeps the lines in two rings of buffers and passes them
// to the pop-up message handler. Text goes through split_text, whose callback copies each line
// into a ring buffer; the single shared g_popUpMessage is then configured and handed over with
// that buffer. Appended prompts wait for displayPromptBuffer, while the other display functions
// hand over within the same call. SetUpMessage has to run before a hand-over, because it sets the
// viewport and id the shared message carries. g_prompt, g_promptCursor and g_promptColumn describe
// one write position and must stay in step.
char g_promptBuffer[PROMPT_BUFFERS][PROMPT_BUFFER_SIZE];
int g_prompt = 0;
// Starting at the last buffer makes the first display stop after buffer 0; a start of 0 would make
// it show nothing.
int g_promptstart = PROMPT_BUFFERS - 1;
char* g_promptCursor = g_promptBuffer[0];
int g_promptColumn = 0;
int g_promptMaxSize = 48;
char g_szHintBuffer[HINT_BUFFERS][HINT_BUFFER_SIZE];
int g_iHintBufferIndex = 0;
int g_iHighestObjectiveNumber = 0;
PopUpMessage g_popUpMessage;

namespace prompt_queue {
namespace {

u16 s_popUpMessageID = 0; // yPUMID

constexpr u8 kPlacement = 4;
constexpr u8 kProperty = 1;
constexpr u8 kTextSize = 22;

// One line of a split text: its bytes and the width reached at its end.
struct SplitLine {
    const char* start;
    int bytes;
    int width;
};

bool is_break_marker(const char* p) {
    // The second byte is read only after a backslash, so the test never looks past the NUL.
    return p[0] == '\\' && p[1] == 'n';
}

// Splits `text` into lines of widths below `maxWidth`, the first starting at width `startWidth`, and
// hands each to `emit`. Returns the number of lines.
template <typename Emit> int split_text(const char* text, int startWidth, Emit emit, int maxWidth = g_promptMaxSize) {
    if (!text) return 0;
    const char* p = text;
    int width = startWidth;
    int lines = 0;
    // Each pass makes one line. With a limit of 48 and a start width of 0, 60 characters of width
    // 1 give lines of 47 and 13. Only width decides the cut, so it can fall inside a word.
    for (;;) {
        const char* start = p;
        int w = width;
        bool ended = false;
        for (;;) {
            // Tested before the character is taken, so the marker's two bytes never become part of
            // a line.
            if (is_break_marker(p)) break;
            int cw = 0;
            const int bytes = PopUpTextCharacter(p, &cw);
            if (bytes == 0) {
                ended = true;
                break;
            }
            // Reaching the limit already ends the line: from start width 40 with limit 48, seven
            // characters of width 1 still fit.
            if (w + cw >= maxWidth) break;
            p += bytes;
            w += cw;
        }
        const int taken = static_cast<int>(p - start);
        bool skipped = false;
        if (!ended && is_break_marker(p)) {
            p += 2;
            skipped = true;
        }
        // Spaces at a break are dropped so that the next line does not begin with a blank.
        while (!ended && *p == ' ') {
            p++;
            skipped = true;
        }
        // Looks ahead so that a text ending in a marker or spaces yields no extra empty line. Two
        // markers in a row do yield one.
        if (!ended) {
            int cw = 0;
            ended = PopUpTextCharacter(p, &cw) == 0 && !is_break_marker(p);
        }
        // A pass that took nothing and skipped nothing cannot advance, so going on would loop
        // forever.
        if (taken == 0 && !skipped) break;
        emit(SplitLine{start, taken, w});
        lines++;
        if (ended) break;
        // Only the first line continues at `startWidth`.
        width = 0;
    }
    return lines;
}

// Copies a line to `dest` with its NUL, within `room` bytes; the bytes copied.
int copy_line(char* dest, int room, const SplitLine& line) {
    if (room <= 0) return 0;
    // One byte is kept for the NUL: with room 512, at most 511 bytes are copied and the rest of
    // the line is cut.
    const int bytes = line.bytes < room ? line.bytes : room - 1;
    std::memcpy(dest, line.start, static_cast<size_t>(bytes));
    dest[bytes] = 0;
    return bytes;
}

// The mode's on-screen time: a fresh line's.
float default_seconds() {
    return PopUpMessage().Get_onScreenTime();
}

// Everything but the text, for a prompt or a hint line.
void configure_message(float seconds, u8 r, u8 g, u8 b, u8 a) {
    g_popUpMessage.Set_placement(kPlacement);
    g_popUpMessage.Set_screenLocs(static_cast<u16>(static_cast<int>(320.0f * CScreen::m_sWidthScale)),
                                  static_cast<u16>(static_cast<int>(3.0f * CScreen::m_sHeightScale)));
    g_popUpMessage.Set_property(kProperty);
    g_popUpMessage.Set_onScreenTime(seconds);
    g_popUpMessage.Set_textSize(kTextSize);
    g_popUpMessage.Set_rgba(r, g, b, a);
}

void hand_over(char* text) {
    g_popUpMessage.SetString(text);
    PromptUserMessage(text, g_pPopUpMessageHandler, &g_popUpMessage);
}

void hand_over_prompt(char* text, float seconds) {
    configure_message(seconds, 63, 63, 63, 128);
    hand_over(text);
}

constexpr int kSideBySideWidth = 25;

// Side by side, a co-op view is half as wide: its lines are cut at 25.
int append_width() {
    // Missing settings count as not side by side and leave the normal limit.
    const SCoreGameSettings* data = g_GameSettings.Data();
    const bool sideBySide = data && (data->modeFlags & MODE_COOP_VERTICAL_SPLIT) != 0;
    return IsCoopProgram() && sideBySide ? kSideBySideWidth : g_promptMaxSize;
}

} // namespace
} // namespace prompt_queue

u16 GetPopUpMessageID() {
    return prompt_queue::s_popUpMessageID;
}

void SetUpMessage(short viewport) {
    u16& id = prompt_queue::s_popUpMessageID;
    id = id == 255 ? 0 : static_cast<u16>(id + 1);
    if (!g_bCoopMultiplayer && !g_bInMultiplayerMode) viewport = 0;
    // A negative viewport (no player set the prompt off) means every viewport: the prompt is the
    // newest of each. A viewport past the last has no entry and takes the first.
    if (viewport < 0) viewport = -1;
    if (viewport >= PopUpMessageHandler::NUM_VIEWPORTS) viewport = 0;
    g_popUpMessage.Set_viewportID(viewport);
    g_popUpMessage.Set_messageID(static_cast<short>(id));
    // Without a handler the id still advances and the shared message is still set; only the
    // newest-prompt entries are left out.
    if (!g_pPopUpMessageHandler) return;
    for (int v = 0; v < PopUpMessageHandler::NUM_VIEWPORTS; ++v)
        if (viewport < 0 || v == viewport) g_pPopUpMessageHandler->m_newestPrompt[v] = static_cast<short>(id);
}

float DefaultPromptSeconds() {
    return prompt_queue::default_seconds();
}

void QueuePromptBuffer() {
    g_prompt = (g_prompt + 1) % PROMPT_BUFFERS;
    g_promptColumn = 0;
    g_promptCursor = g_promptBuffer[g_prompt];
}

void appendMessageToPrompt(const char* text, int) {
    bool first = true;
    // A value of -1 means no line was emitted, in which case cursor and column stay as they are.
    int lastBytes = -1, lastWidth = 0;
    prompt_queue::split_text(text, g_promptColumn, [&](const prompt_queue::SplitLine& line) {
        // The first line joins the text already in the buffer; each further one moves on first, so
        // that the room below is measured in the new buffer. At column 0 with limit 48, 60
        // characters of width 1 leave 13 in the next buffer and the column at 13.
        if (!first) QueuePromptBuffer();
        first = false;
        char* end = g_promptBuffer[g_prompt] + PROMPT_BUFFER_SIZE;
        lastBytes = prompt_queue::copy_line(g_promptCursor, static_cast<int>(end - g_promptCursor), line);
        lastWidth = line.width;
    }, prompt_queue::append_width());
    if (lastBytes < 0) return;
    // The cursor now stands on the NUL, which the next append overwrites, joining the two texts.
    g_promptCursor += lastBytes;
    g_promptColumn = lastWidth;
}

void displayPromptBuffer(short viewport, float seconds) {
    const float shown = seconds >= 0.0f ? seconds : prompt_queue::default_seconds();
    // Walks back from the buffer being written to the last one shown. With g_promptstart 19 and
    // g_prompt 2 it hands over 2, 1 and 0.
    for (int i = g_prompt; i != g_promptstart; i = i == 0 ? PROMPT_BUFFERS - 1 : i - 1) {
        prompt_queue::configure_message(shown, 63, 63, 63, 128);
        g_popUpMessage.SetString(g_promptBuffer[i]);
        // Called for each buffer, so each gets its own id. The oldest buffer comes last, and its
        // id remains as the newest-prompt entry.
        SetUpMessage(viewport);
        PromptUserMessage(g_promptBuffer[i], g_pPopUpMessageHandler, &g_popUpMessage);
    }
    // Must come before QueuePromptBuffer moves g_prompt, or the fresh buffer would count as
    // already shown.
    g_promptstart = g_prompt;
    QueuePromptBuffer();
}

void DisplayHintText(const char* text) {
    if (g_bInMultiplayerMode) return;
    const int lines = prompt_queue::split_text(text, 0, [](const prompt_queue::SplitLine& line) {
        prompt_queue::copy_line(g_szHintBuffer[g_iHintBufferIndex], HINT_BUFFER_SIZE, line);
        g_iHintBufferIndex = (g_iHintBufferIndex + 1) % HINT_BUFFERS;
    });
    // Called once, so all lines of a hint share one id and viewport.
    SetUpMessage(TriggeringViewport());
    int i = g_iHintBufferIndex;
    for (int n = 0; n < lines; n++) {
        // The index stands one past the last line written, so it steps back before each hand-over.
        i = i == 0 ? HINT_BUFFERS - 1 : i - 1;
        prompt_queue::configure_message(prompt_queue::default_seconds(), 115, 115, 100, 255);
        prompt_queue::hand_over(g_szHintBuffer[i]);
    }
}

void DisplayPromptNow(const char* text, short viewport) {
    // A local index walks the ring, leaving g_prompt and the cursor where later appends expect
    // them.
    int i = g_prompt;
    const int lines = prompt_queue::split_text(text, 0, [&](const prompt_queue::SplitLine& line) {
        prompt_queue::copy_line(g_promptBuffer[i], PROMPT_BUFFER_SIZE, line);
        i = (i + 1) % PROMPT_BUFFERS;
    });
    SetUpMessage(viewport);
    for (int n = 0; n < lines; n++) {
        i = i == 0 ? PROMPT_BUFFERS - 1 : i - 1;
        prompt_queue::hand_over_prompt(g_promptBuffer[i], prompt_queue::default_seconds());
    }
}

int ShowBigPromptText(const char* text, short viewport, bool highlight, float seconds) {
    if (!text) return 0;
    // Each line into the next buffer of the ring.
    const int lines = prompt_queue::split_text(text, 0, [](const prompt_queue::SplitLine& line) {
        prompt_queue::copy_line(g_promptBuffer[g_prompt], PROMPT_BUFFER_SIZE, line);
        g_prompt = (g_prompt + 1) % PROMPT_BUFFERS;
    });
    // The cursor has to follow g_prompt here. With g_prompt at 19 and two lines, buffers 19 and 0
    // are filled, g_prompt becomes 1 and g_promptstart 0, so the next display covers buffer 1
    // onwards.
    g_promptCursor = g_promptBuffer[g_prompt];
    g_promptColumn = 0;
    // These lines are shown here: a later display of the queue starts after them.
    if (lines > 0) g_promptstart = (g_prompt + PROMPT_BUFFERS - 1) % PROMPT_BUFFERS;
    SetUpMessage(viewport);
    int i = g_prompt;
    for (int n = 0; n < lines; n++) {
        i = i == 0 ? PROMPT_BUFFERS - 1 : i - 1;
        if (highlight)
            prompt_queue::configure_message(seconds, 115, 115, 100, 255);
        else
            prompt_queue::configure_message(seconds, 86, 86, 86, 255);
        prompt_queue::hand_over(g_promptBuffer[i]);
    }
    return lines;
}

int SetupBigPrompt(int message, int controllerIndex, bool highlight, float seconds) {
    if (message == 0 || message == -1) return message;
    // Without a handler the text is null, and ShowBigPromptText then returns 0.
    const char* text = g_pPopUpMessageHandler ? g_pPopUpMessageHandler->m_userMessageTable.GetString(message) : nullptr;
    return ShowBigPromptText(text, static_cast<short>(controllerIndex), highlight, seconds);
}

// Repeats the starting values of the globals above, so a change to one of those has to be made
// here too.
void PromptResetForTests() {
    std::memset(g_promptBuffer, 0, sizeof g_promptBuffer);
    std::memset(g_szHintBuffer, 0, sizeof g_szHintBuffer);
    g_prompt = 0;
    g_promptstart = PROMPT_BUFFERS - 1;
    g_promptCursor = g_promptBuffer[0];
    g_promptColumn = 0;
    g_iHintBufferIndex = 0;
    g_iHighestObjectiveNumber = 0;
    prompt_queue::s_popUpMessageID = 0;
}

short TriggeringViewport() {
    // In co-op and multiplayer SetUpMessage turns -1 into an entry for every viewport.
    return g_pTriggeringPlayer ? static_cast<short>(g_pTriggeringPlayer->m_viewportIndex) : -1;
}
