// Compartment streaming on the game thread: the world object streams four generated compartments
// (each a model of 200 geometries over a 200-leaf tree and 2,000 prop placements, with a collision
// database) through the file-system double, which carries each read out between frames as the drive
// would. Reported: the game thread's processor time of the worst `BeginUpdate` in a frame that runs
// `CCompartment::Init` ("init_frame_us") and in any other frame ("other_frame_us"), the worst of
// three rounds; the frames and the bytes streamed. Targets: 4,000 us and 200 us.
#include "bench/console_main.h"
#include "source/compartment/compartment.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/worldobject.h"
#include "source/system/prismloader.h"
#include "tools/cdb/cdb_scenes.h"
#include "tools/cdb/cdb_writer.h"
#include "tools/compartment/compartment_model.h"
#include "tools/compartment/sample_compartments.h"
#include "tools/world/filesys_double.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace tc = tools::compartment;

// Builds the three files of one compartment in memory and serves them to the world object under
// twelve names, through callbacks installed on its class. Each round pairs a new file-system
// double with a new world, then alternates `BeginUpdate` with one completed file operation until
// the request queue is empty. The processor time of each update goes into one of two maxima,
// chosen by how far the head request advanced. The files must be built before the callbacks are
// used, since the sizes they report come from them.
constexpr int kCompartments = 4;
constexpr int kGeometries = 200; // 20 x 10 leaves
constexpr int kPlacements = 2000;

// Counts only time this thread spends on a processor, so being preempted or blocked does not
// inflate a frame. 2 s and 500,000 ns give 2,000,500 us.
double WorldBenchMicroseconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) * 1e-3;
}

// Builds the subtree for the leaves in [first, last) and returns its node index. The range must
// hold at least one leaf, as an empty one would recurse without end. `centres` holds x, y pairs.
// Nodes are appended parent first, so the root of a tree built into an empty vector is node 0; 200
// leaves give 399 nodes.
int WorldBenchTree(std::vector<tc::Node>& nodes, const std::vector<float>& centres, int first, int last) {
    // x and y start inverted so that the first leaf replaces them; z is fixed at -1 to 1.
    float lo[3] = {1e9f, 1e9f, -1.0f}, hi[3] = {-1e9f, -1e9f, 1.0f};
    for (int i = first; i < last; ++i) {
        lo[0] = std::min(lo[0], centres[2 * i] - 0.5f);
        hi[0] = std::max(hi[0], centres[2 * i] + 0.5f);
        lo[1] = std::min(lo[1], centres[2 * i + 1] - 0.5f);
        hi[1] = std::max(hi[1], centres[2 * i + 1] + 0.5f);
    }
    const float centre[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, 0},
                half[3] = {(hi[0] - lo[0]) / 2, (hi[1] - lo[1]) / 2, 1};
    // Reserves the parent's slot before its children are appended. An index is kept, not a
    // reference, because the recursion can reallocate the vector.
    const int index = int(nodes.size());
    nodes.emplace_back();
    if (last - first == 1) {
        nodes[size_t(index)] = tc::Node::Leaf(centre, half, {std::vector<tc::Node::Entry>{{u32(first), 2}}});
        return index;
    }
    // Splits by position in the list, not in space. With two or more leaves both halves are
    // non-empty: 200 splits into 100 and 100, 25 into 12 and 13.
    const int mid = (first + last) / 2;
    const int a = WorldBenchTree(nodes, centres, first, mid);
    const int b = WorldBenchTree(nodes, centres, mid, last);
    nodes[size_t(index)] = tc::Node::Branch(centre, half, a, b);
    return index;
}

