#pragma once
// The card library's interface object and its card thread. There is exactly one interface, so all
// library state is class-wide. The card thread runs, every 5 ms and only while no message waits
// for the game, one step of the current task under the library lock (`mMutex`); the game's calls
// take the same lock.
//
// Step mode (tests and fuzzing): `SetStepMode(true)` before the interface is created makes it
// without its thread; `RunCardStep` then does what one pass of the thread does, on the caller's
// thread.

#include "lib/realmc/gcdriver.h"
#include "lib/realmc/realmc.h"
#include "lib/realmc/tasks.h"
#include "lib/system/mutex.h"
#include "lib/system/thread.h"

#include <atomic>
#include <initializer_list>

namespace Realmc {

// The search's message record, with room for the found file's name.
struct FindResult {
    GCMessage message;
    char name[NAME_BUFFER];
};

// Keeps a progress prompt on screen for a minimum of game time (fed by `GetMessage`).
struct MsgTimer {
    bool active;
    u32 elapsedMs;
    u32 limitMs;
    u32 seconds;
};

class GCInterface : public InterfaceImp {
public:
    static constexpr int STACK_SIZE = 4096;
    static constexpr int THREAD_PRIORITY = -2; // below the game's thread
    static constexpr int STEP_MS = 5;
    static constexpr int REFUSED_MAX = 16;

    explicit GCInterface(const ConfigSettings& config);
    ~GCInterface() override;

    void TrcStartGame(const StartGameInfo& info) override;
    void TrcCardExists(const CardID& card) override;
    void TrcGetCardInfo(const CardID& card) override;
    void TrcLoadFile(const CardID& card, const FileInfo& info) override;
    void TrcSaveFile(const CardID& card, const FileInfo& info) override;
    void TrcDeleteFile(const CardID& card, const FileInfo& info) override;
    void TrcListFiles(const CardID& card, const FileInfo& info) override;
    void CardExists(const CardID& card) override;
    void GetCardInfo(const CardID& card) override;
    void OpenFile(const CardID& card, const FileInfo& info, FileOpenMode mode) override;
    void CloseFile(OpenFileDescriptor* file) override;
    void DeleteFile(const CardID& card, const char* dir, const char* name) override;
    void Read(OpenFileDescriptor* file, void* buffer, int bytes) override;
    void Write(OpenFileDescriptor* file, void* buffer, int bytes) override;
    void Seek(OpenFileDescriptor* file, int offset, SeekFrom from) override;
    void Flush(OpenFileDescriptor* file) override;
    void SetFileAttribute(const CardID& card, const char* dir, const char* name, FileAttribute attribute) override;
    void FindFile(const CardID& card, const char* dir, const char* pattern) override;
    Message* GetMessage(int elapsedMs) override;
    void SendMessage(UserMessage message, int value) override;
    void SetTrcMessageFile(const void* database) override;
    bool IsBusy() override;
    const u16* GetCardName(const CardID& card) override;
    // The slot's name into `buffer` (`bytes` long), cut to fit and terminated.
    const u16* GetCardName(const CardID& card, u16* buffer, int bytes);
    u32 GetBlockSize(const CardID& card) override;
    BlockCalculator* GetBlockCalculator() override;
    void Mount(const CardID& card) override;
    void Unmount(const CardID& card) override;
    void ClearTask() override;

    // 3 (no card) when the driver saw the card pulled out since it was mounted, else 0.
    static s32 CheckCard(const CardID& card);
    // The option flag an answer chose from `flags` (listed from 0x1 up; 0x10 only for task 1),
    // or 0.
    static int ConvertUmsgToOption(UserMessage message, int flags, TaskID task);

    // The message timer: started after a progress prompt; a task step passes the gate once more
    // than the limit was fed in through `GetMessage` (or user message 9 ended it).
    static void StartMsgTimer();
    static bool PassMsgTimerGate();

    // The search shared by the file search, the file list and the space check: the next file
    // whose name matches `pattern` (from the card's first entry when `first`); result 0 and the
    // found file, or result 11 when none is left.
    static FindResult* Find(const CardID& card, const char* pattern, bool first);

    static void SetStepMode(bool on) { sStepMode = on; }
    static bool StepMode() { return sStepMode; }
    // One pass of the card thread (without its sleep): true when a task step or a refused start's
    // completion ran.
    static bool RunCardStep();

    // Class-wide state.
    static GCDriver* mpDriver;
    static Locale* mpLocale;
    static THREAD mMCardThread;
    static void* mStackBuffer;
    static int mStackSize;
    static std::atomic<u32> mExitThread;
    static MUTEX mMutex;
    static TaskManager mTaskManager;
    static GCMessage mTaskMsg;
    static GCMessage* mpNewTaskMsg;
    static UserMessage mUserMsg;
    static u32 mReadFailed;
    static u32 mWriteFailed;
    static MsgTimer mMsgTimer;
    static FindResult mFindResult;
    static BlockCalculatorImp mBlockCalculator;

