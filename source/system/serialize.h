#pragma once
// Serialization registry: restores graphs of objects stored as one image (compartment partition
// trees, authored character states, collision data).
//
// An image holds records. A record starts with a 32-bit big-endian word, HashClassName of its
// class's name; pointer fields hold big-endian offsets from the image start (0 = none); a record
// occupies its class's SizeOf rounded up to 4 bytes. The image stays plain data, used in place:
// restoring builds one native object per record beside it (in a Serialize::Graph), through the
// registrant stored under the record's class hash. A native object reads its fields from its
// record (GetRecord(): a bounded big-endian view) in its NoInit constructor, in SizeOf and in
// Serialize; pointer fields are followed with `s << Serialize::Link(member, stored offset)`, and
// plain blocks (strings, tables) with serialize_ptr then start.
//
// Shared and cyclic references restore each record once: every record is recorded as started
// before its members are followed; a second reference to it gets the same native object.
//
// Nothing from the image is trusted. Serialize::In refuses the image (the first failure is kept
// as a message naming the image and the offset, reported with OSReport, and every later
// operation does nothing) on: an offset past the image, a record not 4-aligned or passing the
// image's end, a class hash nobody registered, a block outside the image or misaligned, a
// reference into the middle of another record, records nested deeper than kMaxDepth, a cycle when
// the image is declared acyclic, and whatever a class refuses with fail(). After a refusal the
// caller drops the graph and everything restored from it, and takes its fallback.
//
// Lifetimes: the image must outlive its Graph; the Graph owns the native objects and frees their
// storage as a whole without running their destructors, as the console frees an image: restored
// objects own nothing (their arrays come from Graph::allocate or point into the image), and are
// never deleted one by one (Serializable::operator delete does nothing).
//
// Threads: the registry is filled by static constructors before main and only read afterwards;
// a restore runs on the thread that loads the data. Nothing is locked.

#include "platform/bytes.h"
#include "platform/types.h"

#include <cstddef>
#include <map>
#include <new>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

class Serializable;

namespace Serialize {

// A bounded view of one record (or, while the record's size is not yet known, of the image from
// the record's start to its end): `be_u32(at)`, `be_f32(at)`, `set_be_u32(at, v)` ... with `at`
// counted from the record's start. Reads outside the view give 0 and writes outside it do nothing,
// and both set the view's sticky failure (`ok()`); check counts with has_array() before looping
// over them.
class Record : public ByteSpan {
public:
    Record() = default;
    Record(u8* image, u32 offset, u32 size)
        : ByteSpan(image ? image + offset : nullptr, size), m_offset(offset) {}

    u32 offset() const { return m_offset; } // from the image start

    // count elements of elemSize bytes starting at `at` lie inside the record (no overflow).
    bool has_array(size_t at, size_t count, size_t elemSize) const {
        return at <= size() && (elemSize == 0 || count <= (size() - at) / elemSize);
    }

private:
    u32 m_offset = 0;
};

// Owner of the native objects restored from one image. Storage is released as a whole when the
// graph is destroyed or cleared; destructors of the objects are not run.
class Graph {
public:
    Graph() = default;
    ~Graph();
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    // The object restored from the record at `offset`, or null.
    Serializable* find(u32 offset) const;
    size_t size() const { return m_objects.size(); }
    // Forgets every object and frees their storage.
    void clear();

    // Zero-filled storage that lives as long as the graph; null when bytes is 0 or too large.
    void* allocate(size_t bytes, size_t alignment);
    // Storage for `count` elements of T (zero-filled), null on overflow or for count 0.
    template <typename T> T* allocate_array(u32 count) {
        static_assert(std::is_trivially_destructible_v<T>, "graph storage is released without destructors");
        if (count == 0 || count > SIZE_MAX / sizeof(T)) return nullptr;
        return static_cast<T*>(allocate(sizeof(T) * count, alignof(T)));
    }

private:
    friend class In;
    void add(u32 offset, Serializable* object) { m_objects[offset] = object; }

    std::map<u32, Serializable*> m_objects;
    std::vector<void*> m_chunks;
    u8* m_cursor = nullptr;
    size_t m_left = 0;
};

// The serializer interface, as the restorable classes see it.
class Any {
public:
    virtual ~Any() = default;
    // Moves count elements of size bytes of plain data.
    virtual void serialize(void* data, unsigned size, unsigned count) = 0;
    // Turns a stored offset into an address: 0 gives null and false; otherwise slot = the address
    // and the answer is true when it lies inside no record or block started so far (the caller
    // then declares the block with start).
    virtual bool serialize_ptr(void*& slot, u32 stored) = 0;
    template <typename T> bool serialize_ptr(T*& slot, u32 stored) {
        void* p = nullptr;
        const bool fresh = serialize_ptr(p, stored);
        slot = static_cast<T*>(p);
        return fresh;
    }
    // Begins a record or block of `size` bytes at `object` (an address inside the image).
    virtual void start(const void* object, unsigned size, unsigned alignment) = 0;
    virtual void finish(const void* object) = 0;
    virtual bool in() const = 0;
    virtual bool out() const = 0;

