// The in-memory archive of script class files.
#include "tools/script/memory_archive.h"

#include "lib/system/big.h"
#include "source/ai_script/bsfile.h"
#include "source/system/pvx_alloc.h"

#include <cstring>
#include <stdexcept>

namespace tools::script {

// Keeps named files in engine-allocated blocks and hands their addresses to the class reader
// through a loader callback. Everything works on one flat list of entries: an owning entry holds
// its block, while an alias points into the block of another entry. `put` and `alias` first remove
// an entry of the same name, so a name occurs once in the list. The destructor detaches the loader
// before it frees the blocks the loader would serve.
MemoryArchive::~MemoryArchive() {
    uninstall();
    while (!m_entries.empty()) drop(m_entries.size() - 1);
}

const MemoryArchive::Entry* MemoryArchive::find(const std::string& name) const {
    for (const Entry& e : m_entries)
        if (BIG_stricmp(e.name.c_str(), name.c_str()) == 0) return &e;
    return nullptr;
}

// Only an owning entry frees its block. Erasing moves later entries down by one, so loops that
// drop entries walk from the end.
void MemoryArchive::drop(size_t index) {
    if (m_entries[index].owned) Pvx_free(m_entries[index].data);
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
}

void MemoryArchive::remove(const std::string& name) {
    for (size_t i = m_entries.size(); i-- > 0;)
        if (BIG_stricmp(m_entries[i].name.c_str(), name.c_str()) == 0) {
            // The name is copied because `drop` destroys the entry. It stays empty for an alias,
            // so removing an alias leaves the others in place.
            std::string owner = m_entries[i].owned ? m_entries[i].name : std::string();
            drop(i);
            // Aliases into a removed file go with it.
            for (size_t k = m_entries.size(); !owner.empty() && k-- > 0;)
                if (!m_entries[k].owned && m_entries[k].owner == owner) drop(k);
            return;
        }
}

void MemoryArchive::put(const std::string& name, const std::vector<uint8_t>& bytes) {
    remove(name);
    // One spare byte for an empty file, so that every entry has an address of its own.
    uint8_t* data = static_cast<uint8_t*>(Pvx_alloc("script archive", static_cast<int>(bytes.size() ? bytes.size() : 1), 0));
    if (!data) throw std::runtime_error("out of engine memory for " + name);
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    m_entries.push_back({name, data, static_cast<uint32_t>(bytes.size()), true, {}});
}

void MemoryArchive::put_class(const std::string& name, const ClassFiles& files) {
    put(name + ".sin", files.sin);
    put(name + ".cbs", files.cbs);
}

void MemoryArchive::alias(const std::string& name, const std::string& of, uint32_t offset, uint32_t size) {
    const Entry* e = find(of);
    // Only a file with its own block can be aliased. Testing `offset` first keeps the subtraction
    // from wrapping: in a 10-byte file, offset 4 allows at most 6 bytes.
    if (!e || !e->owned || offset > e->size || size > e->size - offset)
        throw std::runtime_error("alias outside " + of);
    uint8_t* data = e->data + offset;
    std::string owner = e->name;
    remove(name);
    m_entries.push_back({name, data, size, false, owner});
}

std::vector<uint8_t> MemoryArchive::bytes(const std::string& name) const {
    const Entry* e = find(name);
    return e ? std::vector<uint8_t>(e->data, e->data + e->size) : std::vector<uint8_t>();
}

const uint8_t* MemoryArchive::data(const std::string& name) const {
    const Entry* e = find(name);
    return e ? e->data : nullptr;
}

std::vector<std::string> MemoryArchive::names() const {
    std::vector<std::string> out;
    for (const Entry& e : m_entries) out.push_back(e.name);
    return out;
}

// Returns the archive's own block, not a copy, so whatever the reader changes in place shows up in
// `bytes`. A miss counts as a request and leaves `*size` untouched.
void* MemoryArchive::load(const char* name, int* size, void* context) {
    MemoryArchive* self = static_cast<MemoryArchive*>(context);
    self->m_requests++;
    const Entry* e = self->find(name ? name : "");
    if (!e) return nullptr;
    *size = static_cast<int>(e->size);
    return e->data;
}

void MemoryArchive::install() {
    BSFileSetLoader(load, this);
    m_installed = true;
}

void MemoryArchive::uninstall() {
    // An archive that isn't installed must not clear a loader set by someone else.
    if (!m_installed) return;
    BSFileSetLoader(nullptr, nullptr);
    m_installed = false;
}

} // namespace tools::script
