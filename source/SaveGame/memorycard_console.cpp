// The console's memory card: the game's save file as the card library sees it, and the start-up
// check, save, load and scan as Issue/Check pairs over the library's messages.
#include "source/SaveGame/memorycard_console.h"

#include "lib/system/locale.h"
#include "lib/system/mem.h"
#include "platform/bytes.h"
#include "platform/card/card.h"
#include "platform/os/os.h"
#include "source/SaveGame/jptext.h"
#include "source/SaveGame/mcdevice.h"
#include "source/sound/music.h"
#include "source/sound/soundsystem.h"
#include "source/system/debugmsg.h"
#include "source/system/kvtloader.h"

#include <algorithm>
#include <cstring>
#include <string>

// Runs each card operation as a library task begun by an Issue call and then polled through the
// matching Check call. A poll takes at most one library message from NextMessage, acts on it, and
// then reports a waiting prompt, a running step or the end, in that order. Prompts pass through
// DisplayTRCMessage to the player, and the answer returns to the library through ProcessReply. The
// operations share the finished, stalled, silence and default-reply fields, so one must end before
// another is issued. Save and load move their payload through the scratchpad.
CMemoryCardGC* CMemoryCardGC::s_pInstance = nullptr;
bool CMemoryCardGC::s_bVerbose = true;

