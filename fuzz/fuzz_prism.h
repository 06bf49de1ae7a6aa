#pragma once
// Shared set-up of the graphics-library fuzz targets: the console booted on the virtual clock, a
// command FIFO for the texture calls (no journal, the null back end), the library's messages off,
// and a buffer in console memory where an input is placed 32-byte aligned with everything around
// it poisoned, so that any read outside the input is caught.

#include "lib/prism/message.h"
#include "platform/gx/gx.h"
#include "platform/os/host.h"
#include "tools/world/device_types.h"

#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace fuzz {

inline void start_prism() {
    static const bool started = [] {
        platform::OsConfig config;
        config.clock = platform::ClockMode::Virtual;
        platform::os_boot(config);
        alignas(32) static u8 fifo[256 * 1024];
        GXInit(fifo, sizeof fifo);
        Prism::gPrintVerboseness = -1;
        return true;
    }();
    (void)started;
}

// start_prism, then the graphics device's model types, render methods and matrices registered as the
// device registers them, once: for targets that link model objects.
inline void start_prism_with_device_types() {
    static const bool started = [] {
        start_prism();
        tools::world::RegisterDeviceTypes();
        return true;
    }();
    (void)started;
}

// The input at the end of a static buffer (below 4 GiB, as console memory is), the rest poisoned
// while it lives.
template <size_t Capacity> class PlacedInput {
public:
    PlacedInput(const u8* data, size_t size) {
        static_assert(Capacity % 32 == 0);
        m_size = size <= Capacity ? size : 0;
        m_at = (Capacity - m_size) & ~size_t(31);
        if (m_size) std::memcpy(s_buffer + m_at, data, m_size);
        ASAN_POISON_MEMORY_REGION(s_buffer, m_at);
        ASAN_POISON_MEMORY_REGION(s_buffer + m_at + m_size, Capacity - m_at - m_size);
    }
    ~PlacedInput() { ASAN_UNPOISON_MEMORY_REGION(s_buffer, Capacity); }
    PlacedInput(const PlacedInput&) = delete;
    PlacedInput& operator=(const PlacedInput&) = delete;

    u8* data() const { return s_buffer + m_at; }
    size_t size() const { return m_size; }

private:
    alignas(32) static inline u8 s_buffer[Capacity];
    size_t m_at = 0;
    size_t m_size = 0;
};

} // namespace fuzz
