// Fuzz target: MAD video from untrusted bytes. Two modes, by the first byte:
//
//   even: a movie image and a caller's frame targets through the decoder interface, in a 4 MiB
//         movie heap. The caller holds one frame at a time and releases it either when it changes
//         or on every pass; the pool must never run dry and no decode may write into the reference.
//   odd:  single macroblocks and a whole picture from raw bits on planes with poisoned guard space
//         around them, with and without a reference.
//
// Nothing may read or write outside a chunk or a plane, trap on arithmetic, or hang.

#include "fuzz/fuzz_support.h"
#include "lib/system/real.h"
#include "source/shell/rcmp/mad_codec.h"
#include "tools/mad/mad_feed.h"
#include "tools/mad/mad_writer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define MAD_FUZZ_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define MAD_FUZZ_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#endif
#endif
#ifndef MAD_FUZZ_POISON
#define MAD_FUZZ_POISON(p, n) ((void)(p), (void)(n))
#define MAD_FUZZ_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace fuzz_mad_codec {

constexpr int kMovieHeapBytes = 4 << 20;

bool s_aborted = false;
void noteAbort(const char*, ...) {
    s_aborted = true;
}

// A plane with 64 guard bytes on each side, poisoned while the decoder runs.
class GuardedPlane {
public:
    GuardedPlane(size_t size, u8 fill) : m_bytes(size + 2 * kGuard, fill), m_size(size) {}
    ~GuardedPlane() { unpoison(); }
    u8* data() { return m_bytes.data() + kGuard; }
    void poison() {
        MAD_FUZZ_POISON(m_bytes.data(), kGuard);
        MAD_FUZZ_POISON(m_bytes.data() + kGuard + m_size, kGuard);
    }
    void unpoison() {
        MAD_FUZZ_UNPOISON(m_bytes.data(), kGuard);
        MAD_FUZZ_UNPOISON(m_bytes.data() + kGuard + m_size, kGuard);
    }
    bool guardsIntact(u8 fill) const {
        for (size_t i = 0; i < kGuard; i++)
            if (m_bytes[i] != fill || m_bytes[kGuard + m_size + i] != fill) return false;
        return true;
    }

private:
    static constexpr size_t kGuard = 64;
    std::vector<u8> m_bytes;
    size_t m_size;
};

struct GuardedPicture {
    GuardedPicture(int w, int h, u8 fill)
        : y(size_t(w) * h, fill), u(size_t(w) * h / 4, fill), v(size_t(w) * h / 4, fill), width(w), height(h),
          fill(fill) {}
    MAD_PICTURE view() { return MAD_PICTURE{y.data(), u.data(), v.data(), width, height}; }
    void poison() {
        y.poison();
        u.poison();
        v.poison();
    }
    void unpoison() {
        y.unpoison();
        u.unpoison();
        v.unpoison();
    }
    bool intact() const { return y.guardsIntact(fill) && u.guardsIntact(fill) && v.guardsIntact(fill); }
    GuardedPlane y, u, v;
    int width, height;
    u8 fill;
};

void movieMode(const uint8_t* data, size_t size) {
    if (size < 12) return;
    u32 frameCount = 1 + data[1] % 3;
    bool releaseEveryPass = data[2] & 1;
    int passes = 1 + (data[2] >> 1) % 3;
    const uint8_t* steps = data + 3; // 8 target steps
    std::vector<u8> movie(data + 11, data + size);

    // The movie lives in a lent heap as under the movie player, which bounds the picture size.
    tools::mad::MovieHeap heap(kMovieHeapBytes);
    if (!heap.ok()) std::abort();
    tools::mad::MovieFeed feed(std::move(movie), frameCount);
    RCMP::DECODER* d = feed.decoder();
    RCMP::FRAME* onScreen = nullptr;
    unsigned target = 0;
    for (int i = 0; i < 64; i++) {
        auto* codec = static_cast<RCMP::MAD_CODEC_INTERNAL*>(d->m_pCodec);
        RCMP::FRAME* reference = codec ? codec->m_pReference : nullptr;
        RCMP::FRAME* frame = d->GetFrame(target);
        target += steps[i % 8] % 5;
        if (frame == nullptr) break;
        if (frame == reference) std::abort(); // a decode wrote into its own reference
        MAD_PICTURE p = static_cast<RCMP::MAD_FRAME*>(frame)->Picture();
        if (p.width <= 0 || p.width % 16 || p.height <= 0 || p.height % 16 ||
            RCMP::MAD_FRAME::Bytes(p.width, p.height) > u64(kMovieHeapBytes))
            std::abort();
        for (int pass = 0; pass < passes; pass++) {
            if (onScreen && (releaseEveryPass || onScreen != frame)) d->ReleaseFrame(onScreen);
            onScreen = frame;
        }
    }
    if (s_aborted) std::abort(); // the pool ran dry under a caller that keeps the rules
}

