// The time stretcher: table check and set-up, the splice decisions, the crossfade splice and the
// filter's process call.
#include "lib/audio/timestretch.h"

#include "lib/audio/sndpktplay.h"
#include "lib/audio/sndplatform.h"

#include "platform/bytes.h"
#include "platform/os/os.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Stretches or shortens a signal by cutting it into segments of L frames and, for each, passing it
// or splicing in or out a lag k, whichever leaves the smaller duration error. The set-up validates
// the table, and later steps index buffers by L and k without checking again. Each process call
// first makes a dry run to learn how much input it needs, pulls that, then takes the same
// decisions for real through the staging buffer. Both runs must therefore decide identically.
// Output beyond the request stays staged, and a segment read ahead stays held, for the next call.
int SFILTER_timestretchinit(TIMESTRETCHSTATE* s, const u8* table, int bytes, int voice) {
    SFILTERI_reset(s, SFILTER_timestretch, nullptr);
    s->lags = nullptr;
    s->lagcount = 0;
    s->cursor = 0;
    s->pktchan = voice >= 0 ? SNDPKTPLAYI_voicetopackethandle(SNDDRV_getmastervoice(voice)) : -1;
    s->ratio = 1.0f;
    s->error = 0.0f;
    s->length = 0;
    s->sourceleft = 0;
    s->held = s->staged = s->stagedpos = 0;
    if (table == nullptr || bytes < TIMESTRETCH_TABLEHEADER) {
        OSReport("SFILTER_timestretchinit: a stretch table of %d bytes has no header; refused\n", bytes);
        return -1;
    }
    const int length = 2 * table[1];
    const u32 frames = load_be_u32(table + 2);
    // Must come before the division by the segment length below.
    if (length < 2) {
        OSReport("SFILTER_timestretchinit: segment length 0; refused\n");
        return -1;
    }
    // A partial last segment needs no lag byte: 1050 frames with L = 100 need 10, and the last 50
    // frames are copied unspliced.
    const u64 segments = frames / static_cast<u32>(length);
    const u64 lagBytes = static_cast<u64>(bytes) - TIMESTRETCH_TABLEHEADER;
    if (frames > 0x7fffffff || segments > lagBytes) {
        OSReport("SFILTER_timestretchinit: a table for %u frames in segments of %d needs %llu lag bytes, has "
                 "%llu; "
                 "refused\n",
                 frames, length, static_cast<unsigned long long>(segments),
                 static_cast<unsigned long long>(lagBytes));
        return -1;
    }
    const u8* lags = table + TIMESTRETCH_TABLEHEADER;
    // With L = 100 a lag byte may be at most 50. The bound k <= L keeps the crossfade within two
    // segments and a lengthened result within the 2L frames of staging.
    for (u64 i = 0; i < lagBytes; i++)
        if (lags[i] + length / 2 > length) {
            OSReport("SFILTER_timestretchinit: lag byte %llu gives a lag of %d, beyond the segment of %d; "
                     "refused\n",
                     static_cast<unsigned long long>(i), lags[i] + length / 2, length);
            return -1;
        }
    s->lags = lags;
    s->lagcount = static_cast<s32>(std::min<u64>(lagBytes, 0x7fffffff));
    s->length = length;
    s->sourceleft = static_cast<s32>(frames);
    return 0;
}

// 4096 gives 1.0; 1024 is raised to 0.5. Splicing can go no further: it makes at most 2L frames
// from L, and at least L from 2L.
void SFILTER_timestretchsetratio(TIMESTRETCHSTATE* s, int mult) {
    s->ratio = std::clamp(static_cast<float>(mult) / 4096.0f, 0.5f, 2.0f);
}

// With L = 100, lag byte 20 (k = 70), ratio 1.25 and error 0, passing leaves -25 and splicing +45,
// so the segment passes. Next time the choice is -50 against +20, and 70 frames are added.
int determineaction(int length, const u8* lags, int lagcount, s32* cursor, float* error, float ratio) {
    const float L = static_cast<float>(length);
    // Past the last lag byte the lag is L / 2.
    const int k = (*cursor < lagcount ? lags[*cursor] : 0) + length / 2;
    const float e0 = *error + L - ratio * L;
    const float e1 = ratio >= 1.0f ? *error + (L + static_cast<float>(k)) - ratio * L
                                   : *error + (2.0f * L - static_cast<float>(k)) - 2.0f * ratio * L;
    // A tie goes to the splice. At ratio 1.0 with no error carried in, passing costs nothing, so
    // no splice is made.
    if (std::fabs(e0) < std::fabs(e1)) {
        *cursor += 1;
        *error = e0;
        return 0;
    }
    *error = e1;
    // Lengthening uses up one segment, shortening two, so the latter also skips the second
    // segment's lag byte.
    if (ratio >= 1.0f) {
        *cursor += 1;
        return k;
    }
    *cursor += 2;
    return -k;
}

void crossfade(const float* seg1, const float* seg2, float* out, int length, int action) {
    const int c = action < 0 ? -action : action;
    const float step = 1.0f / static_cast<float>(length);
    // Treats the two segments as one run of 2L frames even when they lie in different buffers; j +
    // c stays below 2L because c <= L.
    auto x = [&](int j) { return j < length ? seg1[j] : seg2[j - length]; };
    float y = action > 0 ? 1.0f : 0.0f;
    for (int j = 0; j < length; j++) {
        out[j] = y * x(j + c) + (1.0f - y) * x(j);
        y += action > 0 ? -step : step;
    }
}

