// The QUILL unpackers: a one-shot and a looped sample in memory, and packets.
#include "lib/audio/sndpktplay.h"
#include "lib/audio/unpack.h"

#include "platform/os/os.h"

#include <algorithm>
#include <cstring>

namespace {

// Callers pass the unfilled rest of a request, which may be 0.
void unpackQlZero(float* out, int n) {
    if (n > 0) std::memset(out, 0, sizeof(float) * static_cast<size_t>(n));
}

Snd::CQLBLKDecf* unpackQlDecoder(const UNPACKINITPARAMS* p, const char* who) {
    // Zero frames are accepted here; only a null pointer or a negative count is refused.
    if (p->data == nullptr || p->frames < 0) {
        OSReport("%s: software voice %d: no data for %d frames; refused\n", who, p->voice, p->frames);
        return nullptr;
    }
    Snd::CQLBLKDecf* d = new Snd::CQLBLKDecf;
    if (d == nullptr) OSReport("%s: software voice %d: no room for a decoder; refused\n", who, p->voice);
    return d;
}

// The decoder's next Feed starts a new stream: a stream header, cleared histories.
void unpackQlReset(Snd::CQLBLKDecf* d) {
    // The 1 asks for the reset; the two zeros clear the rest of the state.
    const Snd::QLFSTATE state = {0, 0, 1};
    d->SetState(&state, 0);
}

// Adds the number of samples really delivered, which can be less than n, to the caller's counter.
// The memory unpackers pass their play position, the packet unpacker a local count that starts at
// 0.
int unpackQlDecode(Snd::CQLBLKDecf* d, float* out, int n, s32* position) {
    float* at = out;
    const int got = d->Decode(&at, n);
    *position += got;
    return got;
}

// Feed is given its size as an int, and a count above 0x7fffffff would turn negative in the
// conversion.
int unpackQlBytes(u32 bytes) {
    return static_cast<int>(std::min<u32>(bytes, 0x7fffffff));
}

} // namespace

// --- one-shot -------------------------------------------------------------------------------------

int SFILTER_unpackqlfinit(SFILTERHEADER* state, UNPACKINITPARAMS* p) {
    UNPACKQLFSTATE* s = static_cast<UNPACKQLFSTATE*>(state);
    // The decoder is stored before SFILTERI_reset, which must therefore not clear it. From here on
    // the state owns it, and SFILTER_unpackqlfrestore deletes it.
    s->decoder = unpackQlDecoder(p, "SFILTER_unpackqlfinit");
    if (s->decoder == nullptr) return p->data == nullptr ? SND_ERR_NOVOICE : SND_ERR_NOMEMORY;
    SFILTERI_reset(s, SFILTER_unpackqlf, SFILTER_unpackqlfrestore);
    s->position = 0;
    s->frames = p->frames;
    // The reset must come before Feed, because it is that Feed which starts the new stream.
    unpackQlReset(s->decoder);
    // Revision 2 selects version 0, revision 3 selects version 1.
    s->decoder->SetCodecVersion(p->revision > 2 ? 1 : 0);
    s->decoder->Feed(p->data, unpackQlBytes(p->databytes), p->frames);
    *p->framequery = SFILTER_unpackgetframeqlf;
    return 0;
}

int SFILTER_unpackqlf(SFILTERHEADER* f, int n, float*, float* b, int) {
    UNPACKQLFSTATE* s = static_cast<UNPACKQLFSTATE*>(f);
    if (s->position >= s->frames) return -1;
    // The position moves only by what the decoder delivered, not by the silence added after it. If
    // 36 of 64 samples come, 28 are zeroed and the position grows by 36.
    const int got = unpackQlDecode(s->decoder, b, n, &s->position);
    unpackQlZero(b + got, n - got);
    return 1;
}

int SFILTER_unpackgetframeqlf(SFILTERHEADER* f) {
    return static_cast<UNPACKQLFSTATE*>(f)->position;
}

void SFILTER_unpackqlfrestore(SFILTERHEADER* f) {
    UNPACKQLFSTATE* s = static_cast<UNPACKQLFSTATE*>(f);
    delete s->decoder;
    // With the pointer cleared, a second call deletes null, which does nothing.
    s->decoder = nullptr;
}

// --- looped: the data up to the loop start, then the separately encoded loop section for ever ----

int SFILTER_unpackqllfinit(SFILTERHEADER* state, UNPACKINITPARAMS* p) {
    UNPACKQLLFSTATE* s = static_cast<UNPACKQLLFSTATE*>(state);
    // The loop checks stand before the allocation, so refusing here leaves no decoder to free.
    if (!SNDUNPACKI_checkloop(p, "SFILTER_unpackqllfinit")) return SND_ERR_NOVOICE;
    if (p->loopdata == nullptr) {
        OSReport("SFILTER_unpackqllfinit: software voice %d: no loop section; refused\n", p->voice);
        return SND_ERR_NOVOICE;
    }
    s->decoder = unpackQlDecoder(p, "SFILTER_unpackqllfinit");
    if (s->decoder == nullptr) return p->data == nullptr ? SND_ERR_NOVOICE : SND_ERR_NOMEMORY;
    SFILTERI_reset(s, SFILTER_unpackqllf, SFILTER_unpackqllfrestore);
    s->position = 0;
    s->frames = p->frames;
    s->loopstart = p->loopstart;
    s->loopend = p->loopend;
    s->loopdata = static_cast<const u8*>(p->loopdata);
    s->loopbytes = p->loopbytes;
    unpackQlReset(s->decoder);
    // Only the frames in front of the loop start are fed; the loop itself comes from the separate
    // section. A loop start of 0 feeds no frames.
    s->decoder->Feed(p->data, unpackQlBytes(p->databytes), p->loopstart);
    *p->framequery = SFILTER_unpackgetframeqllf;
    return 0;
}

