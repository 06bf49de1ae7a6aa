// Fuzz target: models of linked model objects, checked when constructed and drawn. The input is a
// model object; it is linked in place (the device's constructor types registered, the test render
// methods and the global matrices named), and every "Model" symbol is drawn through the test method
// (three variations), then queried for its variables and model shapes. The CPU side may read or
// write nothing outside the object. The commands the draws queued are dropped, not executed: the
// graphics processor reads vertex arrays wherever a display list's indices lead, as the console's
// does, which the decoder confines to mapped memory but the poisoning around the input would flag.

#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "lib/prism/dynamicloader.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/model.h"
#include "lib/prism/tar.h"
#include "lib/prism/viewport.h"
#include "platform/gx/gx_host.h"
#include "tests/prism/test_methods_impl.h"
#include "tools/modelobject/model_writer.h"
#include "tools/rendermethods/skin_model.h"

using Prism::DynamicLoader;

namespace {

GxJournal g_journal;

void Start() {
    static const bool started = [] {
        fuzz::start_prism();
        DynamicLoader::gConsPool.AddType("Prism::TAR", PrismInternal::TARConstructor, PrismInternal::TARDestructor,
                                         PrismInternal::kTARRecordSize);
        DynamicLoader::gConsPool.AddType("Model", PrismInternal::ModelConstructor, PrismInternal::ModelDestructor,
                                         PrismInternal::kModelRecordSize);
        DynamicLoader::gRuntimeAllocConsPool.AddType("Prism::GeoPrimState",
                                                     PrismInternal::RuntimeAllocGeoPrimStateConstructor,
                                                     PrismInternal::RuntimeAllocGeoPrimStateDestructor);
        Prism::SymbolInit();
        for (Prism::RenderMethod* m = PrismInternal::gpRenderMethodList; m; m = m->mpNext)
            DynamicLoader::RegisterVar(m->mName, m);
        g_journal.set_keep_vertices(false);
        platform::gx_set_journal(&g_journal);
        return true;
    }();
    (void)started;
}

} // namespace

SHOOTER_FUZZ_TARGET(data, size) {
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
        GXAbortFrame();
        g_journal.clear();
    }
}

SHOOTER_FUZZ_SEEDS(seeds) {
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
}
