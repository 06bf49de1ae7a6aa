// The generic-patch reader: patches signed "GSTR" (tags from byte 8, every tag kept by number)
// described for streams and packet play on software voices.
#include "lib/audio/sndpatch.h"

#include <algorithm>
#include <cstring>

namespace {

// Walks the tags once and files the numbered ones in tables, then fills the records from those
// tables, so numbered tags may come in any order and a repeated one keeps its last value. An
// absent tag falls back to a fixed default: 1 channel, 48000 samples a second, codec 10.
constexpr int kGenericLowTags = 43;   // 0-42
constexpr int kGenericHighFirst = 128; // 128-173
constexpr int kGenericHighTags = 46;

struct GenericTag {
    bool present;
    s32 value;
    const u8* data;
};

} // namespace

int SNDI_patchtohdrgen(uintptr_t, GENTAGGEDPATCH* patch, SNDSAMPLEFORMAT* format, SNDSAMPLEATTR* attr,
                       SNDSAMPLEDESC* desc) {
    std::memset(static_cast<void*>(format), 0, sizeof *format);
    std::memset(static_cast<void*>(desc), 0, sizeof *desc);
    SND_attrsetdef(attr);
    GenericTag low[kGenericLowTags] = {};
    GenericTag high[kGenericHighTags] = {};
    int userdata = 0;
    SNDTAGINFO t{};
    t.cursor = reinterpret_cast<const u8*>(patch) + 8;
    while (SNDI_gettag(&t) && t.tag != SNDTAG_TIMBREEND) {
        GenericTag* slot = nullptr;
        if (t.tag >= 0 && t.tag < kGenericLowTags) slot = &low[t.tag];
        else if (t.tag >= kGenericHighFirst && t.tag < kGenericHighFirst + kGenericHighTags)
            slot = &high[t.tag - kGenericHighFirst];
        if (slot) *slot = GenericTag{true, t.value, t.data};
        // Keeps the tag's data pointer without copying the bytes, so they must outlive the record.
        // Entries past SND_MAXUSERDATA are dropped.
        if (t.tag == SNDTAG_USERDATA && userdata < SND_MAXUSERDATA) {
            attr->userdata[userdata] = const_cast<u8*>(t.data);
            attr->userdatalen[userdata] = static_cast<s32>(t.length);
            userdata++;
        }
    }
    // Good only for tags 128 to 173; a lower number would index before the table.
    auto value = [&](int tag, s32 fallback) {
        const GenericTag& g = high[tag - kGenericHighFirst];
        return g.present ? g.value : fallback;
    };
    // The clamp guards the azimuth lookup below, which indexes by channels - 1: a count of 0
    // becomes 1 and reads row 0.
    const int channels = std::clamp<s32>(value(SNDTAG_CHANNELS, 1), 1, SND_MAXCHANNELS);
    format->samplerate = static_cast<u16>(value(SNDTAG_SAMPLERATE, 48000));
    format->channels = static_cast<u8>(channels);
    format->codec = static_cast<u8>(value(SNDTAG_CODEC, 10));
    desc->samplecount = value(SNDTAG_SAMPLECOUNT, 0);
    attr->streamflag = 3;
    attr->renderflags = SND_RENDER_SOFTWARE;
    for (int k = 0; k < channels; k++)
        attr->chanazimuth[k] = sndgs.chanazimuth[channels - 1][k];
    return 0;
}
