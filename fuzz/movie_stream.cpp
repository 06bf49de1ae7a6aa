// Fuzz target: a movie image through the movie stream player in memory mode, on the console main
// thread with the audio library running: the chunk stream with its filters, the decoder's codec
// choice, the MAD codec, the sound channel on the sound tap, and the clock. Input: a flags byte (bit
// 0 drops the sound, bit 1 a 64 KiB stream buffer instead of 512 KiB), a byte of lateness steps,
// then the movie, placed with everything around it poisoned. The player lives in a lent heap, as
// under the movie player. Nothing may read outside the movie, hang, or leave the heap unbalanced.

#include "fuzz/fuzz_console.h"
#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "lib/audio/snd.h"
#include "lib/audio/sndstrm.h"
#include "lib/system/synctask.h"
#include "lib/system/thread.h"
#include "platform/audio/audio_host.h"
#include "source/shell/rcmp/avplayer.h"
#include "tools/mad/mad_feed.h"
#include "tools/mad/mad_writer.h"

#include <cstdlib>
#include <vector>

namespace fuzz_movie_stream {

constexpr int kMovieStreamHeapBytes = 8 << 20;
constexpr size_t kMovieStreamInputBytes = 1 << 20;
alignas(32) u8 g_movieStreamSoundHeap[0x28c00];

void movieStreamStart() {
    static const bool started = [] {
        platform::set_report_sink([](const char*) {});
        THREAD_init();
        SYNCTASK_init();
        Snd::System::SetVoices(Snd::DEVICE_MAIN, 12);
        Snd::Memory::SetHeap(Snd::DEVICE_MAIN, g_movieStreamSoundHeap, sizeof g_movieStreamSoundHeap);
        Snd::System::Init(0);
        return SNDSYS_inited() != 0;
    }();
    if (!started) std::abort();
}

void movieStreamOne(const uint8_t* data, size_t size) {
    movieStreamStart();
    if (size < 2 || size - 2 > kMovieStreamInputBytes) return;
    const auto sound = (data[0] & 1) ? RCMP::AV_PLAYER::SOUND_OFF : RCMP::AV_PLAYER::SOUND_ON;
    const int buffer = (data[0] & 2) ? 64 * 1024 : 0x80000;
    const u8 steps = data[1];
    fuzz::PlacedInput<kMovieStreamInputBytes> movie(data + 2, size - 2);
    if (movie.size() == 0) return;

    tools::mad::MovieHeap heap(kMovieStreamHeapBytes);
    if (!heap.ok()) std::abort();
    auto* player = new RCMP::AV_PLAYER();
    if (player == nullptr) std::abort();
    player->Init(movie.data(), static_cast<u32>(movie.size()), buffer, nullptr, 0, 0,
                 RCMP::AV_PLAYER::LOAD_MEMORY, sound);
    RCMP::FRAME* shown = player->GetFirstFrame(1, 33);
    float position = 0.0f;
    for (int i = 0; i < 200 && shown != nullptr; i++) {
        SNDSYS_service();
        platform::audio_render_frames(1);
        player->IsTimeForDecode();
        position += 1.0f + static_cast<float>(((steps >> (i % 8)) & 1) * 2); // late now and then
        RCMP::FRAME* next = player->GetFrame(position);
        player->m_pDecoder->ReleaseFrame(shown);
        shown = next;
    }
    if (shown != nullptr) player->m_pDecoder->ReleaseFrame(shown);
    delete player;
}

} // namespace fuzz_movie_stream

SHOOTER_FUZZ_TARGET(movie_stream, data, size) {
    fuzz::on_console([&] { movieStreamOne(data, size); });
}

SHOOTER_FUZZ_SEEDS(movie_stream, seeds) {
    using namespace tools::mad;
    auto seed = [](u8 flags, const std::vector<tools::chunk::Chunk>& chunks) {
        std::vector<u8> bytes = {flags, 0x24};
        const std::vector<u8> movie = write_movie(chunks);
        bytes.insert(bytes.end(), movie.begin(), movie.end());
        return bytes;
    };
    Settings settings;
    settings.frameTime = frame_time_for(25.0);
    const Movie m = encode_movie(32, 32, 10, "keem", settings);
    const std::vector<tools::chunk::Chunk> toned = interleave_sound(m.chunks, 25.0, tone_request(0.4, 440.0), 32000);
    seeds.add("plain", seed(1, m.chunks));
    seeds.add("tone", seed(0, toned));
    seeds.add("tone_dropped", seed(1, toned));
    seeds.add("foreign", seed(0, insert_foreign(insert_foreign(toned, tools::chunk::tag("MOVx"), 3),
                                                tools::chunk::tag("JUNK"), 2)));
    ChunkHeader refused;
    refused.width = 24;
    refused.height = 16;
    seeds.add("refused_first", seed(1, {make_chunk(refused, {}), m.chunks[0]}));
    std::vector<tools::chunk::Chunk> soundFirst = tone_request(2.0, 440.0);
    soundFirst.insert(soundFirst.end(), m.chunks.begin(), m.chunks.end());
    seeds.add("sound_first_small_buffer", seed(2, soundFirst));
    std::vector<u8> cut = seed(0, toned);
    cut.resize(cut.size() * 2 / 3);
    seeds.add("cut", cut);
}
