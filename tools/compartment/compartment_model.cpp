// Compartment model objects: a group per geometry, each a compartment-method primitive with the
// variables the compartment binds by name.
#include "tools/compartment/compartment_model.h"

#include "lib/prism/dynamicloader.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/rendermethod.h"
#include "lib/prism/rendertemplate.h"
#include "lib/prism/tar.h"
#include "tools/modelobject/model_writer.h"
#include "tools/rendermethods/method_model.h"
#include "tools/shape/shape_writer.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace tools::compartment {

using modelobject::ModelObjectBuilder;

// Builds a model object from a list of geometries, giving each one primitive in a group of its
// own. While it fills a primitive's field table, it also collects the named variables and the
// texture records by shape; both lists are written after all geometries, once complete. The
// builder hands out offsets as data is added, and the later tables point back to them.
// `CompartmentModelSplit` runs the same build, then splits the bytes by the layout it reports.
std::string ActiveLightsName(int geometry) {
    return "ILights" + std::to_string(geometry);
}

std::string ComputationIndexName(int geometry) {
    return "CComputationIndex::" + std::to_string(geometry);
}

std::vector<u8> CompartmentModelObject(const CompartmentModel& cm, modelobject::Layout* layout) {
    ModelObjectBuilder b;
    const std::map<std::string, std::string> registered = rendermethods::RegisteredFields();
    std::vector<ModelObjectBuilder::Variable> variables;
    std::vector<std::pair<std::string, std::vector<u32>>> shapes; // in order of first use
    std::vector<u32> prims, names;
    for (const std::string& name : cm.extraVariables)
        variables.push_back({name, 1, b.Reserve(64)});

    for (size_t g = 0; g < cm.geometries.size(); ++g) {
        const Geometry& geo = cm.geometries[g];
        const rendermethods::Fixture& f = geo.fixture;
        const Prism::RenderMethod* method = rendermethods::FindMethod(f.method);
        // An unknown method gives up the whole object. The empty result is the failure signal that
        // `CompartmentModelSplit` passes on.
        if (!method) return {};
        std::vector<ModelObjectBuilder::Field> table;
        int texture = 0;
        // The table gets one entry for each field of the method, in the method's order, including
        // those without data.
        for (int i = 0; i < method->FieldCount(); ++i) {
            const std::string field = method->mFieldNames[i];
            ModelObjectBuilder::Field entry;
            entry.count = rendermethods::FieldCount(f, field.c_str());
            if (rendermethods::IsTextureField(field.c_str())) {
                // Textures without a given shape are named by their number within the geometry.
                // Two geometries that name none therefore both ask for "tx0" and share that shape.
                const std::string shape = size_t(texture) < geo.shapes.size()
                                              ? geo.shapes[size_t(texture)]
                                              : "tx" + std::to_string(texture);
                const u32 record = b.Bytes(tools::shape::tar_record(shape.c_str(), true, true), 32);
                b.Define("Prism::TAR", "kvt_tar_" + geo.name + "_" + std::to_string(texture), record,
                         PrismInternal::kTARRecordSize);
                entry.count = 1;
                entry.data = record;
                // The first texture's variable has no number: the names run "Texture", "Texture1",
                // "Texture2".
                variables.push_back(
                    {"TAR::VId_0::" + geo.name + "::Texture" + (texture ? std::to_string(texture) : ""), 1,
                     record});
                // Each shape appears once, with all the records that use it. A linear search
                // through a vector keeps the order of first use, which a map would lose.
                auto known = std::find_if(shapes.begin(), shapes.end(),
                                          [&](const auto& s) { return s.first == shape; });
                if (known == shapes.end())
                    shapes.push_back({shape, {record}});
                else
                    known->second.push_back(record);
                ++texture;
            } else if (const auto bound = registered.find(field); bound != registered.end()) {
                // A registered field is bound by symbol and gets no data of its own here.
                entry.symbol = bound->second;
            } else {
                const std::vector<u8> bytes = rendermethods::FieldData(f, field.c_str());
                // Without data the entry still goes in, with its count, so that later fields keep
                // their positions.
                if (bytes.empty()) {
                    table.push_back(entry);
                    continue;
                }
                const u32 at = b.Bytes(bytes, 32);
                entry.data = at;
                // Each variable is given the offset of the very bytes the primitive's field points
                // to, so whoever writes through the name changes what the primitive reads.
                if (field == "GeomName_ActiveLights")
                    variables.push_back({ActiveLightsName(int(g)), 1, at});
                else if (field == "GeomName_ComputationIndex")
                    variables.push_back({ComputationIndexName(int(g)), 1, at});
                else if (field == "ComputationIndex" && !cm.meshComputation.empty())
                    variables.push_back({cm.meshComputation + std::to_string(g), 1, at});
                else if (field == "GeomName_MatAnim0")
                    variables.push_back({"KVTMatrix::" + geo.name + "::MatAnim0", 1, at});
            }
            table.push_back(entry);
        }
        // A primitive with a stream of its own draws its display list after the stream's head (the
        // inputs it marks changed, so that its textures are bound even after a primitive of the same
        // method); without one it draws through the method's default stream.
        std::optional<u32> stream;
        if (f.ownStream) {
            Prism::PrimitiveType type = Prism::PT_TRIANGLELIST;
            Prism::GeoPrimState state;
            // Setting the type and reading it back turns the fixture's value into the enumeration
            // that the display list needs.
            state.SetPrimitiveType(f.type);
            state.GetPrimitiveType(type);
            const int attributes = method->mpDescription ? method->mpDescription->numAttributes : 1;
            stream = b.Stream(f.streamHead, b.DisplayList(u8(type), f.vertices, attributes));
        }
        prims.push_back(b.Primitive(f.method, table, stream));
        std::vector<u8> text(geo.name.begin(), geo.name.end());
        // The terminator is added by hand, as the builder gets plain bytes.
        text.push_back(0);
        names.push_back(b.Bytes(text, 4));
    }

    const u32 count = u32(cm.geometries.size());
    ModelObjectBuilder::Model model;
    model.groupCount = s32(count);
    if (count) {
        const u32 nameTable = b.Reserve(4 * count);
        for (u32 g = 0; g < count; ++g)
            b.PointTo(nameTable + 4 * g, names[g]);
        model.groupNames = nameTable;
        model.groupSwitches = b.GroupSwitches(std::vector<u16>(count, 1));
        std::vector<std::vector<u32>> groups;
        // One primitive per group keeps group, name and geometry under the same index.
        for (u32 prim : prims)
            groups.push_back({prim});
        model.program = b.GroupProgram(groups);
    }
    auto named = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    // Removal comes first, so a name listed as missing is gone whatever the other lists say about
    // it.
    std::erase_if(variables, [&](const ModelObjectBuilder::Variable& v) { return named(cm.missingVariables, v.name); });
    for (ModelObjectBuilder::Variable& v : variables) {
        if (named(cm.constantVariables, v.name)) v.flags = 0;
        // This moves the variable's storage from its own data onto the first primitive; with no
        // geometries there is none to aim at, and it stays as it was.
        if (named(cm.variablesOverPrimitive, v.name) && !prims.empty()) v.storage = prims[0];
    }
    if (!variables.empty()) {
        model.variables = b.Variables(variables);
        model.variableCount = s32(variables.size());
    }
    if (!cm.looseShape.empty()) {
        // These bytes belong to no primitive, so the shape names a record that no field table
        // refers to.
        const u32 loose = b.Bytes(std::vector<u8>(96, 0x5A), 32);
        shapes.push_back({cm.looseShape, {loose}});
    }
    if (!shapes.empty()) {
        std::vector<ModelObjectBuilder::Shape> list;
        for (const auto& [name, tars] : shapes)
            list.push_back({name, tars, std::vector<bool>(tars.size(), false)});
        model.shapes = b.ModelShapes(list);
    }
    // Only the stored number changes, after the names, switches and program were built for the
    // real count. With two geometries and a stored count of 5, the tables still hold two entries.
    // A negative value keeps the true count.
    if (cm.storedGroupCount >= 0) model.groupCount = cm.storedGroupCount;
    std::copy(cm.centre, cm.centre + 3, model.centre);
    std::copy(cm.boxMin, cm.boxMin + 3, model.boxMin);
    std::copy(cm.boxMax, cm.boxMax + 3, model.boxMax);
    model.radius = cm.radius;
    for (const std::string& name : cm.models)
        b.AddModel(model, name);
    return b.Write(layout);
}

Object CompartmentModelSplit(const CompartmentModel& model) {
    modelobject::Layout layout;
    const std::vector<u8> object = CompartmentModelObject(model, &layout);
    // The layout is of use only when an object was built, so the empty result is returned before
    // the split.
    if (object.empty()) return {};
    return SplitForRtc(object, layout);
}

} // namespace tools::compartment
