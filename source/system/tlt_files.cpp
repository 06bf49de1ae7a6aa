// The level resource loader's file hand-out: whole-file loads, entries of the archives it holds,
// the repositories of files already handed out, the extension search and the release of files.
#include "source/system/tlt_private.h"

#include "lib/system/big.h"
#include "source/system/pvx_alloc.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Hands out file data either as a new buffer read through the file system or as a pointer into an
// archive image held in g_toilet. Lookups in the level and motion archives can pass through
// from_repository, which records the file's address in a hash table so that a later hand-out of
// the same address is reported as prepared. Those tables accept nothing until TLTRepository::Build
// has run. TLT_CloseFile tells the two kinds of pointer apart by comparing addresses with the held
// images. The extension search walks the level archive by entry index, keeping its position in the
// caller's struct.
constexpr u32 kPrimes[] = {53u,        97u,        193u,       389u,       769u,        1543u,      3079u,
                           6151u,      12289u,     24593u,     49157u,     98317u,      196613u,    393241u,
                           786433u,    1572869u,   3145739u,   6291469u,   12582917u,   25165843u,  50331653u,
                           100663319u, 201326611u, 402653189u, 805306457u, 1610612741u, 3221225473u};

// The 32-bit address word of a file; false for a pointer that no 32-bit word can hold.
bool key_of(const void* p, u32* key) {
    // A wider address is refused rather than cut to 32 bits, because two different files could
    // then share one key.
    if (!p || !ptr32<const void>::fits(p)) return false;
    *key = static_cast<u32>(reinterpret_cast<uintptr_t>(p));
    return true;
}

const char* last_component(const char* path) {
    // Both separators count, so "data\a/b.cpt" gives "b.cpt"; a path ending in a separator gives
    // an empty name.
    const char* name = path;
    for (const char* p = path; *p; p++)
        if (*p == '\\' || *p == '/') name = p + 1;
    return name;
}

void* from_repository(void* file, TLTRepository& repo, bool* prepared, const char* label) {
    if (prepared) *prepared = false;
    if (!file) return nullptr;
    u32 key;
    // A file whose address makes no key is still handed out, but is never recorded and so is
    // reported as not prepared.
    if (!key_of(file, &key)) return file;
    if (repo.Contains(key)) {
        if (prepared) *prepared = true;
    } else {
        repo.Insert(key, label);
    }
    return file;
}

} // namespace

// --- repositories -------------------------------------------------------------------------------

u32 TLT_RepositoryCapacity(u32 n) {
    // The prime must be strictly greater than n because Insert keeps one slot empty: 52 entries
    // get 53 slots, while 53 entries get 97.
    for (u32 p : kPrimes)
        if (p > n) return p;
    return kPrimes[sizeof kPrimes / sizeof kPrimes[0] - 1];
}

bool TLTRepository::Build(u32 entries, const char* label) {
    // The old table goes first, so a failed build leaves no table at all and Insert refuses until
    // a later build succeeds.
    Free();
    u32 cap = TLT_RepositoryCapacity(entries);
    // Worked out in 64 bits because the product for the largest primes overflows 32; the limit
    // below keeps the cast to int valid. The two extra slots are the guards.
    u64 bytes = (static_cast<u64>(cap) + 2) * sizeof(Slot);
    if (bytes > 0x7FFFFFFF) {
        TLT_Message("ERROR: %s of %u entries is too large\n", label, entries);
        return false;
    }
    block = static_cast<Slot*>(Pvx_allocalign(label, static_cast<int>(bytes), 16, 0x400));
    if (!block) return false;
    // Guards sit at block[0] and block[cap + 1]. The table starts one slot in, so probes use
    // indexes 0 to cap - 1 and never touch them.
    block[0] = {GUARD, GUARD};
    block[cap + 1] = {GUARD, GUARD};
    table = block + 1;
    for (u32 i = 0; i < cap; i++)
        table[i] = {EMPTY, EMPTY};
    capacity = cap;
    count = 0;
    return true;
}

void TLTRepository::Free() {
    // The block is what was allocated; table points one slot inside it and must not be passed to
    // Pvx_free.
    if (block) Pvx_free(block);
    *this = TLTRepository();
}

bool TLTRepository::Contains(u32 key) const {
    if (!table || count == 0) return false;
    // Linear probing that wraps at the end. It must follow the same path as Insert, and the first
    // empty slot proves the key absent; this works because no entry is ever removed singly.
    for (u32 i = key % capacity;; i = i + 1 == capacity ? 0 : i + 1) {
        if (table[i].key == EMPTY) return false;
        if (table[i].key == key) return true;
    }
}

