#pragma once
// Area networks loaded as a level loads them: a version-13 property file written by the builder
// (tools/ai/area_network.h) goes through the property-data loader, which validates the section and
// has the AI import it. Everything the area network keeps level-wide is put back after each test:
// the property data, the compartment boxes, the volumes and links, the search-node pool, the jump
// source and the multiplayer flag. Also: fixed sphere triggers for volumes and link points, and
// the brute-force containment the lookups are compared with.

#include "platform/os/host.h"
#include "source/ai_core/aiareapathfinding.h"
#include "source/ai_core/aipathfinding.h"
#include "source/ai_core/aipathnetworks.h"
#include "source/ai_core/astarsearch.h"
#include "source/ai_script/propertydata.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gamesettings.h"
#include "source/system/tlt_private.h"
#include "tools/ai/area_network.h"
#include "tools/property/property_writer.h"
#include "tools/script/script_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace ai_test {

class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reports().clear();
        platform::set_report_sink([](const char* text) { Reports() += text; });
        platform::set_logging(true);
        m_host = std::make_unique<tools::script::ScriptHost>(16);
        m_jumpSource = AStarGetJumpSource();
    }
    void TearDown() override {
        FreePropertyMemory();
        AIPathFinding::SetCompartmentBoxSource(nullptr);
        CAIAreaPathFinding::ResetAStarVolumes();
        ResetSearchNodePool();
        AStarSetJumpSource(m_jumpSource);
        g_bInMultiplayerMode = 0;
        g_toilet.failed = false;
        m_host.reset();
        platform::set_logging(false);
        platform::set_report_sink(nullptr);
    }

    // What was reported (debug messages included) during the test.
    static std::string& Reports() {
        static std::string text;
        return text;
    }

    // Loads a property file of `network` alone; true when the loader took it.
    bool Load(const tools::ai::AreaNetwork& network) {
        tools::property::PropertyFile file;
        file.version = 13;
        file.areaNetwork = network;
        return LoadBytes(tools::property::write_property_file(file).bytes);
    }
    bool LoadBytes(const std::vector<uint8_t>& bytes) {
        m_host->archive.put("level.bpd", bytes);
        return LoadPropertyBPD("level.bpd", false);
    }
    std::vector<uint8_t> Image() { return m_host->archive.bytes("level.bpd"); }

    static CAreaPathNode* Area(int index) { return AIPathFinding::GetPathNodeByIndex(static_cast<unsigned short>(index)); }
    static int Index(const CAreaPathNode* area) { return AIPathFinding::GetIndexByPathNode(area); }

    // A fixed trigger: a sphere of `radius` at p (its record lives as long as the test).
    TriggerObject* Sphere(const CVector3& p, float radius) {
        m_records.emplace_back();
        KVT_core_Struct& r = m_records.back();
        r.header.size = sizeof(KVT_core_Struct);
        r.header.kind = KIND_CORE;
        r.header.position[0] = p.x, r.header.position[1] = p.y, r.header.position[2] = p.z;
        r.proximityType = 0;
        r.proximity[0] = static_cast<s16>(radius * 16.0f);
        m_triggers.emplace_back();
        m_triggers.back().m_pData = &r;
        return &m_triggers.back();
    }

    std::unique_ptr<tools::script::ScriptHost> m_host;
    AStarJumpSource m_jumpSource = nullptr;
    std::deque<KVT_core_Struct> m_records;
    std::deque<TriggerObject> m_triggers;
};

// True when p lies inside the area by more than `margin` from every edge (its polygon is stored
// counter-clockwise).
inline bool StrictlyInside(const CAreaPathNode& area, const CVector3& p, float margin = 0.001f) {
    const int n = area.NumVertices();
    if (n < 3) return false;
    for (int k = 0; k < n; ++k) {
        const PropVec3& i = area.Vertex(k);
        const PropVec3& j = area.Vertex((k + 1) % n);
        const float ex = j.x - i.x, ey = j.y - i.y;
        const float length = std::sqrt(ex * ex + ey * ey);
        if (length == 0.0f) continue;
        if ((ex * (p.y - i.y) - ey * (p.x - i.x)) / length <= margin) return false;
    }
    return true;
}

// The area of `network` that strictly holds p, by a scan of every area; -1 when none.
inline int BruteForceArea(const CVector3& p, int network) {
    for (int i = 0; i < g_iNumPathFindingAreas; ++i)
        if (g_pPathFindingAreas[i].GetNetwork() == network && StrictlyInside(g_pPathFindingAreas[i], p)) return i;
    return -1;
}

} // namespace ai_test
