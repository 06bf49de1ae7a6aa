// The memory-card object's life (creation and reference counting), the card library it owns, and
// the start-up check of the cards.
#include "source/SaveGame/memorycard.h"

#include "lib/realmc/realmc.h"
#include "lib/system/locale.h"
#include "lib/system/mem.h"
#include "lib/system/thread.h"
#include "platform/os/os.h"
#include "source/game_logic/profile.h"
#include "source/system/debugmsg.h"
#include "source/system/tlt.h"

#include <string>

CMemoryCardHandle g_hMemoryCard;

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
}

CMemoryCard::~CMemoryCard() {
    --s_liveCards;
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
