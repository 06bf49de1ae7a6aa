// The memory-card object's life (creation and reference counting), the card library it owns, and
// the start-up check of the cards.
#include "source/SaveGame/memorycard.h"

#include "lib/realmc/realmc.h"
#include "lib/system/locale.h"
#include "lib/system/mem.h"
#include "lib/system/thread.h"
#include "platform/os/os.h"
#include "source/SaveGame/jptext.h"
#include "source/SaveGame/mcdevice.h"
#include "source/SaveGame/memorycardpopup.h"
#include "source/game_logic/profile.h"
#include "source/system/debugmsg.h"
#include "source/system/tlt.h"

#include <algorithm>
#include <string>

CMemoryCardHandle g_hMemoryCard;

bool CMemoryCard::s_bIsBusy = false;
bool CMemoryCard::s_bMinimalInteraction = false;
bool CMemoryCard::s_bVerbose = true;

namespace {

int s_liveCards = 0;

constexpr const char* kCardPromptFile = "data/SaveGame/SaveGame.loc";
// The start-up check polls the library this often; a check that stays silent this long (the
// library's card thread never ran) is given up.
constexpr int kCardPollMs = 16;
constexpr int kCardSilenceMs = 30000;

void CardLibraryFree(void* block) {
    MEM_free(block);
}

// A prompt text as a log line: 16-bit units, anything outside ASCII as '?'.
std::string CardPromptLogText(const u16* text) {
    std::string out;
    for (; text && *text; ++text)
        out += *text < 0x80 ? char(*text) : '?';
    return out;
}

// The game's save file as the start-up check describes it: any file name, the save data's size, an
// RGB5A3 banner and one RGB5A3 icon (the pictures themselves come with the card front end).
const Realmc::BannerInfo kCardBanner = {Realmc::PICTURE_RGB5A3, nullptr};
const Realmc::IconInfo kCardIcon = {1, nullptr, {}, Realmc::PICTURE_RGB5A3, 0};

Realmc::FileInfo CardGameFile() {
    Realmc::FileInfo file{};
    file.name = Realmc::FILENAME_ALL_FILES;
    file.dataSize = PROFILE_PAYLOAD_BYTES;
    file.icons = &kCardIcon;
    file.banner = &kCardBanner;
    return file;
}

} // namespace

CMemoryCard::CMemoryCard()
    : m_refCount(0), m_bStartupDone(false), m_startupResult(-1), m_pLibrary(nullptr), m_pTextFile(nullptr),
      m_pTextDatabase(nullptr) {
    ++s_liveCards;
    Realmc::ConfigSettings config{};
    config.alloc = MEM_allocalign;
    config.free = CardLibraryFree;
    m_pLibrary = Realmc::Interface::CreateInstance(config);
    int size = 0;
    m_pTextFile = TLT_LoadFileNormal(kCardPromptFile, &size, 0);
    if (m_pTextFile) m_pTextDatabase = LOCALE_create(m_pTextFile, u32(size), 1);
    if (!m_pTextDatabase) DebugMsg("card: no prompt texts (%s)\n", kCardPromptFile);
    m_pLibrary->SetTrcMessageFile(m_pTextDatabase);
    CMCDevice::Init(m_pLibrary);
}

CMemoryCard::~CMemoryCard() {
    --s_liveCards;
    CMCDevice::Init(nullptr); // the devices must not reach the library it releases
    if (m_pLibrary) m_pLibrary->Release();
    if (m_pTextFile) TLT_CloseFile(m_pTextFile);
}

CMemoryCardHandle CMemoryCard::Alloc() {
    return CMemoryCardHandle(new CMemoryCard());
}

