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
