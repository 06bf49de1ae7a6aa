// Tagged patches: the tag reader, the timbre decoder, the check a patch passes where it enters the
// library, and the sample description for streams and packet play.
#include "lib/audio/sndpatch.h"
#include "lib/audio/sndutil.h"

#include "platform/os/os.h"

#include <cstring>

// Patches are strings of tagged values: SNDI_gettag steps through them, and one decoder turns a
// run of tags into a SNDIPATCHHEADER that starts from defaults. SNDI_checkpatch runs that decoder
// with an end pointer and judges the header; SNDI_parsetimbre runs it with none, so a patch has to
// pass the check before it is parsed. SNDI_patchtohdr spreads the first timbre over format,
// attributes and sample description, copying channel blocks into library memory that
// SNDI_freeattrblocks gives back. Default channel azimuths and the user-data clients come from the
// shared sndgs.
const u8 SNDTAG_CHANOFFSET[SND_MAXCHANNELS] = {136, 137, 148, 149, 162, 163};
// The position in each list is the channel, so tag 154 is the block of channel 2. The numbers do
// not run on without gaps, which is why the decoder searches the lists instead of subtracting a
// first tag. No number stands in two of the lists.
const u8 SNDTAG_CHANBLOCK[SND_MAXCHANNELS] = {152, 153, 154, 155, 164, 165};
const u8 SNDTAG_CHANAZIMUTH[SND_MAXCHANNELS] = {156, 157, 158, 159, 166, 167};
const u8 SNDTAG_CHANDATAA[SND_MAXCHANNELS] = {143, 144, 145, 171, 172, 173};
const u8 SNDTAG_CHANDATAB[SND_MAXCHANNELS] = {141, 142, 139, 168, 169, 170};

// {0x7fffffff, 127}: full level held for ever.
const SNDENVPOINT snddefaultenvelope[1] = {SNDENVPOINT_make(SND_ENVHOLD, 127)};

