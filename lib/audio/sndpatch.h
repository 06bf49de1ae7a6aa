#pragma once
// Inside the audio library: tagged patches (the byte streams that describe every sound), the
// decoded timbre header, the sample description streams and packet play use, the play options,
// and starting a patch on voice slots.
//
// A patch comes from disc (a bank image, a stream header) and is untrusted. It is checked once
// where it enters the library (`SNDI_checkpatch`, called by the bank and stream readers): every
// tag, every reference and the blocks they point at lie inside the patch's buffer, every timbre
// ends, channel counts and loop points are sane. A refused patch is reported and never played.
// Everything else here reads a checked patch in place without further bounds checks.
//
// Tag stream: 0xFC pads; 0xFF ends the patch (the reader stays on it); 0xFE ends one timbre of a
// multi-timbre patch and 0xFD is an ignored marker (both one byte); any other byte is a tag number,
// then a length byte (0xFF: a 4-byte big-endian length follows), then the data. Data of 0-4 bytes
// is also the tag's value, big-endian, sign-extended for 1-3 bytes. A patch starts with four
// signature bytes ("PT" and two unread bytes); "GSTR" marks a generic patch with its own reader.
//
// Reference tags (18, 23, 25, 29, 32) hold a 4-byte offset from their own data's first byte.
//
// Tags whose meaning belongs to the platform driver (the core only carries them):
//   134, 135   loop start and loop end, inclusive sample frames; loop end > 0 marks a looping
//              sample. Without a loop both are -1.
//   136, 137, 148, 149, 162, 163
//              channel 0-5 data offsets. A bank places its DSP timbres relative to the first one
//              it resolves, whose data starts the bank's sample data (offsets of 0 are taken as
//              unset, so bank writers give file offsets); software timbres read their data at the
//              bank image + the offset.
//   138        4 data bytes: the resolved audio-memory address of the timbre's data, big-endian,
//              written when the bank is added.
//   143, 144, 145, 171, 172, 173 (pointers A)
//              a DSP ADPCM coefficient block per channel: 16 big-endian coefficients, then the
//              first frame's predictor/scale as a big-endian u16 (34 bytes).
//   141, 142, 139, 168, 169, 170 (pointers B)
//              a loop context per channel: predictor/scale, y1, y2, each big-endian 16-bit
//              (6 bytes).
//   152-155, 164, 165 (channel blocks)
//              a time-stretch table per channel.
//   26, 38-42  loop-section offsets of channels 0-5 (software voices).
//   37         the revision byte software timbres pass to the mixer (packet play passes the
//              attributes' stream flag byte, tag 128, instead).
// Envelope points are 8 bytes {duration, level}, both big-endian s32, read in place by the 100 Hz
// service.
//
// Everything here runs with the library lock held unless it says it takes it.

#include "lib/audio/sndvoice.h"

// A patch in memory: four signature bytes, then the tag stream.
struct TAGGEDPATCH {
    char id[4];
};

constexpr u8 SNDTAG_PAD = 0xFC;
constexpr u8 SNDTAG_IGNORED = 0xFD;
constexpr u8 SNDTAG_TIMBREEND = 0xFE;
constexpr u8 SNDTAG_END = 0xFF;

// Tag numbers.
enum : u8 {
    SNDTAG_VELLO = 1,
    SNDTAG_VELHI = 2,
    SNDTAG_KEYLO = 3,
    SNDTAG_KEYHI = 4,
    SNDTAG_PRIORITY = 6,
    SNDTAG_ROOTNOTE = 7,
    SNDTAG_ENVBYTE = 8,
    SNDTAG_ENVCOUNT = 9,
    SNDTAG_COARSE = 10,
    SNDTAG_PAN = 12,
    SNDTAG_PANSPREAD = 13,
    SNDTAG_LEVEL = 14,
    SNDTAG_LEVELSPREAD = 15,
    SNDTAG_FINEPITCH = 16,
    SNDTAG_PITCHSPREAD = 17,
    SNDTAG_REFA = 18,
    SNDTAG_SEND = 19,
    SNDTAG_USERDATA = 20,
    SNDTAG_REFB = 23,
    SNDTAG_ENVELOPE = 25,
    SNDTAG_LOOPSECTION0 = 26,
    SNDTAG_INITENVLEVEL = 28,
    SNDTAG_VOLMOD = 29,
    SNDTAG_VOLMODLEN = 30,
    SNDTAG_VOLMODRANDOM = 31,
    SNDTAG_PITCHMOD = 32,
    SNDTAG_PITCHMODLEN = 33,
    SNDTAG_MODDEPTH = 34,
    SNDTAG_PITCHMODRANDOM = 35,
    SNDTAG_PATCHPITCHSPREAD = 36,
    SNDTAG_REVISION = 37,
    SNDTAG_LOOPSECTION1 = 38, // to 42: channels 1-5
    SNDTAG_STREAMFLAG = 128,
    SNDTAG_CHANNELS = 130,
    SNDTAG_SAMPLERATE = 132,
    SNDTAG_SAMPLECOUNT = 133,
    SNDTAG_LOOPSTART = 134,
    SNDTAG_LOOPEND = 135,
    SNDTAG_RELOCATION = 138,
    SNDTAG_RENDERFLAGS = 140,
    SNDTAG_CODEC = 160,
};

