// The card library's prompt texts.
#include "tools/card/card_prompts.h"

#include "tools/locale/locale_writer.h"

namespace tools::card {

// Holds two fixed tables of English texts and turns either one into a string database looked up by
// id. Each table is a function-local static, built on its first call and returned by reference, so
// the reference and the text pointers in it stay valid afterwards. prompt_text searches the same
// table that prompt_database writes out, so a direct lookup and the database agree. Both databases
// go through database_of, which is where ids are tied to string positions.
const std::vector<PromptText>& prompt_texts() {
    static const std::vector<PromptText> texts = {
        {1, "Retry"},
        {2, "Continue without saving"},
        {3, "Cancel"},
        {4, "Go to the Memory Card screen"},
        {5, "Format the Memory Card"},
        {6, "Delete the data"},
        {7, "Overwrite the data"},
        {8, "Yes"},
        {9, "No"},
        {10, "Continue (A Button)"},
        {11, "There is no Memory Card in Slot %1."},
        {12, "The object in Slot %1 is not a Memory Card."},
        {13, "The Memory Card in Slot %1 is corrupted and needs to be formatted. If you continue without "
             "formatting, you will not be able to save."},
        {14, "The Memory Card in Slot %1 is damaged and cannot be used. If you continue, you will not be able "
             "to save."},
        {15, "There is not enough free space on the Memory Card in Slot %1. To save %2 you need at least %3 "
             "free file(s) and %4 free block(s)."},
        {16, "There is not enough free space on the Memory Card in Slot %1. To make a new save of %2 you need "
             "at least %3 free file(s) and %4 free block(s) (%5). To overwrite, you need at least %6 free "
             "file(s) and %7 free block(s)."},
        {17, "There is not enough free space on the Memory Card in Slot %1 to save %2."},
        {18, "Overwrite %1 %2 %3 (Slot %4)?"},
        {19, "Ready to save to the Memory Card in Slot %1. Do not touch the Memory Card or the POWER Button."},
        {20, "Saving to the Memory Card in Slot %1. Do not touch the Memory Card or the POWER Button."},
        {21, "An error occurred on the Memory Card in Slot %1 while saving."},
        {22, "The %2 of %1 is corrupted. Delete it from the Memory Card in Slot %3."},
        {23, "Ready to load from the Memory Card in Slot %1. Do not touch the Memory Card or the POWER Button."},
        {24, "Loading. Do not touch the Memory Card in Slot %1 or the POWER Button."},
        {25, "An error occurred on the Memory Card in Slot %1 while loading."},
        {26, "Formatting will erase all saved data."},
        {27, "Formatting. Do not touch the Memory Card in Slot %1 or the POWER Button."},
        {28, "Deleting will erase the recorded game data."},
        {29, "Deleting. Do not touch the Memory Card in Slot %1 or the POWER Button."},
        {30, "Deleting failed. An error occurred on the Memory Card in Slot %1."},
        {31, "Slot %1"},
        {35, "Formatting failed. The Memory Card in Slot %1 was removed."},
    };
    return texts;
}

// Compares ids one by one because an id is not a position: the ids jump from 31 to 35, so prompt
// 35 sits at index 31. Ids 0 and 32 to 34 give null.
const char* prompt_text(u16 id) {
    for (const PromptText& t : prompt_texts())
        if (t.id == id) return t.text;
    return nullptr;
}

namespace {

std::vector<u8> database_of(const std::vector<PromptText>& texts) {
    locale::Database db;
    db.byId = true;
    db.languages.resize(1);
    for (const PromptText& t : texts) {
        std::u16string text;
        // Each byte becomes one UTF-16 unit with no UTF-8 decoding, so the texts have to stay
        // ASCII.
        for (const char* p = t.text; *p; ++p)
            text += char16_t(static_cast<unsigned char>(*p));
        // The size is read before the string is appended, so it is the position the string is
        // about to take. For the card file's texts, id 9 maps to 0, 10 to 1 and 11 to 2.
        db.index.push_back({t.id, u16(db.languages[0].size())});
        db.languages[0].push_back(text);
    }
    return locale::write(db);
}

} // namespace

std::vector<u8> prompt_database() {
    return database_of(prompt_texts());
}

// These ids are numbered apart from the prompts: 9 is "Profile" here and "No" there, so the two
// tables cannot share a database.
const std::vector<PromptText>& card_file_texts() {
    static const std::vector<PromptText> texts = {
        {9, "Profile"},
        {10, "Player profile"},
        {11, "Settings and progress"},
    };
    return texts;
}

std::vector<u8> card_file_database() {
    return database_of(card_file_texts());
}

} // namespace tools::card
