#pragma once
// Pop-up messages and the collected-documents text (placeholder of the game interface): the user
// message table the level settings read their stamp strings from, and the two stamp lines. Tests
// fill the table. The handler is made by the built-ins' start-up (and made again at each restart)
// from the names of the prompt files, then given the level's subtitle files, and deleted at their
// clean-up; it keeps the names it was given. There is none before the scripting system starts. Main
// thread, except that the scripting start-up and the World fix-up phase run on the background job
// thread.

#include <string>
#include <vector>

class CUserMessageTable {
public:
    // The message string, null when the index is out of range.
    const char* GetString(int index) const;
    std::vector<std::string> m_strings;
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

    // What it was made from (names as given; empty for none).
    std::string m_promptFiles[3];   // strings, offsets, aliases
    std::string m_subtitleFiles[3]; // strings, offsets, aliases
    int m_serial = 0;               // handlers made before this one in the program
    static int s_live;              // handlers not yet deleted
};

extern PopUpMessageHandler* g_pPopUpMessageHandler;

// The hint count (the hint built-ins count the hints shown).
extern int g_numHints;

void SetLandmarkStampString(const char* text);
void SetTimeStampString(const char* text);
// The two stamp lines as last set (empty for none).
const char* GetLandmarkStampString();
const char* GetTimeStampString();
