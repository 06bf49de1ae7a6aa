// The 16-bit PCM unpackers: a one-shot and a looped sample in memory, and packets.
#include "lib/audio/sndpktplay.h"
#include "lib/audio/unpack.h"

#include "platform/os/os.h"

#include <algorithm>
#include <cstring>

namespace {

// Whether `frames` 16-bit frames fit the bytes given; a message when not.
bool unpackPcmFits(const UNPACKINITPARAMS* p, const char* who) {
    // The product is formed in 64 bits because twice a large frame count would overflow 32 bits
    // and could pass the test. 1000 frames need 2000 bytes; zero frames pass with any non-null
    // pointer.
    if (p->data != nullptr && p->frames >= 0 && 2 * static_cast<u64>(p->frames) <= p->databytes) return true;
    OSReport(
        "%s: software voice %d: %d frames of 16-bit data do not fit the %u bytes of the sample's buffer; "
        "refused\n",
        who, p->voice, p->frames, p->databytes);
    return false;
}

void unpackPcmZero(float* out, int n) {
    if (n > 0) std::memset(out, 0, sizeof(float) * static_cast<size_t>(n));
}

} // namespace

// --- one-shot -------------------------------------------------------------------------------------

int SFILTER_unpackfinit(SFILTERHEADER* state, UNPACKINITPARAMS* p) {
    UNPACKFSTATE* s = static_cast<UNPACKFSTATE*>(state);
    if (!unpackPcmFits(p, "SFILTER_unpackfinit")) return SND_ERR_NOVOICE;
    // The null last argument is the place where the compressed unpackers give their clean-up
    // function. The PCM states own no memory, so they have none.
    SFILTERI_reset(s, SFILTER_unpackf, nullptr);
    s->position = 0;
    s->frames = p->frames;
    s->data = static_cast<const u8*>(p->data);
    *p->framequery = SFILTER_unpackfgetframe;
    return 0;
}

// The request that crosses the end is padded with silence and still counts as delivered; the end
// is reported on the call after it. With 100 frames and requests of 64, the first call takes
// frames 0 to 63, the second takes 36 and adds 28 zeros, and the third returns -1.
int SFILTER_unpackf(SFILTERHEADER* f, int n, float*, float* b, int) {
    UNPACKFSTATE* s = static_cast<UNPACKFSTATE*>(f);
    if (s->position >= s->frames) return -1;
    const int avail = std::min(n, s->frames - s->position);
    sndmix.decode16(avail, s->data + 2 * static_cast<size_t>(s->position), b);
    unpackPcmZero(b + avail, n - avail);
    s->position += n;
    return 1;
}

int SFILTER_unpackfgetframe(SFILTERHEADER* f) {
    return static_cast<UNPACKFSTATE*>(f)->position;
}

// --- looped ---------------------------------------------------------------------------------------

int SFILTER_unpacklfinit(SFILTERHEADER* state, UNPACKINITPARAMS* p) {
    UNPACKLFSTATE* s = static_cast<UNPACKLFSTATE*>(state);
    // Both checks are needed: the first ties the frame count to the bytes, the second ties the
    // loop end to the frame count. Together they keep each read in SFILTER_unpacklf inside the
    // buffer, as it tests nothing itself.
    if (!unpackPcmFits(p, "SFILTER_unpacklfinit") || !SNDUNPACKI_checkloop(p, "SFILTER_unpacklfinit"))
        return SND_ERR_NOVOICE;
    SFILTERI_reset(s, SFILTER_unpacklf, nullptr);
    s->position = 0;
    s->frames = p->frames;
    s->loopstart = p->loopstart;
    s->loopend = p->loopend;
    s->data = static_cast<const u8*>(p->data);
    *p->framequery = SFILTER_unpacklfgetframe;
    return 0;
}

