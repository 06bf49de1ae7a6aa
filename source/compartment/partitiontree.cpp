// The partition tree's node classes, restored from a compartment image.
#include "source/compartment/partitiontree.h"

#include "platform/bytes.h"

namespace {

// Turns the big-endian node records of a compartment image into native objects as the stream walks
// them. A branch follows its two child offsets through PartitionChild, which restores the subtrees
// in turn, and a leaf reads its model list and entry lists through PartitionListAt.
// PartitionNode::Serialize reads the shared fields first, because both derived classes test the
// kind it stores. Errors go to the stream's fail, and callers stop once ok() is false.
RegisterSerializable<PartitionNode> s_registerPartitionNode("PartitionNode");
RegisterSerializable<BranchNode> s_registerBranchNode("BranchNode");
RegisterSerializable<LeafNode> s_registerLeafNode("LeafNode");

// A counted list at `stored` (0 = none): its count word and `count` elements of `elementSize` bytes
// inside the image, 4-aligned. `list` is null when there is none or the stream refused it.
bool PartitionListAt(Serialize::Any& s, u32 stored, u32 elementSize, const char* what, const u8*& list,
                     u32& count) {
    // Cleared before anything can fail, so each refusal leaves a null list and a zero count.
    list = nullptr;
    count = 0;
    void* p = nullptr;
    const bool fresh = s.serialize_ptr(p, stored);
    if (!p) return s.ok();
    if (!s.check_block(p, 4, 4)) return false;
    const u32 n = load_be_u32(p);
    // Summed in 64 bits because start takes a 32-bit size: 214748365 entries of 20 bytes need
    // 4294967304 bytes, which 32 bits would cut to 8.
    const u64 bytes = 4 + u64{n} * elementSize;
    if (bytes > 0xFFFFFFFFu) {
        s.fail("%s at offset 0x%X counts %u elements, more than an image holds", what, stored, n);
        return false;
    }
    if (fresh) {
        s.start(p, static_cast<unsigned>(bytes), 4);
        s.finish(p);
    } else {
        // An offset met before is measured again, since the element size may differ: a count of 3
        // spans 16 bytes as a model list but 64 as an entry list.
        s.check_block(p, bytes, 4);
    }
    if (!s.ok()) return false;
    list = static_cast<const u8*>(p);
    count = n;
    return true;
}

// A child record: none, or a node restored here for the first time.
bool PartitionChild(Serialize::Any& s, PartitionNode*& slot, u32 stored, u32 parent) {
    slot = nullptr;
    if (stored == 0) return true;
    // Must precede the link, which puts the node into the graph and would make this lookup succeed
    // for a first visit too. The parent offset serves only the message.
    if (s.graph().find(stored)) {
        s.fail("node at offset 0x%X is reached twice (from the branch at offset 0x%X)", stored, parent);
        return false;
    }
    s << Serialize::Link(slot, stored);
    return s.ok();
}

} // namespace

PartitionTreeRestore* PartitionTreeRestore::s_pCurrent = nullptr;

PartitionTreeRestore::PartitionTreeRestore() : m_pPrevious(s_pCurrent) {
    s_pCurrent = this;
}

// Puts back the restore that was current before, so nested ones must end in the reverse order of
// their construction.
PartitionTreeRestore::~PartitionTreeRestore() {
    s_pCurrent = m_pPrevious;
}

void PartitionNode::Serialize(Serialize::Any& s) {
    const Serialize::Record& r = GetRecord();
    m_kind = static_cast<s32>(r.be_u32(4));
    // Visibility lives in m_shown, so a stored 0x802 is kept as 0x002 and the node starts hidden.
    m_flags = r.be_u32(8) & ~SHOWN_FLAG;
    for (int i = 0; i < 3; ++i) {
        m_halfExtents[i] = r.be_f32(12 + 4 * i);
        for (int k = 0; k < 3; ++k)
            m_axes[i][k] = r.be_f32(24 + 12 * i + 4 * k);
        m_centre[i] = r.be_f32(60 + 4 * i);
    }
    m_shown = false;
    if (!r.ok()) s.fail("node record at offset 0x%X is cut short", r.offset());
}

void BranchNode::Serialize(Serialize::Any& s) {
    PartitionNode::Serialize(s);
    if (!s.ok()) return;
    const Serialize::Record& r = GetRecord();
    if (m_kind == KIND_LEAF) {
        s.fail("branch record at offset 0x%X has the leaf kind", r.offset());
        return;
    }
    // The second child is not tried once the first has failed; its pointer was not set by then.
    if (!PartitionChild(s, m_pFirst, r.be_u32(72), r.offset())) return;
    PartitionChild(s, m_pSecond, r.be_u32(76), r.offset());
}

void LeafNode::Serialize(Serialize::Any& s) {
    PartitionNode::Serialize(s);
    if (!s.ok()) return;
    const Serialize::Record& r = GetRecord();
    if (m_kind != KIND_LEAF) {
        s.fail("leaf record at offset 0x%X has kind %d", r.offset(), m_kind);
        return;
    }
    m_word76 = r.be_u32(76);
    const u32 modelListOffset = r.be_u32(72);
    PartitionTreeRestore* restore = PartitionTreeRestore::Current();
    if (restore && modelListOffset) {
        // A hit hands over the finished array itself, so pointers later filled into its entries
        // show in every leaf sharing it.
        const auto known = restore->m_modelLists.find(modelListOffset);
        if (known != restore->m_modelLists.end()) {
            m_pLists = known->second.lists;
            m_numModels = known->second.count;
            return;
        }
    }

    const u8* list = nullptr;
    u32 count = 0;
    if (!PartitionListAt(s, modelListOffset, 4, "model list", list, count) || !list || count == 0) return;
    EntryList* lists = s.graph().allocate_array<EntryList>(count);
    if (!lists) {
        s.fail("no memory for the model list at offset 0x%X", modelListOffset);
        return;
    }
    for (u32 m = 0; m < count && s.ok(); ++m) {
        const u32 stored = load_be_u32(list + 4 + 4 * m);
        // Different model lists can name the same entry list, so entry lists are remembered
        // separately by their own offset.
        if (restore && stored) {
            const auto known = restore->m_entryLists.find(stored);
            if (known != restore->m_entryLists.end()) {
                lists[m] = known->second;
                continue;
            }
        }
        const u8* entries = nullptr;
        u32 n = 0;
        // Empty lists and refused ones both continue; after a refusal the loop's ok() test ends
        // it.
        if (!PartitionListAt(s, stored, 20, "entry list", entries, n) || !entries || n == 0) continue;
        Entry* native = s.graph().allocate_array<Entry>(n);
        if (!native) {
            s.fail("no memory for the entry list at offset 0x%X", stored);
            return;
        }
        for (u32 i = 0; i < n; ++i) {
            const u8* e = entries + 4 + 20 * i;
            // Only three of the five stored words are read; the stride still covers all five, so
            // entry 2 starts at byte 44 of the list.
            native[i] = Entry{load_be_u32(e), load_be_u32(e + 4), load_be_u32(e + 8), nullptr, nullptr};
        }
        lists[m] = EntryList{native, n};
        if (restore) restore->m_entryLists[stored] = lists[m];
    }
    // The members and the map are set only past this point, so neither a leaf nor a later lookup
    // gets a half-filled array.
    if (!s.ok()) return;
    m_pLists = lists;
    m_numModels = count;
    if (restore) restore->m_modelLists[modelListOffset] = {lists, count};
}
