// Fuzz target: a level property data file, validated and, when accepted, loaded from the level
// archive (patched in place, its triggers started); then every trigger's by-name reads, channels,
// transforms and lists are taken. Nothing may be read outside the image: the image is copied into a
// buffer of exactly its size, so that the sanitizer sees any read past it. The image an accepted
// file leaves is then loaded once more at the same address, as a level load that finds the archive
// it patched before: the loader takes it as patched and builds its tables over it again. Every
// spline path generated from the file's poly paths is walked to its end by a point that steps toward
// each point the traversal gives (bounded), and evaluated along its length. Every flexible trigger
// is also read as a cover point. The mounted-gun points are registered and the buddy checkpoint chain
// is built and walked (bounded) over every accepted file.

#include "fuzz/fuzz_support.h"
#include "fuzz/patched_image.h"
#include "source/ai_core/aifilter.h"
#include "source/ai_core/aisplinepath.h"
#include "source/ai_core/buddybehaviors.h"
#include "source/ai_core/mmgbehavior.h"
#include "source/ai_core/coverpoint.h"
#include "source/ai_script/flexprop.h"
#include "source/ai_script/propertydata.h"
#include "source/ai_script/triggerobject.h"
#include "source/system/tlt_private.h"
#include "tools/property/ai_points.h"
#include "tools/property/property_writer.h"
#include "tools/script/script_host.h"

#include <bit>
#include <cstring>
#include <vector>

namespace fuzz_property_data {

volatile u32 g_sink;
fuzz::LastPatchedImage g_last;

const char* const kNames[] = {"ID",        "Group",   "Script",     "ProximityType", "Retrigger", "HitPoints",
                              "AttackDistance", "PowerUpCount", "ChildType", "Name", "Model", "Kind",
                              "eRuntimeBinding", "TriggerClass", "Nope"};

u32 list_sum(const u32* list) {
    if (!list) return 0;
    u32 sum = list[0];
    for (u32 i = 0; i < list[0]; i++) sum += list[1 + i];
    return sum;
}

u32 string_sum(const char* s) {
    return s ? static_cast<u32>(std::strlen(s)) : 0;
}

void read_all() {
    u32 sink = 0;
    for (int i = 0; i < g_pNumTriggers; i++) {
        TriggerObject& t = g_pTriggerObjects[i];
        for (const char* name : kNames) {
            sink += static_cast<u32>(t.GetInt(name)) + t.GetBool(name) + static_cast<u32>(t.GetEnum(name));
            sink += std::bit_cast<u32>(t.GetFloat(name));
            sink += string_sum(t.GetString(name)) + list_sum(t.GetList(name)) + t.HasField(name);
            const int offset = t.GetFieldOffset(name);
            if (const u32* data = t.GetData(offset)) sink += *data;
        }
        for (int channel = 0; channel < 52; channel++) sink += static_cast<u32>(t.GetLegacyField(channel));
        CMatrix m;
        t.GetMatrix(m);
        CVector3 v;
        t.GetForward(v);
        sink += std::bit_cast<u32>(m.m[12] + v.x);
        sink += static_cast<u32>(t.GetNativeBindingType()) + t.GetChildType() + static_cast<u32>(t.GetID());
        sink += string_sum(t.GetScript()) + string_sum(t.GetChildScript()) + string_sum(t.GetClassName());
    }
    for (int i = 0; g_pLightVolumes && i < g_pBPDHeader->numLightVolumes; i++) {
        const BPDLightVolume& v = g_pLightVolumes[i];
        for (s32 k = 0; k < v.numPlanes; k++) sink += std::bit_cast<u32>(v.planes.get()[k].d);
        for (s32 k = 0; k < v.numLights; k++) sink += static_cast<u32>(v.lights.get()[k].kind);
    }
    g_sink = sink;
}

void walk_spline_paths() {
    const CAISplinePathManager* manager = g_aigAIFilterGlobalObject.GetSplinePathManager();
    u32 sink = 0;
    for (unsigned i = 0; manager && i < manager->GetPathCount(); i++) {
        CAISplinePath* path = manager->GetPath(i);
        if (path->GetNumSegments() == 0) continue;
        for (float t : {0.0f, 0.3f, 0.999f, 1.0f}) {
            CVector3 p;
            path->Evaluate(t, p);
            path->EvaluateTangent(t, p);
            sink += std::bit_cast<u32>(p.x);
        }
        CAISplinePathTraversal traversal;
        traversal.PrepareForTraversalForward(path, false, nullptr);
        CVector3 position(0.0f, 0.0f, 0.0f), forward(0.0f, 1.0f, 0.0f);
        for (int step = 0; step < 2000 && traversal.GetState() != CAISplinePathTraversal::STATE_END; step++) {
            CVector3 next;
            traversal.GetNextPointForward(position, forward, next);
            CVector3 to = next - position;
            const float length = to.Length();
            position = length <= 0.5f ? next : position + to * (0.5f / length);
        }
        sink += static_cast<u32>(traversal.GetState()) + std::bit_cast<u32>(position.x);
    }
    g_sink = g_sink + sink;
}

// Every flexible trigger read as a cover point: style, team, places and the cover test without self.
void read_cover_points() {
    u32 sink = 0;
    const CVector3 threat(0.0f, 20.0f, 0.0f);
    for (int i = 0; i < g_pNumTriggers; i++) {
        if (!g_pTriggerObjects[i].IsFlexible()) continue;
        const CCoverPoint point(&g_pTriggerObjects[i]);
        CVector3 stand;
        // Read from the disc, style and team can be anything: add them as words, not as ints.
        sink += static_cast<u32>(point.GetStyle()) + static_cast<u32>(point.Team()) +
                static_cast<u32>(point.GetModifiedPosition(stand));
        const CVector3 peek = point.GetPeekLocation();
        sink += std::bit_cast<u32>(stand.x + peek.z) + point.ProvidesCover(stand, &threat, nullptr);
    }
    g_sink = g_sink + sink;
}

// The loader has registered the gun points and built the checkpoint chain; do it once more, as a
// later load would, and walk both.
void walk_ai_points() {
    u32 sink = 0;
    CMountedMachineGunBehavior::DeregisterMMGTriggers();
    CMountedMachineGunBehavior::RegisterMMGTriggers();
    for (int i = 0; i < CMountedMachineGunBehavior::GetMMGPointCount(); i++) {
        TriggerObject* point = CMountedMachineGunBehavior::GetMMGPoint(i);
        sink += static_cast<u32>(point->GetInt("MMGLink")) + static_cast<u32>(point->GetInt("Team"));
        sink += std::bit_cast<u32>(CMountedMachineGunBehavior::GetBestBid(point));
    }
    CBuddyLeadBehavior::CacheBuddyLeadTriggers();
    Checkpoint_t* cp = GetNextCheckpoint(nullptr);
    for (int step = 0; cp && step <= CBuddyLeadBehavior::GetCheckpointCount(); step++) {
        sink += static_cast<u32>(cp->order);
        CBuddyLeadBehavior::HandleCheckpointReachedByPlayer(cp->trigger->GetInt("NodeID"));
        cp = GetNextCheckpoint(cp);
    }
    sink += CBuddyLeadBehavior::GetBuddyLeadCheckpointFromID(-1) != nullptr;
    g_sink = g_sink + sink;
}

// Loads the file the host's archive holds, then reads everything; true when it was accepted.
bool load_and_read(tools::script::ScriptHost& host) {
    const std::vector<uint8_t> bytes = host.archive.bytes("level.bpd");
    const bool patchedBefore = g_last.Repeats(host.archive.data("level.bpd"), bytes);
    SBPDFault fault;
    const bool valid = BPDValidate(host.archive.data("level.bpd"), static_cast<u32>(bytes.size()), &fault);
    const bool loaded = LoadPropertyBPD("level.bpd", false);
    g_toilet.failed = false;
    if (valid != loaded && !patchedBefore) std::abort(); // the load refuses exactly what validation refuses
    if (!loaded) {
        if (host.archive.bytes("level.bpd") != bytes) std::abort(); // a refused file is untouched
        return false;
    }
    read_all();
    walk_spline_paths();
    read_cover_points();
    walk_ai_points();
    if (!LoadPropertyBPD("level.bpd", true)) std::abort();
    read_all();
    walk_spline_paths();
    g_last.Remember(host.archive.data("level.bpd"), host.archive.bytes("level.bpd"));
    FreePropertyMemory();
    CMountedMachineGunBehavior::DeregisterMMGTriggers();
    CBuddyLeadBehavior::ClearBuddyLeadTriggers();
    return true;
}

} // namespace fuzz_property_data

