#pragma once
// Shared pieces of the animation library's tests: a started library with captured messages, test
// kinds installed in the kinds table, and banks placed in memory from the bank writer.
//
// Test kinds (maps written by `WriteTestChannel` / `WriteTestContainer`):
//   channel    head; u32 0 at 4 (where kinds 15, 22 and 23 hold their attributes); u32 n at 8;
//              n u8 bone numbers from 12. It animates those bones, writes the time into each
//              one's translation x and records every evaluation (`gCounts.evaluated`). Its check
//              refuses bones past a pose.
//   container  head; u32 0 at 4; u32 address of a child map at 8 (or 0). Its check checks the
//              child; its preparation prepares it.

#include "lib/prismanim/animbank.h"
#include "lib/prismanim/animkinds.h"
#include "lib/prismanim/memorypool.h"
#include "tools/anim/bank_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace anim_test {

using namespace PrismAnim;

// Counts of what the test kinds were asked.
struct KindCounts {
    int constructed = 0;
    int destroyed = 0;
    std::vector<const AnimMemoryMap*> prepared; // in preparation order
    struct Evaluation {
        const FnAnim* anim;
        float t;
        bool operator==(const Evaluation&) const = default;
    };
    std::vector<Evaluation> evaluated; // every EvalSQT of a test channel, in order
};
extern KindCounts gCounts;

class TestChannel : public FnAnimMemoryMap {
public:
    explicit TestChannel(AnimTypeId::Type kind) : FnAnimMemoryMap(kind) { ++gCounts.constructed; }
    ~TestChannel() override { ++gCounts.destroyed; }

    bool EvalSQT(float t, float* sqt, const BoneMask* mask) override;
    bool GetAnimatedBones(BoneMask* mask, int& count, int& lowest, int& highest) override {
        return CollectAnimatedBones(mask, count, lowest, highest);
    }
    bool GetAnimatedBonesAux(BoneMask* mask, int& count, int& lowest, int& highest) override;
};

// The operations of the test channel and container for `kind`.
const KindOps* TestChannelOps(int kind);
const KindOps* TestContainerOps(int kind);

// Installs operations for a kind for the life of the object.
class KindSwap {
public:
    KindSwap(int kind, const KindOps* ops) : m_kind(kind), m_old(gKindOps[kind]) { gKindOps[kind] = ops; }
    ~KindSwap() { gKindOps[m_kind] = m_old; }
    KindSwap(const KindSwap&) = delete;
    KindSwap& operator=(const KindSwap&) = delete;

private:
    int m_kind;
    const KindOps* m_old;
};

size_t WriteTestChannel(tools::anim::BankWriter& w, u16 kind, const std::vector<u8>& bones);
// The child address is patched in later with `image().patch_pointer(at + 8, child)`.
size_t WriteTestContainer(tools::anim::BankWriter& w, u16 kind);

// A bank image placed in memory and constructed; destroyed with the object.
class LoadedBank {
public:
    explicit LoadedBank(const tools::anim::Image& image, const char* name = "test");
    ~LoadedBank();
    AnimBank* bank() const { return m_bank; }
    AnimBank* operator->() const { return m_bank; }
    tools::anim::PlacedImage& image() { return *m_image; }

private:
    std::unique_ptr<tools::anim::PlacedImage> m_image;
    AnimBank* m_bank;
};

// The blocks the animation library holds from the graphics library's allocation hooks during a
// test (labels starting "PrismAnim").
struct HookLedger {
    std::map<void*, u32> live; // block -> size allocated
    std::string refuse;        // allocations under this label fail
};
extern HookLedger gLedger;

// The library started with a pool of `kPool` bytes and its messages captured. After the library
// is shut down every block it took must have come back with its size.
class AnimTest : public ::testing::Test {
protected:
    static constexpr unsigned kPool = 64 * 1024;
    void SetUp() override;
    void TearDown() override;

    // Everything printed since the start of the test (or the last Take).
    static std::string& Printed();
    std::string TakePrinted();
};

} // namespace anim_test
