#pragma once
// The memory-card library as the game uses it. The game never calls the console's card interface
// itself: it creates one interface object (`Interface::CreateInstance`), starts card operations on
// it, and polls it once per frame with `GetMessage`, answering prompts and requests with
// `SendMessage`. Every operation is asynchronous: it starts a task and returns; the task runs on
// the library's card thread, one step every 5 ms, and ends with one completion message.
//
// Threads. The game's thread makes every call here; the card thread runs the task steps and every
// call into the driver (gcdriver.h), the only caller of platform/card. One library lock guards the
// tasks, the message record, the user message and the message timer: a public call made while a
// step blocks in a card call waits for the step to end.
//
// Messages are never lost: no step runs while a message waits to be fetched, so a game that stops
// calling `GetMessage` freezes the running task, and calling it again resumes exactly there. The
// record `GetMessage` returns stays valid until the next `GetMessage`.
//
// What the caller hands over must stay valid until the completion message arrives: the file
// description given to `OpenFile`, the buffers given to `Read` and `Write`, the open file.
//
// A task object exists once: starting an operation whose task is running or suspended, or a 17th
// suspended task, is refused with a debug message, and its completion message arrives with result
// 1 (failure).

#include "lib/realmc/blockcalc.h"
#include "lib/realmc/cardtypes.h"
#include "lib/realmc/memvectors.h"
#include "lib/realmc/message.h"
#include "lib/realmc/prompts.h"

#include <cstddef>

