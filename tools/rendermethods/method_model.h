#pragma once
// Model objects of the compartment and mesh render methods ("Kvt3_Cpt_...", "Kvt3_Msh_..."): one
// loadable object holding one model "root" whose program draws one primitive of a `Fixture`, for
// tests, fuzz seeds and content.
//
// Inside the object: the primitive, the data of every field that is not bound to a registered
// variable (the same bytes `FieldData` gives, each on a 32-byte boundary), a shape file with one
// image per texture layer (`TextureEntry`) whose entries are "SHAPE" symbols "shape_tx<k>", one
// stored "Prism::TAR" record per texture field naming its image (wrap in both directions), and for
// `ownStream` the stream with a display list of 16-bit indices. Fields bound by name are undefined
// symbols the loader resolves to the variables the game registers: the model-view and view
// matrices, the mesh light block "g_pKVTLightBlock", the compartment light table
// "Compartment::Lights". Their counts are the fixture's; `counts` and `data` override a field's
// count or bytes (hostile primitives).
//
// `MethodModelLayout` says where the records lie as offsets into the object's data section, named
// as `MemoryPrimitive::Regions` names them ("primitive", each field's name, "shapes", "list",
// "stream"), so that a draw of the linked object can be compared with a draw of the primitive
// built in memory.

#include "tools/modelobject/model_writer.h"
#include "tools/rendermethods/method_fixture.h"

#include <map>
#include <string>
#include <vector>

namespace tools::rendermethods {

// The fields the game's model objects bind to registered variables, by field name.
std::map<std::string, std::string> RegisteredFields();

struct MethodModel {
    Fixture fixture;
    std::map<std::string, std::string> bound = RegisteredFields(); // field name -> symbol
    std::map<std::string, s32> counts;                             // field name -> stored count
    std::map<std::string, std::vector<u8>> data;                   // field name -> stored bytes
};

struct MethodModelLayout {
    u32 root = 0; // the model record
    struct Region {
        u32 offset;
        u32 size;
        std::string name;
    };
    std::vector<Region> regions;
};

// The object; empty when the fixture's method is not registered.
std::vector<u8> MethodModelObject(const MethodModel& model, MethodModelLayout* layout = nullptr);

// --- parts shared by the render-method model objects ----------------------------------------------

// A primitive state of `type` with the fixture's blending (the bytes `FieldData` gives for "State").
u32 AddState(modelobject::ModelObjectBuilder& b, const Fixture& fixture);
// The light block of three directional lights and the ambient colour (112 bytes of floats).
u32 AddLightBlock(modelobject::ModelObjectBuilder& b, const float (&block)[28]);
// A field bound by name to a registered variable.
modelobject::ModelObjectBuilder::Field BoundField(const std::string& symbol, s32 count = 1);
// The model "root" drawing `primitives` in order, without groups; answers its offset.
u32 AddRootModel(modelobject::ModelObjectBuilder& b, const std::vector<u32>& primitives);

} // namespace tools::rendermethods
