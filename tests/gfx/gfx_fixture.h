#pragma once
// Shared set-up of the 2-D drawing tests: the program's screen made current (device, render
// context, a frame begun), the sprite and font classes ready, the graphics processor's journal
// attached, debug messages captured; optionally a disc in a temporary directory with the file
// system over it. Shape and font files from the writers are placed 32-byte aligned in console
// memory, as a loaded file is.

#include "platform/gx/gx_host.h"
#include "platform/types.h"
#include "tests/support/model_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace gfx_test {

// Bytes of a file in console memory, aligned as a loaded file is.
using PlacedFile = shooter_test::PlacedBytes;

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
    std::unique_ptr<shooter_test::ModelScreen> m_screen;
    bool m_logging = false;
    bool m_discMounted = false;
    std::filesystem::path m_discDir;
};

} // namespace gfx_test
