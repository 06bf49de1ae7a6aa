// The card front end: the memory-card object's life and text databases, the save data in the
// scratchpad, and the modal loops that run the implementation's Issue/Check pairs under the card
// pop-up.
#include "source/SaveGame/memorycard.h"

#include "lib/realmc/gcinterface.h"
#include "lib/system/locale.h"
#include "lib/system/mem.h"
#include "lib/system/thread.h"
#include "platform/os/os.h"
#include "source/SaveGame/mcdevice.h"
#include "source/SaveGame/memorycard_console.h"
#include "source/SaveGame/memorycardpopup.h"
#include "source/UserInterface/popupmessages.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/profile.h"
#include "source/gfx/font.h"
#include "source/system/debugmsg.h"
#include "source/system/kvtloader.h"
#include "source/system/tlt.h"

#include <algorithm>

// Runs each card operation as a blocking call built on an asynchronous pair. The operation pushes
// the pop-up, issues the step, and lets RunModal alternate the matching check with Wait until an
// end result comes back. A prompt raised during a check goes through RequestReply, and unless it
// is answered at once, a later Wait hands the answer to ProcessReply. Save fills the shared
// scratchpad before its step is issued, while Load reads it only after its step succeeds. The busy
// and waiting flags are static, so operations must not be nested.
CMemoryCardHandle g_hMemoryCard;

void* CMemoryCard::s_pTextDatabase = nullptr;
void* CMemoryCard::s_pMiscTextDatabase = nullptr;
bool CMemoryCard::s_bIsBusy = false;
bool CMemoryCard::s_bWaitingForReply = false;
bool CMemoryCard::s_bMinimalInteraction = false;
CMemoryCard::ReplyScript CMemoryCard::s_replyScript = nullptr;

// The profile code and this class each define the payload layout, and these checks keep them
// equal: 50584 profile bytes, the CRC word at 50584, the version word at 50588, 50592 in total. If
// they drifted apart, the profile writer could run past the scratchpad.
static_assert(CMemoryCard::GAME_DATA_BYTES == PROFILE_CARD_BYTES);
static_assert(CMemoryCard::SCRATCHPAD_BYTES == PROFILE_PAYLOAD_BYTES);
static_assert(CMemoryCard::CRC_AT == PROFILE_PAYLOAD_CRC_AT && CMemoryCard::VERSION_AT == PROFILE_PAYLOAD_VERSION_AT);

namespace memorycard {

int gs_liveCards = 0;
alignas(32) u8 gs_scratchpad[CMemoryCard::SCRATCHPAD_BYTES];
// One time stamp shared by every caller of ElapsedMs, so an interval runs from the last poll by
// anyone, not from the start of the current operation.
OSTime gs_lastPoll = 0;
bool gs_bPolled = false;

constexpr const char* kPromptFile = "data/SaveGame/SaveGame.loc";
constexpr const char* kMiscFile = "data/SaveGame/sg_misc.loc";
constexpr int kScanText = 1139;

// Loads a string database whole; the file in `file`, the database (null when missing or refused).
void* load_database(const char* name, void*& file) {
    int size = 0;
    file = TLT_LoadFileNormal(name, &size, 0);
    // A file whose database is refused still stays in `file`, so the destructor closes it.
    void* database = file ? LOCALE_create(file, u32(size), 1) : nullptr;
    if (!database) DebugMsg("card: no texts (%s)\n", name);
    return database;
}

void set_state_0(void* database) {
    if (database) LOCALE_setstate(database, 0, 0);
}

} // namespace memorycard

