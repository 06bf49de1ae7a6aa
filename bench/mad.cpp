// MAD video decoding speed at 640 x 448 (1120 macroblocks a picture), on one core: a dense intra
// stream (random pictures at quantiser 1: every block full of coefficients, most of them escapes)
// and a mixed stream of the moving test picture ("keem...": key, predicted and dropped pictures)
// from the encoder; for comparison, key pictures only of the test picture at quantiser 2. The counter `fps` is pictures decoded per second; the target is 500, the floor
// 120 (four times a 30-frame movie).

#include "source/shell/rcmp/mad_decode.h"
#include "tools/mad/mad_writer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace tools::mad;

constexpr int kWidth = 640, kHeight = 448;

struct Stream {
    std::vector<std::vector<u8>> bits; // each chunk's macroblock stream
    std::vector<Kind> kinds;
    std::vector<int> quantisers;
    double bytesPerPicture = 0;
};

Stream streamOf(const std::vector<tools::chunk::Chunk>& chunks, const std::vector<Kind>& kinds, int quantiser) {
    Stream s;
    for (size_t i = 0; i < chunks.size(); i++) {
        // The chunk body starts 8 bytes into the chunk; its bits 16 bytes into the body.
        s.bits.emplace_back(chunks[i].body.begin() + 16, chunks[i].body.end());
        s.kinds.push_back(kinds[i]);
        s.quantisers.push_back(quantiser);
        s.bytesPerPicture += double(s.bits.back().size()) / double(chunks.size());
    }
    return s;
}

const Stream& denseIntra() {
    static const Stream s = [] {
        Settings settings;
        settings.quantiser = 1;
        Encoder encoder(kWidth, kHeight, settings);
        std::vector<tools::chunk::Chunk> chunks;
        std::vector<Kind> kinds;
        for (u32 seed = 1; seed <= 3; seed++) {
            chunks.push_back(encoder.encode(noise_picture(kWidth, kHeight, seed), Kind::Key));
            kinds.push_back(Kind::Key);
        }
        return streamOf(chunks, kinds, settings.quantiser);
    }();
    return s;
}

const Stream& mixed() {
    static const Stream s = [] {
        Settings settings;
        const std::string pattern = "keemeemeemee";
        Movie movie = encode_movie(kWidth, kHeight, static_cast<int>(pattern.size()), pattern, settings);
        std::vector<Kind> kinds;
        for (char k : pattern)
            kinds.push_back(static_cast<Kind>(k));
        return streamOf(movie.chunks, kinds, settings.quantiser);
    }();
    return s;
}

const Stream& keyFrames() {
    static const Stream s = [] {
        Settings settings;
        settings.quantiser = 2;
        const std::string pattern = "kkkk";
        Movie movie = encode_movie(kWidth, kHeight, static_cast<int>(pattern.size()), pattern, settings);
        return streamOf(movie.chunks, std::vector<Kind>(pattern.size(), Kind::Key), settings.quantiser);
    }();
    return s;
}

// Decodes the stream's pictures in order, round and round, keeping the reference as the codec does.
void decodeStream(benchmark::State& state, const Stream& s) {
    Picture buffers[3] = {Picture(kWidth, kHeight), Picture(kWidth, kHeight), Picture(kWidth, kHeight)};
    int reference = -1;
    size_t i = 0;
    long long pictures = 0;
    for (auto _ : state) {
        Kind kind = s.kinds[i];
        if (kind == Kind::Key) reference = -1;
        int out = (reference + 1) % 3;
        MAD_PICTURE refView;
        if (reference >= 0) refView = buffers[reference].view();
        int damaged = MAD_decodepicture(reference >= 0 ? &refView : nullptr, buffers[out].view(), s.bits[i].data(),
                                        static_cast<int>(s.bits[i].size()), kind == Kind::Key ? 0 : 1,
                                        s.quantisers[i]);
        benchmark::DoNotOptimize(damaged);
        if (kind != Kind::Dropped) reference = out;
        i = (i + 1) % s.bits.size();
        pictures++;
    }
    state.counters["fps"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
    state.counters["bytes_per_picture"] = s.bytesPerPicture;
}

void BM_DecodeDenseIntra(benchmark::State& state) {
    decodeStream(state, denseIntra());
}
BENCHMARK(BM_DecodeDenseIntra)->Unit(benchmark::kMillisecond);

void BM_DecodeKeyFrames(benchmark::State& state) {
    decodeStream(state, keyFrames());
}
BENCHMARK(BM_DecodeKeyFrames)->Unit(benchmark::kMillisecond);

void BM_DecodeMixed(benchmark::State& state) {
    decodeStream(state, mixed());
}
BENCHMARK(BM_DecodeMixed)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
