#pragma once
// Card tasks: every piece of card work is a static task object, started through the task manager
// and advanced one step at a time by the card thread (gcinterface.h). A task started while another
// runs suspends it; the suspended task resumes when the new one ends. All of this runs under the
// library's lock.

#include "lib/realmc/realmc.h"

namespace Realmc {

class TaskManager;

class Task {
public:
    Task(TaskManager* manager, TaskID id);

    TaskManager* mManager;
    TaskID mTaskId;
    s32 mState; // 0: not started
    s32 mStep;  // position within the state; 0 on every change of state
    CardID mCard;
    s32 mResult; // RESULT_PENDING while it runs
    u32 mNotify; // post a completion message when done
};

class GcTask : public Task {
public:
    using Task::Task;
    virtual ~GcTask() = default;
    virtual void Init(bool notify); // channel 0, state 0, result pending
};

// The base of the rule-following tasks.
class TaskTrc : public GcTask {
public:
    using GcTask::GcTask;
    void Init(bool notify) override; // Clear, then as GcTask
    virtual void Clear();

    OpenFileDescriptor* mFile;
    u32 mMounted;  // this task mounted the card and unmounts it before it ends
    u32 mFileOpen;
};

constexpr int NAME_BUFFER = 36; // names and patterns, cut at 35 bytes
void CopyName(char (&to)[NAME_BUFFER], const char* from);

// The plain tasks' own fields.
class TaskOpen : public GcTask {
public:
    using GcTask::GcTask;
    const FileInfo* mInfo = nullptr; // the caller's description, not a copy
    FileOpenMode mMode = OPEN_READ;
};

class TaskFile : public GcTask { // close, flush
public:
    using GcTask::GcTask;
    OpenFileDescriptor* mFile = nullptr;
};

class TaskTransfer : public TaskFile { // read, write
public:
    using TaskFile::TaskFile;
    void* mBuffer = nullptr;
    s32 mLength = 0;
};

class TaskSeek : public TaskFile {
public:
    using TaskFile::TaskFile;
    s32 mOffset = 0;
    SeekFrom mFrom = SEEK_FROM_START;
};

class TaskNamed : public GcTask { // delete, set attribute
public:
    using GcTask::GcTask;
    char mName[NAME_BUFFER] = {};
    FileAttribute mAttribute = 0;
};

class TaskFind : public GcTask {
public:
    using GcTask::GcTask;
    char mPattern[NAME_BUFFER] = {};
    s32 mFound = 0;
};

// --- the rule-following tasks' own fields ---------------------------------------------------------

// The mount card sub-task (task 8): mounts the card for a public task, with the no-card, damaged
// card and formatting prompts.
class TaskTrcMount : public TaskTrc {
public:
    using TaskTrc::TaskTrc;
    void Clear() override;

    s32 mOutcome = 0;      // the option flag the player chose, or 0
    s32 mFormatResult = 0; // driver result of the last format
    TaskID mCallerId = TASK_NONE;
    u32 mKeepMounted = 0; // mounted (or formatted) and left mounted for the caller
    u32 mCardMissing = 0; // no card right after the last mount operation
};

// The mount operation sub-task (task 9): finds the card and mounts it.
class TaskTrcMountOperation : public TaskTrc {
public:
    using TaskTrc::TaskTrc;
    void Clear() override;

    s32 mOutcome = 0;
    TaskID mCallerId = TASK_NONE;
    s32 mReason = 0; // driver result behind the prompt: 2 wrong device, 3 no card, or the mount's
    u32 mFound = 0;
    u32 mWrongDevice = 0;
    u32 mMountedOk = 0;
    u32 mIoError = 0;
};

// The card-information check (task 3).
class TaskTrcGetCardInfo : public TaskTrc {
public:
    using TaskTrc::TaskTrc;
    void Clear() override;

