// Fuzz target: a front-end screen from disc as the shell shows it. The input is the shell's archive
// (a BIG image holding the package "shell.fng", its textures and fonts) and a string table: "LOC:"
// and a little-endian length n split it into the `.loc` text (the n bytes that follow) and the
// archive (the rest); otherwise the whole input is the archive and there is no table. A shell
// manager loads the table, pushes the package (its resources through the shell loader, its strings
// localised), drives it for a few steps with pad masks taken from the input, draws it into the null
// back end, resets and shuts down. The archive sits in console memory with everything around it
// poisoned, so nothing may be read outside it.

#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "lib/prism/font.h"
#include "platform/bytes.h"
#include "source/FEEngine/felocalizer.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/font.h"
#include "source/gfx/sprite.h"
#include "source/screen.h"
#include "source/shell/shellloader.h"
#include "source/shell/shellmanager.h"
#include "tools/big/big_writer.h"
#include "tools/fng/fng_writer.h"
#include "tools/shape/shape_writer.h"

#include <cstring>
#include <memory>
#include <vector>

namespace fuzz_shell_screen {

constexpr size_t kCapacity = 1u << 18;

// The pads read what the input says instead of the controllers.
class PadShell final : public ShellManager {
public:
    u32 GetJoyPadMask(unsigned char pad) override { return pad < 4 ? masks[pad] : 0; }
    u32 masks[4] = {};
};

void start() {
    static const bool started = [] {
        fuzz::start_prism();
        CSprite::InitClass(nullptr);
        CFont::InitClass(nullptr);
        return true;
    }();
    (void)started;
}

// The settings of a power-on start: the shell level, English.
SCoreGameSettings& settings() {
    static SCoreGameSettings* record = [] {
        auto* r = new SCoreGameSettings;
        std::memset(static_cast<void*>(r), 0, sizeof *r);
        return r;
    }();
    return *record;
}

std::vector<u8> with_table(const std::vector<u8>& table, const std::vector<u8>& archive) {
    std::vector<u8> out = {'L', 'O', 'C', ':', 0, 0, 0, 0};
    store_le_u32(out.data() + 4, static_cast<u32>(table.size()));
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), archive.begin(), archive.end());
    return out;
}

std::vector<u8> archive_of(std::vector<tools::big::Entry> entries) {
    tools::big::Options options;
    options.align = 32;
    return tools::big::write(entries, options);
}

} // namespace fuzz_shell_screen

SHOOTER_FUZZ_TARGET(shell_screen, data, size) {
    if (size > kCapacity) return;
    start();
    const u8* archive = data;
    size_t archiveSize = size;
    std::vector<u8> table;
    if (size >= 8 && std::memcmp(data, "LOC:", 4) == 0) {
        const size_t n = load_le_u32(data + 4);
        if (n <= size - 8) {
            table.assign(data + 8, data + 8 + n);
            archive = data + 8 + n;
            archiveSize = size - 8 - n;
        }
    }
    fuzz::PlacedInput<kCapacity> placed(archive, archiveSize);

    SCoreGameSettings& record = settings();
    record.TotalReset();
    SCoreGameSettings* previous = g_GameSettings.Data();
    g_GameSettings.SetData(&record);
    {
        auto shell = std::make_unique<PadShell>();
        shell->Startup(nullptr);
        shell->m_pLoader->SetBigFile(placed.data(), static_cast<u32>(placed.size()));
        if (!table.empty())
            shell->m_pLocalizer->ReadLocaleData(table.data(), static_cast<unsigned long>(table.size()));
        shell->SetNumberJoyPads(2);
        shell->Push("shell.fng");
        const auto byte = [&](size_t i) -> u32 { return size ? data[(i * 7 + 3) % size] : 0; };
        for (size_t step = 0; step < 12; ++step) {
            shell->masks[0] = (byte(2 * step) | byte(2 * step + 1) << 8) & 0x47F;
            shell->masks[1] = byte(step + 5) & 0x7F;
            CScreen::m_sVideoMode = static_cast<int>(step & 1);
            shell->Process(step % 4 == 3 ? 45 : 20);
            shell->Draw();
            shell->PerformPostDrawUpdates();
        }
        CScreen::m_sVideoMode = 0;
        shell->Reset("shell.fng");
        shell->Process(20);
        shell->Draw();
        shell->Shutdown();
    }
    g_GameSettings.SetData(previous);
    GXFlush();
}

SHOOTER_FUZZ_SEEDS(shell_screen, seeds) {
    namespace fng = tools::fng;
    const std::vector<u8> font(FONTstandfile, FONTstandfile + FONT_STANDSIZE);
    const std::vector<u8> title = archive_of({{"shell.fng", fng::shell_package()},
                                              {"ShellStart.fng", fng::shell_start_package()},
                                              {fng::kShellEmblemTexture, tools::shape::emblem_file(16)},
                                              {fng::kShellFont, font}});
    seeds.add("title", with_table(fng::shell_strings(true), title));
    seeds.add("title_without_table", title);
    seeds.add("title_pause_table", with_table(fng::shell_strings(false), title));
    // The title with its texture and font swapped: an image over a font, strings over a texture.
    seeds.add("swapped_art", archive_of({{"shell.fng", fng::shell_package()},
                                         {fng::kShellEmblemTexture, font},
                                         {fng::kShellFont, tools::shape::emblem_file(16)}}));
    seeds.add("package_alone", archive_of({{"shell.fng", fng::shell_package()}}));
    fng::Package sample = fng::sample_package();
    sample.name = sample.fileName = "shell.fng";
    sample.libraries.clear();
    sample.libraryRefs.clear();
    sample.objects.erase(sample.objects.begin() + 3);
    seeds.add("sample",
              archive_of({{"shell.fng", fng::write(sample)}, {"back.gsh", tools::shape::emblem_file(16)}}));
    std::vector<u8> damaged = title;
    tools::big::damage(damaged, tools::big::Damage::FirstSizePastEnd);
    seeds.add("damaged_archive", damaged);
}
