#pragma once
// Shared set-up of the compartment tests: the constructor types, render methods and matrices the
// graphics device registers (so that model objects link as in the game), debug lines captured, and
// written compartment files placed in engine blocks the way the world object reads them.

#include "lib/prism/dynamicloader.h"
#include "lib/prism/message.h"
#include "platform/os/host.h"
#include "source/compartment/compartment.h"
#include "source/system/rtcfile.h"
#include "tools/compartment/sample_compartments.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace compartment_test {

std::string& Captured();

// Bytes in a block of engine memory of exactly their size (128-aligned), freed with the object.
class Block {
public:
    explicit Block(const std::vector<u8>& bytes);
    ~Block();
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    u8* data() const { return m_data; }
    u32 size() const { return m_size; }
    bool Same(const std::vector<u8>& bytes) const;

private:
    u8* m_data = nullptr;
    u32 m_size = 0;
};

// A compartment's three files in blocks, the relocation file adopted and dearchived.
struct Loaded {
    explicit Loaded(const tools::compartment::Files& files);
    Block cpt, cdb, rtcBytes;
    CRtcFile rtc;
    CPTHeader* Image() const { return reinterpret_cast<CPTHeader*>(cpt.data()); }
    CDB* Database() const { return reinterpret_cast<CDB*>(cdb.data()); }
    // Init of `compartment` with all three files.
    bool InitInto(CCompartment& compartment, int index = 0);
};

class CompartmentTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    bool m_logging = false;
};

} // namespace compartment_test
