// Per-voice pitch, volume and effects send, the cents table and the sample-attribute defaults.
#include "lib/audio/sndvoice.h"

#include <cmath>
#include <cstring>

// sndcents[k] = floor(256 * 2^((k + 1) / 256)) - 256, the last entry 255: the fraction of an
// octave above 1.0 in 1/256 steps.
const u8 sndcents[256] = {
    0, 1, 2, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 9, 10, 11,
    12, 12, 13, 14, 14, 15, 16, 17, 17, 18, 19, 20, 20, 21, 22, 23,
    23, 24, 25, 26, 26, 27, 28, 29, 30, 30, 31, 32, 33, 33, 34, 35,
    36, 37, 37, 38, 39, 40, 41, 41, 42, 43, 44, 45, 45, 46, 47, 48,
    49, 50, 50, 51, 52, 53, 54, 55, 55, 56, 57, 58, 59, 60, 61, 61,
    62, 63, 64, 65, 66, 67, 67, 68, 69, 70, 71, 72, 73, 74, 75, 75,
    76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 86, 87, 88, 89, 90,
    91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106,
    107, 108, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 119, 120, 121, 122,
    123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138,
    139, 140, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 154, 155, 156,
    157, 158, 159, 160, 161, 163, 164, 165, 166, 167, 168, 169, 171, 172, 173, 174,
    175, 176, 178, 179, 180, 181, 182, 183, 185, 186, 187, 188, 189, 191, 192, 193,
    194, 196, 197, 198, 199, 200, 202, 203, 204, 205, 207, 208, 209, 210, 212, 213,
    214, 216, 217, 218, 219, 221, 222, 223, 225, 226, 227, 229, 230, 231, 232, 234,
    235, 236, 238, 239, 240, 242, 243, 245, 246, 247, 249, 250, 251, 253, 254, 255,
};

// Turns cents into a pitch factor where 4096 means unchanged. Whole octaves double or halve the
// factor, and the table supplies the rest.
int iSNDdetunetolinear(int cents) {
    // Unsigned 64-bit so that absurd pitches (patch data) wrap instead of overflowing.
    u64 m = 4096;
    s64 c = cents;
    while (c >= 1200) {
        c -= 1200;
        m *= 2;
    }
    while (c <= -1200) {
        c += 1200;
        m >>= 1;
    }
    // 13981 / 65536 is close to 256 / 1200, so this maps an octave of cents to 256 table steps.
    // 700 cents give step 149, whose entry is 128, and 4096 * 384 >> 8 = 6144, which is 1.5 times
    // the pitch.
    s64 i = (c * 13981) >> 16;
    // The shift rounds down, so -1199 cents would reach -256; the limit keeps the index below in
    // 1..255.
    if (i < -255) i = -255;
    if (i >= 0)
        m = (m * (256 + sndcents[i])) >> 8;
    else
        m = (m * (256 + sndcents[256 + i])) >> 9;
    return static_cast<int>(static_cast<u32>(m));
}

// linearpitch is a cache in which 0 means it must be worked out again. Code that changes the
// cents, bend or modulation of a slot has to clear it, or the old pitch stays in use. pitchmult is
// applied on every call.
int iSNDcalcpitch(int slot) {
    CHANPUB& c = sndgs.chanpub[slot];
    if (c.linearpitch == 0) {
        int cents = c.pitchcents;
        if (c.bendrange != 0) {
            // The bend curve has 128 entries; a bend byte above 127 reads its last.
            const int v = c.refb ? c.refb[c.bend < 128 ? c.bend : 127] : c.bend;
            // 64 is the centre of the bend. With a range of 200, a value of 0 gives -200 cents and
            // 127 gives 63 * 200 >> 6 = 196.
            cents += ((v - 64) * c.bendrange) >> 6;
        }
        if (c.pitchmod) cents += (c.pitchmod[c.pitchmodindex] - 64) * c.moddepth / 64;
        c.linearpitch = static_cast<u16>(iSNDdetunetolinear(cents));
    }
    // pitchmult has 12 fraction bits, so 4096 leaves the pitch as it is.
    c.pitchsent = static_cast<u16>((static_cast<u32>(c.linearpitch) * c.pitchmult) >> 12);
    return c.pitchsent;
}

// Multiplies factors that are each scaled so that 127 means full. Velocity 127, volume 64 and
// envelope 127 give 64 / 127, about 0.504, before modulation, curve and master volume. The result
// is also kept in volscale.
float iSNDcalcvol(int slot) {
    CHANPUB& c = sndgs.chanpub[slot];
    const float volume = static_cast<float>(c.ramplevel >> 16);
    const float envelope = static_cast<float>(c.envlevel >> 16);
    float v = static_cast<float>(c.velocity) * volume * envelope / (127.0f * 127.0f * 127.0f);
    if (c.volmod) v = v * c.volmod[c.volmodindex] / 127.0f;
    if (c.refa) {
        // The curve has one entry per level 0..127; a level outside it reads its nearest end.
        long index = std::lround(v * 127.0f);
        index = index < 0 ? 0 : (index > 127 ? 127 : index);
        v = c.refa[index] / 127.0f;
    }
    v = v * sndgs.mastervol / 127.0f;
    c.volscale = v;
    return v;
}

SNDFXBUS* SNDCTRLI_getfxbus(int, int location) {
    // The bus comes from the masked location bits alone; the first argument is unused. Any other
    // combination has no bus, which SNDI_calcfxlevel turns into a level of 0.
    switch (location & 0x71c) {
    case SND_FXLOC_A: return &sndgs.fxbus[0];
    case SND_FXLOC_B: return &sndgs.fxbus[1];
    default: return nullptr;
    }
}

int SNDI_calcfxlevel(int bus, int slot) {
    CHANPUB& c = sndgs.chanpub[slot];
    const SNDFXBUS* record = SNDCTRLI_getfxbus(bus, c.rendermode);
    const int level = record ? (c.patchsend * c.fxrequest * record->masterlevel) >> 6 : 0;
    c.fxlevel = static_cast<s16>(level);
    return c.fxlevel;
}

int SND_attrsetdef(SNDSAMPLEATTR* attr) {
    std::memset(static_cast<void*>(attr), 0, sizeof *attr);
    attr->level = 127;
    attr->pan = 64;
    attr->streamflag = 2;
    attr->renderflags = SND_RENDER_DSP;
    return 0;
}
