#pragma once
// Helpers for tests that run on the console's main thread (see console_test_main.cpp).
//
// TestThread runs a callable on a new console thread of a given priority; the thread is created
// suspended and starts on start() (or at once when constructed with Start::Now), and join() waits
// for it. sleep_ticks() blocks the calling console thread for a span of console time: on the
// virtual clock it returns at once in real time, with OSGetTime advanced by exactly that span.

#include "platform/os/os.h"

#include <functional>
#include <utility>

namespace console_test {

class TestThread {
public:
    enum class Start { Now, Later };

    TestThread(OSPriority priority, std::function<void()> body, Start start = Start::Now)
        : m_body(std::move(body)) {
        m_created = OSCreateThread(&m_thread, &TestThread::entry, this, m_stack + sizeof m_stack,
                                   sizeof m_stack, priority, 0) != FALSE;
        if (m_created && start == Start::Now) OSResumeThread(&m_thread);
    }
    ~TestThread() {
        if (m_created && !m_joined) {
            if (!OSIsThreadTerminated(&m_thread)) OSCancelThread(&m_thread);
            OSJoinThread(&m_thread, nullptr);
        }
    }
    TestThread(const TestThread&) = delete;
    TestThread& operator=(const TestThread&) = delete;

    void start() { OSResumeThread(&m_thread); }
    bool join() {
        m_joined = true;
        return OSJoinThread(&m_thread, nullptr) != FALSE;
    }
    bool created() const { return m_created; }
    OSThread* os() { return &m_thread; }

private:
    static void* entry(void* self) {
        static_cast<TestThread*>(self)->m_body();
        return nullptr;
    }

    OSThread m_thread{};
    std::function<void()> m_body;
    bool m_created = false;
    bool m_joined = false;
    alignas(32) u8 m_stack[1024]; // the console-visible stack record; the host runs on its own
};

// Blocks the calling console thread for `ticks` of console time (an alarm and a thread queue).
inline void sleep_ticks(OSTime ticks) {
    struct Sleep {
        OSAlarm alarm;
        OSThreadQueue queue;
        bool done;
    } s{};
    OSInitThreadQueue(&s.queue);
    OSCreateAlarm(&s.alarm);
    s.alarm.userData = &s;
    BOOL enabled = OSDisableInterrupts();
    OSSetAlarm(&s.alarm, ticks, [](OSAlarm* a, OSContext*) {
        auto* sleep = static_cast<Sleep*>(a->userData);
        sleep->done = true;
        OSWakeupThread(&sleep->queue);
    });
    while (!s.done)
        OSSleepThread(&s.queue);
    OSRestoreInterrupts(enabled);
}

} // namespace console_test
