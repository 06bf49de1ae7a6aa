// Tasks, the task manager and the file-name pattern rule.

#include "lib/realmc/tasks.h"

#include "platform/os/os.h"

#include <cstring>

namespace Realmc {

// Holds what a card task keeps between steps and decides which task runs. `Init` on a
// rule-following task calls the virtual `Clear`, which clears the base's fields before the derived
// ones, so `SetFile` and `SetInfo` must come after `Init` or their copies are wiped. `StartTask`
// pushes the running task onto a stack and `EndTask` pops it, so the task started last is the
// first to end. `WildCardCompare` stands apart and works only on its two strings.
Task::Task(TaskManager* manager, TaskID id)
    : mManager(manager), mTaskId(id), mState(0), mStep(0), mCard{0, 0}, mResult(RESULT_PENDING), mNotify(0) {}

// `StartTask` resets the state and step but not the result, so a task that is used again needs
// this call to become pending.
void GcTask::Init(bool notify) {
    mCard.channel = 0;
    mState = 0;
    mResult = RESULT_PENDING;
    mNotify = notify ? 1 : 0;
}

void TaskTrc::Init(bool notify) {
    Clear();
    GcTask::Init(notify);
}

void TaskTrc::Clear() {
    mFile = nullptr;
    mMounted = 0;
    mFileOpen = 0;
}

void TaskTrcMount::Clear() {
    TaskTrc::Clear();
    mOutcome = 0;
    mFormatResult = 0;
    mCallerId = TASK_NONE;
    mKeepMounted = 0;
    mCardMissing = 0;
}

void TaskTrcMountOperation::Clear() {
    TaskTrc::Clear();
    mOutcome = 0;
    mCallerId = TASK_NONE;
    mReason = 0;
    mFound = 0;
    mWrongDevice = 0;
    mMountedOk = 0;
    mIoError = 0;
}

void TaskTrcGetCardInfo::Clear() {
    TaskTrc::Clear();
    mCardCopy = CardID{0, 0};
    mFreeBlocks = 0;
    mFreeFiles = 0;
}

void TaskTrcFile::Clear() {
    TaskTrc::Clear();
    mInfo = FileInfo{};
    std::memset(mName, 0, sizeof mName);
}

void TaskTrcFile::SetFile(const FileInfo& info) {
    mInfo = info;
    CopyName(mName, info.name);
    // The struct copy brought the caller's pointer along; from here the caller's string may go
    // away. A null name has become an empty string.
    mInfo.name = mName;
}

void TaskTrcSaveFile::Clear() {
    TaskTrcFile::Clear();
    mOpenInfo = FileInfo{};
    std::memset(mFinalName, 0, sizeof mFinalName);
    mOpenResult = 0;
    mUseTemporaryCopy = 0;
    std::memset(mTemporaryName, 0, sizeof mTemporaryName);
    mTemporaryBlocksNeeded = 0;
}

void TaskTrcStartGame::Clear() {
    TaskTrc::Clear();
    mInfo = StartGameInfo{};
    std::memset(mFileName, 0, sizeof mFileName);
    std::memset(mTemporaryName, 0, sizeof mTemporaryName);
}

void TaskTrcStartGame::SetInfo(const StartGameInfo& info) {
    mInfo = info;
    CopyName(mFileName, info.file.name);
    mInfo.file.name = mFileName;
    CopyName(mTemporaryName, info.temporaryName);
    mInfo.temporaryName = mTemporaryName;
}

void TaskTrcCheckSpace::Clear() {
    TaskTrcFile::Clear();
    mCallerId = TASK_NONE;
    mOutcome = 0;
    mUseTemporaryCopy = 0;
    std::memset(mTemporaryName, 0, sizeof mTemporaryName);
    mFreeBlocks = mFreeFiles = 0;
    mCountedBlocks = mCountedFiles = 0;
    mStillBlocks = mStillFiles = 0;
    mBlocksNeeded = mFilesNeeded = 0;
    mExtraBlocks = mExtraFiles = 0;
    mOwnFileExists = 0;
    mFoundLength = 0;
    mCopyRoom = 0;
}

// The buffer is wiped first, so `from` must not point into `to`. A null `from` leaves an empty
// string.
void CopyName(char (&to)[NAME_BUFFER], const char* from) {
    std::memset(to, 0, sizeof to);
    // Longer names are cut to what the buffer holds before its terminating zero.
    if (from) std::memcpy(to, from, strnlen(from, NAME_BUFFER - 1));
}

// --- task manager ---------------------------------------------------------------------------------

bool TaskManager::Holds(const Task* task) const {
    if (mCurrent == task) return true;
    for (int i = 0; i < mDepth; ++i)
        if (mSuspended[i] == task) return true;
    return false;
}

bool TaskManager::CanStart(const Task* task) const {
    // The limit counts only when a running task has to be pushed, so 16 suspended tasks and one
    // current task can be held together.
    return task && !Holds(task) && !(mCurrent && mDepth >= MAX_SUSPENDED);
}

bool TaskManager::StartTask(Task* task) {
    if (!CanStart(task)) {
        OSReport("Realmc: task %d not started: %s\n", task ? int(task->mTaskId) : 0,
                 task && Holds(task) ? "it is running or suspended already" : "no room to suspend the running task");
        return false;
    }
    if (mCurrent) mSuspended[mDepth++] = mCurrent;
    mCurrent = task;
    task->mState = 0;
    task->mStep = 0;
    return true;
}

void TaskManager::EndTask(Task*) {
    // The argument is ignored: the current task is dropped whichever one is passed. The resumed
    // task keeps its state and step and goes on from there.
    mCurrent = mDepth > 0 ? mSuspended[--mDepth] : nullptr;
}

void TaskManager::Reset() {
    // Old pointers stay in `mSuspended`, but `Holds` looks only below `mDepth`.
    mCurrent = nullptr;
    mDepth = 0;
}

// --- names ----------------------------------------------------------------------------------------

int WildCardCompare(const char* pattern, const char* name) {
    const char* p = pattern ? pattern : "";
    const char* n = name ? name : "";
    const char* retryPattern = nullptr; // just after the last "*"
    const char* retryName = nullptr;    // where that "*" stopped matching
    while (*n) {
        if (*p == '*') {
            while (*p == '*')
                ++p;
            if (!*p) return 0; // a final "*" takes the rest
            retryPattern = p;
            retryName = n;
            continue;
        }
        if (*p && (*p == '?' || *p == *n)) {
            ++p;
            ++n;
            continue;
        }
        if (!retryPattern) return 1;
        // The "*" takes one more character.
        p = retryPattern;
        // Retrying the last "*" is enough. With "*ab" against "aab", the first "a" matches, "b"
        // fails on the second "a", and the scan restarts there and fits.
        n = ++retryName;
    }
    // The name is used up, and leftover stars may match nothing: "ab*" accepts "ab", while "ab?"
    // still lacks a character and gives 1.
    while (*p == '*')
        ++p;
    return *p ? 1 : 0;
}

} // namespace Realmc
