#pragma once
// A fixture that returns the audio library (and the console's audio under it) to its program-start
// state around each test, with a heap for it, and helpers to start it, to set up a playing voice
// and to observe what the platform driver did with it.

#include "lib/audio/snd.h"
#include "platform/os/host.h"
#include "lib/audio/snddrv.h"
#include "lib/audio/sndplatform_host.h"
#include "platform/audio/audio_host.h"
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

    // A sound on DSP voice slots at `priority` with an AX voice per channel, full volume, its
    // envelope holding (no sample set up: it plays nothing).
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
            c.numchannels = static_cast<u8>(channels);
        }
        SNDDRV_allocateaxvoice(slot);
        if (handle) *handle = h;
        return slot;
    }

    static CHANPUB& slot(int s) { return sndgs.chanpub[s]; }

    // The DSP mixer channel of a slot's AX voice, or null.
    static SNDDRVMIXCHANNEL* mixer(int s) { return SNDDRV_DSPMixerChannel(snddrv.chan[s].voice); }
    // Whether a volume was sent to the slot's voice since the last look (the mixer's input-change
    // mark, cleared here).
    static bool volumeSent(int s) {
        SNDDRVMIXCHANNEL* m = mixer(s);
        if (m == nullptr) return false;
        const bool sent = (m->mode & SNDDRVMIX_INPUTCHANGE) != 0;
        m->mode &= ~SNDDRVMIX_INPUTCHANGE;
        return sent;
    }
    // Whether the slot's pan or sends changed since the last look (cleared here).
    static bool mixSent(int s) {
        SNDDRVMIXCHANNEL* m = mixer(s);
        if (m == nullptr) return false;
        const bool sent = (m->mode & SNDDRVMIX_MIXCHANGE) != 0;
        m->mode &= ~SNDDRVMIX_MIXCHANGE;
        return sent;
    }
    // The slot was stopped: free, and its AX voice given back.
    static bool released(int s) { return sndgs.chanpub[s].state == 0 && snddrv.chan[s].voice == nullptr; }
    static int axVoicesHeld() {
        int n = 0;
        for (const SNDDRVCHAN& c : snddrv.chan)
            n += c.voice != nullptr;
        return n;
    }

    static inline const SNDENVPOINT kHold[1] = {SNDENVPOINT_make(-1, 127)};
    alignas(16) static inline u8 s_heap[kHeapSize];
};