// A loop has no end, so this always reports delivery. Each time the decoder gives less than was
// asked, it is restarted on the loop section and the request goes on from where it stopped.
int SFILTER_unpackqllf(SFILTERHEADER* f, int n, float*, float* b, int) {
    UNPACKQLLFSTATE* s = static_cast<UNPACKQLLFSTATE*>(f);
    int done = 0;
    while (done < n) {
        done += unpackQlDecode(s->decoder, b + done, n - done, &s->position);
        // A request filled exactly at the loop end leaves here, and the restart waits for the next
        // call.
        if (done >= n) break;
        s->position = s->loopstart;
        // The section is a stream of its own, so the decoder has to be reset before each pass.
        // Both loop points are played: 100 to 299 feeds 200 frames.
        unpackQlReset(s->decoder);
        if (s->decoder->Feed(const_cast<u8*>(s->loopdata), unpackQlBytes(s->loopbytes),
                             s->loopend - s->loopstart + 1) != 0) {
            // A non-zero result from Feed means there is nothing to decode. The rest becomes
            // silence, since trying again would not fill the request.
            unpackQlZero(b + done, n - done);
            break;
        }
    }
    return 1;
}

int SFILTER_unpackgetframeqllf(SFILTERHEADER* f) {
    return static_cast<UNPACKQLLFSTATE*>(f)->position;
}

void SFILTER_unpackqllfrestore(SFILTERHEADER* f) {
    UNPACKQLLFSTATE* s = static_cast<UNPACKQLLFSTATE*>(f);
    delete s->decoder;
    s->decoder = nullptr;
}

// --- packets --------------------------------------------------------------------------------------
// Each packet's first byte is skipped. A packet without the continuation flag starts a new sound:
// the decoder reads a stream header and clears its histories (revision above 2 also drops what is
// left of the frame it was in).

int SFILTER_unpackqlpfinit(SFILTERHEADER* state, UNPACKINITPARAMS* p) {
    UNPACKQLPFSTATE* s = static_cast<UNPACKQLPFSTATE*>(state);
    // Looking for the packet player first means a voice without one is refused before a decoder
    // exists.
    if (!SNDUNPACKI_packetsource(&s->source, p->voice, "SFILTER_unpackqlpfinit")) return SND_ERR_NOVOICE;
    s->decoder = new Snd::CQLBLKDecf;
    if (s->decoder == nullptr) {
        OSReport("SFILTER_unpackqlpfinit: software voice %d: no room for a decoder; refused\n", p->voice);
        return SND_ERR_NOMEMORY;
    }
    SFILTERI_reset(s, SFILTER_unpackqlpf, SFILTER_unpackqlpfrestore);
    s->revision = p->revision;
    s->silent = 0;
    *p->framequery = nullptr;
    return 0;
}

// Each round takes samples in a fixed order: what the decoder still holds, then silence owed for a
// packet without data, then a new packet. A packet is fetched only when the first two are used up,
// which keeps the sound in packet order.
int SFILTER_unpackqlpf(SFILTERHEADER* f, int n, float*, float* b, int) {
    UNPACKQLPFSTATE* s = static_cast<UNPACKQLPFSTATE*>(f);
    SNDUNPACKI_release(&s->source);
    int done = 0;
    while (done < n) {
        s32 got = 0;
        unpackQlDecode(s->decoder, b + done, n - done, &got);
        done += got;
        s->source.consumed += got;
        if (done >= n) break;
        if (s->silent > 0) {
            const int k = std::min(s->silent, n - done);
            unpackQlZero(b + done, k);
            s->silent -= k;
            done += k;
            // Silent frames belong to a real packet, so they are counted and released like decoded
            // ones.
            s->source.consumed += k;
            continue;
        }
        int frames = 0, continuation = 0;
        u32 bytes = 0;
        void* data = SNDPKTPLAYI_get(s->source.pktchan, s->source.channel, &frames, &continuation, &bytes);
        if (data == nullptr) {
            if (done > 0) unpackQlZero(b + done, n - done);
            break;
        }
        frames = std::max(frames, 0);
        Snd::QLFSTATE state;
        // The state is read, changed and written back so that the fields not touched here keep
        // their values, which a continued sound needs.
        s->decoder->GetState(&state);
        if (s->revision <= 2) {
            state.reset = continuation == 0 ? 1 : 0;
            s->decoder->SetCodecVersion(0);
        } else {
            if (continuation == 0) state.undelivered = 0;
            state.reset = continuation == 0 ? 1 : 0;
            s->decoder->SetCodecVersion(1);
        }
        s->decoder->SetState(&state, 0);
        // One byte is only the skipped first byte, so there is nothing to decode. The test also
        // keeps bytes - 1 from wrapping round when the size is 0.
        if (data == SNDPKT_NODATA || bytes <= 1) {
            s->silent = frames;
            continue;
        }
        s->decoder->Feed(static_cast<u8*>(data) + 1, unpackQlBytes(bytes - 1), frames);
    }
    // Silence added for a dry queue is not in this count: 40 frames found for a request of 64
    // return 40, and an empty queue returns 0.
    return done;
}

void SFILTER_unpackqlpfrestore(SFILTERHEADER* f) {
    UNPACKQLPFSTATE* s = static_cast<UNPACKQLPFSTATE*>(f);
    delete s->decoder;
    s->decoder = nullptr;
}
