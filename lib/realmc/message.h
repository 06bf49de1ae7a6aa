#pragma once
// The card library's message record: what a card task tells the game (a finished operation and its
// result, a file found, a request, or a prompt with its text and up to four options). The card
// thread fills one record; the game gets a copy from `GetMessage`. Records are copied by value.
//
// Prompt texts and option labels point into the prompt formatting buffers (prompts.h).

#include "lib/realmc/cardtypes.h"
#include "lib/realmc/prompts.h"

namespace Realmc {

constexpr int MESSAGE_OPTIONS = 4;
constexpr int MESSAGE_ARGUMENTS = 7;

// Option flags a task offers (shown in the order of `OPTION_ORDER`), and the option texts' ids.
constexpr int OPTION_RETRY = 0x1;
constexpr int OPTION_FORMAT = 0x2;
constexpr int OPTION_CANCEL = 0x4; // continue without saving; cancel for the delete task
constexpr int OPTION_OVERWRITE = 0x8;
constexpr int OPTION_CARD_SCREEN = 0x10; // start-game check only
constexpr int OPTION_DELETE = 0x20;
constexpr int OPTION_FORMAT2 = 0x40;
constexpr int OPTION_YES = 0x80;
constexpr int OPTION_NO = 0x100;
constexpr int OPTION_CONTINUE = 0x200;

constexpr int TEXT_OPTION_RETRY = 1;
constexpr int TEXT_OPTION_NO_SAVE = 2;
constexpr int TEXT_OPTION_CANCEL = 3;
constexpr int TEXT_OPTION_CARD_SCREEN = 4;
constexpr int TEXT_OPTION_FORMAT = 5;
constexpr int TEXT_OPTION_DELETE = 6;
constexpr int TEXT_OPTION_OVERWRITE = 7;
constexpr int TEXT_OPTION_YES = 8;
constexpr int TEXT_OPTION_NO = 9;
constexpr int TEXT_OPTION_CONTINUE = 10;
constexpr int TEXT_SLOT = 31; // "Slot %1"

// Task ids that change the option texts.
constexpr int TASK_ID_START_GAME = 1;
constexpr int TASK_ID_DELETE = 6;

class Message {
public:
    struct DetailInfo {
        struct FileInfo {
            const char* name; // valid until the next search call
            u32 length;       // allocated bytes
            u32 time;         // last modified, seconds since 2000-01-01
            char makerCode[2];
            char gameCode[4];
        };
    };

    virtual ~Message();

    s32 kind;
    s32 result;
    s32 textId;
    const u16* text;
    s32 optionCount;
    s32 optionIds[MESSAGE_OPTIONS];
    const u16* optionTexts[MESSAGE_OPTIONS];
    CardID card;
    u32 freeBlocks;
    u32 freeFiles;
    DetailInfo::FileInfo foundFile;
    OpenFileDescriptor* openFile;
    const char* fileName;
    s32 bytesRead;
    s32 bytesWritten;
    Locale* locale;
    s32 argumentCount;
    TextArgument arguments[MESSAGE_ARGUMENTS]; // numbers or 16-bit text pointers, as the text says

protected:
    Message();
    Message(const Message&) = default;
    Message& operator=(const Message&) = default;
};

class GCMessage : public Message {
public:
    GCMessage() = default;
    GCMessage(const GCMessage&) = default;
    GCMessage& operator=(const GCMessage&) = default;
    // Copies every field of another record (this record stays what it is).
    void CopyFrom(const Message& other) { Message::operator=(other); }

    // Kind, result, argument count and arguments to 0 (text and options stay).
    void Clear();
    // "A", or "B" for channel 1.
    static const u16* LcGetSlotString(int channel);
    // Fills the option ids and texts from a set of option flags and formats the text (text id with
    // the arguments; counts 5 and 6 leave the text as it is).
    void LC_SetOptions(int optionFlags, int task, const char* types);
};

} // namespace Realmc
