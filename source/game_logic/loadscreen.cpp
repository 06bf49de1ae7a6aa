// Loading-screen picture names and the regional build type.
#include "source/game_logic/loadscreen.h"

#include "source/game_logic/configfile.h"
#include "source/system/pvx_alloc.h"

#include <cstdio>
#include <cstring>

// Maps how a level ended to a picture type, and that type to a lower-case path on the disc. The
// path depends on g_SkuType, which the first call that builds a name fills from the configuration
// text and later calls reuse. The parser cuts that text into bracketed sections in place, picks
// one section, then one value, and compares it with a fixed table. Its searches take an explicit
// end pointer because the text is a sized buffer rather than a terminated string.
int g_SkuType = -1;

namespace {

constexpr int kMaxSections = 63;
constexpr int kMaxValueChars = 40;
constexpr int kLanguageSpanish = 2;
constexpr int kLanguageItalian = 3;

// The position in this table is the SKU number, so the order must not change: "us" is 0, and
// "multi" is 1, the value the name builder tests for.
const char* const kSkuValues[] = {"us", "multi", "fre", "ger", "spa", "kr", "tw", "jp"};

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// `a` is a slice with a length, `b` a terminated string. Comparing lengths first means a prefix
// never matches: "us" differs from "usa".
bool EqualIgnoringCase(const char* a, int aLength, const char* b) {
    int bLength = static_cast<int>(std::strlen(b));
    if (aLength != bLength) return false;
    for (int i = 0; i < aLength; ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// First occurrence of `needle` in [from, end), or null.
const char* Find(const char* from, const char* end, const char* needle) {
    size_t n = std::strlen(needle);
    // Testing p + n against `end` keeps memcmp inside the range; a needle longer than the
    // remaining text yields null.
    for (const char* p = from; p + n <= end; ++p)
        if (std::memcmp(p, needle, n) == 0) return p;
    return nullptr;
}

const char* FindChar(const char* from, const char* end, char c) {
    for (const char* p = from; p < end; ++p)
        if (*p == c) return p;
    return nullptr;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

int GetLoadscreenId(int beaten, bool exitLevel, int perLevel, int inShell) {
    // The tests run by priority: the shell flag outranks the rest, and a beaten level counts as a
    // victory even if the exit flag is also set.
    if (inShell) return LOADSCREEN_START;
    if (beaten) return perLevel ? LOADSCREEN_LEVEL_VICTORY : LOADSCREEN_VICTORY;
    return exitLevel ? LOADSCREEN_RETURN : LOADSCREEN_DEFEAT;
}

int GetSkuType(unsigned char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[size - 1] = '\n';
    char* text = reinterpret_cast<char*>(buffer);
    char* end = text + size;

    struct Section {
        const char* name;
        int nameLength;
        const char* body;
        const char* bodyEnd;
    } sections[kMaxSections];
    int count = 0;
    char* p = const_cast<char*>(FindChar(text, end, '['));
    while (p) {
        char* close = const_cast<char*>(FindChar(p + 1, end, ']'));
        // One unclosed bracket abandons the whole text with 0, even if the wanted section was
        // already found.
        if (!close) return 0;
        // Tested before the array is written, so 63 sections fit and a 64th gives up.
        if (count == kMaxSections) return 0;
        *close = '\0';
        // The search resumes after the closing bracket, so a '[' inside a name does not open
        // another section.
        char* next = const_cast<char*>(FindChar(close + 1, end, '['));
        sections[count++] = {p + 1, static_cast<int>(close - (p + 1)), close + 1, next ? next : end};
        p = next;
    }

    const Section* game = nullptr;
    // With duplicate section names the first one wins.
    for (int i = 0; i < count && !game; ++i)
        if (EqualIgnoringCase(sections[i].name, sections[i].nameLength, "game")) game = &sections[i];
    if (!game) return 0;

    // The key is searched from the section's start to the end of the text, not only the section.
    const char* key = Find(game->body, end, "sku");
    if (!key) return 0;
    const char* lineEnd = Find(key, end, "\r\n");
    if (!lineEnd) lineEnd = end;
    const char* equals = FindChar(key, end, '=');
    if (!equals) return 0;
    // If the '=' lies beyond the key's own line, the value stays at the key text, which matches no
    // table entry and so gives 0.
    const char* value = key;
    if (equals < lineEnd) {
        value = equals + 1;
        // Line breaks count as space here, so a value may start on a later line. For "sku = FRE"
        // followed by a line end, the value is "FRE", length 3, and the result is 2.
        while (value < end && IsSpace(*value))
            ++value;
    }
    const char* valueEnd = Find(value, end, "\r\n");
    if (!valueEnd) valueEnd = end;
    int length = static_cast<int>(valueEnd - value);
    // The cap is longer than every table entry, so a value cut to 40 characters still cannot
    // match.
    if (length > kMaxValueChars) length = kMaxValueChars;
    for (int sku = 0; sku < static_cast<int>(sizeof kSkuValues / sizeof kSkuValues[0]); ++sku)
        if (EqualIgnoringCase(value, length, kSkuValues[sku])) return sku;
    return 0;
}

void GetLoadImageFileName(char* out, int type, int mission, int level, int language) {
    if (!out) return;
    if (g_SkuType == -1) {
        int size = 0;
        unsigned char* config = LoadGameConfigFile(size);
        // A failed load stores 0 too, which ends the -1 state, so later names do not try the disc
        // again.
        g_SkuType = config ? GetSkuType(config, size) : 0;
        if (config) Pvx_free(config);
    }

    char file[40]; // the longest: "VICT%d_%d.BMP" with two 11-character numbers
    switch (type) {
    case LOADSCREEN_START:
        // GameMain asks for its start picture with language -1, so SKU 1 gets UNDEF.BMP there.
        std::snprintf(file, sizeof file, "%s",
                      (g_SkuType == 1 && language == -1) ? "UNDEF.BMP" : "START.BMP");
        break;
    case LOADSCREEN_DEFEAT:
        std::snprintf(file, sizeof file, "DEFEAT.BMP");
        break;
    case LOADSCREEN_VICTORY:
        std::snprintf(file, sizeof file, "VICTORY.BMP");
        break;
    case LOADSCREEN_RETURN:
        std::snprintf(file, sizeof file, "RETURN.BMP");
        break;
    case LOADSCREEN_LEVEL_VICTORY:
        // Mission 2, level 3 gives "VICT2_3.BMP", which ends up as "data/loading/vict2_3.gsh".
        std::snprintf(file, sizeof file, "VICT%d_%d.BMP", mission, level);
        break;
    default:
        std::snprintf(file, sizeof file, "START.BMP");
        break;
    }
    const char* directory = "DATA\\LOADING\\";
    if (g_SkuType == 1 && language == kLanguageItalian) directory = "DATAITA\\LOADING\\";
    if (g_SkuType == 1 && language == kLanguageSpanish) directory = "DATASPA\\LOADING\\";

    // The longest directory has 16 characters and the longest file name 31, so with the terminator
    // 48 of the 80 bytes are used.
    std::snprintf(out, LOAD_IMAGE_NAME_SIZE, "%s%s", directory, file);
    for (char* p = out; *p; ++p)
        *p = (*p == '\\') ? '/' : Lower(*p);
    // This relies on the loop above having lowered the case. Both extensions have four characters,
    // so the string keeps its length; the fifth byte copied is the terminator.
    if (char* bmp = std::strstr(out, ".bmp")) std::memcpy(bmp, ".gsh", 5);
}

void BuildLoadingScreenFileName(char* out, int beaten, bool exitLevel, int perLevel, int inShell, int mission,
                                int level, int language) {
    GetLoadImageFileName(out, GetLoadscreenId(beaten, exitLevel, perLevel, inShell), mission, level,
                         language);
}
