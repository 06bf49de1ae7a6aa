// Serialization: the class registry, the reading stream and the graph of restored objects.

#include "source/system/serialize.h"

#include "platform/os/os.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

// Restores a graph of objects from an image in memory. In::restore_object turns a stored offset
// into an address, reads the class hash in the record's first word, has the registrant for that
// hash make the object, and then runs the object's Serialize on the same stream, which can restore
// further records. In remembers which byte ranges were started and the Graph maps offsets to
// objects, so a repeated reference yields the same object. Classes must therefore be registered
// before an image is read, and the first error is the one kept.
Serialize_MemManager g_serializeMem;

namespace {
// The reset of the allocation hook runs at static start-up and does nothing.
struct SerializeMemInit {
    SerializeMemInit() { g_serializeMem.reset(); }
} s_serializeMemInit;

// Created on first use, by whichever static constructor registers first; destroyed at exit after
// every static registrant made after it.
std::map<u32, IRegisterSerializable*>& getRegistryMap() {
    static std::map<u32, IRegisterSerializable*> registry;
    return registry;
}

constexpr size_t kChunkBytes = 16 * 1024;
} // namespace

// --- hash and sizes ---------------------------------------------------------------------------

u32 HashClassName(const char* name) {
    // Signed 32-bit arithmetic with wrap-around and arithmetic right shifts; the characters are
    // taken as signed bytes.
    auto sra = [](u32 v, int n) { return static_cast<u32>(static_cast<s32>(v) >> n); };
    // A null and an empty name both give 0. For "A" the loop leaves 0x10050, and the closing steps
    // give 0x902D0, 0x903F0 and 0x820103F0.
    u32 h = 0;
    if (name) {
        for (const char* c = name; *c; ++c) {
            h += static_cast<u32>(static_cast<s32>(static_cast<s8>(*c)));
            h += h << 10;
            h ^= sra(h, 6);
        }
    }
    h += h << 3;
    h ^= sra(h, 11);
    h += h << 15;
    return h;
}

u32 size_of(const Serializable& object) {
    // Rounds up to a multiple of 4 in 64 bits: 5 becomes 8, and 0xFFFFFFFD is capped at 0xFFFFFFFC
    // where 32-bit arithmetic would wrap to 0.
    const u64 rounded = (static_cast<u64>(object.SizeOf()) + 3) & ~u64{3};
    return rounded > 0xFFFFFFFCu ? 0xFFFFFFFCu : static_cast<u32>(rounded);
}

// --- registry ---------------------------------------------------------------------------------

IRegisterSerializable::~IRegisterSerializable() = default;

void IRegisterSerializable::Register(const char* name, IRegisterSerializable* registrant) {
    // A second registration under the same hash replaces the first.
    getRegistryMap()[HashClassName(name)] = registrant;
}

void IRegisterSerializable::Unregister(IRegisterSerializable* registrant) {
    // Searches by pointer, so a registrant that a later one has replaced is not found and the
    // newer entry stays.
    auto& registry = getRegistryMap();
    for (auto it = registry.begin(); it != registry.end(); ++it) {
        if (it->second == registrant) {
            registry.erase(it);
            return;
        }
    }
}

IRegisterSerializable* IRegisterSerializable::Find(u32 hash) {
    auto& registry = getRegistryMap();
    auto it = registry.find(hash);
    return it == registry.end() ? nullptr : it->second;
}

Serializable* IRegisterSerializable::DoRestore(u32 hash, const Serializable::NoInit& init,
                                               Serialize::Graph& graph) {
    IRegisterSerializable* registrant = Find(hash);
    return registrant ? registrant->Restore(init, graph) : nullptr;
}

