// The once-only check of a model and everything it reaches, the side table of checked models, and
// the constructor-pool functions of the type "Model".

#include "lib/prism/dynamicloader.h"
#include "lib/prism/message.h"
#include "lib/prism/model.h"
#include "lib/prism/rendercontext.h"
#include "lib/prism/rendermethod.h"
#include "lib/prism/rendertemplate.h"
#include "lib/prism/tar.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace PrismInternal {

namespace {

using Prism::GeoPrim;
using Prism::Model;

// Checked models by address, with the object each lies in. Every model draw looks its model up, so
// the keys are compact: open addressing with linear probing over a power-of-two table of {model
// address, object index} word pairs; the objects (one per loader) are kept apart.
class CheckedModelTable {
public:
    const ObjectExtent* Find(const void* model) const {
        const u32 key = Key(model);
        if (m_slots.empty() || key <= kTombstone) return nullptr;
        for (size_t i = Home(key);; i = (i + 1) & (m_slots.size() - 1)) {
            const Slot& s = m_slots[i];
            if (s.key == key) return &m_objects[s.object].extent;
            if (s.key == kEmpty) return nullptr;
        }
    }
    void Insert(const void* model, const ObjectExtent& extent) {
        if (2 * (m_used + 1) > m_slots.size()) Grow();
        const u32 key = Key(model);
        size_t i = Home(key);
        while (m_slots[i].key != kEmpty && m_slots[i].key != key)
            i = (i + 1) & (m_slots.size() - 1);
        if (m_slots[i].key == key) Release(m_slots[i].object);
        else ++m_used;
        m_slots[i] = {key, Acquire(extent)};
    }
    // The loader of the removed model, or null; `last` when its object has no checked model left.
    const Prism::DynamicLoader* Erase(const void* model, bool& last) {
        last = false;
        if (m_slots.empty()) return nullptr;
        const u32 key = Key(model);
        for (size_t i = Home(key);; i = (i + 1) & (m_slots.size() - 1)) {
            Slot& s = m_slots[i];
            if (s.key == kEmpty) return nullptr;
            if (s.key == key) {
                const Prism::DynamicLoader* loader = m_objects[s.object].extent.loader;
                Release(s.object);
                last = m_objects[s.object].models == 0;
                s.key = kTombstone; // keeps the probe chains of later keys
                return loader;
            }
        }
    }

private:
    struct Slot {
        u32 key = kEmpty;
        u32 object = 0;
    };
    struct Object {
        ObjectExtent extent;
        u32 models = 0; // 0: a free entry
    };
    static constexpr u32 kEmpty = 0;
    static constexpr u32 kTombstone = 1; // no model lies at address 1

    static u32 Key(const void* model) { return ptr32<const void>(model).word(); }
    size_t Home(u32 key) const { return static_cast<size_t>((key * 0x9E3779B1u) >> 8) & (m_slots.size() - 1); }
    u32 Acquire(const ObjectExtent& extent) {
        u32 free = u32(m_objects.size());
        for (u32 i = 0; i < m_objects.size(); ++i) {
            Object& o = m_objects[i];
            if (o.models && o.extent.loader == extent.loader && std::memcmp(o.extent.begin, extent.begin, sizeof extent.begin) == 0) {
                ++o.models;
                return i;
            }
            if (!o.models && free == m_objects.size()) free = i;
        }
        if (free == m_objects.size()) m_objects.push_back({});
        m_objects[free] = {extent, 1};
        return free;
    }
    void Release(u32 object) { --m_objects[object].models; }
    void Grow() {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.resize(old.empty() ? 64 : old.size() * 2);
        m_used = 0;
        for (const Slot& s : old) {
            if (s.key == kEmpty || s.key == kTombstone) continue;
            size_t i = Home(s.key);
            while (m_slots[i].key != kEmpty)
                i = (i + 1) & (m_slots.size() - 1);
            m_slots[i] = s;
            ++m_used;
        }
    }

