// The language directory table.
#include "source/game_logic/language.h"

// Turns language numbers into directory names: entries follow ELanguage order, both English
// variants share one directory, and GetLanguageDir maps bad indexes to entry 0.
const char* const g_LanguageDir[LANGUAGE_COUNT] = {
    "ENGLISH", "ENGLISH", "SPANISH", "ITALIAN",  "GERMAN",   "FRENCH",   "DUTCH",
    "SWEDISH", "DANISH",  "KOREAN",  "TCHINESE", "SCHINESE", "JAPANESE",
};

bool IsValidLanguage(int language) {
    return language >= 0 && language < LANGUAGE_COUNT;
}

const char* GetLanguageDir(int language) {
    return g_LanguageDir[IsValidLanguage(language) ? language : 0];
}
