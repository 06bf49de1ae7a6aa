#pragma once
// Pop-up messages and the collected-documents text (placeholder of the game interface): the user
// message table the level settings read their stamp strings from, and the two stamp lines. Tests
// fill the table. The handler is made by the built-ins' start-up (and made again at each restart)
// from the names of the prompt files, then given the level's subtitle files, and deleted at their
// clean-up; it keeps the names it was given. There is none before the scripting system starts. Main
// thread, except that the scripting start-up and the World fix-up phase run on the background job
// thread.
//
// The pop-up message being configured (`g_popUpMessage`) and `PromptUserMessage`, which queues it:
// the placeholder keeps the newest 256 queued messages in `g_PromptLog` (tests read it) and, under --log,
// prints one line per message with its viewport and text. Nothing is drawn yet.

#include "platform/types.h"

#include <string>
#include <vector>

class CUserMessageTable {
public:
    // The message string, null when the index is out of range.
    const char* GetString(int index) const;
    // The first index whose alias key (the string CRC of its alias name) is `crc`; -1 when there are
    // no keys or none matches.
    int GetIndexFromCRC(unsigned crc) const;
    // The text of that index; null when not found.
    const char* GetStringFromCRC(unsigned crc) const { return GetString(GetIndexFromCRC(crc)); }
    std::vector<std::string> m_strings;
    std::vector<unsigned> m_keys; // alias keys, one per string (placeholder: the tests fill them)
};

class PopUpMessageHandler {
public:
    PopUpMessageHandler(const char* promptStrings, const char* promptOffsets, const char* promptAliases);
    ~PopUpMessageHandler();
    PopUpMessageHandler(const PopUpMessageHandler&) = delete;
    PopUpMessageHandler& operator=(const PopUpMessageHandler&) = delete;

    void LoadSubtitles(const char* strings, const char* offsets, const char* aliases);
    void PopUpMessageHandler_Loop(float ticks) { (void)ticks; }
    CUserMessageTable m_userMessageTable;

    // The newest prompt message id of each viewport (written by `SetUpMessage`).
    static constexpr int NUM_VIEWPORTS = 4;
    short m_newestPrompt[NUM_VIEWPORTS] = {};

    // What it was made from (names as given; empty for none).
    std::string m_promptFiles[3];   // strings, offsets, aliases
    std::string m_subtitleFiles[3]; // strings, offsets, aliases
    int m_serial = 0;               // handlers made before this one in the program
    static int s_live;              // handlers not yet deleted
};

extern PopUpMessageHandler* g_pPopUpMessageHandler;

// One pop-up message as the prompt and hint routines configure it before queueing it.
class PopUpMessage {
public:
    void Set_placement(u8 placement) { m_placement = placement; }
    void Set_screenLocs(u16 x, u16 y) {
        m_x = x;
        m_y = y;
    }
    void Set_property(u8 property) { m_property = property; }
    void Set_onScreenTime(float seconds) { m_onScreenTime = seconds; }
    void Set_textSize(u8 size) { m_textSize = size; }
    void Set_rgba(u8 r, u8 g, u8 b, u8 a) {
        m_rgba[0] = r;
        m_rgba[1] = g;
        m_rgba[2] = b;
        m_rgba[3] = a;
    }
    void Set_viewportID(short viewport) { m_viewportID = viewport; }
    void Set_messageID(short id) { m_messageID = id; }
    // Points at the text (not copied: the caller's buffer outlives the queueing).
    void SetString(const char* text) { m_pString = text; }

    u8 m_placement = 0;
    u16 m_x = 0, m_y = 0;
    u8 m_property = 0;
    float m_onScreenTime = 0.0f;
    u8 m_textSize = 0;
    u8 m_rgba[4] = {};
    short m_viewportID = 0;
    short m_messageID = 0;
    const char* m_pString = nullptr;
};

extern PopUpMessage g_popUpMessage;

// Queues the configured message with `text` (copied). Placeholder: recorded in `g_PromptLog`.
void PromptUserMessage(char* text, PopUpMessageHandler* handler, PopUpMessage* message);

// A queued message as the placeholder keeps it.
struct SQueuedPrompt {
    PopUpMessage settings; // its string pointer is not kept valid
    std::string text;
};
extern std::vector<SQueuedPrompt> g_PromptLog;

// Some prompts have a second wording: 471 becomes 472 and 469 becomes 470; other ids leave `out`
// as it was.
void ReplacePromptIfNecessary(int id, int& out);

// The hint count (the hint built-ins count the hints shown).
extern int g_numHints;

void SetLandmarkStampString(const char* text);
void SetTimeStampString(const char* text);
// The two stamp lines as last set (empty for none).
const char* GetLandmarkStampString();
const char* GetTimeStampString();
