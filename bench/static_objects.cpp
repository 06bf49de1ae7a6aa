// A level full of moving props: `CScene::Update(1.0)` over a generated collision database with 300
// static objects that carry box volumes, a third each in script motion (translating and turning),
// motion-data playback (a relative looping square) and path motion (steering along a polyline path
// that is given again whenever it ends). Target: at least 1500 updates per second. The first frames
// after the scene is built (cold caches, first sorts, paths being prepared) are timed apart
// ("first_frames_us", the first five). Among them fall and bounce 60 thrown debris objects (shells
// with a sphere each, restitution 0.4, friction 0.3, a lifetime longer than the run).
// Counters: "updates_per_s", "first_frames_us", "props_moved" (props that moved during the timed
// frames), "debris_moved".

#include "source/object/motiondata.h"
#include "source/object/staticobject.h"
#include "source/object/thrownobject.h"
#include "source/system/levelfile.h"
#include "source/system/pvx_alloc.h"
#include "tools/lfc/lfc_writer.h"
#include "source/scene/scene.h"
#include "source/volume/box.h"
#include "source/volume/collisiontable.h"
#include "tests/support/scene_level.h"
#include "tests/support/spline_polyline.h"
#include "tools/cdb/cdb_scenes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// Builds one scene, steps it frame by frame under the benchmark loop and counts the objects whose
// position differs at the end. `Props` owns the scene together with every object, volume, path and
// motion frame handed to it. `AfterFrame` follows each scene update, so path props keep moving.
// The benchmark function replaces the global collision table before `Props` is built and restores
// it after `Props` is destroyed. Placement comes from one generator with a fixed seed.
constexpr EClsnId ID_PROP = CLSN_PICKUP;
constexpr int kProps = 300;
constexpr int kFirstFrames = 5;
constexpr u32 kPathIdBase = 100;
constexpr int kPaths = 10;
constexpr EClsnId ID_DEBRIS = CLSN_SPECIAL_THROWN;
constexpr int kDebris = 60;

// The debris definition (type 24): friction, restitution, tumbling speed, a long lifetime, push.
struct DebrisDefinition {
    // Writes a single record to bytes and passes it through the level file loader, so the debris
    // reads a definition in loaded form. If the load is refused, `record_` stays null.
    DebrisDefinition() {
        tools::lfc::Record record;
        record.type = 24;
        // Fills indices 0 to 21 first, because the assignments below replace fields in place and
        // reach up to index 21.
        for (int i = 0; i < 22; ++i)
            record.fields.push_back(tools::lfc::Field::Int(0));
        record.fields[15] = tools::lfc::Field::Float(0.3f);
        record.fields[16] = tools::lfc::Field::Float(0.4f);
        record.fields[17] = tools::lfc::Field::Float(0.05f);
        record.fields[20] = tools::lfc::Field::Int(1000000);
        record.fields[21] = tools::lfc::Field::Float(0.1f);
        const std::vector<uint8_t> bytes = tools::lfc::write({record});
        // The block is freed in the destructor, not after loading, so use `record_` only while
        // this object lives.
        image = static_cast<u8*>(Pvx_alloc("bench debris definition", static_cast<int>(bytes.size()), 0));
        std::copy(bytes.begin(), bytes.end(), image);
        LevelFileTable table;
        if (LevelFile_Load(image, static_cast<u32>(bytes.size()), "debris", &table)) record_ = table.begin;
    }
    ~DebrisDefinition() { Pvx_free(image); }
    u8* image = nullptr;
    const LevelFileContentsStruct_* record_ = nullptr;
};

// Google Benchmark may enter the benchmark function several times while it settles the iteration
// count. The static keeps the costly generation to one run and the returned reference valid
// throughout.
const std::vector<std::vector<u8>>& Databases() {
    static const std::vector<std::vector<u8>> images = [] {
        std::vector<std::vector<u8>> out;
        out.push_back(tools::cdb::BuildGeneratedLevel(1, 20000));
        return out;
    }();
    return images;
}

// The object is given the addresses of both boxes, so the three live in one heap allocation that
// does not move when the vector of props grows.
struct Prop {
    CStaticObject object;
    CVolBox local;
    CVolBox world;
};

