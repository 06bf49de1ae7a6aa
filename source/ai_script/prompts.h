#pragma once
// The prompt queue and the hint splitter: short texts that scripts, the player's pickups and the
// reload prompt put on the heads-up display through the pop-up message handler.
//
// Prompts are appended to a ring of 20 buffers of 512 bytes with line breaking, then handed over
// newest first by `displayPromptBuffer`, which starts a new buffer. Hints are split into a ring of 8
// buffers and handed over at once. Nothing clears a buffer: a buffer the ring comes back to keeps
// its old text until a line is copied into it, and a display of an unwritten buffer shows that old
// text again (callers show only when the cursor has moved). The rings live for the whole run.
//
// Text: 8-bit strings in which a byte below 0x80 is one character of width 1 and a byte of 0x80 or
// more starts a character of width 2, three bytes long when that byte is above 0xDF, else two. The
// two characters backslash and 'n' mark a line break. A line takes characters while its width
// stays below `g_promptMaxSize` (48). The splitter never reads past the text's NUL: a lead byte whose
// character the NUL cuts ends the text. Lines are copied within their buffer only.
//
// In `shooter_coop` with the two co-op views side by side, appended prompts are cut at width 25.
//
// Viewports: outside co-op and multiplayer every prompt goes to viewport 0; inside them a viewport
// of -1 (no player set the prompt off) also goes to viewport 0, so it has a newest-prompt entry.
//
// Main thread.

#include "platform/types.h"
#include "source/UserInterface/popupmessages.h"

constexpr int PROMPT_BUFFERS = 20;
constexpr int PROMPT_BUFFER_SIZE = 512;
constexpr int HINT_BUFFERS = 8;
constexpr int HINT_BUFFER_SIZE = 512;

extern char g_promptBuffer[PROMPT_BUFFERS][PROMPT_BUFFER_SIZE];
extern int g_prompt;        // the buffer being written
extern int g_promptstart;   // the last buffer already shown
extern char* g_promptCursor; // write position in the buffer being written
extern int g_promptColumn;  // width already used on its line
extern int g_promptMaxSize; // width limit of one line
extern char g_szHintBuffer[HINT_BUFFERS][HINT_BUFFER_SIZE];
extern int g_iHintBufferIndex; // the next hint buffer to write
extern int g_iHighestObjectiveNumber;
// The line every prompt and hint is configured in before it is handed to the pop-up handler.
extern PopUpMessage g_popUpMessage;

// The viewport of the player that set off the trigger being handled; -1 when none did.
short TriggeringViewport();

// Advances the pop-up message id (255 wraps to 0), chooses the viewport (see above), sets the shared
// pop-up message's viewport and id and stores the id as that viewport's newest prompt.
void SetUpMessage(short viewport);
// The pop-up message id `SetUpMessage` gave last.
u16 GetPopUpMessageID();
// Moves to the next buffer of the ring: column 0, cursor at its start.
void QueuePromptBuffer();
// Appends `text` to the queue, continuing the current line; further lines go to further buffers.
// The viewport is not used.
void appendMessageToPrompt(const char* text, int viewport);
// Hands every buffer written since the last display to the handler, newest first, then starts a new
// buffer. `seconds` below 0 takes the mode's default on-screen time.
void displayPromptBuffer(short viewport, float seconds);
// Splits a hint into the hint ring and hands it over (nothing in multiplayer).
void DisplayHintText(const char* text);
// Shows `text` at once: its lines are written into the prompt buffers from the current one on
// without moving the ring, its cursor or its column, then handed over from the last line back.
void DisplayPromptNow(const char* text, short viewport);
// Co-op: shows `text` in one player's viewport only. Its lines are written into the prompt buffers
// from the current one on (the ring moves past them, its column back to 0, and a later display of
// the queue does not show them again), then handed over from the last line back, in the big
// prompt's colour (highlighted or plain) for `seconds`. The number of lines shown; 0 for no text.
int ShowBigPromptText(const char* text, short viewport, bool highlight, float seconds);
// The user message `message` shown as above in the viewport of `controllerIndex`. A message of 0 or
// -1 shows nothing and is returned; a message the table lacks shows nothing (0).
int SetupBigPrompt(int message, int controllerIndex, bool highlight, float seconds);
// A prompt's time on screen by the game: 3.5 s in co-op, 1.0 s in a versus match, else 5.0 s.
float DefaultPromptSeconds();

// The prompt and hint state of a fresh program (tests: each starts from it).
void PromptResetForTests();