namespace {

// Index of `tag` in a six-channel tag list, or -1.
int sndpatchChannelOf(const u8 (&tags)[SND_MAXCHANNELS], int tag) {
    for (int i = 0; i < SND_MAXCHANNELS; i++)
        if (tags[i] == tag) return i;
    return -1;
}

// Where a reference tag points: its data plus the offset it holds, as an address (the checker
// proves it lies inside the patch before anything follows it).
const u8* sndpatchReference(const SNDTAGINFO& t) {
    // The offset counts from the tag's own data, not from the patch: data at patch offset 40
    // holding -8 points at offset 32. The sum is made in integers because an unchecked offset may
    // leave the buffer, where pointer arithmetic is undefined.
    return reinterpret_cast<const u8*>(reinterpret_cast<uintptr_t>(t.data) + static_cast<intptr_t>(t.value));
}

// What one decoding run learned besides the header. SNDI_checkpatch judges all of it;
// SNDI_parsetimbre uses just the result.
struct SndPatchDecode {
    int result = 0;         // 1: 0xFE ended the timbre; 0: the patch ended
    bool error = false;     // a bounded read failed
    const u8* failedAt = nullptr;
    // What the checker needs beyond the header: the lengths of tags the header keeps as addresses.
    u32 refLength[5] = {};  // 18, 23, 25, 29, 32 (0 when absent)
    bool refPresent[5] = {};
    bool shortTag = false;  // a tag whose data is too short for its use
    int shortTagNumber = 0;
    const u8* shortTagAt = nullptr;
    bool ignoredUserData = false;
    // Channel data tags too short for a coefficient block (A) or a loop context (B), per channel:
    // their data, or null. They matter only where the driver reads them (DSP ADPCM).
    const u8* shortDataA[SND_MAXCHANNELS] = {};
    const u8* shortDataB[SND_MAXCHANNELS] = {};
};

// The order is shared with refLength and refPresent, and the checker relies on the envelope being
// entry 2.
constexpr u8 kRefTags[5] = {SNDTAG_REFA, SNDTAG_REFB, SNDTAG_ENVELOPE, SNDTAG_VOLMOD, SNDTAG_PITCHMOD};

void sndpatchDefaults(SNDIPATCHHEADER* h, const u8* start) {
    // Clearing comes first, so a field not set below defaults to zero or null; the checker takes a
    // null reference for an absent tag.
    std::memset(static_cast<void*>(h), 0, sizeof *h);
    h->streamflag = 2;
    h->channels = 1;
    h->velhi = 127;
    h->keyhi = 127;
    h->rootnote = 60;
    h->envbyte = 0xFF;
    h->envcount = 1;
    h->pan = 64;
    h->codec = SND_CODEC_PCM16;
    h->level = 127;
    h->renderflags = SND_RENDER_DSP;
    h->initenvlevel = 127;
    h->revision = 1;
    h->envelope = snddefaultenvelope;
    h->samplerate = 24000;
    // A loop end of 0 or less means no loop to the checker, so a timbre without loop tags passes
    // as a one-shot sample.
    h->loopstart = -1;
    h->loopend = -1;
    h->timbrestart = start;
}

void sndpatchNoteShort(SndPatchDecode& d, const SNDTAGINFO& t, u32 need) {
    // The first offending tag is kept for the report, and decoding goes on.
    if (t.length >= need || d.shortTag) return;
    d.shortTag = true;
    d.shortTagNumber = t.tag;
    d.shortTagAt = t.data;
}

// Decodes one timbre from `cursor`; reads stop at `end` when it is not null.
SndPatchDecode sndpatchDecode(const u8*& cursor, const u8* end, SNDIPATCHHEADER* h) {
    SndPatchDecode d;
    sndpatchDefaults(h, cursor);
    // Azimuth tags are gathered here and applied after the loop, because the defaults they are
    // added to depend on the channel count, whose tag may come later.
    s16 azimuthTag[SND_MAXCHANNELS] = {};
    SNDTAGINFO t{};
    t.cursor = cursor;
    t.end = end;
    for (;;) {
        const u8* at = t.cursor;
        if (!SNDI_gettag(&t)) {
            if (t.error) {
                d.error = true;
                d.failedAt = at;
            }
            d.result = 0;
            break;
        }
        if (t.tag == SNDTAG_TIMBREEND) {
            d.result = 1;
            break;
        }
        const s32 v = t.value;
        // Values arrive sign-extended; the cast restores the unsigned byte. A one-byte tag holding
        // 200 reads as -56 and becomes 200 again here.
        const u8 b = static_cast<u8>(v);
        switch (t.tag) {
        case SNDTAG_VELLO: h->vello = b; break;
        case SNDTAG_VELHI: h->velhi = b; break;
        case SNDTAG_KEYLO: h->keylo = b; break;
        case SNDTAG_KEYHI: h->keyhi = b; break;
        case SNDTAG_PRIORITY: h->priority = b; break;
        case SNDTAG_ROOTNOTE: h->rootnote = b; break;
        case SNDTAG_ENVBYTE: h->envbyte = b; break;
        case SNDTAG_ENVCOUNT: h->envcount = b; break;
        case SNDTAG_COARSE: h->coarse = static_cast<s8>(v); break;
        case SNDTAG_PAN: h->pan = b; break;
        case SNDTAG_PANSPREAD: h->panspread = b; break;
        case SNDTAG_LEVEL: h->level = b; break;
        case SNDTAG_LEVELSPREAD: h->levelspread = b; break;
        case SNDTAG_FINEPITCH: h->finepitch = static_cast<s16>(v); break;
        case SNDTAG_PITCHSPREAD: h->pitchspread = static_cast<u16>(v); break;
        case SNDTAG_SEND: h->send = b; break;
        case SNDTAG_INITENVLEVEL: h->initenvlevel = b; break;
        case SNDTAG_VOLMODLEN: h->volmodlen = b; break;
        case SNDTAG_VOLMODRANDOM: h->volmodrandom = b; break;
        case SNDTAG_PITCHMODLEN: h->pitchmodlen = b; break;
        case SNDTAG_MODDEPTH: h->moddepth = static_cast<s16>(v); break;
        case SNDTAG_PITCHMODRANDOM: h->pitchmodrandom = b; break;
        case SNDTAG_PATCHPITCHSPREAD: h->patchpitchspread = static_cast<u16>(v); break;
        case SNDTAG_REVISION: h->revision = b; break;
        case SNDTAG_STREAMFLAG: h->streamflag = b; break;
        case SNDTAG_CHANNELS: h->channels = static_cast<s8>(v); break;
        // The same applies to two bytes: 48000 reads as -17536, and the cast brings it back.
        case SNDTAG_SAMPLERATE: h->samplerate = static_cast<u16>(v); break;
        // Not narrowed, so the sign stays: 40000 written in two bytes reads as -25536 and the
        // checker refuses it. Such a count needs a third byte.
        case SNDTAG_SAMPLECOUNT: h->samplecount = v; break;
        case SNDTAG_LOOPSTART: h->loopstart = v; break;
        case SNDTAG_LOOPEND: h->loopend = v; break;
        case SNDTAG_RENDERFLAGS: h->renderflags = static_cast<u16>(v); break;
        case SNDTAG_CODEC: h->codec = b; break;
        case SNDTAG_LOOPSECTION0: h->loopsection[0] = v; break;
        case SNDTAG_RELOCATION:
            // The address is kept instead of the value, since SNDI_patchtohdr reads four bytes
            // there; hence the minimum length of 4.
            h->relocation = const_cast<u8*>(t.data);
            sndpatchNoteShort(d, t, 4);
            break;
        case SNDTAG_USERDATA:
            if (h->userdatacount < SND_MAXUSERDATA) {
                // The header points into the patch itself, so these blocks last as long as the
                // patch does.
                h->userdata[h->userdatacount] = t.data;
                h->userdatalen[h->userdatacount] = static_cast<s32>(t.length);
                h->userdatacount++;
            } else {
                d.ignoredUserData = true; // the arrays hold four; later blocks are not kept
            }
            break;
        case SNDTAG_REFA:
        case SNDTAG_REFB:
        case SNDTAG_ENVELOPE:
        case SNDTAG_VOLMOD:
        case SNDTAG_PITCHMOD: {
            // A tag of more than 4 bytes has value 0 and would point at its own data, so the
            // length is noted below and the checker insists on exactly 4.
            const u8* ref = sndpatchReference(t);
            for (int i = 0; i < 5; i++) {
                if (kRefTags[i] != t.tag) continue;
                d.refPresent[i] = true;
                d.refLength[i] = t.length;
            }
            if (t.tag == SNDTAG_REFA) h->refa = reinterpret_cast<const s8*>(ref);
            if (t.tag == SNDTAG_REFB) h->refb = ref;
            if (t.tag == SNDTAG_ENVELOPE) h->envelope = reinterpret_cast<const SNDENVPOINT*>(ref);
            if (t.tag == SNDTAG_VOLMOD) h->volmod = ref;
            if (t.tag == SNDTAG_PITCHMOD) h->pitchmod = ref;
            break;
        }
        default: {
            int ch;
            if (t.tag >= SNDTAG_LOOPSECTION1 && t.tag < SNDTAG_LOOPSECTION1 + 5) {
                // Section 0 has a tag of its own above; the five consecutive tags here fill
                // entries 1 to 5.
                h->loopsection[t.tag - SNDTAG_LOOPSECTION1 + 1] = v;
            } else if ((ch = sndpatchChannelOf(SNDTAG_CHANOFFSET, t.tag)) >= 0) {
                h->chanoffset[ch] = v;
            } else if ((ch = sndpatchChannelOf(SNDTAG_CHANBLOCK, t.tag)) >= 0) {
                h->chanblock[ch] = t.data;
                h->chanblocklen[ch] = static_cast<u16>(t.length);
                // The cast above would keep a length of 70000 as 4464, so the tag is noted for
                // refusal.
                if (t.length > 0xFFFF && !d.shortTag) {
                    d.shortTag = true; // does not fit the 16-bit length
                    d.shortTagNumber = t.tag;
                    d.shortTagAt = t.data;
                }
            } else if ((ch = sndpatchChannelOf(SNDTAG_CHANAZIMUTH, t.tag)) >= 0) {
                azimuthTag[ch] = static_cast<s16>(v);
            } else if ((ch = sndpatchChannelOf(SNDTAG_CHANDATAA, t.tag)) >= 0) {
                // A block too short to be one is kept as none; the checker refuses it only where
                // a DSP ADPCM voice would read it.
                const bool whole = t.length >= SND_COEFBLOCKBYTES;
                h->chandataA[ch] = whole ? t.data : nullptr;
                // Both pointers are written each time, so when a tag is repeated the last one
                // decides whether the block counts as short.
                d.shortDataA[ch] = whole ? nullptr : t.data;
            } else if ((ch = sndpatchChannelOf(SNDTAG_CHANDATAB, t.tag)) >= 0) {
                const bool whole = t.length >= SND_LOOPCONTEXTBYTES;
                h->chandataB[ch] = whole ? t.data : nullptr;
                d.shortDataB[ch] = whole ? nullptr : t.data;
            }
            // Every other number (0xFD among them) is read and ignored.
            break;
        }
        }
    }
    // On success this is just past the 0xFE or still on the end tag, so a further call after the
    // end decodes an empty timbre with result 0.
    cursor = t.cursor;

    // Channel azimuths: the tag plus the default of the channel for this channel count; a stereo
    // source on two speakers keeps the defaults.
    const int channels = h->channels < 1 ? 1 : (h->channels > SND_MAXCHANNELS ? SND_MAXCHANNELS : h->channels);
    const bool stereoOnTwo = sndgs.opts.settings.numspeakers == 2 && h->channels == 2;
    for (int i = 0; i < SND_MAXCHANNELS; i++) {
        // The clamped count keeps the table index within 0 to 5 even here, before the checker has
        // seen the channel count. The sum is cut to 16 bits and wraps: 30000 + 10000 gives -25536.
        const s16 def = sndgs.chanazimuth[channels - 1][i];
        h->chanazimuth[i] = stereoOnTwo ? def : static_cast<s16>(azimuthTag[i] + def);
    }
    // Channel data pointers beyond the second channel count only for channels the timbre has.
    for (int i = 2; i < SND_MAXCHANNELS; i++) {
        if (i < h->channels) continue;
        h->chandataA[i] = nullptr;
        h->chandataB[i] = nullptr;
    }
    return d;
}

bool sndpatchInside(const u8* p, u64 bytes, const u8* begin, const u8* end) {
    // The room left is compared with the size, because address plus size could wrap. In a 100-byte
    // patch a block at offset 90 may have up to 10 bytes.
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    const uintptr_t lo = reinterpret_cast<uintptr_t>(begin), hi = reinterpret_cast<uintptr_t>(end);
    return a >= lo && a <= hi && bytes <= hi - a;
}

u32 sndpatchOffset(const void* p, const void* begin) {
    return static_cast<u32>(reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(begin));
}

} // namespace

