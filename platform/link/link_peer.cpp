// The fake handheld's map program.
#include "platform/link/link_peer.h"

#include "platform/link/link.h"

namespace platform {

// Plays the handheld's end of the link as a small state machine. Reset queues the initial code and
// waits for the version word; Write then moves `m_mode` through the commands and appends replies
// to `m_out`, which Read drains one word at a time. The status byte is worked out after each
// transfer from the program flags and whether `m_out` still holds words. Each transfer asks Silent
// first, so a silent fake changes no state.
bool FakeHandheld::Silent() const {
    return fault == Fault::Silent || (fault == Fault::SilentAfterPackets && packets.size() >= silentAfterPackets);
}

u8 FakeHandheld::Status() const {
    return static_cast<u8>(m_flags | (m_out.empty() ? 0 : GBA_STATUS_WORD_FOR_CONSOLE));
}

s32 FakeHandheld::Reset(u8& status) {
    if (Silent()) return GBA_NOT_READY;
    ++resets;
    // Replies left unread are dropped, so the next Read gives the initial code.
    m_out.clear();
    m_out.push_back(initialCode);
    m_flags = 0x20;
    m_mode = Mode::AwaitVersion;
    m_taken = 0;
    status = Status();
    return GBA_READY;
}

s32 FakeHandheld::GetStatus(u8& status) {
    if (Silent()) return GBA_NOT_READY;
    status = Status();
    return GBA_READY;
}

s32 FakeHandheld::Read(u32& word, u8& status) {
    if (Silent()) return GBA_NOT_READY;
    if (!m_out.empty()) {
        m_lastOut = m_out.front();
        m_out.pop_front();
    }
    word = m_lastOut; // an empty port register reads the last word again
    status = Status();
    return GBA_READY;
}

s32 FakeHandheld::Write(u32 word, u8& status) {
    if (Silent()) return GBA_NOT_READY;
    switch (m_mode) {
    case Mode::AwaitVersion:
        if (word == kVersionWord) {
            m_flags = 0x30;
            m_mode = Mode::Idle;
        }
        break;
    case Mode::Idle:
        if (word == kReadContextCommand) {
            // Without a context nothing is queued, yet the write is still answered; the console
            // can tell by the missing word-out bit.
            if (hasContext) m_out.insert(m_out.end(), context.begin(), context.end());
        } else if (word == kWriteContextCommand) {
            m_mode = Mode::TakingContext;
            m_taken = 0;
        } else if (word == kEchoCommand) {
            m_mode = Mode::AwaitEcho;
        } else if (word == kPacketCommand) {
            m_out.push_back(kPacketReply);
            m_mode = Mode::TakingPacket;
            m_taken = 0;
        }
        break;
    case Mode::TakingContext:
        // `m_taken` is 0 on entry and the mode ends at 8 words, so the index stays within 0-7.
        m_incomingContext[m_taken++] = word;
        if (m_taken == kContextWords) {
            // Copied only when complete: a reset after, say, 5 words leaves the previous context
            // as it was.
            context = m_incomingContext;
            if (fault == Fault::ContextNeverMatches) context[2] ^= 0x5A5A5A5Au; // the session word
            hasContext = true;
            m_out.insert(m_out.end(), context.begin(), context.end());
            m_mode = Mode::Idle;
        }
        break;
    case Mode::AwaitEcho:
        m_out.push_back(word);
        m_mode = Mode::Idle;
        break;
    case Mode::TakingPacket:
        m_incomingPacket[m_taken++] = word;
        if (m_taken == kPacketWords) {
            // With `silentAfterPackets` at 1, the write that completes the first packet is still
            // answered; silence starts with the next transfer.
            packets.push_back(m_incomingPacket);
            m_mode = Mode::Idle;
        }
        break;
    }
    status = Status();
    return GBA_READY;
}

s32 FakeHandheld::Boot(const u8*, s32, u8& status) {
    if (Silent()) return GBA_NOT_READY;
    ++boots;
    hasContext = false; // a new program starts with nothing
    // A boot therefore raises `resets` as well as `boots`.
    return Reset(status);
}

} // namespace platform
