#pragma once
// Pop-up messages and the collected-documents text (placeholder of the game interface): the user
// message table the level settings read their stamp strings from, and the two stamp lines. Tests
// fill the table. Main thread, except that the World fix-up phase sets the stamps on the background
// job thread.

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
    void PopUpMessageHandler_Loop(float ticks) { (void)ticks; }
    CUserMessageTable m_userMessageTable;
};

extern PopUpMessageHandler* g_pPopUpMessageHandler;

void SetLandmarkStampString(const char* text);
void SetTimeStampString(const char* text);
// The two stamp lines as last set (empty for none).
const char* GetLandmarkStampString();
const char* GetTimeStampString();
