// Fuzz target: a version-13 level property file whose area network is validated and, when accepted,
// imported; then lookups at points spread over the network, straight walks (`DirectPath`),
// clipping (`ClipLineToBorderEdge`) and A* searches between areas, out-of-area refreshes between
// them. Nothing may be read outside the image (it lies in a buffer of exactly its size), no walk may
// hang, and every search node must be back in the pool afterwards.

#include "fuzz/fuzz_support.h"
#include "source/ai_core/aiareapathfinding.h"
#include "source/ai_core/aipathfinding.h"
#include "source/ai_core/astarsearch.h"
#include "source/ai_script/propertydata.h"
#include "source/system/tlt_private.h"
#include "tools/ai/area_network.h"
#include "tools/property/property_writer.h"
#include "tools/script/script_host.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <vector>

namespace fuzz_area_network {

volatile u32 g_sink;
// The image the last accepted input left after its patch-up, and where it lay.
const u8* g_lastAt = nullptr;
std::vector<uint8_t> g_lastPatched;

// The points and pairs come from the input itself, so a run replays exactly.
struct Stream {
    u32 state;
    u32 next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    float unit() { return static_cast<float>(next() & 0xFFFF) / 65535.0f; }
};

bool NoBoxes(int, CVector3&, CVector3&) {
    return false;
}

void exercise(u32 seed) {
    if (!g_pPathFindingAreas || g_iNumPathFindingAreas <= 0 || g_iNumAreaVertices <= 0) return;
    // The ground the vertices span, a little beyond.
    float lo[2] = {g_pAreaVertices[0].x, g_pAreaVertices[0].y}, hi[2] = {lo[0], lo[1]};
    for (int i = 0; i < g_iNumAreaVertices; ++i) {
        const PropVec3& v = g_pAreaVertices[i];
        if (!(v.x >= -1e6f && v.x <= 1e6f && v.y >= -1e6f && v.y <= 1e6f)) continue;
        lo[0] = std::min(lo[0], v.x), lo[1] = std::min(lo[1], v.y);
        hi[0] = std::max(hi[0], v.x), hi[1] = std::max(hi[1], v.y);
    }
    Stream s{seed};
    auto point = [&] {
        return CVector3(lo[0] - 1.0f + (hi[0] - lo[0] + 2.0f) * s.unit(), lo[1] - 1.0f + (hi[1] - lo[1] + 2.0f) * s.unit(), 0.0f);
    };
    u32 sink = 0;
    for (int i = 0; i < 64; ++i) {
        const CVector3 p = point();
        const int network = static_cast<int>(s.next() % 4) - 1;
        CAreaPathNode* area = AIPathFinding::GetClosestPathNode(p, network);
        sink += AIPathFinding::IsPointOnNetwork(p);
        if (!area) continue;
        CVector3 out;
        sink += area->ContainsPoint(p) + area->GetClosestPointOnBorder(p, out);
        sink += std::bit_cast<u32>(area->GetClosestPointSquared(p, &out) + area->GetFurthestVertex(p, point(), &out, s.next() & 1));
        sink += static_cast<u32>(AIPathFinding::GetIndexByPathNode(area->GetCloserLink(p)));
        const CVector3 q = point();
        sink += DirectPath(area, CLine2(CVector2(p.x, p.y), CVector2(q.x, q.y)));
        CVector3 from = p, to = q;
        CAreaPathNode* end = nullptr;
        sink += ClipLineToBorderEdge(area, from, to, &end);
    }
    s.next();
    AIPathFinding::SetCompartmentBoxSource(NoBoxes);
    for (int i = 0; i < 8; ++i) {
        CAreaPathNode* start = AIPathFinding::GetPathNodeByIndex(static_cast<unsigned short>(s.next() % g_iNumPathFindingAreas));
        CAreaPathNode* goal = AIPathFinding::GetPathNodeByIndex(static_cast<unsigned short>(s.next() % g_iNumPathFindingAreas));
        CAIAreaPathFinding walker;
        walker.m_vPosition = point();
        walker.m_vDestination = point();
        const bool anyStart = (s.next() & 3) == 0;
        for (CAreaSearchNode* n = walker.GetSearchNode(anyStart ? nullptr : start, goal, walker.m_vPosition, walker.m_vDestination);
             n; n = walker.GetSearchNode(nullptr, goal, walker.m_vPosition, walker.m_vDestination))
            sink += std::bit_cast<u32>(n->m_fTotal);
        walker.CleanupAStarPathWalk();
        if (i == 3) AIPathFinding::UpdateAStarNodesOutOfArea();
    }
    AIPathFinding::SetCompartmentBoxSource(nullptr);
    AIPathFinding::ResetAreaPathNodes();
    if (CAreaSearchNode::GetFreeCount() != CAreaSearchNode::kPoolSize) std::abort(); // a node leaked
    g_sink = sink;
}

} // namespace fuzz_area_network

SHOOTER_FUZZ_TARGET(area_network, data, size) {
    if (size > 1u << 18) return;
    std::vector<uint8_t> bytes(data, data + size);
    tools::script::ScriptHost host(16);
    host.archive.put("level.bpd", bytes);
    // The loader knows the image it patched last by its address and its bytes, and takes it as it
    // is when both come again. The fuzzer can rebuild such an image (it learns the patched words
    // from the loader's comparison), and the host puts each input at the same address.
    const bool patchedBefore =
        host.archive.data("level.bpd") == fuzz_area_network::g_lastAt && bytes == fuzz_area_network::g_lastPatched;
    SBPDFault fault;
    const bool valid = BPDValidate(host.archive.data("level.bpd"), static_cast<u32>(size), &fault);
    const bool loaded = LoadPropertyBPD("level.bpd", false);
    g_toilet.failed = false;
    if (valid != loaded && !patchedBefore) std::abort(); // the load refuses exactly what validation refuses
    if (!loaded) {
        if (host.archive.bytes("level.bpd") != bytes) std::abort(); // a refused file is untouched
        return;
    }
    u32 seed = static_cast<u32>(size);
    for (size_t i = 0; i < size; i += 97) seed = seed * 31u + data[i];
    fuzz_area_network::exercise(seed);
    fuzz_area_network::g_lastAt = host.archive.data("level.bpd");
    fuzz_area_network::g_lastPatched = host.archive.bytes("level.bpd");
    FreePropertyMemory();
}

SHOOTER_FUZZ_SEEDS(area_network, seeds) {
    namespace tai = tools::ai;
    auto add = [&](const std::string& name, const tai::AreaNetwork& network) {
        tools::property::PropertyFile file;
        file.version = 13;
        file.areaNetwork = network;
        seeds.add(name, tools::property::write_property_file(file).bytes);
    };
    add("grid", tai::build_area_network(tai::grid_areas(6, 5, 1.0f, 0.0f, 0.0f, 0.0f)));
    add("two_rooms", tai::build_area_network(tai::two_rooms_with_door()));
    add("maze", tai::maze_network(8, 8, 3, 0.2f, 0.1f));
    add("holes", tai::build_area_network(tai::rect_with_holes({0, 0, 8, 6}, {{2, 1, 3, 4}, {5, 2, 7, 3}}, 0.0f)));
    add("sample_level", tai::sample_level_network());
    seeds.add("sample_level_file", tools::property::write_property_file(tools::property::sample_level_properties()).bytes);
    int n = 0;
    for (const tai::BrokenAreaNetwork& b : tai::broken_area_network_files()) seeds.add("broken_" + std::to_string(n++), b.bytes);
}
