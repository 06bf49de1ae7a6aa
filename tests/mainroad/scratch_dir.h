#pragma once
// A test with a scratch folder of its own under /tmp (`m_dir`) for the program runs it makes: their
// discs, cards, frames and sound. The folder and everything in it go when the test ends.
// `Base` is the test's GoogleTest base: ::testing::Test, or ::testing::TestWithParam<T>.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace mainroad_test {

template <class Base = ::testing::Test> class ScratchDirTest : public Base {
protected:
    void SetUp() override {
        char dir[] = "/tmp/mainroad-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override {
        if (!m_dir.empty()) std::system(("rm -rf '" + m_dir + "'").c_str());
    }

    std::string m_dir;
};

} // namespace mainroad_test
