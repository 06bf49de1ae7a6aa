// The handheld-link calls over the peers attached by tests.
#include "platform/link/link.h"

#include "platform/bytes.h"
#include "platform/link/link_host.h"
#include "platform/os/host.h"
#include "platform/pad/pad.h"
#include "platform/pad/pad_host.h"

#include <mutex>

namespace platform {
namespace {

// Routes each port's transfers to the peer attached there. One mutex guards both the started flag
// and the peer table, and `with_peer` holds it for the whole transfer, so a peer cannot be
// detached in the middle of a call. Transfers get through only after GBAInit, while peers may be
// attached before or after it. The table borrows its pointers and never deletes a peer.
struct Link {
    std::mutex mutex;
    bool initialised = false;
    HandheldPeer* peers[PAD_MAX_CONTROLLERS] = {};
};

Link& link() {
    static Link* l = new Link; // link threads may still call at exit
    return *l;
}

bool valid_chan(s32 chan) {
    return chan >= 0 && chan < PAD_MAX_CONTROLLERS;
}

// Runs one transfer with the port's peer under the lock: GBA_NOT_READY when the library is not
// started, the port does not exist or nothing is attached.
template <typename Transfer> s32 with_peer(s32 chan, u8* status, Transfer transfer) {
    Link& l = link();
    // Not a recursive lock: a peer must not call the link functions from inside a transfer.
    std::lock_guard<std::mutex> lock(l.mutex);
    // The range check has to come before the lookup, since `chan` indexes `peers`.
    if (!l.initialised || !valid_chan(chan) || !l.peers[chan]) return GBA_NOT_READY;
    u8 answer = 0;
    const s32 result = transfer(*l.peers[chan], answer);
    // After any other result the caller's status byte keeps its old value.
    if (result == GBA_READY && status) *status = answer;
    return result;
}

} // namespace

void link_attach(s32 chan, HandheldPeer* peer) {
    if (!valid_chan(chan)) {
        host_error("link_attach: bad port %d", int(chan));
        return;
    }
    {
        Link& l = link();
        std::lock_guard<std::mutex> lock(l.mutex);
        l.peers[chan] = peer;
    }
    // Runs once the inner scope has released the link lock, so no pad code runs under it.
    pad_set_handheld(chan, peer != nullptr);
}

void link_detach(s32 chan) {
    link_attach(chan, nullptr);
}

void link_reset_host() {
    for (s32 chan = 0; chan < PAD_MAX_CONTROLLERS; ++chan)
        link_detach(chan);
    // Locked only after the loop, because link_detach takes the same mutex and would deadlock.
    Link& l = link();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.initialised = false;
}

} // namespace platform

using namespace platform;

void GBAInit() {
    Link& l = link();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.initialised = true;
}

s32 GBAGetStatus(s32 chan, u8* status) {
    return with_peer(chan, status, [](HandheldPeer& peer, u8& s) { return peer.GetStatus(s); });
}

s32 GBAReset(s32 chan, u8* status) {
    return with_peer(chan, status, [](HandheldPeer& peer, u8& s) { return peer.Reset(s); });
}

s32 GBARead(s32 chan, u8* data, u8* status) {
    if (!data) return GBA_NOT_READY;
    return with_peer(chan, status, [data](HandheldPeer& peer, u8& s) {
        u32 word = 0;
        const s32 result = peer.Read(word, s);
        // The word 0x01020304 is stored as bytes 01 02 03 04; without an answer `data` stays
        // untouched.
        if (result == GBA_READY) store_be_u32(data, word);
        return result;
    });
}

s32 GBAWrite(s32 chan, const u8* data, u8* status) {
    if (!data) return GBA_NOT_READY;
    const u32 word = load_be_u32(data);
    return with_peer(chan, status, [word](HandheldPeer& peer, u8& s) { return peer.Write(word, s); });
}

s32 GBAJoyBoot(s32 chan, s32, s32, const u8* program, s32 length, u8* status) {
    // Tested before the port, so an empty program is refused even where nothing is attached.
    if (!program || length <= 0) return GBA_BOOT_REFUSED;
    return with_peer(chan, status,
                     [program, length](HandheldPeer& peer, u8& s) { return peer.Boot(program, length, s); });
}

s32 GBAGetProcessStatus(s32 chan, u8* percent) {
    Link& l = link();
    std::lock_guard<std::mutex> lock(l.mutex);
    // Boots finish inside GBAJoyBoot, so none is ever in progress here; 100 is written even when
    // the result is GBA_NOT_READY.
    if (percent) *percent = 100;
    return l.initialised && valid_chan(chan) ? GBA_READY : GBA_NOT_READY;
}
