// Fuzz target: a version-13 level property file whose area network is validated and, when accepted,
// imported; then lookups at points spread over the network, straight walks (`DirectPath`),
// clipping (`ClipLineToBorderEdge`) and A* searches between areas, out-of-area refreshes between
// them. Nothing may be read outside the image (it lies in a buffer of exactly its size), no walk may
// hang, and every search node must be back in the pool afterwards.

#include "fuzz/fuzz_support.h"
#include "fuzz/network_points.h"
#include "fuzz/patched_image.h"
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
fuzz::LastPatchedImage g_last;

bool NoBoxes(int, CVector3&, CVector3&) {
    return false;
}

void exercise(u32 seed) {
    if (!g_pPathFindingAreas || g_iNumPathFindingAreas <= 0 || g_iNumAreaVertices <= 0) return;
    // The points and pairs come from the input itself, so a run replays exactly.
    const fuzz::NetworkExtent extent = fuzz::NetworkExtent::Loaded();
    fuzz::PointStream s{seed};
    auto point = [&] { return extent.Point(s); };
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
    const bool patchedBefore = g_last.Repeats(host.archive.data("level.bpd"), bytes);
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
    g_last.Remember(host.archive.data("level.bpd"), host.archive.bytes("level.bpd"));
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