// The text is not used as a printf format: whatever follows a '%' is dropped and the name put in
// its place. "Reading %s." with the name "Slot A" gives "Reading Slot A.", and a null name gives
// "Reading .".
bool CMemoryCard::ScanText(const s16* deviceName, USTR_CHAR* out) {
    const char* format =
        g_pPopUpMessageHandler ? g_pPopUpMessageHandler->m_userMessageTable.GetString(memorycard::kScanText) : nullptr;
    if (!format || !*format) return false;
    static unsigned short wide[CMemoryCard::TEXT_UNITS + 1];
    CFont::USTR_utf8to16(format, wide, CMemoryCard::TEXT_UNITS + 1, nullptr, true);
    int used = 0;
    for (const unsigned short* p = wide; *p && used < CMemoryCard::TEXT_UNITS; ++p) {
        if (*p != '%') {
            out[used++] = USTR_CHAR(*p);
            continue;
        }
        for (const s16* n = deviceName; n && *n && used < CMemoryCard::TEXT_UNITS; ++n)
            out[used++] = USTR_CHAR(*n);
        // Skips the character after the '%'. A '%' at the very end has none, and skipping there
        // would carry the loop past the terminator.
        if (p[1]) ++p;
    }
    out[used] = 0;
    return true;
}

CMemoryCard::CMemoryCard() {
    ++memorycard::gs_liveCards;
    s_pTextDatabase = memorycard::load_database(memorycard::kPromptFile, m_pTextFile);
    s_pMiscTextDatabase = memorycard::load_database(memorycard::kMiscFile, m_pMiscTextFile);
    memorycard::set_state_0(s_pTextDatabase);
}

CMemoryCard::~CMemoryCard() {
    --memorycard::gs_liveCards;
    // The database pointers are static but the files belong to the object, so this relies on no
    // second object being alive.
    s_pTextDatabase = s_pMiscTextDatabase = nullptr;
    if (m_pTextFile) TLT_CloseFile(m_pTextFile);
    if (m_pMiscTextFile) TLT_CloseFile(m_pMiscTextFile);
}

CMemoryCardHandle CMemoryCard::Alloc() {
    // A new object has a count of 0 and the handle raises it to 1, so the object must reach a
    // handle to be released at all.
    return CMemoryCardHandle(new CMemoryCardGC());
}

void CMemoryCard::Release() {
    if (--m_refCount == 0) delete this;
}

int CMemoryCard::LiveCount() {
    return memorycard::gs_liveCards;
}

u8* CMemoryCard::GetScratchpad() {
    return memorycard::gs_scratchpad;
}

bool CMemoryCard::ScratchpadDataOkay() {
    return ProfileCardPayloadOkay(memorycard::gs_scratchpad, SCRATCHPAD_BYTES);
}

void CMemoryCard::Free(void* block) {
    MEM_free(block);
}

int CMemoryCard::ElapsedMs() {
    using namespace memorycard;
    const OSTime now = OSGetTime();
    // The clamp keeps the cast to int in range after a long gap between operations and turns a
    // clock that stepped back into 0.
    const int ms = gs_bPolled ? int(std::clamp<OSTime>(OSTicksToMilliseconds(now - gs_lastPoll), 0, 1000000)) : 0;
    gs_lastPoll = now;
    gs_bPolled = true;
    return ms;
}

unsigned CMemoryCard::GetDeviceCount() const {
    return CMCDevice::GetCount();
}

CMemoryCard::Device* CMemoryCard::GetDevice(unsigned i) {
    return CMCDevice::GetDevice(i);
}

void CMemoryCard::Device::Update(bool force) {
    CMCDevice::Poll(force);
}

bool CMemoryCard::Device::ChangeOfState() {
    return CMCDevice::TakeChangeOfState();
}

void CMemoryCard::PushPopup() {
    // The pop-up stays invisible until something is displayed, so a quick step shows nothing.
    if (CMemoryCardPopup* popup = CMemoryCardPopup::Instance()) popup->Push();
}

void CMemoryCard::PopPopup() {
    if (CMemoryCardPopup::Instance()) CSaveGamePopup::Pop();
}

// Each bit of `ends` stands for one result: DONE and AGAIN give 1<<2 | 1<<4 = 20, so CHECK_REPLY
// (bit value 2) keeps the loop going. The range test comes first because shifting by a negative
// count or by 32 and more is undefined. There is no timeout, so the check must reach an end
// result.
template <typename Check> int CMemoryCard::RunModal(Check check, unsigned ends) {
    for (;;) {
        const int result = check();
        if (result >= 0 && result < 32 && (ends & (1u << result))) return result;
        Wait();
    }
}

