// Reading a `.loc` text into the string table, and the escaped 8-bit form of wide text.
#include "source/FEEngine/felocalizer.h"

#include "source/FEEngine/fealloc.h"
#include "source/FEEngine/fetext.h"
#include "source/system/debugmsg.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kMaxEscapedUnit = 7; // "\65535\"

bool is_break(char c) {
    return c == '\r' || c == '\n';
}

// Lines left in data from pos: runs of bytes between line breaks.
unsigned long count_lines(const char* data, unsigned long pos, unsigned long size) {
    unsigned long lines = 0;
    bool inLine = false;
    for (; pos < size; ++pos) {
        const bool text = !is_break(data[pos]);
        if (text && !inLine) ++lines;
        inLine = text;
    }
    return lines;
}

// The text of a tag line: one separator after the tag, or nothing when the line ends first.
const s16* after_tag(const s16* line, size_t tagLength) {
    const unsigned long length = GetStringLength(line);
    return line + std::min<unsigned long>(length, tagLength + 1);
}

} // namespace

// A buffer owned by the front end's allocator; nullptr when memory runs out. Outside the anonymous
// namespace, since the scratch class the header declares holds one.
namespace felocalizer_read {

template <class T> class FEBuffer {
public:
    ~FEBuffer() { Pvx_free(m_data); }
    // At least n elements (the contents are not kept).
    T* reserve(size_t n) {
        if (n <= m_size) return m_data;
        Pvx_free(m_data);
        m_data = static_cast<T*>(FEAllocOrNull(PVX_SOURCE_ID, n * sizeof(T)));
        m_size = m_data ? n : 0;
        return m_data;
    }

private:
    T* m_data = nullptr;
    size_t m_size = 0;
};

} // namespace felocalizer_read

// The 8-bit working buffer of one read: a line in escaped form.
class FELocScratch {
public:
    // The escaped form of a wide line; null when memory runs out.
    const char* escaped(const s16* line) {
        const size_t size = GetStringLength(line) * kMaxEscapedUnit + 1;
        char* out = m_text.reserve(size);
        return out ? FELocalizer::WideToEscapeString(out, size, line) : nullptr;
    }
    // The 7-bit form of a wide line; null when it has other units or memory runs out.
    const char* narrow(const s16* line) {
        const size_t size = GetStringLength(line) + 1;
        char* out = m_text.reserve(size);
        return out && WideToCharString(out, size, line) ? out : nullptr;
    }

private:
    felocalizer_read::FEBuffer<char> m_text;
};

bool FELocalizer::ReadString(s16* line, const char* data, unsigned long& pos, unsigned long size) {
    unsigned long n = 0;
    bool inEscape = false;
    u16 value = 0;
    while (pos < size && !is_break(data[pos])) {
        const char c = data[pos++];
        if (inEscape) {
            if (c == '\\') {
                line[n++] = static_cast<s16>(value);
                inEscape = false;
            } else if (c >= '0' && c <= '9') {
                value = static_cast<u16>(value * 10 + (c - '0'));
            }
        } else if (c == '\\') {
            if (pos < size && data[pos] == '\\') {
                ++pos;
                line[n++] = '\\';
            } else {
                inEscape = true;
                value = 0;
            }
        } else {
            line[n++] = static_cast<s16>(static_cast<signed char>(c));
        }
    }
    line[n] = 0;
    while (pos < size && is_break(data[pos]))
        ++pos;
    return pos < size;
}

bool FELocalizer::ReadNextString(s16* line, const char* data, unsigned long& pos, unsigned long size) {
    bool more;
    do {
        more = ReadString(line, data, pos, size);
        for (const s16* u = line; *u; ++u)
            if (*u >= 32) return more;
    } while (more);
    return more;
}

char* FELocalizer::WideToEscapeString(char* out, size_t outSize, const s16* text) {
    FETextOut writer(out, outSize);
    for (const s16* u = text; u && *u; ++u) {
        const u16 unit = static_cast<u16>(*u);
        if (unit >= 31 && unit <= 127) {
            if (!writer.put(static_cast<char>(unit))) break;
            continue;
        }
        char escape[16];
        GenerateEscapeSequence(escape, "", unit);
        if (!writer.put(escape)) break;
    }
    writer.finish();
    return out;
}

