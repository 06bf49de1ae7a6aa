#pragma once
// Checked byte access for everything that reads or writes data in a fixed byte order: loaders of
// disc, card and link images, fixture writers in tools/, in-memory records the console kept in its
// own (big-endian) order. Header-only, no allocation except `ByteWriter`, safe from any thread for
// distinct objects.
//
// Every accessor names its byte order (be_ = big-endian, le_ = little-endian); there is no "native"
// swap that silently does nothing on this host.
//
//   load_be_u32(p) / store_be_u32(p, v)  unchecked, for bytes already proven to be in bounds
//   BigEndian<T>, LittleEndian<T>        a field stored in a fixed order inside a record laid over
//                                        memory (alignment 1, so any address is fine)
//   ByteView                             bounded read-only view: `view.be_u32(offset)`
//   ByteSpan                             bounded writable view: `span.set_be_u32(offset, v)`
//   ByteCursor                           bounded reader that moves forward: `cur.be_u32()`
//   ByteWriter                           appends to a byte vector: `w.put_be_u32(v)` (writers)
//   ChangeEndian(v)                      reverses the bytes of a value in place (loaders that swap
//                                        the words of an image they loaded whole)
//
// Refusal. A view or cursor read that runs past the end returns 0 (a null pointer for pointer
// results) and sets a sticky failure flag; a cursor stops moving at its first failure. A loader
// reads a record, then checks `ok()` once and reports the file, the record and the offset.

#include "platform/types.h"

#include <bit>
#include <cstring>
#include <vector>

// --- unchecked loads and stores ----------------------------------------------------------------

inline u16 load_be_u16(const void* p) {
    const u8* b = static_cast<const u8*>(p);
    return static_cast<u16>((b[0] << 8) | b[1]);
}
inline u32 load_be_u24(const void* p) {
    const u8* b = static_cast<const u8*>(p);
    return (u32(b[0]) << 16) | (u32(b[1]) << 8) | b[2];
}
inline u32 load_be_u32(const void* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}
inline u64 load_be_u64(const void* p) {
    u64 v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}
