#pragma once
// The engine's allocation macros: allocations tagged with the source position of the call as their
// allocation id, "path:line" from the project root without the file's extension (for example
// "source/game_logic/gameloop:120"), and scopes that bracket a phase with its own id or heap class.
//
//   T* p = PVX_NEW(T)(args...);       delete p;      null when memory runs out (nothing throws)
//   T* a = PVX_NEW_ARRAY(T, n);       delete[] a;
//   void* b = PVX_ALLOC(size);        PVX_FREE(b);   zero-filled, allocation flags 1024
//   void* c = PVX_ALLOCALIGN(size, align);
//   { PvxAllocIdScope phase("Gameloop_Init"); ... }  the calling thread's id, restored at the end
//
// Objects made with PVX_NEW are freed with plain delete: the global operators go to the same
// allocator. Any thread may use all of this.

#include "source/system/pvx_alloc.h"

#include <array>
#include <cstddef>
#include <new>

namespace pvx_detail {

template <std::size_t N> struct SourcePath {
    char text[N];
    constexpr SourcePath(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i)
            text[i] = s[i];
    }
};

constexpr bool starts_at(const char* s, std::size_t n, std::size_t at, const char* word) {
    for (std::size_t i = 0; word[i]; ++i)
        if (at + i >= n || s[at + i] != word[i]) return false;
    return true;
}

// "<anything>/source/tl/pvx_memory.h" or "source/tl/pvx_memory.h" and line 56 ->
// "source/tl/pvx_memory:56".
template <SourcePath P, int Line> struct SourceId {
    static constexpr std::size_t N = sizeof(P.text);
    static constexpr std::array<char, N + 12> make() {
        const char* s = P.text;
        std::size_t len = 0;
        while (len < N && s[len])
            ++len;
        // The path may start at the project's root ("source/...": the build maps the checkout's
        // folder away), lie under it ("/home/x/shooter/source/...") or be relative ("../../source/...").
        std::size_t start = 0;
        std::size_t lastSlash = 0;
        bool slash = false, rooted = false;
        constexpr const char* roots[] = {"source/", "lib/",   "platform/", "tests/",
                                         "tools/",  "bench/", "fuzz/"};
        for (std::size_t i = 0; i < len; ++i) {
            const bool atName = i == 0 || s[i - 1] == '/';
            if (atName)
                for (const char* root : roots)
                    if (starts_at(s, len, i, root)) start = i, rooted = true;
            if (s[i] == '/') lastSlash = i, slash = true;
        }
        if (!rooted && slash) start = lastSlash + 1;
        std::size_t end = len;
        for (std::size_t i = len; i > start; --i) {
            if (s[i - 1] == '/') break;
            if (s[i - 1] == '.') {
                end = i - 1;
                break;
            }
        }
        std::array<char, N + 12> out{};
        std::size_t o = 0;
        for (std::size_t i = start; i < end; ++i)
            out[o++] = s[i];
        out[o++] = ':';
        char digits[12] = {};
        int d = 0;
        unsigned v = Line > 0 ? static_cast<unsigned>(Line) : 0u;
        do {
            digits[d++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        while (d)
            out[o++] = digits[--d];
        return out;
    }
    static constexpr std::array<char, N + 12> text = make();
};

} // namespace pvx_detail

// The allocation id of the line it is written on.
#define PVX_SOURCE_ID (::pvx_detail::SourceId<::pvx_detail::SourcePath(__FILE__), __LINE__>::text.data())

// Tag of the allocating new-expressions below.
struct PvxSite {
    const char* id;
};

// Null, not an exception, when memory runs out: the new-expression then yields null.
void* operator new(std::size_t size, PvxSite site) noexcept;
void* operator new[](std::size_t size, PvxSite site) noexcept;
void* operator new(std::size_t size, std::align_val_t align, PvxSite site) noexcept;
void* operator new[](std::size_t size, std::align_val_t align, PvxSite site) noexcept;
// Only called when a constructor throws.
void operator delete(void* p, PvxSite site) noexcept;
void operator delete[](void* p, PvxSite site) noexcept;
void operator delete(void* p, std::align_val_t align, PvxSite site) noexcept;
void operator delete[](void* p, std::align_val_t align, PvxSite site) noexcept;

#define PVX_NEW(T) new (PvxSite{PVX_SOURCE_ID}) T
#define PVX_NEW_ARRAY(T, count) new (PvxSite{PVX_SOURCE_ID}) T[count]
#define PVX_ALLOC(size) Pvx_alloc(PVX_SOURCE_ID, (size), PVX_FLAG_CLASSALIGN)
#define PVX_ALLOCALIGN(size, align) Pvx_allocalign(PVX_SOURCE_ID, (size), (align), PVX_FLAG_CLASSALIGN)
#define PVX_FREE(p) Pvx_free(p)

// Sets the calling thread's allocation id for a scope and puts the previous one back at its end.
class PvxAllocIdScope {
public:
    explicit PvxAllocIdScope(const char* id) : m_previous(Pvx_getallocid()) { Pvx_setallocid(id); }
    ~PvxAllocIdScope() { Pvx_setallocid(m_previous); }
    PvxAllocIdScope(const PvxAllocIdScope&) = delete;
    PvxAllocIdScope& operator=(const PvxAllocIdScope&) = delete;

private:
    const char* m_previous;
};

// Sends the calling thread's Pvx_ allocations to heap class `classid` for a scope.
class PvxClassIdScope {
public:
    explicit PvxClassIdScope(int classid) : m_previous(Pvx_setclassid(classid)) {}
    ~PvxClassIdScope() { Pvx_setclassid(m_previous); }
    PvxClassIdScope(const PvxClassIdScope&) = delete;
    PvxClassIdScope& operator=(const PvxClassIdScope&) = delete;

private:
    int m_previous;
};
