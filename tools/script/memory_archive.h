#pragma once
// An in-memory archive (name -> bytes) that serves script class files to the class reader in place
// of the level archive (`BSFileSetLoader`). Each file is copied into an engine block of exactly its
// size (4-byte aligned, below 4 GiB, so that the reader may prepare it in place and a read past its
// end is caught in sanitizer builds). An alias serves part of another file's bytes, as overlapping
// archive entries would. Names are found ignoring ASCII case. Tests and fuzz targets; one archive is
// installed at a time and uninstalls itself when destroyed.

#include "tools/script/class_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tools::script {

class MemoryArchive {
public:
    MemoryArchive() = default;
    ~MemoryArchive();
    MemoryArchive(const MemoryArchive&) = delete;
    MemoryArchive& operator=(const MemoryArchive&) = delete;

    void put(const std::string& name, const std::vector<uint8_t>& bytes);
    // "<name>.sin" and "<name>.cbs" of a written class.
    void put_class(const std::string& name, const ClassFiles& files);
    void put_class(const ClassModel& model) { put_class(model.name, write_class(model)); }
    // `name` serves `size` bytes of `of` from `offset` (which must lie inside it).
    void alias(const std::string& name, const std::string& of, uint32_t offset, uint32_t size);
    void remove(const std::string& name);

    // The bytes a file holds now (empty when absent); its address.
    std::vector<uint8_t> bytes(const std::string& name) const;
    const uint8_t* data(const std::string& name) const;
    std::vector<std::string> names() const;
    // Requests the reader made through this archive, found or not.
    int requests() const { return m_requests; }

    // Makes this archive the class reader's loader (which forgets the images prepared before);
    // `uninstall` restores the level archive.
    void install();
    void uninstall();

private:
    struct Entry {
        std::string name;
        uint8_t* data;
        uint32_t size;
        bool owned;
        std::string owner; // the file an alias serves bytes of
    };
    static void* load(const char* name, int* size, void* context);
    const Entry* find(const std::string& name) const;
    void drop(size_t index);

    std::vector<Entry> m_entries;
    bool m_installed = false;
    int m_requests = 0;
};

} // namespace tools::script
