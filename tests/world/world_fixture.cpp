/*
 * Runs the world object against an in-memory file system and a compartment table held in plain
 * vectors. Set-up points the static hooks of CWorldObject at functions that answer from that
 * table, or that record posted messages and refusals for the tests to read back. A test fills the
 * table and files, makes the world, acquires compartments and then streams until no request is
 * queued. The table has to be filled before the world is made, because the buffers are sized from
 * it then. Tear-down destroys the world before it puts the hooks and global settings back.
 */
#include "tests/world/world_fixture.h"

#include "lib/prism/message.h"
#include "platform/os/host.h"
#include "source/compartment/compartment.h"
#include "source/system/prismloader.h"
#include "source/system/tlt.h"
#include "tools/world/device_types.h"

#include <cstdio>

namespace world_test {

// The hooks carry no context pointer, so they share this and the records below through
// function-local statics. These outlive a test, and SetUp empties them.
Table& TheTable() {
    static Table table;
    return table;
}

std::vector<std::pair<int, int>>& Messages() {
    static std::vector<std::pair<int, int>> messages;
    return messages;
}

std::string& Captured() {
    static std::string text;
    return text;
}

std::vector<std::pair<std::string, std::string>>& Refusals() {
    static std::vector<std::pair<std::string, std::string>> refusals;
    return refusals;
}

// These names are both the keys of the in-memory files and the answers of the filename hooks, so
// the two must agree.
std::string CptName(int index) {
    return "c" + std::to_string(index) + ".cpt";
}
std::string RtcName(int index) {
    return "c" + std::to_string(index) + ".rtc";
}
std::string CdbName(int index) {
    return "c" + std::to_string(index) + ".cdb";
}

namespace {

// Gives -1 for an index outside the table, which differs from a stored size of 0. With two
// entries, index 1 gives its size and index 2 gives -1.
int TableSize(const std::vector<int>& sizes, int index) {
    return index >= 0 && index < static_cast<int>(sizes.size()) ? sizes[index] : -1;
}
int WorldTestVisual(int index) {
    return TableSize(TheTable().visual, index);
}
int WorldTestCollision(int index) {
    return TableSize(TheTable().collision, index);
}
int WorldTestRtc(int index) {
    return TableSize(TheTable().rtc, index);
}
void WorldTestName(const std::string& name, char* out) {
    // A name too long for NAME_SIZE is cut and still terminated. The caller's buffer must hold
    // NAME_SIZE characters.
    std::snprintf(out, CWorldObject::NAME_SIZE, "%s", name.c_str());
}
void WorldTestCpt(int index, char* out) {
    WorldTestName(CptName(index), out);
}
void WorldTestRtcName(int index, char* out) {
    WorldTestName(RtcName(index), out);
}
void WorldTestCdb(int index, char* out) {
    WorldTestName(CdbName(index), out);
}
// Reports success without preparing anything, since the tests write the table themselves.
bool WorldTestNoTable() {
    return true;
}
void WorldTestPost(unsigned short message, int index) {
    Messages().push_back({message, index});
}
void WorldTestRefused(const char* file, const char* why) {
    // A std::string can't be built from a null pointer, so null is recorded as readable text.
    Refusals().push_back({file ? file : "(null)", why ? why : "(null)"});
}

} // namespace

void WorldTest::SetUp() {
    tools::world::RegisterLikeTheDevice();
    Captured().clear();
    Messages().clear();
    Refusals().clear();
    TheTable() = Table();
    m_logging = platform::logging();
    platform::set_logging(true);
    // Report text is appended, so tests clear Captured() just before the step whose message they
    // look for.
    platform::set_report_sink([](const char* text) { Captured() += text; });
    Prism::gPrintVerboseness = -1;

    m_record = std::make_unique<SCoreGameSettings>();
    m_record->TotalReset();
    // The global settings point at the fixture's own record during a test. The earlier pointer is
    // kept so that TearDown can put it back.
    m_previousData = g_GameSettings.Data();
    g_GameSettings.SetData(m_record.get());
    g_GameSettings.SetCurrentMissionAndLevel(1, 16); // the start-up level: no minimum buffer size

    CWorldObject::GetVisualSize = WorldTestVisual;
    CWorldObject::GetCollisionSize = WorldTestCollision;
    CWorldObject::GetRtcSize = WorldTestRtc;
    CWorldObject::GetCptFilename = WorldTestCpt;
    CWorldObject::GetRtcFilename = WorldTestRtcName;
    CWorldObject::GetCdbFilename = WorldTestCdb;
    // These two are saved because their earlier values are unknown here. The size and filename
    // hooks are set back to named functions instead.
    m_previousPrepare = CWorldObject::PrepareCompartmentTable;
    m_previousRefused = CWorldObject::ms_pfnRefused;
    CWorldObject::PrepareCompartmentTable = WorldTestNoTable;
    CWorldObject::ms_pfnRefused = WorldTestRefused;
    CWorldObject::ms_pfnPostMessage = WorldTestPost;
    CWorldObject::ms_stepLimit = 0;
    fs = std::make_unique<tools::world::FileSystemDouble>();
    // A sound set of files, which tests copy before damaging or resizing it.
    fixture = tools::compartment::FixtureCompartment().files;
}

void WorldTest::TearDown() {
    // The world goes first, while the file system and the hooks it works with are still in place.
    world.reset();
    fs.reset();
    CWorldObject::GetVisualSize = GetVisualSizeFromIndex;
    CWorldObject::GetCollisionSize = GetCollisionSizeFromIndex;
    CWorldObject::GetRtcSize = GetRTCSizeFromIndex;
    CWorldObject::GetCptFilename = CWorldObject::GetCptFilenameFromBigFile;
    CWorldObject::GetRtcFilename = CWorldObject::GetRtcFilenameFromBigFile;
    CWorldObject::GetCdbFilename = CWorldObject::GetCdbFilenameFromBigFile;
    CWorldObject::ms_stepLimit = 0;
    CWorldObject::PrepareCompartmentTable = m_previousPrepare;
    CWorldObject::ms_pfnRefused = m_previousRefused;
    // Done while m_record still exists, so the global settings are not left pointing at a
    // destroyed record.
    g_GameSettings.SetData(m_previousData);
    Norv::PrismLoader::Shutdown();
    Prism::gPrintVerboseness = 2;
    platform::set_report_sink(nullptr);
    platform::set_logging(m_logging);
}

void WorldTest::AddCompartment(int index, const tools::compartment::Files& files) {
    Table& table = TheTable();
    const size_t n = static_cast<size_t>(index) + 1;
    // The three columns grow together, and skipped entries get size 0. Adding index 1 to an empty
    // table makes two entries, with entry 0 all zeros until it is added too.
    if (table.visual.size() < n) {
        table.visual.resize(n, 0);
        table.collision.resize(n, 0);
        table.rtc.resize(n, 0);
    }
    table.visual[index] = static_cast<int>(files.cpt.size());
    table.collision[index] = static_cast<int>(files.cdb.size());
    table.rtc[index] = static_cast<int>(files.rtc.size());
    fs->files[CptName(index)] = files.cpt;
    fs->files[CdbName(index)] = files.cdb;
    // An empty light cache gets no file at all, while its table entry is 0.
    if (!files.rtc.empty()) fs->files[RtcName(index)] = files.rtc;
}

void WorldTest::MakeWorld() {
    // The new world is constructed before an old one held here is destroyed, so tests that make
    // several reset the pointer first.
    world = std::make_unique<CWorldObject>();
}

// Each round lets the world advance and then completes its pending file work. True means only that
// no request is queued: a refused or failed compartment also ends that way, so tests check the
// compartment itself.
bool WorldTest::Stream(int frames) {
    for (int i = 0; i < frames; ++i) {
        world->BeginUpdate(1.0f);
        fs->CompleteAll();
        if (world->GetQueuedRequests() == 0) return true;
    }
    return false;
}

void WorldTest::Acquire(std::vector<int> ids, bool reset, bool notify) {
    // Unused places stay -1, and ids past the fourth are ignored. Acquire({0}) asks for {0, -1,
    // -1, -1}.
    CWorldObject::SAcquireSet set{{-1, -1, -1, -1}};
    for (size_t i = 0; i < ids.size() && i < 4; ++i)
        set.ids[i] = ids[i];
    world->Acquire(set, reset, notify);
}

int WorldTest::CountMessages(int message, int index) const {
    int n = 0;
    for (const auto& m : Messages())
        n += m.first == message && m.second == index;
    return n;
}

void WorldTest::ExpectAllReturned() const {
    EXPECT_EQ(world->GetQueuedRequests(), 0);
    EXPECT_EQ(world->GetNumLoaded(), 0);
    EXPECT_EQ(world->GetBuffersInUse(), 0);
    EXPECT_EQ(world->GetFreeBuffers(), world->GetNumBuffers());
    // The storage count is static and shared by all worlds, so this also fails if another world
    // still holds a slot.
    EXPECT_EQ(CWorldObject::GetStorageInUse(), 0);
    EXPECT_EQ(fs->Live(), 0);
    EXPECT_EQ(fs->OpenFiles(), 0);
    EXPECT_TRUE(world->GetWorldVolume().GetSubVolumes().empty());
}

} // namespace world_test
