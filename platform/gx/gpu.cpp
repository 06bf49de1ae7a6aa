// The command FIFO (the CPU's writes) and the graphics processor that executes it: break points,
// draw-sync tokens, draw done, in the synchronous mode or on a thread of its own.

#include "platform/gx/gx_fifo.h"

#include "platform/gx/gx_host.h"
#include "platform/gx/gx_memory.h"
#include "platform/gx/gx_regs.h"
#include "platform/os/host.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <pthread.h>
#include <set>
#include <string>

namespace gx {

Cpu& cpu() {
    static Cpu c;
    return c;
}

Gpu& gpu() {
    static Gpu* g = new Gpu; // never destroyed: its thread may still run while the process exits
    return *g;
}

void misuse(const char* fmt, ...) {
    static std::mutex mutex; // the CPU and the processor's thread may both report
    static std::set<std::string> reported;
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    bool first;
    {
        std::lock_guard<std::mutex> lock(mutex);
        first = reported.insert(buf).second;
    }
    if (first) platform::host_error("gx: %s", buf);
    if (GxJournal* j = gpu().journal) {
        GxJournalEntry e{GXJ_ERROR};
        e.note = buf;
        j->add(std::move(e));
    }
}

// --- CPU side ------------------------------------------------------------------------------------------

void Cpu::reset() {
    m_target = Target::None;
    p = end = nullptr;
    m_base = nullptr;
    m_size = 0;
    m_wpos = 0;
    m_window = false;
    m_written = 0;
    m_targetStart = nullptr;
}

void Cpu::init_ring(u8* base, u32 size) {
    reset();
    m_base = base;
    m_size = size;
    m_target = Target::Ring;
}

u64 Cpu::ring_wpos() const {
    if (m_target == Target::Ring && m_window) return m_winAbs + static_cast<u64>(p - m_winBase);
    return m_wpos;
}

u64 Cpu::total_written() const {
    return m_written + static_cast<u64>(p - m_targetStart);
}

void Cpu::sync_ring() {
    m_written += static_cast<u64>(p - m_targetStart);
    if (m_target == Target::Ring && m_window) m_wpos = m_winAbs + static_cast<u64>(p - m_winBase);
    m_window = false;
    p = end = m_targetStart = nullptr;
}

void Cpu::set_ring_target() {
    m_target = m_base ? Target::Ring : Target::None;
    p = end = m_targetStart = nullptr;
    m_window = false;
}

void Cpu::refill() {
    sync_ring();
    if (!m_base) return;
    const u64 cap = m_size - 32;
    for (;;) {
        u64 used = m_wpos - gpu().read_pos();
        if (used < cap) break;
        if (!gpu().make_room()) return; // leaves no window: the caller drops the bytes
    }
    u64 used = m_wpos - gpu().read_pos();
    u32 off = static_cast<u32>(m_wpos % m_size);
    u64 avail = std::min<u64>(m_size - off, cap - used);
    m_winBase = m_base + off;
    m_winAbs = m_wpos;
    p = m_targetStart = m_winBase;
    end = p + avail;
    m_window = true;
}

void Cpu::slow(const u8* b, u32 n) {
    switch (m_target) {
    case Target::None:
        misuse("graphics call before GXInit: the command is dropped");
        return;
    case Target::Ring:
        for (u32 i = 0; i < n; ++i) {
            if (p >= end) refill();
            if (p >= end) {
                misuse("command FIFO full: %u bytes dropped", n - i);
                return;
            }
            *p++ = b[i];
        }
        return;
    case Target::List:
        for (u32 i = 0; i < n; ++i) {
            if (p < end)
                *p++ = b[i];
            else
                m_listOverflow = true;
        }
        return;
    case Target::Redirect:
        for (u32 i = 0; i < n; ++i)
            *p++ = b[i];
        return;
    }
}

void Cpu::put_bytes(const void* src, u32 n) {
    const u8* s = static_cast<const u8*>(src);
    if (static_cast<u64>(end - p) >= n) {
        std::memcpy(p, s, n);
        p += n;
    } else {
        slow(s, n);
    }
}

void Cpu::begin_list(u8* list, u32 size) {
    sync_ring();
    m_target = Target::List;
    m_listBase = list;
    m_listSize = size;
    m_listOverflow = false;
    p = m_targetStart = list;
    end = list + size;
}

u32 Cpu::end_list() {
    if (m_target != Target::List) {
        misuse("GXEndDisplayList without GXBeginDisplayList");
        return 0;
    }
    while ((p - m_listBase) % 32 != 0 && p < end)
        *p++ = gxreg::CMD_NOP;
    u32 size = static_cast<u32>(p - m_listBase);
    bool overflow = m_listOverflow;
    m_written += static_cast<u64>(p - m_targetStart);
    set_ring_target();
    if (overflow) {
        misuse("display list of %u bytes overflowed", m_listSize);
        return 0;
    }
    return size;
}

void Cpu::redirect(u8* dest) {
    if (m_target == Target::Redirect) restore();
    sync_ring();
    m_target = Target::Redirect;
    m_redirBase = p = m_targetStart = dest;
    end = dest + (1u << 30);
    std::fill(std::begin(redirectCounts), std::end(redirectCounts), 0u);
}

void Cpu::restore() {
    if (m_target != Target::Redirect) return;
    u32 bytes = static_cast<u32>(p - m_redirBase);
    m_written += static_cast<u64>(p - m_targetStart);
    GxJournalEntry e{GXJ_WGPIPE};
    e.a = mem::address_of(m_redirBase);
    e.b = bytes;
    e.words.assign(std::begin(redirectCounts), std::end(redirectCounts));
    set_ring_target();
    gpu().note(std::move(e));
}

// --- the processor -------------------------------------------------------------------------------------

void Gpu::init(u8* base, u32 size) {
    quiesce();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_base = base;
    m_size = size;
    m_readPos = 0;
    m_stream = GxStream{};
    m_running = false;
    m_breakArmed = false;
    m_breakPos = 0;
    m_held = false;
    m_notes.clear();
    m_drawDoneWritten = m_drawDoneExecuted = 0;
    m_lastToken = 0;
    m_handed = m_nudged = 0;
    m_starvedAt = ~0ull;
    m_waitQueue = OSThreadQueue{nullptr, nullptr};
    decoder.reset();
    decoder.set_events(this);
}

void Gpu::reset() {
    quiesce();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_base = nullptr;
    m_size = 0;
    m_readPos = 0;
    m_stream = GxStream{};
    m_breakArmed = m_held = false;
    m_notes.clear();
    m_drawDoneWritten = m_drawDoneExecuted = 0;
    m_handed = m_nudged = 0;
    m_starvedAt = ~0ull;
    decoder.reset();
    decoder.set_events(this);
}

void Gpu::interrupt(void (*handler)(void*), void* context) {
    if (platform::os_booted())
        platform::raise_interrupt(handler, context);
    else
        handler(context);
}

static void token_interrupt(void* context) {
    if (GXDrawSyncCallback cb = gpu().drawSyncCb) cb(static_cast<u16>(reinterpret_cast<uintptr_t>(context)));
}

static void break_interrupt(void*) {
    if (GXBreakPtCallback cb = gpu().breakPtCb) cb();
}

static void draw_done_interrupt(void*) {
    if (GXDrawDoneCallback cb = gpu().drawDoneCb) cb();
}

static void wake_interrupt(void* queue) {
    OSWakeupThread(static_cast<OSThreadQueue*>(queue));
}

void Gpu::token(u16 t) {
    m_lastToken = t;
    interrupt(token_interrupt, reinterpret_cast<void*>(static_cast<uintptr_t>(t)));
}

void Gpu::drawDone() {
    ++m_drawDoneExecuted;
    interrupt(draw_done_interrupt, nullptr);
}

void Gpu::wake_waiters() {
    if (m_waiters > 0 && platform::os_booted()) platform::raise_interrupt(wake_interrupt, &m_waitQueue);
}

void Gpu::wake_progress() {
    // A wake-up that finds the condition still false costs the waiter a host thread switch to sleep
    // again, and the CPU a wake from idle: while the processor executes a long frame, most would.
    // Progress is stored before the waiter count is read here, and a waiter stores the count before
    // it reads the progress: one of the two sees the other.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_waiters == 0) return;
    if (!m_held && (m_drawDoneExecuted < m_waitDrawDone || m_readPos < m_waitReadPos)) return;
    wake_waiters();
}

void Gpu::journal_break(GxBreakEvent ev, u64 pos, u64 at) {
    if (!journal) return;
    GxJournalEntry e{GXJ_BREAK};
    e.a = ev;
    e.b = m_size ? static_cast<u32>(pos % m_size) : 0;
    if (m_threaded && ev != GX_BREAK_HIT) {
        // Arming and disarming come from the CPU: they land at `at`, where the synchronous processor
        // would stand now, as a note there.
        auto it = std::upper_bound(m_notes.begin(), m_notes.end(), at,
                                   [](u64 p, const Note& n) { return p < n.pos; });
        m_notes.insert(it, Note{at, false, std::move(e)});
        if (!m_busy) flush_notes(m_readPos);
        return;
    }
    flush_notes(m_readPos);
    journal->add(std::move(e));
}

void Gpu::note(GxJournalEntry entry) {
    if (!journal || !m_base) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notes.push_back(Note{cpu().ring_wpos(), false, std::move(entry)});
    if (!m_running && !m_busy) flush_notes(m_readPos);
}

void Gpu::note_api_call() {
    if (!journal || !m_base) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notes.push_back(Note{cpu().ring_wpos(), true, GxJournalEntry{GXJ_CPU}});
}

void Gpu::flush_notes(u64 upto) {
    while (!m_notes.empty() && m_notes.front().pos <= upto) {
        Note& n = m_notes.front();
        if (n.apiCall)
            decoder.mark_api_call();
        else if (journal)
            journal->add(std::move(n.entry));
        m_notes.pop_front();
    }
}

u64 Gpu::sync_position() const {
    if (!m_threaded) return m_readPos;
    return m_breakArmed ? std::min(m_handed, m_breakPos) : m_handed;
}

bool Gpu::can_run_locked() const {
    if (!m_base) return false;
    const u64 readPos = m_readPos.load();
    // Stopped inside a unit whose rest has not been handed over: nothing to do until more comes.
    const bool starved = m_handed == m_starvedAt;
    if (m_breakArmed) {
        if (readPos >= m_breakPos) return !m_held; // the hit is still to be reported
        if (readPos < std::min(m_handed, m_breakPos) && !starved) return true;
    } else if (readPos < m_handed && !starved) {
        return true;
    }
    return !m_notes.empty() && m_notes.front().pos <= readPos;
}

bool Gpu::execute(u64 wpos, std::unique_lock<std::mutex>& lock) {
    bool progressed = false, hit = false;
    for (;;) {
        u64 limit = wpos;
        if (m_breakArmed) {
            if (m_readPos >= m_breakPos) {
                if (!m_held) {
                    m_held = true;
                    journal_break(GX_BREAK_HIT, m_readPos, m_readPos);
                    hit = true;
                }
                break;
            }
            limit = std::min(limit, m_breakPos);
        }
        flush_notes(m_readPos);
        if (!m_notes.empty()) limit = std::min(limit, m_notes.front().pos); // notes lie past m_readPos now
        if (m_readPos >= limit) break;
        const u64 readPos = m_readPos.load();
        u32 off = static_cast<u32>(readPos % m_size);
        size_t n = static_cast<size_t>(std::min<u64>(limit - readPos, m_size - off));
        // The thread executes a long hand-over a piece at a time, so that a CPU waiting for room in
        // the ring goes on as soon as there is some.
        if (m_threaded) n = std::min<size_t>(n, 64 << 10);
        // Commands execute without the lock: the CPU may arm a break point or add notes meanwhile;
        // both lie at or past the handed-over position, so this piece is not affected.
        lock.unlock();
        size_t used = decoder.feed(m_stream, m_base + off, n);
        lock.lock();
        m_readPos.store(readPos + used, std::memory_order_release);
        progressed |= used > 0;
        if (m_threaded && used > 0) wake_progress();
        if (m_stream.mode == GxStream::Mode::Lost) {
            u64 skipTo = m_breakArmed ? std::min(wpos, m_breakPos) : wpos;
            char buf[96];
            std::snprintf(buf, sizeof buf, "%llu bytes of the FIFO dropped after an unknown command",
                          static_cast<unsigned long long>(skipTo - m_readPos));
            if (journal) {
                GxJournalEntry e{GXJ_ERROR};
                e.note = buf;
                journal->add(std::move(e));
            }
            m_readPos = skipTo;
            m_stream.mode = GxStream::Mode::Command;
            m_stream.offset = m_readPos;
            progressed = true;
            continue;
        }
        if (used < n || n == 0) {
            u32 need = m_stream.need;
            if (need > n - used && limit - m_readPos >= need) {
                // The next unit runs across the end of the ring: assemble it.
                m_scratch.resize(need);
                u32 at = static_cast<u32>(m_readPos % m_size);
                u32 first = std::min<u32>(need, m_size - at);
                std::memcpy(m_scratch.data(), m_base + at, first);
                std::memcpy(m_scratch.data() + first, m_base, need - first);
                lock.unlock();
                size_t got = decoder.feed(m_stream, m_scratch.data(), need);
                lock.lock();
                m_readPos.store(m_readPos.load() + got, std::memory_order_release);
                if (got == 0 && m_stream.mode != GxStream::Mode::Lost) {
                    m_starvedAt = wpos;
                    break;
                }
                progressed = true;
                continue;
            }
            if (m_breakArmed && limit == m_breakPos && wpos > m_breakPos) {
                // A command runs across the break point: it is not on a command boundary. Stop here.
                misuse("break point inside a command; the processor stops before the command");
                m_breakPos = m_readPos;
                continue;
            }
            if (!m_notes.empty() && limit == m_notes.front().pos) {
                flush_notes(m_notes.front().pos); // a CPU note inside a command
                continue;
            }
            m_starvedAt = wpos; // the rest of the unit has not been handed over yet
            break;
        }
    }
    if (progressed) wake_progress();
    return hit;
}

void Gpu::run() {
    if (!m_base) return;
    if (m_threaded) {
        // The thread clears m_busy and goes to sleep in one hold of m_mutex, after finding nothing
        // to do: so a hand-over that finds m_busy set needs no notify (the thread looks for work
        // under the mutex before it sleeps and sees m_handed), and one that finds it clear wakes a
        // thread that is asleep or about to re-check. The notify comes after the lock is let go, so
        // that the thread does not wake only to wait for the lock.
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_handed = cpu().ring_wpos();
            if (can_run_locked()) {
                if (!m_holdingClock) {
                    m_holdingClock = true;
                    platform::host_work_begin();
                }
                wake = !m_busy;
                m_busy = true;
            }
        }
        if (wake) m_work.notify_one();
        return;
    }
    if (m_running) return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_running = true;
    const bool hit = execute(cpu().ring_wpos(), lock);
    m_running = false;
    lock.unlock();
    if (hit) interrupt(break_interrupt, nullptr); // a callback may move the break point at once
}

