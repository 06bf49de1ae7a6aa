#pragma once
// A fake handheld for tests: a peer (link_host.h) running the map program that the game's link
// talks to. It answers the game's handshake, records the map packets it receives and can
// misbehave.
//
// The program, as the console sees it through the status byte and the words:
//   reset                  puts out its initial code (status 0x28: program flag 0x20 and a word out)
//   the version word       accepted: status 0x30 (any other word is ignored)
//   0x60000000             puts out the 8 words of its context, if it holds one (status 0x38 while
//                          words are out, 0x30 after the last)
//   0x30000000, 8 words    takes them as its context and puts them out again
//   0x50000000, a word     puts the word out again (an echo)
//   0x10000000             puts out 0x20, then takes 128 words: one map packet
// Its context survives a reset; a new fake holds none. `initialCode` may be set to another word
// (a program the game does not know). Faults:
//   Silent                 no transfer is answered (GBA_NOT_READY), though the probe sees it
//   ContextNeverMatches    keeps (and puts out again) a context with its session word changed
//   SilentAfterPackets     falls silent once it holds `silentAfterPackets` packets
// Single-threaded use through the link calls; see link_host.h for when a test may read it.

#include "platform/link/link_host.h"

#include <array>
#include <deque>
#include <vector>

namespace platform {

class FakeHandheld : public HandheldPeer {
public:
    static constexpr u32 kVersionWord = 0x4954564B;     // "ITVK"
    static constexpr u32 kReadContextCommand = 0x60000000;
    static constexpr u32 kWriteContextCommand = 0x30000000;
    static constexpr u32 kEchoCommand = 0x50000000;
    static constexpr u32 kPacketCommand = 0x10000000;
    static constexpr u32 kPacketReply = 0x20;
    static constexpr int kContextWords = 8;
    static constexpr int kPacketWords = 128;

    enum class Fault { None, Silent, ContextNeverMatches, SilentAfterPackets };

    using Context = std::array<u32, kContextWords>;
    using Packet = std::array<u32, kPacketWords>;

    Fault fault = Fault::None;
    u32 initialCode = kVersionWord; // what a reset puts out
    size_t silentAfterPackets = 0;

    // What it holds and what it was sent.
    bool hasContext = false;
    Context context{};
    std::vector<Packet> packets;
    int resets = 0;
    int boots = 0;

    s32 Reset(u8& status) override;
    s32 GetStatus(u8& status) override;
    s32 Read(u32& word, u8& status) override;
    s32 Write(u32 word, u8& status) override;
    s32 Boot(const u8* program, s32 length, u8& status) override;

private:
    enum class Mode { AwaitVersion, Idle, TakingContext, AwaitEcho, TakingPacket };

    bool Silent() const;
    u8 Status() const;

    Mode m_mode = Mode::AwaitVersion;
    u8 m_flags = 0x20;
    std::deque<u32> m_out; // words put out for the console
    u32 m_lastOut = 0;
    int m_taken = 0;       // words of the context or packet taken so far
    Context m_incomingContext{};
    Packet m_incomingPacket{};
};

} // namespace platform
