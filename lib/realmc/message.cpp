// The message record: clearing it, slot letters and prompt options.

#include "lib/realmc/message.h"

#include "platform/os/os.h"

namespace Realmc {

// Holds what a card task reports to the game and turns option flags into an ordered list of
// choices. A record starts out empty, and Clear resets only part of it between uses. LC_SetOptions
// reads textId, locale and the arguments from the record itself, so they must be set before the
// call.
Message::Message()
    : kind(0), result(0), textId(0), text(nullptr), optionCount(0), optionIds{}, optionTexts{}, card{0, 0},
      freeBlocks(0), freeFiles(0), foundFile{}, openFile(nullptr), fileName(nullptr), bytesRead(0),
      bytesWritten(0), locale(nullptr), argumentCount(0), arguments{} {}

Message::~Message() = default;

void GCMessage::Clear() {
    kind = 0;
    result = 0;
    argumentCount = 0;
    for (TextArgument& a : arguments)
        a = 0;
}

const u16* GCMessage::LcGetSlotString(int channel) {
    static const u16 slotA[] = {u16('A'), 0};
    static const u16 slotB[] = {u16('B'), 0};
    return channel == 1 ? slotB : slotA;
}

void GCMessage::LC_SetOptions(int optionFlags, int task, const char* types) {
    // The order in which options are shown.
    struct OptionText {
        int flag;
        int text;
    };
    static const OptionText kOrder[] = {
        {OPTION_RETRY, TEXT_OPTION_RETRY},         {OPTION_FORMAT, TEXT_OPTION_FORMAT},
        {OPTION_CANCEL, TEXT_OPTION_NO_SAVE},      {OPTION_OVERWRITE, TEXT_OPTION_OVERWRITE},
        {OPTION_CARD_SCREEN, TEXT_OPTION_CARD_SCREEN}, {OPTION_DELETE, TEXT_OPTION_DELETE},
        {OPTION_FORMAT2, TEXT_OPTION_FORMAT},      {OPTION_NO, TEXT_OPTION_NO},
        {OPTION_YES, TEXT_OPTION_YES},             {OPTION_CONTINUE, TEXT_OPTION_CONTINUE},
    };
    int count = 0;
    for (const OptionText& o : kOrder) {
        if (!(optionFlags & o.flag)) continue;
        if (o.flag == OPTION_CARD_SCREEN && task != TASK_ID_START_GAME) continue;
        int text = o.text;
        if (o.flag == OPTION_CANCEL && task == TASK_ID_DELETE) text = TEXT_OPTION_CANCEL;
        // Counting goes on past the array's end without storing, so the report below can give the
        // full number. Flags 0x105 give ids 1, 2, 9 and a count of 3; for the delete task the ids
        // are 1, 3, 9.
        if (count < MESSAGE_OPTIONS) optionIds[count] = text;
        ++count;
    }
    // The record shows four options at most; a fifth could never be chosen.
    if (count > MESSAGE_OPTIONS) {
        OSReport("Realmc: prompt %d offers %d options (flags 0x%x); the first %d are shown\n", int(textId), count,
                 optionFlags, MESSAGE_OPTIONS);
        count = MESSAGE_OPTIONS;
    }
    optionCount = count;
    // Clears the unused positions, so a short prompt keeps no labels from a longer one before it.
    for (int i = count; i < MESSAGE_OPTIONS; ++i) {
        optionIds[i] = 0;
        optionTexts[i] = nullptr;
    }

    if (!locale) return;
    int n = argumentCount;
    if ((n >= 0 && n <= 4) || n == MESSAGE_ARGUMENTS)
        text = locale->GetStringArgs(textId, n == 0 ? nullptr : types, arguments, n);
    // One prompt takes at most five formatting buffers, one for the text and four for labels. That
    // is exactly TEXT_BUFFERS, so a larger MESSAGE_OPTIONS would let the last label overwrite the
    // text.
    for (int i = 0; i < count; ++i)
        optionTexts[i] = locale->GetString(optionIds[i], nullptr);
}

} // namespace Realmc