void Gpu::nudge() {
    constexpr u64 NUDGE_BYTES = 16 << 10;
    if (!m_threaded) return;
    const u64 wpos = cpu().ring_wpos();
    if (wpos - m_nudged < NUDGE_BYTES) return;
    m_nudged = wpos;
    run();
}

void Gpu::thread_main() {
    pthread_setname_np(pthread_self(), "graphics"); // its processor time is reported apart (--log)
    platform::leave_console_cpu(); // started from a console thread: runs beside the CPU, not on its processor
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        if (!can_run_locked()) {
            m_busy = false;
            m_idle.notify_all();
            if (m_holdingClock) {
                // Every interrupt of the work done has been raised: the clock may move again. The
                // release wakes the idle CPU, so it is made without this lock (which the CPU takes
                // next); then the work is looked for again. A hand-over in the gap finds
                // m_holdingClock clear and takes a hold of its own; it comes from the console
                // thread that has the CPU, so the clock cannot move between the two.
                m_holdingClock = false;
                lock.unlock();
                platform::host_work_end();
                lock.lock();
                continue;
            }
            m_work.wait(lock);
            continue;
        }
        m_busy = true;
        if (execute(m_handed, lock)) {
            lock.unlock();
            interrupt(break_interrupt, nullptr);
            lock.lock();
        }
        wake_progress(); // a waiter may wait for the hold, not for progress
    }
    m_busy = false;
    if (m_holdingClock) {
        m_holdingClock = false;
        platform::host_work_end();
    }
    m_idle.notify_all();
}

