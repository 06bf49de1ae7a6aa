#pragma once
// In-game subtitles: the spoken line of a sound alias, found in the level's subtitle table (the
// pop-up handler's), cut into screen lines and timed in a queue of at most 20 lines; each line is
// handed to the pop-up handler as a placement-1 line when its time comes.
//
// Who calls: the sound layer asks for a subtitle by alias CRC when a sound starts
// (`GetSubtitleIndexFromCRC`, `DisplaySubtitle`); the game loop calls `UpdateSubtitles` once per
// frame and starts, restarts and shuts the queue down with the level. Main thread.
//
// Breaking. A line holds at most 39 columns (an ASCII character counts 1, a 2- or 3-byte UTF-8
// character 2). It breaks at its last break candidate: before a space, where the text changes
// between ASCII and multi-byte characters, and between two multi-byte characters unless the first
// may not end a line or the second may not start one (the usual Japanese rules); never before a
// line's first character. A line without a candidate breaks at the limit; spaces that would start
// the next line are skipped. The two characters "\n" force a break and are dropped; so is a tag
// "[" digits [ "." digits ] "]", whose number becomes the lead time (seconds) of the lines after it.
// Breaking stops at the text's terminator, also inside a character the terminator cuts.
//
// Timing. A new line shows 6 s (4 lines x 1.5 s). The fifth line of the queue and later ones wait
// until the line four places earlier has gone, so at most four are on screen; a line after a tag
// waits its lead time longer; and each line stays until 1.5 s after the line before it has gone.
// A full queue drops further lines silently.
//
// Texts that begin with "^" are always shown (without the "^"); others only when some player's
// profile has subtitles on.

#include "platform/types.h"
#include "source/display/fog.h"

class PopUpMessageHandler;

// Subtitle lines shown at once: 4, or 3 in co-op with the players one above the other (set when
// the pop-up handler is made).
extern int MAX_SUBTITLE_LINES;
constexpr int SUBTITLE_QUEUE_RECORDS = 20;
constexpr int SUBTITLE_COLUMNS = 39;

// One queued line; times in seconds.
struct SubtitleRecord {
    float lead = 0.0f;    // the lead time of the tag before it (0: none)
    float delay = 0.0f;   // until it shows
    float display = 0.0f; // how long it shows
    bool printed = false;
    CColor colour;
    char text[512] = {};
};

// The queue's pool: made once by the level load (or the first use), emptied and freed at shutdown.
void StartupSubtitles();
void ShutdownSubtitles();
void RestartSubtitles();
// Counts the queue down by `ticks` (1/59.94 s each) and shows the lines whose time has come; nothing
// while the pause menu is open.
void UpdateSubtitles(float ticks);

// Queues subtitle `index` of the level's table in `colour`; false when there is no such text, or it
// is not to be shown (subtitles off), or `index` is negative.
bool DisplaySubtitle(int index, CColor colour);
// The subtitle index of a sound alias, -1 for none; the aliases "Plane_Bullet_Impact" and
// "tank_turret_move_lp" never have one.
int GetSubtitleIndexFromCRC(unsigned crc);
// Shows one line for `seconds` at the subtitles' place, for every viewport.
void PrintSubtitle(const char* text, float seconds, CColor colour, PopUpMessageHandler* handler);

// The line-breaking tables: true when the `length` bytes at `character` are a character that may
// not end a line / may not start one.
bool IsCharDisableOnEndOfLine(const char* character, int length);
bool IsCharDisableOnTopOfLine(const char* character, int length);

// The queue as it stands, oldest first (tests, debugging): whether its pool exists, its length and
// record `i`.
bool SubtitlesStarted();
int SubtitleQueueLength();
const SubtitleRecord* SubtitleQueueRecord(int i);
