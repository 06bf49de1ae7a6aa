#pragma once
// The ring between the audio frames and a sound device that pulls samples on its own thread: a
// jitter buffer of stereo s16 sample frames. Pushing into a full ring drops the oldest samples (an
// overrun); a pull that finds too few plays silence for the rest (an underrun) and waits until the
// ring holds `prefill` samples again before it plays, so one late frame does not stutter on. Before
// the first push nothing is counted. One lock; no allocation after construction.

#include "platform/types.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform {

class AudioRing {
public:
    // `capacity` and `prefill` in stereo sample frames.
    AudioRing(u32 capacity, u32 prefill)
        : m_samples(size_t(capacity) * 2), m_capacity(capacity), m_prefill(std::min(prefill, capacity)) {}

    // Before the device plays: new sizes, the ring emptied.
    void resize(u32 capacity, u32 prefill) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_samples.assign(size_t(capacity) * 2, 0);
        m_capacity = capacity;
        m_prefill = std::min(prefill, capacity);
        m_head = m_count = 0;
    }

    void push(const s16* stereo, u32 frames) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fed = true;
        frames = std::min(frames, m_capacity);
        if (m_count + frames > m_capacity) {
            u32 drop = m_count + frames - m_capacity;
            m_head = (m_head + drop) % m_capacity;
            m_count -= drop;
            m_overruns.fetch_add(1, std::memory_order_relaxed);
        }
        u32 tail = (m_head + m_count) % m_capacity;
        for (u32 i = 0; i < frames; ++i) {
            u32 at = (tail + i) % m_capacity;
            m_samples[2 * size_t(at)] = stereo[2 * i];
            m_samples[2 * size_t(at) + 1] = stereo[2 * i + 1];
        }
        m_count += frames;
    }

    // Fills `frames` stereo sample frames; silence where the ring has nothing to give.
    void pull(s16* stereo, u32 frames) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_playing && m_count >= m_prefill && m_fed) m_playing = true;
        u32 given = 0;
        if (m_playing) {
            given = std::min(frames, m_count);
            for (u32 i = 0; i < given; ++i) {
                u32 at = (m_head + i) % m_capacity;
                stereo[2 * i] = m_samples[2 * size_t(at)];
                stereo[2 * i + 1] = m_samples[2 * size_t(at) + 1];
            }
            m_head = (m_head + given) % m_capacity;
            m_count -= given;
            if (given < frames) {
                m_underruns.fetch_add(1, std::memory_order_relaxed);
                m_playing = false;
            }
        }
        memset(stereo + 2 * size_t(given), 0, (frames - given) * 2 * sizeof(s16));
    }

    u64 underruns() const { return m_underruns.load(std::memory_order_relaxed); }
    u64 overruns() const { return m_overruns.load(std::memory_order_relaxed); }
    u32 level() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }

private:
    std::mutex m_mutex;
    std::vector<s16> m_samples;
    u32 m_capacity;
    u32 m_prefill;
    u32 m_head = 0;
    u32 m_count = 0;
    bool m_fed = false;
    bool m_playing = false;
    std::atomic<u64> m_underruns{0};
    std::atomic<u64> m_overruns{0};
};

} // namespace platform