tc::Files WorldBenchCompartment() {
    tc::CompartmentModel model;
    std::vector<float> centres;
    for (int i = 0; i < kGeometries; ++i) {
        // Twenty columns and ten rows, 2 units apart: i = 21 gives (3, 3), the last one (39, 19).
        const float x = 2.0f * float(i % 20) + 1.0f, y = 2.0f * float(i / 20) + 1.0f;
        // A 6 x 6 grid of quads in the leaf's square: bytes as a detailed surface has them.
        const float corners[4][3] = {{x - 1, y - 1, 0}, {x + 1, y - 1, 0}, {x + 1, y + 1, 0}, {x - 1, y + 1, 0}};
        tc::Geometry g = tc::ColourGeometry("g" + std::to_string(i), 0x606060FFu, 0);
        // 36 quads of two triangles make 216 vertices. Every stream filled below must match this
        // count.
        g.fixture.vertices = 6 * 36;
        g.fixture.positions.clear();
        g.fixture.colours.clear();
        for (int q = 0; q < 36; ++q)
            for (int k : {0, 1, 2, 0, 2, 3}) {
                for (int c = 0; c < 3; ++c) {
                    // Shifts x and y alike, by -0.03 for q = 0 up to 0.02 for q = 5; z is left as
                    // it is.
                    const float v = corners[k][c] + (c < 2 ? float(q % 6 - 3) * 0.01f : 0.0f);
                    // Fixed point with 256 steps per unit, biased by 8 so that small negative
                    // values fit: v = 1 becomes 2304, stored high byte first as 09 00. The clamp
                    // keeps the conversion to 16 bits in range.
                    const u16 stored = u16(std::clamp((v + 8.0f) * 256.0f, 0.0f, 65535.0f));
                    g.fixture.positions.push_back(u8(stored >> 8));
                    g.fixture.positions.push_back(u8(stored));
                }
                for (u8 b : {u8(0x60), u8(0x60), u8(0x60), u8(0xFF)})
                    g.fixture.colours.push_back(b);
            }
        g.fixture.normals.assign(size_t(g.fixture.vertices) * 3, 0);
        g.fixture.uvs[0].assign(size_t(g.fixture.vertices) * 4, 0);
        // Takes back the bias of 8 added when the positions were encoded; change both together.
        g.fixture.offset[0] = g.fixture.offset[1] = g.fixture.offset[2] = -8.0f;
        model.geometries.push_back(g);
        centres.push_back(x);
        centres.push_back(y);
    }
    model.centre[0] = 20, model.centre[1] = 10;
    // The geometry reaches about 20 by 10 units from the centre, so its corners lie some 22.4
    // units out, within this radius.
    model.radius = 25;

    tc::CompartmentModel prop;
    prop.geometries = {tc::ColourGeometry("crate", 0x906030FFu, 0)};
    tc::InstanceDef props;
    props.objects = {tc::CompartmentModelSplit(prop)};
    props.placements.resize(kPlacements);
    // Forty columns and fifty rows over the same area: k = 41 lands at x = 1, y = 0.4. All
    // placements share the one crate model.
    for (int k = 0; k < kPlacements; ++k) {
        props.placements[size_t(k)].matrix[12] = float(k % 40);
        props.placements[size_t(k)].matrix[13] = float(k / 40) * 0.4f;
    }
    tc::Compartment c;
    c.models = std::vector<tc::Object>{tc::CompartmentModelSplit(model)};
    c.instances = std::vector<tc::InstanceDef>{props};
    // The returned root index can be dropped because the tree starts empty, which makes the root
    // node 0.
    WorldBenchTree(c.tree, centres, 0, kGeometries);
    tc::Files files;
    files.cpt = tc::write(c);
    files.rtc = tc::write_rtc(c);
    files.cdb = tools::cdb::write(tools::cdb::sample());
    return files;
}

// The level's compartment table for the world object.
tc::Files g_worldBenchFiles;
// Like the two size callbacks below, gives -1 for an index past the last compartment. The sizes
// must equal those of the files put into the file-system double.
int WorldBenchVisual(int index) {
    return index < kCompartments ? int(g_worldBenchFiles.cpt.size()) : -1;
}
int WorldBenchCollision(int index) {
    return index < kCompartments ? int(g_worldBenchFiles.cdb.size()) : -1;
}
int WorldBenchRtc(int index) {
    return index < kCompartments ? int(g_worldBenchFiles.rtc.size()) : -1;
}
// Index 2 with "cpt" gives "c2.cpt", which must match the keys used to fill the file-system
// double. The buffer must hold `NAME_SIZE` bytes.
void WorldBenchName(int index, char* name, const char* extension) {
    std::snprintf(name, CWorldObject::NAME_SIZE, "c%d.%s", index, extension);
}
void WorldBenchCpt(int index, char* name) {
    WorldBenchName(index, name, "cpt");
}
void WorldBenchRtcName(int index, char* name) {
    WorldBenchName(index, name, "rtc");
}
void WorldBenchCdb(int index, char* name) {
    WorldBenchName(index, name, "cdb");
}
bool WorldBenchNoTable() {
    return true;
}
void WorldBenchNoMessage(unsigned short, int) {}

