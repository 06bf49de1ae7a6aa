// Model records for model objects, the sample model object and its hostile variants.

#include "tools/modelobject/model_writer.h"

#include "tools/shape/shape_writer.h"

#include <bit>
#include <cstring>

namespace tools::modelobject {

// Grows one big-endian data section by appending records and hands back their offsets, so that
// later records can refer to them. These references are pointer words with relocations, so a
// target is usually written before the record that names it, or linked afterwards.
// AddTestPrimitive and BuildSample put a sound tree together this way. HostileModelObjects builds
// that tree afresh for each case, changes it through the offsets kept in Sample, and writes out
// the bytes.
ModelObjectBuilder::ModelObjectBuilder() {
    m_data = m_writer.AddSection(".data", {});
    m_base = m_writer.Define("", "model_object_data", m_data, 0, 0);
}

// A later Reserve may reallocate these bytes, so keep offsets between calls, not pointers or
// iterators.
std::vector<u8>& ModelObjectBuilder::Data() {
    return m_writer.Bytes(m_data);
}

// Pads with zeros up to the alignment, which must not be 0, then grows the section: at size 5 with
// alignment 4 it adds 3 bytes and answers 8.
u32 ModelObjectBuilder::Reserve(size_t bytes, size_t alignment) {
    std::vector<u8>& d = Data();
    while (d.size() % alignment)
        d.push_back(0);
    const u32 at = u32(d.size());
    d.resize(d.size() + bytes, 0);
    return at;
}

u32 ModelObjectBuilder::Bytes(const std::vector<u8>& bytes, size_t alignment) {
    const u32 at = Reserve(bytes.size(), alignment);
    // Data() is read after Reserve, which may have moved the section.
    std::memcpy(Data().data() + at, bytes.data(), bytes.size());
    return at;
}

// The four bytes must already be reserved. A relocation on the word stays in place; PointTo and
// PointToSymbol are what replace one.
void ModelObjectBuilder::Put32(u32 offset, u32 value) {
    store_be_u32(Data().data() + offset, value);
}

void ModelObjectBuilder::PutF32(u32 offset, float value) {
    Put32(offset, std::bit_cast<u32>(value));
}

void ModelObjectBuilder::Put16(u32 offset, u16 value) {
    Data()[offset] = u8(value >> 8);
    Data()[offset + 1] = u8(value);
}

// Keeps a word from carrying two relocations when it is pointed a second time, as Link and the
// hostile cases do. The flags are indexed by byte offset and grow on demand, because a pointer in
// a stream can start at any byte.
void ModelObjectBuilder::Repoint(u32 offset) {
    if (m_pointers.size() <= offset) m_pointers.resize(size_t(offset) + 1);
    if (m_pointers[offset]) m_writer.RemoveRelocations(m_data, offset);
    m_pointers[offset] = true;
}

void ModelObjectBuilder::PointTo(u32 offset, u32 target) {
    Repoint(offset);
    // The base symbol sits at offset 0 of the section, so the target offset serves as the addend.
    // It is not checked against the section's size, which lets a hostile case point outside.
    m_writer.Pointer(m_data, offset, m_base, target);
}

void ModelObjectBuilder::PointToSymbol(u32 offset, const std::string& name, u32 addend) {
    const int symbol = m_writer.Undefined("", name);
    Repoint(offset);
    m_writer.Pointer(m_data, offset, symbol, addend);
}

void ModelObjectBuilder::Define(const std::string& type, const std::string& name, u32 offset, u32 size) {
    m_writer.Define(type, name, m_data, offset, size);
}

// Three bytes of head (primitive code, 16-bit vertex count), then each vertex's own number once
// per attribute. Three vertices with two attributes take 3 + 3 * 2 * 2 = 15 bytes, padded to 32;
// the size answered includes the padding.
std::pair<u32, u32> ModelObjectBuilder::DisplayList(u8 primitive, int vertices, int attributes) {
    std::vector<u8> list = {primitive, u8(vertices >> 8), u8(vertices)};
    for (int i = 0; i < vertices; ++i)
        for (int a = 0; a < attributes; ++a) {
            list.push_back(u8(i >> 8));
            list.push_back(u8(i));
        }
    while (list.size() % 32)
        list.push_back(0);
    return {Bytes(list, 32), u32(list.size())};
}

// The list instruction is the byte 7, four bytes for the list's address and four for its size. The
// address bytes start as zeros, since they can be pointed only once the code has its place in the
// section.
u32 ModelObjectBuilder::Stream(const std::vector<u8>& head, std::optional<std::pair<u32, u32>> list) {
    std::vector<u8> code = head;
    u32 listAt = 0;
    if (list) {
        code.push_back(7);
        listAt = u32(code.size());
        code.insert(code.end(), {0, 0, 0, 0, u8(list->second >> 24), u8(list->second >> 16), u8(list->second >> 8),
                                 u8(list->second)});
    }
    code.push_back(0);
    // Alignment 1 packs the code straight after the previous bytes, so the address inside it may
    // be unaligned.
    const u32 at = Bytes(code, 1);
    if (list) PointTo(at + listAt, list->first);
    return at;
}

// The record holds the method at 0, the stream at 4, then a count and a data pointer for each
// field from 8 on, so field 3's pointer is at 8 + 8 * 3 + 4 = 36. Without a stream the word at 4
// stays zero.
u32 ModelObjectBuilder::Primitive(const std::string& method, const std::vector<Field>& fields,
                                  std::optional<u32> stream) {
    const u32 at = Reserve(8 + 8 * fields.size());
    PointToSymbol(at, method);
    if (stream) PointTo(at + 4, *stream);
    for (size_t i = 0; i < fields.size(); ++i) {
        // If a field has both a data offset and a symbol, the offset wins; with neither, its
        // pointer word stays zero.
        const u32 entry = at + 8 + 8 * u32(i);
        Put32(entry, u32(fields[i].count));
        if (fields[i].data) PointTo(entry + 4, *fields[i].data);
        else if (!fields[i].symbol.empty()) PointToSymbol(entry + 4, fields[i].symbol);
    }
    return at;
}

u32 ModelObjectBuilder::Program(const std::vector<u32>& primitives) {
    const u32 at = Reserve(8 + 4 * primitives.size());
    Put32(at, 1);
    Put32(at + 4, u32(primitives.size()));
    for (size_t i = 0; i < primitives.size(); ++i)
        PointTo(at + 8 + 4 * u32(i), primitives[i]);
    return at;
}

// Each group is a primitive count followed by that many pointers. Groups of two and one primitives
// take 1 + 3 + 2 = 6 words. The number of groups is not stored here, so the model's `groupCount`
// has to agree.
u32 ModelObjectBuilder::GroupProgram(const std::vector<std::vector<u32>>& groups) {
    size_t words = 1;
    for (const auto& g : groups)
        words += 1 + g.size();
    const u32 at = Reserve(4 * words);
    Put32(at, 1);
    u32 w = at + 4;
    for (const auto& g : groups) {
        Put32(w, u32(g.size()));
        w += 4;
        for (u32 prim : g) {
            PointTo(w, prim);
            w += 4;
        }
    }
    return at;
}

u32 ModelObjectBuilder::GroupSwitches(const std::vector<u16>& switches) {
    const u32 at = Reserve(4 * (switches.size() + 1));
    // Entries are 4 bytes with the switch in the low half: group 0's switch is at byte 6 and group
    // 1's at byte 10. Setting the whole word at 8 to 1 therefore turns group 1 on.
    for (size_t i = 0; i < switches.size(); ++i)
        Put16(at + 4 * u32(i + 1) + 2, switches[i]);
    return at;
}

// A count, then 8 bytes per pair: a relocated pointer to the target and the plain value.
u32 ModelObjectBuilder::PatchList(const std::vector<std::pair<u32, u32>>& pairs) {
    const u32 at = Reserve(4 + 8 * pairs.size());
    Put32(at, u32(pairs.size()));
    for (size_t i = 0; i < pairs.size(); ++i) {
        PointTo(at + 4 + 8 * u32(i), pairs[i].first);
        Put32(at + 8 + 8 * u32(i), pairs[i].second);
    }
    return at;
}

u32 ModelObjectBuilder::Variables(const std::vector<Variable>& variables) {
    // The names are written before the table is reserved, because appending text between records
    // would break its 16-byte stride.
    std::vector<u32> names;
    for (const Variable& v : variables) {
        std::vector<u8> text(v.name.begin(), v.name.end());
        text.push_back(0);
        names.push_back(Bytes(text, 1));
    }
    const u32 at = Reserve(16 * variables.size());
    for (size_t i = 0; i < variables.size(); ++i) {
        const u32 r = at + 16 * u32(i);
        PointTo(r, names[i]);
        Put16(r + 6, variables[i].flags);
        // Without storage the pointer word stays zero.
        if (variables[i].storage) PointTo(r + 12, *variables[i].storage);
    }
    return at;
}

u32 ModelObjectBuilder::StoredTARs(int copies) {
    // At least one record's space is taken, so the offset answered has room behind it even when
    // `copies` is 0.
    const u32 at = Reserve(96 * size_t(copies > 0 ? copies : 1));
    for (int c = 0; c < copies; ++c) {
        const std::vector<u8> record = tools::shape::tar_record("none", false, false);
        std::memcpy(Data().data() + at + 96 * u32(c), record.data(), record.size());
        // The offset in the name keeps the symbols distinct across several calls. Each symbol
        // covers 88 bytes of its 96-byte slot.
        Define("Prism::TAR", "kvt_tar_" + std::to_string(at + 96 * u32(c)), at + 96 * u32(c), 88);
    }
    return at;
}

u32 ModelObjectBuilder::ModelShapes(const std::vector<Shape>& shapes) {
    std::vector<u32> names;
    for (const Shape& s : shapes) {
        std::vector<u8> text(s.name.begin(), s.name.end());
        // Names are cut or zero filled to four characters before the terminator: "ab" becomes a, b
        // and three zero bytes.
        text.resize(4, 0);
        text.push_back(0);
        names.push_back(Bytes(text, 1));
    }
    // Reserving nothing still pads to 4 bytes. The names before it take 5 bytes each, and without
    // this step `at` could fall short of the first record.
    const u32 at = Reserve(0);
    for (size_t i = 0; i < shapes.size(); ++i) {
        const Shape& s = shapes[i];
        // One bit per texture, rounded up to bytes, plus the 16-bit count before the bits. Two
        // textures need 1 + 2 = 3 bytes, which the reservation rounds up to 4.
        const u32 bitBytes = (u32(s.tars.size()) + 7) / 8 + 2;
        const u32 r = Reserve(8 + 4 * s.tars.size() + ((bitBytes + 3) & ~3u));
        PointTo(r, names[i]);
        Put32(r + 4, u32(s.tars.size()));
        for (size_t t = 0; t < s.tars.size(); ++t)
            PointTo(r + 8 + 4 * u32(t), s.tars[t]);
        const u32 bits = r + 8 + 4 * u32(s.tars.size());
        Put16(bits, u16(s.tars.size()));
        // Bits fill each byte from the lowest: texture 9 is bit 1 of the second byte.
        // `variationBits` must not be longer than `tars`, which sized the space.
        for (size_t t = 0; t < s.variationBits.size(); ++t)
            if (s.variationBits[t]) Data()[bits + 2 + t / 8] |= u8(1u << (t % 8));
    }
    Reserve(4); // the end word
    return at;
}

// The 224 bytes start zeroed, and whatever is not set below stays so. Link and the hostile cases
// use the same field offsets as plain numbers, so a change to the layout must reach them too.
u32 ModelObjectBuilder::AddModel(const Model& m, const std::string& name) {
    const u32 at = Reserve(224);
    for (int i = 0; i < 16; ++i)
        PutF32(at + 12 + 4 * u32(i), m.matrix[i]);
    for (int i = 0; i < 4; ++i) {
        PutF32(at + 76 + 4 * u32(i), m.scale[i]);
        PutF32(at + 92 + 4 * u32(i), m.offset[i]);
    }
    // The box corners are 16 bytes apart but three floats long, so the words at 120 and 136 stay
    // zero.
    for (int i = 0; i < 3; ++i) {
        PutF32(at + 108 + 4 * u32(i), m.boxMin[i]);
        PutF32(at + 124 + 4 * u32(i), m.boxMax[i]);
        PutF32(at + 140 + 4 * u32(i), m.centre[i]);
    }
    PutF32(at + 152, m.radius);
    Put32(at + 156, u32(m.groupCount));
    Put32(at + 192, u32(m.variation));
    Put32(at + 200, u32(m.drawable));
    Put32(at + 4, u32(m.variableCount));
    // An unset link keeps a zero word without a relocation. That differs from a link to offset 0,
    // which is a valid place in the section.
    auto link = [&](u32 offset, const std::optional<u32>& target) {
        if (target) PointTo(at + offset, *target);
    };
    link(0, m.variables);
    link(160, m.groupNames);
    for (int i = 0; i < 3; ++i)
        link(164 + 4 * u32(i), m.children[i]);
    link(176, m.next);
    link(188, m.shapes);
    link(196, m.groupSwitches);
    link(204, m.program);
    link(208, m.patches);
    if (!name.empty()) Define("Model", name, at, 224);
    return at;
}

// Lists 0 to 2 are the words at 164, 168 and 172, and 3 is the one at 176. An earlier link in the
// word is replaced.
void ModelObjectBuilder::Link(u32 model, int list, u32 target) {
    PointTo(model + (list < 3 ? 164 + 4 * u32(list) : 176), target);
}

std::vector<u8> ModelObjectBuilder::Write(Layout* layout) const {
    return m_writer.Write(layout);
}

// --- the test method's primitives ----------------------------------------------------------------

u32 AddTestPrimitive(ModelObjectBuilder& b, const TestModelPrimitive& p) {
    // The arrays are written first because the primitive's fields need their offsets. The order of
    // the fields at the end is the one the method expects: parameters, coordinates, colours,
    // state, matrix.
    const u32 parameters = b.Reserve(16);
    b.Put32(parameters, u32(p.vertices));
    // Zero vertices still reserve one entry, so the field has bytes of its own to point at.
    const u32 coordinates = b.Reserve(12 * size_t(p.vertices > 0 ? p.vertices : 1));
    for (int i = 0; i < p.vertices; ++i) {
        b.PutF32(coordinates + 12 * u32(i), float(i));
        b.PutF32(coordinates + 12 * u32(i) + 4, float(i % 2));
        b.PutF32(coordinates + 12 * u32(i) + 8, -1.0f);
    }
    const u32 colours = b.Reserve(4 * size_t(p.vertices > 0 ? p.vertices : 1));
    for (int i = 0; i < p.vertices; ++i)
        b.Put32(colours + 4 * u32(i), 0xFF8040FFu);
    // A primitive state: triangles, less-or-equal, no blending, alpha test greater than 16.
    const u32 state = b.Reserve(60);
    const u32 words[15] = {144, 3, 0, 16, 4, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1};
    for (int i = 0; i < 15; ++i)
        b.Put32(state + 4 * u32(i), words[i]);
    std::optional<u32> stream;
    // Without its own stream the primitive gets no display list, and `streamHead` is ignored.
    if (p.ownStream) stream = b.Stream(p.streamHead, b.DisplayList(0x90, p.vertices, 2));
    ModelObjectBuilder::Field matrix;
    matrix.count = 1;
    matrix.symbol = p.matrix;
    return b.Primitive("Test_Model",
                       {{1, parameters, ""}, {p.vertices, coordinates, ""}, {p.vertices, colours, ""}, {1, state, ""},
                        matrix},
                       stream);
}

namespace {

// The sample tree: root (two groups, variables, shapes, a patch list, a variation stream) with one
// child in each list, the first list holding two siblings.
struct Sample {
    // The numbers beside the builder are offsets into its data section, so they mean nothing with
    // another Sample's builder.
    ModelObjectBuilder b;
    u32 root = 0, prims[4] = {}, patchTarget = 0;
};

// Works from the leaves up: primitives, tables, children, then the root. All four child models
// draw primitive 3, so a sound tree draws the root's three primitives plus four, 7 in all.
void BuildSample(Sample& s) {
    ModelObjectBuilder& b = s.b;
    for (int i = 0; i < 4; ++i) {
        TestModelPrimitive p;
        p.vertices = 3 + i;
        p.ownStream = i != 3;
        if (i == 1) p.streamHead = {2, 1, 0, 0, 0, 12}; // the coordinates move 12 bytes per variation
        s.prims[i] = AddTestPrimitive(b, p);
    }
    // A word the patch list sets: the second group's switch.
    const u32 switches = b.GroupSwitches({1, 0});
    // Entry 0 is unused, so group 1's entry starts at 2 * 4 = 8. Its switch starts at 0, and the
    // patch list below sets it to 1.
    s.patchTarget = switches + 8;
    const u32 program = b.GroupProgram({{s.prims[0], s.prims[1]}, {s.prims[2]}});
    const u32 storage = b.Reserve(16);
    const u32 variables =
        b.Variables({{"ComputationIndex::ComputationIndex", 1, storage}, {"KVTM_fixed", 0, storage + 4},
                     {"KVTM_open", 2, storage + 8}});
    const u32 tars = b.StoredTARs(3);
    const u32 shapes = b.ModelShapes({{"ab", {tars}, {true}}, {"wall", {tars + 96, tars + 192}, {false, false}}});
    const u32 patches = b.PatchList({{s.patchTarget, 1}});

    ModelObjectBuilder::Model child;
    child.program = b.Program({s.prims[3]});
    const u32 c0 = b.AddModel(child);
    const u32 c0b = b.AddModel(child);
    // The first child was written before its sibling had an offset, so the link is added now.
    b.Link(c0, 3, c0b);
    ModelObjectBuilder::Model c1m = child;
    c1m.matrix[12] = 5;
    const u32 c1 = b.AddModel(c1m);
    ModelObjectBuilder::Model c2m = child;
    c2m.matrix[13] = 7;
    const u32 c2 = b.AddModel(c2m);

    ModelObjectBuilder::Model root;
    root.groupCount = 2;
    root.groupSwitches = switches;
    root.program = program;
    root.variables = variables;
    root.variableCount = 3;
    root.shapes = shapes;
    root.patches = patches;
    root.children[0] = c0;
    root.children[1] = c1;
    root.children[2] = c2;
    root.radius = 4;
    s.root = b.AddModel(root, "root");
}

} // namespace

std::vector<u8> SampleModelObject() {
    Sample s;
    BuildSample(s);
    return s.b.Write();
}

std::vector<HostileModel> HostileModelObjects() {
    std::vector<HostileModel> out;
    // Each case gets a new tree, so changes never carry over from one to the next. `breakIt` runs
    // at once, before the bytes are written.
    auto add = [&](const std::string& what, const std::string& fault, int drawn, auto&& breakIt) {
        Sample s;
        BuildSample(s);
        breakIt(s);
        out.push_back({what, fault, drawn, s.b.Write()});
    };
    // The primitive's first word is its method pointer. Losing this one primitive leaves 7 - 1 =
    // 6.
    add("unknown method", "unknown render method", 6, [](Sample& s) {
        // Primitive 2 names a method nobody registered.
        s.b.PointToSymbol(s.prims[2], "No_Such_Method");
    });
    add("program beyond the object", "program count beyond the object", 4, [](Sample& s) {
        const u32 program = s.b.Program({s.prims[0]});
        s.b.Put32(program + 4, 0x10000000u);
        s.b.PointTo(s.root + 204, program);
        // No groups, to match the ungrouped program built above. The root's three primitives are
        // lost and the children's four remain.
        s.b.Put32(s.root + 156, 0);
    });
    add("largest group count", "group switch table outside the object", 4, [](Sample& s) {
        // One unused entry plus 0x7FFFFFFF switches take 0x200000000 bytes, a size that comes out
        // as 0 in 32-bit arithmetic.
        s.b.Put32(s.root + 156, 0x7FFFFFFFu);
    });
    add("group switch table over a primitive", "overlapping data written at run time", 6, [](Sample& s) {
        // Game code writes draw flags into the table: the primitive under it is cut.
        s.b.PointTo(s.root + 196, s.prims[0] - 4);
    });
    add("child cycle", "child list with a cycle", 6, [](Sample& s) {
        // The root's third child points back to the root through its first child list.
        ModelObjectBuilder::Model loop;
        loop.children[0] = s.root;
        const u32 m = s.b.AddModel(loop);
        // This replaces the third child and its one primitive, and the new model has no program,
        // so 6 remain.
        s.b.Link(s.root, 2, m);
    });
    add("patch into a primitive", "patch target inside a record", 6, [](Sample& s) {
        // Byte 12 of the primitive is field 0's data pointer (8 + 4), which the second pair would
        // set to zero.
        const u32 patches = s.b.PatchList({{s.patchTarget, 1}, {s.prims[0] + 12, 0}});
        s.b.PointTo(s.root + 208, patches);
    });
    add("patch into another tree's primitive", "patch target inside a record", 6, [](Sample& s) {
        // A second model, checked after the root, whose primitive the root's patch list writes.
        const u32 other = AddTestPrimitive(s.b, {});
        ModelObjectBuilder::Model m;
        m.program = s.b.Program({other});
        s.b.AddModel(m, "other");
        const u32 patches = s.b.PatchList({{s.patchTarget, 1}, {other, 0}});
        s.b.PointTo(s.root + 208, patches);
    });
    add("patch list over a primitive", "left out", 6, [](Sample& s) {
        // A list over primitive 0 is unhooked without writing into it; the second group stays off.
        s.b.PointTo(s.root + 208, s.prims[0]);
    });
    add("patch target unaligned", "not 4-byte aligned", 6, [](Sample& s) {
        // The switch table is 4-byte aligned, so one byte further on cannot be. This is the list's
        // only pair, so group 1 stays off.
        const u32 patches = s.b.PatchList({{s.patchTarget + 1, 1}});
        s.b.PointTo(s.root + 208, patches);
    });
    add("own stream without display list", "without a display list", 6, [](Sample& s) {
        const u32 stream = s.b.Stream({4, 0}, std::nullopt);
        s.b.PointTo(s.prims[0] + 4, stream);
    });
    add("code 9", "code not valid", 6, [](Sample& s) {
        const u32 stream = s.b.Stream({9}, s.b.DisplayList(0x90, 3, 2));
        s.b.PointTo(s.prims[0] + 4, stream);
    });
    // Streams of primitive 0 that are refused; the display list is sound unless the row says otherwise.
    struct BadStream {
        const char* what;
        const char* fault;
        std::vector<u8> head;
    };
    // Code 2 takes a field number and a four-byte step. Field 5 is out of range because the test
    // method's fields are 0 to 4, and the last row puts a code 1 between two such instructions.
    const BadStream streams[] = {
        {"code 255", "code not valid", {255}},
        {"too many upload pairs", "uploads more than the method's slots", {3, 1, 12, 0xFF, 0}},
        {"field out of range", "field out of range", {2, 5, 0, 0, 0, 4}},
        {"input 8", "input out of range", {4, 8}},
        {"component 24", "component out of range", {8, 24}},
        {"scratch beyond the arrays", "scratch entries beyond", {5, 0, 1, 4, 0, 0, 0}},
        {"variations in two runs", "not in one run", {2, 1, 0, 0, 0, 12, 1, 2, 2, 0, 0, 0, 4}},
    };
    for (const BadStream& bad : streams)
        add(bad.what, bad.fault, 6, [&bad](Sample& s) {
            const u32 stream = s.b.Stream(bad.head, s.b.DisplayList(0x90, 3, 2));
            s.b.PointTo(s.prims[0] + 4, stream);
        });
    add("display list outside", "display list outside the object", 6, [](Sample& s) {
        auto list = s.b.DisplayList(0x90, 3, 2);
        // The list's offset stays valid; its size of 0x100000 bytes is what runs past the end.
        list.second = 0x100000;
        const u32 stream = s.b.Stream({}, list);
        s.b.PointTo(s.prims[0] + 4, stream);
    });
    add("stream without an end", "without an end", 6, [](Sample& s) {
        // Uses Bytes because Stream would add the end code. Nothing may be appended after it, as a
        // zero byte there would end the stream.
        const u32 stream = s.b.Bytes({1, 1, 1, 1}, 1); // the last bytes of the object
        s.b.PointTo(s.prims[0] + 4, stream);
    });
    add("display list unaligned", "not 32-byte aligned", 6, [](Sample& s) {
        auto list = s.b.DisplayList(0x90, 3, 2);
        // The shifted range still ends inside the object, because the 10 bytes of the stream
        // follow the list directly. Only the alignment is wrong.
        list.first += 4;
        const u32 stream = s.b.Stream({}, list);
        s.b.PointTo(s.prims[0] + 4, stream);
    });
    add("field data outside", "field data outside the object", 6, [](Sample& s) {
        // This is the data pointer of field 3, the state, aimed 0x100000 bytes past the section's
        // end.
        s.b.PointTo(s.prims[0] + 8 + 8 * 3 + 4, u32(s.b.Data().size()) + 0x100000);
    });
    add("variable table outside", "variable table outside the object", 7, [](Sample& s) {
        // 0x00FFFFFF records of 16 bytes would need 0x0FFFFFF0 bytes. Drawing does not depend on
        // the table, so all 7 primitives remain.
        s.b.Put32(s.root + 4, 0x00FFFFFFu);
    });
    add("geometry switches over a primitive", "overlapping data written at run time", 3, [](Sample& s) {
        // Another model's switch entries (written at run time) lie over the children's primitive.
        ModelObjectBuilder::Model other;
        other.groupCount = 1;
        // Entry 1 lands on the method word of the primitive that all four children share, so 7 - 4
        // = 3 remain.
        other.groupSwitches = s.prims[3] - 4;
        s.b.AddModel(other, "other");
    });
    return out;
}

} // namespace tools::modelobject
