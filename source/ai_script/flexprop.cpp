// Flexible properties: the string table, the class and property maps, the typed field reads.
#include "source/ai_script/flexprop.h"

#include "source/ai_script/propertydata.h"
#include "source/system/crc.h"
#include "source/system/debugmsg.h"

#include <bit>
#include <cstring>
#include <set>

// Turns loaded class and property records into usable ones in place and answers typed reads on
// them. The string table must be installed in g_pStringTable first, then LoadClasses run, then
// LoadProperties, because names are looked up as string indices and each property looks up its
// class by name. The maps and the list only point into the loaded memory, so that memory has to
// outlive them. A read goes from key to field descriptor through the class chain, then to a
// bounds-checked word of the record's data.
StringTable* g_pStringTable = nullptr;
size_t FlexPropDatabase::s_cursor = 0;

namespace flexprop {
namespace {

// Shared list of a single zero word. GetList answers it instead of null, so a caller can read the
// first word without a test.
const u32 kEmptyList[1] = {0};

u32* words_at(void* p) {
    return static_cast<u32*>(p);
}

const char* lookup(s32 index) {
    return g_pStringTable ? g_pStringTable->LookupString(index) : nullptr;
}

} // namespace
} // namespace flexprop

s32 FlexPropKey(const char* name) {
    return static_cast<s32>(GetStringCRC(name ? name : ""));
}

// --- the string table ----------------------------------------------------------------------------

StringTable* StringTable::Create(char* table) {
    // Word 0 is the entry count and words 1 onward are byte offsets from the start of the table.
    // With a count of 3, words 2 and 3 become addresses and word 1 is set to 0. The change is made
    // in place, so the same memory must not be passed twice: the base would be added again.
    u32* words = flexprop::words_at(table);
    const s32 count = static_cast<s32>(words[0]);
    for (s32 i = 1; i < count; i++)
        words[1 + i] = ptr32<char>(table + words[1 + i]).word();
    if (count > 0) words[1] = 0; // entry 0 is none
    return new StringTableImpl(words);
}

const char* StringTableImpl::LookupString(int index) const {
    // Valid indices run from 1 to count - 1: with a count of 3, only 1 and 2 answer a string.
    // Index 0 means no string.
    if (!m_table || index <= 0 || static_cast<u32>(index) >= m_table[0]) return nullptr;
    return ptr32<const char>::from_word(m_table[1 + index]).get();
}

// --- classes -------------------------------------------------------------------------------------