    std::vector<Slot> m_slots;
    size_t m_used = 0; // keys and tombstones
    std::vector<Object> m_objects;
};

CheckedModelTable& CheckedModels() {
    static CheckedModelTable table;
    return table;
}

u32 Word(const void* p) {
    return ptr32<const void>(p).word();
}

struct Range {
    uintptr_t begin, end;
};

// Disjoint address ranges, merged as they are added (touching ranges too). Adding and asking take
// logarithmic time, so the checks of an object with thousands of models stay n log n overall.
class RangeSet {
public:
    void Add(Range r) {
        if (r.end <= r.begin) return;
        auto it = m_ranges.upper_bound(r.begin);
        if (it != m_ranges.begin() && std::prev(it)->second >= r.begin) {
            --it;
            r.begin = it->first;
            r.end = std::max(r.end, it->second);
            it = m_ranges.erase(it);
        }
        while (it != m_ranges.end() && it->first <= r.end) {
            r.end = std::max(r.end, it->second);
            it = m_ranges.erase(it);
        }
        m_ranges.emplace_hint(it, r.begin, r.end);
    }
    // Whether any byte of `r` lies in the set: only the last range starting before r's end can hold
    // one, since merged ranges end in the order they start.
    bool Overlaps(const Range& r) const {
        auto it = m_ranges.lower_bound(r.end);
        return it != m_ranges.begin() && std::prev(it)->second > r.begin;
    }
    void Clear() { m_ranges.clear(); }

private:
    std::map<uintptr_t, uintptr_t> m_ranges; // begin -> end
};

// Addresses the loader resolved from outside the object (registered variables, other objects,
// run-time allocated objects): field data may point at them. Kept for the loader last asked.
class ExternalAddresses {
public:
    const std::unordered_set<const void*>& For(const Prism::DynamicLoader* loader) {
        if (loader != m_loader || loader->GetHandle() != m_handle || loader->GetCount() != m_count) {
            m_loader = loader;
            m_handle = loader->GetHandle();
            m_count = loader->GetCount();
            m_addresses.clear();
            for (int i = 0; i < m_count; ++i) {
                const Prism::DynamicLoader::Symbol s = loader->GetSymbol(i);
                if (!s.belongs && s.address) m_addresses.insert(s.address);
            }
        }
        return m_addresses;
    }
    void Forget(const Prism::DynamicLoader* loader) {
        if (loader == m_loader) m_loader = nullptr;
    }

private:
    const Prism::DynamicLoader* m_loader = nullptr;
    const void* m_handle = nullptr;
    int m_count = 0;
    std::unordered_set<const void*> m_addresses;
};
ExternalAddresses gExternal;

// What the checks of one object's models have protected so far, and the models of that object with
// patch lists: a patch must not write into a record of any tree of its object, including trees
// checked after it (their checks check the earlier patch lists again).
struct ObjectRecords {
    const Prism::DynamicLoader* loader = nullptr;
    const void* handle = nullptr;
    RangeSet ranges;
    std::vector<Model*> patchOwners;
    struct Root {
        Model* model;
        const char* name;
    };
    std::vector<Root> roots; // the object's constructed models, in the order they were checked
    // Every model any check of the object reached: their draws write their variation and last-draw
    // words (`reachedWritten`), which another tree's records must not overlap.
    std::unordered_set<const Model*> reached;
    RangeSet reachedWritten;
    // What the object's constructed records and named models have written into them at run time,
    // from its symbols: made again at the first check that asks after a cut (a cut model's group
    // switches no longer count), together with `reachedWritten`.
    bool writtenStale = true;
    RangeSet symbolWritten;
};

std::vector<ObjectRecords>& Objects() {
    static std::vector<ObjectRecords> objects;
    return objects;
}

ObjectRecords& RecordsOf(const Prism::DynamicLoader* loader) {
    for (ObjectRecords& r : Objects())
        if (r.loader == loader && r.handle == loader->GetHandle()) return r;
    Objects().push_back({});
    Objects().back().loader = loader;
    Objects().back().handle = loader->GetHandle();
    return Objects().back();
}

void ForgetRecords(const Prism::DynamicLoader* loader) {
    std::erase_if(Objects(), [loader](const ObjectRecords& r) { return r.loader == loader; });
}

class ModelChecker {
public:
    ModelChecker(Prism::DynamicLoader* loader, const char* name, Model* root)
        : m_name(name ? name : "?"), m_image(static_cast<const u8*>(loader->GetElfData())),
          m_external(gExternal.For(loader)) {
        static unsigned sLinks = 0;
        m_extent.loader = loader;
        m_extent.link = ++sLinks;
        (void)root;
    }

    const ObjectExtent& Extent() const { return m_extent; }
    int Cuts() const { return m_cuts; }
    // Whether other checks of the object may have read what this check cut or its draws write.
    bool Disturbs() const { return m_cuts > 0 || m_writesIntoEarlierTrees; }