// --- tag reader -------------------------------------------------------------------------------

int SNDI_gettag(SNDTAGINFO* t) {
    // A tag is a number byte, a length byte and its data. The result is 1 for a tag and 0 for the
    // end tag or an error, which t->error tells apart. On an error the cursor stays where the call
    // began.
    const u8* p = t->cursor;
    const u8* end = t->end;
    t->error = 0;
    // A null end switches the bound off. Otherwise p is compared with the end first, as a negative
    // distance would turn into a huge unsigned one.
    auto have = [&](u64 n) {
        return end == nullptr || (reinterpret_cast<uintptr_t>(p) <= reinterpret_cast<uintptr_t>(end) &&
                                  n <= static_cast<u64>(end - p));
    };
    for (;;) {
        if (!have(1)) {
            t->error = 1; // no end tag inside the buffer
            return 0;
        }
        const u8 b = *p;
        if (b == SNDTAG_PAD) {
            p++;
            continue;
        }
        if (b == SNDTAG_END) {
            t->cursor = p; // the end stays where it is
            return 0;
        }
        // These two numbers stand alone, with no length byte after them; reading one would swallow
        // the start of the next tag.
        if (b == SNDTAG_TIMBREEND || b == SNDTAG_IGNORED) {
            t->cursor = p + 1;
            t->tag = b;
            t->value = 0;
            t->data = p + 1;
            t->length = 0;
            return 1;
        }
        const u8* start = p;
        p++;
        if (!have(1)) break;
        u32 length = *p++;
        // Lengths up to 254 fit the byte; 0xFF announces a big-endian 32-bit length, so FF 00 00
        // 01 00 means 256 bytes.
        if (length == 0xFF) {
            if (!have(4)) break;
            length = load_be_u32(p);
            p += 4;
        }
        if (!have(length)) break;
        s32 value = 0;
        if (length <= 4) {
            u32 raw = 0;
            for (u32 i = 0; i < length; i++)
                raw = (raw << 8) | p[i];
            // Shifting up and back down extends the sign: FF 38 gives -200. Length 0 is kept out
            // because a shift by 32 is undefined, and length 4 already fills the word.
            if (length > 0 && length < 4) {
                const u32 shift = 32 - 8 * length;
                value = static_cast<s32>(raw << shift) >> shift;
            } else {
                value = static_cast<s32>(raw);
            }
        }
        t->tag = b;
        t->value = value;
        t->data = p;
        t->length = length;
        t->cursor = p + length;
        (void)start;
        return 1;
    }
    t->error = 1; // a tag runs past the end of the buffer
    return 0;
}

