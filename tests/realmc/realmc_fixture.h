#pragma once
// The card library over card images in a temporary card directory: a driver with the C library's
// memory, the game's profile description, and helpers that write files through the driver.

#include "lib/realmc/gcdriver.h"
#include "lib/realmc/memvectors.h"
#include "source/game_logic/profile.h"
#include "tests/cards/card_fixture.h"
#include "tools/card/card_check.h"

#include <memory>

namespace realmc_test {

using namespace Realmc;

constexpr CardID kSlotA{0, FILE_CLASS_ORDINARY};
constexpr CardID kSlotB{1, FILE_CLASS_ORDINARY};

class DriverTest : public card_test::CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        GCDriver::mMounted = false;
        GCDriver::mIsCardPresent = false;
        m_config = tools::card::host_card_config();
        SetMemVectors(m_config.alloc, m_config.free);
        SetSizeMemVectors(DefaultSizeAlloc, DefaultSizeFree);
        m_driver = std::make_unique<GCDriver>(&m_config);
    }
    void TearDown() override {
        m_driver.reset();
        platform::card_clear_faults();
        CardTest::TearDown();
    }

    // The profile payload of a profile named `name`.
    static std::vector<u8> payload_of(const char* name) {
        auto profile = std::make_unique<SPlayerProfile>();
        tools::card::make_profile(name, profile.get());
        std::vector<u8> payload(PROFILE_PAYLOAD_BYTES);
        ProfileToCardPayload(*profile, payload.data());
        return payload;
    }

    // Creates a file through the driver, writes `payload` and closes it; the close's result.
    s32 save(const CardID& card, const FileInfo& info, const std::vector<u8>& payload) {
        OpenFileDescriptor* h = nullptr;
        s32 r = m_driver->OpenFile(card, &info, OPEN_CREATE, &h);
        if (r != DRV_READY) return r;
        int done = -1;
        r = m_driver->WriteFile(h, payload.data(), int(payload.size()), &done);
        EXPECT_EQ(r, DRV_READY);
        EXPECT_EQ(done, int(payload.size()));
        return m_driver->CloseFile(h);
    }

    // The bytes of the file `name` in the slot's image (whole sectors).
    std::vector<u8> file_bytes(s32 chan, const char* name) {
        std::vector<u8> bytes;
        std::string why;
        EXPECT_TRUE(tools::card::extract_file(image(chan), name, &bytes, &why)) << why;
        return bytes;
    }

    ConfigSettings m_config{};
    std::unique_ptr<GCDriver> m_driver;
};

} // namespace realmc_test
