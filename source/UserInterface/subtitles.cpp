// In-game subtitles: breaking a spoken line into screen lines, the queue that times them, and the
// hand-over to the pop-up handler.
#include "source/UserInterface/subtitles.h"

#include "source/UserInterface/pausemenu.h"
#include "source/UserInterface/popupmessages.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/profile.h"
#include "source/screen.h"
#include "source/system/crc.h"

#include <cstring>

// Turns a text of the subtitle table into timed lines and feeds them to the pop-up handler.
// `DisplaySubtitle` cuts the text into records at the end of one shared queue and then times just
// those records against the ones before them; `UpdateSubtitles` counts every record down, prints
// it once when its delay runs out and removes it when its display time is over. Printed records
// stay queued while they show, because the timing of later lines is worked out from them. All
// times count from now, and the queue must keep its order.
int MAX_SUBTITLE_LINES = 4;

namespace subtitle_queue {
namespace {

constexpr float kTicksPerSecond = 59.94f;
constexpr float kLineGap = 1.5f;                            // seconds a line outstays the one before
// A fixed 6 seconds; it does not follow `MAX_SUBTITLE_LINES` when that is lowered to 3.
constexpr float kLineSeconds = 4 * kLineGap;                // 6
constexpr u16 kTextSize = 22;

// The pool, in queue order (oldest first); it exists between start-up and shutdown.
struct Queue {
    SubtitleRecord records[SUBTITLE_QUEUE_RECORDS];
    // The records below `count` are live; the slots above may still hold old lines.
    int count = 0;
};
Queue* g_subtitle_queue = nullptr;
bool g_subtitle_queue_initialized = false;

Queue& EnsureQueue() {
    // Makes the pool on first use, so callers need not care whether the level load has done it.
    // The reference is good only until the next shutdown or restart.
    if (!g_subtitle_queue_initialized) StartupSubtitles();
    return *g_subtitle_queue;
}

// Seconds from now until the line has gone. This holds for a printed line too, since its delay is
// 0 and its display time is what remains.
float End(const SubtitleRecord& r) {
    return r.delay + r.display;
}

void Remove(Queue& q, int i) {
    // Closes the gap by moving the later records down, because the timing looks lines up by their
    // position. The next line then stands at index `i`, so a loop must visit `i` again.
    for (int k = i; k + 1 < q.count; ++k) q.records[k] = q.records[k + 1];
    --q.count;
}

// UTF-8 of a code point below 0x10000; returns its length.
constexpr int Encode(u32 code, char out[3]) {
    // There is no one-byte form, so codes below 0x80 must not be passed. 0x00B0 becomes C2 B0 and
    // 0x3001 becomes E3 80 81.
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
}

template <size_t N> bool InTable(const u32 (&table)[N], const char* character, int length) {
    if (!character || length <= 0) return false;
    for (u32 code : table) {
        char cell[3] = {};
        // The lengths are compared first, so no byte past the character is read. An ASCII
        // character never matches, as each table entry encodes to two or three bytes.
        if (Encode(code, cell) == length && std::memcmp(cell, character, static_cast<size_t>(length)) == 0)
            return true;
    }
    return false;
}

// 0xFEFF stands in both tables, so no break falls between it and a multi-byte neighbour on either
// side.
constexpr u32 kNoLineEnd[] = {0xFEFF, 0x2018, 0x201C, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010,
                              0x3014, 0xFF04, 0xFF08, 0xFF3B, 0xFF5B, 0xFFE1, 0xFFE5};
constexpr u32 kNoLineStart[] = {
    0x00B0, 0xFEFF, 0x2019, 0x201D, 0x2030, 0x2032, 0x2033, 0x2103, 0x3001, 0x3002, 0x3005, 0x3009, 0x300B,
    0x300D, 0x300F, 0x3011, 0x3015, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087,
    0x308E, 0x309B, 0x309C, 0x309D, 0x309E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5,
    0x30E7, 0x30EE, 0x30F5, 0x30F6, 0x30FB, 0x30FC, 0x30FD, 0x30FE, 0xFF01, 0xFF05, 0xFF09, 0xFF0C, 0xFF0E,
    0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFFE0};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A lead tag "[" digits [ "." digits ] "]" at `p`: its length and its seconds; 0 when there is none
// (the scan stops at the terminator).
int LeadTag(const char* p, float* seconds) {
    // "[2.5]" answers 5 and gives 2.5 seconds. A malformed tag such as "[2.]" answers 0, leaves
    // `seconds` untouched and is shown as ordinary text.
    if (p[0] != '[') return 0;
    int at = 1;
    float value = 0.0f;
    if (!IsDigit(p[at])) return 0;
    while (IsDigit(p[at])) value = value * 10.0f + static_cast<float>(p[at++] - '0');
    if (p[at] == '.') {
        ++at;
        if (!IsDigit(p[at])) return 0;
        float scale = 0.1f;
        while (IsDigit(p[at])) {
            value += scale * static_cast<float>(p[at++] - '0');
            scale *= 0.1f;
        }
    }
    if (p[at] != ']') return 0;
    *seconds = value;
    return at + 1;
}

void Append(Queue& q, const char* start, const char* end, float lead, CColor colour) {
    // Empty stretches, such as the one before a tag that opens the text, take no record.
    if (end <= start || q.count >= SUBTITLE_QUEUE_RECORDS) return;
    SubtitleRecord& r = q.records[q.count++];
    // The slot may hold a line removed earlier; without the reset its `printed` flag would keep
    // the new line from being shown.
    r = SubtitleRecord();
    const size_t n = static_cast<size_t>(end - start) < sizeof r.text - 1 ? static_cast<size_t>(end - start)
                                                                           : sizeof r.text - 1;
    std::memcpy(r.text, start, n);
    r.text[n] = 0;
    r.lead = lead;
    r.colour = colour;
}

const char* SkipSpaces(const char* p) {
    while (*p == ' ') ++p;
    return p;
}

// Cuts `text` into lines (see subtitles.h) and appends them to the queue.
void BreakIntoLines(Queue& q, const char* text, CColor colour) {
    // The lead stays in force for all following lines, across forced and automatic breaks, until
    // another tag replaces it.
    float lead = 0.0f;
    const char* p = SkipSpaces(text);
    const char* lineStart = p;
    const char* lastBreak = nullptr; // the last break candidate of the line
    int columns = 0;
    const char* previous = nullptr; // the line's last character
    int previousBytes = 0;
    for (;;) {
        float tagSeconds = 0.0f;
        const int tag = LeadTag(p, &tagSeconds);
        // Tested at every character, so a tag or "\n" also ends a line in the middle of a word.
        if (tag > 0 || (p[0] == '\\' && p[1] == 'n')) {
            Append(q, lineStart, p, lead, colour);
            if (tag > 0) lead = tagSeconds;
            p = SkipSpaces(p + (tag > 0 ? tag : 2));
            lineStart = p;
            lastBreak = previous = nullptr;
            columns = 0;
            continue;
        }
        int width = 0;
        const int bytes = PopUpTextCharacter(p, &width);
        if (bytes == 0) {
            Append(q, lineStart, p, lead, colour);
            return;
        }
        // With no previous character there is no candidate, so a cut never leaves an empty line.
        // This runs before the width test on purpose: when a space follows 39 full columns, the
        // space itself becomes the candidate and the whole line is kept.
        if (previous) {
            const bool multi = bytes > 1, previousMulti = previousBytes > 1;
            if (*p == ' ' || multi != previousMulti ||
                (multi && !IsCharDisableOnEndOfLine(previous, previousBytes) && !IsCharDisableOnTopOfLine(p, bytes)))
                lastBreak = p;
        }
        if (columns + width > SUBTITLE_COLUMNS) {
            const char* cut = lastBreak ? lastBreak : p;
            Append(q, lineStart, cut, lead, colour);
            // Scanning goes back to the cut, so the characters after it are measured again for the
            // next line. The loop still advances, since a fresh line has room for at least one
            // character.
            p = SkipSpaces(cut);
            lineStart = p;
            lastBreak = previous = nullptr;
            columns = 0;
            continue;
        }
        columns += width;
        previous = p;
        previousBytes = bytes;
        p += bytes;
    }
}

// Times the records from `first` on (the ones just added), walking the whole queue in order.
void TimeNewRecords(Queue& q, int first) {
    // The delay of the first new line before its lead is added; the leads of the whole text count
    // from here. If that line must wait 6 s, a lead of 2.5 makes it 8.5 s.
    float base = 0.0f;
    for (int i = first; i < q.count; ++i) {
        SubtitleRecord& r = q.records[i];
        r.display = kLineSeconds;
        r.delay = i < MAX_SUBTITLE_LINES ? 0.0f : End(q.records[i - MAX_SUBTITLE_LINES]);
        if (i == first) base = r.delay;
        if (r.delay < r.lead + base) r.delay = r.lead + base;
        if (i > 0) {
            const float previousEnd = End(q.records[i - 1]);
            // Applies only when the two lines overlap or touch; after a longer pause the line
            // keeps its plain 6 s.
            if (r.delay <= previousEnd) r.display = previousEnd + kLineGap - r.delay;
        }
    }
}

// One player with the option on is enough, as the lines are not queued per player.
bool SubtitlesWanted() {
    if (!g_GameSettings.Data()) return false;
    for (unsigned player = 0; player < MAX_PLAYERS; ++player) {
        const SPlayerProfile* profile = g_GameSettings.GetProfile(player);
        if (profile && profile->HasOption(OPTION_SUBTITLES)) return true;
    }
    return false;
}

} // namespace
} // namespace subtitle_queue