// --- timbres ----------------------------------------------------------------------------------

int SNDI_parsetimbre(void** cursor, SNDIPATCHHEADER* header) {
    const u8* c = static_cast<const u8*>(*cursor);
    // With no end pointer the reader stops only at a 0xFE or the end tag, and notes about short
    // tags are dropped here, so the patch must have been checked. A result of 1 leaves the cursor
    // where the next timbre starts.
    const SndPatchDecode d = sndpatchDecode(c, nullptr, header);
    *cursor = const_cast<u8*>(c);
    return d.result;
}

int SNDI_checkpatch(const void* patch, const void* end, const char* name) {
    const u8* begin = static_cast<const u8*>(patch);
    const u8* stop = static_cast<const u8*>(end);
    // Five bytes are the least that can hold the 4-byte id and an end tag; the id comparison below
    // relies on this too.
    if (begin == nullptr || stop == nullptr || stop < begin || stop - begin < 5) {
        OSReport("%s: no patch (%ld bytes); refused\n", name,
                 begin && stop ? static_cast<long>(stop - begin) : 0L);
        return SND_ERR_REFUSED;
    }
    if (std::memcmp(begin, "GSTR", 4) == 0) {
        // A generic patch: its tags from byte 8 up to the end or the first timbre end.
        if (stop - begin < 9) {
            OSReport("%s: generic patch of %ld bytes has no tags; refused\n", name, static_cast<long>(stop - begin));
            return SND_ERR_REFUSED;
        }
        SNDTAGINFO t{};
        t.cursor = begin + 8;
        t.end = stop;
        // Just the tag lengths are proved here; what the tags hold is not judged.
        while (SNDI_gettag(&t))
            if (t.tag == SNDTAG_TIMBREEND) return 0;
        if (t.error) {
            OSReport("%s: generic patch: a tag near offset %u runs past its %ld bytes; refused\n", name,
                     sndpatchOffset(t.cursor, begin), static_cast<long>(stop - begin));
            return SND_ERR_REFUSED;
        }
        return 0;
    }

    // Any id other than the generic one is taken as an ordinary patch, whose tags start right
    // after it.
    const u8* cursor = begin + 4;
    for (int timbre = 0;; timbre++) {
        SNDIPATCHHEADER h;
        const SndPatchDecode d = sndpatchDecode(cursor, stop, &h);
        auto refuse = [&](const char* what, const void* at) {
            OSReport("%s: timbre %d: %s (offset %u); refused\n", name, timbre, what, sndpatchOffset(at, begin));
            return SND_ERR_REFUSED;
        };
        // This test comes before those on the header, which is only partly filled after a failed
        // read.
        if (d.error) return refuse("a tag runs past the end, or the end tag is missing", d.failedAt);
        auto refuseTag = [&](int tag, const void* at) {
            OSReport("%s: timbre %d: tag %d is too short or too long for its use (offset %u); refused\n", name,
                     timbre, tag, sndpatchOffset(at, begin));
            return SND_ERR_REFUSED;
        };
        if (d.shortTag) return refuseTag(d.shortTagNumber, d.shortTagAt);
        // The per-channel loop below indexes six-entry arrays up to this count, so the range is
        // settled first.
        if (h.channels < 1 || h.channels > SND_MAXCHANNELS) {
            OSReport("%s: timbre %d: %d channels, 1 to 6 allowed; refused\n", name, timbre, h.channels);
            return SND_ERR_REFUSED;
        }
        // Coefficient blocks and loop contexts are read only by DSP ADPCM voices (loop contexts
        // only when the sample loops), for the channels the timbre has.
        if (h.codec == SND_CODEC_DSPADPCM)
            for (int k = 0; k < h.channels; k++) {
                if (d.shortDataA[k] != nullptr) return refuseTag(SNDTAG_CHANDATAA[k], d.shortDataA[k]);
                if (h.loopend > 0 && d.shortDataB[k] != nullptr)
                    return refuseTag(SNDTAG_CHANDATAB[k], d.shortDataB[k]);
            }
        if (h.samplerate == 0) return refuse("sample rate 0", h.timbrestart);
        if (h.samplecount < 0) return refuse("negative sample count", h.timbrestart);
        // The loop end is the last sample played, not one past it: with 1000 samples a loop of
        // 200-999 passes and 200-1000 is refused.
        if (h.loopend > 0 && (h.loopstart < 0 || h.loopstart > h.loopend || h.loopend >= h.samplecount)) {
            OSReport("%s: timbre %d: loop %d-%d does not fit %d samples; refused\n", name, timbre, h.loopstart,
                     h.loopend, h.samplecount);
            return SND_ERR_REFUSED;
        }
        for (int i = 0; i < 5; i++)
            if (d.refPresent[i] && d.refLength[i] != 4) {
                OSReport("%s: timbre %d: reference tag %d holds %u bytes, not 4; refused\n", name, timbre,
                         kRefTags[i], d.refLength[i]);
                return SND_ERR_REFUSED;
            }
        // The blocks references point at, whole inside the buffer.
        struct Block {
            const char* what;
            const void* at;
            u64 bytes;
        };
        // A count of 0 is treated as one point; at 8 bytes a point, 12 points need 96 bytes inside
        // the patch.
        const int points = h.envcount > 1 ? h.envcount : 1;
        // The envelope is listed only when its tag was present, because the built-in default lies
        // outside the patch and would fail the test. The modulation tables need at least one byte
        // even when their length is 0.
        const Block blocks[] = {
            {"volume curve", h.refa, SND_CURVEBYTES},
            {"bend curve", h.refb, SND_CURVEBYTES},
            {"envelope", d.refPresent[2] ? static_cast<const void*>(h.envelope) : nullptr, 8ull * points},
            {"volume-modulation table", h.volmod, h.volmodlen > 1 ? h.volmodlen : 1u},
            {"pitch-modulation table", h.pitchmod, h.pitchmodlen > 1 ? h.pitchmodlen : 1u},
        };
        for (const Block& b : blocks) {
            if (b.at == nullptr) continue;
            if (!sndpatchInside(static_cast<const u8*>(b.at), b.bytes, begin, stop)) {
                OSReport("%s: timbre %d: the %s (%llu bytes) at offset %ld lies outside the %ld-byte patch; "
                         "refused\n",
                         name, timbre, b.what, static_cast<unsigned long long>(b.bytes),
                         static_cast<long>(reinterpret_cast<intptr_t>(b.at) - reinterpret_cast<intptr_t>(begin)),
                         static_cast<long>(stop - begin));
                return SND_ERR_REFUSED;
            }
        }
        // The built-in envelope has a single point, so a larger count would read past it.
        if (!d.refPresent[2] && h.envcount > 1) {
            OSReport("%s: timbre %d: %d envelope points but no envelope; refused\n", name, timbre, h.envcount);
            return SND_ERR_REFUSED;
        }
        if (d.ignoredUserData)
            OSReport("%s: timbre %d: more than %d user-data blocks; the later ones are ignored\n", name, timbre,
                     SND_MAXUSERDATA);
        // A 0xFE directly before the end tag leads to one more round with nothing but defaults,
        // and those pass the tests above. Each round that continues has consumed at least its
        // 0xFE, so the loop ends.
        if (d.result == 0) return 0;
    }
}

