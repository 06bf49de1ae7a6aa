// Fuzz target: a sequence of stream chunks from untrusted bytes through a stream channel's
// dispatch, as the service hands them on, while the voice it starts plays (software voices mixed,
// DSP voices' packet rings filled), on the console main thread. Input: one byte kept for the seeds' layout,
// then the chunks, each cut to its declared size. Nothing may be read outside a chunk (each lies in its own
// buffer of exactly its size), and the channel is purged and destroyed cleanly.

#include "fuzz/fuzz_console.h"
#include "fuzz/fuzz_support.h"
#include "lib/audio/snd.h"
#include "lib/audio/sndmix.h"
#include "lib/audio/sndstrm.h"
#include "lib/audio/sndsys.h"
#include "platform/bytes.h"
#include "platform/os/host.h"
#include "tools/pcm/pcm_generator.h"
#include "tools/soundstream/soundstream_writer.h"
#include "tools/xa/xa_encoder.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace fuzz_sound_stream {

alignas(32) u8 g_streamFuzzHeap[0x28c00];
u32 g_streamFuzzReader[16]; // a reader handle that is no reader: releases go nowhere

void streamFuzzNoLock() {}

void streamFuzzStart() {
    static const bool started = [] {
        platform::set_report_sink([](const char*) {});
        Snd::gMutexLockFn = streamFuzzNoLock;
        Snd::gMutexUnlockFn = streamFuzzNoLock;
        Snd::System::SetVoices(Snd::DEVICE_MAIN, 12);
        Snd::Memory::SetHeap(Snd::DEVICE_MAIN, g_streamFuzzHeap, sizeof g_streamFuzzHeap);
        Snd::System::Init(0);
        return SNDSYS_inited() != 0;
    }();
    if (!started) std::abort();
}

void streamFuzzOne(const uint8_t* data, size_t size);

} // namespace fuzz_sound_stream

// A DSP voice's packets go to audio memory through transfers that complete on a console thread.
SHOOTER_FUZZ_TARGET(sound_stream, data, size) {
    fuzz::on_console([&] { streamFuzzOne(data, size); });
}

namespace fuzz_sound_stream {

void streamFuzzOne(const uint8_t* data, size_t size) {
    streamFuzzStart();
    if (size < 1 || size > (1u << 16)) return;
    static std::vector<u8> memory(size_t(SNDSTRM_overheadtap(8, 24)) + 64);
    const int s = SNDSTRM_createtap(reinterpret_cast<STREAMHANDLE>(g_streamFuzzReader), nullptr, 8, 24,
                                    memory.data(), int(memory.size()));
    if (s < 0) std::abort();
    for (int i = 0; i < 8; i++)
        SNDSTRM_queuerequestid(s, 0, i + 1);
    std::vector<std::unique_ptr<u8[]>> chunks; // alive until the channel is purged
    size_t at = 1;
    int outs[4][SNDMIX_SLICEFRAMES];
    int* outputs[4] = {outs[0], outs[1], outs[2], outs[3]};
    for (int n = 0; n < 64 && at + 8 <= size; n++) {
        const u32 declared = load_le_u32(data + at + 4) & 0x00FFFFFF;
        const size_t body = std::min<size_t>(size - at, declared < 8 ? 8 : declared);
        // The reader hands on whole chunks: the header says the size the buffer has.
        std::unique_ptr<u8[]> chunk(new u8[body]);
        std::memcpy(chunk.get(), data + at, body);
        store_le_u32(chunk.get() + 4, u32(body));
        at += body;
        SNDSTRMI_dispatch(s, chunk.get());
        chunks.push_back(std::move(chunk));
        // The voice plays: a mixer slice, and every other time the driver's 100 Hz service.
        MIX_audioslice(outputs, SNDMIX_SLICEFRAMES);
        SNDPKTPLAYI_flushcallbackdata();
        if (n % 2) SNDSYSI_100hzserver();
    }
    SNDSTRMSTATUS status;
    SNDSTRM_status(s, &status);
    if (SNDSTRM_destroy(s) != 0) std::abort();
    // Destroyed with its chunks still alive: no voice may be left playing, or it would go on reading
    // them once they are freed.
    for (int v = 0; v < sndmix.numvoices; v++)
        if (sndmix.voices[v].state != 0) std::abort();
    for (int i = 0; i < sndgs.numvoices; i++)
        if (sndgs.chanpub[i].state != 0) std::abort();
}

} // namespace fuzz_sound_stream

SHOOTER_FUZZ_SEEDS(sound_stream, seeds) {
    auto withFlag = [](const std::vector<u8>& file) {
        std::vector<u8> seed = {0};
        seed.insert(seed.end(), file.begin(), file.end());
        return seed;
    };
    for (const tools::soundstream::Hostile& h : tools::soundstream::hostile_streams())
        seeds.add(h.name, withFlag(h.bytes));
    // A Qz-XA stream on a software voice, and a DSP stream.
    const tools::xa::Encoded xa = tools::xa::encode(tools::pcm::sine(28 * 40, 300, 32000));
    tools::soundstream::Format f;
    f.codec = 10;
    f.frames = 28 * 40;
    f.renderFlags = 0x004;
    f.streamFlag = 3;
    seeds.add("xa_software", withFlag(tools::soundstream::stream_file(
                                 {tools::soundstream::header_chunk(f),
                                  tools::soundstream::data_chunk(28 * 40, {xa.data})})));
    const std::vector<s16> tone = tools::pcm::sine(2000, 440, 32000);
    seeds.add("pcm_dsp",
              withFlag(tools::soundstream::stream_file(tools::soundstream::pcm_request({tone}, 32000, 500))));
}
