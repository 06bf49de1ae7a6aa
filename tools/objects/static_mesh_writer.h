#pragma once
// Static mesh records (the layout is in source/staticmesh/staticmesh_record.h) for tests, fuzz seeds
// and the sample disc: the header, the matrix records, the animated texture list, the two model
// objects with their relocation section ids, and the material animations with their keys, each
// block where the record's check wants it (the list and the models 128-aligned and padded to 128
// bytes, the material list and records 4-aligned, nothing overlapping). The hostile records break one
// rule each; a mesh's check refuses every one of them.

#include "source/gfx/materialanim.h"
#include "tools/big/big_writer.h"
#include "tools/compartment/compartment_model.h"
#include "tools/modelobject/object_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tools::objects {

struct MeshNodeDef {
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint32_t id = 0; // a name CRC
};

struct MaterialAnimDef {
    float speed = 1.0f; // keys per two ticks
    uint32_t mode = MaterialAnim::MODE_LOOP;
    uint32_t direction = 0;
    float position = 0.0f;
    uint32_t model = 0;    // which of the record's models holds the material
    uint32_t material = 0; // its index in that model's name table
    uint32_t animation = 0;
    std::vector<MaterialAnimKey> keys = {MaterialAnimKey{}};
};

struct StaticMeshRecordDef {
    std::vector<MeshNodeDef> nodes;
    std::vector<uint8_t> models[2]; // model objects; empty: none
    uint32_t relocationIds[2] = {0, 0};
    std::vector<std::string> animTextures; // file names of the level archive
    std::vector<MaterialAnimDef> materialAnims;
    uint32_t word0 = 0, word3C = 0;
};

std::vector<uint8_t> write_static_mesh(const StaticMeshRecordDef& def);
std::vector<uint8_t> write_static_mesh(const std::vector<MeshNodeDef>& nodes = {});
// The same with `model` as model 0 (none when it is empty).
std::vector<uint8_t> write_static_mesh(const std::vector<MeshNodeDef>& nodes,
                                       const std::vector<uint8_t>& model);

// Where the writer put the blocks of a record (offsets from its start; 0: none).
struct StaticMeshRecordLayout {
    uint32_t animList = 0;
    uint32_t models[2] = {};
    uint32_t materialList = 0;
    std::vector<uint32_t> materialRecords;
};
StaticMeshRecordLayout static_mesh_layout(const StaticMeshRecordDef& def);

// The prefix of the computation index variables static meshes write.
constexpr const char kStaticMeshComputationVariable[] = "ComputationIndex::ComputationIndex";

// The faces of the box from `lo` to `hi` (bits: 0 top +z, 1 bottom -z, 2 front -y, 3 back +y, 4 left
// -x, 5 right +x) as one geometry of a mesh render method, each face shaded by the way it faces (the
// top brightest, the underside darkest) so that the box's shape reads without lights, its texture
// coordinates running 0..1 across each face (u along its bottom edge, v downwards); positions are
// signed 8.8 fixed point. `shape` names the texture of a textured method.
constexpr unsigned BOX_TOP = 1, BOX_BOTTOM = 2, BOX_FRONT = 4, BOX_BACK = 8, BOX_LEFT = 16, BOX_RIGHT = 32,
                   BOX_ALL_FACES = 63;
tools::compartment::Geometry box_faces(const char* name, const float lo[3], const float hi[3], uint32_t rgb,
                                       unsigned faces, const std::string& method = "Kvt3_Msh_Color",
                                       const std::string& shape = "");

// A model object of one solid box from `lo` to `hi` (its one geometry, its model and its material
// are named `name`): all its faces as above. The bounding sphere encloses the box.
struct BoxModelOptions {
    std::string method = "Kvt3_Msh_Color"; // a mesh render method
    std::string shape;                     // the texture's shape name of a textured method
    bool box = false;                      // store the bounding box (the mesh's basis); else zeros
    bool computationVariables = false;     // "ComputationIndex::ComputationIndex0" for the mesh
    modelobject::Layout* layout = nullptr; // where the object's sections went (to split it)
};
std::vector<uint8_t> box_model(const char* name, const float lo[3], const float hi[3], uint32_t rgb,
                               const BoxModelOptions& options = {});

// Level archive files for records that list animated textures: "<name>.gsh" with `frames` frames
// for each name (the first image named `name`), and "single_frame_textures.gsh" with the first
// frame of each, which the models link with.
std::vector<tools::big::Entry> animated_texture_files(const std::vector<std::string>& names, int frames = 4);

// A record whose node count runs past its end.
std::vector<uint8_t> hostile_static_mesh();
struct HostileStaticMesh {
    std::string what;
    std::vector<uint8_t> bytes;
};
// Records of `good` (which needs at least one node, model 0, one animated texture and one material
// animation) each with one fault.
std::vector<HostileStaticMesh> hostile_static_meshes(const StaticMeshRecordDef& good);

} // namespace tools::objects
