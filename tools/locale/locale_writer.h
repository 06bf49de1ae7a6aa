#pragma once
// Writer of locale string databases (the layout is described in lib/system/locale_format.h): used
// by the tests, the fuzz seeds and the sample disc. Host tool code; any thread.

#include "platform/types.h"

#include <string>
#include <vector>

namespace tools::locale {

struct IndexEntry {
    u16 id;
    u16 index; // string index in every language
};

struct Database {
    std::vector<std::vector<std::u16string>> languages; // strings of each language, by index
    bool byId = false;                                  // strings are requested by id
    std::vector<IndexEntry> index;                      // written sorted by id
    u16 currentLanguage = 0;
};

// The file image. Layout: header and language offsets, the id index (when byId), each language's
// table, then every string in order.
std::vector<u8> write(const Database& db);

} // namespace tools::locale
