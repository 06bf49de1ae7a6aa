// The user message table: loading and checking its files, reading the alias keys, the lookups.
#include "source/UserInterface/usermessagetable.h"

#include "platform/bytes.h"
#include "source/system/crc.h"
#include "source/system/debugmsg.h"
#include "source/system/tlt.h"

#include <cstring>

namespace user_message_table {
namespace {

// NUL is not a separator here; ReadKeys tests for it on its own.
bool IsAliasSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

const char* Named(const char* label) {
    return label && label[0] ? label : "(unnamed)";
}

} // namespace
} // namespace user_message_table

void CUserMessageTable::Load(const char* strings, const char* offsets, const char* aliases) {
    if (Loaded()) return;
    int stringsSize = 0, offsetsSize = 0, aliasesSize = 0;
    const char* str = static_cast<const char*>(TLT_LoadFileFromSystemBigFile(strings, &stringsSize));
    const char* off = static_cast<const char*>(TLT_LoadFileFromSystemBigFile(offsets, &offsetsSize));
    // Both files are required. Nothing has been stored at this point, so the table simply stays
    // empty.
    if (!str || !off) {
        Unload();
        return;
    }
    // A missing alias file leaves this null, which costs the table only its keys; lookups by index
    // still work.
    const char* als =
        aliases && aliases[0] ? static_cast<const char*>(TLT_LoadFileFromSystemBigFile(aliases, &aliasesSize)) : nullptr;
    LoadFiles(str, static_cast<u32>(stringsSize), off, static_cast<u32>(offsetsSize), als,
              als ? static_cast<u32>(aliasesSize) : 0, strings);
}

void CUserMessageTable::LoadFiles(const char* strings, u32 stringsSize, const char* offsets, u32 offsetsSize,
                                  const char* aliases, u32 aliasesSize, const char* label) {
    if (Loaded()) return;
    if (!strings || !offsets) return;
    // Stored before the check because CreateUMStructFromFile reads these members. A refusal clears
    // them again through Unload, so Loaded() goes back to false and another load can be tried.
    m_strings = strings;
    m_stringsSize = stringsSize;
    m_offsets = offsets;
    m_offsetsSize = offsetsSize;
    if (!CreateUMStructFromFile(label)) {
        Unload();
        return;
    }
    if (aliases && !m_entries.empty()) ReadKeys(aliases, aliasesSize);
}

bool CUserMessageTable::CreateUMStructFromFile(const char* label) {
    using user_message_table::Named;
    const ByteView offsets(reinterpret_cast<const u8*>(m_offsets), m_offsetsSize);
    const u32 count = offsets.le_u16(0);
    if (!offsets.ok()) {
        DebugMsg("CUserMessageTable: %s: the offsets file has no count; the table is empty\n", Named(label));
        return false;
    }
    // Keeps every length read below inside the file: a count of 3 needs 2 + 3 * 2 = 8 bytes. The
    // count is at most 65535, so the sum cannot overflow, and spare bytes at the end are accepted.
    if (UMT_COUNT_SIZE + count * UMT_LENGTH_SIZE > m_offsetsSize) {
        DebugMsg("CUserMessageTable: %s: %u lengths do not fit the %u-byte offsets file; the table is empty\n",
                 Named(label), count, m_offsetsSize);
        return false;
    }
    // Built in a local array, so a refusal halfway through leaves m_entries untouched.
    std::vector<Entry> entries(count);
    u32 at = 0;
    for (u32 i = 0; i < count; ++i) {
        const u16 length = offsets.le_u16(UMT_COUNT_SIZE + i * UMT_LENGTH_SIZE);
        // The running offset never passes the file size, so the subtraction cannot wrap. With a
        // 10-byte file and an offset of 7, a length of 3 fits and 4 is refused.
        if (length == 0 || length > m_stringsSize - at) {
            DebugMsg("CUserMessageTable: %s: entry %u (length %u at %u) runs past the %u-byte strings file; the "
                     "table is empty\n",
                     Named(label), i, length, at, m_stringsSize);
            return false;
        }
        if (m_strings[at + length - 1] != 0) {
            DebugMsg("CUserMessageTable: %s: entry %u at %u has no terminator; the table is empty\n", Named(label), i,
                     at);
            return false;
        }
        entries[i] = Entry{m_strings + at, length};
        at += length;
    }
    m_entries = std::move(entries);
    return true;
}

void CUserMessageTable::ReadKeys(const char* aliases, u32 size) {
    using user_message_table::IsAliasSeparator;
    m_keys.assign(m_entries.size(), 0u);
    size_t made = 0;
    u32 at = 0;
    while (made < m_keys.size()) {
        while (at < size && IsAliasSeparator(aliases[at])) ++at;
        // Zeroed for each name and one byte longer than the limit, so the hashed word is
        // terminated even at 127 bytes.
        char word[UMT_MAX_ALIAS + 1] = {};
        u32 length = 0;
        // The scan goes on past the limit without storing; stopping there would take the tail as
        // the next name and shift the later keys by one entry.
        for (; at < size && aliases[at] != 0 && !IsAliasSeparator(aliases[at]); ++at)
            if (length < UMT_MAX_ALIAS) word[length++] = aliases[at];
        // No word means the end of the file or a NUL byte, and names after a NUL are not read.
        if (length == 0) break;
        m_keys[made++] = GetStringCRC(word);
    }
}

void CUserMessageTable::Unload() {
    m_entries.clear();
    // clear() alone keeps the capacity; this asks for the memory back.
    m_entries.shrink_to_fit();
    m_keys.clear();
    m_keys.shrink_to_fit();
    m_strings = nullptr;
    m_stringsSize = 0;
    m_offsets = nullptr;
    m_offsetsSize = 0;
}

const char* CUserMessageTable::GetString(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_entries.size()) return nullptr;
    return m_entries[static_cast<size_t>(index)].text;
}

int CUserMessageTable::GetStringLength(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_entries.size()) return 0;
    return m_entries[static_cast<size_t>(index)].length;
}

int CUserMessageTable::GetIndexFromCRC(unsigned crc) const {
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i] == crc) return static_cast<int>(i);
    // GetStringFromCRC hands this to GetString, whose range check turns it into null.
    return -1;
}

void ReplacePromptIfNecessary(int index, int& out) {
    if (index == 471)
        out = 472;
    else if (index == 469)
        out = 470;
}
