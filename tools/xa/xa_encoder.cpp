// The Qz-XA encoder: a search over filter and shift per block, judged by the decoder's own output.
#include "tools/xa/xa_encoder.h"

#include "lib/audio/sndxa.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tools::xa {
namespace {

// The public block writers take arrays of 28, so the calls in `encode` compile only while this
// constant is 28.
constexpr int kXaBlock = Snd::XA_BLOCKSAMPLES;

struct XaHistory {
    float y1 = 0.0f;
    float y2 = 0.0f;
};

// Decodes one block from `history` with the decoder's block loop; returns the squared error
// against x.
double xaDecodeBlock(const std::vector<u8>& block, XaHistory history, const float* x, float* out,
                   XaHistory* after) {
    float buffer[2 + kXaBlock];
    Snd::MXAPACKETF p{};
    p.count = kXaBlock;
    p.history1 = history.y1;
    p.history2 = history.y2;
    p.in = block.data();
    p.inend = block.data() + block.size();
    p.out = buffer + 2;
    Snd::decodexac(&p);
    double error = 0.0;
    for (int i = 0; i < kXaBlock; i++) {
        out[i] = buffer[2 + i];
        const double d = double(out[i]) - double(x[i]);
        error += d * d;
    }
    // The history came in by value and the state after the block goes out separately, so a trial
    // leaves the caller's history as it was unless the caller passes that same history as `after`.
    after->y1 = p.history1;
    after->y2 = p.history2;
    return error;
}

// The values for one filter and shift, each the closest the running reconstruction allows.
void xaChooseValues(int filter, int shift, const float* x, XaHistory h, int (&values)[kXaBlock]) {
    const float c1 = Snd::xafilterf[0][filter], c2 = Snd::xafilterf[1][filter];
    const float* scaled = Snd::xatablef[shift];
    float y1 = h.y1, y2 = h.y2;
    // Settles one sample at a time by trying all sixteen values, with `v & 15` turning -8..-1 into
    // table entries 8..15. A tie keeps the lower value. The reconstructed sample, not the input,
    // feeds the next prediction, as it will in the decoder, so rounding errors are corrected along
    // the way instead of adding up.
    for (int i = 0; i < kXaBlock; i++) {
        int best = 0;
        float bestY = 0.0f, bestE = -1.0f;
        for (int v = -8; v <= 7; v++) {
            const float y = scaled[v & 15] + c1 * y1 + c2 * y2;
            const float e = std::fabs(y - x[i]);
            if (bestE < 0.0f || e < bestE) {
                bestE = e;
                best = v;
                bestY = y;
            }
        }
        values[i] = best;
        y2 = y1;
        y1 = bestY;
    }
}

} // namespace

std::vector<u8> compressed_block(int filter, int shift, const int (&values)[28]) {
    std::vector<u8> block(Snd::XA_BLOCKBYTES);
    // Filter 2 with shift 5 gives 0x25; in the loop below, the values 3 and -1 share the byte
    // 0x3F.
    block[0] = u8(((filter & 15) << 4) | (shift & 15));
    for (int i = 0; i < kXaBlock / 2; i++)
        block[1 + i] = u8(((values[2 * i] & 15) << 4) | (values[2 * i + 1] & 15));
    return block;
}

std::vector<u8> raw_block(s16 history1, s16 history2, const s16 (&samples)[28]) {
    std::vector<u8> block;
    block.reserve(Snd::XA_RAWBLOCKBYTES);
    auto put = [&block](s16 v) {
        block.push_back(u8(u16(v) >> 8));
        block.push_back(u8(v));
    };
    block.push_back(Snd::XA_RAWMARKER);
    put(history1);
    put(history2);
    for (s16 s : samples)
        put(s);
    return block;
}

Encoded encode(const s16* samples, size_t count, const Options& options) {
    Encoded e;
    e.sampleCount = u32(count);
    // Rounds up: 29 samples take 2 blocks and 56 decoded samples, while a count of 0 gives no
    // blocks and empty output.
    const size_t blocks = (count + kXaBlock - 1) / kXaBlock;
    e.decoded.resize(blocks * kXaBlock);
    XaHistory history;
    for (size_t b = 0; b < blocks; b++) {
        float x[kXaBlock] = {};
        s16 raw[kXaBlock] = {};
        for (int i = 0; i < kXaBlock && b * kXaBlock + i < count; i++) {
            raw[i] = samples[b * kXaBlock + i];
            x[i] = float(raw[i]);
        }
        float* out = e.decoded.data() + b * kXaBlock;
        std::vector<u8> chosen;
        const bool asRaw = options.allRaw ||
                           std::find(options.rawBlocks.begin(), options.rawBlocks.end(), b) != options.rawBlocks.end();
        if (asRaw) {
            // The newest sample goes first, then the one before it. The decoder's state after this
            // block replaces `history`, so a compressed block that follows is searched from what
            // the decoder will really hold.
            chosen = raw_block(raw[kXaBlock - 1], raw[kXaBlock - 2], raw);
            xaDecodeBlock(chosen, history, x, out, &history);
        } else {
            // A negative error means nothing has been tried yet, so the first of the 56
            // combinations is taken whatever its error and `chosen` cannot stay empty. On equal
            // errors the earlier filter and shift stay.
            double bestError = -1.0;
            XaHistory bestAfter;
            float trial[kXaBlock];
            // Shift 13 stands for the three shifts that keep only the prediction.
            for (int filter = 0; filter < 4; filter++) {
                for (int shift = 0; shift <= 13; shift++) {
                    int values[kXaBlock];
                    xaChooseValues(filter, shift, x, history, values);
                    std::vector<u8> block = compressed_block(filter, shift, values);
                    XaHistory after;
                    // The error is measured on the packed bytes run through the decoder, so the
                    // choice and `decoded` rest on real output rather than on the estimate made
                    // while choosing values.
                    const double error = xaDecodeBlock(block, history, x, trial, &after);
                    if (bestError < 0.0 || error < bestError) {
                        bestError = error;
                        chosen = std::move(block);
                        bestAfter = after;
                        // Trials decode into their own buffer, so a worse one cannot overwrite the
                        // best samples found so far.
                        std::memcpy(out, trial, sizeof trial);
                    }
                }
            }
            // Moved on only after the search, because every combination has to start from the same
            // history.
            history = bestAfter;
        }
        e.data.insert(e.data.end(), chosen.begin(), chosen.end());
    }
    return e;
}

} // namespace tools::xa
