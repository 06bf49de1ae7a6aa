// Fuzz target: models of linked model objects, checked when constructed and drawn. The input is a
// model object; it is linked in place (the device's constructor types registered, the test render
// methods and the global matrices named, the compartment light table and the mesh light block
// registered as the game registers them), and every "Model" symbol is drawn (three variations), then
// queried for its variables and model shapes. The seeds draw the test method, the skin methods and
// every compartment and mesh method in both of their computation blocks. The CPU side may read or
// write nothing outside the object. The commands the draws queued are dropped, not executed: the
// graphics processor reads vertex arrays wherever a display list's indices lead, as the console's
// does, which the decoder confines to mapped memory but the poisoning around the input would flag.
// A character mesh is built over each object too: its geometries hidden and shown by name, bound to
// a shape file, and both sets set up and drawn.

#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "lib/prism/dynamicloader.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/model.h"
#include "lib/prism/tar.h"
#include "lib/prism/viewport.h"
#include "platform/gx/gx_host.h"
#include "lib/prism/shape.h"
#include "source/Character/mesh.h"
#include "source/compartment/lightcache.h"
#include "source/display/light.h"
#include "tests/prism/test_methods.h"
#include "tools/modelobject/model_writer.h"
#include "tools/rendermethods/method_model.h"
#include "tools/anim/sample_character.h"
#include "tools/rendermethods/skin_model.h"

#include <limits>

namespace fuzz_model_draw {

using Prism::DynamicLoader;

GxJournal g_journal;
alignas(32) u8 g_fuzzSkinPalette[69 * 64];
std::vector<u8> g_fuzzShapes;

// A mesh over the object: names, sets and the texture binding.
void ExerciseMesh(DynamicLoader& loader) {
    Norv::Resource::Pointer<Norv::Character::Mesh> mesh = Norv::Character::Mesh::Over("fuzz", &loader);
    if (!mesh || !mesh->GetModel()) return;
    mesh->Bind(reinterpret_cast<ShapeFile*>(g_fuzzShapes.data()));
    std::vector<std::string> names;
    for (const auto& entry : mesh->GetGeometries())
        names.push_back(entry.first);
    if (!names.empty()) mesh->Hide(names.front().c_str());
    const MATRIX4 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    for (bool normal : {true, false}) {
        mesh->DrawSetup(normal);
        mesh->GetModel()->Draw(identity);
    }
    if (!names.empty()) mesh->Show(names.front().c_str());
    COORD3 centre;
    float radius;
    mesh->GetBoundingSphere(centre, radius);
}

// Run-time texture arrays as the device makes them, every one destroyed with its input's loader.
void* OwnedTARs(const char* properties, DynamicLoader* loader, int& count, bool& owned, const char* name) {
    void* block = PrismInternal::RuntimeAllocTARConstructor(properties, loader, count, owned, name);
    owned = true;
    return block;
}

void Start() {
    static const bool started = [] {
        fuzz::start_prism();
        DynamicLoader::gConsPool.AddType("Prism::TAR", PrismInternal::TARConstructor,
                                         PrismInternal::TARDestructor, PrismInternal::kTARRecordSize);
        DynamicLoader::gConsPool.AddType("Model", PrismInternal::ModelConstructor,
                                         PrismInternal::ModelDestructor, PrismInternal::kModelRecordSize);
        DynamicLoader::gRuntimeAllocConsPool.AddType("Prism::GeoPrimState",
                                                     PrismInternal::RuntimeAllocGeoPrimStateConstructor,
                                                     PrismInternal::RuntimeAllocGeoPrimStateDestructor);
        DynamicLoader::gRuntimeAllocConsPool.AddType("Prism::TAR", OwnedTARs,
                                                     PrismInternal::RuntimeAllocTARDestructor);
        Prism::SymbolInit();
        CLightCache::RegisterTable();
        CLight::InitClass(nullptr);
        // Sixteen lights as a compartment's light block holds them: the first and the last differ.
        CLightCache::CLightBlock block;
        for (int i = 0; i < CLightCache::kNumLights - 1; ++i)
            block.AddLight(CNormColor(200, 100, 50, 1), CVector3(1, 2, 3), 40);
        block.AddLight(CNormColor(300, -5, 255, 1), CVector3(-4, 0, 6), 10);
        CLightCache::CopyToRenderTable(block, block.GetNumLights());
        CLight::SetBlockLight(0, 0, 0, 1, 1, 0.5f, 0.25f);
        CLight::SetBlockAmbient(0.25f, 0.25f, 0.25f);
        for (Prism::RenderMethod* m = PrismInternal::gpRenderMethodList; m; m = m->mpNext)
            DynamicLoader::RegisterVar(m->mName, m);
        DynamicLoader::RegisterVar("PrismAnimationBuffer", g_fuzzSkinPalette, sizeof g_fuzzSkinPalette);
        g_fuzzShapes = tools::anim::SampleShapeFile();
        if (SHAPE_checkfile(g_fuzzShapes.data(), unsigned(g_fuzzShapes.size()), "fuzz") != 1) g_fuzzShapes.clear();
        g_journal.set_keep_vertices(false);
        platform::gx_set_journal(&g_journal);
        return true;
    }();
    (void)started;
}

} // namespace fuzz_model_draw

