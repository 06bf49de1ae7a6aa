#pragma once
// A level contents table installed as the level resource loader's for the life of the object (the
// one before is put back), for tests of what the scripting system reads by resource type.

#include "source/system/levelfile.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt_private.h"
#include "tools/lfc/lfc_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace scripttest {

class ContentsScope {
public:
    explicit ContentsScope(const std::vector<tools::lfc::Record>& records) {
        std::vector<uint8_t> bytes = tools::lfc::write(records);
        m_image = static_cast<u8*>(Pvx_alloc("test contents", static_cast<int>(bytes.size()), 0));
        std::memcpy(m_image, bytes.data(), bytes.size());
        m_saved = g_toilet.contents;
        LevelFileTable table;
        EXPECT_TRUE(LevelFile_Load(m_image, static_cast<u32>(bytes.size()), "test", &table));
        g_toilet.contents = table;
    }
    ~ContentsScope() {
        g_toilet.contents = m_saved;
        Pvx_free(m_image);
    }
    ContentsScope(const ContentsScope&) = delete;
    ContentsScope& operator=(const ContentsScope&) = delete;

private:
    u8* m_image = nullptr;
    LevelFileTable m_saved;
};

} // namespace scripttest
