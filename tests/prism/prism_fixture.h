#pragma once
// Shared set-up of the graphics-library tests: the library's allocation hooks wrapped by a ledger
// that checks every free against its allocation (and can refuse allocations on demand), stdout
// capture of the library's messages, and a fixture with a device and one render context whose
// frame buffers are set up, on the virtual clock, with the graphics processor's journal attached.

#include "lib/prism/device.h"
#include "lib/prism/rendercontext.h"
#include "platform/gx/gx_host.h"
#include "tests/support/text_count.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace prism_test {

using console_test::CountOf;

// Every allocation and free of the library while installed.
struct Ledger {
    std::map<void*, unsigned> live;      // pointer -> size allocated
    std::map<void*, std::string> labels; // pointer -> label
    int allocations = 0;
    int badFrees = 0;       // a free with another size, or a second free of a block the ledger made
    // Frees of blocks the ledger did not make: the library's process-wide symbol pools keep blocks
    // made before the ledger was installed (by an earlier test's device or loader). They go to the
    // default allocator, which made them.
    int foreignFrees = 0;
    std::set<void*> freed;  // blocks the ledger made and saw freed, until handed out again
    std::string problems;   // what the bad frees were (reported by the test, not inside the allocator)
    std::string refuse;     // allocations with this label fail ("*": all)
    int refuseAfter = -1;   // when >= 0: allocations beyond this many more fail
    unsigned Bytes(const std::string& label) const; // live bytes under a label
    int Count(const std::string& label) const;      // live blocks under a label
};

// Installs the ledger's hooks for the life of the object; restores the defaults after.
class LedgerScope {
public:
    LedgerScope();
    ~LedgerScope();
    Ledger& ledger;
};

// The library's standard output from construction to `Take` (or the end of the object). Keep it
// short: the test's own failure messages go to the standard output too.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    std::string Take(); // stops capturing

private:
    bool m_active = true;
};

// A device and a render context with the console's TV format, configured as the screen does,
// frame buffers set up, journal attached.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Video and graphics processor started over for a TV format (no device yet).
    void StartVideo(u32 tvFormat);
    // A device, and a context of that size with the mode of the TV format (not yet set up).
    void MakeContext(float width, float height);
    // Flushes and returns the journal's text of the given kinds (frame lines dropped); clears it.
    std::string Take(u32 kinds = GXJ_ALL);
    // Console ticks until the next retrace has happened.
    void NextRetrace();
    void DeleteDevice();

    std::unique_ptr<LedgerScope> ledgerScope;
    Ledger* ledger = nullptr;
    GxJournal journal;
    Prism::Device* device = nullptr;
    Prism::RenderContext* context = nullptr;
};

} // namespace prism_test
