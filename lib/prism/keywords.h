#pragma once
// Keyword tables of property strings (private to the library): a word such as "Prism::ABM_BLEND" is
// matched by its family prefix ("Prism::ABM_"), then exactly, case-sensitively, against that family's
// keywords. The primitive-state and texture-reference tables are built from these.

#include <cstddef>

namespace PrismInternal {

struct Keyword {
    const char* name;
    int value;
};

struct KeywordFamily {
    const char* prefix;
    const Keyword* keywords;
    size_t count;
};

template <size_t N> constexpr KeywordFamily MakeFamily(const char* prefix, const Keyword (&keywords)[N]) {
    return KeywordFamily{prefix, keywords, N};
}

// The value of `word` in the first family whose prefix it starts with; false when no family's prefix
// matches, the keyword is not in that family, or the word is null.
bool LookupKeyword(const KeywordFamily* families, size_t count, const char* word, int& value);

template <size_t N> bool LookupKeyword(const KeywordFamily (&families)[N], const char* word, int& value) {
    return LookupKeyword(families, N, word, value);
}

} // namespace PrismInternal