bool CMemoryCard::OnStartup() {
    memorycard::set_state_0(s_pTextDatabase);
    memorycard::set_state_0(s_pMiscTextDatabase);
    // After a restart between levels the player saw the card's state already: nothing is asked.
    KvtLoader* loader = KvtLoader::Instance();
    s_bMinimalInteraction = loader && loader->m_bGameDataValid != 0;
    PushPopup();
    IssueStart();
    const int result = RunModal([this] { return CheckStart(); }, 1u << CHECK_DONE | 1u << CHECK_UNUSABLE);
    s_bMinimalInteraction = false;
    PopPopup();
    s_bMinimalInteraction = true;
    // The refresh runs through Cache on g_hMemoryCard, which must already hold the object. Poll
    // returns at once while the busy flag is set, and this function never sets it itself.
    Device::Update(true);
    s_bMinimalInteraction = false;
    CancelReplyRequest();
    return result == CHECK_DONE;
}

int CMemoryCard::Save(SPlayerProfile& profile) {
    PushPopup();
    // While this is set, CMCDevice::Poll returns at once, so a menu polling during Wait cannot
    // start a refresh inside this operation.
    s_bIsBusy = true;
    if (profile.cardDevice == PROFILE_NO_CARD_DEVICE) {
        profile.cardDevice = 0;
        for (unsigned i = 0; i < GetDeviceCount(); ++i)
            if (Device* device = GetDevice(i); device && device->IsAvailable()) {
                profile.cardDevice = s32(i);
                break;
            }
    }
    // Done once, outside the loop: CHECK_AGAIN issues the step again without rebuilding the
    // payload.
    ProfileToCardPayload(profile, GetScratchpad());
    const unsigned device = unsigned(profile.cardDevice);
    for (;;) {
        IssueSave(profile.name, device);
        const int result = RunModal([this] { return CheckSave(); }, 1u << CHECK_DONE | 1u << CHECK_AGAIN);
        if (result == CHECK_DONE) break;
    }
    s_bIsBusy = false;
    PopPopup();
    CancelReplyRequest();
    // The base WasDataWritten simply repeats SaveSuccessful, so the result 2 needs an
    // implementation that tells them apart.
    if (SaveSuccessful()) return WasDataWritten() ? 1 : 2;
    return DeclinedToSave() ? -2 : -1;
}

bool CMemoryCard::Load(const char* name, unsigned int device, SPlayerProfile& profile) {
    PushPopup();
    s_bIsBusy = true;
    for (;;) {
        IssueLoad(name, device);
        const int result = RunModal([this] { return CheckLoad(); }, 1u << CHECK_DONE | 1u << CHECK_AGAIN);
        if (result == CHECK_DONE) break;
    }
    bool loaded = LoadSuccessful();
    if (loaded) {
        // The card bytes go through the profile's reader (names terminated, indices repaired);
        // the language in force stays.
        const int language = g_GameSettings.Get_Language();
        // A successful read is not enough: the payload reader can still refuse the data, which
        // makes the whole load fail.
        loaded = ProfileFromCardPayload(GetScratchpad(), SCRATCHPAD_BYTES, profile);
        g_GameSettings.Set_Language(language);
        // The slot just read replaces any device number the payload brought along.
        if (loaded) profile.cardDevice = s32(device);
    }
    PopPopup();
    s_bIsBusy = false;
    CancelReplyRequest();
    return loaded;
}

