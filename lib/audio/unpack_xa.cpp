// The Qz-XA unpackers: a one-shot and a looped sample in memory, and packets.
#include "lib/audio/sndpktplay.h"
#include "lib/audio/unpack.h"

#include "platform/bytes.h"
#include "platform/os/os.h"

#include <algorithm>
#include <cstring>

namespace {

void unpackXaZero(float* out, int n) {
    if (n > 0) std::memset(out, 0, sizeof(float) * static_cast<size_t>(n));
}

Snd::CQzXABLKDecf* unpackXaDecoder(const UNPACKINITPARAMS* p, const char* who) {
    if (p->data == nullptr || p->frames < 0) {
        OSReport("%s: software voice %d: no data for %d frames; refused\n", who, p->voice, p->frames);
        return nullptr;
    }
    Snd::CQzXABLKDecf* d = new Snd::CQzXABLKDecf;
    if (d == nullptr) OSReport("%s: software voice %d: no room for a decoder; refused\n", who, p->voice);
    return d;
}

// Decodes up to n samples at out, moving the position; the count. The decoder writes its history
// into the two floats in front of `out`, which may hold samples this call already delivered (a
// loop or a packet that ends inside a block): they are put back afterwards.
int unpackXaDecode(Snd::CQzXABLKDecf* d, float* out, int n, s32* position) {
    const float front[2] = {out[-2], out[-1]};
    float* at = out;
    const int got = d->Decode(&at, n);
    out[-2] = front[0];
    out[-1] = front[1];
    *position += got;
    return got;
}

} // namespace

// --- one-shot -------------------------------------------------------------------------------------

int SFILTER_unpackxafinit(SFILTERHEADER* state, UNPACKINITPARAMS* p) {
    UNPACKXAFSTATE* s = static_cast<UNPACKXAFSTATE*>(state);
    s->decoder = unpackXaDecoder(p, "SFILTER_unpackxafinit");
    if (s->decoder == nullptr) return p->data == nullptr ? SND_ERR_NOVOICE : SND_ERR_NOMEMORY;
    SFILTERI_reset(s, SFILTER_unpackxaf, SFILTER_unpackxafrestore);
    s->position = 0;
    s->frames = p->frames;
    // The real size of the data, so that the decoder never reads past the bank image.
    s->decoder->Feed(p->data, static_cast<int>(std::min<u32>(p->databytes, 0x7fffffff)), p->frames);
    *p->framequery = SFILTER_unpackgetframexaf;
    return 0;
}

int SFILTER_unpackxaf(SFILTERHEADER* f, int n, float*, float* b, int) {
    UNPACKXAFSTATE* s = static_cast<UNPACKXAFSTATE*>(f);
    if (s->position >= s->frames) return -1;
    const int got = unpackXaDecode(s->decoder, b, n, &s->position);
    unpackXaZero(b + got, n - got);
    return n;
}

int SFILTER_unpackgetframexaf(SFILTERHEADER* f) {
    return static_cast<UNPACKXAFSTATE*>(f)->position;
}

void SFILTER_unpackxafrestore(SFILTERHEADER* f) {
    UNPACKXAFSTATE* s = static_cast<UNPACKXAFSTATE*>(f);
    delete s->decoder;
    s->decoder = nullptr;
}

// --- looped ---------------------------------------------------------------------------------------
// Revision above 2: the loop is a separately encoded section, fed whenever the decoder runs dry.
// Revision 2 or below: one stream; the loop restarts inside it at the block holding the loop start.
// The first pass plays through that block; every later pass restores the history the first pass
// had at the block and drops the samples before the loop start.

int SFILTER_unpackxalfinit(SFILTERHEADER* state, UNPACKINITPARAMS* p) {
    UNPACKXALFSTATE* s = static_cast<UNPACKXALFSTATE*>(state);
    if (!SNDUNPACKI_checkloop(p, "SFILTER_unpackxalfinit")) return SND_ERR_NOVOICE;
    if (p->revision > 2 && p->loopdata == nullptr) {
        OSReport("SFILTER_unpackxalfinit: software voice %d: no loop section; refused\n", p->voice);
        return SND_ERR_NOVOICE;
    }
    s->decoder = unpackXaDecoder(p, "SFILTER_unpackxalfinit");
    if (s->decoder == nullptr) return p->data == nullptr ? SND_ERR_NOVOICE : SND_ERR_NOMEMORY;
    SFILTERI_reset(s, SFILTER_unpackxalf, SFILTER_unpackxalfrestore);
    s->position = 0;
    s->frames = p->frames;
    s->loopstart = p->loopstart;
    s->loopend = p->loopend;
    s->revision = p->revision;
    s->data = static_cast<const u8*>(p->data);
    s->loopdata = static_cast<const u8*>(p->loopdata);
    s->databytes = std::min<u32>(p->databytes, 0x7fffffff);
    s->loopbytes = std::min<u32>(p->loopbytes, 0x7fffffff);
    s->saved = Snd::XAFSTATE{0.0f, 0.0f};
    s->passes = 0;
    const int lead =
        p->revision > 2 ? p->loopstart : p->loopstart / Snd::XA_BLOCKSAMPLES * Snd::XA_BLOCKSAMPLES;
    s->decoder->Feed(p->data, static_cast<int>(s->databytes), lead);
    *p->framequery = SFILTER_unpackgetframexalf;
    return 0;
}

