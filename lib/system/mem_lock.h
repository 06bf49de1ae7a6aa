#pragma once
// The lock of the heap classes and the small-block pools: a spin lock that yields the host CPU when
// it has to wait. It takes no operating-system call, so it works on console threads, on host threads
// and before the operating system is booted. Critical sections under it are short and never block;
// a holder never waits for anything, so a waiter only spins for as long as the holder computes.
// Not recursive. Constant-initialised: usable from static constructors.

#include <atomic>
#include <thread>

class MemLock {
public:
    constexpr MemLock() = default;
    MemLock(const MemLock&) = delete;
    MemLock& operator=(const MemLock&) = delete;

    void lock() {
        if (!m_held.exchange(true, std::memory_order_acquire)) return;
        wait();
    }
    void unlock() { m_held.store(false, std::memory_order_release); }

private:
    void wait() {
        unsigned spins = 0;
        do {
            while (m_held.load(std::memory_order_relaxed)) {
                if (spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
                    __builtin_ia32_pause();
#endif
                    ++spins;
                } else {
                    std::this_thread::yield();
                }
            }
        } while (m_held.exchange(true, std::memory_order_acquire));
    }

    std::atomic<bool> m_held{false};
};

// Holds a MemLock for a scope.
class MemLockGuard {
public:
    explicit MemLockGuard(MemLock& lock) : m_lock(lock) { m_lock.lock(); }
    ~MemLockGuard() { m_lock.unlock(); }
    MemLockGuard(const MemLockGuard&) = delete;
    MemLockGuard& operator=(const MemLockGuard&) = delete;

private:
    MemLock& m_lock;
};
