#pragma once
// Shared pieces of the weapon tests: debug lines captured while a test runs, an empty destructor
// queue and scene before and after each test, and a weapon parameter file parsed for one loader.

#include "platform/os/host.h"
#include "source/game_logic/gameloop.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scene.h"
#include "source/weapons/weaponparams.h"
#include "tests/support/text_count.h"
#include "tools/weapons/weapon_params_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace weapons_test {

inline std::string& Captured() {
    static std::string text;
    return text;
}

class WeaponsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Captured().clear();
        m_logging = platform::logging();
        platform::set_logging(true);
        platform::set_report_sink([](const char* text) { Captured() += text; });
        CDestructorQueue::Init();
        CDestructorQueue::Reset();
        g_scene.Reset();
    }
    void TearDown() override {
        g_scene.Reset();
        CDestructorQueue::Reset();
        platform::set_report_sink(nullptr);
        platform::set_logging(m_logging);
    }
    static size_t Said(const std::string& what) { return console_test::CountOf(Captured(), what); }

private:
    bool m_logging = false;
};

// Parses the bytes for one loader; the fault text lands in `fault`.
inline bool Parse(const std::vector<u8>& bytes, EWeaponParamsReader reader, SWeaponParamsFile& out,
                  std::string* fault = nullptr) {
    char text[256] = {};
    const bool ok = WeaponParams_Parse(bytes.data(), static_cast<int>(bytes.size()), "test.wpn", reader, out, text,
                                       sizeof text);
    if (fault) *fault = text;
    return ok;
}

} // namespace weapons_test
