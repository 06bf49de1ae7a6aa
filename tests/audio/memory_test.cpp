// The library heap and the audio-memory allocator.

#include "audio_fixture.h"

#include <vector>

namespace {

class AudioMemory : public AudioTest {
protected:
    static constexpr int kSize = 1024;
    void SetUp() override {
        AudioTest::SetUp();
        SNDMEMI_init(m_heap, kSize);
    }
    u8* const m_heap = s_heap; // static memory: the heap header keeps 32-bit addresses
};

TEST_F(AudioMemory, FirstFitByAddressAndHighWater) {
    const auto* header = reinterpret_cast<const SNDMEMHEADER*>(m_heap);
    u8* base = m_heap + 32; // 24-byte header, data rounded up to 16
    EXPECT_EQ(header->database.get(), base);
    EXPECT_EQ(header->desc0.get(), m_heap + kSize - 8);
    EXPECT_EQ(header->datalimit, kSize - 47);
    EXPECT_EQ(SNDMEM_gethighwater(), 1); // (1024 - 1009) x 100 / 1024

    void* a = SNDMEMI_allocz(10); // 16 bytes at 0
    void* b = SNDMEMI_allocz(100); // 112 at 16
    void* c = SNDMEMI_allocz(16);  // 16 at 128
    EXPECT_EQ(a, base);
    EXPECT_EQ(b, base + 16);
    EXPECT_EQ(c, base + 128);
    EXPECT_EQ(header->count, -3);
    EXPECT_EQ(header->datalimit, kSize - 47 - 24);
    EXPECT_EQ(header->lowestfree, kSize - 47 - 24 - 144);

    SNDMEMI_free(b);
    EXPECT_EQ(header->datalimit, kSize - 47 - 16);
    EXPECT_EQ(SNDMEMI_allocz(48), base + 16); // first gap that fits
    EXPECT_EQ(SNDMEMI_allocz(64), base + 64);  // the rest of that gap
    SNDMEMI_free(m_heap + 5); // foreign addresses are ignored
    SNDMEMI_free(nullptr);
    EXPECT_EQ(header->count, -4);

    // Fill up: the data limit falls 8 per block, the high water follows the least free space.
    while (SNDMEMI_allocz(16) != nullptr) {
    }
    EXPECT_EQ(SNDMEMI_allocz(1), nullptr);
    const int lowest = header->lowestfree;
    EXPECT_LT(lowest, 16);
    EXPECT_EQ(SNDMEMI_restore(), (kSize - lowest) * 100 / kSize);
    EXPECT_EQ(SNDMEMI_allocz(16), nullptr); // forgotten
}

TEST_F(AudioMemory, BlocksAndDescriptorsNeverOverlap) {
    std::vector<u8*> blocks;
    u8* p;
    while ((p = static_cast<u8*>(SNDMEMI_allocz(24))) != nullptr)
        blocks.push_back(p);
    const auto* header = reinterpret_cast<const SNDMEMHEADER*>(m_heap);
    const u8* lowestDescriptor = header->desc0.get() - (blocks.size() - 1) * 8;
    EXPECT_LE(blocks.back() + 32, lowestDescriptor);
    // Freeing in the middle reopens exactly that space.
    SNDMEMI_free(blocks[3]);
    EXPECT_EQ(SNDMEMI_allocz(32), blocks[3]);
}

TEST_F(AudioMemory, AudioMemoryInUnitsOf32Bytes) {
    SNDARAM_init(3);
    SNDARAM_setpool(256, 32 * 10);
    EXPECT_EQ(sndaram.poolstart, 8u);
    EXPECT_EQ(sndaram.poolend, 18u);
    const unsigned a = SNDARAM_alloc(1);
    EXPECT_EQ(a, 256u);
    EXPECT_EQ(sndaram.blocks[0].length, 1u);
    const unsigned b = SNDARAM_alloc(33); // two units
    EXPECT_EQ(b, 256u + 32);
    SNDARAM_free(a);
    EXPECT_EQ(sndaram.count, 1);
    EXPECT_EQ(SNDARAM_alloc(32), 256u); // the freed unit again
    EXPECT_EQ(SNDARAM_alloc(32 * 8), 0u); // only 7 units left
    EXPECT_EQ(SNDARAM_alloc(32 * 7), 256u + 96);
    EXPECT_EQ(SNDARAM_alloc(1), 0u); // the block table is full
    EXPECT_EQ(SNDARAM_alloc(0), 0u);
    SNDARAM_free(12345 * 32); // unknown: ignored
    EXPECT_EQ(sndaram.count, 3);
    SNDARAM_restore();
    EXPECT_EQ(SNDARAM_alloc(32), 0u);

    // A pool below 32 starts at 32.
    SNDARAM_init(2);
    SNDARAM_setpool(0, 100);
    EXPECT_EQ(sndaram.poolstart, 1u);
    EXPECT_EQ(sndaram.poolend, 3u);
}

} // namespace