void Gpu::set_threaded(bool on) {
    if (on == m_threaded) return;
    quiesce();
    if (on) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = false;
            m_busy = false;
            m_handed = m_nudged = m_readPos;
            m_starvedAt = ~0ull;
            m_threaded = true;
        }
        m_thread = std::thread([this] { thread_main(); });
    } else {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
            m_work.notify_one();
        }
        m_thread.join();
        m_threaded = false;
    }
}

void Gpu::quiesce() {
    if (!m_threaded) return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_busy && !can_run_locked(); });
}

bool Gpu::wait_until(const std::function<bool()>& pred, u64 drawDone, u64 readPos) {
    if (pred()) return true;
    if (!platform::os_booted() || OSGetCurrentThread() == nullptr) {
        // Not a console thread: it cannot sleep on the queue, but it may wait for the thread.
        quiesce();
        return pred();
    }
    // Several waiters at once (not seen in the game) are woken by any progress. The hints are
    // stored before the count, which the processor's thread reads first.
    if (m_waiters > 0) drawDone = readPos = 0;
    m_waitDrawDone = drawDone;
    m_waitReadPos = readPos;
    ++m_waiters;
    BOOL level = OSDisableInterrupts();
    // Each pass sleeps until an interrupt wakes the queue; a sleep that returns at once (a caller at
    // interrupt level, where sleeping is refused) would spin, so the passes are bounded.
    u32 passes = 0;
    while (!pred() && ++passes < 1000000)
        OSSleepThread(&m_waitQueue);
    OSRestoreInterrupts(level);
    --m_waiters;
    return pred();
}

