// Tasks, the task manager and the file-name pattern rule.

#include "lib/realmc/tasks.h"

#include "platform/os/os.h"

#include <cstring>

namespace Realmc {

Task::Task(TaskManager* manager, TaskID id)
    : mManager(manager), mTaskId(id), mState(0), mStep(0), mCard{0, 0}, mResult(RESULT_PENDING), mNotify(0) {}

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

void CopyName(char (&to)[NAME_BUFFER], const char* from) {
    std::memset(to, 0, sizeof to);
    if (from) std::strncpy(to, from, NAME_BUFFER - 1);
}

// --- task manager ---------------------------------------------------------------------------------

bool TaskManager::Holds(const Task* task) const {
    if (mCurrent == task) return true;
    for (int i = 0; i < mDepth; ++i)
        if (mSuspended[i] == task) return true;
    return false;
}

bool TaskManager::CanStart(const Task* task) const {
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
    mCurrent = mDepth > 0 ? mSuspended[--mDepth] : nullptr;
}

void TaskManager::Reset() {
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
        n = ++retryName;
    }
    while (*p == '*')
        ++p;
    return *p ? 1 : 0;
}

} // namespace Realmc