const FlexPropFieldDesc* FlexPropClassFormat::GetField(s32 key) const {
    const FlexPropClassFormat* c = this;
    // The own class is searched before its parents, so a field declared again in a derived class
    // hides the inherited one. The depth limit ends the walk even if the parent links form a loop.
    for (int depth = 0; c && depth < FLEXPROP_MAX_CHAIN; depth++) {
        // The binary search needs each class's fields in ascending order of the signed key, so a
        // key with its top bit set sorts before the positive ones. A class without fields starts
        // with hi = -1 and goes straight to its parent.
        int lo = 0, hi = c->numFields - 1;
        while (lo <= hi) {
            const int mid = lo + (hi - lo) / 2;
            const s32 k = c->fields[mid].key;
            if (k == key) return &c->fields[mid];
            if (k < key)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        const FlexPropClassFormat* parent = c->parent.get();
        if (parent == c) break;
        c = parent;
    }
    return nullptr;
}

// Matches the class itself as well as its ancestors, by exact, case-sensitive name.
bool FlexPropClassFormat::IsA(const char* name) const {
    if (!name) return false;
    const FlexPropClassFormat* c = this;
    for (int depth = 0; c && depth < FLEXPROP_MAX_CHAIN; depth++) {
        if (c->name && std::strcmp(c->name.get(), name) == 0) return true;
        if (c->parent.get() == c) break;
        c = c->parent.get();
    }
    return false;
}

// --- the database --------------------------------------------------------------------------------

std::map<std::string, FlexPropClassFormat*>& FlexPropDatabase::classes() {
    static std::map<std::string, FlexPropClassFormat*> map;
    return map;
}

std::map<std::string, FlexPropRecord*>& FlexPropDatabase::properties() {
    static std::map<std::string, FlexPropRecord*> map;
    return map;
}

std::vector<FlexPropRecord*>& FlexPropDatabase::list() {
    static std::vector<FlexPropRecord*> records;
    return records;
}

void FlexPropDatabase::LoadClasses(void* first, int count) {
    u8* at = static_cast<u8*>(first);
    std::vector<FlexPropClassFormat*> loaded;
    for (int i = 0; i < count; i++) {
        auto* c = reinterpret_cast<FlexPropClassFormat*>(at);
        // Records vary in length; each one's size field leads to the next.
        at += c->size;
        const char* name = flexprop::lookup(static_cast<s32>(c->name.word()));
        // The name word arrives as a string index and is overwritten with the address, so the
        // index must be read first.
        c->name = name;
        if (name) classes()[name] = c;
        loaded.push_back(c);
    }
    // Parents once every class is in, in name order (a later class of a name has replaced the
    // earlier in the map; a class no longer in the map still gets its parent).
    std::set<FlexPropClassFormat*> done;
    auto resolve = [](FlexPropClassFormat* c) {
        const s32 index = static_cast<s32>(c->parent.word());
        // An index of 0 means no parent, and the zero word already reads as a null pointer.
        if (!index) return;
        const char* parentName = flexprop::lookup(index);
        c->parent = parentName ? FindClass(parentName) : nullptr;
        if (!c->parent && parentName)
            DebugMsg("WARNING: flexprop class %s names parent %s, which is not loaded\n",
                     c->name ? c->name.get() : "(unnamed)", parentName);
    };
    for (auto& [name, c] : classes())
        if (done.insert(c).second) resolve(c);
    for (FlexPropClassFormat* c : loaded)
        if (done.insert(c).second) resolve(c);
}

void FlexPropDatabase::LoadProperties(void* fileBase, void* first, int count) {
    u8* base = static_cast<u8*>(fileBase);
    u8* at = static_cast<u8*>(first);
    for (int i = 0; i < count; i++) {
        auto* p = reinterpret_cast<FlexPropRecord*>(at);
        at += p->size;
        const char* name = flexprop::lookup(static_cast<s32>(p->name.word()));
        p->name = name;
        const char* className = flexprop::lookup(static_cast<s32>(p->cls.word()));
        p->cls = className ? FindClass(className) : nullptr;
        if (!p->cls)
            DebugMsg("WARNING: flexprop property %s has no loaded class %s\n", name ? name : "(unnamed)",
                     className ? className : "(none)");
        if (name) properties()[name] = p;
        // The list takes every record, including unnamed ones and those whose name a later record
        // has taken over in the map. Counting and iteration use the list; FindProperty sees only
        // the map.
        list().push_back(p);
        // List fields become addresses: each data word once, whatever the chain declares.
        std::set<s32> patched;
        const FlexPropClassFormat* c = p->cls.get();
        for (int depth = 0; c && depth < FLEXPROP_MAX_CHAIN; depth++) {
            for (s32 k = 0; k < c->numFields; k++) {
                const FlexPropFieldDesc& d = c->fields[k];
                // Only descriptors the reads can reach (on the word grid) hold list addresses.
                if (d.type != FLEX_LIST || d.offset < 0 || d.offset % 4 || !patched.insert(d.offset).second) continue;
                u32* word = &p->data[d.offset / 4];
                // The stored value is an offset from the start of the file, not from the record.
                // Zero stays zero and marks a list that is absent.
                if (*word) *word = ptr32<u8>(base + *word).word();
            }
            if (c->parent.get() == c) break;
            c = c->parent.get();
        }
    }
    Rewind();
}

// Registers records whose words already hold addresses: it fills the maps and the list without
// consulting the string table or changing a record.
void FlexPropDatabase::ListPatched(void* classes_at, int numClasses, void* properties_at, int numProperties) {
    u8* at = static_cast<u8*>(classes_at);
    for (int i = 0; i < numClasses; i++) {
        auto* c = reinterpret_cast<FlexPropClassFormat*>(at);
        at += c->size;
        if (c->name) classes()[c->name.get()] = c;
    }
    at = static_cast<u8*>(properties_at);
    for (int i = 0; i < numProperties; i++) {
        auto* p = reinterpret_cast<FlexPropRecord*>(at);
        at += p->size;
        if (p->name) properties()[p->name.get()] = p;
        list().push_back(p);
    }
    Rewind();
}

// Only the map is emptied. Properties keep their class pointers, so their reads still depend on
// the class memory.
void FlexPropDatabase::UnloadClasses() {
    classes().clear();
}

void FlexPropDatabase::UnloadProperties() {
    properties().clear();
    list().clear();
    list().shrink_to_fit();
    s_cursor = 0;
}

void FlexPropDatabase::Rewind() {
    s_cursor = 0;
}

int FlexPropDatabase::GetNumProperties() {
    return static_cast<int>(list().size());
}

bool FlexPropDatabase::GetPropertyByIndex(int index, FlexProp& out) {
    if (index < 0 || static_cast<size_t>(index) >= list().size()) return false;
    out = FlexProp(list()[static_cast<size_t>(index)]);
    return true;
}

// The cursor is shared by all callers, so nested walks would advance each other.
// GetPropertyByIndex leaves it alone and suits an inner loop.
bool FlexPropDatabase::GetNextProperty(FlexProp& out) {
    if (s_cursor >= list().size()) return false;
    out = FlexProp(list()[s_cursor++]);
    return true;
}

FlexPropClassFormat* FlexPropDatabase::FindClass(const char* name) {
    if (!name) return nullptr;
    auto it = classes().find(name);
    return it == classes().end() ? nullptr : it->second;
}

FlexPropRecord* FlexPropDatabase::FindProperty(const char* name) {
    if (!name) return nullptr;
    auto it = properties().find(name);
    return it == properties().end() ? nullptr : it->second;
}

// --- reads ---------------------------------------------------------------------------------------

const u32* FlexProp::GetData(int offset) const {
    // Offsets count bytes but must lie on a word boundary: 8 selects data[2], while 6 is refused.
    if (!m_pRecord || offset < 0 || offset % 4) return nullptr;
    // The whole word has to fit in the record. Offset 8 needs a size of at least
    // FLEXPROP_DATA_OFFSET + 12. The 64-bit sum cannot wrap, and a negative size is rejected
    // before it is cast to unsigned.
    const u64 end = u64(FLEXPROP_DATA_OFFSET) + u64(offset) + 4;
    if (m_pRecord->size < 0 || end > u64(m_pRecord->size)) return nullptr;
    return &m_pRecord->data[offset / 4];
}

const u32* FlexProp::field_word(s32 key, const FlexPropFieldDesc** desc) const {
    const FlexPropClassFormat* cls = m_pRecord ? m_pRecord->cls.get() : nullptr;
    const FlexPropFieldDesc* d = cls ? cls->GetField(key) : nullptr;
    const u32* word = d ? GetData(d->offset) : nullptr;
    // The descriptor is reported only when its word can be read, so a field declared beyond the
    // end of the record counts as missing for every read, GetFieldType and GetFieldOffset
    // included.
    if (desc) *desc = word ? d : nullptr;
    return word;
}

int FlexProp::GetInt(s32 key) const {
    // The declared type is not checked; the word is taken as it is. Reading a float field that
    // holds 1.0 gives 1065353216.
    if (const u32* w = field_word(key, nullptr)) return static_cast<int>(*w);
    DebugMsg("WARNING: Couldn't find flexprop int field %x\n", static_cast<u32>(key));
    return 0;
}

int FlexProp::GetEnum(s32 key) const {
    if (const u32* w = field_word(key, nullptr)) return static_cast<int>(*w);
    DebugMsg("WARNING: Couldn't find flexprop enum field %x\n", static_cast<u32>(key));
    return 0;
}

float FlexProp::GetFloat(s32 key) const {
    // The word holds the float's bit pattern, so it is reinterpreted, not converted.
    if (const u32* w = field_word(key, nullptr)) return std::bit_cast<float>(*w);
    DebugMsg("WARNING: Couldn't find flexprop float field %x\n", static_cast<u32>(key));
    return 0.0f;
}

const char* FlexProp::GetString(s32 key) const {
    // The word is a string index. A field that exists but names no string answers null, whereas a
    // missing field answers an empty string.
    if (const u32* w = field_word(key, nullptr)) return flexprop::lookup(static_cast<s32>(*w));
    DebugMsg("WARNING: Couldn't find flexprop string field %x\n", static_cast<u32>(key));
    return "";
}

bool FlexProp::GetBool(s32 key) const {
    if (const u32* w = field_word(key, nullptr)) return *w != 0;
    DebugMsg("WARNING: Couldn't find flexprop bool field %x\n", static_cast<u32>(key));
    return false;
}

const u32* FlexProp::GetList(s32 key) const {
    const FlexPropFieldDesc* d = nullptr;
    // A non-null word means d was set too, which is why d is used below without a test.
    if (const u32* w = field_word(key, &d)) {
        // Only a list field holds a proven address; a none list, or a field of another type, is empty.
        if (d->type == FLEX_LIST && *w) return ptr32<const u32>::from_word(*w).get();
        if (d->type != FLEX_LIST)
            DebugMsg("WARNING: flexprop field %x is no list: an empty list\n", static_cast<u32>(key));
        return flexprop::kEmptyList;
    }
    DebugMsg("WARNING: Couldn't find flexprop list field %x\n", static_cast<u32>(key));
    return flexprop::kEmptyList;
}

bool FlexProp::IsFieldValid(s32 key) const {
    return field_word(key, nullptr) != nullptr;
}

int FlexProp::GetFieldType(s32 key) const {
    const FlexPropFieldDesc* d = nullptr;
    field_word(key, &d);
    return d ? d->type : 0;
}

// Answers -1 for a missing field because 0 is a valid offset.
int FlexProp::GetFieldOffset(s32 key) const {
    const FlexPropFieldDesc* d = nullptr;
    field_word(key, &d);
    return d ? d->offset : -1;
}

const u32* FlexProp::GetDataPtr(s32 key) const {
    return field_word(key, nullptr);
}

// The overloads taking a name hash it with FlexPropKey on every call and forward to the key
// version. A null name is hashed as an empty string. Code that reads one field often can compute
// the key once.
int FlexProp::GetInt(const char* name) const {
    return GetInt(FlexPropKey(name));
}
int FlexProp::GetEnum(const char* name) const {
    return GetEnum(FlexPropKey(name));
}
float FlexProp::GetFloat(const char* name) const {
    return GetFloat(FlexPropKey(name));
}
const char* FlexProp::GetString(const char* name) const {
    return GetString(FlexPropKey(name));
}
bool FlexProp::GetBool(const char* name) const {
    return GetBool(FlexPropKey(name));
}
const u32* FlexProp::GetList(const char* name) const {
    return GetList(FlexPropKey(name));
}
bool FlexProp::IsFieldValid(const char* name) const {
    return IsFieldValid(FlexPropKey(name));
}
int FlexProp::GetFieldType(const char* name) const {
    return GetFieldType(FlexPropKey(name));
}

void FlexProp::GetMatrix(CMatrix& out) const {
    // This default is the whole result when there is no record. Otherwise the three axes and the
    // position are written over it.
    out = CMatrix::_Mat_Data;
    if (!m_pRecord) return;
    const FlexPropRecord& r = *m_pRecord;
    out.SetRight(CVector3(r.right[0], r.right[1], r.right[2]));
    out.SetFront(CVector3(r.front[0], r.front[1], r.front[2]));
    out.SetUp(CVector3(r.up[0], r.up[1], r.up[2]));
    out.SetPos(CVector3(r.position[0], r.position[1], r.position[2]));
}

void FlexProp::GetPosition(CVector3& out) const {
    if (!m_pRecord) {
        out.Set(0.0f, 0.0f, 0.0f);
        return;
    }
    out.Set(m_pRecord->position[0], m_pRecord->position[1], m_pRecord->position[2]);
}

void FlexProp::SetPositionZ(float z) {
    if (!m_pRecord) return;
    // Writes into the loaded record itself, so every FlexProp that refers to it sees the new
    // height. BPDImageWritten is then told the address and size of the changed float.
    m_pRecord->position[2] = z;
    BPDImageWritten(&m_pRecord->position[2], sizeof(float));
}

// Null when there is no record, no resolved class or no class name, so test the result before
// using it as a string.
const char* FlexProp::GetClassName() const {
    const FlexPropClassFormat* c = m_pRecord ? m_pRecord->cls.get() : nullptr;
    return c ? c->name.get() : nullptr;
}

bool FlexProp::IsA(const char* name) const {
    const FlexPropClassFormat* c = m_pRecord ? m_pRecord->cls.get() : nullptr;
    return c && c->IsA(name);
}
