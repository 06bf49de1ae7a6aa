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

    static TaskTrc mTaskTrcStartGame;
    static TaskTrc mTaskTrcCardExists;
    static TaskTrc mTaskTrcGetCardInfo;
    static TaskTrc mTaskTrcLoadFile;
    static TaskTrc mTaskTrcSaveFile;
    static TaskTrc mTaskTrcDeleteFile;
    static TaskTrc mTaskTrcListFiles;
    static TaskTrc mTaskTrcMount;
    static TaskTrc mTaskTrcMountOperation;
    static TaskTrc mTaskTrcCheckSpace;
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
    // The rule-following tasks.
    static void UpdateTaskTrc(TaskTrc* task);

    static bool sStepMode;
    static MessageKind sRefused[REFUSED_MAX]; // completions owed for refused starts, in order
    static int sRefusedCount;
};

// The completion message kind of a task.
MessageKind CompletionKind(TaskID task);

} // namespace Realmc
