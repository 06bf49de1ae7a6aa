// The filter framework (chains and connections) and the filters that only move samples: the
// source, the mixer and the splitter.
#include "lib/audio/sfilter.h"
#include "lib/audio/sndutil.h"
#include "platform/os/os.h"

#include <cstring>

namespace {

// Makes a heap scratch buffer hold at least n floats; false (and no buffer) when none fits.
bool growScratch(float** scratch, s32* size, int n, const char* who) {
    // A smaller request keeps the present block: holding 256 floats, a call for 128 changes
    // nothing, while one for 300 frees it and allocates again. Old samples are lost then, so
    // callers refill the buffer after calling this.
    if (*scratch && *size >= n) return true;
    if (*scratch) SNDMEMI_free(*scratch);
    *scratch = static_cast<float*>(SNDMEMI_allocz(n * static_cast<int>(sizeof(float))));
    *size = *scratch ? n : 0;
    // The size is 0 by now, so the next call tries the heap again.
    if (!*scratch) OSReport("%s: no room for a %d-frame buffer in the audio heap\n", who, n);
    return *scratch != nullptr;
}

} // namespace

// Leaves key and pin untouched: SFILTER_add sorts by key, which has to be set separately, and
// SFILTER_connect sets pin.
void SFILTERI_reset(SFILTERHEADER* f, SFILTERPROCESSFN process, SFILTERRESTOREFN restore) {
    f->process = process;
    f->restore = restore;
    f->input1 = f->input2 = nullptr;
    f->output1 = f->output2 = nullptr;
    f->flag = 0;
}

// The buffers go in swapped. A process function leaves its result in its own b, so the upstream
// output lands in this filter's a, and this filter's b is its work space. Without an input, a is
// taken to hold the samples already and n is returned as success.
int SFILTERI_pullinput(SFILTERHEADER* f, int n, float* a, float* b) {
    if (!f->input1) return n;
    return f->input1->process(f->input1, n, b, a, f->pin);
}

// --- framework ----------------------------------------------------------------------------------

void SFILTER_add(SFILTERHEADER** list, SFILTERHEADER* filter) {
    SFILTERHEADER* prev = nullptr;
    SFILTERHEADER* next = *list;
    // Keys rise from the head, and a filter pulls from the next one through input1, so samples
    // travel from high keys to low. Adding 20 to 10 and 30 gives 10, 20, 30; an equal key goes in
    // front of the existing one.
    while (next && next->key < filter->key) {
        prev = next;
        next = next->input1;
    }
    filter->output1 = prev;
    filter->input1 = next;
    if (prev)
        prev->input1 = filter;
    else
        *list = filter;
    if (next) next->output1 = filter;
}

// A filter that its neighbour or the list head does not point to is left alone, so removing it
// twice does nothing more. The restore function is not called here; heap buffers stay with the
// filter.
void SFILTER_remove(SFILTERHEADER** list, SFILTERHEADER* filter) {
    if (!filter) return;
    SFILTERHEADER* prev = filter->output1;
    SFILTERHEADER* next = filter->input1;
    if (prev) {
        if (prev->input1 != filter) return;
        prev->input1 = next;
    } else {
        if (*list != filter) return;
        *list = next;
    }
    if (next) next->output1 = prev;
    filter->input1 = filter->output1 = nullptr;
}

int SFILTER_connect(SFILTERHEADER* from, SFILTERHEADER* to, int frompin, int topin) {
    if (!from || !to) return -1;
    if ((frompin != 1 && frompin != 2) || (topin != 1 && topin != 2)) return -1;
    SFILTERHEADER*& input = topin == 1 ? to->input1 : to->input2;
    // An occupied input is refused before any link is written, so a failed call changes nothing.
    if (input) return -1;
    input = from;
    (frompin == 1 ? from->output1 : from->output2) = to;
    to->pin = static_cast<u8>(frompin);
    return 0;
}

// --- source -------------------------------------------------------------------------------------

void SFILTER_createSOURCE(SRCSTATE* s) {
    SFILTERI_reset(s, SFILTER_src, nullptr);
    s->read = nullptr;
    s->end = nullptr;
}

void SFILTER_initSOURCE(SRCSTATE* s, const float* buffer, int count) {
    s->read = buffer;
    // A null end means that no length is known, and SFILTER_src then copies n floats on every
    // call.
    s->end = buffer && count > 0 ? buffer + count : nullptr;
}