void StartupSubtitles() {
    using namespace subtitle_queue;
    if (g_subtitle_queue_initialized) return;
    g_subtitle_queue = new Queue;
    g_subtitle_queue_initialized = true;
}

void ShutdownSubtitles() {
    using namespace subtitle_queue;
    delete g_subtitle_queue;
    g_subtitle_queue = nullptr;
    g_subtitle_queue_initialized = false;
}

void RestartSubtitles() {
    // The shutdown must come first, because starting up does nothing while a pool exists. Lines
    // still queued are lost.
    ShutdownSubtitles();
    StartupSubtitles();
}

bool DisplaySubtitle(int index, CColor colour) {
    using namespace subtitle_queue;
    if (index < 0 || !g_pPopUpMessageHandler) return false;
    const char* text = g_pPopUpMessageHandler->m_subtitleTable.GetString(index);
    if (!text) return false;
    // The mark is tested before the profiles, so a marked text skips the option altogether.
    if (text[0] == '^')
        ++text;
    else if (!SubtitlesWanted())
        return false;
    Queue& q = EnsureQueue();
    // Everything from this index on is new. If the queue is full nothing is added or timed, yet
    // the answer is still true.
    const int first = q.count;
    BreakIntoLines(q, text, colour);
    TimeNewRecords(q, first);
    return true;
}