    // False when the root itself must not be drawn.
    bool Run(Model* root) {
        m_model = root;
        Protect(root, kModelRecordSize);
        GuardModel(root, nullptr);
        m_visited.insert(root);
        CheckModel(root, 0);
        GuardPatchLists();
        const bool sound = CheckGuards();
        CheckPatches();
        return sound;
    }

private:
    bool Inside(const void* p, unsigned long long bytes) const { return p && m_extent.Contains(p, bytes); }
    template <typename T> T* At(u32 word) const { return ptr32<T>::from_word(word).get(); }

    void Report(const void* at, const char* what) {
        Prism::PrintMessage(0, "Prism::Model: object at 0x%08x, model at +0x%x (checking \"%s\"): %s at +0x%x; left out\n",
                            Word(m_image), unsigned(Word(m_model) - Word(m_image)), m_name, what,
                            unsigned(Word(at) - Word(m_image)));
    }
    // Refused parts are cut by zeroing the word that leads to them. The word may lie in a record
    // that this check or an earlier one already read: the caller checks again after any cut.
    template <typename Word> void Cut(Word& word) {
        if (word.get() == 0) return;
        word = 0;
        ++m_cuts;
        RecordsOf(m_extent.loader).writtenStale = true;
    }

    void Protect(const void* p, unsigned long long bytes) {
        const uintptr_t b = reinterpret_cast<uintptr_t>(p);
        m_protected.push_back({b, b + static_cast<uintptr_t>(bytes)});
    }

    // A record the draw reads must not overlap what is written after the check (constructed records
    // of the object, models' last-draw words): when it does, `cut` is set to 0 (null: the root).
    struct GuardedRange {
        Range range;
        BigEndian<u32>* cut;
    };
    // Words written at run time for a model: its own matrix (game code places instanced props), the
    // current variation (game code) and the frame of the last draw in its record, and the entries of
    // its geometry switch table when that lies in the object (compartments switch geometry on and
    // off, character meshes show and hide their geometries there); an empty fourth range otherwise.
    static constexpr unsigned kLocalMatrixWord = 12;
    static constexpr unsigned kLocalMatrixBytes = 64;
    static constexpr unsigned kVariationWord = 192;
    static constexpr unsigned kLastDrawWord = 220;
    std::array<Range, 4> WrittenWords(const void* model) const {
        const uintptr_t b = reinterpret_cast<uintptr_t>(model);
        std::array<Range, 4> words = {Range{b + kLocalMatrixWord, b + kLocalMatrixWord + kLocalMatrixBytes},
                                      Range{b + kVariationWord, b + kVariationWord + 4},
                                      Range{b + kLastDrawWord, b + kLastDrawWord + 4}, Range{0, 0}};
        const Model* m = static_cast<const Model*>(model);
        if (!Inside(m, kModelRecordSize)) return words;
        const s32 groups = m->mGroupCount;
        const u8* switches = At<const u8>(m->mGroupSwitches);
        if (groups > 0 && Inside(switches, 4ull * (static_cast<u64>(groups) + 1))) {
            const uintptr_t first = reinterpret_cast<uintptr_t>(switches) + 4;
            words[3] = Range{first, first + 4 * static_cast<uintptr_t>(static_cast<u32>(groups))};
        }
        return words;
    }
    void GuardModel(Model* m, BigEndian<u32>* cut) {
        u8* const record = reinterpret_cast<u8*>(m);
        Guard(record, kLocalMatrixWord, cut);
        Guard(record + kLocalMatrixWord + kLocalMatrixBytes, kVariationWord - kLocalMatrixWord - kLocalMatrixBytes,
              cut);
        Guard(record + kVariationWord + 4, kLastDrawWord - kVariationWord - 4, cut);
    }
    void Guard(const void* p, unsigned long long bytes, BigEndian<u32>* cut) {
        const uintptr_t b = reinterpret_cast<uintptr_t>(p);
        m_guards.push_back({{b, b + static_cast<uintptr_t>(bytes)}, cut});
    }