bool Gpu::make_room() {
    auto room = [this] { return cpu().ring_wpos() - m_readPos < m_size - 32; };
    // The read position at which there is room (the write position stays while the CPU waits).
    const u64 wpos = cpu().ring_wpos();
    const u64 roomAt = wpos >= m_size - 32 ? wpos - (m_size - 32) + 1 : 0;
    run();
    if (room()) return true;
    // The threaded processor makes room as it goes, unless it is held at a break point.
    if (m_threaded && wait_until([&] { return room() || m_held; }, 0, roomAt) && room()) return true;
    if (m_held && wait_until([&] { return room() || !m_held; })) {
        run();
        if (room()) return true;
        if (m_threaded && wait_until([&] { return room() || m_held; }, 0, roomAt) && room()) return true;
    }
    if (m_held) {
        misuse("command FIFO full while the processor is held at a break point and nothing can release it; "
               "executing past the break point");
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_breakArmed = false;
            m_held = false;
        }
        run();
        if (m_threaded) wait_until([&] { return room() || m_held; }, 0, roomAt);
        return room();
    }
    return false;
}

void Gpu::enable_break(u32 offset) {
    if (!m_base) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const u64 readPos = m_readPos, at = sync_position();
        u32 cur = static_cast<u32>(readPos % m_size);
        u32 delta = (offset + m_size - cur) % m_size;
        m_breakArmed = true;
        m_breakPos = readPos + delta;
        m_held = false;
        journal_break(GX_BREAK_ARMED, m_breakPos, at);
    }
    run();
}