void CMemoryCard::ScanVisibly(ScanTask& task, int device) {
    PushPopup();
    s_bIsBusy = true;
    const unsigned first = unsigned(std::max(device, 0));
    // With two slots, device 1 scans 1 to 2, -1 scans 0 to 2, and 5 gives first 5 and end 2, so
    // nothing runs.
    const unsigned end = device >= 0 ? std::min(first + 1, GetDeviceCount()) : GetDeviceCount();
    for (unsigned i = first; i < end; ++i) {
        Device* d = GetDevice(i);
        if (!d || !d->IsAvailable()) continue;
        static USTR_CHAR text[TEXT_UNITS + 1];
        if (ScanText(d->GetName(), text)) Display(text);
        // Taken before the scan starts, so scanning counts towards the minimum: a 300 ms scan
        // holds the text about 700 ms more, a 1500 ms scan not at all.
        const OSTime start = OSGetTime();
        IssueTRCScan(task, d);
        RunModal([this] { return CheckTRCScan(); }, 1u << CHECK_DONE);
        while (OSTicksToMilliseconds(OSGetTime() - start) < SCAN_SHOW_MS)
            Wait();
    }
    s_bIsBusy = false;
    PopPopup();
    CancelReplyRequest();
}

void CMemoryCard::Cache(Device* device) {
    if (!device) return;
    PushPopup();
    s_bIsBusy = true;
    device->IssueCache();
    RunModal([device] { return device->CheckCache(); }, 1u << CHECK_DONE);
    s_bIsBusy = false;
    PopPopup();
    CancelReplyRequest();
}

void CMemoryCard::Display(const USTR_CHAR* text, const USTR_CHAR* op0, const USTR_CHAR* op1, const USTR_CHAR* op2,
                          const USTR_CHAR* op3) {
    if (CMemoryCardPopup* popup = CMemoryCardPopup::Instance()) popup->Display(text, op0, op1, op2, op3);
}

namespace memorycard {

bool answerable(CMemoryCardPopup* popup) {
    return popup && popup->HasPackage();
}

} // namespace memorycard

// The default reply must be set before this call, because with minimal interaction ProcessReply
// runs before it returns.
void CMemoryCard::RequestReply() {
    if (s_bMinimalInteraction) {
        s_bWaitingForReply = false;
        ProcessReply(DefaultReply());
        return;
    }
    CMemoryCardPopup* popup = CMemoryCardPopup::Instance();
    if (memorycard::answerable(popup)) popup->RequestReply();
    s_bWaitingForReply = true;
}

void CMemoryCard::Wait() {
    if (!s_bMinimalInteraction) {
        CMemoryCardPopup* popup = CMemoryCardPopup::Instance();
        if (s_bWaitingForReply && memorycard::answerable(popup)) {
            if (popup->IsReplyReady()) {
                const int reply = popup->GetReply();
                // Cleared before ProcessReply, so a new prompt raised from there would keep its
                // own waiting flag.
                s_bWaitingForReply = false;
                DebugMsg("card: prompt %d answered with option %d\n", m_promptId, reply);
                ProcessReply(unsigned(reply));
            }
        } else if (s_bWaitingForReply) {
            // Nobody can answer on screen: the reply script's answer, else the default reply. One
            // past the prompt's options would never be taken and leave the card task waiting for
            // ever: the last option answers then.
            int reply = s_replyScript ? s_replyScript(m_promptId) : -1;
            if (reply < 0) reply = int(DefaultReply());
            // Applied after the default is filled in, so it limits both sources: with two options,
            // a reply of 3 becomes 1. A count of 0 leaves the reply unchanged.
            if (m_promptOptions > 0 && reply >= m_promptOptions) reply = m_promptOptions - 1;
            DebugMsg("card: prompt %d answered with option %d\n", m_promptId, reply);
            s_bWaitingForReply = false;
            ProcessReply(unsigned(reply));
        }
        if (popup) CSaveGamePopup::Wait();
    }
    // Reached with minimal interaction too, so a modal loop that draws nothing still gives other
    // threads time between polls.
    THREAD_yield(1);
    // A library made without its card thread (step mode: tests, fuzzing) steps here.
    if (Realmc::GCInterface::StepMode()) Realmc::GCInterface::RunCardStep();
}
