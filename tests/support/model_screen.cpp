/*
 * Brings up threads, video and the screen in that order for a test, and copies bytes to an aligned
 * address within an oversized buffer.
 */
#include "tests/support/model_screen.h"

#include "lib/system/thread.h"
#include "platform/gx/gx_host.h"
#include "platform/vi/vi.h"
#include "platform/vi/vi_host.h"
#include "source/screen.h"

#include <gtest/gtest.h>

#include <cstring>

namespace shooter_test {

ModelScreen::ModelScreen() {
    THREAD_init();
    platform::vi_reset();
    platform::vi_set_tv_format(VI_NTSC);
    VIInit();
    g_beginEndNestLevel = 0;
    // Anything printed while the screen is made current is captured and dropped.
    testing::internal::CaptureStdout();
    g_screen.SetCurrent();
    testing::internal::GetCapturedStdout();
}

ModelScreen::~ModelScreen() {
    g_screen.Shutdown();
    VISetPostRetraceCallback(nullptr);
    platform::gx_shutdown();
    platform::vi_reset();
}

PlacedBytes::PlacedBytes(const std::vector<u8>& bytes, size_t alignment)
    : m_storage(bytes.size() + alignment) {
    // Rounds up to the boundary: at alignment 128, a remainder of 48 skips 80 bytes; the outer
    // modulo makes remainder 0 skip none.
    m_data = m_storage.data() +
             (alignment - reinterpret_cast<uintptr_t>(m_storage.data()) % alignment) % alignment;
    if (!bytes.empty()) std::memcpy(m_data, bytes.data(), bytes.size());
    m_size = static_cast<u32>(bytes.size());
}

} // namespace shooter_test
