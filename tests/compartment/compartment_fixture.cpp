/*
 * Places written compartment files in aligned engine blocks, initialises compartments from them,
 * and gives each test a known logging state. Between SetUp and TearDown, report text is appended
 * to one static string that tests read through Captured. A Loaded has to outlive the compartment
 * initialised from it, because Init receives raw pointers into its blocks.
 */
#include "tests/compartment/compartment_fixture.h"

#include "lib/prism/geoprimstate.h"
#include "lib/prism/model.h"
#include "lib/prism/rendermethod.h"
#include "lib/prism/tar.h"
#include "lib/prism/viewport.h"
#include "platform/gx/gx.h"
#include "source/system/prismloader.h"
#include "source/system/pvx_alloc.h"
#include "tools/world/device_types.h"

#include <cstring>

namespace compartment_test {

std::string& Captured() {
    static std::string text;
    return text;
}

namespace {
// The archive bytes belong to the rtcBytes block, which frees them itself, so the callback handed
// to the relocation file must not.
void NothingToFree(void*) {}
} // namespace

Block::Block(const std::vector<u8>& bytes) : m_size(u32(bytes.size())) {
    // An empty file keeps a null pointer and size 0, which Loaded treats as no relocation file at
    // all.
    if (bytes.empty()) return;
    m_data =
        static_cast<u8*>(Pvx_allocalign("compartment test", int(bytes.size()), 128, PVX_FLAG_CLASSALIGN));
    if (m_data) std::memcpy(m_data, bytes.data(), bytes.size());
}

Block::~Block() {
    if (m_data) Pvx_free(m_data);
}

bool Block::Same(const std::vector<u8>& bytes) const {
    return bytes.size() == m_size && (bytes.empty() || std::memcmp(m_data, bytes.data(), bytes.size()) == 0);
}

Loaded::Loaded(const tools::compartment::Files& files) : cpt(files.cpt), cdb(files.cdb), rtcBytes(files.rtc) {
    if (rtcBytes.data()) {
        rtc.SetArchiveBuffer(reinterpret_cast<char*>(rtcBytes.data()), NothingToFree, rtcBytes.size());
        rtc.Dearchive();
    }
}

bool Loaded::InitInto(CCompartment& compartment, int index) {
    return compartment.Init(index, reinterpret_cast<char*>(cpt.data()), Image(), cpt.size(), Database(),
                            cdb.size(), rtcBytes.data() ? &rtc : nullptr);
}

void CompartmentTest::SetUp() {
    tools::world::RegisterLikeTheDevice();
    Captured().clear();
    m_logging = platform::logging();
    platform::set_logging(true);
    platform::set_report_sink([](const char* text) { Captured() += text; });
    Prism::gPrintVerboseness = -1;
}

void CompartmentTest::TearDown() {
    Norv::PrismLoader::Shutdown();
    Prism::gPrintVerboseness = 2;
    platform::set_report_sink(nullptr);
    platform::set_logging(m_logging);
}

} // namespace compartment_test
