#pragma once
// The multi-language string table of the menus, read from a `.loc` text.
//
// A `.loc` text is 8-bit lines (CR and LF both end a line; blank lines and lines of control
// characters only are skipped):
//   [HEADER]
//   Languages 2                  any separator; the digits give the count
//   English                      one name per language, in index order
//   French
//   [LABEL] TITLE                starts (or, given again, returns to) a label
//   [PLATFORM] ...  [COMMENT] ...  [FLAGS] ...   kept with the label; [MAX_SIZE] is ignored
//   [English] Start              the label's text in that language
//   [French] Jouer
// A tag is followed by one separator character, then the text. In texts "\\" is one backslash and
// "\233\" the code unit 233 (decimal digits, accumulated in 16 bits; other characters inside the
// escape are ignored; an escape still open at the end of the line yields nothing); other bytes
// are one unit each, bytes from 0x80 sign-extended.
//
// The table keeps labels in order of first appearance and finds them by `FEHashUpper` of the name
// only: labels whose hashes collide resolve to the first. A label's texts start empty; a text
// line names its language by the start of the line after the bracket.
//
// Each of the count's lines after the count line is a language name (one read as the final line
// of the text is not kept), whatever it holds; labels follow them.
//
// Untrusted input: the text is disc data. Nothing is read outside it; lines go into one buffer
// sized from the text; a language count larger than the lines that follow is cut to those lines
// (a debug message) and the read goes on; tables the allocator cannot hold refuse the text (false,
// table empty, a debug message). Tag lines before the first label are ignored. Main thread.

#include "source/FEEngine/felist.h"
#include "source/FEEngine/fewidestring.h"

#include <cstddef>

class FELocScratch;

// One label: its name and notes, and one text per language.
class FELocalString {
public:
    FELocalString() = default;
    ~FELocalString();
    FELocalString(FELocalString&& other) noexcept;
    FELocalString& operator=(FELocalString&& other) noexcept;
    FELocalString(const FELocalString&) = delete;
    FELocalString& operator=(const FELocalString&) = delete;

    void SetLabelName(const char* name); // a copy, and its hash
    void SetPlatform(const char* text);
    void SetComment(const char* text);
    void SetFlags(const char* text);
    void SetSize(const char*) {} // "[MAX_SIZE]" is not kept

    // The text of a language, or null beyond the label's languages.
    FEWideString* GetString(unsigned long language) const {
        return language < numStrings ? &strings[language] : nullptr;
    }

    char* labelName = nullptr; // null unless the localizer keeps label names
    char* platform = nullptr;
    char* comment = nullptr;
    char* flags = nullptr;
    char* size = nullptr; // always null
    u32 labelHash = 0xFFFFFFFF;
    FEWideString* strings = nullptr; // one per language
    u32 numStrings = 0;

private:
    friend class FELocalizer;
    // numLanguages empty strings; false when memory runs out.
    bool AllocLanguages(u32 numLanguages);
};

class FELocalizer {
public:
    FELocalizer();
    ~FELocalizer();
    FELocalizer(const FELocalizer&) = delete;
    FELocalizer& operator=(const FELocalizer&) = delete;

    // Frees every label; language count, label count and capacity 0; label names kept again.
    void ReleaseAll();
    void SetNumLanguages(unsigned long n); // and appends n unnamed language nodes
    void SetLanguageName(const char* name, unsigned long index);
    // Resizes the label array to n entries, keeping the first min(count, n); 0 frees it. False
    // when memory runs out (the table is then unchanged).
    bool AllocStrings(unsigned long n);

    // Position of the first label with that hash, or -1.
    long GetLabelIndex(const char* label) const;
    long GetLabelIndex(u32 hash) const;
    // The label's text in that language; null for an unknown label or a language it lacks.
    FEWideString* GetString(const char* label, unsigned long language) const;
    FEWideString* GetString(u32 hash, unsigned long language) const;
    // Assigns an existing label's text; false for an unknown label or language.
    bool SetString(u32 hash, unsigned long language, const FEWideString& text);
    // Assigns, appending the label first when it is new (the array grows by 64). False when the
    // language is unknown (a new label is still appended) or memory runs out.
    bool SetString(const char* label, unsigned long language, const FEWideString& text);

    // Reads a `.loc` text into an empty table. True once "[HEADER]" and a "Languages" line were
    // found, whatever followed; false, with the table empty, otherwise or when refused.
    bool ReadLocaleData(const void* data, unsigned long size);

    // One line of text from pos into line (which holds size - pos + 1 units), escapes resolved;
    // pos moves past the line and the line breaks behind it. True when bytes remain.
    static bool ReadString(s16* line, const char* data, unsigned long& pos, unsigned long size);
    // Lines until one with a unit from 32 to 32767; the last ReadString result (false with the
    // final line of the text).
    static bool ReadNextString(s16* line, const char* data, unsigned long& pos, unsigned long size);
    // Units 31 to 127 as themselves, every other unit as backslash, its value (0-65535) and
    // backslash; cut at outSize. A unit takes at most 7 bytes.
    static char* WideToEscapeString(char* out, size_t outSize, const s16* text);

    unsigned long GetNumLanguages() const { return numLanguages; }
    long GetNumLabels() const { return labelCount; }
    const FELocalString* GetLabel(long index) const {
        return index >= 0 && index < labelCount ? &labels[index] : nullptr;
    }
    const char* GetLanguageName(unsigned long index) const;

private:
    // Index of a new label, or -1 when memory runs out.
    long AddLabel(const char* name);
    bool GrowLabels(unsigned long capacity);
    // One line of a `.loc` text after the language names; false when memory ran out.
    bool ReadLine(const s16* line, long& label, FELocScratch& scratch);

    u32 numLanguages = 0;
    FEList languages;
    s32 keepLabelNames = 1;
    FELocalString* labels = nullptr;
    s32 labelCount = 0;
    s32 labelCapacity = 0;
};
