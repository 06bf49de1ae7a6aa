#pragma once
// The shell tests' fixture: the drawing fixture of tests/gfx (the screen current, sprites and fonts
// ready, the graphics journal, debug lines captured) plus a fresh game-settings record (a power-on
// start in the shell level), fresh pads, a disc holding the shell's string table (the label "TITLE"
// and those a fixture adds)
// and two films (data/movies/plain, data/movies/clip.MAD), and `g_Shell`
// shut down and reconstructed after each test. Packages, textures and fonts are served from an
// archive the test builds (`Archive`), 32-byte aligned in console memory as the level loader holds
// the pause archive. A recording handler (`RecordingHandler`) serves the package names of
// `kHandledPackages`.

#include "source/game_logic/gamesettings.h"
#include "source/shell/packagehandler.h"
#include "source/shell/shellmanager.h"
#include "tests/gfx/gfx_fixture.h"
#include "tools/big/big_writer.h"
#include "tools/feloc/feloc_writer.h"
#include "tools/fng/fng_writer.h"

#include <memory>
#include <string>
#include <vector>

namespace shell_test {

// Everything a recording handler was asked, in order ("Init Menu.fng", "Event 1234 mask 1",
// "Sound 1234", "Tick").
class RecordingHandler : public PackageHandler {
public:
    RecordingHandler();
    ~RecordingHandler() override;
    void Init(const char* name) override;
    void HandleTick() override;
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
    void HandleSoundEvent(unsigned int message, FEObject* object) override;

    struct Message {
        u32 message;
        FEObject* object;
        unsigned long mask;
    };
    std::vector<Message> events;
    std::vector<Message> sounds;
    int ticks = 0;
    int serial = 0; // 1 for the first handler made since the test began

    // Every handler alive, oldest first, and how many were ever made.
    static std::vector<RecordingHandler*>& Live();
    static int s_made;
};

// The package names the test factory serves with a recording handler.
inline constexpr const char* kHandledPackages[] = {"Menu.fng", "Other.fng"};

// A string of the package with its label.
tools::fng::Object LabelledString(const char* name, u32 guid, const char* label, std::u16string text);
// An object of a kind with its place, size and colour (b, g, r, a) held by its "Init" script.
tools::fng::Object Placed(u32 type, const char* name, u32 guid, FEVector3 position, FEVector3 size,
                          FEColor colour);

class ShellTest : public gfx_test::GfxTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The archive the shell's loader serves from (entries 32-byte aligned).
    void Archive(const std::vector<tools::big::Entry>& entries);
    // Starts g_Shell (with a first package or none) and points its loader at the archive.
    void Start(const char* firstPackage = nullptr);
    // One shell step of 20 ticks.
    void Step(int steps = 1);
    // The active package of that file name, or null.
    FEPackage* Active(const char* name) const;

    // Further labels of the shell's string table and files a fixture puts on the disc (set before
    // `SetUp`).
    std::vector<tools::feloc::Label> m_extraShellLabels;
    std::vector<std::pair<std::string, std::vector<u8>>> m_extraDiscFiles;
    std::unique_ptr<SCoreGameSettings> m_record;
    std::unique_ptr<gfx_test::PlacedFile> m_archive;

private:
    SCoreGameSettings* m_previousData = nullptr;
};

} // namespace shell_test