void UpdateSubtitles(float ticks) {
    using namespace subtitle_queue;
    if (g_PauseScreen.m_bPaused) return;
    const float seconds = ticks / kTicksPerSecond;
    Queue& q = EnsureQueue();
    for (int i = 0; i < q.count;) {
        SubtitleRecord& r = q.records[i];
        if (r.printed) {
            r.display -= seconds;
            if (r.display < 0.0f) {
                Remove(q, i);
                // Without advancing `i`, because the next record has just moved into this slot.
                continue;
            }
        } else {
            r.delay -= seconds;
            if (r.delay <= 0.0f) {
                // The delay is now zero or negative, so adding it takes the overshoot off the
                // display time and the line still ends on schedule: 0.01 s too late becomes 0.01 s
                // shorter.
                r.display += r.delay;
                r.delay = 0.0f;
                PrintSubtitle(r.text, r.display, r.colour, g_pPopUpMessageHandler);
                // Set even if there was no handler to print to; the record then simply runs out
                // its time.
                r.printed = true;
            }
        }
        ++i;
    }
}

void PrintSubtitle(const char* text, float seconds, CColor colour, PopUpMessageHandler* handler) {
    if (!handler) return;
    handler->AddPopUpMessage(text, POPUP_SUBTITLE, static_cast<u16>(static_cast<int>(93.0f * CScreen::m_sWidthScale)),
                             static_cast<u16>(static_cast<int>(401.0f * CScreen::m_sHeightScale)), 1, seconds,
                             subtitle_queue::kTextSize, colour.r, colour.g, colour.b, colour.a, -1, -1);
}

int GetSubtitleIndexFromCRC(unsigned crc) {
    // Both checksums are computed once, on the first call, and then kept.
    static const u32 planeImpact = GetStringCRC("Plane_Bullet_Impact");
    static const u32 turretMove = GetStringCRC("tank_turret_move_lp");
    if (crc == planeImpact || crc == turretMove || !g_pPopUpMessageHandler) return -1;
    return g_pPopUpMessageHandler->m_subtitleTable.GetIndexFromCRC(crc);
}

bool IsCharDisableOnEndOfLine(const char* character, int length) {
    return subtitle_queue::InTable(subtitle_queue::kNoLineEnd, character, length);
}

bool IsCharDisableOnTopOfLine(const char* character, int length) {
    return subtitle_queue::InTable(subtitle_queue::kNoLineStart, character, length);
}

bool SubtitlesStarted() {
    return subtitle_queue::g_subtitle_queue_initialized;
}

int SubtitleQueueLength() {
    using namespace subtitle_queue;
    // Looks without creating the pool, unlike `EnsureQueue`; a missing pool counts as empty.
    return g_subtitle_queue ? g_subtitle_queue->count : 0;
}

const SubtitleRecord* SubtitleQueueRecord(int i) {
    using namespace subtitle_queue;
    // The pointer leads into the pool itself, so after an update the same address may hold a later
    // line, and a shutdown ends its life.
    return g_subtitle_queue && i >= 0 && i < g_subtitle_queue->count ? &g_subtitle_queue->records[i] : nullptr;
}
