// Property strings: the tokeniser and the parsed list.

#include "lib/prism/property.h"

#include "lib/prism/message.h"
#include "lib/prism/prism_memory.h"
#include "platform/types.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace PrismInternal {

namespace {

// Splits a property string in place and records names and values as pointers into one private
// copy, so they are valid only as long as the list. The constructor first counts delimiters to
// size the records and value arrays, then walks the tokens, with the character that ended each
// token deciding its role. Every failure returns early with mOk still false, and Free serves both
// those exits and the destructor.
bool IsDelim(char c) {
    return c == ';' || c == ',' || c == '=';
}

constexpr const char* kLabel = "Prism::PropertyParser";

} // namespace

char* PropertyParser::SkipDelims(char* text) {
    if (!text) return nullptr;
    while (IsDelim(*text))
        ++text;
    return text;
}

// The delimiter is overwritten in the text, so the returned character is the only trace of it; the
// next token starts at end + 1.
char PropertyParser::FindTokenEnd(char* start, char*& end) {
    if (!start) {
        end = nullptr;
        return 0;
    }
    char* p = start;
    while (*p && !IsDelim(*p))
        ++p;
    end = p;
    const char found = *p;
    *p = 0;
    return found;
}

int PropertyParser::ReadInt(const char* value) {
    if (!value) return 0;
    const long v = std::strtol(value, nullptr, 10);
    // Where long is wider than int, the clamp keeps the conversion from wrapping: 3000000000 gives
    // 2147483647.
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

float PropertyParser::ReadFloat(const char* value) {
    return value ? std::strtof(value, nullptr) : 0.0f;
}

bool PropertyParser::ReadFlag(const char* value) {
    return value && std::strcmp(value, "true") == 0;
}

PropertyList::PropertyList(const char* text) {
    if (!text) text = "";
    const size_t length = std::strlen(text);
    // Below this limit the size with its terminator and all delimiter counts fit an int.
    if (length >= INT_MAX) {
        Prism::PrintMessage(0, "Prism: a property string of %zu characters is refused\n", length);
        return;
    }
    mBufferSize = static_cast<unsigned>(length + 1);
    mpBuffer = static_cast<char*>(PrismMalloc(mBufferSize, kLabel));
    if (!mpBuffer) {
        Prism::PrintMessage(0, "Prism: no memory to parse the property string \"%s\"\n", text);
        return;
    }
    std::memcpy(mpBuffer, text, mBufferSize);

    // Property slots: one more than the ';'; value slots: one more than the most ',' between two ';'.
    int semicolons = 0, commas = 0, mostCommas = 0;
    for (const char* p = mpBuffer; *p; ++p) {
        if (*p == ';') {
            ++semicolons;
            mostCommas = PropertyParser::MAXINT(mostCommas, commas);
            commas = 0;
        } else if (*p == ',') {
            ++commas;
        }
    }
    // The last stretch has no ';' to close it, so its commas are compared here. "a=1,2;b=3" gives
    // 2 property slots of 2 values each.
    mostCommas = PropertyParser::MAXINT(mostCommas, commas);
    const int slots = semicolons + 1;
    const int valueSlots = mostCommas + 1;

    const u64 recordBytes = u64(slots) * sizeof(Property);
    const u64 valueBytes = u64(valueSlots) * sizeof(const char*);
    if (recordBytes > 0xFFFFFFFFu || valueBytes > 0xFFFFFFFFu) {
        Prism::PrintMessage(0, "Prism: a property string of %zu characters is refused\n", length);
        Free();
        return;
    }
    mpProperties = static_cast<Property*>(PrismMalloc(unsigned(recordBytes), kLabel));
    if (!mpProperties) {
        Prism::PrintMessage(0, "Prism: no memory for the %d properties of \"%s\"\n", slots, text);
        Free();
        return;
    }
    // The memory is raw; null value pointers let Free skip the arrays not yet allocated if a later
    // allocation fails.
    for (int i = 0; i < slots; ++i)
        new (&mpProperties[i]) Property{};
    mSlots = slots;
    mValueSlots = valueSlots;
    for (int i = 0; i < slots; ++i) {
        auto* values = static_cast<const char**>(PrismMalloc(unsigned(valueBytes), kLabel));
        if (!values) {
            Prism::PrintMessage(0, "Prism: no memory for the values of \"%s\"\n", text);
            Free();
            return;
        }
        for (int v = 0; v < valueSlots; ++v)
            values[v] = nullptr;
        mpProperties[i].values = values;
    }

    // Tokens, each ended by the delimiter that decides what it is.
    char* token = PropertyParser::SkipDelims(mpBuffer);
    bool open = false;
    int values = 0;
    for (;;) {
        char* end = nullptr;
        const char delimiter = PropertyParser::FindTokenEnd(token, end);
        Property& current = mpProperties[mCount < slots ? mCount : slots - 1];
        if (delimiter == '=') {
            // In "a=1,2;b=3" the '=' opens "a", ',' stores "1", and ';' stores "2" and closes with
            // count 2. A second '=' while a property is open matches nothing here, and its token
            // is lost.
            if (!open && mCount < slots) {
                current.name = token;
                values = 0;
                open = true;
            }
        } else if (delimiter == ',') {
            // Without an open property the token is dropped, so "a,b=1" yields only "b" with the
            // value "1".
            if (open && values < valueSlots) current.values[values++] = token;
        } else if (open) { // ';' or the end closes the property with its last value
            if (values < valueSlots) current.values[values++] = token;
            current.count = values;
            open = false;
            ++mCount;
        }
        // Must come before the step to end + 1, which would leave the text once the terminator is
        // reached.
        if (delimiter == 0) break;
        token = end + 1;
    }
    mOk = true;
}

PropertyList::~PropertyList() {
    Free();
}

void PropertyList::Free() {
    if (mpProperties) {
        const unsigned valueBytes = unsigned(mValueSlots) * unsigned(sizeof(const char*));
        for (int i = 0; i < mSlots; ++i)
            if (mpProperties[i].values) PrismFree(mpProperties[i].values, valueBytes);
        PrismFree(mpProperties, unsigned(mSlots) * unsigned(sizeof(Property)));
    }
    if (mpBuffer) PrismFree(mpBuffer, mBufferSize);
    // After a failed parse the destructor calls Free again; the null pointers keep it from
    // releasing anything twice.
    mpProperties = nullptr;
    mpBuffer = nullptr;
    mSlots = mCount = 0;
    mOk = false;
}

} // namespace PrismInternal