    // Whether `r` overlaps a word written at run time: a constructed record of the object, or the
    // variation or last-draw word of a model the object names, this check reached or an earlier
    // check of the object reached.
    bool WrittenAtRunTime(const Range& r) const {
        ObjectRecords& records = RecordsOf(m_extent.loader);
        if (records.writtenStale) {
            records.symbolWritten.Clear();
            records.reachedWritten.Clear();
            const Prism::DynamicLoader* loader = m_extent.loader;
            for (int i = 0; i < loader->GetCount(); ++i) {
                const Prism::DynamicLoader::Symbol sym = loader->GetSymbol(i);
                if (!sym.belongs || !sym.address || !sym.type || !*sym.type) continue;
                if (std::strcmp(sym.type, Prism::DynamicLoader::ModelType) == 0) {
                    for (const Range& w : WrittenWords(sym.address))
                        records.symbolWritten.Add(w);
                } else if (const unsigned size = Prism::DynamicLoader::gConsPool.FindRecordSize(sym.type)) {
                    const uintptr_t b = reinterpret_cast<uintptr_t>(sym.address);
                    records.symbolWritten.Add({b, b + size});
                }
            }
            for (const Model* m : records.reached)
                for (const Range& w : WrittenWords(m))
                    records.reachedWritten.Add(w);
            records.writtenStale = false;
        }
        if (records.symbolWritten.Overlaps(r) || records.reachedWritten.Overlaps(r)) return true;
        for (const Model* m : m_visited)
            for (const Range& w : WrittenWords(m))
                if (w.begin < r.end && r.begin < w.end) return true;
        return false;
    }

    bool CheckGuards() {
        bool sound = true;
        for (const GuardedRange& g : m_guards) {
            if (!WrittenAtRunTime(g.range)) continue;
            if (!g.cut) {
                Report(reinterpret_cast<const void*>(g.range.begin), "model overlapping data written at run time");
                sound = false;
            } else if (g.cut->get()) {
                Report(reinterpret_cast<const void*>(g.range.begin), "record overlapping data written at run time");
                Cut(*g.cut);
            }
        }
        return sound;
    }

    // A NUL-terminated string inside the object.
    bool StringInside(const char* s) const {
        const void* start = nullptr;
        unsigned size = 0;
        if (!s || !m_extent.loader->GetSection(s, start, size)) return false;
        const size_t room = size - static_cast<size_t>(s - static_cast<const char*>(start));
        return std::memchr(s, 0, room) != nullptr;
    }

    void CheckModel(Model* m, int depth) {
        Model* outer = m_model;
        m_model = m;
        CheckProgram(m);
        CheckVariables(m);
        CheckShapes(m);
        if (m->mPatchList.get()) m_patchLists.push_back(m);
        CheckChildren(m, depth);
        m_model = outer;
    }

    void CheckProgram(Model* m) {
        BigEndian<u32>* program = m->Program();
        if (!program) return;
        const int groups = m->mGroupCount;
        const int lists = groups > 0 ? groups : 1;
        if (groups < 0) return CutProgram(m, program, "negative group count");
        if (groups > 0) {
            if (!Inside(At<u8>(m->mGroupSwitches), 4ull * (static_cast<u64>(groups) + 1)))
                return CutProgram(m, &m->mGroupSwitches, "group switch table outside the object");
            if (m->mGroupNames.get() && !Inside(At<u8>(m->mGroupNames), 4ull * groups)) {
                Report(&m->mGroupNames, "group names outside the object");
                Cut(m->mGroupNames);
            }
        }
        // Counts and pointer words first, so that a refused program is cut whole.
        unsigned long long at = 1;
        if (!Inside(program, 4)) return CutProgram(m, &m->mProgram, "program outside the object");
        for (int g = 0; g < lists; ++g) {
            if (!Inside(program + at, 4)) return CutProgram(m, &m->mProgram, "program count beyond the object");
            const s32 n = static_cast<s32>(program[at].get());
            if (n < 0 || !Inside(program + at + 1, 4ull * static_cast<u32>(n)))
                return CutProgram(m, program + at, "program count beyond the object");
            at += 1 + static_cast<u32>(n);
        }
        Protect(program, 4 * at);
        Guard(program, 4 * at, &m->mProgram);
        at = 1;
        for (int g = 0; g < lists; ++g) {
            const s32 n = static_cast<s32>(program[at].get());
            for (s32 i = 0; i < n; ++i) {
                BigEndian<u32>& slot = program[at + 1 + i];
                if (!slot.get()) continue;
                GeoPrim* prim = At<GeoPrim>(slot);
                if (!CheckPrimitive(prim)) {
                    Cut(slot);
                    continue;
                }
                for (const Range& r : m_primRanges[prim])
                    m_guards.push_back({r, &slot});
            }
            at += 1 + static_cast<u32>(n);
        }
    }

    void CutProgram(Model* m, const void* at, const char* what) {
        Report(at, what);
        Cut(m->mProgram);
    }

