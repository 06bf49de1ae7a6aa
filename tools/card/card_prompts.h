#pragma once
// The memory-card library's prompt texts in English, written as a locale string database
// (lib/system/locale_format.h, through tools/locale) looked up by id: prompts 11-31 and 35 and the
// option labels 1-10. Each prompt names its arguments as %1, %2 ... in the order the card tasks
// pass them (slot letters, file names, counts). Used by the card tests, the fuzz seeds and the
// sample disc ("data/SaveGame/SaveGame.loc").

#include "platform/types.h"

#include <vector>

namespace tools::card {

struct PromptText {
    u16 id;
    const char* text; // ASCII
};
const std::vector<PromptText>& prompt_texts();
// The text of an id, or null.
const char* prompt_text(u16 id);

// The database image (one language, strings by id).
std::vector<u8> prompt_database();

// The card file's texts ("data/SaveGame/sg_misc.loc", strings by id): 9 the file's display name,
// 10 and 11 the further display strings.
const std::vector<PromptText>& card_file_texts();
std::vector<u8> card_file_database();

} // namespace tools::card