void macroblockMode(const uint8_t* data, size_t size) {
    if (size < 4) return;
    int motion = data[1] & 1;
    bool withReference = data[1] & 2;
    int quantiser = static_cast<s8>(data[2]);
    const int w = 48, h = 32;
    int x = (data[3] % 3) * 16, y = ((data[3] / 3) % 2) * 16;
    // The bits in a buffer of exactly their size.
    std::vector<u8> bits(data + 4, data + size);

    GuardedPicture ref(w, h, 0x5A);
    for (int i = 0; i < w * h; i++)
        ref.y.data()[i] = static_cast<u8>(i * 7);
    GuardedPicture out(w, h, 0xC3);
    MAD_PICTURE refView = ref.view();
    ref.poison();
    out.poison();
    MAD_initdecode(bits.data(), motion, quantiser, static_cast<int>(bits.size()));
    MAD_decodemacroblock(withReference ? &refView : nullptr, out.view(), x, y);
    MAD_decodepicture(withReference ? &refView : nullptr, out.view(), bits.data(), static_cast<int>(bits.size()),
                      motion, quantiser);
    ref.unpoison();
    out.unpoison();
    if (!ref.intact() || !out.intact()) std::abort();
}

} // namespace fuzz_mad_codec

SHOOTER_FUZZ_TARGET(mad_codec, data, size) {
    if (size < 1 || size > (1u << 20)) return;
    RCMP::rcmp_sys.SetREALDefaults();
    REAL_aborthandler = noteAbort;
    s_aborted = false;
    if (data[0] & 1)
        macroblockMode(data, size);
    else
        movieMode(data, size);
}

SHOOTER_FUZZ_SEEDS(mad_codec, seeds) {
    using namespace tools::mad;
    auto movieSeed = [](u8 releaseBits, const std::vector<u8>& movie) {
        std::vector<u8> seed = {0, 0, releaseBits, 1, 1, 1, 2, 1, 4, 1, 0};
        seed.insert(seed.end(), movie.begin(), movie.end());
        return seed;
    };
    seeds.add("movie_keem", movieSeed(0, write_movie(encode_movie(32, 32, 8, "keem").chunks)));
    seeds.add("movie_kmee_every_pass", movieSeed(3, write_movie(encode_movie(16, 32, 6, "kmee").chunks)));
    Settings dense;
    dense.quantiser = 1;
    Encoder encoder(16, 16, dense);
    std::vector<tools::chunk::Chunk> chunks = {encoder.encode(noise_picture(16, 16, 5), Kind::Key),
                                               encoder.encode(noise_picture(16, 16, 6), Kind::Dropped)};
    seeds.add("movie_dense", movieSeed(1, write_movie(chunks)));
    seeds.add("movie_predicted_first", movieSeed(0, write_movie(encode_movie(32, 16, 4, "mek").chunks)));

    auto mbSeed = [](u8 flags, u8 quantiser, u8 position, const std::vector<u8>& bits) {
        std::vector<u8> seed = {1, flags, quantiser, position};
        seed.insert(seed.end(), bits.begin(), bits.end());
        return seed;
    };
    // The bits of an encoded picture, then hand-made predicted macroblocks.
    const std::vector<u8>& body = chunks[0].body;
    seeds.add("mb_intra", mbSeed(0, 1, 0, std::vector<u8>(body.begin() + 16, body.end())));
    BitWriter w;
    put_copied_header(w, -16, 16);
    for (int b = 0; b < 6; b++)
        put_delta(w, b - 3);
    put_flagged_header(w, 0b101010, 15, -15);
    for (int b = 0; b < 6; b++) {
        if (0b101010 & (1 << b))
            put_delta(w, 16);
        else
            put_block(w, -100, {{0, 40}, {1, -18}, {31, 1}, {0, 300}, {5, -512}});
    }
    seeds.add("mb_predicted", mbSeed(3, 9, 5, w.bytes()));
    seeds.add("mb_predicted_grey", mbSeed(1, 0x80, 2, w.bytes()));
}

// Not for the next file of a unity batch.
#undef MAD_FUZZ_POISON
#undef MAD_FUZZ_UNPOISON
