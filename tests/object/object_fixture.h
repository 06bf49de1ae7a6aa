#pragma once
// Shared pieces of the game-object tests: debug lines captured while a test runs, and an empty
// destructor queue before and after each test.

#include "platform/os/host.h"
#include "source/scene/destructorqueue.h"
#include "tests/support/text_count.h"

#include <gtest/gtest.h>

#include <string>

namespace object_test {

inline std::string& Captured() {
    static std::string text;
    return text;
}

class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        Captured().clear();
        m_logging = platform::logging();
        platform::set_logging(true);
        platform::set_report_sink([](const char* text) { Captured() += text; });
        CDestructorQueue::Init();
        CDestructorQueue::Reset();
    }
    void TearDown() override {
        CDestructorQueue::Reset();
        platform::set_report_sink(nullptr);
        platform::set_logging(m_logging);
    }
    static size_t Said(const std::string& what) { return console_test::CountOf(Captured(), what); }

private:
    bool m_logging = false;
};

} // namespace object_test