    CardID mCardCopy = {0, 0}; // reported back
    u32 mFreeBlocks = 0;
    u32 mFreeFiles = 0;
};

// A rule-following task about one file: a copy of the caller's description whose name is the
// task's own copy (the other pointers stay the caller's, valid until the completion message).
class TaskTrcFile : public TaskTrc {
public:
    using TaskTrc::TaskTrc;
    void Clear() override;
    void SetFile(const FileInfo& info);

    FileInfo mInfo = {};
    char mName[NAME_BUFFER] = {};
};

// The load (4), delete (6) and file list (7) need nothing more.
using TaskTrcLoadFile = TaskTrcFile;
using TaskTrcDeleteFile = TaskTrcFile;
using TaskTrcListFiles = TaskTrcFile;

// The save (5). Whether it goes through a temporary copy is taken from the save configuration when
// it starts.
class TaskTrcSaveFile : public TaskTrcFile {
public:
    using TaskTrcFile::TaskTrcFile;
    void Clear() override;

    FileInfo mOpenInfo = {};            // the description the file is opened with
    char mFinalName[NAME_BUFFER] = {}; // the name the caller gave
    s32 mOpenResult = 0;                // driver result of the last open
    u32 mUseTemporaryCopy = 0;
    char mTemporaryName[NAME_BUFFER] = {};
    u32 mTemporaryBlocksNeeded = 0;
};

// The start-game check (task 1). Its copy of the record is also the library's save configuration,
// read by later saves.
class TaskTrcStartGame : public TaskTrc {
public:
    using TaskTrc::TaskTrc;
    void Clear() override;
    void SetInfo(const StartGameInfo& info);
    // The record asks for a temporary copy and names one.
    bool UseTemporaryCopy() const { return mInfo.useTemporaryCopy && mTemporaryName[0]; }

    StartGameInfo mInfo = {};
    char mFileName[NAME_BUFFER] = {};
    char mTemporaryName[NAME_BUFFER] = {};
};

// The space check sub-task (task 29): does the card have room for the file? Its notify field
// means: ask the game about every file found.
class TaskTrcCheckSpace : public TaskTrcFile {
public:
    using TaskTrcFile::TaskTrcFile;
    void Clear() override;

    TaskID mCallerId = TASK_NONE;
    s32 mOutcome = 0;
    u32 mUseTemporaryCopy = 0;
    char mTemporaryName[NAME_BUFFER] = {};
    u32 mFreeBlocks = 0;
    u32 mFreeFiles = 0;
    u32 mCountedBlocks = 0; // space of existing files the save may reuse
    u32 mCountedFiles = 0;
    u32 mStillBlocks = 0; // needs after the counted space
    u32 mStillFiles = 0;
    u32 mBlocksNeeded = 0;
    u32 mFilesNeeded = 0;
    u32 mExtraBlocks = 0; // needs of the temporary copy
    u32 mExtraFiles = 0;
    u32 mOwnFileExists = 0;
    u32 mFoundLength = 0; // allocated bytes of the file found last
    u32 mCopyRoom = 0;    // the temporary copy fits beside the file it replaces
};

class TaskManager {
public:
    static constexpr int MAX_SUSPENDED = 16;

    TaskManager() = default;
    virtual ~TaskManager() = default;
    // Suspends the current task and makes `task` current (state and step 0). Refused (false, with
    // a debug message, nothing changed) when `task` is current or suspended already, or when a
    // current task would have no room on the suspension stack.
    virtual bool StartTask(Task* task);
    // The task suspended last becomes current again, or none.
    virtual void EndTask(Task* task);
    virtual void UpdateCurrentTask() {}

    // Whether `task` is current or suspended.
    bool Holds(const Task* task) const;
    bool CanStart(const Task* task) const;
    // Drops the current task and every suspended one.
    void Reset();

    Task* mCurrent = nullptr;
    Task* mSuspended[MAX_SUSPENDED] = {};
    int mDepth = 0;
};

// Whether `name` matches `pattern`: 0 when it does. Characters compare exactly, "?" matches one
// character, "*" any run (also none).
int WildCardCompare(const char* pattern, const char* name);

} // namespace Realmc