bool FELocalizer::ReadLine(const s16* line, long& label, FELocScratch& scratch) {
    if (CompareUpperSubst(line, "[LABEL]") == 0) {
        const char* name = scratch.escaped(after_tag(line, 7));
        if (!name) return false;
        label = GetLabelIndex(name);
        if (label < 0) label = AddLabel(name);
        return label >= 0;
    }
    struct Note {
        const char* tag;
        void (FELocalString::*set)(const char*);
    };
    static constexpr Note kNotes[] = {{"[PLATFORM]", &FELocalString::SetPlatform},
                                      {"[COMMENT]", &FELocalString::SetComment},
                                      {"[FLAGS]", &FELocalString::SetFlags},
                                      {"[MAX_SIZE]", &FELocalString::SetSize}};
    for (const Note& note : kNotes) {
        if (CompareUpperSubst(line, note.tag) != 0) continue;
        if (label < 0) return true; // no label yet
        const char* text = scratch.escaped(after_tag(line, std::strlen(note.tag)));
        if (!text) return false;
        (labels[label].*note.set)(text);
        return true;
    }
    if (label < 0 || line[0] == 0) return true;
    FEMinNode* node = languages.GetHead();
    for (u32 language = 0; language < numLanguages && node; ++language, node = node->next) {
        const char* name = static_cast<FENode*>(node)->name;
        if (!name || CompareUpperSubst(line + 1, name) != 0) continue;
        // "[" name "]" and one separator.
        if (FEWideString* string = labels[label].GetString(language))
            *string = after_tag(line, std::strlen(name) + 2);
        return true;
    }
    return true; // a line of no known form
}

bool FELocalizer::ReadLocaleData(const void* data, unsigned long size) {
    const char* text = static_cast<const char*>(data);
    if (!text) size = 0;
    // One line buffer for the whole text: a line never has more units than the text has bytes.
    felocalizer_read::FEBuffer<s16> lineBuffer;
    s16* line = lineBuffer.reserve(static_cast<size_t>(size) + 1);
    if (!line) {
        DebugMsg("FELocalizer::ReadLocaleData: no memory for a text of %lu bytes\n", size);
        return false;
    }
    unsigned long pos = 0;
    bool more = ReadNextString(line, text, pos, size);
    if (CompareUpper(line, "[HEADER]") != 0) {
        DebugMsg("FELocalizer::ReadLocaleData: the text does not start with [HEADER]\n");
        return false;
    }

    bool found = false;
    while (more && !found) {
        more = ReadNextString(line, text, pos, size);
        found = more && CompareUpperSubst(line, "Languages") == 0;
    }
    if (!found) {
        DebugMsg("FELocalizer::ReadLocaleData: no Languages line\n");
        return false;
    }
    unsigned long count = 0;
    const s16* u = line + 9;
    while (*u && !(*u >= '0' && *u <= '9'))
        ++u;
    for (; *u >= '0' && *u <= '9' && count <= size; ++u)
        count = count * 10 + static_cast<unsigned long>(*u - '0');
    const unsigned long lines = count_lines(text, pos, size);
    if (count > lines) {
        // The read goes on with what is there; the cap keeps the table within the text's size.
        DebugMsg("FELocalizer::ReadLocaleData: %lu languages but %lu lines follow: reading %lu\n", count, lines,
                 lines);
        count = lines;
    }

    SetNumLanguages(count);
    FELocScratch scratch;
    FEMinNode* node = languages.GetHead(); // the language list in index order
    for (unsigned long language = 0; language < count && more && node; ++language, node = node->next) {
        more = ReadNextString(line, text, pos, size);
        if (!more) break; // the final line of the text is no language name
        const char* name = scratch.narrow(line);
        if (name)
            static_cast<FENode*>(node)->SetName(name);
        else
            DebugMsg("FELocalizer::ReadLocaleData: language %lu has no 7-bit name\n", language);
    }

    long label = -1;
    while (more) {
        more = ReadNextString(line, text, pos, size);
        if (!ReadLine(line, label, scratch)) {
            DebugMsg("FELocalizer::ReadLocaleData: no memory for the table\n");
            ReleaseAll();
            return false;
        }
    }
    return true;
}
