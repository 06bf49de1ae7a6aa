#pragma once
// A user message table: one localized list of texts, the game's prompts (pickups, script prompts,
// hints, weapon names, save and loading texts) or one level's subtitles, addressed by index and,
// when the table has an alias file, by the string CRC (`GetStringCRC`) of an alias name.
//
// Who calls: the pop-up handler loads its prompt and subtitle tables when it is made (the script
// system's start-up and every script reset); every user of prompt texts then reads them through
// `g_pPopUpMessageHandler->m_userMessageTable`. Main thread, and the background job thread while
// the scripting start-up runs there; a loaded table is read-only.
//
// Files. Three files per table, found by name among the loaded system files
// (`TLT_LoadFileFromSystemBigFile`); they belong to the loader, and the texts are used in place:
//   ".off"  little-endian: u16 count, then count u16 lengths, each length counting its terminator;
//   ".str"  the texts one after another, each NUL-terminated UTF-8; entry i starts at the sum of the
//           lengths of entries 0..i-1;
//   ".als"  (optional) plain text of alias names, one per entry in entry order, separated by
//           blanks, tabs, line feeds or carriage returns.
// Only the entry array and the key array are allocated, once per load.
//
// Trust. The files come from disc. A load checks the whole table before it keeps any of it: the
// lengths must lie inside the offsets file, the texts inside the strings file, and every entry must
// end with its terminator (so a length of 0 is refused too). A table that fails is refused whole:
// it stays empty and one debug line names the file. Alias names longer than 127 bytes are hashed
// over their first 127 bytes; the rest of such a word is skipped. With fewer names than entries the
// remaining entries keep the key 0; names beyond the count are ignored.

#include "platform/types.h"

#include <vector>

// --- on-disk format -----------------------------------------------------------------------------
constexpr u32 UMT_COUNT_SIZE = 2;   // u16 count, little-endian
constexpr u32 UMT_LENGTH_SIZE = 2;  // u16 length per entry, little-endian
constexpr u32 UMT_MAX_ALIAS = 127;  // bytes of an alias name that are hashed

class CUserMessageTable {
public:
    CUserMessageTable() = default;
    ~CUserMessageTable() { Unload(); }
    CUserMessageTable(const CUserMessageTable&) = delete;
    CUserMessageTable& operator=(const CUserMessageTable&) = delete;

    // Loads the table from the system files named (the alias file may be null, empty or missing).
    // Nothing when the table is loaded already; empty when the strings or offsets file is missing
    // or the table is refused.
    void Load(const char* strings, const char* offsets, const char* aliases);
    // The same over files the caller holds (tests, tools): `aliases` may be null. The files must
    // outlive the table or its next `Unload`.
    void LoadFiles(const char* strings, u32 stringsSize, const char* offsets, u32 offsetsSize, const char* aliases,
                   u32 aliasesSize, const char* label);
    // Forgets the files and frees the entry and key arrays.
    void Unload();
    bool Loaded() const { return m_strings != nullptr; }

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    // The text of entry `index`; null outside 0..count-1.
    const char* GetString(int index) const;
    // The stored length (terminator included); 0 outside 0..count-1.
    int GetStringLength(int index) const;
    // The first index whose key is `crc`; -1 when the table has no keys or none matches.
    int GetIndexFromCRC(unsigned crc) const;
    const char* GetStringFromCRC(unsigned crc) const { return GetString(GetIndexFromCRC(crc)); }

private:
    struct Entry {
        const char* text;
        u16 length;
    };
    // Checks the two files and fills the entry array; false (nothing kept) when they are refused.
    bool CreateUMStructFromFile(const char* label);
    void ReadKeys(const char* aliases, u32 size);

    std::vector<Entry> m_entries;
    std::vector<u32> m_keys; // one per entry, or none
    const char* m_strings = nullptr;
    u32 m_stringsSize = 0;
    const char* m_offsets = nullptr;
    u32 m_offsetsSize = 0;
};

// Prompts with a second wording: 471 becomes 472 and 469 becomes 470; any other prompt leaves `out`
// as it was.
void ReplacePromptIfNecessary(int index, int& out);