// --- sample description -----------------------------------------------------------------------

int SNDI_patchtohdr(uintptr_t base, TAGGEDPATCH* patch, SNDSAMPLEFORMAT* format, SNDSAMPLEATTR* attr,
                    SNDSAMPLEDESC* desc, unsigned char* generic) {
    std::memset(static_cast<void*>(format), 0, sizeof *format);
    std::memset(static_cast<void*>(desc), 0, sizeof *desc);
    // Defaults go in before the branch, so both kinds of patch start from them and a field not
    // written later keeps its default.
    SND_attrsetdef(attr);
    if (std::memcmp(patch->id, "GSTR", 4) == 0) {
        if (generic) *generic = 1;
        return SNDI_patchtohdrgen(base, reinterpret_cast<GENTAGGEDPATCH*>(patch), format, attr, desc);
    }
    if (generic) *generic = 0;

    SNDIPATCHHEADER h;
    // Only the first timbre is described; later ones are not looked at.
    void* cursor = SNDI_firsttimbre(patch);
    SNDI_parsetimbre(&cursor, &h);

    format->samplerate = h.samplerate;
    format->channels = static_cast<u8>(h.channels);
    format->codec = h.codec;

    attr->priority = h.priority;
    attr->send = h.send;
    attr->coarse = h.coarse;
    attr->streamflag = h.streamflag;
    attr->renderflags = h.renderflags;
    for (int i = 0; i < SND_MAXCHANNELS; i++) {
        attr->chanazimuth[i] = h.chanazimuth[i];
        if (h.chanblock[i] == nullptr) continue;
        // A private copy: the patch (a stream header) goes away while the voice plays.
        void* copy = SNDMEMI_allocz(h.chanblocklen[i]);
        // A failed copy costs just this channel's block: its attributes keep their defaults and
        // the call still returns 0.
        if (copy == nullptr && h.chanblocklen[i] > 0) {
            OSReport("SNDI_patchtohdr: no library memory for channel %d's block of %d bytes\n", i,
                     h.chanblocklen[i]);
            continue;
        }
        if (copy) std::memcpy(copy, h.chanblock[i], h.chanblocklen[i]);
        // The attributes own this copy from here on; SNDI_freeattrblocks has to give it back.
        attr->chanblock[i] = copy;
        attr->chanblocklen[i] = h.chanblocklen[i];
    }
    for (int i = 0; i < h.userdatacount; i++) {
        // Unlike the channel blocks this is not copied, so the patch must stay in memory while the
        // user data is in use.
        attr->userdata[i] = const_cast<u8*>(h.userdata[i]);
        attr->userdatalen[i] = h.userdatalen[i];
    }

    desc->samplecount = h.samplecount;
    // The channel offsets are settled in up to three steps, each overwriting the one before: the
    // plain offset, the offset from base, the relocated one. The u32 casts keep an offset with its
    // top bit set from being sign-extended into a 64-bit address.
    const int flags = h.renderflags;
    for (int i = 0; i < SND_MAXCHANNELS; i++)
        desc->chanoffset[i] = static_cast<uintptr_t>(static_cast<u32>(h.chanoffset[i]));
    if ((flags & 0x14) != 0 || flags == 0)
        for (int i = 0; i < SND_MAXCHANNELS; i++)
            desc->chanoffset[i] = base + static_cast<u32>(h.chanoffset[i]);
    if ((flags & 0x308) != 0 && h.relocation != nullptr) {
        // The word gives the place of channel 0, and the others keep their distance from it: word
        // 5000 with offsets 64 and 320 gives 5000 and 5256.
        const u32 word = load_be_u32(h.relocation);
        for (int i = 0; i < SND_MAXCHANNELS; i++)
            desc->chanoffset[i] = word + (static_cast<u32>(h.chanoffset[i]) - static_cast<u32>(h.chanoffset[0]));
    }
    return 0;
}

void SNDI_freeattrblocks(SNDSAMPLEATTR* attr) {
    for (int i = 0; i < SND_MAXCHANNELS; i++) {
        // Null is ignored by SNDMEMI_free, and the pointer is cleared afterwards, so a second call
        // does nothing.
        SNDMEMI_free(attr->chanblock[i]);
        attr->chanblock[i] = nullptr;
        attr->chanblocklen[i] = 0;
    }
}

// --- user data --------------------------------------------------------------------------------

void SNDI_userdatacallback(int kind, const void* block, int length, int requestid) {
    // One record on this stack serves all clients in turn and is gone when the call returns, so a
    // client that needs it later has to copy it.
    SNDUSERDATACBINFO info;
    info.kind = kind;
    info.block = const_cast<void*>(block);
    info.length = length;
    info.requestid = requestid;
    for (int i = 0; i < sndgs.numuserdataclients; i++)
        sndgs.userdataclients[i](&info);
}
