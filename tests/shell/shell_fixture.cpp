// The shell tests' fixture and recording handler.
#include "tests/shell/shell_fixture.h"

#include "source/game_logic/gameloop.h"
#include "source/input/inputmanager.h"
#include "source/shell/shellfactory.h"
#include "source/shell/shellloader.h"
#include "source/screen.h"
#include "tools/feloc/feloc_writer.h"

#include <new>

namespace shell_test {

int RecordingHandler::s_made = 0;

// A function-local static is built on first use, so it exists before the first handler registers
// itself. Handlers are appended when made and erased by value, which keeps the rest in order of
// creation.
std::vector<RecordingHandler*>& RecordingHandler::Live() {
    static std::vector<RecordingHandler*> live;
    return live;
}

RecordingHandler::RecordingHandler() {
    // Counts from 1 in each test because `ShellTest::SetUp` resets `s_made`.
    serial = ++s_made;
    Live().push_back(this);
}

RecordingHandler::~RecordingHandler() {
    std::erase(Live(), this);
}

void RecordingHandler::Init(const char* name) {
    PackageHandler::Init(name);
}

void RecordingHandler::HandleTick() {
    ++ticks;
}

int RecordingHandler::HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) {
    // Only records the event: the base class is not called, and the result is always 0.
    events.push_back({message, object, controlMask});
    return 0;
}

void RecordingHandler::HandleSoundEvent(unsigned int message, FEObject* object) {
    // Sound events carry no control mask, so 0 is stored to share the `Message` type.
    sounds.push_back({message, object, 0});
}

namespace {

PackageHandler* MakeRecordingHandler() {
    return new RecordingHandler;
}

// Uses the header's name list, so the names served and the names that tests refer to cannot drift
// apart.
const ShellFactoryEntry kShellTestTable[] = {{kHandledPackages[0], MakeRecordingHandler},
                                             {kHandledPackages[1], MakeRecordingHandler}};

// A single key at time 0 makes the track hold one value throughout.
tools::fng::Track ShellTestConstant(u16 field, std::vector<u32> value) {
    tools::fng::Track t;
    t.field = field;
    t.keys = {{0, std::move(value)}};
    return t;
}

} // namespace

tools::fng::Object Placed(u32 type, const char* name, u32 guid, FEVector3 position, FEVector3 size,
                          FEColor colour) {
    using namespace tools::fng;
    Object o = Object::Make(type, name, guid);
    Script init = Script::Init(0);
    init.tracks = {ShellTestConstant(FE_TRACK_COLOR, words(colour)),
                   ShellTestConstant(FE_TRACK_POSITION, words(position)),
                   ShellTestConstant(FE_TRACK_SIZE, words(size))};
    o.scripts = {init};
    return o;
}

tools::fng::Object LabelledString(const char* name, u32 guid, const char* label, std::u16string text) {
    tools::fng::Object o = Placed(FE_String, name, guid, {0, 0, 1}, {1, 1, 1}, FEColor(255, 255, 255, 255));
    o.kindTags = {tools::fng::tags::string_label(label), tools::fng::tags::string_text(text)};
    return o;
}

// Swaps the game's global state for fresh values before the disc is mounted. Whatever a derived
// fixture adds to the labels or files must be in place before this runs, since both are copied
// here.
void ShellTest::SetUp() {
    GfxTest::SetUp();
    m_record = std::make_unique<SCoreGameSettings>();
    m_record->TotalReset();
    // Kept so that `TearDown` can restore it; the temporary record dies with the fixture, and the
    // global settings must not point at it afterwards.
    m_previousData = g_GameSettings.Data();
    g_GameSettings.SetData(m_record.get());
    g_GameFlow = SGameFlow{};
    g_bInMultiplayerMode = 0;
    g_bCoopMultiplayer = 0;
    g_inputMgr = CInputManager();
    ShellFactory::SetNameTable(kShellTestTable);
    RecordingHandler::s_made = 0;

    // The string table of the shell.
    tools::feloc::LocText text;
    text.languages = {"English"};
    text.labels = {{"TITLE", {}, {}, {}, {u"Localised title"}}};
    text.labels.insert(text.labels.end(), m_extraShellLabels.begin(), m_extraShellLabels.end());
    // Two films: one named without an extension, one only as its ".MAD".
    std::vector<std::pair<std::string, std::vector<u8>>> files = {{"Global@ENGLISH@shell.loc", tools::feloc::write(text)},
                                                                  {"data/movies/plain", {1, 2, 3}},
                                                                  {"data/movies/clip.MAD", {4, 5, 6}}};
    files.insert(files.end(), m_extraDiscFiles.begin(), m_extraDiscFiles.end());
    MountDisc(files);
}

void ShellTest::TearDown() {
    // The shell is a global object, so it is destroyed and built again at the same address.
    // References to it stay valid, and the next test starts without an engine or loader from this
    // one.
    g_Shell.~ShellManager();
    new (&g_Shell) ShellManager();
    ShellFactory::SetNameTable({});
    g_inputMgr = CInputManager();
    g_GameFlow = SGameFlow{};
    CScreen::m_sVideoMode = 0;
    g_GameSettings.SetData(m_previousData);
    GfxTest::TearDown();
}

// Works before or after `Start`. If there is no loader yet, the archive is only kept and `Start`
// hands it over. The fixture owns the bytes that the loader reads, and a second call replaces
// them.
void ShellTest::Archive(const std::vector<tools::big::Entry>& entries) {
    tools::big::Options options;
    options.align = 32;
    m_archive = std::make_unique<gfx_test::PlacedFile>(tools::big::write(entries, options));
    if (g_Shell.m_pLoader) g_Shell.m_pLoader->SetBigFile(m_archive->data(), m_archive->size());
}

void ShellTest::Start(const char* firstPackage) {
    g_Shell.Startup(firstPackage);
    // Comes after `Startup` because the loader is reached through the started shell; with no
    // archive given, the loader is left as it is.
    if (m_archive) g_Shell.m_pLoader->SetBigFile(m_archive->data(), m_archive->size());
}

void ShellTest::Step(int steps) {
    for (int i = 0; i < steps; ++i)
        g_Shell.Process(20);
}

// Matches the whole file name, extension included, so "Menu" does not find "Menu.fng". Packages
// without a file name are passed over, and before `Start` the answer is null.
FEPackage* ShellTest::Active(const char* name) const {
    if (!g_Shell.m_pEngine) return nullptr;
    for (FEPackage* p = g_Shell.m_pEngine->activePackages.GetFirst(); p; p = FENextPackage(p))
        if (p->GetFilename() && std::string(p->GetFilename()) == name) return p;
    return nullptr;
}

} // namespace shell_test