void Gpu::disable_break() {
    if (!m_base) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const u64 at = sync_position();
        bool was = m_breakArmed;
        m_breakArmed = false;
        m_held = false;
        if (was) journal_break(GX_BREAK_DISABLED, m_readPos, at);
    }
    run();
}

void Gpu::abort() {
    if (!m_base) return;
    quiesce();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        flush_notes(~0ull);
        m_readPos = cpu().ring_wpos();
        m_handed = m_readPos;
        m_starvedAt = ~0ull;
        m_stream = GxStream{};
        m_stream.offset = m_readPos;
        m_breakArmed = m_held = false;
        m_drawDoneExecuted = m_drawDoneWritten.load();
    }
    if (GxExecutor* x = decoder.executor()) x->abortFrame();
    if (journal) journal->add(GxJournalEntry{GXJ_ABORT});
    wake_waiters();
}

void Gpu::wait_draw_done() {
    run();
    u64 target = m_drawDoneWritten;
    if (!wait_until([&] { return m_drawDoneExecuted >= target; }, target))
        misuse("GXWaitDrawDone: the processor is held at a break point and the caller cannot wait (not a "
               "console "
               "thread); returning early");
}

} // namespace gx

using gx::cpu;
using gx::gpu;

// --- the FIFO object, flushing and synchronisation --------------------------------------------------------