    bool CheckPrimitive(GeoPrim* prim) {
        if (m_primRanges.count(prim)) return true;
        if (!Inside(prim, 8)) return Refuse(prim, "primitive outside the object");
        Prism::RenderMethod* method = FindRenderMethod(prim->GetRenderMethod());
        if (!method) return Refuse(prim, "primitive of an unknown render method");
        const int fields = method->FieldCount();
        if (!Inside(prim, 8 + 8ull * fields)) return Refuse(prim, "primitive fields beyond the object");
        const Prism::GeoPrimField* f = prim->Fields();
        for (int i = 0; i < fields; ++i) {
            const void* data = f[i].Data();
            // A render method object is never a primitive's data.
            if (data && FindRenderMethod(data)) return Refuse(&f[i], "field data is a render method");
            if (!data) continue;
            const int size = method->mFieldSizes[i];
            if (m_external.count(data)) {
                const unsigned known = Prism::DynamicLoader::RegisteredVarSize(data);
                if (known && size > 0 && static_cast<unsigned>(size) > known)
                    return Refuse(&f[i], "field data larger than the variable it names");
                continue;
            }
            if (!Inside(data, size > 0 ? static_cast<unsigned>(size) : 1)) return Refuse(&f[i], "field data outside the object");
        }
        if (prim->GetPCode() && !CheckStream(prim, *method)) return false;
        Protect(prim, 8 + 8ull * fields);
        const uintptr_t b = reinterpret_cast<uintptr_t>(prim);
        m_primRanges[prim].push_back({b, b + 8 + 8 * static_cast<uintptr_t>(fields)});
        if (const u8* code = prim->GetPCode()) {
            const uintptr_t c = reinterpret_cast<uintptr_t>(code);
            m_primRanges[prim].push_back({c, c + m_lastStreamLength});
        }
        return true;
    }

    bool Refuse(const void* at, const char* what) {
        Report(at, what);
        return false;
    }

    // A data range a stream reads through a field: inside the object, or inside a registered
    // variable of known size.
    bool FieldReadable(const Prism::GeoPrimField& field, unsigned long long bytes) const {
        const void* data = field.Data();
        if (!data) return false;
        if (m_external.count(data)) return bytes <= Prism::DynamicLoader::RegisteredVarSize(data);
        return Inside(data, bytes);
    }

    bool CheckStream(GeoPrim* prim, const Prism::RenderMethod& method) {
        const u8* start = prim->GetPCode();
        const u8* code = start;
        const int fields = method.FieldCount();
        const MethodDescription* d = method.mpDescription;
        const int volatiles = d ? d->statics.numVolatiles : 0;
        const int fixed = d ? d->statics.numScratchFixed : 0;
        const int sized = d ? d->statics.numScratchSized : 0;
        const Prism::GeoPrimField* f = prim->Fields();
        bool list = false;
        bool variationRunEnded = false;
        for (;;) {
            if (!Inside(code, 1)) return Refuse(code, "p-code without an end");
            const u8 op = *code;
            if (op == PC_END) break;
            if (op >= PC_NUM_CODES) return Refuse(code, "p-code code not valid");
            switch (op) {
            case PC_NOP: code += 1; break;
            case PC_VARIATION:
                if (!Inside(code, 6)) return Refuse(code, "p-code without an end");
                if (code[1] >= fields) return Refuse(code, "p-code field out of range");
                // The draw undoes one unbroken run of variations.
                if (variationRunEnded) return Refuse(code, "p-code variations not in one run");
                code += 6;
                if (Inside(code, 1) && *code != PC_VARIATION) variationRunEnded = true;
                break;
            case PC_UPLOAD:
            case PC_SCRATCH_SIZED: {
                const u8* pair = code + 1;
                int n = 0;
                for (;; pair += 2, ++n) {
                    if (!Inside(pair, 2)) return Refuse(code, "p-code without an end");
                    if (pair[0] == 0xFF) break;
                    if (pair[0] >= fields) return Refuse(code, "p-code field out of range");
                    if (op == PC_UPLOAD) {
                        if (n >= volatiles) return Refuse(code, "p-code uploads more than the method's slots");
                        const s32 count = f[pair[0]].mCount;
                        if (count < 0 || (count && !FieldReadable(f[pair[0]], u64(count) * pair[1])))
                            return Refuse(code, "p-code upload source outside the object");
                    } else {
                        if (n >= sized) return Refuse(code, "p-code scratch entries beyond the method's arrays");
                        if (!FieldReadable(f[pair[0]], 8)) return Refuse(code, "p-code scratch count word outside the object");
                    }
                }
                code = pair + 2;
                break;
            }
            case PC_INPUT_DIRTY:
                if (!Inside(code, 2)) return Refuse(code, "p-code without an end");
                if (code[1] >= 8) return Refuse(code, "p-code input out of range");
                code += 2;
                break;
            case PC_SCRATCH_FIXED: {
                const u8* entry = code + 1;
                int n = 0;
                for (;; entry += 3, ++n) {
                    if (!Inside(entry, 3)) return Refuse(code, "p-code without an end");
                    if (entry[0] == 0 && entry[1] == 0) break;
                    if (n >= fixed) return Refuse(code, "p-code scratch entries beyond the method's arrays");
                }
                code = entry + 3;
                break;
            }
            case PC_DISPLAY_LIST: {
                if (!Inside(code, 9)) return Refuse(code, "p-code without an end");
                const u32 address = load_be_u32(code + 1);
                const u32 size = load_be_u32(code + 5);
                if (address % 32 || size == 0 || size % 32) return Refuse(code, "display list not 32-byte aligned");
                if (!Inside(At<u8>(address), size)) return Refuse(code, "display list outside the object");
                list = true;
                code += 9;
                break;
            }
            case PC_INDEX8:
                if (!Inside(code, 2)) return Refuse(code, "p-code without an end");
                if (code[1] >= 24) return Refuse(code, "p-code component out of range");
                code += 2;
                break;
            }
        }
        if (!list) return Refuse(start, "p-code without a display list");
        m_lastStreamLength = static_cast<uintptr_t>(code - start) + 1;
        Protect(start, m_lastStreamLength);
        return true;
    }

