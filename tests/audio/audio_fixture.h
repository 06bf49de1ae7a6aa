#pragma once
// A fixture that returns the audio library to its program-start state around each test, with a
// heap for it, and helpers to start it and to set up a playing voice.

#include "lib/audio/snd.h"
#include "platform/os/host.h"
#include "lib/audio/sndplatform_host.h"
#include "lib/audio/sndsys.h"
#include "lib/audio/sndutil.h"
#include "lib/audio/sndvoice.h"

#include <gtest/gtest.h>

class AudioTest : public ::testing::Test {
protected:
    static constexpr int kHeapSize = 0x28c00; // what the game gives the library

    void SetUp() override { SNDSYSI_hostreset(); }
    void TearDown() override { SNDSYSI_hostreset(); }

    // Starts the library the way the game does, on `mode`'s speakers.
    void start(Snd::OutputMode mode = Snd::OUTPUT_STEREO) {
        Snd::System::SetVoices(Snd::DEVICE_MAIN, 12);
        ASSERT_EQ(Snd::System::SetOutputMode(mode), 0);
        Snd::Memory::SetHeap(Snd::DEVICE_MAIN, s_heap, kHeapSize);
        Snd::System::Init(0x80307);
        ASSERT_TRUE(SNDSYS_inited());
    }

    // A sound on one DSP voice at `priority`, full volume, its envelope holding.
    int play(int priority, int* handle = nullptr, int channels = 1) {
        int h = -1;
        const int slot = SNDVOICEI_alloc(channels, priority, &h, 0, sndgs.opts.settings.numdspvoices);
        if (slot < 0) return slot;
        for (int i = 0; i < channels; i++) {
            CHANPUB& c = sndgs.chanpub[sndgs.chanpub[slot].chan[i]];
            c.velocity = 127;
            c.ramplevel = 127 << 16;
            c.envlevel = 127 << 16;
            c.envcountdown = SND_ENVHOLD;
            c.envcount = 1;
            c.envindex = 0;
            c.envpoints = kHold;
            c.pitchmult = 4096;
            c.rendermode = SND_RENDER_DSP;
        }
        if (handle) *handle = h;
        return slot;
    }

    static CHANPUB& slot(int s) { return sndgs.chanpub[s]; }

    static inline const SNDENVPOINT kHold[1] = {SNDENVPOINT_make(-1, 127)};
    alignas(16) static inline u8 s_heap[kHeapSize];
};
