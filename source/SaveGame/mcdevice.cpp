// The console's card devices and the polling of the card slots.
#include "source/SaveGame/mcdevice.h"

#include "platform/card/card.h"
#include "platform/os/os.h"
#include "source/FEEngine/fewidestring.h"
#include "source/SaveGame/jptext.h"
#include "source/SaveGame/memorycard_console.h"
#include "source/UserInterface/popupmessages.h"
#include "source/system/debugmsg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace mcdevice {

CMCDevice gs_cards[2];
// The latest and the previous probe result of each slot.
s32 gs_statusNow[2] = {0, 0};
s32 gs_statusBefore[2] = {0, 0};
bool gs_bChangeOfState = false;
constexpr s32 kProbeBusy = -1;

// One integer conversion of a status format at `p` (after the '%'): its length up to and including
// the conversion letter, or 0 when it is not one we fill (flags, width and precision of at most two
// digits each, then d, i, u, x or X).
int integer_conversion(const char* p) {
    int n = 0;
    while (p[n] && std::strchr("-+ 0#", p[n]))
        ++n;
    if (n > 5) return 0;
    for (int digits = 0; p[n] >= '0' && p[n] <= '9'; ++n)
        if (++digits > 2) return 0;
    if (p[n] == '.') {
        ++n;
        for (int digits = 0; p[n] >= '0' && p[n] <= '9'; ++n)
            if (++digits > 2) return 0;
    }
    return p[n] && std::strchr("diuxX", p[n]) ? n + 1 : 0;
}

// Cuts a UTF-8 text of `n` bytes back to a character boundary.
size_t utf8_boundary(const char* text, size_t n) {
    size_t cut = n;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

} // namespace mcdevice

char* FormatCardStatus(const char* format, const u32* args, int argCount, char* out, int outSize) {
    using namespace mcdevice;
    if (!out || outSize <= 0) return out;
    out[0] = 0;
    if (!format) return out;
    // First check: every conversion is one we fill, and there are no more than the arguments.
    bool usable = true;
    int conversions = 0;
    for (const char* p = format; *p && usable; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        const int n = integer_conversion(p + 1);
        if (!n || ++conversions > argCount) usable = false;
        p += n;
    }
    const size_t room = size_t(outSize) - 1;
    std::string text;
    if (!usable) {
        text = format;
    } else {
        int next = 0;
        for (const char* p = format; *p && text.size() < room; ++p) {
            if (*p != '%') {
                text += *p;
                continue;
            }
            if (p[1] == '%') {
                text += '%';
                ++p;
                continue;
            }
            const int n = integer_conversion(p + 1);
            char conversion[16];
            std::snprintf(conversion, sizeof conversion, "%%%.*s", n, p + 1);
            char value[64];
            if (conversion[n] == 'd' || conversion[n] == 'i')
                std::snprintf(value, sizeof value, conversion, static_cast<int>(args[next]));
            else
                std::snprintf(value, sizeof value, conversion, static_cast<unsigned>(args[next]));
            ++next;
            text += value;
            p += n;
        }
    }
    size_t n = std::min(text.size(), room);
    if (n < text.size()) n = utf8_boundary(text.data(), n);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    return out;
}

void CMCDevice::Init(Realmc::Interface* library) {
    for (unsigned i = 0; i < GetCount(); ++i) {
        CMCDevice& d = mcdevice::gs_cards[i];
        d.m_pLibrary = library;
        d.m_card = Realmc::CardID{static_cast<u16>(i), Realmc::FILE_CLASS_ORDINARY};
        d.m_status = d.m_statusBefore = STATUS_NO_CARD;
        d.m_name[0] = 0;
        d.m_freeBlocks = d.m_freeFiles = 0;
        d.m_bJustInserted = d.m_bJustRemoved = false;
    }
}

CMCDevice* CMCDevice::GetDevice(unsigned index) {
    return index < GetCount() ? &mcdevice::gs_cards[index] : nullptr;
}

unsigned CMCDevice::GetIndex() const {
    return static_cast<unsigned>(this - mcdevice::gs_cards);
}

bool CMCDevice::WasJustInserted() const {
    const bool was = m_bJustInserted;
    m_bJustInserted = false;
    return was;
}

bool CMCDevice::WasJustRemoved() const {
    const bool was = m_bJustRemoved;
    m_bJustRemoved = false;
    return was;
}

void CMCDevice::GetStats(unsigned int& freeBlocks, unsigned int& freeFiles) const {
    freeBlocks = m_freeBlocks;
    freeFiles = m_freeFiles;
}

const s16* CMCDevice::GetStatusText() const {
    static char s_text[STATUS_TEXT_BYTES];
    static USTR_CHAR s_wide[STATUS_TEXT_BYTES];
    const char* format = nullptr;
    if (m_status >= 0 && m_status < 5 && g_pPopUpMessageHandler)
        format = g_pPopUpMessageHandler->m_userMessageTable.GetString(STATUS_TEXTS[m_status]);
    if (!format || !*format) {
        s_wide[0] = ' ';
        s_wide[1] = 0;
        return reinterpret_cast<const s16*>(s_wide);
    }
    // A usable card shows its free blocks; the others their free files and free blocks.
    const u32 blocksOnly[1] = {m_freeBlocks};
    const u32 both[2] = {m_freeFiles, m_freeBlocks};
    if (m_status == STATUS_READY)
        FormatCardStatus(format, blocksOnly, 1, s_text, sizeof s_text);
    else
        FormatCardStatus(format, both, 2, s_text, sizeof s_text);
    USTR_strcpyA(s_wide, s_text);
    return reinterpret_cast<const s16*>(s_wide);
}