    void CheckVariables(Model* m) {
        const s32 n = m->mVariableCount;
        if (n == 0) return;
        if (!m->mVariables.get()) {
            Cut(m->mVariableCount); // no table: nothing to count
            return;
        }
        const Model::Variable* table = At<const Model::Variable>(m->mVariables);
        bool sound = n > 0 && Inside(table, 16ull * static_cast<u32>(n));
        for (s32 i = 0; sound && i < n; ++i) {
            const void* storage = table[i].GetStorage();
            sound = StringInside(table[i].GetName()) && (!storage || Inside(storage, 4));
        }
        if (!sound) {
            Report(&m->mVariables, "variable table outside the object");
            Cut(m->mVariableCount);
            return;
        }
        Protect(table, 16ull * static_cast<u32>(n));
        Guard(table, 16ull * static_cast<u32>(n), reinterpret_cast<BigEndian<u32>*>(&m->mVariableCount));
    }

    void CheckShapes(Model* m) {
        if (!m->mModelShapes.get()) return;
        u8* start = At<u8>(m->mModelShapes);
        u8* record = start;
        for (;;) {
            if (!Inside(record, 4)) return CutShapes(m, record);
            if ((record[0] | record[1] | record[2] | record[3]) == 0) break;
            if (!Inside(record, 8)) return CutShapes(m, record);
            const char* name = At<const char>(reinterpret_cast<BigEndian<u32>*>(record)->get());
            const s32 n = reinterpret_cast<BigEndian<s32>*>(record + 4)->get();
            if (!(Inside(name, 4) || StringInside(name)) || n < 0 || !Inside(record + 8, 4ull * static_cast<u32>(n) + 2))
                return CutShapes(m, record);
            const BigEndian<u32>* tars = reinterpret_cast<BigEndian<u32>*>(record + 8);
            for (s32 i = 0; i < n; ++i) {
                const void* tar = At<const void>(tars[i]);
                if (!Inside(tar, kTARRecordSize)) return CutShapes(m, record);
                Protect(tar, kTARRecordSize);
            }
            const BitField* bits = reinterpret_cast<const BitField*>(record + 8 + 4 * n);
            const int image = bits->GetMemoryImageSize();
            if (!Inside(bits, static_cast<unsigned>(image))) return CutShapes(m, record);
            record += 8 + 4 * n + ((image + 3) & ~3);
        }
        Protect(start, static_cast<unsigned long long>(record - start) + 4);
        Guard(start, static_cast<unsigned long long>(record - start) + 4, &m->mModelShapes);
    }

    void CutShapes(Model* m, const void* at) {
        Report(at, "model-shape list outside the object");
        Cut(m->mModelShapes);
    }