// Tags of channels 0-5.
extern const u8 SNDTAG_CHANOFFSET[SND_MAXCHANNELS]; // 136, 137, 148, 149, 162, 163
extern const u8 SNDTAG_CHANBLOCK[SND_MAXCHANNELS];  // 152, 153, 154, 155, 164, 165
extern const u8 SNDTAG_CHANAZIMUTH[SND_MAXCHANNELS]; // 156, 157, 158, 159, 166, 167
extern const u8 SNDTAG_CHANDATAA[SND_MAXCHANNELS];  // 143, 144, 145, 171, 172, 173
extern const u8 SNDTAG_CHANDATAB[SND_MAXCHANNELS];  // 141, 142, 139, 168, 169, 170

constexpr int SND_COEFBLOCKBYTES = 34;    // pointer A: 16 coefficients, predictor/scale
constexpr int SND_LOOPCONTEXTBYTES = 6;   // pointer B: predictor/scale, y1, y2
constexpr int SND_CURVEBYTES = 128;       // references A and B
constexpr int SND_MAXUSERDATA = 4;
constexpr int SND_MAXHANDLESPERPLAY = 12;

// The codecs a DSP voice plays.
constexpr u8 SND_CODEC_DSPADPCM = 0x12;
constexpr u8 SND_CODEC_PCM16 = 7;

// One tag as the reader returns it.
struct SNDTAGINFO {
    const u8* cursor; // the next byte to read; moved by SNDI_gettag
    const u8* end;    // null: the stream is checked; else reads stop at it
    s32 tag;          // the tag number, or SNDTAG_TIMBREEND / SNDTAG_IGNORED for a marker
    s32 value;        // data of 0-4 bytes as a big-endian integer (sign-extended for 1-3)
    const u8* data;
    u32 length;
    u8 error; // a bounded read ran past the end
};

// Reads the next tag: 1 with the fields filled, 0 at the end of the patch (on 0xFF, which is not
// passed; or, bounded, at the end of the buffer or on a tag running past it, with `error` set).
int SNDI_gettag(SNDTAGINFO* info);

// One timbre, decoded. Defaults are applied first and the last occurrence of a tag wins.
struct SNDIPATCHHEADER {
    u16 patchpitchspread; // 36: cents, drawn once per patch play
    u8 streamflag;        // 128: 2
    s8 channels;          // 130: 1
    s16 finepitch;        // 16: cents
    u16 pitchspread;      // 17
    u8 vello, velhi;      // 1, 2: 0, 127
    u8 keylo, keyhi;      // 3, 4: 0, 127
    u8 priority;          // 6
    u8 rootnote;          // 7: 60
    u8 envbyte;           // 8: 0xFF
    u8 envcount;          // 9: 1
    s8 coarse;            // 10: semitones
    u8 pan;               // 12: 64
    u8 panspread;         // 13
    u8 codec;             // 160: 7
    u8 level;             // 14: 127
    u8 levelspread;       // 15
    u8 send;              // 19
    u8 userdatacount;     // 20: blocks kept (at most 4; later ones are ignored)
    u16 renderflags;      // 140: 0x200
    u8 initenvlevel;      // 28: 127
    u8 volmodlen;         // 30
    u8 volmodrandom;      // 31
    u8 pitchmodlen;       // 33
    u8 pitchmodrandom;    // 35
    u8 revision;          // 37: 1
    const s8* refa;       // 18: volume curve, 128 bytes
    const u8* refb;       // 23: bend curve, 128 bytes
    const SNDENVPOINT* envelope; // 25: points; the library's default holds full level
    const u8* volmod;     // 29: volmodlen bytes
    const u8* pitchmod;   // 32: pitchmodlen bytes
    const u8* userdata[SND_MAXUSERDATA];
    s32 userdatalen[SND_MAXUSERDATA];
    s16 moddepth;         // 34
    u16 samplerate;       // 132: 24000
    s32 samplecount;      // 133
    s32 loopstart;        // 134: -1
    s32 loopend;          // 135: -1
    u8* relocation;       // 138: its data (4 bytes), or null
    s32 chanoffset[SND_MAXCHANNELS];
    s32 loopsection[SND_MAXCHANNELS]; // 26, 38-42
    const u8* chanblock[SND_MAXCHANNELS];
    u16 chanblocklen[SND_MAXCHANNELS];
    s16 chanazimuth[SND_MAXCHANNELS]; // the tag plus the default azimuth of the channel
    // Coefficient blocks and loop contexts, null when absent or too short to be one (channels 2-5
    // only below the channel count).
    const u8* chandataA[SND_MAXCHANNELS];
    const u8* chandataB[SND_MAXCHANNELS];
    const u8* timbrestart;                // the timbre's first tag
};