struct Props {
    explicit Props(u32 seed) : level(Databases()), random(seed) {
        scene.Add(level);
        level.WriteExtents();
        const float x0 = level.m_min.x + 10, x1 = level.m_max.x - 10, y0 = level.m_min.y + 10, y1 = level.m_max.y - 10;
        const float z = level.m_max.z + 3.0f; // above the ground: props meet each other, not the floor
        // A small relative square, looped.
        for (int i = 0; i < 8; ++i) {
            MotionFrame f{};
            // Steps of an eighth of a turn on a radius of 2: i = 0 gives (2, 0), i = 2 gives about
            // (0, 2).
            const float a = static_cast<float>(i) * 0.785398f;
            f.position[0] = std::cos(a) * 2.0f;
            f.position[1] = std::sin(a) * 2.0f;
            f.rotation[3] = 1.0f;
            square.push_back(f);
        }
        for (int p = 0; p < kPaths; ++p) {
            std::vector<CVector3> points;
            CVector3 at(Uniform(x0, x1), Uniform(y0, y1), z);
            for (int i = 0; i < 40; ++i) {
                points.push_back(at);
                // A random walk of at most 8 units per axis, clamped to the inset extents: from x1
                // - 3, a step of +5 ends on x1.
                at.x = std::fmin(x1, std::fmax(x0, at.x + Uniform(-8, 8)));
                at.y = std::fmin(y1, std::fmax(y0, at.y + Uniform(-8, 8)));
            }
            // Ids run from 100 to 109, the same range `GivePath` computes.
            paths.push_back(std::make_unique<test_support::SplinePolyline>(kPathIdBase + static_cast<u32>(p), points));
        }
        for (int i = 0; i < kProps; ++i) {
            props.push_back(std::make_unique<Prop>());
            Prop& prop = *props.back();
            for (int k = 0; k < 3; ++k)
                prop.local.SetHalfSize(k, 0.4f);
            prop.local.SetAxis(0, CVector3(1, 0, 0));
            prop.local.SetAxis(1, CVector3(0, 1, 0));
            prop.local.SetAxis(2, CVector3(0, 0, 1));
            CStaticObject& object = prop.object;
            CMatrix m;
            m.GetSlot(0);
            m.SetPos(CVector3(Uniform(x0, x1), Uniform(y0, y1), z));
            object.SetTMLocalToWorld(m);
            object.Init();
            object.SetLocalBoundingVolume(ISceneNode::VOLUME_TYPE_0, &prop.local);
            object.SetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_0, &prop.world);
            object.SetCollisionId(ID_PROP);
            scene.Add(object);
            // 300 props give 100 of each kind. `AfterFrame` relies on the path props being those
            // with i % 3 == 2.
            switch (i % 3) {
            case 0:
                object.TranslateFromScript(CVector3(0, Uniform(0.01f, 0.05f), 0), CVector3(0, 0, 0),
                                           static_cast<EBSEventEnum>(-1));
                object.RotateFromScript(CVector3(0, 0, 0.01f), CVector3(0, 0, 1000.0f), static_cast<EBSEventEnum>(-1));
                break;
            case 1:
                // Gets a bare pointer into `square`, which is therefore filled before this loop
                // and must not grow afterwards.
                object.InitMotionProperties(nullptr, 0, 0, static_cast<int>(square.size()), 4, 1, square.data());
                object.StartMotionPlayback(0, 0, static_cast<EBSEventEnum>(-1));
                break;
            default:
                GivePath(object, i);
                break;
            }
        }
        for (int i = 0; i < kDebris; ++i) {
            debris.push_back(std::make_unique<CThrownObject>());
            CThrownObject& shell = *debris.back();
            shell.m_pDefinition = definition.record_;
            CMatrix m;
            m.GetSlot(0);
            m.SetPos(CVector3(Uniform(x0, x1), Uniform(y0, y1), level.m_max.z + Uniform(0.5f, 3.0f)));
            shell.SetTMLocalToWorld(m);
            shell.Init();
            // The local volume is looked up after `Init` and may be null, in which case no radius
            // is set.
            if (auto* sphere = shell.GetLocalBoundingVolume(ISceneNode::VOLUME_TYPE_0)) sphere->SetRadius(0.1f);
            shell.SetCollisionId(ID_DEBRIS);
            shell.SetVelocity(CVector3(Uniform(-0.1f, 0.1f), Uniform(-0.1f, 0.1f), Uniform(0.0f, 0.1f)));
            scene.Add(shell);
        }
    }
    // Empties the scene while all objects added to it are still alive, then drops the debris
    // before the definition it points to.
    ~Props() {
        scene.Reset();
        debris.clear();
    }

    // Every call advances the shared generator, so an added or removed draw shifts all placements
    // that follow it.
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }
    // Prop i takes path 100 + i % 10: prop 2 gets 102, prop 5 gets 105, prop 11 gets 101. Stepping
    // i by 3 visits all ten paths, ten props on each.
    static void GivePath(CStaticObject& object, int i) {
        object.SetMovementPath(static_cast<int>(kPathIdBase) + i % kPaths, false, false, 0.2f, 0.01f, 0.05f, 0.01f,
                               nullptr, 0.0f, false);
    }
    // What the props' scripts do between frames: a path that ended is given again.
    void AfterFrame() {
        for (int i = 2; i < kProps; i += 3) {
            CStaticObject& object = props[static_cast<size_t>(i)]->object;
            if (object.m_pathMode == CStaticObject::PATH_NONE) GivePath(object, i);
        }
    }

    // Members are destroyed in reverse order, so the scene outlives the objects and the definition
    // outlives the debris.
    CScene scene;
    scene_level::Level level;
    std::mt19937 random;
    std::vector<MotionFrame> square;
    std::vector<std::unique_ptr<test_support::SplinePolyline>> paths;
    std::vector<std::unique_ptr<Prop>> props;
    DebrisDefinition definition;
    std::vector<std::unique_ptr<CThrownObject>> debris;
};

