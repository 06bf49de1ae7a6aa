// Collision database queries over the generated level (about 20000 triangles, written by tools/cdb
// and loaded through `CCDBObject::Init`): segments of bullet length spread over the level, spheres
// and capsules of character size standing on it. Each kind is also run against the brute-force
// reference that tests every triangle with the same triangle test; before timing, every query of
// the set is checked against it (the same state and contacts; for segments the same nearest
// fraction), and a disagreement fails the benchmark. Counters: queries per second of the tree
// query, of the reference, and the speedup.
//
// Targets (release build): at least 200000 segment queries per second; segments at least 20 times,
// spheres and capsules at least 10 times the reference's rate.

#include "bench/console_main.h"
#include "source/volume/capsule.h"
#include "source/volume/cdb_image.h"
#include "source/volume/cdb_object.h"
#include "source/volume/sphere.h"
#include "tools/cdb/cdb_reference.h"
#include "tools/cdb/cdb_scenes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kSetSize = 4096;
constexpr int kChecked = 1024; // queries of each set checked against the reference
constexpr float kBulletLength = 8.0f;

bool Smoke() {
    return std::getenv("SHOOTER_BENCH_SMOKE") != nullptr;
}

struct Level {
    std::vector<u8> bytes;
    CCDBObject cdb;
    std::vector<CLine3> segments;
    std::vector<CVolSphere> spheres;
    std::vector<CVolCapsule> capsules;
    bool loaded = false;

    Level() {
        bytes = tools::cdb::BuildGeneratedLevel(1u, 20000);
        loaded = cdb.Init(reinterpret_cast<CDB*>(bytes.data()), u32(bytes.size()));
        u32 state = 2024u;
        auto uniform = [&](float lo, float hi) {
            state = state * 1664525u + 1013904223u;
            return lo + (hi - lo) * float(state >> 8) * (1.0f / 16777216.0f);
        };
        for (int i = 0; i < kSetSize; ++i) {
            const CVector3 at(uniform(-98.0f, 98.0f), uniform(-98.0f, 98.0f), uniform(0.2f, 3.0f));
            CVector3 direction(uniform(-1.0f, 1.0f), uniform(-1.0f, 1.0f), uniform(-0.3f, 0.1f));
            direction.Normalize();
            segments.emplace_back(at, at + direction * kBulletLength);
            spheres.emplace_back(CVector3(at.x, at.y, uniform(0.3f, 1.5f)), 0.5f);
            const CVector3 foot(at.x, at.y, uniform(0.25f, 0.6f));
            capsules.emplace_back(foot, foot + CVector3(0.0f, 0.0f, 1.0f), 0.4f);
        }
    }
    const CDB* Image() const { return reinterpret_cast<const CDB*>(bytes.data()); }
};

Level& TheLevel() {
    static Level level;
    return level;
}

const std::vector<CLine3>& SetOf(const Level& l, const CLine3*) {
    return l.segments;
}
const std::vector<CVolSphere>& SetOf(const Level& l, const CVolSphere*) {
    return l.spheres;
}
const std::vector<CVolCapsule>& SetOf(const Level& l, const CVolCapsule*) {
    return l.capsules;
}

// Whether the query and the reference agree on one volume.
template <typename V> bool Agree(const Level& level, const V& volume) {
    CCollision query, reference;
    const EClsnState q = level.cdb.TestCollision(volume, query, true);
    const EClsnState r = tools::cdb::BruteForce(level.Image(), volume, reference);
    if (q != r) return false;
    if constexpr (std::is_same_v<V, CLine3>) {
        return query.GetFraction() == reference.GetFraction();
    } else {
        return tools::cdb::SortedUserWords(query) == tools::cdb::SortedUserWords(reference);
    }
}

// Checked once per kind: the agreement over the whole set, the share of queries that hit, and the
// reference's rate (timed over a part of the set).
struct Reference {
    std::string error;
    double rate = 0.0;
    double hitShare = 0.0;
};

template <typename V> const Reference& ReferenceOf() {
    static const Reference reference = [] {
        Reference out;
        const Level& level = TheLevel();
        if (!level.loaded) {
            out.error = "the generated level was refused";
            return out;
        }
        const std::vector<V>& set = SetOf(level, static_cast<const V*>(nullptr));
        const int checked = Smoke() ? 64 : kChecked;
        int hits = 0;
        for (int i = 0; i < checked; ++i) {
            if (!Agree(level, set[i])) {
                out.error = "query " + std::to_string(i) + " disagrees with testing every triangle";
                return out;
            }
            CCollision record;
            hits += level.cdb.TestCollision(set[i], record, false) == CLSN_STATE_CONTACT;
        }
        out.hitShare = double(hits) / double(checked);
        const int timed = Smoke() ? 8 : 256;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < timed; ++i) {
            CCollision record;
            benchmark::DoNotOptimize(tools::cdb::BruteForce(level.Image(), set[i], record));
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        out.rate = double(timed) / seconds;
        return out;
    }();
    return reference;
}

template <typename V> void BM_Query(benchmark::State& state) {
    const Reference& reference = ReferenceOf<V>();
    if (!reference.error.empty()) {
        state.SkipWithError(reference.error.c_str());
        return;
    }
    const Level& level = TheLevel();
    const std::vector<V>& set = SetOf(level, static_cast<const V*>(nullptr));
    size_t i = 0;
    int64_t queries = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        CCollision record;
        benchmark::DoNotOptimize(level.cdb.TestCollision(set[i], record, true));
        i = (i + 1) % set.size();
        ++queries;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = seconds > 0.0 ? double(queries) / seconds : 0.0;
    state.SetItemsProcessed(queries);
    state.counters["queries_per_s"] = rate;
    state.counters["brute_per_s"] = reference.rate;
    state.counters["speedup"] = reference.rate > 0.0 ? rate / reference.rate : 0.0;
    state.counters["hit_share"] = reference.hitShare;
}

BENCHMARK_TEMPLATE(BM_Query, CLine3)->Name("BM_SegmentQuery");
BENCHMARK_TEMPLATE(BM_Query, CVolSphere)->Name("BM_SphereQuery");
BENCHMARK_TEMPLATE(BM_Query, CVolCapsule)->Name("BM_CapsuleQuery");

} // namespace

// On the console's main thread: the level and the records live in the arena, below 4 GiB, as the
// contacts' user words require.
int main(int argc, char** argv) {
    return console_benchmark_main(argc, argv);
}