void CardSlotName(const u16* name, USTR_CHAR* out) {
    static USTR_CHAR s_substituted[CMCDevice::NAME_UNITS + 1];
    if (name && *name) {
        JPSaveGameSubstitute(name, s_substituted, CMCDevice::NAME_UNITS + 1);
        name = s_substituted;
    }
    if (name && *name) {
        // As UTF-8, one byte per 16-bit unit, as the fonts take it; cut to the name's room.
        static char s_utf8[CMCDevice::NAME_UNITS + 1];
        FEWideString(reinterpret_cast<const s16*>(name)).ConvertUtf8(s_utf8, sizeof s_utf8);
        USTR_strcpyA(out, s_utf8);
    } else {
        out[0] = ' ';
        out[1] = 0;
    }
}

void CMCDevice::IssueCache() {
    CardSlotName(m_pLibrary ? m_pLibrary->GetCardName(m_card) : nullptr, m_name);
    m_statusBefore = m_status;
    m_status = STATUS_READY;
    if (m_pLibrary) m_pLibrary->TrcGetCardInfo(m_card);
}

int CMCDevice::CheckCache() {
    if (!m_pLibrary) return 2; // nothing to ask: the refresh ends at once
    Realmc::Message* m = m_pLibrary->GetMessage(CMemoryCard::ElapsedMs());
    if (!m) return 0;
    if (m->kind == Realmc::MSG_TRC_GET_CARD_INFO) {
        m_freeBlocks = m->freeBlocks;
        m_freeFiles = std::min(m->freeFiles, m->freeBlocks);
        return 2;
    }
    if (m->kind != Realmc::MSG_PROMPT) return 0;
    CMemoryCardGC* card = CMemoryCardGC::Instance();
    const bool verbose = CMemoryCardGC::IsVerbose();
    if (verbose && m->textId != 11 && card) card->DisplayTRCMessage(*m);
    switch (m->textId) {
    case 11: // no card: never shown
        // Removed only when the slot held a card before this refresh: an empty slot that stays
        // empty was not just pulled.
        Invalidate(m_statusBefore != STATUS_NO_CARD);
        m_pLibrary->SendMessage(Realmc::UMSG_OPTION_2, 0);
        break;
    case 12:
    case 13:
    case 14:
        m_status = m->textId == 12 ? STATUS_FOREIGN : m->textId == 13 ? STATUS_UNFORMATTED : STATUS_DAMAGED;
        if (verbose && card) {
            card->SetDefaultReply(m->textId == 13 ? 2 : 1);
            card->RequestReply();
        } else {
            m_pLibrary->SendMessage(m->textId == 13 ? Realmc::UMSG_OPTION_3 : Realmc::UMSG_OPTION_2, 0);
        }
        break;
    case 26:
    case 35:
        if (card) {
            card->SetDefaultReply(1);
            card->RequestReply();
        }
        break;
    default: // 27 (formatting) needs nothing; others are not ours
        break;
    }
    return 0;
}

void CMCDevice::Invalidate(bool removed) {
    m_status = STATUS_NO_CARD;
    m_bJustInserted = false;
    m_bJustRemoved = removed;
}

void CMCDevice::Cache(bool inserted) {
    m_bJustInserted = inserted;
    if (CMemoryCard* card = g_hMemoryCard.Get()) card->Cache(this);
}

void CMCDevice::Poll(bool force) {
    using namespace mcdevice;
    if (CMemoryCard::IsBusy()) return;
    for (unsigned i = 0; i < GetCount(); ++i) {
        if (gs_statusNow[i] != kProbeBusy) gs_statusBefore[i] = gs_statusNow[i];
        gs_statusNow[i] = CARDProbeEx(s32(i), nullptr, nullptr);
    }
    if (force) {
        for (unsigned i = 0; i < GetCount(); ++i)
            if (gs_statusNow[i] != kProbeBusy) gs_statusBefore[i] = gs_statusNow[i];
        for (unsigned i = 0; i < GetCount(); ++i)
            gs_cards[i].Cache(false);
        return;
    }
    bool changed[2] = {};
    for (unsigned i = 0; i < GetCount(); ++i) {
        changed[i] = gs_statusNow[i] != gs_statusBefore[i] && gs_statusNow[i] != kProbeBusy;
        if (changed[i]) gs_bChangeOfState = true;
    }
    for (unsigned i = 0; i < GetCount(); ++i)
        if (changed[i]) gs_cards[i].Cache(true);
}

bool CMCDevice::TakeChangeOfState() {
    const bool was = mcdevice::gs_bChangeOfState;
    mcdevice::gs_bChangeOfState = false;
    return was;
}