namespace Realmc {

// What the game tells a running task (`SendMessage`).
enum UserMessage : s32 {
    UMSG_NONE = 0,
    UMSG_WRITE_DONE = 1,   // the payload write asked for by MSG_REQUEST_WRITE has finished
    UMSG_READ_DONE = 2,    // the payload read asked for by MSG_REQUEST_READ has finished
    UMSG_DATA_VALID = 6,   // answer to MSG_REQUEST_VERIFY
    UMSG_DATA_DAMAGED = 7, // answer to MSG_REQUEST_VERIFY
    UMSG_END_TIMER = 9,    // end the message timer now
    UMSG_OPTION_1 = 10,    // the player chose the first, second, third or fourth option shown
    UMSG_OPTION_2 = 11,
    UMSG_OPTION_3 = 12,
    UMSG_OPTION_4 = 13,
};

// Message kinds (`Message::kind`); 0 is no message.
enum MessageKind : s32 {
    MSG_NONE = 0,
    MSG_TRC_START_GAME = 1,
    MSG_TRC_CARD_EXISTS = 2,
    MSG_TRC_GET_CARD_INFO = 3,
    MSG_TRC_LOAD = 4,
    MSG_TRC_SAVE = 5,
    MSG_TRC_DELETE = 6,
    MSG_TRC_LIST = 7,
    MSG_CARD_EXISTS = 8,
    MSG_GET_CARD_INFO = 9,
    MSG_FIND_DONE = 12,
    MSG_OPEN = 13,
    MSG_CLOSE = 14,
    MSG_DELETE = 15,
    MSG_SET_ATTRIBUTE = 16,
    MSG_SEEK = 17,
    MSG_READ = 18,
    MSG_WRITE = 19,
    MSG_FLUSH = 20,
    MSG_MOUNT = 21,
    MSG_UNMOUNT = 22,
    MSG_SPACE_QUESTION = 23,
    MSG_PROMPT = 24,
    MSG_FOUND = 25,
    MSG_REQUEST_READ = 26,
    MSG_REQUEST_WRITE = 27,
    MSG_REQUEST_VERIFY = 28,
};

// Task identifiers: the card thread runs a step of the current task by its id.
enum TaskID : s32 {
    TASK_NONE = 0,
    TASK_TRC_START_GAME = 1,
    TASK_TRC_CARD_EXISTS = 2,
    TASK_TRC_GET_CARD_INFO = 3,
    TASK_TRC_LOAD = 4,
    TASK_TRC_SAVE = 5,
    TASK_TRC_DELETE = 6,
    TASK_TRC_LIST = 7,
    TASK_TRC_MOUNT = 8,
    TASK_TRC_MOUNT_OPERATION = 9,
    TASK_CARD_EXISTS = 10,
    TASK_GET_CARD_INFO = 11,
    TASK_MOUNT = 12,
    TASK_UNMOUNT = 13,
    TASK_OPEN = 16,
    TASK_CLOSE = 17,
    TASK_DELETE = 18,
    TASK_SEEK = 19,
    TASK_READ = 20,
    TASK_WRITE = 21,
    TASK_FLUSH = 22,
    TASK_SET_ATTRIBUTE = 23,
    TASK_FIND = 25,
    TASK_TRC_CHECK_SPACE = 29,
};

// Results of the plain operations (`Message::result`).
enum PlainResult : s32 {
    RESULT_OK = 0,
    RESULT_FAILED = 1,
    RESULT_NO_CARD = 2,
    RESULT_MUST_FORMAT = 4, // damaged, or written in an encoding the console cannot read
    RESULT_IO_ERROR = 5,
    RESULT_WRONG_DEVICE = 6,
    RESULT_NO_ENTRY = 7,
    RESULT_NO_PERMISSION = 8,
    RESULT_NO_SPACE = 9,
    RESULT_FILE_GONE = 10,    // Read, Write
    RESULT_NOT_FOUND = 11,    // OpenFile, DeleteFile, SetFileAttribute; no matching file (search)
    RESULT_BROKEN = 14,
    RESULT_LIMIT = 23,        // Read, Write, Seek
    RESULT_PENDING = 27,      // a task's result while it runs
};

// What the game gives the start-game check (and, through it, the library's save policy).
struct StartGameInfo {
    FileInfo file;
    u32 blocksNeeded;
    CardID card;
    u32 searchBothSlots;
    const char* temporaryName;
    u32 filesNeeded;
    u32 temporaryBlocksNeeded;
    u32 useTemporaryCopy;
};

extern const CardID gDefaultCardID;            // {0, 0}
extern const char* const ROOT_DIRECTORY_NAME; // null: the card has no directories
extern const char* const FILENAME_ALL_FILES;  // "*"

// The interface's operations in slot order.
class BaseInterface {
public:
    virtual int AddRef() = 0;
    virtual int Release() = 0;
    // Rule-following tasks: they mount, prompt and retry as the console's card rules ask.
    virtual void TrcStartGame(const StartGameInfo& info) = 0;
    virtual void TrcCardExists(const CardID& card) = 0;
    virtual void TrcGetCardInfo(const CardID& card) = 0;
    virtual void TrcLoadFile(const CardID& card, const FileInfo& info) = 0;
    virtual void TrcSaveFile(const CardID& card, const FileInfo& info) = 0;
    virtual void TrcDeleteFile(const CardID& card, const FileInfo& info) = 0;
    virtual void TrcListFiles(const CardID& card, const FileInfo& info) = 0;
    // Plain operations: one driver call and one completion message each.
    virtual void CardExists(const CardID& card) = 0;
    virtual void GetCardInfo(const CardID& card) = 0;
    virtual void OpenFile(const CardID& card, const FileInfo& info, FileOpenMode mode) = 0;
    virtual void CloseFile(OpenFileDescriptor* file) = 0;
    virtual void DeleteFile(const CardID& card, const char* dir, const char* name) = 0;
    virtual void Read(OpenFileDescriptor* file, void* buffer, int bytes) = 0;
    virtual void Write(OpenFileDescriptor* file, void* buffer, int bytes) = 0;
    virtual void Seek(OpenFileDescriptor* file, int offset, SeekFrom from) = 0;
    virtual void Flush(OpenFileDescriptor* file) = 0;
    virtual void SetFileAttribute(const CardID& card, const char* dir, const char* name, FileAttribute attribute) = 0;
    // One MSG_FOUND per matching file (one per step, each after the previous was fetched), then
    // MSG_FIND_DONE. "*" matches any run of characters, "?" any one; case matters.
    virtual void FindFile(const CardID& card, const char* dir, const char* pattern) = 0;
    // The message waiting for the game (a copy owned by the library), or null. `elapsedMs`: the
    // game's milliseconds since its previous call.
    virtual Message* GetMessage(int elapsedMs) = 0;
    virtual void SendMessage(UserMessage message, int value) = 0;
    // The prompt database (a locale string database the game created) for every prompt text.
    virtual void SetTrcMessageFile(const void* database) = 0;
    virtual bool IsBusy() = 0;
    // The slot's name ("Slot A") from prompt text 31, in a buffer of the library.
    virtual const u16* GetCardName(const CardID& card) = 0;
    virtual u32 GetBlockSize(const CardID& card) = 0;
    virtual BlockCalculator* GetBlockCalculator() = 0;
    virtual ~BaseInterface();
};

class InterfaceImp : public BaseInterface {
public:
    // Installs the memory vectors (on every call), then creates the interface or adds a reference
    // to the one that exists.
    static InterfaceImp* CreateInstance(const ConfigSettings& config);

    int AddRef() override;
    // Ends any running task first; the last reference destroys the interface.
    int Release() override;
    ~InterfaceImp() override;
    virtual void Mount(const CardID& card) = 0;
    virtual void Unmount(const CardID& card) = 0;
    // Drops the running task (and those it suspended); a message already waiting is then fetched
    // with kind 0.
    virtual void ClearTask() = 0;

    int RefCount() const { return mRefCount; }
    static void operator delete(void* block, std::size_t size);

protected:
    explicit InterfaceImp(const ConfigSettings& config);
    static void* operator new(std::size_t size);

    ConfigSettings mConfig;
    Locale mLocale;
    int mRefCount;
};

// The game's handle on the library.
using Interface = InterfaceImp;

// The one interface object, null when none exists.
extern InterfaceImp* gInterface;

} // namespace Realmc
