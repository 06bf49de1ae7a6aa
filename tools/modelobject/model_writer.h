#pragma once
// Model records for model objects: models, primitive programs (with or without geometry groups),
// group switch tables, primitives with their fields and p-code, display lists in the decoder's
// index encoding, variation patch lists, variable tables, model-shape lists with stored texture
// references, all big-endian in one data section, with every pointer word relocated. Render methods
// and registered variables are undefined symbols the loader resolves by name. The hostile models
// break one check of the model validation each.

#include "tools/modelobject/object_writer.h"

#include <optional>
#include <string>
#include <vector>

namespace tools::modelobject {

class ModelObjectBuilder {
public:
    ModelObjectBuilder();

    // Space in the data section (zeroed); answers its offset.
    u32 Reserve(size_t bytes, size_t alignment = 4);
    u32 Bytes(const std::vector<u8>& bytes, size_t alignment = 4);
    void Put32(u32 offset, u32 value);
    void PutF32(u32 offset, float value);
    void Put16(u32 offset, u16 value);
    // A pointer word at `offset` to data offset `target` (aligned or not).
    void PointTo(u32 offset, u32 target);
    // A pointer word at `offset` to the symbol `name` defined elsewhere (a render method, a registered
    // variable), + addend.
    void PointToSymbol(u32 offset, const std::string& name, u32 addend = 0);
    // A typed symbol defined at a data offset.
    void Define(const std::string& type, const std::string& name, u32 offset, u32 size);

    // A display list drawing `vertices` vertices of `attributes` 16-bit indices (0, 1, 2 ...) with
    // the primitive code, zero padded to 32 bytes; 32-byte aligned. Answers {offset, size}.
    std::pair<u32, u32> DisplayList(u8 primitive, int vertices, int attributes);
    // A stream: `head`, then PC_DISPLAY_LIST of the list (when given), then the end code.
    u32 Stream(const std::vector<u8>& head, std::optional<std::pair<u32, u32>> list);

    struct Field {
        s32 count = 0;
        std::optional<u32> data;   // a data offset
        std::string symbol;        // or a symbol's address
    };
    // A primitive of `method` (a symbol name) with its stream (none: the default stream).
    u32 Primitive(const std::string& method, const std::vector<Field>& fields, std::optional<u32> stream);
    // A program without groups, or with one list of primitives per group.
    u32 Program(const std::vector<u32>& primitives);
    u32 GroupProgram(const std::vector<std::vector<u32>>& groups);
    // A group switch table: entry 0 unused, then one switch per group.
    u32 GroupSwitches(const std::vector<u16>& switches);
    // A patch list of {target offset, value} pairs.
    u32 PatchList(const std::vector<std::pair<u32, u32>>& pairs);
    struct Variable {
        std::string name;
        u16 flags = 1;
        std::optional<u32> storage;
    };
    u32 Variables(const std::vector<Variable>& variables);
    struct Shape {
        std::string name;                 // four characters
        std::vector<u32> tars;            // offsets of stored texture-reference records
        std::vector<bool> variationBits;  // one per texture
    };
    u32 ModelShapes(const std::vector<Shape>& shapes);
    // A stored texture-reference record (88 bytes) followed by `copies` - 1 copies 96 bytes apart.
    u32 StoredTARs(int copies);

    struct Model {
        float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        float scale[4] = {1, 1, 1, 1};
        float offset[4] = {0, 0, 0, 0};
        float centre[3] = {0, 0, 0};
        float radius = 1;
        float boxMin[3] = {0, 0, 0}, boxMax[3] = {0, 0, 0}; // the bounding box static meshes read
        s32 drawable = 1;
        s32 variation = 0;
        s32 groupCount = 0;
        std::optional<u32> groupNames, groupSwitches, program, patches, shapes, variables;
        s32 variableCount = 0;
        std::optional<u32> children[3], next;
    };
    // A model record (224 bytes); `name` non-empty defines it as a "Model" symbol.
    u32 AddModel(const Model& model, const std::string& name = "");
    // Points an already written model's link word (children list 0-2, or 3 for next) at a model.
    void Link(u32 model, int list, u32 target);

    std::vector<u8> Write(Layout* layout = nullptr) const;
    std::vector<u8>& Data();

private:
    ObjectWriter m_writer;
    int m_data = 0;
    int m_base = 0; // the section symbol
    std::vector<bool> m_pointers; // data offsets that hold a pointer word
    void Repoint(u32 offset);     // drops the relocation of a word pointed before
};

// Primitive data of the test render method "Test_Model" of the graphics tests: 0 "Parameters" 16,
// 1 "Coordinates" 12, 2 "Colours" 4, 3 "State" 60, 4 "MVMatrix" 64 (bound to a registered matrix).
struct TestModelPrimitive {
    int vertices = 3;
    bool ownStream = true;             // a stream with a display list, else the default stream
    std::vector<u8> streamHead;        // instructions before the display list
    std::string matrix = "Prism::ViewPort::gpModelMatrix";
};
u32 AddTestPrimitive(ModelObjectBuilder& b, const TestModelPrimitive& p);

// Sample objects the tests, fuzz seeds and the sample disc use: a tree of models drawing test
// primitives (groups, three child lists, variables, shapes, a patch list, a variation stream).
std::vector<u8> SampleModelObject();

struct HostileModel {
    std::string what;
    std::string fault; // a fragment of the validation's report
    int drawn;         // primitives the root's draw still draws (the sound object draws 7)
    std::vector<u8> bytes;
};
// Objects whose model "root" has one refused part each; the rest of the model stays drawable.
std::vector<HostileModel> HostileModelObjects();

} // namespace tools::modelobject