bool CMemoryCard::OnStartup() {
    if (m_bStartupDone) return m_startupResult == Realmc::TRC_OK;
    m_bStartupDone = true;

    Realmc::StartGameInfo info{};
    info.file = CardGameFile();
    Realmc::BlockCalculator* blocks = m_pLibrary->GetBlockCalculator();
    blocks->Clear();
    blocks->SetFileInfo(Realmc::gDefaultCardID, info.file);
    info.blocksNeeded = blocks->GetResult();
    info.card = Realmc::gDefaultCardID;
    info.searchBothSlots = 1;
    info.temporaryName = nullptr;
    info.filesNeeded = 1;
    info.temporaryBlocksNeeded = info.blocksNeeded;
    info.useTemporaryCopy = 0;
    m_pLibrary->TrcStartGame(info);

    OSTime last = OSGetTime();
    int silentMs = 0;
    for (;;) {
        OSTime now = OSGetTime();
        int elapsedMs = int(OSTicksToMilliseconds(now - last));
        last = now;
        Realmc::Message* m = m_pLibrary->GetMessage(elapsedMs);
        if (!m) {
            silentMs += elapsedMs;
            if (silentMs > kCardSilenceMs) {
                DebugMsg(
                    "card: start-up check: the card library does not answer; going on without the card\n");
                m_pLibrary->ClearTask();
                m_startupResult = Realmc::TRC_FAILED;
                break;
            }
            THREAD_yield(kCardPollMs);
            continue;
        }
        silentMs = 0;
        if (m->kind == Realmc::MSG_TRC_START_GAME) {
            m_startupResult = m->result;
            DebugMsg("card: start-up check: slot %c, result %d\n", m->card.channel == 1 ? 'B' : 'A',
                     int(m->result));
            break;
        }
        if (m->kind == Realmc::MSG_SPACE_QUESTION) {
            // The game's own files are not counted as room for a new save.
            m_pLibrary->SendMessage(Realmc::UMSG_OPTION_2, 0);
        } else if (m->kind == Realmc::MSG_PROMPT) {
            DebugMsg("card: prompt %d: %s\n", int(m->textId), CardPromptLogText(m->text).c_str());
            if (m->optionCount > 0) {
                int choice = 0;
                for (int i = 0; i < m->optionCount && i < Realmc::MESSAGE_OPTIONS; ++i)
                    if (m->optionIds[i] == Realmc::TEXT_OPTION_NO_SAVE) choice = i;
                DebugMsg("card: answered \"%s\"\n", CardPromptLogText(m->optionTexts[choice]).c_str());
                m_pLibrary->SendMessage(Realmc::UserMessage(Realmc::UMSG_OPTION_1 + choice), 0);
            }
        }
        THREAD_yield(kCardPollMs);
    }
    return m_startupResult == Realmc::TRC_OK;
}

void CMemoryCard::Release() {
    if (--m_refCount == 0) delete this;
}

int CMemoryCard::LiveCount() {
    return s_liveCards;
}

void CMemoryCard::Cache(Device* device) {
    if (!device) return;
    s_bIsBusy = true;
    device->IssueCache();
    // A library that stays silent this long (its card thread never ran) ends the refresh.
    OSTime last = OSGetTime();
    int silentMs = 0;
    while (device->CheckCache() != 2) {
        const OSTime now = OSGetTime();
        silentMs += int(OSTicksToMilliseconds(now - last));
        last = now;
        if (WaitingForReply()) silentMs = 0;
        if (silentMs > kCardSilenceMs) {
            DebugMsg("card: device %u: the card library does not answer; refresh given up\n", device->GetIndex());
            m_pLibrary->ClearTask();
            break;
        }
        Wait();
    }
    s_bIsBusy = false;
    CancelReplyRequest();
}

void CMemoryCard::RequestReply() {
    // Until the modal loops draw the card pop-up and read its answer, a question is answered with
    // its default reply at once (and logged), as with minimal interaction.
    if (!s_bMinimalInteraction) DebugMsg("card: prompt answered with its default reply %u\n", m_defaultReply);
    m_bWaitingForReply = false;
    ProcessReply(m_defaultReply);
}

void CMemoryCard::Wait() {
    THREAD_yield(1);
}

void CMemoryCard::ProcessReply(unsigned reply) {
    if (reply > 3) return;
    if (CMemoryCardPopup* popup = CMemoryCardPopup::Instance()) {
        static const USTR_CHAR blank[2] = {' ', 0};
        popup->Display(blank);
    }
    m_pLibrary->SendMessage(Realmc::UserMessage(Realmc::UMSG_OPTION_1 + int(reply)), 0);
}

void CMemoryCard::DisplayTRCMessage(const Realmc::Message& message) {
    static USTR_CHAR text[1536];
    static USTR_CHAR options[Realmc::MESSAGE_OPTIONS][256];
    USTR_CHAR* optionsOut[Realmc::MESSAGE_OPTIONS] = {options[0], options[1], options[2], options[3]};
    const int count = std::clamp(int(message.optionCount), 0, Realmc::MESSAGE_OPTIONS);
    const USTR_CHAR* optionsIn[Realmc::MESSAGE_OPTIONS] = {};
    for (int i = 0; i < count; ++i)
        optionsIn[i] = message.optionTexts[i];
    static const USTR_CHAR empty[1] = {0};
    const bool coded = JPSaveGameMessageProc(message.text ? message.text : empty, text, optionsIn, optionsOut, count,
                                             int(sizeof options[0] / sizeof options[0][0])) != 0;
    const USTR_CHAR* shown[Realmc::MESSAGE_OPTIONS] = {};
    for (int i = 0; i < count; ++i)
        shown[i] = coded ? optionsOut[i] : message.optionTexts[i];
    const USTR_CHAR* main = coded ? text : (message.text ? message.text : empty);
    CMemoryCardPopup* popup = CMemoryCardPopup::Instance();
    if (!popup) {
        DebugMsg("card: prompt %d: %s\n", int(message.textId), CardPromptLogText(main).c_str());
        return;
    }
    popup->Display(main, shown[0], shown[1], shown[2], shown[3]);
}
