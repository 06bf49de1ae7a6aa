#pragma once
// Compartment model objects: one loadable object whose models draw the compartment's geometries, one
// group per geometry, each group one primitive of a compartment render method ("Kvt3_Cpt_...", a
// `rendermethods::Fixture`). For tests, fuzz seeds and the sample disc.
//
// Per geometry the object holds: its name (the group name), the primitive with its field data, and
// the variables the compartment binds by name:
//   "ILights<n>"                the active-light indices (16 bytes) the primitive's
//                               "GeomName_ActiveLights" field reads (the number from the 8th character)
//   "CComputationIndex::<n>"    the 16-bit computation index its "GeomName_ComputationIndex" field
//                               reads (the number from the 20th character)
//   "TAR::VId_0::<name>::Texture", "...Texture1", "...Texture2"
//                               the stored texture references of its texture fields, each a
//                               "Prism::TAR" symbol "kvt_tar_<name>_<k>" naming the geometry's shape
//   "KVTMatrix::<name>::MatAnim0"  the texture matrix of its "GeomName_MatAnim0" field
//   "<meshComputation><n>"      with `meshComputation` set: the computation index its mesh method's
//                               "ComputationIndex" field reads (static meshes write it)
// The model's shape list names each texture shape with the references that use it, and the model
// carries the bounding sphere given. The models (one or more names) share the groups; every group
// switch starts on. Fields the game registers (matrices, "Compartment::Lights") are bound by name.

#include "tools/compartment/compartment_writer.h"
#include "tools/rendermethods/method_fixture.h"

#include <string>
#include <vector>

namespace tools::compartment {

struct Geometry {
    std::string name;                // the group name
    rendermethods::Fixture fixture;  // the primitive
    std::vector<std::string> shapes; // the shape each texture field's reference names ("tx<k>" when short)
};

struct CompartmentModel {
    std::vector<Geometry> geometries;
    float centre[3] = {0, 0, 0};
    float radius = 1;
    float boxMin[3] = {0, 0, 0}, boxMax[3] = {0, 0, 0}; // the bounding box static meshes read
    // The name prefix of the mesh methods' computation index variables; empty: none, and the stored
    // block is drawn whatever the mesh asks.
    std::string meshComputation;
    std::vector<std::string> models = {"root"}; // "Model" symbols, each drawing every geometry
    // Further modifiable variables (64 bytes of storage each), ahead of the geometries' own.
    std::vector<std::string> extraVariables;
    // A shape-list entry of this name whose one reference lies over 96 bytes of 0x5A that no
    // texture reference was constructed over (hostile content); empty: none.
    std::string looseShape;
    // The group count as stored (hostile content; -1: the number of geometries).
    s32 storedGroupCount = -1;
    // Variables written without the modifiable flag, variables left out, and variables whose storage
    // is the first geometry's primitive record (hostile content), by name.
    std::vector<std::string> constantVariables, missingVariables, variablesOverPrimitive;
};

// The object; empty when a geometry's method is not registered.
std::vector<u8> CompartmentModelObject(const CompartmentModel& model, modelobject::Layout* layout = nullptr);
// The same, split for the relocation file.
Object CompartmentModelSplit(const CompartmentModel& model);

// The names of a geometry's variables.
std::string ActiveLightsName(int geometry);
std::string ComputationIndexName(int geometry);

} // namespace tools::compartment
