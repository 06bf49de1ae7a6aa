#pragma once
// The languages of the game and their directory names, from which the level resource loader and
// the front end build localized file paths. Read-only data; any thread.
//
// The persistent language word holds -1 until the settings are first initialised; an index outside
// the table (that -1, or a damaged block) must never index `g_LanguageDir` directly: use
// `GetLanguageDir`, which answers the first entry for it.

constexpr int LANGUAGE_COUNT = 13;

enum ELanguage {
    LANGUAGE_ENGLISH = 0,
    LANGUAGE_ENGLISH_UK = 1,
    LANGUAGE_SPANISH = 2,
    LANGUAGE_ITALIAN = 3,
    LANGUAGE_GERMAN = 4,
    LANGUAGE_FRENCH = 5,
    LANGUAGE_DUTCH = 6,
    LANGUAGE_SWEDISH = 7,
    LANGUAGE_DANISH = 8,
    LANGUAGE_KOREAN = 9,
    LANGUAGE_TCHINESE = 10,
    LANGUAGE_SCHINESE = 11,
    LANGUAGE_JAPANESE = 12,
};

extern const char* const g_LanguageDir[LANGUAGE_COUNT];

bool IsValidLanguage(int language);
// The directory name of `language`; "ENGLISH" (entry 0) for an index outside the table.
const char* GetLanguageDir(int language);