int SFILTER_unpacklf(SFILTERHEADER* f, int n, float*, float* b, int) {
    UNPACKLFSTATE* s = static_cast<UNPACKLFSTATE*>(f);
    int done = 0;
    while (done < n) {
        // The loop end is itself played, hence the + 1. For a loop of 100 to 299 at position 290,
        // a request of 64 takes 10 frames, wraps to 100, then takes 54 and stops at 154. Since the
        // position is wrapped as soon as it passes the end, k is at least 1 and the loop always
        // advances.
        const int k = std::min(n - done, s->loopend - s->position + 1);
        sndmix.decode16(k, s->data + 2 * static_cast<size_t>(s->position), b + done);
        s->position += k;
        done += k;
        if (s->position > s->loopend) s->position = s->loopstart;
    }
    return 1;
}

int SFILTER_unpacklfgetframe(SFILTERHEADER* f) {
    return static_cast<UNPACKLFSTATE*>(f)->position;
}

// --- packets --------------------------------------------------------------------------------------

int SFILTER_unpackpfinit(SFILTERHEADER* state, UNPACKINITPARAMS* p) {
    UNPACKPFSTATE* s = static_cast<UNPACKPFSTATE*>(state);
    // The source is filled in before SFILTERI_reset, so that function must leave the fields behind
    // the header alone.
    if (!SNDUNPACKI_packetsource(&s->source, p->voice, "SFILTER_unpackpfinit")) return SND_ERR_NOVOICE;
    SFILTERI_reset(s, SFILTER_unpackpf, nullptr);
    s->packet = nullptr;
    // With both counts at 0 the first request finds the packet used up and fetches one.
    s->packetframes = s->packetread = s->packetdata = 0;
    *p->framequery = nullptr;
    return 0;
}

int SFILTER_unpackpf(SFILTERHEADER* f, int n, float*, float* b, int) {
    UNPACKPFSTATE* s = static_cast<UNPACKPFSTATE*>(f);
    // This also sets the consumed count back to 0, so the value returned below covers this request
    // alone.
    SNDUNPACKI_release(&s->source);
    int done = 0;
    while (done < n) {
        // A packet can outlast a request; its pointer and read count stay in the state and the
        // next call carries on from there. A packet of 0 frames meets this test again and is
        // passed over.
        if (s->packetread >= s->packetframes) {
            int frames = 0, continuation = 0;
            u32 bytes = 0;
            void* data =
                SNDPKTPLAYI_get(s->source.pktchan, s->source.channel, &frames, &continuation, &bytes);
            if (data == nullptr) {
                // The queue ran dry: once this request has begun, the rest of it is silence.
                if (done > 0) unpackPcmZero(b + done, n - done);
                break;
            }
            s->packetframes = std::max(frames, 0);
            s->packetread = 0;
            if (data == SNDPKT_NODATA) {
                s->packet = nullptr;
                s->packetdata = 0;
            } else {
                s->packet = static_cast<const u8*>(data);
                // Only whole 16-bit frames count, and never more than the packet announces. A
                // packet of 100 frames with 150 bytes holds 75; its last 25 are played as silence.
                s->packetdata = bytes != 0 ? static_cast<s32>(std::min<u64>(bytes / 2, s->packetframes))
                                           : s->packetframes;
            }
            continue;
        }
        const int k = std::min(n - done, s->packetframes - s->packetread);
        // Splits the run into data and silence. With 75 frames held, 70 read and k = 30, 5 are
        // decoded and 25 zeroed. Past the held part the difference is negative and clamps to 0,
        // which also keeps a null packet from being decoded.
        const int withData = std::clamp(s->packetdata - s->packetread, 0, k);
        if (withData > 0)
            sndmix.decode16(withData, s->packet + 2 * static_cast<size_t>(s->packetread), b + done);
        unpackPcmZero(b + done + withData, k - withData);
        s->packetread += k;
        s->source.consumed += k;
        done += k;
    }
    // Silence added after the queue ran dry is left out, so the next release frees just the frames
    // that came from packets.
    return s->source.consumed;
}