    void CheckChildren(Model* m, int depth) {
        for (int list = 0; list < 3; ++list) {
            BigEndian<u32>* link = &m->mChildren[list];
            while (link->get()) {
                Model* child = At<Model>(*link);
                const char* fault = !Inside(child, kModelRecordSize) ? "child model outside the object"
                                    : m_visited.count(child)         ? "child list with a cycle"
                                    : depth + 1 >= kMaxModelDepth    ? "child models nested more than 32 deep"
                                                                     : nullptr;
                if (fault) {
                    Report(link, fault);
                    Cut(*link);
                    break;
                }
                m_visited.insert(child);
                Protect(child, kModelRecordSize);
                GuardModel(child, link);
                CheckModel(child, depth + 1);
                link = &child->mNextSibling;
            }
        }
    }

    static bool Protected(const RangeSet& ranges, uintptr_t p) { return ranges.Overlaps({p, p + 4}); }

    void GuardPatchLists() {
        for (Model* m : m_patchLists) {
            m_model = m;
            Prism::Variation* list = At<Prism::Variation>(m->mPatchList);
            if (!Inside(list, 4)) {
                Report(&m->mPatchList, "patch list outside the object");
                Cut(m->mPatchList);
                continue;
            }
            const s32 n = list->mCount;
            Protect(list, 4 + 8ull * static_cast<u32>(n > 0 ? n : 0));
            Guard(list, 4 + 8ull * static_cast<u32>(n > 0 ? n : 0), &m->mPatchList);
        }
    }

    void CheckPatches() {
        ObjectRecords& records = RecordsOf(m_extent.loader);
        // A model first reached by this check whose written words lie in a record an earlier tree's
        // check read: that tree must be checked again.
        for (const Model* m : m_visited) {
            if (!records.reached.insert(m).second) continue;
            for (const Range& r : WrittenWords(m)) {
                if (records.ranges.Overlaps(r)) m_writesIntoEarlierTrees = true;
                records.reachedWritten.Add(r);
            }
        }
        for (const Range& r : m_protected)
            records.ranges.Add(r);
        for (Model* m : m_patchLists)
            if (m->mPatchList.get()) records.patchOwners.push_back(m);
        for (Model* m : records.patchOwners) {
            m_model = m;
            if (!m->mPatchList.get()) continue;
            Prism::Variation* list = At<Prism::Variation>(m->mPatchList);
            // A list checked with an earlier tree may have been moved since by a write of this
            // object's constructors.
            if (!Inside(list, 4)) {
                Report(&m->mPatchList, "patch list outside the object");
                Cut(m->mPatchList);
                continue;
            }
            const s32 n = list->mCount;
            Prism::Variation::Pair* pairs = list->Pairs();
            for (s32 i = 0; i < n; ++i) {
                const char* fault = nullptr;
                if (!Inside(&pairs[i], 8)) fault = "patch list beyond the object";
                else {
                    const u32 target = pairs[i].mAddress;
                    if (target % 4) fault = "patch target not 4-byte aligned";
                    else if (!Inside(At<u8>(target), 4)) fault = "patch target outside the object";
                    else if (Protected(records.ranges, target)) fault = "patch target inside a record the draw follows";
                }
                if (fault) {
                    // Cut by unhooking the list: writing into it could land in another record.
                    Report(Inside(&pairs[i], 8) ? static_cast<const void*>(&pairs[i]) : list, fault);
                    Cut(m->mPatchList);
                    break;
                }
            }
        }
    }

    const char* m_name;
    const u8* m_image;
    const std::unordered_set<const void*>& m_external;
    ObjectExtent m_extent;
    Model* m_model = nullptr;
    std::vector<Range> m_protected;
    std::vector<Model*> m_patchLists;
    std::unordered_set<const Model*> m_visited;
    std::unordered_map<const GeoPrim*, std::vector<Range>> m_primRanges; // record and stream of each sound one
    std::vector<GuardedRange> m_guards;
    uintptr_t m_lastStreamLength = 0;
    int m_cuts = 0;
    bool m_writesIntoEarlierTrees = false;
};

} // namespace

const ObjectExtent* FindModelObject(const void* model) {
    return CheckedModels().Find(model);
}

bool IsRunTimeData(const void* model, const void* p, unsigned long long bytes) {
    const ObjectExtent* object = FindModelObject(model);
    if (!object || !p || !bytes || !object->Contains(p, bytes)) return false;
    const uintptr_t b = reinterpret_cast<uintptr_t>(p);
    const Range wanted{b, b + static_cast<uintptr_t>(bytes)};
    RangeSet followed;
    for (const ObjectRecords& records : Objects())
        if (records.loader == object->loader && records.handle == object->loader->GetHandle())
            followed = records.ranges;
    // The records the object's constructors built: their owners read them as they are.
    const Prism::DynamicLoader* loader = object->loader;
    for (int i = 0; loader && i < loader->GetCount(); ++i) {
        const Prism::DynamicLoader::Symbol sym = loader->GetSymbol(i);
        if (!sym.belongs || !sym.address || !sym.type || !*sym.type) continue;
        unsigned size = Prism::DynamicLoader::gConsPool.FindRecordSize(sym.type);
        if (std::strcmp(sym.type, Prism::DynamicLoader::ModelType) == 0) size = kModelRecordSize;
        const uintptr_t at = reinterpret_cast<uintptr_t>(sym.address);
        if (size) followed.Add({at, at + size});
    }
    return !followed.Overlaps(wanted);
}