static GXFifoObj g_fifo;

void GXFlush() {
    gpu().run();
}

void GXSetDrawSync(u16 token) {
    cpu().bp(gxreg::BP_DRAW_SYNC, token);
}

u16 GXReadDrawSync() {
    return gpu().last_token();
}

GXDrawSyncCallback GXSetDrawSyncCallback(GXDrawSyncCallback cb) {
    GXDrawSyncCallback old = gpu().drawSyncCb;
    gpu().drawSyncCb = cb;
    return old;
}

GXDrawDoneCallback GXSetDrawDoneCallback(GXDrawDoneCallback cb) {
    GXDrawDoneCallback old = gpu().drawDoneCb;
    gpu().drawDoneCb = cb;
    return old;
}

GXBreakPtCallback GXSetBreakPtCallback(GXBreakPtCallback cb) {
    GXBreakPtCallback old = gpu().breakPtCb;
    gpu().breakPtCb = cb;
    return old;
}

void GXSetDrawDone() {
    if (!gpu().ready()) return; // no FIFO (released): nothing is in flight
    cpu().bp(gxreg::BP_DRAW_DONE, 0);
    gpu().draw_done_written();
    gpu().run();
}

void GXWaitDrawDone() {
    if (!gpu().ready()) return;
    gpu().wait_draw_done();
}

void GXDrawDone() {
    GXSetDrawDone();
    GXWaitDrawDone();
}

void GXAbortFrame() {
    gpu().abort();
}

GXFifoObj* GXGetCPUFifo() {
    return gpu().ready() ? &g_fifo : nullptr;
}
GXFifoObj* GXGetGPFifo() {
    return gpu().ready() ? &g_fifo : nullptr;
}

void GXGetFifoPtrs(const GXFifoObj* fifo, void** readPtr, void** writePtr) {
    if (fifo != &g_fifo || !gpu().ready()) {
        gx::misuse("GXGetFifoPtrs of an unknown FIFO object");
        if (readPtr) *readPtr = nullptr;
        if (writePtr) *writePtr = nullptr;
        return;
    }
    if (readPtr) *readPtr = gpu().read_ptr();
    if (writePtr) *writePtr = cpu().ring_base() + cpu().ring_wpos() % cpu().ring_size();
}

void* GXGetFifoBase(const GXFifoObj* fifo) {
    return fifo ? fifo->base : nullptr;
}
u32 GXGetFifoSize(const GXFifoObj* fifo) {
    return fifo ? fifo->size : 0;
}

void GXEnableBreakPt(void* breakPt) {
    u8* b = static_cast<u8*>(breakPt);
    if (!gpu().ready() || b < cpu().ring_base() || b >= cpu().ring_base() + cpu().ring_size()) {
        gx::misuse("GXEnableBreakPt at an address outside the FIFO; ignored");
        return;
    }
    gpu().enable_break(static_cast<u32>(b - cpu().ring_base()));
}

void GXDisableBreakPt() {
    gpu().disable_break();
}

// --- write-gather port
// ----------------------------------------------------------------------------------------

GXWGPort GXWGFifo;

static inline void count_write(u32 width) {
    if (cpu().target() == gx::Target::Redirect) ++cpu().redirectCounts[width];
}

