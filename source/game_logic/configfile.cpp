// The configuration file: loading, splitting into sections, and the typed key queries.
#include "source/game_logic/configfile.h"

#include "platform/os/os.h"
#include "source/game_logic/configfile_load.h"
#include "source/system/debugmsg.h"
#include "source/system/pvx_alloc.h"

#include <climits>
#include <cstring>

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNameIgnoringCase(const char* a, const char* b) {
    while (*a && *b) {
        if (Lower(*a) != Lower(*b)) return false;
        ++a;
        ++b;
    }
    return *a == *b;
}

// The end of the line that holds `p`: its first '\r' or '\n', or the terminating NUL.
const char* LineEnd(const char* p) {
    while (*p && *p != '\n' && *p != '\r')
        ++p;
    return p;
}

// The first line of the NUL-terminated `text` whose first word, after spaces or tabs, is `key` as a
// whole name (followed by '=', a space or a tab); the returned pointer is the key's first character.
// Occurrences come in order, so the first that qualifies is on the first such line.
const char* FindKeyLine(const char* text, const char* key) {
    const size_t length = std::strlen(key);
    if (length == 0) return nullptr;
    for (const char* p = std::strstr(text, key); p; p = std::strstr(p + 1, key)) {
        const char after = p[length];
        if (after != '=' && after != ' ' && after != '\t') continue;
        const char* q = p;
        while (q > text && (q[-1] == ' ' || q[-1] == '\t'))
            --q;
        if (q == text || q[-1] == '\n' || q[-1] == '\r') return p;
    }
    return nullptr;
}

} // namespace

CConfigFile::CConfigFile(const char* path)
    : m_sections{}, m_sectionCount(0), m_current(-1), m_buffer(nullptr), m_size(0) {
    int size = 0;
    void* data = ConfigFile_LoadWhole(path, &size);
    if (!data) return;
    if (size > 0 && size < INT_MAX) {
        m_size = static_cast<u32>(size);
        m_buffer = static_cast<char*>(Pvx_alloc("CConfigFile", size + 1, PVX_FLAG_CLASSALIGN));
        if (m_buffer) {
            std::memcpy(m_buffer, data, m_size);
            m_buffer[m_size] = '\0';
            Split(path);
        } else {
            m_size = 0;
        }
    }
    ConfigFile_Close(data);
}

CConfigFile::CConfigFile(const void* text, u32 size, const char* name)
    : m_sections{}, m_sectionCount(0), m_current(-1), m_buffer(nullptr), m_size(0) {
    if (!text || size == 0 || size >= static_cast<u32>(INT_MAX)) return;
    m_buffer = static_cast<char*>(Pvx_alloc("CConfigFile", static_cast<int>(size) + 1, PVX_FLAG_CLASSALIGN));
    if (!m_buffer) return;
    m_size = size;
    std::memcpy(m_buffer, text, size);
    m_buffer[size] = '\0';
    Split(name ? name : "");
}

CConfigFile::~CConfigFile() {
    if (m_buffer) Pvx_free(m_buffer);
}

// Splits the text in place: each section's ']' and the '[' that ends its text become NUL.
void CConfigFile::Split(const char* name) {
    char* end = m_buffer + m_size;
    char* open = std::strchr(m_buffer, '[');
    while (open) {
        char* sectionName = open + 1;
        char* close = std::strchr(sectionName, ']');
        if (!close) {
            DebugMsg("CConfigFile::CConfigFile() -- Section name %s doesn't terminate ( ] )", sectionName);
            break;
        }
        if (m_sectionCount == MAX_SECTIONS) {
            DebugMsg("CConfigFile(%s) has more than %d sections\n", name, MAX_SECTIONS);
            break;
        }
        *close = '\0';
        char* text = close + 1;
        char* next = std::strchr(text, '[');
        if (next) *next = '\0';
        m_sections[m_sectionCount++] = {sectionName, text, next ? next : end};
        open = next;
    }
}

bool CConfigFile::SetSection(const char* name) {
    m_current = -1;
    if (!name) return false;
    for (int i = 0; i < m_sectionCount; ++i) {
        if (SameNameIgnoringCase(m_sections[i].name, name)) {
            m_current = i;
            return true;
        }
    }
    return false;
}

const char* CConfigFile::GetSectionName(int index) const {
    return (index >= 0 && index < m_sectionCount) ? m_sections[index].name : nullptr;
}

const char* CConfigFile::GetVar(const char* key) const {
    if (m_current < 0 || !key) return nullptr;
    const Section& section = m_sections[m_current];
    // The section's text is NUL-terminated at its end, so these searches stay inside it.
    const char* match = FindKeyLine(section.start, key);
    if (!match) return nullptr;
    const char* lineEnd = LineEnd(match);
    const char* equals = std::strchr(match, '=');
    if (!equals || equals >= lineEnd) return nullptr;
    const char* value = equals + 1;
    while (IsSpace(*value))
        ++value;
    return value;
}

bool CConfigFile::AsInt(const char* key, int& value) const {
    const char* text = GetVar(key);
    if (!text) return false;
    // atoi's rules, but a number out of range saturates instead of being undefined.
    while (IsSpace(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long long n = 0;
    while (*text >= '0' && *text <= '9') {
        if (n <= static_cast<long long>(INT_MAX) + 1) n = n * 10 + (*text - '0');
        ++text;
    }
    if (negative) n = -n;
    if (n > INT_MAX) n = INT_MAX;
    if (n < INT_MIN) n = INT_MIN;
    value = static_cast<int>(n);
    return true;
}

bool CConfigFile::AsBool(const char* key, bool& value) const {
    const char* text = GetVar(key);
    if (!text) return false;
    static const char kTrue[] = "true";
    bool isTrue = true;
    for (int i = 0; i < 4; ++i) {
        if (Lower(text[i]) != kTrue[i]) { // stops at the terminator too
            isTrue = false;
            break;
        }
    }
    value = isTrue;
    return true;
}

bool CConfigFile::AsString(const char* key, char* buffer, int size) const {
    if (!buffer || size <= 0) return false;
    const char* text = GetVar(key);
    if (!text) return false;
    const char* lineEnd = LineEnd(text);
    size_t length = static_cast<size_t>(lineEnd - text);
    if (length > static_cast<size_t>(size - 1)) length = static_cast<size_t>(size - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return true;
}
