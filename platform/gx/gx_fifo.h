#pragma once
// Private to platform/gx: the CPU's side of the command FIFO (where encoded bytes go: the ring, a
// display list being built, or a write-gather redirection) and the graphics processor that executes
// the ring. One instance of each, reached through `gx::cpu()` and `gx::gpu()`.
//
// The ring holds at most size - 32 unexecuted bytes; a write that finds it full lets the processor
// run, and when the processor is held at a break point the writing console thread sleeps until a
// release moves it (as the console's CPU stalls on a full FIFO).
//
// The processor executes in one of two modes. Synchronous: on the CPU's thread, inside the call that
// lets it run (GXFlush, GXSetDrawDone, a full ring, a break point moved). Threaded: on a host thread
// of its own, as the console's ran beside its CPU; those same calls hand it the write position they
// reached, so it executes exactly the commands the synchronous mode would have executed there, in
// the same order, only later, while the CPU goes on encoding. Tokens, break points, draw done and
// copies come in the same order in both modes; their interrupts reach the CPU at a later switch
// point (before the console's OS runs there are no switch points: a callback then runs on the thread
// that executed the command, the processor's own in the threaded mode). While the thread has work it
// holds the virtual clock (platform::host_work_begin). Host controls, GXAbortFrame and GXInit first
// wait until the thread can execute nothing more.

#include "platform/gx/decoder.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_internal.h"
#include "platform/gx/gx_regs.h"
#include "platform/os/os.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace gx {

enum class Target : u8 { None, Ring, List, Redirect };

class Cpu {
public:
    // Fast window: bytes go to [p, end) without checks.
    u8* p = nullptr;
    u8* end = nullptr;

    void put8(u8 v) {
        if (p < end)
            *p++ = v;
        else
            slow(&v, 1);
    }
    void put16(u16 v) {
        if (end - p >= 2) {
            store_be_u16(p, v);
            p += 2;
        } else {
            u8 b[2];
            store_be_u16(b, v);
            slow(b, 2);
        }
    }
    void put32(u32 v) {
        if (end - p >= 4) {
            store_be_u32(p, v);
            p += 4;
        } else {
            u8 b[4];
            store_be_u32(b, v);
            slow(b, 4);
        }
    }
    void putf32(f32 f) { put32(f32_bits(f)); }
    void put_bytes(const void* src, u32 n);

    // Command encoders.
    void cp(u8 reg, u32 value) { gxreg::encode_cp(*this, reg, value); }
    void bp(u8 reg, u32 value) { gxreg::encode_bp(*this, reg, value); }
    // BP_ADDR_HI, then reg with the low 16 bits.
    void bp_addr(u8 reg, u32 addr, u32 otherBits) { gxreg::encode_bp_addr(*this, reg, addr, otherBits); }
    void xf(u16 addr, const u32* words, u32 count) { gxreg::encode_xf(*this, addr, words, count); }
    void xf1(u16 addr, u32 word) { xf(addr, &word, 1); }

    void init_ring(u8* base, u32 size);
    void reset(); // no target
    Target target() const { return m_target; }
    u8* ring_base() const { return m_base; }
    u32 ring_size() const { return m_size; }
    u64 ring_wpos() const;     // absolute write position in the ring
    u64 total_written() const; // bytes written to any target since start (GXBegin/GXEnd checks)

    void begin_list(u8* list, u32 size);
    u32 end_list(); // 0 on overflow
    void redirect(u8* dest);
    void restore(); // back to the ring; journals the redirection

private:
    void slow(const u8* b, u32 n);
    void refill();
    void sync_ring(); // fold the window into m_wpos
    void set_ring_target();

    Target m_target = Target::None;
    u8* m_base = nullptr;
    u32 m_size = 0;
    u64 m_wpos = 0;        // ring write position while the window is not in use
    bool m_window = false; // p/end is a ring window starting at m_winAbs
    u8* m_winBase = nullptr;
    u64 m_winAbs = 0;
    u64 m_written = 0; // bytes written before the current window/target started
    u8* m_targetStart = nullptr;
    // list
    u8* m_listBase = nullptr;
    u32 m_listSize = 0;
    bool m_listOverflow = false;
    // redirect
    u8* m_redirBase = nullptr;

public:
    u32 redirectCounts[4] = {}; // writes of 1, 2, 4 and 8 bytes through GXWGFifo while redirected
};

class Gpu : public GxDecoderEvents {
public:
    GxDecoder decoder;
    GxJournal* journal = nullptr;

    void init(u8* base, u32 size);
    void reset(); // forget the ring
    bool ready() const { return m_base != nullptr; }

    // Lets the processor execute what the CPU has written, up to an armed break point: at once in the
    // synchronous mode, on the processor's thread in the threaded mode. Never a console switch point.
    void run();
    // Makes room in the ring (runs, or waits for a break-point release); false when it cannot.
    bool make_room();

    // In the threaded mode, hands the processor what the CPU has written once enough has gathered
    // since the last hand-over (called at command boundaries: GXEnd, display-list calls), so that it
    // starts on a frame while the CPU is still encoding it, as the console's did. Nothing in the
    // synchronous mode.
    void nudge();