inline u16 load_le_u16(const void* p) {
    const u8* b = static_cast<const u8*>(p);
    return static_cast<u16>(b[0] | (b[1] << 8));
}
inline u32 load_le_u24(const void* p) {
    const u8* b = static_cast<const u8*>(p);
    return u32(b[0]) | (u32(b[1]) << 8) | (u32(b[2]) << 16);
}
inline u32 load_le_u32(const void* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
inline u64 load_le_u64(const void* p) {
    u64 v;
    std::memcpy(&v, p, 8);
    return v;
}
inline f32 load_be_f32(const void* p) {
    return std::bit_cast<f32>(load_be_u32(p));
}
inline f32 load_le_f32(const void* p) {
    return std::bit_cast<f32>(load_le_u32(p));
}

inline void store_be_u16(void* p, u16 v) {
    u8* b = static_cast<u8*>(p);
    b[0] = static_cast<u8>(v >> 8);
    b[1] = static_cast<u8>(v);
}
inline void store_be_u24(void* p, u32 v) {
    u8* b = static_cast<u8*>(p);
    b[0] = static_cast<u8>(v >> 16);
    b[1] = static_cast<u8>(v >> 8);
    b[2] = static_cast<u8>(v);
}
inline void store_be_u32(void* p, u32 v) {
    v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}
inline void store_be_u64(void* p, u64 v) {
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}
inline void store_le_u16(void* p, u16 v) {
    u8* b = static_cast<u8*>(p);
    b[0] = static_cast<u8>(v);
    b[1] = static_cast<u8>(v >> 8);
}
inline void store_le_u24(void* p, u32 v) {
    u8* b = static_cast<u8*>(p);
    b[0] = static_cast<u8>(v);
    b[1] = static_cast<u8>(v >> 8);
    b[2] = static_cast<u8>(v >> 16);
}
inline void store_le_u32(void* p, u32 v) {
    std::memcpy(p, &v, 4);
}
inline void store_le_u64(void* p, u64 v) {
    std::memcpy(p, &v, 8);
}
inline void store_be_f32(void* p, f32 v) {
    store_be_u32(p, std::bit_cast<u32>(v));
}
inline void store_le_f32(void* p, f32 v) {
    store_le_u32(p, std::bit_cast<u32>(v));
}

// --- fields of a fixed byte order ---------------------------------------------------------------

namespace bytes_detail {
template <typename T> struct Bits;
template <> struct Bits<u8> { using U = u8; };
template <> struct Bits<s8> { using U = u8; };
template <> struct Bits<u16> { using U = u16; };
template <> struct Bits<s16> { using U = u16; };
template <> struct Bits<u32> { using U = u32; };
template <> struct Bits<s32> { using U = u32; };
template <> struct Bits<u64> { using U = u64; };
template <> struct Bits<s64> { using U = u64; };
template <> struct Bits<f32> { using U = u32; };

template <typename U> inline U swap(U v) {
    if constexpr (sizeof(U) == 1)
        return v;
    else if constexpr (sizeof(U) == 2)
        return static_cast<U>(__builtin_bswap16(v));
    else if constexpr (sizeof(U) == 4)
        return static_cast<U>(__builtin_bswap32(v));
    else
        return static_cast<U>(__builtin_bswap64(v));
}
} // namespace bytes_detail

// --- in-place byte reversal ---------------------------------------------------------------------

// Reverses the bytes of the value's width and returns the same reference; a float's bits are
// swapped as raw bits, never converted.
inline unsigned int& ChangeEndian(unsigned int& v) {
    v = bytes_detail::swap(v);
    return v;
}
inline int& ChangeEndian(int& v) {
    v = static_cast<int>(bytes_detail::swap(static_cast<unsigned int>(v)));
    return v;
}
inline float& ChangeEndian(float& v) {
    v = std::bit_cast<float>(bytes_detail::swap(std::bit_cast<unsigned int>(v)));
    return v;
}
inline unsigned short& ChangeEndian(unsigned short& v) {
    v = bytes_detail::swap(v);
    return v;
}
inline short& ChangeEndian(short& v) {
    v = static_cast<short>(bytes_detail::swap(static_cast<unsigned short>(v)));
    return v;
}

// A value of type T stored big-endian. Alignment 1: a record made of these may sit at any address.
template <typename T> struct BigEndian {
    using U = typename bytes_detail::Bits<T>::U;
    u8 raw[sizeof(T)];

    T get() const {
        U v;
        std::memcpy(&v, raw, sizeof v);
        return std::bit_cast<T>(bytes_detail::swap(v));
    }
    void set(T value) {
        U v = bytes_detail::swap(std::bit_cast<U>(value));
        std::memcpy(raw, &v, sizeof v);
    }
    operator T() const { return get(); }
    BigEndian& operator=(T value) {
        set(value);
        return *this;
    }
};

// A value of type T stored little-endian, alignment 1.
template <typename T> struct LittleEndian {
    using U = typename bytes_detail::Bits<T>::U;
    u8 raw[sizeof(T)];

    T get() const {
        U v;
        std::memcpy(&v, raw, sizeof v);
        return std::bit_cast<T>(v);
    }
    void set(T value) {
        U v = std::bit_cast<U>(value);
        std::memcpy(raw, &v, sizeof v);
    }
    operator T() const { return get(); }
    LittleEndian& operator=(T value) {
        set(value);
        return *this;
    }
};

static_assert(sizeof(BigEndian<u32>) == 4 && alignof(BigEndian<u32>) == 1);
static_assert(sizeof(LittleEndian<u16>) == 2 && alignof(LittleEndian<u16>) == 1);

// --- bounded read-only view ---------------------------------------------------------------------

class ByteView {
public:
    ByteView() = default;
    ByteView(const void* data, size_t size) : m_data(static_cast<const u8*>(data)), m_size(data ? size : 0) {}
    template <typename A> explicit ByteView(const std::vector<u8, A>& v) : ByteView(v.data(), v.size()) {}

    const u8* data() const { return m_data; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    // True when [offset, offset + count) lies inside the view (no overflow for any inputs).
    bool has(size_t offset, size_t count) const { return offset <= m_size && count <= m_size - offset; }

    // False once any read through this view ran out of bounds.
    bool ok() const { return !m_failed; }
    void fail() const { m_failed = true; }

    // Pointer to `count` bytes at `offset`, or null (and failure) when they are not all inside.
    const u8* ptr(size_t offset, size_t count) const {
        if (!has(offset, count)) {
            m_failed = true;
            return nullptr;
        }
        return m_data + offset;
    }

    // The bytes [offset, offset + count); an empty view (and failure) when it is not inside.
    ByteView sub(size_t offset, size_t count) const {
        if (!has(offset, count)) {
            m_failed = true;
            return ByteView();
        }
        return ByteView(m_data + offset, count);
    }
    ByteView from(size_t offset) const {
        return offset <= m_size ? sub(offset, m_size - offset) : sub(offset, 0);
    }

    // A NUL-terminated string starting at `offset` whose terminator lies inside the view, else null.
    const char* cstr(size_t offset) const {
        if (offset >= m_size || !std::memchr(m_data + offset, 0, m_size - offset)) {
            m_failed = true;
            return nullptr;
        }
        return reinterpret_cast<const char*>(m_data + offset);
    }

    u8 byte(size_t offset) const {
        return read<u8>(offset, [](const u8* p) { return *p; });
    }
    s8 sbyte(size_t offset) const { return static_cast<s8>(byte(offset)); }

    u16 be_u16(size_t offset) const { return read<u16>(offset, load_be_u16); }
    s16 be_s16(size_t offset) const { return static_cast<s16>(be_u16(offset)); }
    u32 be_u24(size_t offset) const { return read<u32, 3>(offset, load_be_u24); }
    u32 be_u32(size_t offset) const { return read<u32>(offset, load_be_u32); }
    s32 be_s32(size_t offset) const { return static_cast<s32>(be_u32(offset)); }
    u64 be_u64(size_t offset) const { return read<u64>(offset, load_be_u64); }
    f32 be_f32(size_t offset) const { return std::bit_cast<f32>(be_u32(offset)); }

    u16 le_u16(size_t offset) const { return read<u16>(offset, load_le_u16); }
    s16 le_s16(size_t offset) const { return static_cast<s16>(le_u16(offset)); }
    u32 le_u24(size_t offset) const { return read<u32, 3>(offset, load_le_u24); }
    u32 le_u32(size_t offset) const { return read<u32>(offset, load_le_u32); }
    s32 le_s32(size_t offset) const { return static_cast<s32>(le_u32(offset)); }
    u64 le_u64(size_t offset) const { return read<u64>(offset, load_le_u64); }
    f32 le_f32(size_t offset) const { return std::bit_cast<f32>(le_u32(offset)); }

    // Copies `count` bytes at `offset` into `out`; false (and failure, `out` untouched) when they are
    // not all inside.
    bool copy_to(void* out, size_t offset, size_t count) const {
        const u8* p = ptr(offset, count);
        if (!p) return false;
        if (count) std::memcpy(out, p, count);
        return true;
    }

protected:
    template <typename T, size_t N = sizeof(T), typename F> T read(size_t offset, F load) const {
        if (!has(offset, N)) {
            m_failed = true;
            return 0;
        }
        return load(m_data + offset);
    }

    const u8* m_data = nullptr;
    size_t m_size = 0;
    mutable bool m_failed = false;
};

// --- bounded writable view ----------------------------------------------------------------------

class ByteSpan : public ByteView {
public:
    ByteSpan() = default;
    ByteSpan(void* data, size_t size) : ByteView(data, size) {}
    template <typename A> explicit ByteSpan(std::vector<u8, A>& v) : ByteSpan(v.data(), v.size()) {}

    u8* data() const { return const_cast<u8*>(m_data); }
    u8* mut_ptr(size_t offset, size_t count) const { return const_cast<u8*>(ptr(offset, count)); }

    // Each store returns false (and sets failure) without writing anything when it does not fit.
    bool set_u8(size_t offset, u8 v) const {
        return write(offset, 1, [v](u8* p) { *p = v; });
    }
    bool set_be_u16(size_t offset, u16 v) const {
        return write(offset, 2, [v](u8* p) { store_be_u16(p, v); });
    }
    bool set_be_u24(size_t offset, u32 v) const {
        return write(offset, 3, [v](u8* p) { store_be_u24(p, v); });
    }
    bool set_be_u32(size_t offset, u32 v) const {
        return write(offset, 4, [v](u8* p) { store_be_u32(p, v); });
    }
    bool set_be_u64(size_t offset, u64 v) const {
        return write(offset, 8, [v](u8* p) { store_be_u64(p, v); });
    }
    bool set_be_f32(size_t offset, f32 v) const { return set_be_u32(offset, std::bit_cast<u32>(v)); }
    bool set_le_u16(size_t offset, u16 v) const {
        return write(offset, 2, [v](u8* p) { store_le_u16(p, v); });
    }
    bool set_le_u24(size_t offset, u32 v) const {
        return write(offset, 3, [v](u8* p) { store_le_u24(p, v); });
    }
    bool set_le_u32(size_t offset, u32 v) const {
        return write(offset, 4, [v](u8* p) { store_le_u32(p, v); });
    }
    bool set_le_u64(size_t offset, u64 v) const {
        return write(offset, 8, [v](u8* p) { store_le_u64(p, v); });
    }
    bool set_le_f32(size_t offset, f32 v) const { return set_le_u32(offset, std::bit_cast<u32>(v)); }
    bool copy_from(size_t offset, const void* src, size_t count) const {
        return write(offset, count, [src, count](u8* p) {
            if (count) std::memcpy(p, src, count);
        });
    }

private:
    template <typename F> bool write(size_t offset, size_t count, F store) const {
        if (!has(offset, count)) {
            m_failed = true;
            return false;
        }
        store(const_cast<u8*>(m_data) + offset);
        return true;
    }
};

// --- bounded forward reader ---------------------------------------------------------------------

class ByteCursor {
public:
    ByteCursor() = default;
    ByteCursor(const void* data, size_t size) : m_view(data, size) {}
    explicit ByteCursor(const ByteView& view) : m_view(view.data(), view.size()) {}

    size_t pos() const { return m_pos; }
    size_t size() const { return m_view.size(); }
    size_t remaining() const { return m_view.size() - m_pos; }
    bool at_end() const { return m_pos == m_view.size(); }
    bool ok() const { return !m_failed; }
    void fail() { m_failed = true; }
    const ByteView& view() const { return m_view; }

    // Moves to an absolute position inside the data (the end is allowed); false and failure otherwise.
    bool seek(size_t pos) {
        if (m_failed || pos > m_view.size()) return fail_false();
        m_pos = pos;
        return true;
    }
    bool skip(size_t count) {
        if (m_failed || !m_view.has(m_pos, count)) return fail_false();
        m_pos += count;
        return true;
    }
    // Skips to the next multiple of `alignment` (a power of two), counted from the start of the data.
    bool align(size_t alignment) {
        size_t pad = (alignment - (m_pos & (alignment - 1))) & (alignment - 1);
        return skip(pad);
    }

    // Pointer to the next `count` bytes, which are consumed; null (and failure) when they are not there.
    const u8* bytes(size_t count) {
        if (m_failed || !m_view.has(m_pos, count)) {
            m_failed = true;
            return nullptr;
        }
        const u8* p = m_view.data() + m_pos;
        m_pos += count;
        return p;
    }
    bool copy(void* out, size_t count) {
        const u8* p = bytes(count);
        if (!p) return false;
        if (count) std::memcpy(out, p, count);
        return true;
    }
    // A NUL-terminated string; the cursor moves past its terminator. Null (and failure) when the data
    // ends before a terminator.
    const char* cstr() {
        if (m_failed) return nullptr;
        const char* s = m_view.cstr(m_pos);
        if (!s) {
            m_failed = true;
            return nullptr;
        }
        m_pos += std::strlen(s) + 1;
        return s;
    }

    u8 byte() {
        return next<u8, 1>([](const u8* p) { return *p; });
    }
    s8 sbyte() { return static_cast<s8>(byte()); }
    u16 be_u16() { return next<u16, 2>(load_be_u16); }
    s16 be_s16() { return static_cast<s16>(be_u16()); }
    u32 be_u24() { return next<u32, 3>(load_be_u24); }
    u32 be_u32() { return next<u32, 4>(load_be_u32); }
    s32 be_s32() { return static_cast<s32>(be_u32()); }
    u64 be_u64() { return next<u64, 8>(load_be_u64); }
    f32 be_f32() { return std::bit_cast<f32>(be_u32()); }
    u16 le_u16() { return next<u16, 2>(load_le_u16); }
    s16 le_s16() { return static_cast<s16>(le_u16()); }
    u32 le_u24() { return next<u32, 3>(load_le_u24); }
    u32 le_u32() { return next<u32, 4>(load_le_u32); }
    s32 le_s32() { return static_cast<s32>(le_u32()); }
    u64 le_u64() { return next<u64, 8>(load_le_u64); }
    f32 le_f32() { return std::bit_cast<f32>(le_u32()); }

private:
    bool fail_false() {
        m_failed = true;
        return false;
    }
    template <typename T, size_t N, typename F> T next(F load) {
        const u8* p = bytes(N);
        return p ? static_cast<T>(load(p)) : T(0);
    }

    ByteView m_view;
    size_t m_pos = 0;
    bool m_failed = false;
};

// --- appending writer ---------------------------------------------------------------------------

// Builds a byte image field by field (fixture writers, card payloads), into its own vector or into
// one the caller owns. `patch_*` overwrite bytes already written (sizes and offsets known only
// later) and refuse, returning false, outside them.
class ByteWriter {
public:
    ByteWriter() = default;
    explicit ByteWriter(std::vector<u8>& out) : m_ext(&out) {}

    const std::vector<u8>& bytes() const { return m_ext ? *m_ext : m_own; }
    std::vector<u8> take() { return std::move(out()); }
    size_t size() const { return bytes().size(); }

    void put_u8(u8 v) { out().push_back(v); }
    void put_s8(s8 v) { out().push_back(static_cast<u8>(v)); }
    void put_be_u16(u16 v) {
        put(2, [v](u8* p) { store_be_u16(p, v); });
    }
    void put_be_s16(s16 v) { put_be_u16(static_cast<u16>(v)); }
    void put_be_u24(u32 v) {
        put(3, [v](u8* p) { store_be_u24(p, v); });
    }
    void put_be_u32(u32 v) {
        put(4, [v](u8* p) { store_be_u32(p, v); });
    }
    void put_be_s32(s32 v) { put_be_u32(static_cast<u32>(v)); }
    void put_be_u64(u64 v) {
        put(8, [v](u8* p) { store_be_u64(p, v); });
    }
    void put_be_f32(f32 v) { put_be_u32(std::bit_cast<u32>(v)); }
    void put_le_u16(u16 v) {
        put(2, [v](u8* p) { store_le_u16(p, v); });
    }
    void put_le_s16(s16 v) { put_le_u16(static_cast<u16>(v)); }
    void put_le_u24(u32 v) {
        put(3, [v](u8* p) { store_le_u24(p, v); });
    }
    void put_le_u32(u32 v) {
        put(4, [v](u8* p) { store_le_u32(p, v); });
    }
    void put_le_s32(s32 v) { put_le_u32(static_cast<u32>(v)); }
    void put_le_u64(u64 v) {
        put(8, [v](u8* p) { store_le_u64(p, v); });
    }
    void put_le_f32(f32 v) { put_le_u32(std::bit_cast<u32>(v)); }

    void put_bytes(const void* data, size_t count) {
        const u8* b = static_cast<const u8*>(data);
        out().insert(out().end(), b, b + count);
    }
    // The string and its terminating NUL.
    void put_cstr(const char* s) { put_bytes(s, std::strlen(s) + 1); }
    void put_fill(size_t count, u8 value = 0) { out().insert(out().end(), count, value); }
    // Pads with `value` to the next multiple of `alignment` (a power of two).
    void align(size_t alignment, u8 value = 0) {
        put_fill((alignment - (size() & (alignment - 1))) & (alignment - 1), value);
    }

    bool patch_u8(size_t offset, u8 v) { return ByteSpan(out()).set_u8(offset, v); }
    bool patch_be_u16(size_t offset, u16 v) { return ByteSpan(out()).set_be_u16(offset, v); }
    bool patch_be_u24(size_t offset, u32 v) { return ByteSpan(out()).set_be_u24(offset, v); }
    bool patch_be_u32(size_t offset, u32 v) { return ByteSpan(out()).set_be_u32(offset, v); }
    bool patch_le_u16(size_t offset, u16 v) { return ByteSpan(out()).set_le_u16(offset, v); }
    bool patch_le_u24(size_t offset, u32 v) { return ByteSpan(out()).set_le_u24(offset, v); }
    bool patch_le_u32(size_t offset, u32 v) { return ByteSpan(out()).set_le_u32(offset, v); }

private:
    std::vector<u8>& out() { return m_ext ? *m_ext : m_own; }
    template <typename F> void put(size_t n, F store) {
        size_t at = out().size();
        out().resize(at + n);
        store(out().data() + at);
    }

    std::vector<u8> m_own;
    std::vector<u8>* m_ext = nullptr;
};
