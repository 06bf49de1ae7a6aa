// Fuzz target: a front-end screen from disc as the shell shows it and its handler serves it. The
// input is the shell's archive (a BIG image holding the package "shell.fng", its textures and
// fonts), a string table and the screen's name: an optional "HND:" and one byte choose the name of
// the factory's table that the package is announced under (without it the package keeps its own
// name); then "LOC:" and a little-endian length n split off the `.loc` text (the n bytes that
// follow) from the archive (the rest); otherwise the rest is the archive and there is no table. A
// shell manager loads the table, pushes the package (its resources through the shell loader, its
// strings localised, its handler made by the factory), drives it for a few steps with pad masks
// taken from the input, runs the handler's object-list, group, script and text operations over the
// package's objects and hands it the messages the handlers share, draws it into the null back end,
// resets and shuts down. The archive sits in console memory with everything around it poisoned, so
// nothing may be read outside it.

#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "lib/prism/font.h"
#include "platform/bytes.h"
#include "platform/dvd/dvd_host.h"
#include "source/FEEngine/fegroup.h"
#include "source/FEEngine/felocalizer.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/font.h"
#include "source/gfx/sprite.h"
#include "source/screen.h"
#include "source/shell/packagehandler.h"
#include "source/shell/shellfactory.h"
#include "source/shell/shellloader.h"
#include "source/shell/shellmanager.h"
#include "source/shell/shellmoviesettings.h"
#include "tools/big/big_writer.h"
#include "tools/fng/fng_writer.h"
#include "tools/shape/shape_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace fuzz_shell_screen {

constexpr size_t kCapacity = 1u << 18;
constexpr size_t kMostObjects = 64; // objects of the package the handler's operations are run over

// The pads read what the input says instead of the controllers; the package may be announced under
// a name of the input's choosing.
class PadShell final : public ShellManager {
public:
    u32 GetJoyPadMask(unsigned char pad) override { return pad < 4 ? masks[pad] : 0; }
    void PackageWasLoaded(FEPackage* package) override {
        if (name && !package->isLibrary) package->SetName(name);
        ShellManager::PackageWasLoaded(package);
    }
    u32 masks[4] = {};
    const char* name = nullptr;
};

// The messages handlers share, and the first menu's own.
constexpr const char* kHandlerMessages[] = {
    "Setup First Menu",           "Query Game Mode",          "Start Online Multiplayer",
    "Reset Timer",                "Query Game Profiles Exist", "Query Game Online Capable",
    "Query Special Features Exist", "Game Query Console Type", "Determine Back Package",
    "Game Save Current Profile",  "Play L1 Letter",           "Play Credits Movie",
    "Play Demo Movie",            "Select Coop Level 03",
    // The overlays, pause pages, end-of-level menus and leaderboard.
    "Setup Menu",                 "Query For Unlocked Levels", "Highlighted Level is 11",
    "Get Cumulative Stats",       "Update Player Stats Level Complete", "Get Citation Status",
    "Draw Leaderboard",           "Setup Coop Menu",          "Show Coop Options",
};

class CollectObjects final : public FEObjectCallback {
public:
    bool Callback(FEObject* object) override {
        objects.push_back(object);
        return objects.size() < kMostObjects;
    }
    std::vector<FEObject*> objects;
};

// The input's bytes as the steps read them.
struct InputBytes {
    const u8* data;
    size_t size;
    u32 operator()(size_t i) const { return size ? data[(i * 7 + 3) % size] : 0; }
};

// The handler's operations over the named objects of its package: lists by the names' stems, groups
// by their children, texts, scripts and buttons by name; then some of the shared messages.
void exercise_handler(PackageHandler& handler, const InputBytes& byte) {
    FEPackage* package = handler.m_pPackage;
    CollectObjects walk;
    package->ForAllObjects(walk);
    size_t n = 0;
    for (FEObject* object : walk.objects) {
        ++n;
        const char* name = object->GetName();
        if (!name) continue;
        std::string stem = name;
        while (!stem.empty() && stem.back() >= '0' && stem.back() <= '9')
            stem.pop_back();
        handler.SetObjectListIndex(stem.c_str(), byte(n) % 5);
        handler.SetNextObjectListIndex(stem.c_str());
        handler.SetPrevObjectListIndex(stem.c_str());
        handler.GetObjectListIndex(stem.c_str());
        PackageHandler::SetScript(package, name, (byte(n) & 1) ? "Show" : "Hide");
        PackageHandler::SetObjectString(package, name, "FUZZ");
        PackageHandler::DisableButton(package, name);
        if (FEGroup* group = object->AsGroup()) {
            const FEObject* child = static_cast<const FEObject*>(group->children.head);
            const u32 childHash = child ? child->nameHash : byte(n);
            PackageHandler::SetGroupShowOnly(group, static_cast<unsigned long>(childHash));
            handler.SetGroupShowOnly(static_cast<unsigned long>(object->nameHash), static_cast<unsigned long>(childHash));
            handler.SetGroupString(object->nameHash, childHash, "GROUP");
            if (child && child->GetName()) PackageHandler::SetGroupString(group, child->GetName(), "CHILD");
        }
    }
    for (size_t i = 0; i < 4; ++i)
        handler.HandleEvent(FEHashUpper(kHandlerMessages[byte(n + i) % std::size(kHandlerMessages)]), nullptr,
                            1ul << (byte(i) & 3));
    handler.HandleSoundEvent(FEHashUpper("Button_Pressed"), nullptr);
}