void applyaction(TIMESTRETCHSTATE* s, const float** in, int action) {
    const int L = s->length;
    const bool fromHeld = s->held > 0;
    // A held segment comes before the input in time, so *in then already points at the second
    // segment and advances by L less.
    const float* first = fromHeld ? s->heldbuf : *in;
    const float* second = fromHeld ? *in : *in + L;
    if (action == 0) {
        std::memcpy(s->staging, first, sizeof(float) * static_cast<size_t>(L));
        s->sourceleft -= L;
        s->staged = L;
        if (!fromHeld) *in += L;
    } else if (action > 0) {
        const int k = action;
        // The first k frames go out unchanged, the fade starts at frame k and ends near frame L -
        // 1, so both joins are continuous.
        std::memcpy(s->staging, first, sizeof(float) * static_cast<size_t>(k)); // k <= L
        crossfade(first, second, s->staging + k, L, action);
        s->sourceleft -= L;
        s->staged = L + k;
        if (!fromHeld) *in += L;
    } else {
        const int k = -action;
        crossfade(first, second, s->staging, L, action);
        // The fade ends near frame L + k - 1, so the rest of the second segment follows from
        // there: L - k frames.
        for (int j = L + k; j < 2 * L; j++)
            s->staging[L + j - (L + k)] = second[j - L];
        s->sourceleft -= 2 * L;
        s->staged = 2 * L - k;
        *in += fromHeld ? L : 2 * L;
    }
    s->held = 0;
    s->stagedpos = 0;
}

int transferframes(TIMESTRETCHSTATE* s, float* out, int n) {
    const int k = std::min(s->staged, n);
    if (k <= 0) return 0;
    std::memcpy(out, s->staging + s->stagedpos, sizeof(float) * static_cast<size_t>(k));
    s->stagedpos += k;
    s->staged -= k;
    return k;
}

int stretch(TIMESTRETCHSTATE* s, int n, const float* in, float* out) {
    const int L = s->length;
    int delivered = transferframes(s, out, n);
    bool lengthened = false;
    // Getting here with frames still wanted means staging is empty, so the splice may overwrite
    // it.
    while (delivered < n && s->sourceleft >= L) {
        // A splice reads two segments; with only one whole segment left it passes, leaving cursor
        // and error alone.
        const int action = s->sourceleft >= 2 * L
                               ? determineaction(L, s->lags, s->lagcount, &s->cursor, &s->error, s->ratio)
                               : 0;
        applyaction(s, &in, action);
        lengthened = action > 0;
        delivered += transferframes(s, out + delivered, n - delivered);
    }
    if (lengthened) {
        // The segment after a lengthening splice was read for its crossfade but not consumed: it
        // starts the next call's first splice.
        std::memcpy(s->heldbuf, in, sizeof(float) * static_cast<size_t>(L));
        s->held = L;
        in += L;
    }
    // Fewer than L frames of source remain here, and nothing is held, since a lengthening splice
    // leaves at least L.
    if (delivered < n) {
        const int k = std::min(n - delivered, s->sourceleft);
        if (k > 0) {
            std::memcpy(out + delivered, in, sizeof(float) * static_cast<size_t>(k));
            s->sourceleft -= k;
            delivered += k;
        }
    }
    return delivered;
}

// Works on copies of the cursor, error and source count, and must mirror the loop in stretch. With
// L = 100, k = 100, ratio 2.0 and 256 frames wanted from an empty state, two splices consume 200
// and one more segment is read ahead: 300.
int stretchframesneeded(const TIMESTRETCHSTATE* s, int n) {
    const int L = s->length;
    if (s->staged >= n) return 0;
    int want = n - s->staged;
    s32 cursor = s->cursor;
    float error = s->error;
    s32 left = s->sourceleft;
    s64 input = 0;
    bool lengthened = false;
    while (want > 0 && left >= L) {
        const int action =
            left >= 2 * L ? determineaction(L, s->lags, s->lagcount, &cursor, &error, s->ratio) : 0;
        if (action < 0) {
            input += 2 * L;
            left -= 2 * L;
            // The action is negative here, so this subtracts 2L - k.
            want -= 2 * L + action;
        } else {
            input += L;
            left -= L;
            want -= L + action;
        }
        lengthened = action > 0;
    }
    if (lengthened) input += L;
    if (want > 0) input += std::min(want, left);
    // The held segment was pulled by an earlier call and is counted in the loop above.
    input -= s->held;
    return input > 0 ? static_cast<int>(input) : 0;
}

int SFILTER_timestretch(SFILTERHEADER* f, int n, float* a, float* b, int) {
    TIMESTRETCHSTATE* s = static_cast<TIMESTRETCHSTATE*>(f);
    if (n <= 0) return n;
    if (s->staged == 0 && s->held == 0 && s->sourceleft <= 0) return -1; // the table's frames are used up
    const int need = stretchframesneeded(s, n);
    if (need > SFILTER_WORKFLOATS) return 0; // more than a work buffer holds: cannot happen within the limits
    // Checked before anything is pulled or decided, so a later call can start again from the same
    // state.
    if (s->pktchan >= 0 && need > 0 && SNDPKTPLAY_framesoutstanding(s->pktchan) < need) return 0;
    if (need > 0) {
        const int r = SFILTERI_pullinput(f, need, a, b);
        if (r <= 0) return r;
    }
    const int delivered = stretch(s, n, a, b);
    // When the source runs out mid-call the rest is silence and the full count is returned; the
    // next call then ends the voice.
    if (delivered < n) std::memset(b + delivered, 0, sizeof(float) * static_cast<size_t>(n - delivered));
    return n;
}