    // The threaded mode (off: synchronous). Switching waits until the processor is idle.
    void set_threaded(bool on);
    bool threaded() const { return m_threaded; }
    // Waits until the processor can execute nothing more: everything handed over is executed, or it
    // is held at a break point. At once in the synchronous mode.
    void quiesce();

    u64 read_pos() const { return m_readPos.load(std::memory_order_acquire); }
    u8* read_ptr() const { return m_base ? m_base + (read_pos() % m_size) : nullptr; }

    void enable_break(u32 offset);
    void disable_break();
    bool held() const { return m_held.load(); }

    void abort();

    // CPU-side journal entries, placed at the current write position.
    void note(GxJournalEntry entry);
    void note_api_call();

    // Draw done.
    void draw_done_written() { ++m_drawDoneWritten; }
    void wait_draw_done();

    u16 last_token() const { return m_lastToken.load(); }
    GXDrawSyncCallback drawSyncCb = nullptr;
    GXDrawDoneCallback drawDoneCb = nullptr;
    GXBreakPtCallback breakPtCb = nullptr;

    // GxDecoderEvents
    void token(u16 token) override;
    void drawDone() override;

private:
    struct Note {
        u64 pos;
        bool apiCall;
        GxJournalEntry entry;
    };
    void flush_notes(u64 upto);
    void wake_waiters();
    // Wakes the waiters after progress, only when what they wait for may have come: the processor
    // held, or the draw-done count and the read position each at least what the waiters asked for.
    void wake_progress();
    // Sleeps the calling console thread until `pred` holds. `drawDone` and `readPos` say what it
    // waits for (0: anything), so that progress short of it does not wake it.
    bool wait_until(const std::function<bool()>& pred, u64 drawDone = 0, u64 readPos = 0);
    // Journals a break-point event at `pos`; events from the CPU in the threaded mode land at `at`.
    void journal_break(GxBreakEvent ev, u64 pos, u64 at);
    // Where the synchronous processor would stand now (m_mutex held): all handed over executed, up to
    // an armed break point.
    u64 sync_position() const;
    void interrupt(void (*handler)(void*), void* context);
    // Executes up to `wpos` (and an armed break point); `lock` holds m_mutex and is let go while
    // commands execute. True when the processor stopped at a break point it had not yet reported.
    bool execute(u64 wpos, std::unique_lock<std::mutex>& lock);
    // Whether anything up to the handed-over position can be executed (m_mutex held).
    bool can_run_locked() const;
    void thread_main();

    u8* m_base = nullptr;
    u32 m_size = 0;
    std::atomic<u64> m_readPos{0};
    GxStream m_stream;
    bool m_running = false;
    std::vector<u8> m_scratch;

    // Guards the break point, the notes and the thread's state (both modes take it).
    mutable std::mutex m_mutex;
    bool m_breakArmed = false;
    u64 m_breakPos = 0;
    std::atomic<bool> m_held{false};

    std::deque<Note> m_notes;

    std::atomic<u64> m_drawDoneWritten{0};
    std::atomic<u64> m_drawDoneExecuted{0};
    std::atomic<u16> m_lastToken{0};

    OSThreadQueue m_waitQueue{nullptr, nullptr};
    std::atomic<u32> m_waiters{0};
    std::atomic<u64> m_waitDrawDone{0}; // what the waiters wait for (wait_until)
    std::atomic<u64> m_waitReadPos{0};

    // The threaded mode.
    bool m_threaded = false;
    std::thread m_thread;
    std::condition_variable m_work; // the thread waits for work
    std::condition_variable m_idle; // quiesce waits for the thread
    bool m_stop = false;
    bool m_busy = false;         // the thread is executing or about to
    bool m_holdingClock = false; // host_work_begin outstanding
    u64 m_handed = 0;            // write position handed to the thread
    u64 m_nudged = 0;            // write position at the last hand-over (the CPU's own)
    u64 m_starvedAt = ~0ull;     // the handed-over position at which a unit was found cut short
};

Cpu& cpu();
Gpu& gpu();

// Reports misuse of the interface once per message text.
void misuse(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace gx

namespace gx {

// The API's shadow of what it has sent, for the getters and for registers that several calls share.
struct Shadow {
    u8 vcd[GX_VA_MAX_ATTR]; // GXAttrType per attribute (GX_VA_NBT mirrors GX_VA_NRM)
    GxVtxFmt vat[GX_MAX_VTXFMT];
    u32 mtxIdxA, mtxIdxB;
    u32 amb[2], mat[2]; // RGBA words
    f32 viewport[6];
    f32 projection[7]; // type, then the six parameters
    u32 scissor[4];
    u8 cull;
    u8 kColorSel[16], kAlphaSel[16];
    u16 dispSrc[4];
    u32 yScale;
    u32 miscXfFlush;
    // GXBegin .. GXEnd
    bool inBegin;
    u64 beginStart;
    u64 beginBytes;
};

Shadow& shadow();
void init_fifo(u8* base, u32 size);

// The vertex size of format fmt under the shadow descriptor.
u32 shadow_vertex_size(u32 fmt);

} // namespace gx