namespace {

// The loader of every model constructed and not yet destroyed, checked or refused: an object's
// records are forgotten with its last model.
std::unordered_map<const void*, const Prism::DynamicLoader*>& ConstructedModels() {
    static std::unordered_map<const void*, const Prism::DynamicLoader*> models;
    return models;
}

std::unordered_map<const Prism::DynamicLoader*, int>& ModelsPerLoader() {
    static std::unordered_map<const Prism::DynamicLoader*, int> counts;
    return counts;
}

} // namespace

namespace {

// Rounds of checking every model of one object again after a cut, before the object's models are
// all refused: each round that cuts zeroes at least one word, so sound data never needs more than
// one, and data built to keep cutting cannot hold the loader up for long.
constexpr int kMaxCheckRounds = 8;

// A check cut a word that a check (of this tree or an earlier one of the object) may have read, or
// reached a model whose draws write into a record an earlier check read: checks every model of the
// object again, in order, with the words every tree's draws write known to all, until a round
// cuts nothing and reaches no new model. Then exactly the models that passed the last round are
// drawn.
void RecheckObject(Prism::DynamicLoader* loader, ObjectRecords& records) {
    for (int round = 0; round < kMaxCheckRounds; ++round) {
        records.ranges.Clear();
        records.patchOwners.clear();
        const size_t reached = records.reached.size();
        int cuts = 0;
        std::vector<std::pair<bool, ObjectExtent>> results;
        for (const ObjectRecords::Root& root : records.roots) {
            ModelChecker checker(loader, root.name, root.model);
            const bool sound = checker.Run(root.model);
            cuts += checker.Cuts();
            results.emplace_back(sound, checker.Extent());
        }
        if (cuts || records.reached.size() != reached) continue;
        for (size_t i = 0; i < records.roots.size(); ++i) {
            Model* model = records.roots[i].model;
            bool last = false;
            if (results[i].first) CheckedModels().Insert(model, results[i].second);
            else CheckedModels().Erase(model, last);
        }
        return;
    }
    Prism::PrintMessage(0, "Prism::Model: object at 0x%08x: its checks still cut after %d rounds; none of its models "
                           "is drawn\n",
                        Word(loader->GetElfData()), kMaxCheckRounds);
    for (const ObjectRecords::Root& root : records.roots) {
        bool last = false;
        CheckedModels().Erase(root.model, last);
    }
}

} // namespace

void ModelConstructor(void* address, Prism::DynamicLoader* loader, const char* name) {
    Model* model = static_cast<Model*>(address);
    model->mLastDrawFrame = gCurrentFrameNumber - 5;
    if (!loader || !loader->GetHandle()) return;
    if (ConstructedModels().emplace(model, loader).second) ++ModelsPerLoader()[loader];
    ObjectRecords& records = RecordsOf(loader);
    records.roots.push_back({model, name ? name : "?"});
    ModelChecker checker(loader, name, model);
    const bool sound = checker.Run(model);
    if (checker.Disturbs()) return RecheckObject(loader, records);
    if (!sound) return; // never drawn
    CheckedModels().Insert(model, checker.Extent());
    model->Optimize();
}

void ModelDestructor(void* address) {
    static_cast<Model*>(address)->CheckIfSafeToDelete();
    bool last = false;
    CheckedModels().Erase(address, last);
    auto& constructed = ConstructedModels();
    auto it = constructed.find(address);
    if (it == constructed.end()) return;
    const Prism::DynamicLoader* loader = it->second;
    constructed.erase(it);
    for (ObjectRecords& records : Objects())
        std::erase_if(records.roots, [address](const ObjectRecords::Root& r) { return r.model == address; });
    if (--ModelsPerLoader()[loader] > 0) return;
    ModelsPerLoader().erase(loader);
    gExternal.Forget(loader);
    ForgetRecords(loader);
}

} // namespace PrismInternal
