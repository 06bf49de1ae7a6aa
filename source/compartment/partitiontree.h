#pragma once
// The partition tree of a compartment image: a binary tree of oriented boxes whose leaves say which
// geometries of the compartment's models lie in them. The image stores it as serialized class
// records (serialize.h) reached from the header's word at 76; restoring builds one native node per
// record in a `Serialize::Graph` the compartment owns, so the image bytes are never rewritten.
//
// Records (big-endian words, offsets from the record's start):
//   0 HashClassName of "PartitionNode" (72 bytes), "BranchNode" (80) or "LeafNode" (80)
//   4 kind: 0 branch, 1 leaf      8 flags (bit 11 is the run-time shown flag; the stored bit is not read)
//   12-20 half extents            24-56 three unit axes          60-68 centre (floats)
//   72 branch: offset of the first child record, leaf: offset of the model list (0 = none)
//   76 branch: offset of the second child record, leaf: not interpreted
// A model list is a count and one offset per compartment model (0 = nothing in that model); an entry
// list is a count and entries of five words: geometry number, a word not interpreted, flags (bit 1:
// computation index 4 when lights reach the leaf), then two words the loader fills.
//
// Restoring refuses (through the stream's fail, with the record's offset) a leaf record whose kind is
// not 1, a branch record whose kind is 1, a child record that is not a node, a node reached twice
// (the culling walks recurse, so the tree must be a tree: a shared subtree would be walked once per
// path), lists outside the image and counts whose byte size overflows. Nesting is bounded by the
// stream (`Serialize::In::kMaxDepth`). The native nodes copy every field they use, the entries
// included; the shown flag and the two filled entry words live only in the native objects.
//
// Leaves that share a list share its native entries while a `PartitionTreeRestore` is in force
// (the compartment keeps one around its restore), so the native lists never outgrow the image;
// without one each leaf copies its lists.
//
// Main thread (the compartment's owner).

#include "source/system/serialize.h"

#include <map>

class BranchNode;
class LeafNode;

class PartitionNode : public Serializable {
public:
    static constexpr u32 kSize = 72;
    static constexpr s32 KIND_BRANCH = 0;
    static constexpr s32 KIND_LEAF = 1;
    static constexpr u32 SHOWN_FLAG = 0x800;

    explicit PartitionNode(const NoInit& init) : Serializable(init) {}
    void Serialize(Serialize::Any& s) override;
    unsigned SizeOf() const override { return kSize; }
    const char* ClassName() const override { return "PartitionNode"; }

    virtual BranchNode* AsBranch() { return nullptr; }
    virtual LeafNode* AsLeaf() { return nullptr; }

    bool IsLeaf() const { return m_kind == KIND_LEAF; }
    bool IsShown() const { return m_shown; }
    void SetShown(bool shown) { m_shown = shown; }

    s32 m_kind = 0;
    u32 m_flags = 0; // as stored, the shown bit cleared
    f32 m_halfExtents[3] = {};
    f32 m_axes[3][3] = {};
    f32 m_centre[3] = {};

private:
    bool m_shown = false;
};

class BranchNode : public PartitionNode {
public:
    static constexpr u32 kSize = 80;

    explicit BranchNode(const NoInit& init) : PartitionNode(init) {}
    void Serialize(Serialize::Any& s) override;
    unsigned SizeOf() const override { return kSize; }
    const char* ClassName() const override { return "BranchNode"; }
    BranchNode* AsBranch() override { return this; }

    // Child 0 or 1, null when absent.
    PartitionNode* Child(int i) const { return i == 0 ? m_pFirst : i == 1 ? m_pSecond : nullptr; }

private:
    PartitionNode* m_pFirst = nullptr;
    PartitionNode* m_pSecond = nullptr;
};

class LeafNode : public PartitionNode {
public:
    static constexpr u32 kSize = 80;
    static constexpr u32 FLAG_LIGHT_COMPUTATION = 2;

    // One geometry of one model in this leaf.
    struct Entry {
        u32 geometry;
        u32 word1;
        u32 flags;
        void* activeLights;     // filled at load: the geometry's active-light variable, or null
        void* computationIndex; // filled at load: its computation-index variable, or null
    };
    struct EntryList {
        Entry* entries; // graph storage; null when count is 0
        u32 count;
    };

    explicit LeafNode(const NoInit& init) : PartitionNode(init) {}
    void Serialize(Serialize::Any& s) override;
    unsigned SizeOf() const override { return kSize; }
    const char* ClassName() const override { return "LeafNode"; }
    LeafNode* AsLeaf() override { return this; }

    // Entries of model `model` (the model list's index), null when the leaf has none there.
    EntryList* GetEntryList(u32 model) const {
        return model < m_numModels && m_pLists[model].entries ? &m_pLists[model] : nullptr;
    }
    u32 GetNumModelLists() const { return m_numModels; }
    u32 m_word76 = 0;

private:
    EntryList* m_pLists = nullptr; // graph storage, one per model-list slot
    u32 m_numModels = 0;
};

// The lists restored so far in one restore, by their offset in the image. Current from construction
// to destruction; one at a time.
class PartitionTreeRestore {
public:
    PartitionTreeRestore();
    ~PartitionTreeRestore();
    PartitionTreeRestore(const PartitionTreeRestore&) = delete;
    PartitionTreeRestore& operator=(const PartitionTreeRestore&) = delete;

    static PartitionTreeRestore* Current() { return s_pCurrent; }

    struct ModelList {
        LeafNode::EntryList* lists;
        u32 count;
    };
    std::map<u32, ModelList> m_modelLists;
    std::map<u32, LeafNode::EntryList> m_entryLists;

private:
    PartitionTreeRestore* m_pPrevious;
    static PartitionTreeRestore* s_pCurrent;
};