namespace Serialize {

// --- graph ------------------------------------------------------------------------------------

Graph::~Graph() {
    clear();
}

Serializable* Graph::find(u32 offset) const {
    auto it = m_objects.find(offset);
    return it == m_objects.end() ? nullptr : it->second;
}

void Graph::clear() {
    // The map holds plain pointers, so no destructor runs here. Pointers handed out by allocate
    // dangle once the chunks are gone.
    m_objects.clear();
    for (void* chunk : m_chunks)
        ::operator delete(chunk);
    m_chunks.clear();
    // Without this reset the next allocate would carry on inside a released chunk.
    m_cursor = nullptr;
    m_left = 0;
}

void* Graph::allocate(size_t bytes, size_t alignment) {
    if (bytes == 0 || alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment > 4096)
        return nullptr;
    if (bytes > (size_t{1} << 31)) return nullptr;
    // Bump allocation inside the current chunk; big requests get a chunk of their own.
    const size_t pad =
        m_cursor ? (alignment - reinterpret_cast<uintptr_t>(m_cursor) % alignment) % alignment : 0;
    if (!m_cursor || pad + bytes > m_left) {
        // The extra alignment bytes cover the worst padding, alignment - 1, so the aligned block
        // fits wherever the chunk starts.
        const size_t chunkBytes = std::max(kChunkBytes, bytes + alignment);
        void* chunk = ::operator new(chunkBytes, std::nothrow);
        if (!chunk) return nullptr;
        std::memset(chunk, 0, chunkBytes);
        m_chunks.push_back(chunk);
        if (bytes + alignment > kChunkBytes) {
            // A chunk for this request only; keep filling the previous one afterwards.
            const uintptr_t p = reinterpret_cast<uintptr_t>(chunk);
            return reinterpret_cast<void*>((p + alignment - 1) & ~(uintptr_t{alignment} - 1));
        }
        // What was left of the previous chunk is given up; clear still releases it through
        // m_chunks.
        m_cursor = static_cast<u8*>(chunk);
        m_left = chunkBytes;
        const size_t pad2 = (alignment - reinterpret_cast<uintptr_t>(m_cursor) % alignment) % alignment;
        m_cursor += pad2;
        m_left -= pad2;
    } else {
        m_cursor += pad;
        m_left -= pad;
    }
    void* result = m_cursor;
    m_cursor += bytes;
    m_left -= bytes;
    return result;
}

// --- reading stream ---------------------------------------------------------------------------

In::In(void* base, u32 size, Graph& graph, const char* name)
    : m_base(static_cast<u8*>(base)), m_size(base ? size : 0), m_graph(graph), m_name(name ? name : "image") {
}

void In::serialize(void*, unsigned, unsigned) {
    // Plain data is used in place: the native objects read it from their records.
}

bool In::inside(const void* p, u64 bytes, u32* offset) const {
    if (!m_base || !p) return false;
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    const uintptr_t b = reinterpret_cast<uintptr_t>(m_base);
    // An address exactly at the end is accepted, but only for zero bytes. The length is compared
    // with what remains rather than added to the offset, so a huge length cannot wrap: in 0x100
    // bytes, offset 0xF0 takes 0x10 bytes but not 0x11.
    if (a < b || a - b > m_size) return false;
    const u64 off = a - b;
    if (bytes > m_size - off) return false;
    if (offset) *offset = static_cast<u32>(off);
    return true;
}

bool In::serialized(const void* address) const {
    u32 off;
    if (!inside(address, 0, &off)) return false;
    // Extents map a start to an exclusive end. With 0x10-0x20 and 0x40-0x50, offset 0x1F steps
    // back to the first range and lies inside it, while 0x20 does not.
    auto it = m_extents.upper_bound(off); // first extent starting after off
    if (it == m_extents.begin()) return false;
    --it;
    return off < it->second;
}

// True means the target has not been started yet. On false the slot tells the cases apart: null
// for a stored 0 or an error, set for a target inside something already started.
bool In::serialize_ptr(void*& slot, u32 stored) {
    slot = nullptr;
    if (!ok() || stored == 0) return false;
    if (stored >= m_size) {
        fail("offset 0x%X lies past the end (0x%X bytes)", stored, m_size);
        return false;
    }
    slot = m_base + stored;
    return !serialized(slot);
}

void In::start(const void* object, unsigned size, unsigned alignment) {
    if (!ok()) return;
    u32 off;
    if (!inside(object, size, &off)) {
        if (inside(object, 0, &off))
            fail("block at offset 0x%X of 0x%X bytes passes the end (0x%X bytes)", off, size, m_size);
        else
            fail("block of 0x%X bytes declared outside the image", size);
        return;
    }
    if (alignment > 1 && off % alignment != 0) {
        fail("block at offset 0x%X is not aligned to %u bytes", off, alignment);
        return;
    }
    if (size == 0) return;
    // Keep the started extents as a union of disjoint ranges: "inside anything started" is then
    // one lookup.
    u32 lo = off;
    // Cannot wrap, because inside has already bounded off + size by m_size.
    u32 hi = off + size;
    auto it = m_extents.upper_bound(lo);
    // Touching ranges merge as well: adding 0x20-0x30 to 0x10-0x20 and 0x30-0x40 leaves the single
    // range 0x10-0x40. A range with the same start is erased here, so the emplace below finds its
    // key free.
    if (it != m_extents.begin()) {
        auto prev = std::prev(it);
        if (prev->second >= lo) {
            lo = prev->first;
            hi = std::max(hi, prev->second);
            it = m_extents.erase(prev);
        }
    }
    while (it != m_extents.end() && it->first <= hi) {
        hi = std::max(hi, it->second);
        it = m_extents.erase(it);
    }
    m_extents.emplace(lo, hi);
}

void In::finish(const void*) {}

// Applies the same bounds and alignment tests as start but records no extent, so a later reference
// to the block still counts as fresh. Alignment is measured from the image's start, not from the
// memory address.
bool In::check_block(const void* p, u64 bytes, unsigned alignment) {
    if (!ok()) return false;
    u32 off;
    if (!inside(p, bytes, &off)) {
        if (inside(p, 0, &off))
            fail("block at offset 0x%X of 0x%llX bytes passes the end (0x%X bytes)", off,
                 static_cast<unsigned long long>(bytes), m_size);
        else
            fail("block of 0x%llX bytes lies outside the image", static_cast<unsigned long long>(bytes));
        return false;
    }
    if (alignment > 1 && off % alignment != 0) {
        fail("block at offset 0x%X is not aligned to %u bytes", off, alignment);
        return false;
    }
    return true;
}

// Returns true only when this call made the object. A shared reference returns false with the slot
// set, so callers must look at the slot to see whether they got an object.
bool In::restore_object(Serializable*& slot, u32 stored) {
    slot = nullptr;
    void* address = nullptr;
    const bool fresh = serialize_ptr(address, stored);
    if (!address) return false; // none, or refused

    if (!fresh) {
        // Restored already, or a reference into something already started.
        Serializable* existing = m_graph.find(stored);
        if (!existing) {
            fail("reference to offset 0x%X points into the middle of a restored record or block", stored);
            return false;
        }
        // m_inProgress holds the records whose Serialize is still running further up the call
        // chain. Unless the stream is acyclic, such a partly restored object is handed out as it
        // is.
        if (m_acyclic && m_inProgress.count(stored)) {
            fail("reference to offset 0x%X closes a cycle", stored);
            return false;
        }
        slot = existing;
        return false;
    }

    if (stored % 4 != 0) {
        fail("record at offset 0x%X is not aligned to 4 bytes", stored);
        return false;
    }
    if (m_size - stored < 4) {
        fail("record at offset 0x%X has no room for its class word", stored);
        return false;
    }
    if (m_depth >= kMaxDepth) {
        fail("record at offset 0x%X is nested deeper than %u records", stored, kMaxDepth);
        return false;
    }
    // The record's length is unknown until its object exists, so the object is made with a view up
    // to the image's end; m_record is narrowed to the real extent below.
    const Record whole(m_base, stored, m_size - stored);
    const u32 hash = whole.be_u32(0);
    // Looked up separately because DoRestore returns null both for an unknown hash and for a
    // failed Restore.
    if (!IRegisterSerializable::Find(hash)) {
        fail("record at offset 0x%X has the unknown class hash 0x%08X", stored, hash);
        return false;
    }
    Serializable* object = IRegisterSerializable::DoRestore(hash, Serializable::NoInit{whole}, m_graph);
    if (!object) {
        fail("record at offset 0x%X (class hash 0x%08X) could not be restored", stored, hash);
        return false;
    }
    // A record covers at least its class word, so that a second reference always finds it.
    const u32 extent = std::max<u32>(size_of(*object), 4);
    if (extent > m_size - stored) {
        fail("record at offset 0x%X (%s, 0x%X bytes) passes the end (0x%X bytes)", stored,
             object->ClassName(), extent, m_size);
        return false;
    }
    object->m_record = Record(m_base, stored, extent);
    // The object must be in the graph, and its extent started, before Serialize runs; otherwise a
    // reference back to this record would restore it again, level after level.
    m_graph.add(stored, object);
    start(address, extent, 4);
    slot = object;

    ++m_depth;
    m_inProgress.insert(stored);
    object->Serialize(*this);
    m_inProgress.erase(stored);
    --m_depth;
    finish(address);
    // An error raised inside Serialize does not change this result; it shows only in the stream's
    // error state.
    return true;
}

void In::fail(const char* format, ...) {
    // Later failures are dropped, so the message names the first cause. The formatted part is cut
    // at 255 characters.
    if (!m_error.empty()) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_error = m_name + ": " + text;
    OSReport("serialize: %s\n", m_error.c_str());
}

} // namespace Serialize