int SFILTER_unpackxalf(SFILTERHEADER* f, int n, float*, float* b, int) {
    UNPACKXALFSTATE* s = static_cast<UNPACKXALFSTATE*>(f);
    int done = 0;
    while (done < n) {
        done += unpackXaDecode(s->decoder, b + done, n - done, &s->position);
        if (done >= n) break;
        int fed;
        if (s->revision > 2) {
            s->position = s->loopstart;
            fed = s->decoder->Feed(const_cast<u8*>(s->loopdata), static_cast<int>(s->loopbytes),
                                   s->loopend - s->loopstart + 1);
        } else {
            const int block = s->loopstart / Snd::XA_BLOCKSAMPLES;
            const int skip = s->loopstart % Snd::XA_BLOCKSAMPLES;
            const u64 offset = static_cast<u64>(block) * Snd::XA_BLOCKBYTES;
            const u32 left = offset <= s->databytes ? static_cast<u32>(s->databytes - offset) : 0;
            s->position = s->loopstart - skip;
            fed = s->decoder->Feed(const_cast<u8*>(s->data + (left > 0 ? offset : 0)), static_cast<int>(left),
                                   s->loopend - s->position + 1);
            if (fed == 0 && s->passes == 0) {
                s->decoder->GetState(&s->saved);
                s->passes = 1;
            } else if (fed == 0) {
                s->decoder->SetState(&s->saved);
                unpackXaDecode(s->decoder, s->scratch + 2, skip, &s->position);
                if (s->passes < 255) s->passes++;
            }
        }
        if (fed != 0) {
            unpackXaZero(b + done, n - done);
            break;
        }
    }
    return n;
}

int SFILTER_unpackgetframexalf(SFILTERHEADER* f) {
    return static_cast<UNPACKXALFSTATE*>(f)->position;
}

void SFILTER_unpackxalfrestore(SFILTERHEADER* f) {
    UNPACKXALFSTATE* s = static_cast<UNPACKXALFSTATE*>(f);
    delete s->decoder;
    s->decoder = nullptr;
}

// --- packets --------------------------------------------------------------------------------------
// Revision 2 or below: each packet starts with the decoder history {history 1, history 2} as
// big-endian 16-bit values; above 2 the history carries on from the packet before.

int SFILTER_unpackxapfinit(SFILTERHEADER* state, UNPACKINITPARAMS* p) {
    UNPACKXAPFSTATE* s = static_cast<UNPACKXAPFSTATE*>(state);
    if (!SNDUNPACKI_packetsource(&s->source, p->voice, "SFILTER_unpackxapfinit")) return SND_ERR_NOVOICE;
    s->decoder = new Snd::CQzXABLKDecf;
    if (s->decoder == nullptr) {
        OSReport("SFILTER_unpackxapfinit: software voice %d: no room for a decoder; refused\n", p->voice);
        return SND_ERR_NOMEMORY;
    }
    SFILTERI_reset(s, SFILTER_unpackxapf, SFILTER_unpackxapfrestore);
    s->revision = p->revision;
    s->silent = 0;
    *p->framequery = nullptr;
    return 0;
}

int SFILTER_unpackxapf(SFILTERHEADER* f, int n, float*, float* b, int) {
    UNPACKXAPFSTATE* s = static_cast<UNPACKXAPFSTATE*>(f);
    SNDUNPACKI_release(&s->source);
    int done = 0;
    while (done < n) {
        s32 got = 0;
        unpackXaDecode(s->decoder, b + done, n - done, &got);
        done += got;
        s->source.consumed += got;
        if (done >= n) break;
        if (s->silent > 0) {
            const int k = std::min(s->silent, n - done);
            unpackXaZero(b + done, k);
            s->silent -= k;
            done += k;
            s->source.consumed += k;
            continue;
        }
        int frames = 0, continuation = 0;
        u32 bytes = 0;
        void* data = SNDPKTPLAYI_get(s->source.pktchan, s->source.channel, &frames, &continuation, &bytes);
        if (data == nullptr) {
            if (done > 0) unpackXaZero(b + done, n - done);
            break;
        }
        frames = std::max(frames, 0);
        const u8* at = static_cast<const u8*>(data);
        u32 left = data == SNDPKT_NODATA ? 0 : std::min<u32>(bytes, 0x7fffffff);
        if (s->revision <= 2 && left > 0) {
            if (left >= 4) {
                const Snd::XAFSTATE history = {static_cast<float>(static_cast<s16>(load_be_u16(at))),
                                               static_cast<float>(static_cast<s16>(load_be_u16(at + 2)))};
                s->decoder->SetState(&history);
            }
            at += std::min<u32>(left, 4);
            left -= std::min<u32>(left, 4);
        }
        if (left == 0) {
            s->silent = frames; // no data for this channel (or no size given): its frames are silence
            continue;
        }
        s->decoder->Feed(const_cast<u8*>(at), static_cast<int>(left), frames);
    }
    return done;
}

void SFILTER_unpackxapfrestore(SFILTERHEADER* f) {
    UNPACKXAPFSTATE* s = static_cast<UNPACKXAPFSTATE*>(f);
    delete s->decoder;
    s->decoder = nullptr;
}