// Stream and packet-play description of a patch's first timbre.
struct SNDSAMPLEFORMAT {
    u16 samplerate;
    u8 channels;
    u8 codec;
};
static_assert(sizeof(SNDSAMPLEFORMAT) == 4);

struct SNDSAMPLEDESC {
    s32 samplecount;
    uintptr_t chanoffset[SND_MAXCHANNELS]; // offsets, or addresses once relocated
};

// Options of one play.
struct SNDPLAYOPTS {
    u8 volume;   // 127
    u8 pan;      // 64
    u8 note;     // 60
    u8 velocity; // 127
    u8 send1;    // 127: copied to the slot
    u8 send2;    // 127: the requested effects send
    u8 unset[2];
    s16 azoffset;   // 0; 65536 = full turn
    s16 elevation;  // 0
    u16 pitchmult;  // 4096 = x1.0
    u16 timemult;   // 4096; passed to the platform
    u16 unread;     // 4096
    s16 spare;      // 0; passed to the platform
    s16 lowpass;    // -1; passed to the platform
    s16 highpass;   // 0; passed to the platform
};
static_assert(sizeof(SNDPLAYOPTS) == 24);

int SNDplaysetdef(SNDPLAYOPTS* opts); // 0

// Checks a patch lying in [patch, end): 0, or -1 with a message naming the timbre, the tag and its
// offset. `name` labels the message.
int SNDI_checkpatch(const void* patch, const void* end, const char* name = "patch");

// Decodes one timbre from *cursor (a checked patch) and moves the cursor past it: 1 when it ended
// with 0xFE (another follows), 0 when the patch ended.
int SNDI_parsetimbre(void** cursor, SNDIPATCHHEADER* header);
// The cursor of a patch's first timbre.
inline void* SNDI_firsttimbre(TAGGEDPATCH* patch) {
    return reinterpret_cast<u8*>(patch) + 4;
}

// Reads the first timbre into the three records. Channel blocks are copied into library memory
// (the caller frees them with SNDI_freeattrblocks). Offsets are relocated: render flags with 0x14
// or none add `base`; flags with any of 0x308 and a tag 138 start from its word. `generic` is 1
// for a generic ("GSTR") patch, read by SNDI_patchtohdrgen. 0, or the generic reader's result.
int SNDI_patchtohdr(uintptr_t base, TAGGEDPATCH* patch, SNDSAMPLEFORMAT* format, SNDSAMPLEATTR* attr,
                    SNDSAMPLEDESC* desc, unsigned char* generic);
struct GENTAGGEDPATCH {
    char id[4];
};
int SNDI_patchtohdrgen(uintptr_t base, GENTAGGEDPATCH* patch, SNDSAMPLEFORMAT* format, SNDSAMPLEATTR* attr,
                       SNDSAMPLEDESC* desc);
void SNDI_freeattrblocks(SNDSAMPLEATTR* attr);

// The next render mode at or after *cursor in the platform's list that the flags allow; 0 when none.
int SNDI_validrendermode(int* cursor, const SNDIPATCHHEADER* header);
int SNDI_validrendermodeflags(int* cursor, int flags, int channels);
// The slot range of a mode, empty when the platform has none for it.
void SNDI_voicerange(int mode, int* first, int* end);

extern u8 sndgroupkey; // the last group key handed out
int SNDBANKI_findfreekey();
int SNDBANKI_playpatch(void* image, TAGGEDPATCH* patch, int bank, int patchIndex, SNDPLAYOPTS* opts);
int SNDBANKI_playtimbre(int bank, int patchIndex, void* base, SNDPLAYOPTS* opts, SNDIPATCHHEADER* header,
                        int note, int velocity, int patchPitchOffset);
int SNDBANKI_asyncresolvepatch(int mask, TAGGEDPATCH* patch, char* dest, int* firstoffset);

// Tells the user-data clients about one block.
void SNDI_userdatacallback(int kind, const void* block, int length, int requestid);

// The library's default envelope: one point holding full level for ever.
extern const SNDENVPOINT snddefaultenvelope[1];

// Per-handle controls on every slot of a patch play (lock taken).
int SNDvol(int handle, int volume);      // slot, -8; 0 when the first slot already has the level
int SNDpitchmult(int handle, int mult);  // slot, -8; 0 when the first slot already has it
int SNDtimeremaining(int handle);        // hundredths of a second, 0x7fffffff, or -7