void BM_StaticObjects(benchmark::State& state) {
    const auto savedTable = g_theCollisionTable;
    // Clears every pair so that only the four set below are enabled; debris against debris stays
    // 0.
    g_theCollisionTable.fill(0);
    *CollisionTableEntry(ID_PROP, ID_PROP) = 1;
    *CollisionTableEntry(ID_PROP, CLSN_WORLD) = 1;
    *CollisionTableEntry(ID_DEBRIS, CLSN_WORLD) = 1;
    *CollisionTableEntry(ID_DEBRIS, ID_PROP) = 1;
    auto props = std::make_unique<Props>(31);
    if (!props->level.m_ok) state.SkipWithError("the generated database was refused");

    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    // Runs before the benchmark loop, so these frames do not count towards the rate.
    for (int i = 0; i < kFirstFrames; ++i) {
        props->scene.Update(1.0f);
        props->AfterFrame();
    }
    const double first = std::chrono::duration<double>(Clock::now() - t0).count();

    std::vector<CVector3> before, debrisBefore;
    // Taken after the first frames, so movement during those is not counted.
    for (const auto& prop : props->props)
        before.push_back(prop->object.m_matrix.GetPos());
    for (const auto& shell : props->debris)
        debrisBefore.push_back(shell->m_matrix.GetPos());
    long frames = 0;
    for (auto _ : state) {
        props->scene.Update(1.0f);
        props->AfterFrame();
        ++frames;
    }
    // `kIsRate` divides the frame count by the elapsed time, which is wall time because of
    // `UseRealTime`.
    state.counters["updates_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["first_frames_us"] = first * 1e6;
    int moved = 0;
    // Compares positions exactly: a prop that only turned, or came back to the very same point,
    // counts as not moved.
    for (size_t i = 0; i < before.size(); ++i)
        moved += props->props[i]->object.m_matrix.GetPos() == before[i] ? 0 : 1;
    state.counters["props_moved"] = moved;
    int debrisMoved = 0;
    for (size_t i = 0; i < debrisBefore.size(); ++i)
        debrisMoved += props->debris[i]->m_matrix.GetPos() == debrisBefore[i] ? 0 : 1;
    state.counters["debris_moved"] = debrisMoved;
    // Destroys the scene and its objects while the benchmark's collision table is still in place.
    props.reset();
    g_theCollisionTable = savedTable;
}
BENCHMARK(BM_StaticObjects)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