// A disc that holds every level a level screen can launch (campaign and co-op), so that a launch
// finds its level on the current disc: a disc swap would wait for retraces that never come here.
void mount_level_disc() {
    namespace fs = std::filesystem;
    static const fs::path root =
        fs::temp_directory_path() / ("fuzz-shell-disc-" + std::to_string(::getpid()));
    // Removed when the fuzz program ends.
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    });
    std::error_code ignored;
    for (int mission : {1, 5})
        for (int level = 1; level <= CShellMovieSettings::NUM_LEVELS; ++level) {
            const fs::path dir = root / "data" / std::to_string(mission) /
                                 (std::to_string(mission) + "_" + std::to_string(level));
            fs::create_directories(dir, ignored);
            std::ofstream(dir / "comp.viv", std::ios::binary) << "comp";
        }
    std::string error;
    if (!platform::dvd_mount(root.string(), root.string(), &error))
        std::fprintf(stderr, "shell_screen: no level disc: %s\n", error.c_str());
}

void start() {
    static const bool started = [] {
        fuzz::start_prism();
        CSprite::InitClass(nullptr);
        CFont::InitClass(nullptr);
        mount_level_disc();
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

std::vector<u8> named(u8 entry, const std::vector<u8>& rest) {
    std::vector<u8> out = {'H', 'N', 'D', ':', entry};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

std::vector<u8> archive_of(std::vector<tools::big::Entry> entries) {
    tools::big::Options options;
    options.align = 32;
    return tools::big::write(entries, options);
}

// A screen with an object list (Item1-Item3 with "Show" and "Hide") and a group of two children.
std::vector<u8> list_screen() {
    namespace fng = tools::fng;
    fng::Package p;
    p.name = p.fileName = "shell.fng";
    const auto scripted = [](u32 type, const char* name, u32 guid) {
        fng::Object o = fng::Object::Make(type, name, guid);
        fng::Script show, hide;
        show.name = "Show";
        hide.name = "Hide";
        o.scripts = {fng::Script::Init(0), show, hide};
        return o;
    };
    for (u32 k = 1; k <= 3; ++k)
        p.objects.push_back(scripted(FE_SimpleImage, ("Item" + std::to_string(k)).c_str(), k));
    p.objects.push_back(scripted(FE_Group, "Box", 10));
    fng::Object label = scripted(FE_String, "Label", 11);
    label.kindTags = {fng::tags::string_text(u"label")};
    label.parent = 10;
    fng::Object pic = scripted(FE_SimpleImage, "Pic", 12);
    pic.parent = 10;
    p.objects.push_back(label);
    p.objects.push_back(pic);
    return fng::write(p);
}

} // namespace fuzz_shell_screen

SHOOTER_FUZZ_TARGET(shell_screen, data, size) {
    if (size > kCapacity) return;
    start();
    const u8* archive = data;
    size_t archiveSize = size;
    const char* name = nullptr;
    if (archiveSize >= 5 && std::memcmp(archive, "HND:", 4) == 0) {
        name = g_ShellFactoryTable[archive[4] % g_ShellFactoryTable.size()].name;
        archive += 5;
        archiveSize -= 5;
    }
    std::vector<u8> table;
    if (archiveSize >= 8 && std::memcmp(archive, "LOC:", 4) == 0) {
        const size_t n = load_le_u32(archive + 4);
        if (n <= archiveSize - 8) {
            table.assign(archive + 8, archive + 8 + n);
            archive += 8 + n;
            archiveSize -= 8 + n;
        }
    }
    fuzz::PlacedInput<kCapacity> placed(archive, archiveSize);

    SCoreGameSettings& record = settings();
    record.TotalReset();
    SCoreGameSettings* previous = g_GameSettings.Data();
    g_GameSettings.SetData(&record);
    {
        const InputBytes byte{data, size};
        auto shell = std::make_unique<PadShell>();
        shell->name = name;
        shell->Startup(nullptr);
        shell->m_pLoader->SetBigFile(placed.data(), static_cast<u32>(placed.size()));
        if (!table.empty())
            shell->m_pLocalizer->ReadLocaleData(table.data(), static_cast<unsigned long>(table.size()));
        shell->SetNumberJoyPads(2);
        shell->m_splitScreenMode = static_cast<int>(byte(1) & 1);
        shell->m_coopMode = static_cast<int>(byte(1) >> 1 & 1);
        shell->Push("shell.fng");
        for (size_t step = 0; step < 12; ++step) {
            shell->masks[0] = (byte(2 * step) | byte(2 * step + 1) << 8) & 0x47F;
            shell->masks[1] = byte(step + 5) & 0x7F;
            CScreen::m_sVideoMode = static_cast<int>(step & 1);
            shell->Process(step % 4 == 3 ? 45 : 20);
            shell->Draw();
            shell->PerformPostDrawUpdates();
            if (step == 2) {
                // Copied first: a message may take a handler's package away.
                std::vector<PackageHandler*> handlers;
                for (const auto& entry : shell->m_handlers)
                    handlers.push_back(entry.second);
                for (PackageHandler* handler : handlers)
                    exercise_handler(*handler, byte);
            }
        }
        CScreen::m_sVideoMode = 0;
        shell->Reset("shell.fng");
        shell->Process(20);
        shell->Draw();
        shell->Shutdown();
    }
    g_GameSettings.SetData(previous);
    g_GameFlow = SGameFlow{};
    GXFlush();
}

SHOOTER_FUZZ_SEEDS(shell_screen, seeds) {
    namespace fng = tools::fng;
    const std::vector<u8> font(FONTstandfile, FONTstandfile + FONT_STANDSIZE);
    const std::vector<u8> title = archive_of({{"shell.fng", fng::shell_package()},
                                              {"MainMenu.fng", fng::main_menu_package()},
                                              {"Level01.fng", fng::level_menu_package()},
                                              {"HistoricalMovies.fng", fng::movie_gallery_package()},
                                              {"Bonus_overlay.fng", fng::bonus_package()},
                                              {fng::kShellEmblemTexture, tools::shape::emblem_file(16)},
                                              {fng::kShellFont, font}});
    seeds.add("title", with_table(fng::shell_strings(true), title));
    seeds.add("title_without_table", title);
    seeds.add("title_pause_table", with_table(fng::shell_strings(false), title));
    // The title served as other screens of the table: the first menu's, the split screen's (which
    // pushes join packages the archive does not hold), a screen still to come.
    for (const u8 entry : {u8(1), u8(5), u8(60)})
        seeds.add("title_as_" + std::to_string(entry), named(entry, with_table(fng::shell_strings(true), title)));
    // The title with its texture and font swapped: an image over a font, strings over a texture.
    seeds.add("swapped_art", archive_of({{"shell.fng", fng::shell_package()},
                                         {fng::kShellEmblemTexture, font},
                                         {fng::kShellFont, tools::shape::emblem_file(16)}}));
    seeds.add("package_alone", archive_of({{"shell.fng", fng::shell_package()}}));
    seeds.add("lists", named(40, archive_of({{"shell.fng", list_screen()}})));
    fng::Package sample = fng::sample_package();
    sample.name = sample.fileName = "shell.fng";
    sample.libraries.clear();
    sample.libraryRefs.clear();
    sample.objects.erase(sample.objects.begin() + 3);
    seeds.add("sample",
              archive_of({{"shell.fng", fng::write(sample)}, {"back.gsh", tools::shape::emblem_file(16)}}));
    // The overlays, pause pages, end-of-level menus and leaderboard served by their own handlers.
    const std::pair<const char*, std::vector<u8>> screens[] = {
        {"Map_overlay.fng", fng::map_package()},
        {"StatsScreen.fng", fng::stats_package("StatsScreen.fng")},
        {"EndOfLevelSummary.fng", fng::stats_package("EndOfLevelSummary.fng")},
        {"Citations_overlay.fng", fng::citations_package()},
        {"Preferences.fng", fng::preferences_package(false)},
        {"BriefingOverlay.fng", fng::briefing_page_package("BriefingOverlay.fng")},
        {"OutroSaveMenu.fng", fng::outro_menu_package("OutroSaveMenu.fng")},
        {"MPLeaderboardOverlayTeam.fng", fng::leaderboard_package("MPLeaderboardOverlayTeam.fng")},
    };
    for (const auto& [screen, bytes] : screens)
        for (size_t entry = 0; entry < g_ShellFactoryTable.size(); ++entry)
            if (std::strcmp(g_ShellFactoryTable[entry].name, screen) == 0)
                seeds.add(std::string("overlay_") + screen,
                          named(static_cast<u8>(entry), with_table(fng::shell_strings(false),
                                                                   archive_of({{"shell.fng", bytes}, {fng::kShellFont, font}}))));
    std::vector<u8> damaged = title;
    tools::big::damage(damaged, tools::big::Damage::FirstSizePastEnd);
    seeds.add("damaged_archive", damaged);
}
