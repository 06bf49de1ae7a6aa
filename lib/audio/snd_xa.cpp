// The Qz-XA block decoder: the block loop, the raw-block copy and the run interface that keeps a
// partial block between calls.
#include "lib/audio/sndxa.h"
#include "lib/audio/sndutil.h"
#include "platform/bytes.h"
#include "platform/os/os.h"

#include <cstring>

namespace Snd {

// 0/64, 60/64, 115/64, 98/64 and 0/64, 0/64, -52/64, -55/64.
const float xafilterf[2][4] = {{0.0f, 0.9375f, 1.796875f, 1.53125f}, {0.0f, 0.0f, -0.8125f, -0.859375f}};

namespace {

// Row s, column n holds the signed value of nibble n times 2^(12 - s), so the decoder needs one
// lookup per sample instead of a sign extension and a shift.
struct XaScaledNibbles {
    float v[16][16];
};

constexpr XaScaledNibbles buildXaTable() {
    XaScaledNibbles t{};
    // Rows 13 to 15 stay zero, so a block with such a scale adds nothing to its prediction. In row
    // 4, nibble 15 stands for -1 and gives -256; in row 0, nibble 8 gives -32768.
    for (int s = 0; s <= 12; s++) {
        for (int n = 0; n < 16; n++) {
            const int value = n < 8 ? n : n - 16;
            t.v[s][n] = static_cast<float>(value * (1 << (12 - s)));
        }
    }
    return t;
}
constexpr XaScaledNibbles kXaScaledNibbles = buildXaTable();

// The history is cleared along with the samples, so that decoding resumes from silence in this
// call as well as in the next.
void xaSilentBlock(MXAPACKETF* p) {
    std::memset(p->out, 0, sizeof(float) * XA_BLOCKSAMPLES);
    p->history1 = p->history2 = 0.0f;
}

} // namespace

const float (&xatablef)[16][16] = kXaScaledNibbles.v;

void process_raw_block(MXAPACKETF* p) {
    const u8* in = p->in;
    // Both histories come from words in the block itself, not from its last samples. Within one
    // call the next block predicts from the output buffer; these fields count when a later
    // decodexac call copies them in front of its output.
    p->history1 = static_cast<float>(static_cast<s16>(load_be_u16(in + 1)));
    p->history2 = static_cast<float>(static_cast<s16>(load_be_u16(in + 3)));
    for (int i = 0; i < XA_BLOCKSAMPLES; i++)
        p->out[i] = static_cast<float>(static_cast<s16>(load_be_u16(in + 5 + 2 * i)));
    p->in += XA_RAWBLOCKBYTES;
    p->out += XA_BLOCKSAMPLES;
    p->count -= XA_BLOCKSAMPLES;
}

// `out` needs two writable floats in front of it, because the history is placed there for the
// first block to read. Whole blocks are written even if `count` ends inside one, so the buffer
// must have room for that.
void decodexac(MXAPACKETF* p) {
    p->out[-2] = p->history2;
    p->out[-1] = p->history1;
    while (p->count > 0) {
        const ptrdiff_t avail = p->inend - p->in;
        const u8 head = avail > 0 ? p->in[0] : 0;
        if (head == XA_RAWMARKER && avail >= XA_RAWBLOCKBYTES) {
            process_raw_block(p);
            continue;
        }
        if (avail < (head == XA_RAWMARKER ? XA_RAWBLOCKBYTES : XA_BLOCKBYTES)) {
            // Past the bytes fed: silence, and nothing more is read.
            xaSilentBlock(p);
            // Moving `in` to the end makes every later block of the run fall into this branch too,
            // rather than start in the middle of a block.
            p->in = p->inend;
            p->short_++;
        } else if ((head >> 4) > 3) {
            xaSilentBlock(p);
            p->in += XA_BLOCKBYTES;
            p->corrupt++;
        } else {
            // The prediction reads the two samples before the block from the output buffer.
            const float c1 = xafilterf[0][head >> 4];
            const float c2 = xafilterf[1][head >> 4];
            const float* scaled = xatablef[head & 15];
            const u8* data = p->in + 1;
            float* out = p->out;
            float y1 = out[-1], y2 = out[-2];
            for (int i = 0; i < XA_BLOCKSAMPLES / 2; i++) {
                // The high nibble is the earlier sample. With filter 1, a previous sample of 100
                // and nibble 1 at scale 12, the result is 1 + 0.9375 * 100 = 94.75.
                const float s0 = scaled[data[i] >> 4] + c1 * y1 + c2 * y2;
                const float s1 = scaled[data[i] & 15] + c1 * s0 + c2 * y1;
                out[2 * i] = s0;
                out[2 * i + 1] = s1;
                y2 = s0;
                y1 = s1;
            }
            p->history1 = y1;
            p->history2 = y2;
            p->in += XA_BLOCKBYTES;
        }
        p->out += XA_BLOCKSAMPLES;
        p->count -= XA_BLOCKSAMPLES;
    }
}

void* CQzXABLKDecf::operator new(size_t size) noexcept {
    // The operator is noexcept, so on null the new expression yields null without running the
    // constructor.
    return CODANew ? CODANew(static_cast<unsigned>(size)) : nullptr;
}

void CQzXABLKDecf::operator delete(void* p) noexcept {
    if (p && CODADelete) CODADelete(p);
}

CQzXABLKDecf::CQzXABLKDecf()
    : m_leftover(0), m_remaining(0), m_bytes(0), m_leftoverRead(nullptr), m_reported(0), m_block{}, m_packet{} {}

// Refuses new data while samples of the last run are still owed. The bytes are not copied and must
// stay valid until the run is decoded. The history is left alone, so a run continues from the one
// before unless SetState is called.
int CQzXABLKDecf::Feed(void* data, int bytes, int samples) {
    if (!data || m_remaining > 0) return -1;
    m_packet.in = static_cast<const u8*>(data);
    m_packet.inend = m_packet.in + (bytes > 0 ? bytes : 0);
    m_remaining = samples;
    m_bytes = bytes;
    return 0;
}

void CQzXABLKDecf::decodeInto(float* out, int count) {
    m_packet.count = count;
    m_packet.out = out;
    decodexac(&m_packet);
}

// Fills the output from three sources: samples left from the last partial block, whole blocks
// decoded in place, and a tail taken from one more block. With 5 left over and a request for one
// block plus 8, k is 5, one block is decoded in place and the tail is 3. The result is the number
// of samples written.
int CQzXABLKDecf::Decode(float** out, int n) {
    if (m_remaining <= 0 || n <= 0) return 0;
    float* dst = *out;
    int m = n < m_remaining ? n : m_remaining;

    const int k = m_leftover < m ? m_leftover : m;
    if (k > 0) {
        std::memcpy(dst, m_leftoverRead, sizeof(float) * k);
        m_leftoverRead += k;
        m_leftover -= k;
        m_remaining -= k;
        m -= k;
    }
    const int whole = m - m % XA_BLOCKSAMPLES;
    if (whole > 0) {
        decodeInto(dst + k, whole);
        m_remaining -= whole;
    }
    const int tail = m - whole;
    if (tail > 0) {
        // The block goes into m_block because all of it is written although the caller has room
        // for the tail alone. The offset of 2 makes space for the history that decodexac stores
        // first.
        decodeInto(m_block + 2, tail);
        std::memcpy(dst + k + whole, m_block + 2, sizeof(float) * tail);
        m_leftoverRead = m_block + 2 + tail;
        m_leftover = XA_BLOCKSAMPLES - tail;
        m_remaining -= tail;
    }
    // A run can end inside a block. The surplus samples are dropped here, or the next run would
    // begin with them.
    if (m_remaining <= 0) m_leftover = 0;

    // Each message appears once per object, since Feed does not clear m_reported.
    if (m_packet.corrupt > 0 && !(m_reported & 1)) {
        m_reported |= 1;
        OSReport("CQzXABLKDecf: a block names a prediction filter above 3; decoded as silence\n");
    }
    if (m_packet.short_ > 0 && !(m_reported & 2)) {
        m_reported |= 2;
        OSReport("CQzXABLKDecf: the run's %d bytes end before its samples do; the rest is silence\n", m_bytes);
    }
    return k + whole + tail;
}

// The state stands at the end of the last decoded block, which is ahead of the samples handed out
// while leftovers remain.
void CQzXABLKDecf::GetState(XAFSTATE* state) const {
    state->history1 = m_packet.history1;
    state->history2 = m_packet.history2;
}

void CQzXABLKDecf::SetState(const XAFSTATE* state) {
    m_packet.history1 = state->history1;
    m_packet.history2 = state->history2;
}

} // namespace Snd
