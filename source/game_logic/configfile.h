#pragma once
// The configuration file "data\game.cfg": named sections of free text, and typed queries of keys
// in the current section. `CMovieSettings` is the per-level view of the movie keys.
//
// Format. A section starts at '[', its name runs to the next ']', and its text is everything after
// that ']' up to the next '[' or the end of the file; text before the first '[' belongs to no
// section. Section names compare without regard to case. A key is the first word of a line (after
// spaces or tabs), as a whole name followed by '=', a space or a tab, case-sensitive; the first
// such line counts, so "legal_intro_movie" never answers for "intro_movie". The line holding it
// must have a '=' after the key; the value starts after the '=' and any white space (line breaks
// included) and ends at the end of its line. There is no comment syntax.
//
// The file is parsed in place: one copy of its text, no allocation per key, every query a linear
// search of one section. At most 64 sections are kept; a section name without ']' stops the split
// (sections found before stay usable). The text is untrusted: embedded NUL bytes simply end the text
// that a search sees, and every copy out is bounded by the caller's size.
//
// Main thread. A query on a missing key returns false and leaves the caller's value as it was.

#include "platform/types.h"

class CConfigFile {
public:
    static constexpr int MAX_SECTIONS = 64;

    // Loads the whole file through the level resource loader and splits it. A missing or empty file
    // gives an object with no sections.
    explicit CConfigFile(const char* path);
    // Splits a copy of `size` bytes of text (`name` is used in messages only).
    CConfigFile(const void* text, u32 size, const char* name);
    ~CConfigFile();
    CConfigFile(const CConfigFile&) = delete;
    CConfigFile& operator=(const CConfigFile&) = delete;

    // True when a section of that name exists (any case); it becomes current. A failed call leaves
    // no current section.
    bool SetSection(const char* name);
    // The value text of `key` in the current section, or null: no current section, key absent, or
    // no '=' on the key's line. The value runs to the end of its line (not terminated there).
    const char* GetVar(const char* key) const;

    // The value's leading decimal integer (atoi rules; out-of-range values saturate).
    bool AsInt(const char* key, int& value) const;
    // Whether the value starts with "true" in any case.
    bool AsBool(const char* key, bool& value) const;
    // Copies the value up to the end of its line, at most size - 1 characters, terminated. A size
    // of 0 or less copies nothing and answers false.
    bool AsString(const char* key, char* buffer, int size) const;

    int GetSectionCount() const { return m_sectionCount; }
    const char* GetSectionName(int index) const;

private:
    struct Section {
        const char* name;
        const char* start; // text start
        const char* end;   // the NUL that ends the text
    };

    void Split(const char* name);

    Section m_sections[MAX_SECTIONS];
    int m_sectionCount;
    int m_current; // -1: none
    char* m_buffer;
    u32 m_size;
};

// The movie settings of one level: what the loop plays around it and with which subtitles. Strings
// hold at most 511 characters.
class CMovieSettings {
public:
    static constexpr int STRING_SIZE = 512;

    CMovieSettings();

    // Clears movie load, movie memory, the intro, outro and credits strings, the font and the
    // background (the historical and letter strings are kept).
    void Reset();
    // Reads the sections "game", "<mission>" and "<mission>_<level>" in that order; later sections
    // override earlier ones key by key.
    void Load(CConfigFile& config, int mission, int level);
    // When the section exists: reads every movie key, then `next_mission` and `next_level`, and
    // passes them to the game settings with the current save-point number. A missing next key
    // keeps the next mission or level the settings already hold.
    void LoadSection(CConfigFile& config, const char* name);

    bool m_bMovieLoad;
    int m_iMovieMemory;
    char m_introMovie[STRING_SIZE];
    char m_introText[STRING_SIZE];
    char m_introTime[STRING_SIZE];
    char m_outroMovie[STRING_SIZE];
    char m_outroText[STRING_SIZE];
    char m_outroTime[STRING_SIZE];
    char m_creditsMovie[STRING_SIZE];
    char m_creditsText[STRING_SIZE];
    char m_creditsTime[STRING_SIZE];
    char m_historicalMovie[STRING_SIZE];
    char m_historicalText[STRING_SIZE];
    char m_historicalTime[STRING_SIZE];
    char m_letterMovie[STRING_SIZE];
    char m_letterText[STRING_SIZE];
    char m_letterTime[STRING_SIZE];
    char m_movieFont[STRING_SIZE];
    char m_movieBack[STRING_SIZE];
};

// Reads "data/game.cfg" straight from the disc (the regional build type is read before the file
// system runs): a new buffer (free it with Pvx_free) of the file's length rounded up to 32 bytes,
// whose size goes to `size`; null when the file is missing, cannot be opened or was not read
// whole.
unsigned char* LoadGameConfigFile(int& size);