namespace memorycard_console {

// The card file's texts in "data/SaveGame/sg_misc.loc".
constexpr int kDisplayNameText = 9;
constexpr int kDisplayString1Text = 10;
constexpr int kDisplayString2Text = 11;

// A prompt text as a log line: 16-bit units, anything outside ASCII as '?'.
std::string log_text(const u16* text) {
    // A null text gives an empty string, so a prompt without text can still be logged.
    std::string out;
    for (; text && *text; ++text)
        out += *text < 0x80 ? char(*text) : '?';
    return out;
}

// The save's pictures: a diagonal gradient with a light border, opaque, in RGB5A3 (4 x 4 texel
// tiles, big-endian 16-bit texels, the top bit set for an opaque 5:5:5 colour).
void make_picture(u8* out, u32 width, u32 height, u8 tint) {
    // Texels are written tile by tile, so the output offset simply runs on by 2 while x and y jump
    // about. Width and height must be multiples of 4, and the buffer must hold width * height * 2
    // bytes: 96 x 32 takes 6144, 32 x 32 takes 2048.
    u32 at = 0;
    for (u32 ty = 0; ty < height; ty += 4)
        for (u32 tx = 0; tx < width; tx += 4)
            for (u32 y = ty; y < ty + 4; ++y)
                for (u32 x = tx; x < tx + 4; ++x) {
                    const bool border = x == 0 || y == 0 || x + 1 == width || y + 1 == height;
                    // Scales the position to 0..254 and keeps the top five bits when packing. At x
                    // = 48 of 96, 48 * 255 / 96 is 127, stored as 15. A border texel's red is
                    // 0xF0, stored as 30.
                    const u32 r = border ? 0xF0 : x * 255 / width;
                    const u32 g = border ? 0xF0 : y * 255 / height;
                    const u32 b = tint;
                    store_be_u16(out + at, u16(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3));
                    at += 2;
                }
}

// Gives null when the text database is not there, so a caller must accept a missing text.
const u16* misc_text(int id) {
    void* database = CMemoryCard::GetMiscTextDatabase();
    return database ? LOCALE_getstr(database, id) : nullptr;
}

// The output must hold NAME_CHARS + 1 bytes. A longer name is cut without notice, "PROFILE12"
// becoming "PROFILE1", and a null name gives an empty string.
void copy_name(char* out, const char* name) {
    const size_t n = name ? strnlen(name, CMemoryCardGC::NAME_CHARS) : 0;
    std::memcpy(out, name, n);
    out[n] = 0;
}

// Whether a found file is one of the game's profiles: the game's codes and a profile's name length
// (the temporary copy's longer name is left out).
bool is_ours(const Realmc::Message::DetailInfo::FileInfo& file) {
    // The name is measured up to nine characters at most: a profile's eight pass, while the twelve
    // of the temporary name stop at nine and fail. The codes are compared by fixed length, not as
    // terminated strings.
    return file.name && std::memcmp(file.makerCode, CARD_MAKER_CODE, 2) == 0 &&
           std::memcmp(file.gameCode, CARD_GAME_CODE, 4) == 0 &&
           strnlen(file.name, CMemoryCardGC::NAME_CHARS + 1) <= size_t(CMemoryCardGC::NAME_CHARS);
}

bool among(s32 id, std::initializer_list<s32> ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace memorycard_console

const u8* CMemoryCardGC::BannerData() {
    alignas(32) static u8 s_banner[BANNER_BYTES];
    // The comma expression draws the picture while the static is initialised, so it happens on the
    // first call alone and later calls return the same finished buffer.
    static const bool s_made = (memorycard_console::make_picture(s_banner, 96, 32, 0x40), true);
    (void)s_made;
    return s_banner;
}

const u8* CMemoryCardGC::IconData() {
    alignas(32) static u8 s_icon[ICON_BYTES];
    static const bool s_made = (memorycard_console::make_picture(s_icon, 32, 32, 0xC0), true);
    (void)s_made;
    return s_icon;
}

CMemoryCardGC::CMemoryCardGC() {
    s_pInstance = this;
    Realmc::ConfigSettings config{};
    config.alloc = MEM_allocalign;
    config.free = CMemoryCard::Free;
    // The library has to exist before the next two lines, which hand it to the card devices and
    // give it its prompt texts.
    m_pLibrary = Realmc::Interface::CreateInstance(config);
    CMCDevice::Init(m_pLibrary);
    m_pLibrary->SetTrcMessageFile(GetTextDatabase());
    // Banner and icon descriptions are members because Init stores their addresses in the file
    // description, which is used long after the constructor returns.
    m_banner = {Realmc::PICTURE_RGB5A3, BannerData()};
    m_icon = {1, IconData(), {}, Realmc::PICTURE_RGB5A3, 0};
}

CMemoryCardGC::~CMemoryCardGC() {
    CMCDevice::Init(nullptr); // the devices must not reach the library released here
    if (m_pLibrary) m_pLibrary->Release();
    // A later object may have taken over the instance pointer, so it is cleared only if it still
    // names this one.
    if (s_pInstance == this) s_pInstance = nullptr;
}

void CMemoryCardGC::SetQuiet(bool quiet) {
    s_bVerbose = !quiet;
}

void CMemoryCardGC::Init() {
    using namespace memorycard_console;
    m_gameFile = Realmc::FileInfo{};
    // The start-up check concerns no single profile, so the name is the library's match-all one.
    // IssueSave and IssueLoad also test this field: while it is null, they call Init first.
    m_gameFile.name = Realmc::FILENAME_ALL_FILES;
    m_gameFile.dataSize = SCRATCHPAD_BYTES;
    m_gameFile.displayName = misc_text(kDisplayNameText);
    m_gameFile.comment1 = TITLE;
    m_gameFile.comment1Length = TITLE_BYTES;
    m_gameFile.comment2 = "";
    m_gameFile.comment2Length = 0;
    m_gameFile.icons = &m_icon;
    m_gameFile.banner = &m_banner;
    m_gameFile.displayString1 = misc_text(kDisplayString1Text);
    m_gameFile.displayString2 = misc_text(kDisplayString2Text);
    m_gameFile.shortSpacePrompt = 0;
}

void CMemoryCardGC::AllowReset(bool allowed) {
    if (KvtLoader* loader = KvtLoader::Instance()) loader->m_bResetAllowed = allowed ? 1 : 0;
}

// The elapsed time serves twice, driving the library and measuring its silence. A message of kind
// MSG_NONE counts as silence, just like no message.
Realmc::Message* CMemoryCardGC::NextMessage() {
    const int elapsed = ElapsedMs();
    Realmc::Message* m = m_pLibrary ? m_pLibrary->GetMessage(elapsed) : nullptr;
    if (m && m->kind != Realmc::MSG_NONE) {
        m_silentMs = 0;
        return m;
    }
    // While the player is deciding, the silence count is held at zero, so a prompt may stay open
    // for any length of time without the operation being given up.
    if (WaitingForReply()) {
        m_silentMs = 0;
        return nullptr;
    }
    m_silentMs += elapsed;
    // The limit must be exceeded, not just reached: at 16 ms a poll, 1875 polls make exactly 30000
    // and the next one gives up. The stalled flag keeps this from repeating and tells the Check
    // method to end the step itself, as no completion message is awaited any more.
    if (m_silentMs > SILENCE_MS && !m_bStalled) {
        DebugMsg("card: the card library does not answer; the card operation is given up\n");
        if (m_pLibrary) m_pLibrary->ClearTask();
        m_bStalled = true;
    }
    return nullptr;
}

void CMemoryCardGC::AskReply(int reply) {
    // A negative reply leaves the default as it is, including one set by an earlier prompt of the
    // same operation: after prompt 13 has set 2, prompt 26 still has 2.
    if (reply >= 0) m_defaultReply = unsigned(reply);
    RequestReply();
}

void CMemoryCardGC::IssueStart() {
    AllowReset(false);
    // Must come before the start-up description is filled, which copies the file description and
    // counts its blocks.
    Init();
    m_defaultReply = DEFAULT_REPLY;
    m_bResetLocked = true;
    m_bFinished = m_bStalled = false;
    m_silentMs = 0;
    m_startGame = Realmc::StartGameInfo{};
    m_startGame.file = m_gameFile;
    Realmc::BlockCalculator* blocks = m_pLibrary->GetBlockCalculator();
    blocks->Clear();
    blocks->SetFileInfo(Realmc::gDefaultCardID, m_gameFile);
    m_startGame.blocksNeeded = blocks->GetResult();
    m_startGame.card = Realmc::gDefaultCardID;
    m_startGame.searchBothSlots = 1;
    m_startGame.temporaryName = TEMPORARY_NAME;
    m_startGame.filesNeeded = 1;
    // The temporary copy is a complete save beside the old one, so it needs as many blocks as the
    // file itself.
    m_startGame.temporaryBlocksNeeded = m_startGame.blocksNeeded;
    m_startGame.useTemporaryCopy = 1;
    m_pLibrary->TrcStartGame(m_startGame);
}

int CMemoryCardGC::CheckStart() {
    using namespace memorycard_console;
    if (Realmc::Message* m = NextMessage()) {
        switch (m->kind) {
        case Realmc::MSG_TRC_START_GAME:
            m_bFinished = true;
            m_startupResult = m->result;
            DebugMsg("card: start-up check: slot %c, result %d\n", m->card.channel == 1 ? 'B' : 'A',
                     int(m->result));
            if (m->result == Realmc::TRC_CARD_SCREEN) {
                // The player chose the console's memory-card screen.
                AllowReset(true);
                OSResetSystem(1, 0, 1);
            }
            break;
        case Realmc::MSG_SPACE_QUESTION:
            // The game's own files are not counted as room for a new save.
            m_pLibrary->SendMessage(Realmc::UMSG_OPTION_2, 0);
            break;
        case Realmc::MSG_PROMPT:
            DisplayTRCMessage(*m);
            // The text id decides the default reply: 1 for the first group, 2 for prompt 13,
            // unchanged for 26 and 35. Any other prompt is displayed without a reply being
            // requested.
            if (among(m->textId, {11, 12, 14, 15, 16, 17}))
                AskReply(1);
            else if (m->textId == 13)
                AskReply(2);
            else if (among(m->textId, {26, 35}))
                AskReply(-1);
            break;
        default:
            break;
        }
    } else if (m_bStalled) {
        m_bFinished = true;
        m_startupResult = Realmc::TRC_FAILED;
    }
    // Tested before the finished flag, so an open prompt is reported first. Resets are allowed
    // while it waits, and ProcessReply blocks them again because m_bResetLocked stays set.
    if (WaitingForReply()) {
        AllowReset(true);
        return CHECK_REPLY;
    }
    if (!m_bFinished) return CHECK_RUNNING;
    m_bResetLocked = false;
    AllowReset(true);
    return m_startupResult == Realmc::TRC_OK ? CHECK_DONE : CHECK_UNUSABLE;
}

// The payload is not passed here. CheckSave writes from the scratchpad once the library asks for
// it, so the scratchpad must be filled beforehand and left alone until the save ends.
void CMemoryCardGC::IssueSave(const char* name, unsigned int device) {
    AllowReset(false);
    MUSIC_Pause(true);
    SOUND_PauseAll(true);
    m_bResetLocked = true;
    m_defaultReply = DEFAULT_REPLY;
    m_pFile = nullptr;
    m_bSaveDone = false;
    m_bFinished = m_bAgain = m_bStalled = false;
    m_silentMs = 0;
    // The description is copied from the game file once per object; later saves reuse it and
    // replace just the name and the second comment line.
    if (!m_bSaveFileMade) {
        if (!m_gameFile.name) Init();
        m_saveFile = m_gameFile;
        m_bSaveFileMade = true;
    }
    memorycard_console::copy_name(m_saveName, name);
    // Points at a member buffer rather than the caller's string, so the name outlives this call
    // while the task runs over many polls.
    m_saveFile.name = m_saveName;
    m_saveFile.comment2 = m_saveName;
    m_saveFile.comment2Length = s32(std::strlen(m_saveName));
    m_pLibrary->TrcSaveFile(Realmc::CardID{u16(device), Realmc::FILE_CLASS_ORDINARY}, m_saveFile);
}

int CMemoryCardGC::CheckSave() {
    using namespace memorycard_console;
    if (Realmc::Message* m = NextMessage()) {
        switch (m->kind) {
        case Realmc::MSG_TRC_SAVE:
            m_bFinished = true;
            m_bAgain = m->result == Realmc::TRC_AGAIN;
            // The payload may be written and the save still fail after it (the card pulled before
            // the file was closed or renamed): only a save that ends well is saved.
            if (m->result != Realmc::TRC_OK) m_bSaveDone = false;
            DebugMsg("card: save of \"%s\": result %d\n", m_saveName, int(m->result));
            break;
        case Realmc::MSG_OPEN:
            // The descriptor arrives with the open message and is kept for the write request,
            // which comes in a later poll.
            m_pFile = m->openFile;
            break;
        case Realmc::MSG_REQUEST_WRITE:
            m_pLibrary->Write(m_pFile, GetScratchpad(), int(SCRATCHPAD_BYTES));
            break;
        case Realmc::MSG_WRITE:
            m_pLibrary->SendMessage(Realmc::UMSG_WRITE_DONE, 0);
            m_bSaveDone = true;
            break;
        case Realmc::MSG_PROMPT:
            DisplayTRCMessage(*m);
            if (among(m->textId, {11, 12, 13, 14, 15, 16, 18, 19, 21, 26, 32, 35})) AskReply(-1);
            break;
        default:
            break;
        }
    } else if (m_bStalled) {
        m_bFinished = true;
        m_bSaveDone = false;
    }
    if (WaitingForReply()) {
        AllowReset(true);
        return CHECK_REPLY;
    }
    if (!m_bFinished) return CHECK_RUNNING;
    // Returns with music and sound still paused and resets still blocked, since the save is to be
    // issued again; the lines below restore them once it has really ended.
    if (m_bAgain) return CHECK_AGAIN;
    m_bResetLocked = false;
    AllowReset(true);
    MUSIC_Pause(false);
    SOUND_PauseAll(false);
    return CHECK_DONE;
}

void CMemoryCardGC::IssueLoad(const char* name, unsigned int device) {
    MUSIC_Pause(true);
    SOUND_PauseAll(true);
    if (!m_gameFile.name) Init();
    m_loadFile = m_gameFile;
    memorycard_console::copy_name(m_loadName, name);
    m_loadFile.name = m_loadName;
    m_defaultReply = DEFAULT_REPLY;
    m_pFile = nullptr;
    m_bLoadDone = false;
    // A load does not hold resets back, so ProcessReply must leave the reset flag alone.
    m_bResetLocked = false;
    m_bFinished = m_bAgain = m_bStalled = false;
    m_silentMs = 0;
    m_pLibrary->TrcLoadFile(Realmc::CardID{u16(device), Realmc::FILE_CLASS_ORDINARY}, m_loadFile);
}

int CMemoryCardGC::CheckLoad() {
    using namespace memorycard_console;
    if (Realmc::Message* m = NextMessage()) {
        switch (m->kind) {
        case Realmc::MSG_TRC_LOAD:
            m_bFinished = true;
            m_bAgain = m->result == Realmc::TRC_AGAIN;
            DebugMsg("card: load of \"%s\": result %d\n", m_loadName, int(m->result));
            break;
        case Realmc::MSG_OPEN:
            m_pFile = m->openFile;
            break;
        case Realmc::MSG_REQUEST_READ:
            m_pLibrary->Read(m_pFile, GetScratchpad(), int(SCRATCHPAD_BYTES));
            break;
        case Realmc::MSG_READ:
            m_pLibrary->SendMessage(Realmc::UMSG_READ_DONE, 0);
            break;
        case Realmc::MSG_REQUEST_VERIFY:
            // The library leaves judging the payload to the game. A load counts as successful only
            // after the scratchpad passes this test; damaged data is reported back and m_bLoadDone
            // stays false.
            if (ScratchpadDataOkay()) {
                m_pLibrary->SendMessage(Realmc::UMSG_DATA_VALID, 0);
                m_bLoadDone = true;
            } else {
                m_pLibrary->SendMessage(Realmc::UMSG_DATA_DAMAGED, 0);
            }
            break;
        case Realmc::MSG_PROMPT:
            if (m->textId == 23) {
                // Ready to load: never shown, the load goes on at once.
                m_pLibrary->SendMessage(Realmc::UMSG_OPTION_1, 0);
                break;
            }
            DisplayTRCMessage(*m);
            if (among(m->textId, {11, 12, 13, 14, 22, 25, 26, 28, 33, 34, 35})) AskReply(-1);
            break;
        default:
            break;
        }
    } else if (m_bStalled) {
        m_bFinished = true;
        m_bLoadDone = false;
    }
    if (WaitingForReply()) return CHECK_REPLY;
    if (!m_bFinished) return CHECK_RUNNING;
    if (m_bAgain) return CHECK_AGAIN;
    MUSIC_Pause(false);
    SOUND_PauseAll(false);
    return CHECK_DONE;
}

// The task and device are kept by address, so both must live until CheckScan returns CHECK_DONE. A
// null device means slot index 0.
void CMemoryCardGC::IssueScan(ScanTask& task, const Device* device) {
    m_pScanTask = &task;
    m_pScanDevice = device;
    m_defaultReply = DEFAULT_REPLY;
    m_scanCard = Realmc::CardID{u16(device ? device->GetIndex() : 0), Realmc::FILE_CLASS_ORDINARY};
    m_bFinished = m_bStalled = false;
    m_silentMs = 0;
    m_pLibrary->Mount(m_scanCard);
}

// Each message starts the next link: mount, card information, file search, unmount. A failed mount
// or card query goes straight to the unmount, so a scan that does not stall always finishes
// through MSG_UNMOUNT.
int CMemoryCardGC::CheckScan() {
    if (Realmc::Message* m = NextMessage()) {
        switch (m->kind) {
        case Realmc::MSG_MOUNT:
            if (m->result == Realmc::RESULT_OK)
                m_pLibrary->GetCardInfo(m_scanCard);
            else
                m_pLibrary->Unmount(m_scanCard);
            break;
        case Realmc::MSG_GET_CARD_INFO:
            if (m->result == Realmc::RESULT_OK)
                m_pLibrary->FindFile(m_scanCard, Realmc::ROOT_DIRECTORY_NAME, Realmc::FILENAME_ALL_FILES);
            else
                m_pLibrary->Unmount(m_scanCard);
            break;
        case Realmc::MSG_FOUND:
            if (m->result == Realmc::RESULT_OK && memorycard_console::is_ours(m->foundFile) && m_pScanTask) {
                // The name is the library's until its next search call: the task gets its own copy.
                char name[NAME_CHARS + 1];
                memorycard_console::copy_name(name, m->foundFile.name);
                // Execute runs inside the poll, and the name lies in a local buffer, so a task
                // that wants to keep it must copy it.
                m_pScanTask->Execute(name, m_pScanDevice ? m_pScanDevice->GetIndex() : 0);
            }
            break;
        case Realmc::MSG_FIND_DONE:
            m_pLibrary->Unmount(m_scanCard);
            break;
        case Realmc::MSG_UNMOUNT:
            m_bFinished = true;
            break;
        default:
            break;
        }
    } else if (m_bStalled) {
        m_bFinished = true;
    }
    if (WaitingForReply()) return CHECK_REPLY;
    if (!m_bFinished) return CHECK_RUNNING;
    m_pScanTask = nullptr;
    m_pScanDevice = nullptr;
    return CHECK_DONE;
}

void CMemoryCardGC::ProcessReply(unsigned int reply) {
    if (m_bResetLocked) AllowReset(false);
    static const USTR_CHAR blank[2] = {' ', 0};
    Display(blank);
    if (reply > 3) return;
    // Replies 0 to 3 map to consecutive option messages, so the default reply of 1 picks the
    // second option. A larger reply has already returned above, after blanking the pop-up, and
    // sends nothing.
    m_pLibrary->SendMessage(Realmc::UserMessage(Realmc::UMSG_OPTION_1 + int(reply)), 0);
}

void CMemoryCardGC::DisplayTRCMessage(const Realmc::Message& message) {
    // The buffers are static, so the text given to Display stays in place after the return, until
    // the next prompt overwrites it.
    static USTR_CHAR text[1536];
    static USTR_CHAR options[Realmc::MESSAGE_OPTIONS][256];
    USTR_CHAR* optionsOut[Realmc::MESSAGE_OPTIONS] = {options[0], options[1], options[2], options[3]};
    // The library's count is limited to the array size, as it bounds each loop below; options
    // beyond it stay null.
    const int count = std::clamp(int(message.optionCount), 0, Realmc::MESSAGE_OPTIONS);
    const USTR_CHAR* optionsIn[Realmc::MESSAGE_OPTIONS] = {};
    for (int i = 0; i < count; ++i)
        optionsIn[i] = message.optionTexts[i];
    static const USTR_CHAR empty[1] = {0};
    // A nonzero result means the substituted texts are in the local buffers; otherwise the
    // library's own texts are shown. The last argument is the room per option in characters, 256,
    // not bytes.
    const bool coded = JPSaveGameMessageProc(message.text ? message.text : empty, text, optionsIn, optionsOut, count,
                                             int(sizeof options[0] / sizeof options[0][0])) != 0;
    const USTR_CHAR* shown[Realmc::MESSAGE_OPTIONS] = {};
    for (int i = 0; i < count; ++i)
        shown[i] = coded ? optionsOut[i] : message.optionTexts[i];
    const USTR_CHAR* main = coded ? text : (message.text ? message.text : empty);
    m_promptId = message.textId;
    m_promptOptions = count;
    DebugMsg("card: prompt %d: %s\n", int(message.textId), memorycard_console::log_text(main).c_str());
    // With minimal interaction the prompt is logged and its id and option count recorded, but
    // nothing appears on the pop-up.
    if (MinimalInteraction()) return;
    Display(main, shown[0], shown[1], shown[2], shown[3]);
}