void GXWGPort::U8::operator=(::u8 v) const {
    count_write(0);
    cpu().put8(v);
}
void GXWGPort::S8::operator=(::s8 v) const {
    count_write(0);
    cpu().put8(static_cast<::u8>(v));
}
void GXWGPort::U16::operator=(::u16 v) const {
    count_write(1);
    cpu().put16(v);
}
void GXWGPort::S16::operator=(::s16 v) const {
    count_write(1);
    cpu().put16(static_cast<::u16>(v));
}
void GXWGPort::U32::operator=(::u32 v) const {
    count_write(2);
    cpu().put32(v);
}
void GXWGPort::S32::operator=(::s32 v) const {
    count_write(2);
    cpu().put32(static_cast<::u32>(v));
}
void GXWGPort::F32::operator=(::f32 v) const {
    count_write(2);
    cpu().putf32(v);
}
void GXWGPort::write8(const void* src) const {
    count_write(3);
    cpu().put_bytes(src, 8);
}
void GXWGPort::copy(const void* src, ::u32 bytes) const {
    if (cpu().target() == gx::Target::Redirect) cpu().redirectCounts[0] += bytes;
    cpu().put_bytes(src, bytes);
}

GXWGPort* GXRedirectWriteGatherPipe(void* dest) {
    if (!dest) {
        gx::misuse("GXRedirectWriteGatherPipe to null");
        return &GXWGFifo;
    }
    cpu().redirect(static_cast<u8*>(dest));
    return &GXWGFifo;
}

void GXRestoreWriteGatherPipe() {
    cpu().restore();
}

// --- display lists
// ----------------------------------------------------------------------------------------------

void GXCallDisplayList(const void* list, u32 nbytes) {
    u32 addr = gx::mem::address_of(list);
    if (!addr) {
        gx::misuse("GXCallDisplayList of a list outside console memory; ignored");
        return;
    }
    if ((addr & 31) || (nbytes & 31)) gx::misuse("GXCallDisplayList: list or size not 32-byte aligned");
    if (cpu().target() == gx::Target::Ring) gpu().note_api_call();
    gxreg::encode_call_list(cpu(), addr, nbytes);
    gpu().nudge();
}

void GXBeginDisplayList(void* list, u32 size) {
    if (cpu().target() == gx::Target::List) gx::misuse("GXBeginDisplayList inside a display list");
    cpu().begin_list(static_cast<u8*>(list), size);
}

u32 GXEndDisplayList() {
    return cpu().end_list();
}

// --- host controls
// --------------------------------------------------------------------------------------------------

namespace platform {

void gx_set_threaded(bool on) {
    gpu().set_threaded(on);
}

bool gx_threaded() {
    return gpu().threaded();
}

void gx_wait_idle() {
    gpu().quiesce();
}

void gx_set_journal(GxJournal* journal) {
    gpu().quiesce();
    gpu().journal = journal;
    gpu().decoder.set_journal(journal);
}

GxJournal* gx_journal() {
    return gpu().journal;
}

void gx_set_executor(GxExecutor* executor) {
    gpu().quiesce();
    gpu().decoder.set_executor(executor);
}

GxExecutor* gx_executor() {
    return gpu().decoder.executor();
}

const GxPipelineState& gx_decoded_state() {
    gpu().quiesce();
    return gpu().decoder.state();
}

u64 gx_vertices_decoded() {
    gpu().quiesce();
    return gpu().decoder.vertices_decoded();
}

bool gx_idle() {
    return !gpu().ready() || gpu().read_pos() >= cpu().ring_wpos();
}

bool gx_held_at_break() {
    return gpu().held();
}

void gx_shutdown() {
    gpu().set_threaded(false);
    gpu().reset();
    cpu().reset();
    gpu().drawSyncCb = nullptr;
    gpu().drawDoneCb = nullptr;
    gpu().breakPtCb = nullptr;
    g_fifo = GXFifoObj{};
}

void gx_release_fifo() {
    gpu().reset();
    cpu().reset();
    g_fifo = GXFifoObj{};
}

} // namespace platform

// Used by GXInit (api_init.cpp).
namespace gx {
void init_fifo(u8* base, u32 size) {
    cpu().init_ring(base, size);
    gpu().init(base, size);
    g_fifo = GXFifoObj{};
    g_fifo.base = base;
    g_fifo.end = base + size;
    g_fifo.size = size;
}
} // namespace gx
