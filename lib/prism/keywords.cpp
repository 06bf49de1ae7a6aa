// Keyword lookup by family prefix.

#include "lib/prism/keywords.h"

#include <cstring>

namespace PrismInternal {

// Finds a word by family prefix and then by its remainder; the first family whose prefix fits
// settles the result, so no prefix may begin a later one, and `value` is written only on a match.
bool LookupKeyword(const KeywordFamily* families, size_t count, const char* word, int& value) {
    if (!word) return false;
    for (size_t f = 0; f < count; ++f) {
        const KeywordFamily& family = families[f];
        const size_t length = std::strlen(family.prefix);
        if (std::strncmp(word, family.prefix, length) != 0) continue;
        for (size_t i = 0; i < family.count; ++i) {
            if (std::strcmp(word + length, family.keywords[i].name) == 0) {
                value = family.keywords[i].value;
                return true;
            }
        }
        return false;
    }
    return false;
}

} // namespace PrismInternal