bool TLTRepository::Insert(u32 key, const char* label) {
    if (!table) {
        TLT_Message("ERROR: %s is not built; file %08x not recorded\n", label, key);
        return false;
    }
    // One slot always stays empty, so that every probe ends.
    if (count + 1 >= capacity) {
        TLT_Message("ERROR: %s is full (%u files); file %08x not recorded\n", label, count, key);
        return false;
    }
    // With 53 slots, keys 7 and 60 both start at slot 7, so the second one goes to slot 8. A key
    // already present is not looked for and would take a second slot, which is why from_repository
    // asks Contains first.
    u32 i = key % capacity;
    while (table[i].key != EMPTY)
        i = i + 1 == capacity ? 0 : i + 1;
    table[i] = {key, key};
    count++;
    return true;
}

bool TLT_IsFileInRepository(const void* file) {
    u32 key;
    return key_of(file, &key) && g_toilet.repository.Contains(key);
}

bool TLT_InsertFileInRepository(const void* file) {
    u32 key;
    // A null or unrepresentable pointer answers false before the table is reached, so no message
    // is printed for it.
    return key_of(file, &key) && g_toilet.repository.Insert(key, "level repository");
}

bool TLT_IsFileInMVDRepository(const void* file) {
    u32 key;
    return key_of(file, &key) && g_toilet.motionRepository.Contains(key);
}

bool TLT_InsertFileInMVDRepository(const void* file) {
    u32 key;
    return key_of(file, &key) && g_toilet.motionRepository.Insert(key, "motion repository");
}

// --- hand-out -------------------------------------------------------------------------------------

void* TLT_LoadFileNormal(const char* path, int* size, int allocFlags) {
    if (size) *size = 0;
    if (!path || !path[0]) return nullptr;
    // The lock only produces a message; the load still goes ahead.
    if (g_toilet.fileLoadLock && !g_toilet.forceLoadNormal)
        TLT_Message("TLT_LoadFileNormal is locked on %s\n", path);
    const char* colon = std::strchr(path, ':');
    // "host:data\x" becomes "data\x", and a path that ends at its first colon loads nothing.
    const char* name = colon ? colon + 1 : path;
    if (!name[0]) return nullptr;
    int bytes = size ? FILE_sizez(name) : 0;
    void* data = FILE_loadz(name, allocFlags | 0x400);
    // The size is stored only once the data has arrived, so a failed load leaves the caller with
    // 0.
    if (data && size) *size = bytes;
    return data;
}

void* TLT_LoadFileFromBigImage(void* image, u32 imageSize, const char* path, int* size) {
    if (size) *size = 0;
    if (!image || !path) return nullptr;
    u32 bytes = 0;
    void* data = BIG_findin(image, imageSize, last_component(path), &bytes);
    if (data && size) *size = static_cast<int>(bytes);
    return data;
}

void* TLT_LoadFileFromBigFile(void* image, const char* path, int* size) {
    if (size) *size = 0;
    if (!image) return nullptr;
    u32 imageSize;
    // The image is recognised by its address alone, since the search needs the matching size as
    // its bound.
    if (image == g_toilet.levelArchive)
        imageSize = g_toilet.levelArchiveSize;
    else if (image == g_toilet.pauseArchive)
        imageSize = g_toilet.pauseArchiveSize;
    else if (image == g_toilet.motionArchive)
        imageSize = static_cast<u32>(g_toilet.motionArchiveSize);
    else {
        TLT_Message("TLT_LoadFileFromBigFile: %p is not an archive the loader holds\n", image);
        return nullptr;
    }
    return TLT_LoadFileFromBigImage(image, imageSize, path, size);
}

void* TLT_LoadFileFromLevelBigFile(const char* path, int* size) {
    void* data = TLT_LoadFileFromBigImage(g_toilet.levelArchive, g_toilet.levelArchiveSize, path, size);
    if (!data) TLT_Message("!!!! File %s not found in level bigfile\n", path ? path : "(null)");
    return data;
}

void* TLT_LoadFromRepository(const char* path, int* size, bool* prepared) {
    return from_repository(TLT_LoadFileFromLevelBigFile(path, size), g_toilet.repository, prepared,
                           "level repository");
}

void* TLT_LoadFromMVDBigFile(const char* name, int* size, bool* prepared) {
    if (size) *size = 0;
    void* data = nullptr;
    if (g_toilet.motionArchive && name) {
        u32 bytes = 0;
        // The name is matched as given, without the path stripping done for the other archives,
        // and a missing entry prints no message here.
        data = BIG_findin(g_toilet.motionArchive, static_cast<u32>(g_toilet.motionArchiveSize), name, &bytes);
        if (data && size) *size = static_cast<int>(bytes);
    }
    return from_repository(data, g_toilet.motionRepository, prepared, "motion repository");
}

