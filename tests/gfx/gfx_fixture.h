#pragma once
// Shared set-up of the 2-D drawing tests: the program's screen made current (device, render
// context, a frame begun), the sprite and font classes ready, the graphics processor's journal
// attached, debug messages captured; optionally a disc in a temporary directory with the file
// system over it. Shape and font files from the writers are placed 32-byte aligned in console
// memory, as a loaded file is.

#include "platform/gx/gx_host.h"
#include "platform/types.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace gfx_test {

// Bytes of a file in console memory, 32-byte aligned, for as long as the object lives.
class PlacedFile {
public:
    explicit PlacedFile(const std::vector<u8>& bytes);
    u8* data() { return m_data; }
    unsigned size() const { return m_size; }

private:
    std::vector<u8> m_storage;
    u8* m_data = nullptr;
    unsigned m_size = 0;
};

// One draw as the processor received it.
struct SentDraw {
    u32 primitive = 0; // the command's primitive bits (GX_TRIANGLESTRIP ...)
    std::vector<DecodedVertex> vertices;
};

class GfxTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The draws of at least one vertex since the last call (the journal is emptied).
    std::vector<SentDraw> Draws();
    // Debug lines since the last call that contain `fragment`.
    int ReportLines(const std::string& fragment);
    std::string& Reports();

    // A disc in a temporary directory holding `files` (disc-relative name, bytes), mounted with the
    // file system started over it.
    void MountDisc(const std::vector<std::pair<std::string, std::vector<u8>>>& files);

    GxJournal journal;

private:
    bool m_logging = false;
    bool m_discMounted = false;
    std::filesystem::path m_discDir;
};

} // namespace gfx_test