void BM_WorldStreaming(benchmark::State& state) {
    // Static, so that the address given to `SetData` stays valid after this function returns.
    static SCoreGameSettings settings;
    settings.TotalReset();
    g_GameSettings.SetData(&settings);
    g_GameSettings.SetCurrentMissionAndLevel(1, 1);
    CCompartment::InitClass(nullptr);
    g_worldBenchFiles = WorldBenchCompartment();
    CWorldObject::GetVisualSize = WorldBenchVisual;
    CWorldObject::GetCollisionSize = WorldBenchCollision;
    CWorldObject::GetRtcSize = WorldBenchRtc;
    CWorldObject::GetCptFilename = WorldBenchCpt;
    CWorldObject::GetRtcFilename = WorldBenchRtcName;
    CWorldObject::GetCdbFilename = WorldBenchCdb;
    CWorldObject::PrepareCompartmentTable = WorldBenchNoTable;
    CWorldObject::ms_pfnPostMessage = WorldBenchNoMessage;

    // The maxima run over all rounds, while frames, loaded and bytes are overwritten and so
    // describe the last round.
    double worstInit = 0, worstOther = 0;
    int frames = 0, loaded = 0, worstOtherState = -1, worstOtherFrame = -1;
    long long bytes = 0;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            // Declared before the world so that it outlives it.
            tools::world::FileSystemDouble fs;
            for (int i = 0; i < kCompartments; ++i) {
                fs.files["c" + std::to_string(i) + ".cpt"] = g_worldBenchFiles.cpt;
                fs.files["c" + std::to_string(i) + ".rtc"] = g_worldBenchFiles.rtc;
                fs.files["c" + std::to_string(i) + ".cdb"] = g_worldBenchFiles.cdb;
            }
            auto world = std::make_unique<CWorldObject>();
            world->Acquire(CWorldObject::SAcquireSet{{0, 1, 2, 3}}, true, false);
            frames = 0;
            // The frame limit ends a round whose queue never drains; `loaded` is then read from
            // whatever was reached.
            while (world->GetQueuedRequests() > 0 && frames < 10000) {
                const CWorldObject::SRequest* head = world->GetHeadRequest();
                // Copied before the update, which may advance the head request or take it off the
                // queue.
                const int before = head->state;
                const double start = WorldBenchMicroseconds();
                world->BeginUpdate(1.0f);
                const double spent = WorldBenchMicroseconds() - start;
                // The frame ran Init when the head request went past state 12 in it.
                const bool init = before <= CWorldObject::RS_BUILD &&
                                  (world->GetHeadRequest() != head || head->state > CWorldObject::RS_BUILD);
                double& worst = init ? worstInit : worstOther;
                // Must come before the maximum is raised, since it compares against the old one.
                if (!init && spent > worst) {
                    worstOtherState = before;
                    worstOtherFrame = frames;
                }
                worst = std::max(worst, spent);
                // The drive carries out one operation between frames.
                fs.CompleteNext();
                ++frames;
            }
            loaded = world->GetNumLoaded();
            bytes = fs.BytesRead();
            world.reset();
        }
    }
    state.counters["init_frame_us"] = worstInit;
    state.counters["other_frame_us"] = worstOther;
    state.counters["frames"] = frames;
    state.counters["loaded"] = loaded;
    state.counters["worst_other_state"] = worstOtherState;
    state.counters["worst_other_frame"] = worstOtherFrame;
    state.counters["bytes_streamed"] = double(bytes);
    state.counters["compartment_bytes"] =
        double(g_worldBenchFiles.cpt.size() + g_worldBenchFiles.rtc.size() + g_worldBenchFiles.cdb.size());
    state.SetLabel("4 compartments of 200 geometries and 2,000 placements; targets 4,000 us (Init) and 200 us");
    Norv::PrismLoader::Shutdown();
}
// One iteration already holds three rounds. The reported time also covers filling the file-system
// double, so the counters carry the per-frame results.
BENCHMARK(BM_WorldStreaming)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return console_benchmark_main(argc, argv);
}
