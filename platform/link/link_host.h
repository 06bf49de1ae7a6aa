#pragma once
// The host side of the handheld link: the peers that tests attach to controller ports.
//
// A peer stands for a handheld and the program running on it. Attaching one to a port makes the
// serial probe report a handheld there (the port's controller is gone while it is attached) and
// routes the port's transfers to it; detaching takes it off again. The link calls reach a peer one
// at a time under the link's lock; tests read what a peer recorded while no link call runs (one
// console thread runs at a time, so between two of the test's own console calls). No peer is
// attached in a program run.
//
// `FakeHandheld` (link_peer.h) is a peer that answers the game's map-feed handshake.

#include "platform/types.h"

namespace platform {

class HandheldPeer {
public:
    virtual ~HandheldPeer() = default;
    // Each transfer answers GBA_READY and sets `status` to the status byte after it, or answers
    // another result (GBA_NOT_READY: the handheld stays silent).
    virtual s32 Reset(u8& status) = 0;
    virtual s32 GetStatus(u8& status) = 0;
    virtual s32 Read(u32& word, u8& status) = 0;
    virtual s32 Write(u32 word, u8& status) = 0;
    virtual s32 Boot(const u8* program, s32 length, u8& status) = 0;
};

// Attaches `peer` (not owned; it must outlive the attachment) to port `chan` (0-3), replacing any.
void link_attach(s32 chan, HandheldPeer* peer);
void link_detach(s32 chan);
// Detaches every peer and leaves the library uninitialised, as at power-on (tests).
void link_reset_host();

} // namespace platform
