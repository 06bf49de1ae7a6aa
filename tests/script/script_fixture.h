#pragma once
// Script class tests: an in-memory archive installed as the class reader's loader, reports captured,
// and the reader's database and prepared images forgotten after each test.

#include "platform/os/host.h"
#include "source/ai_script/bsfile.h"
#include "tools/script/class_samples.h"
#include "tools/script/memory_archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scripttest {

inline std::string& reports() {
    static std::string r;
    return r;
}

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        reports().clear();
        platform::set_report_sink([](const char* text) { reports() += text; });
        archive.install();
    }
    void TearDown() override {
        archive.uninstall();
        BSFileForgetImages();
        platform::set_logging(false);
        platform::set_report_sink(nullptr);
    }

    // The classes of the database, newest first.
    static std::vector<BSClass_struct*> database() {
        std::vector<BSClass_struct*> out;
        for (BSClass_struct* c = g_pcClassList; c && out.size() < 1000; c = c->m_pNext) out.push_back(c);
        return out;
    }

    BSClass_struct* get(const std::string& name, int expectedResult = BS_FILE_OK) {
        BSClass_struct* cls = nullptr;
        int result = BSFileGetClass(name.c_str(), &cls);
        EXPECT_EQ(result, expectedResult) << name << "\n" << reports();
        return cls;
    }

    tools::script::MemoryArchive archive;
};

} // namespace scripttest