int SFILTER_src(SFILTERHEADER* f, int n, float*, float* b, int) {
    SRCSTATE* s = static_cast<SRCSTATE*>(f);
    if (n <= 0) return n;
    if (!s->read) {
        std::memset(b, 0, sizeof(float) * n);
        return n;
    }
    // With 100 samples left and n at 160, k is 100 and the other 60 become zeros. From then on
    // read equals end, k is 0 and the source gives silence while still returning n.
    const int k = s->end == nullptr ? n : (s->end - s->read < n ? static_cast<int>(s->end - s->read) : n);
    if (k > 0) std::memcpy(b, s->read, sizeof(float) * k);
    if (k < n) std::memset(b + k, 0, sizeof(float) * (n - k));
    s->read += k;
    return n;
}

// --- mixer --------------------------------------------------------------------------------------

void SFILTER_createMIX(MIXERSTATE* s) {
    SFILTERI_reset(s, SFILTER_mixer, SFILTER_mixerrestore);
    s->scratch = nullptr;
    s->size = 0;
}

// Input 1 is pulled straight into B; a mixer without input 1 takes A as its first operand, and a
// missing input 2 adds nothing.
int SFILTER_mixer(SFILTERHEADER* f, int n, float* a, float* b, int) {
    MIXERSTATE* s = static_cast<MIXERSTATE*>(f);
    if (n <= 0) return n;
    if (f->input1) {
        // The buffers are not swapped here, because the first operand belongs in b, where the sum
        // is built. If this input ends, the mix ends too and input 2 is not pulled.
        const int r = f->input1->process(f->input1, n, a, b, 1);
        if (r <= 0) return r;
    } else {
        std::memcpy(b, a, sizeof(float) * n);
    }
    // Input 2 needs a third buffer, since b holds the first operand and a is work space. If the
    // heap has no room, input 1 is heard alone.
    if (!f->input2 || !growScratch(&s->scratch, &s->size, n, "SFILTER_mixer")) return n;
    const int r = f->input2->process(f->input2, n, a, s->scratch, 2);
    if (r <= 0) return r;
    for (int i = 0; i < n; i++)
        b[i] += s->scratch[i];
    return n;
}

void SFILTER_mixerrestore(SFILTERHEADER* f) {
    MIXERSTATE* s = static_cast<MIXERSTATE*>(f);
    if (s->scratch) SNDMEMI_free(s->scratch);
    s->scratch = nullptr;
    s->size = 0;
}

// --- splitter -----------------------------------------------------------------------------------

void SFILTER_createSPLIT(SPLITSTATE* s) {
    SFILTERI_reset(s, SFILTER_splitter, SFILTER_splitrestore);
    s->scratch = nullptr;
    s->size = 0;
    s->kept = 0;
    s->result = 0;
    // These values make the first call a pull. Calls then alternate between pull and replay, so
    // both readers must ask once per slice, or they get out of step.
    s->phase[0] = 0;
    s->phase[1] = 1;
}

int SFILTER_splitter(SFILTERHEADER* f, int n, float* a, float* b, int) {
    SPLITSTATE* s = static_cast<SPLITSTATE*>(f);
    if (n <= 0) return n;
    // A replay has just finished, so this call starts a new slice.
    if (s->phase[0]) {
        s->phase[0] = 0;
        s->phase[1] = 1;
    }
    if (s->phase[1]) {
        s->phase[1] = 0;
        s->result = SFILTERI_pullinput(f, n, a, b);
        // Cleared before the result is known: after a failed pull or without a scratch buffer, the
        // replay has no old samples to repeat.
        s->kept = 0;
        if (s->result <= 0) return s->result;
        std::memcpy(b, a, sizeof(float) * n);
        if (growScratch(&s->scratch, &s->size, n, "SFILTER_splitter")) {
            std::memcpy(s->scratch, a, sizeof(float) * n);
            s->kept = n;
        }
        return s->result;
    }
    // The replay: the second reader of this slice gets what the first one got.
    s->phase[0] = 1;
    if (s->result <= 0) return s->result;
    // A second reader asking for 160 when 128 were kept gets those 128 and 32 zeros.
    const int k = n < s->kept ? n : s->kept;
    if (k > 0) std::memcpy(b, s->scratch, sizeof(float) * k);
    if (k < n) std::memset(b + k, 0, sizeof(float) * (n - k));
    return s->result;
}

void SFILTER_splitrestore(SFILTERHEADER* f) {
    SPLITSTATE* s = static_cast<SPLITSTATE*>(f);
    if (s->scratch) SNDMEMI_free(s->scratch);
    s->scratch = nullptr;
    s->size = 0;
    s->kept = 0;
}
