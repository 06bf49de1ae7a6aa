// Movie playing speed: 640 x 448 movies played through CMoviePlayer::PlayMovie from a disc, on the
// virtual clock, into the null back end (a render context whose frames the retrace releases, so the
// player makes 60 passes a second of movie). Each iteration plays a whole movie; the counter
// `core_share` is the process's processor time per second of movie: the share of one core the movie
// takes. Two movies: the moving test picture ("keem", 25 a second; target 10 %), and the densest intra
// stream that fits the player's stream buffer (random pictures, every one a key picture, at the
// lowest quantiser whose pictures fit; target 35 %). `BM_ConvertPicture` times the display's colour
// conversion of one picture into its tiled texture alone (counter `fps`; target 500 pictures a second).

#include "bench/console_main.h"
#include "lib/prism/device.h"
#include "lib/prism/message.h"
#include "lib/prism/rendercontext.h"
#include "lib/system/filesys.h"
#include "lib/system/synctask.h"
#include "lib/system/thread.h"
#include "platform/dvd/dvd_host.h"
#include "platform/vi/vi.h"
#include "platform/vi/vi_host.h"
#include "source/shell/movieplayer.h"
#include "source/shell/rcmp/gchw_vd.h"
#include "source/system/pvx_alloc.h"
#include "tools/level/level_writer.h"
#include "tools/mad/mad_writer.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr int kWidth = 640, kHeight = 448;
constexpr double kFps = 25.0;
// The largest picture of the dense movie: one must fit the player's 512 KiB stream buffer with room to spare.
constexpr size_t kDensePictureBytes = 448 * 1024;

double processSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The disc with both movies, the file system, and a render context, made once.
struct MovieBench {
    std::filesystem::path dir;
    int densePictures = 0;
    int denseQuantiser = 0;
    int testPictures = 0;
    Prism::Device* device = nullptr;

    MovieBench() {
        dir = std::filesystem::temp_directory_path() / ("bench_movie_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        tools::mad::Settings settings;
        settings.frameTime = tools::mad::frame_time_for(kFps);
        const tools::mad::Movie test = tools::mad::encode_movie(kWidth, kHeight, 50, "keem", settings);
        testPictures = static_cast<int>(test.chunks.size());
        tools::level::put_file(dir, "test.mad", tools::mad::write_movie(test.chunks));

        // Random key pictures at the lowest quantiser whose pictures fit; three of them, over and over.
        std::vector<tools::chunk::Chunk> dense;
        for (int q = 1; q <= 31 && dense.empty(); q++) {
            settings.quantiser = q;
            tools::mad::Encoder encoder(kWidth, kHeight, settings);
            tools::chunk::Chunk first = encoder.encode(tools::mad::noise_picture(kWidth, kHeight, 1), tools::mad::Kind::Key);
            if (first.body.size() > kDensePictureBytes) continue;
            denseQuantiser = q;
            dense.push_back(first);
            for (u32 seed = 2; seed <= 3; seed++)
                dense.push_back(encoder.encode(tools::mad::noise_picture(kWidth, kHeight, seed), tools::mad::Kind::Key));
        }
        std::vector<tools::chunk::Chunk> denseMovie;
        for (int i = 0; i < 25; i++)
            denseMovie.push_back(dense[static_cast<size_t>(i) % dense.size()]);
        densePictures = static_cast<int>(denseMovie.size());
        tools::level::put_file(dir, "dense.mad", tools::mad::write_movie(denseMovie));

        THREAD_init();
        SYNCTASK_init();
        std::string error;
        if (!platform::dvd_mount(dir.string(), "", &error)) std::abort();
        FILESYS_setmemcallbacks(Pvx_alloc, Pvx_free);
        if (FILESYS_init(0, 1200, 0) != 1) std::abort();

        platform::vi_reset();
        platform::vi_set_tv_format(VI_NTSC);
        VIInit();
        Prism::gPrintVerboseness = -1;
        device = new Prism::Device;
        device->Init();
        Prism::RenderContext* context = device->NewRenderContext();
        context->SetSize(static_cast<float>(kWidth), static_cast<float>(kHeight));
        context->SetupFrameBuffers();
        context->BeginFrame();
        CMoviePlayer::InitClass();
    }
};

MovieBench& bench() {
    static MovieBench* b = new MovieBench;
    return *b;
}

int g_passes = 0;
bool countPass(CMoviePlayer*) {
    g_passes++;
    return true;
}

void playMovie(benchmark::State& state, const char* path, int pictures) {
    const double movieSeconds = pictures / kFps;
    double cpu = 0.0;
    long long passes = 0;
    for (auto _ : state) {
        g_passes = 0;
        const double start = processSeconds();
        CMoviePlayer player;
        const bool ended = player.PlayMovie(nullptr, 0, path, countPass);
        cpu += processSeconds() - start;
        passes += g_passes;
        if (!ended || g_passes < pictures) state.SkipWithError("the movie did not play");
    }
    const double movies = static_cast<double>(state.iterations());
    state.counters["core_share"] = cpu / (movies * movieSeconds);
    state.counters["passes_per_movie_second"] = static_cast<double>(passes) / (movies * movieSeconds);
}

void BM_PlayTestPicture(benchmark::State& state) {
    playMovie(state, "test.mad", bench().testPictures);
}
BENCHMARK(BM_PlayTestPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlayDenseIntra(benchmark::State& state) {
    playMovie(state, "dense.mad", bench().densePictures);
    state.counters["quantiser"] = bench().denseQuantiser;
}
BENCHMARK(BM_PlayDenseIntra)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertPicture(benchmark::State& state) {
    const tools::mad::Picture picture = tools::mad::test_picture(kWidth, kHeight, 3);
    std::vector<u8> texels(RCMP::RGBA8TiledBytes(kWidth, kHeight));
    long long pictures = 0;
    for (auto _ : state) {
        RCMP::ConvertYUVToRGBA8Tiled(picture.y.data(), picture.u.data(), picture.v.data(), kWidth, kHeight,
                                     texels.data());
        benchmark::DoNotOptimize(texels.data());
        pictures++;
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConvertPicture)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    platform::OsConfig config;
    config.clock = platform::ClockMode::Virtual;
    return console_benchmark_main(argc, argv, config);
}