SHOOTER_FUZZ_TARGET(model_draw, data, size) {
    if (size > (1u << 20)) return;
    Start();
    fuzz::PlacedInput<(1u << 20)> input(data, size);
    {
        DynamicLoader loader(input.data(), unsigned(input.size()), nullptr, false, nullptr);
        const MATRIX4 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        void* address = nullptr;
        for (int i = 0; loader.GetNextAddr("Model", i, address);) {
            Prism::Model* model = static_cast<Prism::Model*>(address);
            if (!model || !PrismInternal::FindModelObject(model)) continue; // not constructed
            for (s32 variation : {0, 3, -7}) {
                model->mVariation = variation;
                model->Draw(identity);
            }
            const Prism::Model::VariableTable& variables = model->Variables();
            variables.find_first("KVTM");
            variables.find_end("Comp");
            const Prism::Model::TARList list = model->GetTARList("ab");
            for (int t = 0; t < list.mCount; ++t) {
                Prism::Model::ModelShape::TAR_iterator it(list.mpTARs, t, list.mCount, list.mVariationOffset,
                                                          list.mpBits);
                (void)*it;
            }
        }
        if (!g_fuzzShapes.empty()) ExerciseMesh(loader);
        GXAbortFrame();
        g_journal.clear();
    }
}

