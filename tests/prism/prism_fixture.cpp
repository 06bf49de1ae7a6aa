/*
 * Wraps the library's allocation hooks in a ledger and builds the device, context and journal that
 * the graphics tests run on. A LedgerScope saves the current hooks and installs its own, which
 * record each block and pass the work on to the saved ones. DeviceTest puts that scope around the
 * whole life of the device, so TearDown can demand that nothing is left. The hooks and the ledger
 * pointer are process-wide, so scopes must not be nested.
 */
#include "tests/prism/prism_fixture.h"

#include "lib/prism/message.h"
#include "lib/prism/viewport.h"
#include "platform/vi/vi_host.h"

#include <sstream>

namespace prism_test {

namespace {

// The hooks are plain functions without a context argument, so they reach the ledger through this
// pointer; it is null outside a LedgerScope.
Ledger* g_ledger = nullptr;
// The library's allocator when the ledger was installed (the game's, when a test installed it): the
// ledger allocates through it and gives it back on removal.
PrismInternal::MallocHook g_outerMalloc = nullptr;
PrismInternal::FreeHook g_outerFree = nullptr;

void* LedgerMalloc(unsigned size, const char* label) {
    Ledger& l = *g_ledger;
    const std::string name = label ? label : "";
    // Refusal by label comes before the countdown, so it does not use up refuseAfter. An empty
    // `refuse` means off, so blocks without a label are not caught by it.
    if (l.refuse == "*" || (!l.refuse.empty() && l.refuse == name)) return nullptr;
    if (l.refuseAfter == 0) return nullptr;
    // With refuseAfter = 2 two allocations pass, counting 2, 1, 0; the third and later ones fail
    // until the test resets it.
    if (l.refuseAfter > 0) --l.refuseAfter;
    void* p = g_outerMalloc(size, label);
    if (!p) return nullptr;
    ++l.allocations;
    l.live[p] = size;
    l.labels[p] = name;
    // The allocator may hand out an address again; left in `freed`, it would no longer describe a
    // block that was given back.
    l.freed.erase(p);
    return p;
}

// Failures are noted, not reported here: a report allocates, and this runs inside the allocator.
void LedgerFree(void* p, unsigned size) {
    Ledger& l = *g_ledger;
    auto it = l.live.find(p);
    if (it == l.live.end()) {
        if (l.freed.count(p)) {
            ++l.badFrees;
            std::ostringstream what;
            what << "second free of " << p << " with size " << size << "\n";
            l.problems += what.str();
            return; // given back already: the default allocator must not see it twice
        }
        ++l.foreignFrees;
        g_outerFree(p, size);
        return;
    }
    // A wrong size is noted, but the block is still released and forgotten, so it does not show up
    // as a leak as well.
    if (it->second != size) {
        ++l.badFrees;
        std::ostringstream what;
        what << "free of " << p << " with size " << size << " (allocated with " << it->second << ")\n";
        l.problems += what.str();
    }
    l.live.erase(it);
    l.labels.erase(p);
    l.freed.insert(p);
    g_outerFree(p, size);
}

} // namespace

unsigned Ledger::Bytes(const std::string& label) const {
    unsigned total = 0;
    // `labels` and `live` gain and lose the same keys together, which `at` depends on: it throws
    // for a missing one.
    for (const auto& [p, name] : labels)
        if (name == label) total += live.at(p);
    return total;
}

int Ledger::Count(const std::string& label) const {
    int n = 0;
    for (const auto& [p, name] : labels)
        n += name == label;
    return n;
}

LedgerScope::LedgerScope() : ledger(*new Ledger) {
    g_ledger = &ledger;
    // The hooks must be saved before the overrides go in, or the ledger would forward to itself.
    g_outerMalloc = PrismInternal::PrismMalloc;
    g_outerFree = PrismInternal::PrismFree;
    Prism::Device::SetNewOverride(LedgerMalloc);
    Prism::Device::SetDeleteOverride(LedgerFree);
}

LedgerScope::~LedgerScope() {
    // The hooks go back before the ledger is deleted, so a later free cannot reach a dead ledger.
    PrismInternal::PrismMalloc = g_outerMalloc;
    PrismInternal::PrismFree = g_outerFree;
    g_ledger = nullptr;
    delete &ledger;
}

StdoutCapture::StdoutCapture() {
    testing::internal::CaptureStdout();
}

StdoutCapture::~StdoutCapture() {
    // A capture that was never taken is ended and its text dropped; gtest allows one capture of
    // stdout at a time.
    if (m_active) testing::internal::GetCapturedStdout();
}

std::string StdoutCapture::Take() {
    if (!m_active) return std::string();
    m_active = false;
    return testing::internal::GetCapturedStdout();
}

void DeviceTest::StartVideo(u32 tvFormat) {
    // The journal is detached first, so that shutdown and reset write nothing into it while it is
    // replaced.
    platform::gx_set_journal(nullptr);
    platform::gx_shutdown();
    platform::vi_reset();
    platform::vi_set_tv_format(tvFormat);
    VIInit();
    journal = GxJournal{};
    platform::gx_set_journal(&journal);
}

void DeviceTest::MakeContext(float width, float height) {
    device = new Prism::Device;
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->Init(), 1);
    context = device->NewRenderContext();
    ASSERT_NE(context, nullptr);
    context->SetSize(width, height);
}

void DeviceTest::SetUp() {
    // Installed before the device exists, so that the device's own blocks are recorded too.
    ledgerScope = std::make_unique<LedgerScope>();
    ledger = &ledgerScope->ledger;
    PrismInternal::gRenderMode = nullptr;
    PrismInternal::gOverScanYAdjust = 0;
    StartVideo(VI_NTSC);
    MakeContext(640.0f, 448.0f);
    context->SetVolatileBufferSize(0x8000);
    {
        StdoutCapture quiet;
        context->SetupFrameBuffers();
    }
    void* xfb = nullptr;
    GXRenderModeObj* mode = nullptr;
    context->GetXFBInformation(xfb, mode);
    journal.name_region(xfb, context->mXFBSize, "xfb");
    // Throws away what the set-up wrote, so a test starts with an empty journal.
    Take();
}

void DeviceTest::DeleteDevice() {
    if (device) {
        StdoutCapture quiet;
        delete device;
    }
    // Cleared so that a test may delete the device itself and TearDown can call this again.
    device = nullptr;
    context = nullptr;
}

void DeviceTest::TearDown() {
    DeleteDevice();
    EXPECT_TRUE(ledger->live.empty()) << ledger->live.size() << " blocks of the library were not freed";
    EXPECT_EQ(ledger->badFrees, 0) << ledger->problems;
    platform::gx_set_journal(nullptr);
    platform::gx_shutdown();
    VISetPostRetraceCallback(nullptr);
    platform::vi_reset();
    platform::vi_set_tv_format(VI_NTSC);
    PrismInternal::gRenderMode = nullptr;
    PrismInternal::gVolatileBufferSize = 0x10000;
    PrismInternal::gDoScreenClear = 1;
    // Last, because the checks above read the ledger and the device's frees go through it.
    ledgerScope.reset();
}

std::string DeviceTest::Take(u32 kinds) {
    // Pending commands must reach the journal before its text is read.
    GXFlush();
    std::istringstream in(journal.text(kinds));
    journal.clear();
    std::string out, line;
    while (std::getline(in, line))
        if (line.rfind("frame ", 0) != 0) out += line + "\n";
    return out;
}

void DeviceTest::NextRetrace() {
    VIWaitForRetrace();
}

} // namespace prism_test
