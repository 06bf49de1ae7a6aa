#pragma once
// A card directory per test: images are written with the card tools, attached as the two slots and
// detached at the end. Also records the detach callbacks that pulled cards raise.

#include "platform/card/card.h"
#include "platform/card/card_faults.h"
#include "platform/card/card_host.h"
#include "platform/card/card_image.h"
#include "tests/devices/device_test.h"
#include "tools/card/card_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace card_test {

namespace ci = platform::card_image;

struct Detaches {
    int count = 0;
    s32 chan = -1;
    s32 result = 0;
};
inline Detaches g_detaches;

inline void on_detach(s32 chan, s32 result) {
    ++g_detaches.count;
    g_detaches.chan = chan;
    g_detaches.result = result;
}

// A pattern of bytes that differs per seed and position.
inline std::vector<u8> pattern(size_t size, u32 seed) {
    std::vector<u8> v(size);
    for (size_t i = 0; i < size; ++i)
        v[i] = static_cast<u8>((i * 131u + seed * 17u + (i >> 9)) & 0xFF);
    return v;
}

class CardTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::card_attach(m_dir.path());
        g_detaches = Detaches();
    }
    void TearDown() override { platform::card_detach(); }

    std::string path(s32 chan) const { return m_dir / (chan == CARD_SLOT_B ? "slot_b.card" : "slot_a.card"); }
    // Writes `image` as the slot's image and puts that card in the slot.
    void put(s32 chan, const std::vector<u8>& image) {
        m_dir.write(chan == CARD_SLOT_B ? "slot_b.card" : "slot_a.card", image);
        platform::card_insert(chan);
    }
    void put_variant(s32 chan, const char* name) { put(chan, tools::card::write_variant(name)); }
    std::vector<u8> image(s32 chan) const {
        std::vector<u8> bytes;
        tools::card::read_image_file(path(chan), &bytes);
        return bytes;
    }
    s32 mount(s32 chan = CARD_SLOT_A) { return CARDMount(chan, m_work, on_detach); }
    // Lets pending interrupts (detach callbacks) run.
    static void run_interrupts() { OSYieldThread(); }

    device_test::TempDir m_dir;
    alignas(32) u8 m_work[CARD_WORKAREA_SIZE];
};

} // namespace card_test