    // Checks a block that serialize_ptr did not ask to follow (it lies in something already
    // started): [p, p + bytes) must lie inside the image, aligned; refuses the image otherwise.
    virtual bool check_block(const void* p, u64 bytes, unsigned alignment) = 0;
    // Restores the record at `stored` (0 = none) into slot, or finds the object already restored
    // from it; true when this call restored it.
    virtual bool restore_object(Serializable*& slot, u32 stored) = 0;
    // Refuses the image with a message (printf format); the first failure is kept.
    virtual void fail(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual bool ok() const = 0;
    // Storage that lives as long as the restored objects (Graph::allocate).
    virtual Graph& graph() = 0;
};

// A pointer field to follow: `s << Serialize::Link(m_child, record.be_u32(72))`. The object found
// must be a T (or derive from it); another class refuses the image.
template <typename T> struct Link {
    Link(T*& s, u32 offset) : slot(s), stored(offset) {}
    T*& slot;
    u32 stored;
};

template <typename T> Any& operator<<(Any& s, const Link<T>& link) {
    static_assert(std::is_base_of_v<Serializable, T>);
    Serializable* object = nullptr;
    s.restore_object(object, link.stored);
    if constexpr (std::is_same_v<T, Serializable>) {
        link.slot = object;
    } else {
        T* typed = dynamic_cast<T*>(object);
        if (object && !typed) s.fail("the record at offset 0x%X is not of the expected class", link.stored);
        link.slot = typed;
    }
    return s;
}

// The reading stream over one image in memory. Lives for one restore; its destruction frees its
// bookkeeping, never the image nor the graph.
class In final : public Any {
public:
    // Deeper nesting is refused: restoring recurses once per level.
    static constexpr unsigned kMaxDepth = 256;

    // `name` (may be null) names the image in messages.
    In(void* base, u32 size, Graph& graph, const char* name = nullptr);

    void serialize(void* data, unsigned size, unsigned count) override;
    bool serialize_ptr(void*& slot, u32 stored) override;
    using Any::serialize_ptr;
    void start(const void* object, unsigned size, unsigned alignment) override;
    void finish(const void* object) override;
    bool in() const override { return true; }
    bool out() const override { return false; }
    bool check_block(const void* p, u64 bytes, unsigned alignment) override;
    bool restore_object(Serializable*& slot, u32 stored) override;
    void fail(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    bool ok() const override { return m_error.empty(); }
    Graph& graph() override { return m_graph; }

    // Refuse references back to a record still being restored (for trees and other graphs that
    // their users walk recursively). Shared references stay allowed.
    void set_acyclic(bool acyclic) { m_acyclic = acyclic; }

    // True when the address lies inside a record or block already started.
    bool serialized(const void* address) const;
    const std::string& error() const { return m_error; }
    u8* base() const { return m_base; }
    u32 size() const { return m_size; }

private:
    bool inside(const void* p, u64 bytes, u32* offset) const;

    u8* m_base;
    u32 m_size;
    Graph& m_graph;
    std::string m_name;
    std::string m_error;
    // Started extents, merged: start offset -> end offset, disjoint.
    std::map<u32, u32> m_extents;
    std::set<u32> m_inProgress;
    unsigned m_depth = 0;
    bool m_acyclic = false;
};

} // namespace Serialize

// Base of every restorable class.
class Serializable {
public:
    // Tag of the constructors that restore an object from its record: it carries the record.
    struct NoInit {
        Serialize::Record record;
    };

    Serializable() = default;
    explicit Serializable(const NoInit& init) : m_record(init.record) {}
    virtual ~Serializable() = default;

    // Passes the object's own members through the stream.
    virtual void Serialize(Serialize::Any& s) = 0;
    // The object's size in bytes (its record's extent, before rounding up to 4).
    virtual unsigned SizeOf() const = 0;
    virtual const char* ClassName() const = 0;

    // Restored objects belong to their graph and are never freed one by one.
    static void operator delete(void*) {}

    // The object's record; empty for objects built in memory.
    const Serialize::Record& GetRecord() const { return m_record; }

private:
    friend class Serialize::In;
    Serialize::Record m_record;
};

// SizeOf rounded up to a multiple of 4.
u32 size_of(const Serializable& object);

// 32-bit hash of a class name (signed characters, arithmetic shifts); 0 for an empty name.
u32 HashClassName(const char* name);

// A registrant makes a native object of its class for a record.
class IRegisterSerializable {
public:
    virtual ~IRegisterSerializable();
    // Builds the object in graph storage; null when it cannot.
    virtual Serializable* Restore(const Serializable::NoInit& init, Serialize::Graph& graph) = 0;

    // Stores the registrant under HashClassName(name), replacing an earlier one with that hash.
    static void Register(const char* name, IRegisterSerializable* registrant);
    // Removes the registrant if it is still the one stored under its hash.
    static void Unregister(IRegisterSerializable* registrant);
    static IRegisterSerializable* Find(u32 hash);
    // The object made by the registrant stored under `hash`; null when there is none.
    static Serializable* DoRestore(u32 hash, const Serializable::NoInit& init, Serialize::Graph& graph);
};

// One static instance per class, made before main: `static RegisterSerializable<LeafNode>
// s_register("LeafNode");`. T needs a constructor T(const Serializable::NoInit&).
template <typename T> class RegisterSerializable final : public IRegisterSerializable {
public:
    explicit RegisterSerializable(const char* name) { Register(name, this); }
    ~RegisterSerializable() override { Unregister(this); }

    Serializable* Restore(const Serializable::NoInit& init, Serialize::Graph& graph) override {
        void* memory = graph.allocate(sizeof(T), alignof(T));
        if (!memory) return nullptr;
        return new (memory) T(init);
    }
};

// Allocation hook of the serializer; nothing allocates through it.
class Serialize_MemManager {
public:
    void reset() {}
};
extern Serialize_MemManager g_serializeMem;