SHOOTER_FUZZ_SEEDS(model_draw, seeds) {
    seeds.add("sample", tools::modelobject::SampleModelObject());
    for (const tools::modelobject::HostileModel& h : tools::modelobject::HostileModelObjects()) {
        std::string name = h.what;
        for (char& c : name)
            if (c == ' ') c = '_';
        seeds.add(name, h.bytes);
    }
    // Skin primitives: weight counts, bone numbers and matrix indices, sound and not.
    namespace rm = tools::rendermethods;
    rm::SkinModelPrimitive one, blended, full, over, none, pastPalette, player;
    blended.weights = {{{0.5f, 0.5f, 0}, {0, 1, 0}}, {{0.5f, 0.25f, 0.25f}, {1, 2, 3}}};
    blended.slots = {0, 1, 1, 0, 1, 0};
    full.weights.assign(10, rm::WeightRecord{{1, 0, 0}, {2, 0, 0}});
    full.slots = {0, 3, 9, 9, 3, 0};
    over.weights.assign(11, rm::WeightRecord{});
    over.slots = {10, 12, 0};
    none.weightCount = 0;
    pastPalette.weights = {{{0.5f, 0.5f, 0}, {0, 200, 0}}};
    player.method = "Kvt3_PlayerSkin_LitTextureObjectFog";
    player.weights = {{{1, 0, 0}, {3, 0, 0}}};
    seeds.add("skin", rm::SkinModelObject({one, blended, full, player}));
    seeds.add("skin_counts", rm::SkinModelObject({over, none, one}));
    seeds.add("skin_bones", rm::SkinModelObject({pastPalette, blended}, 4, 70));
    seeds.add("character_mesh", tools::anim::SampleMeshObject());
    rm::CharacterMeshPlan unterminated;
    rm::CharacterGeometry piece;
    piece.weights = {{}};
    piece.vertices.resize(3);
    piece.name = "first";
    unterminated.geometries = {piece, piece};
    unterminated.geometries[1].name = "*second";
    unterminated.unterminatedName = 1;
    seeds.add("character_mesh_unterminated", rm::CharacterMeshObject(unterminated));
    unterminated.unterminatedName = -1;
    unterminated.shapeOverState = true;
    seeds.add("character_mesh_shape_over_state", rm::CharacterMeshObject(unterminated));

    // Every compartment and mesh method in both blocks, own streams and default ones, the lights bound
    // to the registered table and block or held inside the object.
    int n = 0;
    for (Prism::RenderMethod* m = PrismInternal::gpRenderMethodList; m; m = m->mpNext) {
        const std::string name = m->mName;
        if (name.rfind("Kvt3_Cpt_", 0) != 0 && name.rfind("Kvt3_Msh_", 0) != 0) continue;
        for (s16 block : {3, 4}) {
            rm::MethodModel model;
            model.fixture.method = name;
            model.fixture.block = block;
            model.fixture.ownStream = (n + block) % 2 == 0;
            model.fixture.vertices = 3 + n % 4;
            model.fixture.seed = u32(n);
            model.fixture.activeLights[1] = 15;
            model.fixture.lights.resize(16);
            if (n % 3 == 0) model.bound.erase(rm::IsMeshMethod(name) ? "LightSources" : "Lights");
            seeds.add("method_" + name + "_" + std::to_string(block), rm::MethodModelObject(model));
        }
        ++n;
    }

    // Hostile primitives: light numbers outside "Lights", flags that are not whole, counts beyond
    // their data.
    struct Hostile {
        const char* name;
        const char* method;
        void (*edit)(rm::MethodModel&);
    };
    const Hostile hostile[] = {
        {"lights_below", "Kvt3_Cpt_Texture1",
         [](rm::MethodModel& m) {
             m.fixture.activeLights[0] = -2;
             m.fixture.activeLights[1] = std::numeric_limits<s32>::min();
             m.fixture.activeLights[2] = 0;
         }},
        {"lights_past_table", "Kvt3_Cpt_Color",
         [](rm::MethodModel& m) {
             m.fixture.lights.resize(2);
             m.fixture.activeLights[0] = 2;
             m.fixture.activeLights[1] = 16;
             m.fixture.activeLights[2] = std::numeric_limits<s32>::max();
             m.fixture.activeLights[3] = 1;
         }},
        {"lights_past_own", "Kvt3_Cpt_Texture2",
         [](rm::MethodModel& m) {
             m.bound.erase("Lights");
             m.fixture.lights.resize(2);
             m.fixture.activeLights[0] = 2;
             m.fixture.activeLights[1] = 1;
             m.fixture.activeLights[2] = 3;
         }},
        {"lights_count_beyond_table", "Kvt3_Cpt_Falloff_Texture1Envmap",
         [](rm::MethodModel& m) {
             m.counts["Lights"] = 100000;
             m.fixture.activeLights[0] = 16;
             m.fixture.activeLights[1] = 99999;
             m.fixture.activeLights[2] = 15;
         }},
        {"lights_count_beyond_object", "Kvt3_Cpt_Texture1Lightmap",
         [](rm::MethodModel& m) {
             m.bound.erase("Lights");
             m.counts["Lights"] = 0x7FFFFFFF;
             m.fixture.activeLights[0] = 1;
             m.fixture.activeLights[1] = 5000;
         }},
        {"flags_half", "Kvt3_Cpt_Texture1Envmap",
         [](rm::MethodModel& m) { m.fixture.renderFlags[0] = 0.5f; }},
        {"flags_mode_6_9", "Kvt3_Cpt_Texture2Lightmap",
         [](rm::MethodModel& m) { m.fixture.renderFlags[2] = 6.9f; }},
        {"flags_nan", "Kvt3_Msh_Texture2Lightmap",
         [](rm::MethodModel& m) {
             m.fixture.renderFlags[0] = std::numeric_limits<float>::quiet_NaN();
             m.fixture.renderFlags[2] = std::numeric_limits<float>::quiet_NaN();
         }},
        {"flags_huge", "Kvt3_Cpt_Texture2Lightmap",
         [](rm::MethodModel& m) {
             m.fixture.renderFlags[0] = 1e30f;
             m.fixture.renderFlags[2] = -1e30f;
         }},
        {"vertex_counts_beyond_data", "Kvt3_Msh_Texture1",
         [](rm::MethodModel& m) {
             for (const char* f : {"Coordinates", "Colours", "Normals", "UV"})
                 m.counts[f] = 1 << 20;
             m.fixture.ownStream = true;
         }},
        {"light_block_count", "Kvt3_Msh_Falloff_Texture2",
         [](rm::MethodModel& m) {
             m.counts["LightSources"] = 64;
             m.counts["MVMatrix"] = 9;
             m.counts["ViewMatrix"] = -3;
         }},
        {"computation_7", "Kvt3_Msh_Color", [](rm::MethodModel& m) { m.fixture.block = 7; }},
        {"computation_minus", "Kvt3_Cpt_Falloff_Texture2", [](rm::MethodModel& m) { m.fixture.block = -4; }},
        {"fields_short", "Kvt3_Cpt_Texture2Lightmap",
         [](rm::MethodModel& m) {
             // Flags, light numbers and the computation value cut short at the end of their data.
             m.data["RenderFlags"] = {0x3F, 0x80};
             m.data["GeomName_ActiveLights"] = {0, 0, 0, 0};
             m.data["GeomName_ComputationIndex"] = {0};
             m.data["Offset"] = {0x41};
         }},
        {"light_block_bound_to_matrix", "Kvt3_Msh_Texture2",
         [](rm::MethodModel& m) { m.bound["LightSources"] = "Prism::ViewPort::gpModelMatrix"; }},
        {"textures_bound_to_variables", "Kvt3_Cpt_Texture1Envmap",
         [](rm::MethodModel& m) {
             m.bound["GeomName_Texture"] = "Compartment::Lights";
             m.bound["GeomName_Texture1"] = "__Prism::TAR:::RUNTIME_ALLOC::SHAPENAME=tx1,2;UID=t";
         }},
        {"texture_counts", "Kvt3_Msh_Texture2Lightmap",
         [](rm::MethodModel& m) {
             m.counts["Texture"] = 0;
             m.counts["Texture1"] = 9;
             m.counts["Texture2"] = -1;
         }},
    };
    for (const Hostile& h : hostile) {
        rm::MethodModel model;
        model.fixture.method = h.method;
        model.fixture.block = 4;
        model.fixture.lights.resize(3);
        h.edit(model);
        seeds.add(std::string("method_hostile_") + h.name, rm::MethodModelObject(model));
    }
}
