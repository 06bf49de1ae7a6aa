#pragma once
// The console's memory card (`CMemoryCardGC`): the card front end over the game's card library
// (lib/realmc). It creates the library, describes the game's save file to it, starts the library's
// rule-following tasks (start-up check, save, load) and its plain tasks (mount, card information,
// file search for the scan), and turns the library's messages into Issue/Check results, prompts
// on the card pop-up and replies. One object, reachable as `CMemoryCardGC::Instance()` while it
// lives.
//
// Saves go through the library's temporary copy: the new save is written complete under
// `TEMPORARY_NAME` and only then takes the profile's name, so a card pulled during an overwrite
// keeps the old save. The temporary name is longer than a profile name and never listed.
//
// While a start-up check or a save runs, console resets are held back (`KvtLoader::m_bResetAllowed`
// 0) except while a prompt waits for the player. Music and sound pause during a save or load.
// Main thread only.

#include "lib/realmc/realmc.h"
#include "source/SaveGame/memorycard.h"

class CMemoryCardGC : public CMemoryCard {
public:
    // The game's files on a card carry CARD_MAKER_CODE and CARD_GAME_CODE (platform/card/card.h).
    static constexpr const char* TEMPORARY_NAME = "SHOOTER~SAVE";
    static constexpr int NAME_CHARS = 8; // a profile file's name, at most
    // Comment line 1 of every save: the game's title as a fixed string of TITLE_BYTES (plain ASCII,
    // which the card's Japanese encoding shows as is), padded with spaces.
    static constexpr int TITLE_BYTES = 30;
    static constexpr char TITLE[TITLE_BYTES + 1] = "Shooter                       ";
    static_assert(sizeof TITLE == TITLE_BYTES + 1 && TITLE[TITLE_BYTES - 1] != 0);
    // The card file's banner (96 x 32) and icon (32 x 32), RGB5A3, compiled in.
    static constexpr u32 BANNER_BYTES = 6144;
    static constexpr u32 ICON_BYTES = 2048;
    static const u8* BannerData();
    static const u8* IconData();
    // The reply a prompt takes when nobody answers it; each operation starts from it again.
    static constexpr unsigned DEFAULT_REPLY = 1;
    // The library's silence after which a running step is given up (its card thread never ran).
    static constexpr int SILENCE_MS = 30000;

    CMemoryCardGC();
    ~CMemoryCardGC() override;
    static CMemoryCardGC* Instance() { return s_pInstance; }

    void SetQuiet(bool quiet) override;
    // The card's prompts are shown (not silenced by `SetQuiet`).
    static bool IsVerbose() { return s_bVerbose; }

    void IssueStart() override;
    int CheckStart() override;
    void IssueSave(const char* name, unsigned int device) override;
    int CheckSave() override;
    bool SaveSuccessful() const override { return m_bSaveDone; }
    void IssueLoad(const char* name, unsigned int device) override;
    int CheckLoad() override;
    bool LoadSuccessful() const override { return m_bLoadDone; }
    void IssueScan(ScanTask& task, const Device* device) override;
    int CheckScan() override;
    void ProcessReply(unsigned int reply) override;
    unsigned DefaultReply() const override { return m_defaultReply; }
    void SetDefaultReply(unsigned reply) { m_defaultReply = reply; }
    bool DeclinedToSave() const override { return false; }

    // Shows a library prompt (coded texts substituted) on the card pop-up; always logged.
    void DisplayTRCMessage(const Realmc::Message& message);
    // The library, for the card devices.
    Realmc::InterfaceImp* Library() const { return m_pLibrary; }
    // The library's result of the last start-up check, -1 before one ended.
    int StartupResult() const { return m_startupResult; }
    // The game's file description, as the last start-up check built it.
    const Realmc::FileInfo& GameFile() const { return m_gameFile; }

private:
    void Init();
    // One poll of the library: its message, or null (then the silence is counted, and a silence
    // that lasts too long ends the task and marks the step stalled).
    Realmc::Message* NextMessage();
    // After a prompt: request the reply when `ask`, with `reply` as the default when given.
    void AskReply(int reply);
    static void AllowReset(bool allowed);

    static CMemoryCardGC* s_pInstance;
    static bool s_bVerbose;

    Realmc::InterfaceImp* m_pLibrary = nullptr;
    Realmc::StartGameInfo m_startGame{};
    Realmc::FileInfo m_gameFile{};
    Realmc::FileInfo m_saveFile{};
    Realmc::FileInfo m_loadFile{};
    bool m_bSaveFileMade = false;
    char m_saveName[NAME_CHARS + 1] = {};
    char m_loadName[NAME_CHARS + 1] = {};
    Realmc::BannerInfo m_banner{};
    Realmc::IconInfo m_icon{};
    bool m_bSaveDone = false;
    bool m_bLoadDone = false;
    bool m_bResetLocked = false;
    bool m_bFinished = false; // the running step's completion message came
    bool m_bAgain = false;    // ... asking for the step to be issued again
    bool m_bStalled = false;
    int m_silentMs = 0;
    int m_startupResult = -1;
    ScanTask* m_pScanTask = nullptr;
    const Device* m_pScanDevice = nullptr;
    Realmc::CardID m_scanCard{};
    Realmc::OpenFileDescriptor* m_pFile = nullptr;
    unsigned m_defaultReply = DEFAULT_REPLY;
};