void TLT_CloseFile(void* file) {
    if (!file) return;
    const Toilet& t = g_toilet;
    // Parts of images the loader holds for the whole run are never freed singly.
    if (TLT_Inside(file, t.levelArchive, t.levelArchiveSize) ||
        TLT_Inside(file, t.pauseArchive, t.pauseArchiveSize) ||
        TLT_Inside(file, t.animationBank, static_cast<u32>(t.animationBankSize)) ||
        TLT_Inside(file, t.motionArchive, static_cast<u32>(t.motionArchiveSize)) ||
        TLT_Inside(file, t.relocationFile, static_cast<u32>(t.relocationFileSize)))
        return;
    for (const SystemFileRecord& r : g_systemFileData)
        if (r.data && TLT_Inside(file, r.data, static_cast<u32>(r.size > 0 ? r.size : 1))) return;
    Pvx_free(file);
}

int TLT_FileExists(const char* name) {
    return name && name[0] ? (FILE_exists(name) ? 1 : 0) : 0;
}

void* TLT_GetLevelBigFile() {
    return g_toilet.levelArchive;
}

u32 TLT_GetLevelBigFileSize() {
    return g_toilet.levelArchiveSize;
}

void* TLT_GetPauseBigFile() {
    return g_toilet.pauseArchive;
}

u32 TLT_GetPauseBigFileSize() {
    return g_toilet.pauseArchiveSize;
}

void* TLT_GetAnimationBank() {
    return g_toilet.animationBank;
}

int TLT_GetAnimationBankSize() {
    return g_toilet.animationBankSize;
}

void* TLT_GetMVDBigFile() {
    return g_toilet.motionArchive;
}

int TLT_GetMVDBigFileSize() {
    return g_toilet.motionArchiveSize;
}

const RelocationTable* TLT_GetRelocationTable(u32 id) {
    return g_toilet.relocation.FindRelocationTable(id);
}

void TLT_UnLoadLevelRelocationFile() {
    g_toilet.relocation.DeallocateArchiveBuffer();
    // The copies are cleared as well, so that TLT_CloseFile stops matching addresses in the old
    // range.
    g_toilet.relocationFile = nullptr;
    g_toilet.relocationFileSize = 0;
}

// --- extension search ---------------------------------------------------------------------------

void TLT_FindExtData::Reset() {
    m_szFound[0] = '\0';
    m_szExt[0] = '\0';
    m_extLen = 0;
    m_index = 0;
}

bool TLT_FindFirstExtension(TLT_FindExtData* data, const char* extension) {
    if (!data) return false;
    data->Reset();
    if (!extension || !extension[0]) return false;
    int n =
        std::snprintf(data->m_szExt, sizeof data->m_szExt, "%s%s", extension[0] == '.' ? "" : ".", extension);
    // snprintf returns the length it needed, so an extension that was cut short is rejected
    // instead of searched for in part. "cpt" and ".cpt" both become ".cpt" with length 4.
    if (n <= 0 || n >= static_cast<int>(sizeof data->m_szExt)) {
        data->Reset();
        return false;
    }
    data->m_extLen = n;
    return TLT_FindNextExtension(data);
}

bool TLT_FindNextExtension(TLT_FindExtData* data) {
    // A zero length marks a search that was reset or never started properly, so continuing after a
    // failed TLT_FindFirstExtension finds nothing.
    if (!data || data->m_extLen <= 0 || !g_toilet.levelArchive) return false;
    size_t extLen = static_cast<size_t>(data->m_extLen);
    for (;;) {
        const char* name = BIG_findentry(g_toilet.levelArchive, g_toilet.levelArchiveSize,
                                         g_toilet.levelArchiveSize, nullptr, data->m_index, nullptr, nullptr);
        if (!name) return false;
        // Advanced before the comparison, so the next call resumes after a match instead of
        // finding it again.
        data->m_index++;
        size_t len = std::strlen(name);
        // Compares the tail without regard to case: for "a.CPT" and ".cpt" it starts at offset 1.
        // An entry named just ".cpt" does not match, as something must precede the extension.
        if (len > extLen && strcasecmp(name + len - extLen, data->m_szExt) == 0) {
            std::snprintf(data->m_szFound, sizeof data->m_szFound, "%s", name);
            return true;
        }
    }
}