SHOOTER_FUZZ_TARGET(property_data, data, size) {
    if (size > 1u << 18) return;
    tools::script::ScriptHost host(16);
    host.archive.put("level.bpd", std::vector<uint8_t>(data, data + size));
    // An accepted file is loaded again where it lies, patched.
    if (load_and_read(host)) load_and_read(host);
}

SHOOTER_FUZZ_SEEDS(property_data, seeds) {
    using namespace tools::property;
    seeds.add("sample", write_property_file(sample_property_file()).bytes);
    seeds.add("sample_level", write_property_file(sample_level_properties()).bytes);
    PropertyFile v12 = sample_level_properties();
    v12.version = 12;
    seeds.add("sample_level_12", write_property_file(v12).bytes);
    PropertyFile cover = sample_level_properties();
    add_cover_points(cover, {CoverPoint{}, CoverPoint{"Side", 2, 1, 1, 1, "", {1, 2, 3}, {1, 0}}});
    seeds.add("cover_points", write_property_file(cover).bytes);
    PropertyFile buddies = sample_level_properties();
    // A chain 1-2-3 that loops back to 1, and a checkpoint that leads to an id nobody has.
    add_buddy_checkpoints(buddies, {BuddyCheckpoint{"A", 1, 2, true, "", {0, 1, 0}}, BuddyCheckpoint{"B", 2, 3, false, "", {0, 2, 0}},
                                    BuddyCheckpoint{"C", 3, 1, false, "", {0, 3, 0}}, BuddyCheckpoint{"D", 7, 99, false, "", {0, 4, 0}}});
    buddies.properties.push_back(gun_way_point(GunWayPoint{"Gunner2", 30, 2, 1, "", {1, 1, 0}, {1, 0}}));
    seeds.add("ai_points", write_property_file(buddies).bytes);
    int n = 0;
    for (const BrokenProperty& b : broken_property_files()) seeds.add("broken_" + std::to_string(n++), b.bytes);
}
