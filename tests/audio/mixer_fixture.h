#pragma once
// The software mixer's tests: the library started the way the game starts it (12 software voices,
// the mixer set up by the driver), with helpers to build unpackers and voices directly, to run
// slices by hand (no audio frames are rendered, so the driver thread stays asleep) and to feed a
// packet player.

#include "audio_fixture.h"

#include "lib/audio/sndmix.h"
#include "lib/audio/sndpktplay.h"
#include "lib/audio/unpack.h"

#include <vector>

class AudioMixerTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        start();
        ASSERT_TRUE(sndmix.created);
    }

    // An unpacker of `codec` in `mode` (0 one-shot, 1 looped, 2 packets) set up from `p`; null when
    // its set-up refuses.
    static SFILTERHEADER* unpacker(int codec, int mode, UNPACKINITPARAMS p) {
        const SNDUNPACKENTRY e = sndmix.unpack[SNDMIXI_codecrow(codec)][mode];
        auto* f = static_cast<SFILTERHEADER*>(SNDI_New(unsigned(e.size)));
        SNDFRAMEQUERYFN query = nullptr;
        p.framequery = &query;
        if (e.setup(f, &p) < 0) {
            SNDI_Delete(f);
            return nullptr;
        }
        return f;
    }
    static void release(SFILTERHEADER* f) {
        if (f->restore) f->restore(f);
        SNDI_Delete(f);
    }
    static UNPACKINITPARAMS params(const std::vector<u8>& data, int frames, int loopstart = -1,
                                   int loopend = -1, int revision = 3) {
        UNPACKINITPARAMS p{};
        p.data = const_cast<u8*>(data.data());
        p.loopdata = p.data;
        p.channels = 1;
        p.frames = frames;
        p.loopstart = loopstart;
        p.loopend = loopend;
        p.decode = 1;
        p.revision = revision;
        p.databytes = u32(data.size());
        p.loopbytes = u32(data.size());
        return p;
    }
    // Pulls n frames; the result and the frames (the buffer keeps room for the history in front).
    static std::vector<float> pull(SFILTERHEADER* f, int n, int* result = nullptr) {
        std::vector<float> a(size_t(SFILTER_WORKFLOATS) + 2), b(size_t(SFILTER_WORKFLOATS) + 2);
        const int r = f->process(f, n, a.data() + 2, b.data() + 2, 0);
        if (result) *result = r;
        return std::vector<float>(b.begin() + 2, b.begin() + 2 + n);
    }

    // One slice of the mixer into its outputs; the 160 integers of each output.
    std::vector<std::vector<s32>> slice() {
        std::vector<std::vector<s32>> out(SNDMIX_MAXOUTPUTS, std::vector<s32>(SNDMIX_SLICEFRAMES, 0));
        int* outputs[SNDMIX_MAXOUTPUTS] = {};
        for (int c = 0; c < sndmix.numoutputs; c++)
            outputs[c] = out[size_t(c)].data();
        MIX_audioslice(outputs, SNDMIX_SLICEFRAMES);
        return out;
    }

    // A packet player in memory the test keeps, for `packets` descriptors.
    int player(int packets) {
        const int size = SNDPKTPLAY_overhead(packets);
        m_memory.push_back(std::vector<u8>(size_t(size) + 16));
        void* at = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(m_memory.back().data()) + 15) &
                                           ~uintptr_t{15});
        return SNDPKTPLAY_create(nullptr, &framesPlayed, this, at, size);
    }
    // Starts player p on a software voice of `codec` with `channels` channels and the revision
    // (the attributes' stream flag); the handle.
    static int startSoftware(int p, u8 codec, int channels = 1, u8 revision = 2, void* stretch = nullptr,
                             int stretchBytes = 0) {
        SNDSAMPLEFORMAT f{32000, u8(channels), codec};
        SNDSAMPLEATTR a;
        SND_attrsetdef(&a);
        a.renderflags = SND_RENDER_SOFTWARE;
        a.streamflag = revision;
        a.chanblock[0] = stretch;
        a.chanblocklen[0] = stretchBytes;
        SNDPLAYOPTS o;
        SNDplaysetdef(&o);
        return SNDPKTPLAY_start(p, &f, &a, &o);
    }
    static int softwareVoice(int handle) { return (handle & 0xff) - sndgs.opts.settings.numdspvoices; }
    static SNDPACKET packet(const std::vector<u8>& data, int frames, bool continuation = true) {
        SNDPACKET k{};
        k.frames2 = u32(frames * 2 + (continuation ? 1 : 0));
        k.data[0] = const_cast<u8*>(data.data());
        k.bytes[0] = u32(data.size());
        return k;
    }
    static void framesPlayed(int, int frames, void* self) {
        static_cast<AudioMixerTest*>(self)->m_played += frames;
    }

    int m_played = 0;
    std::vector<std::vector<u8>> m_memory;
};
