// Fuzz target: property strings of run-time allocated objects, as a model object names them, through
// both run-time allocation constructors (primitive states and texture-reference arrays) and their
// destructors, with shapes registered for the names the strings may use.

#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "lib/prism/dynamicloader.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/property.h"
#include "lib/prism/tar.h"
#include "tools/shape/shape_writer.h"

#include <cstdlib>
#include <string>

namespace fuzz_property_string {

namespace ts = tools::shape;

// A checked sample file whose entries are registered under their names.
void register_shapes() {
    // The initialiser of a function-local static runs once per process, so the shapes are
    // registered for the first input and stay registered for the later ones.
    static const bool done = [] {
        static const std::vector<u8> bytes = ts::write(ts::sample_entries());
        // Static because the registered symbols refer to entries of this file and are looked up by
        // later inputs. It holds 65536 bytes, and a larger sample aborts before the copy.
        alignas(32) static u8 file[1u << 16];
        if (bytes.size() > sizeof file) std::abort();
        std::memcpy(file, bytes.data(), bytes.size());
        // The sample comes from the writer, not from the input, so a failed check here is a broken
        // setup and stops the run.
        if (SHAPE_checkfile(file, unsigned(bytes.size()), "sample") != 1) std::abort();
        const s32 count = load_be_u32(file + 8);
        for (s32 i = 0; i < count; ++i) {
            // Zero-filled, with a fifth byte beyond the four of a name, so that the name ends in a
            // NUL when all four are used.
            char name[5] = {};
            SHAPE_name(file, i, name);
            // The name is cut at its first space: "c8  " becomes "shape_c8". Without a space, find
            // gives npos and the whole name is kept, as in "shape_rgba".
            const std::string symbol = "shape_" + std::string(name).substr(0, std::string(name).find(' '));
            Prism::DynamicLoader::RegisterVar(symbol.c_str(), SHAPE_entry(file, i));
        }
        return true;
    }();
    (void)done;
}

} // namespace fuzz_property_string

SHOOTER_FUZZ_TARGET(property_string, data, size) {
    if (size > 4096) return;
    fuzz::start_prism();
    register_shapes();
    const std::string text(reinterpret_cast<const char*>(data), size); // up to the first NUL

    {
        // The parser alone comes first: whatever the text, a property it yields must have a name
        // and between one and ValueSlots() values, none of them null.
        PrismInternal::PropertyList list(text.c_str());
        for (const PrismInternal::Property& p : list) {
            if (!p.name || p.count < 1 || p.count > list.ValueSlots()) std::abort();
            for (int v = 0; v < p.count; ++v)
                if (!p.values[v]) std::abort();
        }
    }

    int count = 0;
    bool owned = false;
    void* state = PrismInternal::RuntimeAllocGeoPrimStateConstructor(text.c_str(), nullptr, count, owned, "fuzz");
    if (state) static_cast<Prism::GeoPrimState*>(state)->Use();
    // Called for a null state too, so a string that gives no object also goes through the
    // destructor.
    PrismInternal::RuntimeAllocGeoPrimStateDestructor(state, count);

    // Starts out of range, so a constructor that returns a block without setting the count is
    // caught by the check below.
    count = -1;
    void* block = PrismInternal::RuntimeAllocTARConstructor(text.c_str(), nullptr, count, owned, "fuzz");
    if (block) {
        if (count < 1) std::abort();
        static_cast<Prism::TAR*>(block)->Use();
        // The last element, at a stride of 96 bytes: for a count of 3 it starts at byte 192. Using
        // it as well as the first touches both ends of the array.
        reinterpret_cast<Prism::TAR*>(static_cast<u8*>(block) + size_t(count - 1) * 96)->Use();
    }
    PrismInternal::RuntimeAllocTARDestructor(block, count);
    GXFlush();
}

SHOOTER_FUZZ_SEEDS(property_string, seeds) {
    auto add = [&](const char* name, const char* text) {
        // The seed leaves out the literal's NUL; the target's string copy supplies one.
        seeds.add(name, std::vector<uint8_t>(text, text + std::strlen(text)));
    };
    add("state", "UID=1;SetPrimitiveType=Prism::PT_TRIANGLESTRIP;SetCullEnable=true;SetAlphaBlendMode=Prism::ABM_ADD;"
                 "SetTransparencyMethod=Prism::TM_ALPHA;SetAlphaCompareValue=8;SetAlphaTestMethod=Prism::ATM_GEQUAL");
    add("state_platform", "GCEXTOBJ_SetZWritesEnable=false;GCEXTOBJ_SetCullDirection=Prism::CD_CLOCKWISE;"
                          "GCEXTOBJ_SetBlendMode=Prism::GCBM_BLEND,Prism::GCBL_SRCALPHA,Prism::GCBL_ONE,Prism::GCLO_COPY");
    add("state_vertex", "GCEXTOBJ_SetCurrentVertex=20992,1;GCEXTOBJ_SetAttributeFormat=5,Prism::GCA_VA_POS,"
                        "Prism::GCCC_POS_XYZ,Prism::GCCT_F32");
    add("tar", "SHAPENAME=rgba,3;UID=x;SetFilterMode=Prism::FM_POINT;SetClampMode=Prism::CM_MIRROR;"
               "SetMIPMAPLODBias=-1.5;SetMIPMAPMode=Prism::MMM_NEAREST");
    add("tar_platform", "SHAPENAME=c8,2;CLUTNAME=c4;GCEXTOBJ_SetLODBiasClamp=true;GCEXTOBJ_SetClampModeU=Prism::GCCM_WRAP;"
                        "GCEXTOBJ_SetClampModeV=Prism::GCCM_MIRROR");
    add("tar_palette32", "SHAPENAME=dbl,1;SetFilterMode=Prism::FM_ANISOTROPIC");
    // Separators in odd places: empty properties, a missing name, repeated equals signs, an empty
    // value, and a last property without a semicolon.
    add("grammar", ";;,=a=1=2,3;b=;c,d=e");
}