    static TaskTrcStartGame mTaskTrcStartGame;
    static TaskTrc mTaskTrcCardExists;
    static TaskTrcGetCardInfo mTaskTrcGetCardInfo;
    static TaskTrcLoadFile mTaskTrcLoadFile;
    static TaskTrcSaveFile mTaskTrcSaveFile;
    static TaskTrcDeleteFile mTaskTrcDeleteFile;
    static TaskTrcListFiles mTaskTrcListFiles;
    static TaskTrcMount mTaskTrcMount;
    static TaskTrcMountOperation mTaskTrcMountOperation;
    static TaskTrcCheckSpace mTaskTrcCheckSpace;
    static GcTask mTaskCardExists;
    static GcTask mTaskGetCardInfo;
    static GcTask mTaskMount;
    static GcTask mTaskUnmount;
    static TaskOpen mTaskOpen;
    static TaskFile mTaskClose;
    static TaskNamed mTaskDelete;
    static TaskSeek mTaskSeek;
    static TaskTransfer mTaskRead;
    static TaskTransfer mTaskWrite;
    static TaskFile mTaskFlush;
    static TaskNamed mTaskSetAttribute;
    static TaskFind mTaskFind;

private:
    static void* GCMCThread(void* param);
    static void RunTaskStep(Task* task);
    // Under the lock: reinitialises and starts a public operation's task, or refuses it (its
    // completion message with result 1 follows). `setup` stores the arguments.
    template <typename T, typename Setup> static void StartPublic(T& task, Setup setup);
    static void Post(Task* task, MessageKind kind, s32 result);
    static void Finish(Task* task, MessageKind kind, s32 result);

    static void UpdateTaskCardExists();
    static void UpdateTaskGetCardInfo();
    static void UpdateTaskMount();
    static void UpdateTaskUnmount();
    static void UpdateTaskOpen();
    static void UpdateTaskClose();
    static void UpdateTaskDelete();
    static void UpdateTaskSeek();
    static void UpdateTaskRead();
    static void UpdateTaskWrite();
    static void UpdateTaskFlush();
    static void UpdateTaskSetAttribute();
    static void UpdateTaskFindFile();
    // The rule-following tasks (gcinterface_trc*.cpp). Each step runs the code of the task's state
    // and step; a state change within a step that the rules take at once loops in the same call.
    static void UpdateTaskTrcMount();
    static void UpdateTaskTrcMountOperation();
    static void UpdateTaskTrcCardExists();
    static void UpdateTaskTrcGetCardInfo();
    static void UpdateTaskTrcStartGame();
    static void UpdateTaskTrcCheckSpace();
    static void UpdateTaskTrcLoadFile();
    static void UpdateTaskTrcSaveFile();
    static void UpdateTaskTrcDeleteFile();
    static void UpdateTaskTrcListFiles();

    // Shared steps of the rule-following tasks.
    static void GoTo(Task* task, s32 state);
    // Starts the mount card sub-task for `parent` (its card, caller `parent`'s id); false when the
    // task manager refused it.
    static bool StartTrcMount(Task* parent);
    // Starts a sub-task (already filled in) under the current task; false, with a debug message,
    // when it is refused.
    static bool StartSubTask(Task* sub);
    // Posts prompt `textId` (kind 24) for `task`'s card: `types` announces the arguments (one
    // letter each), `flags` the options offered, their texts those of `optionTask`. The answer is
    // awaited from now on.
    static void PostPrompt(Task* task, s32 textId, int flags, TaskID optionTask, const char* types = nullptr,
                           std::initializer_list<TextArgument> arguments = {});
    // The slot letter of `card` as a text argument.
    static TextArgument SlotArgument(const CardID& card);
    // The option flag the player chose from `flags` at a waiting prompt, or 0 while none came. An
    // answer that names no offered option is dropped: the prompt keeps waiting.
    static int TakeAnswer(int flags, TaskID optionTask);
    // Posts a request or notice of a file task (kinds 13, 26, 27, 28) with its open file.
    static void PostFileMessage(TaskTrc* task, MessageKind kind, const char* fileName);
    static void UnmountIfMounted(TaskTrc* task);
    // Closes the task's open file; the close's driver result (DRV_READY when none was open).
    static s32 CloseIfOpen(TaskTrc* task);
    // A temporary copy left on the card by a save that did not finish: when `finalName`'s file is
    // missing and the copy was closed (a complete save whose rename was cut off), the copy gets
    // the final name; otherwise the copy is deleted. Nothing is done for a pattern or when the
    // card cannot say. True when the file of the final name exists afterwards.
    static bool RecoverTemporaryCopy(const CardID& card, const char* finalName, const char* temporaryName);

    static bool sStepMode;
    static MessageKind sRefused[REFUSED_MAX]; // completions owed for refused starts, in order
    static int sRefusedCount;
};

// The completion message kind of a task.
MessageKind CompletionKind(TaskID task);

} // namespace Realmc
