// The interface object: creation and reference counting, the card thread, the message exchange,
// the message timer and the start of every public operation. The task steps are in
// gcinterface_tasks.cpp.

#include "lib/realmc/gcinterface.h"

#include "platform/os/os.h"

#include <cstring>

namespace Realmc {

// Runs memory card operations for the game in the background. A public call fills a static task
// object and starts it through StartPublic; the card thread then advances the current task one
// step at a time in RunCardStep. An outcome is placed in a single message slot, and no further
// step runs until GetMessage has fetched it. Tasks, slot, refusal queue and timer are shared by
// both threads under mMutex. CreateInstance builds the one instance or adds a reference, and the
// last Release tears it down.
const CardID gDefaultCardID = {0, 0};
const char* const ROOT_DIRECTORY_NAME = nullptr;
const char* const FILENAME_ALL_FILES = "*";

// The one shared instance; null before the first CreateInstance and again after the last Release.
InterfaceImp* gInterface = nullptr;

// --- class-wide state -----------------------------------------------------------------------------

GCDriver* GCInterface::mpDriver = nullptr;
// Points into the current instance, so it is null again once that instance is destroyed.
Locale* GCInterface::mpLocale = nullptr;
THREAD GCInterface::mMCardThread;
void* GCInterface::mStackBuffer = nullptr;
int GCInterface::mStackSize = 0;
// Atomic because the card thread tests it between steps without holding the lock.
std::atomic<u32> GCInterface::mExitThread{0};
MUTEX GCInterface::mMutex;
TaskManager GCInterface::mTaskManager;
GCMessage GCInterface::mTaskMsg;
// Null while the message slot is free; otherwise it points to mTaskMsg and holds the card thread
// back.
GCMessage* GCInterface::mpNewTaskMsg = nullptr;
UserMessage GCInterface::mUserMsg = UMSG_NONE;
u32 GCInterface::mReadFailed = 0;
u32 GCInterface::mWriteFailed = 0;
MsgTimer GCInterface::mMsgTimer = {false, 0, 0, 3};
FindResult GCInterface::mFindResult;
BlockCalculatorImp GCInterface::mBlockCalculator;

// One object per operation, so an operation has a single set of parameters at a time. The tasks
// receive the manager's address and must stay defined below it: statics in one source file are
// constructed in order of definition.
TaskTrc GCInterface::mTaskTrcStartGame(&mTaskManager, TASK_TRC_START_GAME);
TaskTrc GCInterface::mTaskTrcCardExists(&mTaskManager, TASK_TRC_CARD_EXISTS);
TaskTrc GCInterface::mTaskTrcGetCardInfo(&mTaskManager, TASK_TRC_GET_CARD_INFO);
TaskTrc GCInterface::mTaskTrcLoadFile(&mTaskManager, TASK_TRC_LOAD);
TaskTrc GCInterface::mTaskTrcSaveFile(&mTaskManager, TASK_TRC_SAVE);
TaskTrc GCInterface::mTaskTrcDeleteFile(&mTaskManager, TASK_TRC_DELETE);
TaskTrc GCInterface::mTaskTrcListFiles(&mTaskManager, TASK_TRC_LIST);
TaskTrc GCInterface::mTaskTrcMount(&mTaskManager, TASK_TRC_MOUNT);
TaskTrc GCInterface::mTaskTrcMountOperation(&mTaskManager, TASK_TRC_MOUNT_OPERATION);
TaskTrc GCInterface::mTaskTrcCheckSpace(&mTaskManager, TASK_TRC_CHECK_SPACE);
GcTask GCInterface::mTaskCardExists(&mTaskManager, TASK_CARD_EXISTS);
GcTask GCInterface::mTaskGetCardInfo(&mTaskManager, TASK_GET_CARD_INFO);
GcTask GCInterface::mTaskMount(&mTaskManager, TASK_MOUNT);
GcTask GCInterface::mTaskUnmount(&mTaskManager, TASK_UNMOUNT);
TaskOpen GCInterface::mTaskOpen(&mTaskManager, TASK_OPEN);
TaskFile GCInterface::mTaskClose(&mTaskManager, TASK_CLOSE);
TaskNamed GCInterface::mTaskDelete(&mTaskManager, TASK_DELETE);
TaskSeek GCInterface::mTaskSeek(&mTaskManager, TASK_SEEK);
TaskTransfer GCInterface::mTaskRead(&mTaskManager, TASK_READ);
TaskTransfer GCInterface::mTaskWrite(&mTaskManager, TASK_WRITE);
TaskFile GCInterface::mTaskFlush(&mTaskManager, TASK_FLUSH);
TaskNamed GCInterface::mTaskSetAttribute(&mTaskManager, TASK_SET_ATTRIBUTE);
TaskFind GCInterface::mTaskFind(&mTaskManager, TASK_FIND);

// When set before construction, no thread is created and tasks advance through direct calls of
// RunCardStep.
bool GCInterface::sStepMode = false;
// Completion kinds of operations that could not start, oldest first, waiting to be reported as
// failures.
MessageKind GCInterface::sRefused[REFUSED_MAX];
int GCInterface::sRefusedCount = 0;

namespace {

// Tells the destructor whether there is a thread to wait for.
bool s_threadStarted = false;

// Holds the library lock for a scope.
class InterfaceLock {
public:
    InterfaceLock() { MUTEX_lock(&GCInterface::mMutex); }
    ~InterfaceLock() { MUTEX_unlock(&GCInterface::mMutex); }
    // A copy would unlock the mutex a second time.
    InterfaceLock(const InterfaceLock&) = delete;
    InterfaceLock& operator=(const InterfaceLock&) = delete;
};

} // namespace

// StartPublic uses this to name the operation it refused. A new public task needs a case here, or
// its refusal would be posted as MSG_NONE.
MessageKind CompletionKind(TaskID task) {
    switch (task) {
    case TASK_TRC_START_GAME:
        return MSG_TRC_START_GAME;
    case TASK_TRC_CARD_EXISTS:
        return MSG_TRC_CARD_EXISTS;
    case TASK_TRC_GET_CARD_INFO:
        return MSG_TRC_GET_CARD_INFO;
    case TASK_TRC_LOAD:
        return MSG_TRC_LOAD;
    case TASK_TRC_SAVE:
        return MSG_TRC_SAVE;
    case TASK_TRC_DELETE:
        return MSG_TRC_DELETE;
    case TASK_TRC_LIST:
        return MSG_TRC_LIST;
    case TASK_CARD_EXISTS:
        return MSG_CARD_EXISTS;
    case TASK_GET_CARD_INFO:
        return MSG_GET_CARD_INFO;
    case TASK_MOUNT:
        return MSG_MOUNT;
    case TASK_UNMOUNT:
        return MSG_UNMOUNT;
    case TASK_OPEN:
        return MSG_OPEN;
    case TASK_CLOSE:
        return MSG_CLOSE;
    case TASK_DELETE:
        return MSG_DELETE;
    case TASK_SEEK:
        return MSG_SEEK;
    case TASK_READ:
        return MSG_READ;
    case TASK_WRITE:
        return MSG_WRITE;
    case TASK_FLUSH:
        return MSG_FLUSH;
    case TASK_SET_ATTRIBUTE:
        return MSG_SET_ATTRIBUTE;
    case TASK_FIND:
        return MSG_FIND_DONE;
    default: // sub-tasks report to the task that started them
        return MSG_NONE;
    }
}

// --- creation and references ----------------------------------------------------------------------

BaseInterface::~BaseInterface() = default;

// The count starts at 1 for the caller of CreateInstance, which calls AddRef just for an instance
// that already exists.
InterfaceImp::InterfaceImp(const ConfigSettings& config) : mConfig(config), mLocale(), mRefCount(1) {}

InterfaceImp::~InterfaceImp() = default;

void* InterfaceImp::operator new(std::size_t size) {
    return AllocateMemSize("Memcard Interface", int(size), 32, 0, 0);
}

void InterfaceImp::operator delete(void* block, std::size_t size) {
    FreeMemSize(block, int(size));
}

// The memory functions are set before `new`, because operator new allocates through them. They are
// replaced on every call, while the rest of the configuration counts just for the call that builds
// the instance. The sized pair is taken over when both functions are given.
InterfaceImp* InterfaceImp::CreateInstance(const ConfigSettings& config) {
    SetMemVectors(config.alloc, config.free);
    if (config.allocSize && config.freeSize) SetSizeMemVectors(config.allocSize, config.freeSize);
    if (!gInterface)
        gInterface = new GCInterface(config);
    else
        gInterface->AddRef();
    return gInterface;
}

int InterfaceImp::AddRef() {
    return ++mRefCount;
}

// Tasks are dropped on every release, even while other references remain. This happens first
// because ClearTask needs the mutex that the destructor destroys.
int InterfaceImp::Release() {
    ClearTask();
    // Kept in a local, since the member is gone after `delete this`.
    int count = --mRefCount;
    if (count == 0) {
        if (gInterface == this) gInterface = nullptr;
        delete this;
    }
    return count;
}

// Nearly all state is static and outlives an instance, so it is put back to its starting values
// here for a second creation.
GCInterface::GCInterface(const ConfigSettings& config) : InterfaceImp(config) {
    std::memset(&mMCardThread, 0, sizeof mMCardThread);
    std::memset(&mMutex, 0, sizeof mMutex);
    mMsgTimer = MsgTimer{false, 0, 0, 3};
    mpDriver = nullptr;
    mUserMsg = UMSG_NONE;
    mStackBuffer = nullptr;
    mStackSize = 0;
    mExitThread = 0;
    mReadFailed = 0;
    mWriteFailed = 0;
    mpLocale = &mLocale;

    mTaskMsg.Clear();
    mTaskMsg.locale = mpLocale;
    mFindResult.message.Clear();
    mFindResult.message.locale = mpLocale;
    mpNewTaskMsg = nullptr;
    mTaskManager.Reset();
    sRefusedCount = 0;

    // Driver and mutex must exist before the thread starts, since its first step takes the lock.
    mpDriver = new GCDriver(&mConfig);

    MUTEX_create(&mMutex);
    s_threadStarted = false;
    if (!sStepMode) {
        mStackSize = STACK_SIZE;
        mStackBuffer = AllocateMem("Memcard Stack", STACK_SIZE, 16, 0, 0);
        s_threadStarted = THREAD_create(&mMCardThread, GCMCThread, mStackBuffer, mStackSize, THREAD_PRIORITY) != 0;
        // Creation goes on without the thread: operations can still be started, but nothing
        // advances them.
        if (!s_threadStarted) OSReport("Realmc: the card thread could not be created; cards will not answer\n");
    }

    mBlockCalculator.Init(mpDriver, mpDriver->GetSectorSize(gDefaultCardID));
}

GCInterface::~GCInterface() {
    {
        // The lock is held just for setting the flag. Waiting with it held would deadlock, as the
        // thread may itself be waiting for it in RunCardStep.
        InterfaceLock lock;
        mExitThread = 1;
    }
    // The thread must be gone before its mutex, stack and driver are released below.
    if (s_threadStarted) THREAD_waitexit(&mMCardThread);
    s_threadStarted = false;
    MUTEX_destroy(&mMutex);
    if (mStackBuffer) FreeMem(mStackBuffer);
    mStackBuffer = nullptr;
    mStackSize = 0;
    delete mpDriver;
    mpDriver = nullptr;
    mpLocale = nullptr;
}

// --- the card thread ------------------------------------------------------------------------------

void* GCInterface::GCMCThread(void*) {
    while (!mExitThread) {
        RunCardStep();
        // Sleeps outside the lock, which gives the game's calls a chance to take it between steps.
        THREAD_yield(STEP_MS);
    }
    return nullptr;
}

// Does at most one thing per call: it reports a refusal or advances the current task. The answer
// is true when it did either, and false when the slot is still full or there is no task.
bool GCInterface::RunCardStep() {
    InterfaceLock lock;
    if (mpNewTaskMsg) return false; // the game has not fetched the last message
    // Refusals go out before the current task's next step, one per fetched message.
    if (sRefusedCount > 0) {
        mTaskMsg.Clear();
        mTaskMsg.kind = sRefused[0];
        mTaskMsg.result = RESULT_FAILED;
        --sRefusedCount;
        // The count is already reduced, so it is the number of entries left to move: of three
        // refusals, two move down.
        std::memmove(sRefused, sRefused + 1, sizeof sRefused[0] * size_t(sRefusedCount));
        mpNewTaskMsg = &mTaskMsg;
        return true;
    }
    Task* task = mTaskManager.mCurrent;
    if (!task) return false;
    // Emptied before the step, so that a kind other than MSG_NONE afterwards means the step has
    // something to report.
    mTaskMsg.Clear();
    RunTaskStep(task);
    if (mTaskMsg.kind != MSG_NONE) mpNewTaskMsg = &mTaskMsg;
    return true;
}

// The cast holds because the TASK_TRC identifiers belong to the TaskTrc objects defined above. The
// other steps take no argument, as each has its own static task object.
void GCInterface::RunTaskStep(Task* task) {
    switch (task->mTaskId) {
    case TASK_TRC_START_GAME:
    case TASK_TRC_CARD_EXISTS:
    case TASK_TRC_GET_CARD_INFO:
    case TASK_TRC_LOAD:
    case TASK_TRC_SAVE:
    case TASK_TRC_DELETE:
    case TASK_TRC_LIST:
    case TASK_TRC_MOUNT:
    case TASK_TRC_MOUNT_OPERATION:
    case TASK_TRC_CHECK_SPACE:
        UpdateTaskTrc(static_cast<TaskTrc*>(task));
        break;
    case TASK_CARD_EXISTS:
        UpdateTaskCardExists();
        break;
    case TASK_GET_CARD_INFO:
        UpdateTaskGetCardInfo();
        break;
    case TASK_MOUNT:
        UpdateTaskMount();
        break;
    case TASK_UNMOUNT:
        UpdateTaskUnmount();
        break;
    case TASK_OPEN:
        UpdateTaskOpen();
        break;
    case TASK_CLOSE:
        UpdateTaskClose();
        break;
    case TASK_DELETE:
        UpdateTaskDelete();
        break;
    case TASK_SEEK:
        UpdateTaskSeek();
        break;
    case TASK_READ:
        UpdateTaskRead();
        break;
    case TASK_WRITE:
        UpdateTaskWrite();
        break;
    case TASK_FLUSH:
        UpdateTaskFlush();
        break;
    case TASK_SET_ATTRIBUTE:
        UpdateTaskSetAttribute();
        break;
    case TASK_FIND:
        UpdateTaskFindFile();
        break;
    default:
        break;
    }
}

// --- the message exchange -------------------------------------------------------------------------

Message* GCInterface::GetMessage(int elapsedMs) {
    static GCMessage sMsg;
    InterfaceLock lock;
    // The timer advances nowhere else, so the game must keep calling with the elapsed time even
    // when it expects no message.
    if (mMsgTimer.active) mMsgTimer.elapsedMs += u32(elapsedMs);
    sMsg.Clear();
    if (!mpNewTaskMsg) return nullptr;
    // Copied out because the card thread may reuse mTaskMsg as soon as the slot is free.
    sMsg.CopyFrom(mTaskMsg);
    mpNewTaskMsg = nullptr;
    return &sMsg;
}

// There is one slot for the game's answer, so a new message replaces the one before.
// UMSG_END_TIMER also stops the timer, which opens PassMsgTimerGate at once.
void GCInterface::SendMessage(UserMessage message, int) {
    InterfaceLock lock;
    mUserMsg = message;
    if (message == UMSG_END_TIMER) mMsgTimer.active = false;
}

void GCInterface::SetTrcMessageFile(const void* database) {
    InterfaceLock lock;
    mpLocale->SetTrcFile(database);
}

// Tells just whether a task is current; a false answer does not rule out a message or refusal
// still waiting to be fetched.
bool GCInterface::IsBusy() {
    InterfaceLock lock;
    return mTaskManager.mCurrent != nullptr;
}

// Waits for a step in progress, because the card thread holds the lock throughout a step.
void GCInterface::ClearTask() {
    InterfaceLock lock;
    // Tasks suspended under the dropped one would otherwise resume, unasked, when a later task ends.
    mTaskManager.Reset();
    mTaskMsg.Clear();
    // Refusals not yet reported are dropped too, so those operations get no message.
    sRefusedCount = 0;
}

u32 GCInterface::GetBlockSize(const CardID& card) {
    InterfaceLock lock; // the driver is the card thread's; a step may be using it
    return mpDriver->GetSectorSize(card);
}

BlockCalculator* GCInterface::GetBlockCalculator() {
    return &mBlockCalculator;
}

s32 GCInterface::CheckCard(const CardID&) {
    return GCDriver::IsCardPresent() ? 0 : 3;
}

// Translates the player's choice of option 1 to 4 into the matching set bit of `flags`, counted
// from the lowest. If 0x0D holds no card screen bit, the second option gives 4: bit 0 is the first
// one set, bit 2 the second. A choice beyond the set bits gives 0.
int GCInterface::ConvertUmsgToOption(UserMessage message, int flags, TaskID task) {
    // Removed before counting, so that outside the start-game task this option does not shift the
    // numbering.
    if (task != TASK_TRC_START_GAME) flags &= ~OPTION_CARD_SCREEN;
    int wanted = int(message) - int(UMSG_OPTION_1);
    if (wanted < 0 || wanted > 3) return 0;
    for (int bit = 0; bit < 31; ++bit) {
        if (!(flags & (1 << bit))) continue;
        if (wanted-- == 0) return 1 << bit;
    }
    return 0;
}

void GCInterface::StartMsgTimer() {
    InterfaceLock lock;
    mMsgTimer.active = true;
    mMsgTimer.elapsedMs = 0;
    // The limit is taken from `seconds` at each start: 3 gives 3000 ms.
    mMsgTimer.limitMs = mMsgTimer.seconds * 1000;
}

// Meant to be polled: it answers true when no timer runs or the time is up, and then stops the
// timer. The limit must be exceeded, so 3000 ms elapsed of 3000 still answers false.
bool GCInterface::PassMsgTimerGate() {
    InterfaceLock lock;
    if (!mMsgTimer.active) return true;
    if (mMsgTimer.elapsedMs <= mMsgTimer.limitMs) return false;
    mMsgTimer.active = false;
    return true;
}

// --- starting operations --------------------------------------------------------------------------

template <typename T, typename Setup> void GCInterface::StartPublic(T& task, Setup setup) {
    // Held from the check to the start, so the card thread cannot see a half-filled task.
    InterfaceLock lock;
    // Tested before Init and setup, which would overwrite the parameters of a task object still in
    // use. A refusal is queued and reaches the game as an ordinary failure message.
    if (!mTaskManager.CanStart(&task)) {
        mTaskManager.StartTask(&task); // refuses, and says why
        if (sRefusedCount < REFUSED_MAX)
            sRefused[sRefusedCount++] = CompletionKind(task.mTaskId);
        else
            OSReport("Realmc: too many refused operations waiting; the failure of task %d is not reported\n",
                     int(task.mTaskId));
        return;
    }
    task.Init(true);
    // Runs before this function returns, so the callers' lambdas may capture their arguments by
    // reference.
    setup(task);
    mTaskManager.StartTask(&task);
}

void GCInterface::TrcStartGame(const StartGameInfo& info) {
    StartPublic(mTaskTrcStartGame, [&](TaskTrc& t) { t.mCard = info.card; });
}

void GCInterface::TrcCardExists(const CardID& card) {
    StartPublic(mTaskTrcCardExists, [&](TaskTrc& t) { t.mCard = card; });
}

void GCInterface::TrcGetCardInfo(const CardID& card) {
    StartPublic(mTaskTrcGetCardInfo, [&](TaskTrc& t) { t.mCard = card; });
}

void GCInterface::TrcLoadFile(const CardID& card, const FileInfo&) {
    StartPublic(mTaskTrcLoadFile, [&](TaskTrc& t) { t.mCard = card; });
}

void GCInterface::TrcSaveFile(const CardID& card, const FileInfo&) {
    StartPublic(mTaskTrcSaveFile, [&](TaskTrc& t) { t.mCard = card; });
}

void GCInterface::TrcDeleteFile(const CardID& card, const FileInfo&) {
    StartPublic(mTaskTrcDeleteFile, [&](TaskTrc& t) { t.mCard = card; });
}

void GCInterface::TrcListFiles(const CardID& card, const FileInfo&) {
    StartPublic(mTaskTrcListFiles, [&](TaskTrc& t) { t.mCard = card; });
}

void GCInterface::CardExists(const CardID& card) {
    StartPublic(mTaskCardExists, [&](GcTask& t) { t.mCard = card; });
}

void GCInterface::GetCardInfo(const CardID& card) {
    StartPublic(mTaskGetCardInfo, [&](GcTask& t) { t.mCard = card; });
}

void GCInterface::Mount(const CardID& card) {
    StartPublic(mTaskMount, [&](GcTask& t) { t.mCard = card; });
}

void GCInterface::Unmount(const CardID& card) {
    StartPublic(mTaskUnmount, [&](GcTask& t) { t.mCard = card; });
}

void GCInterface::OpenFile(const CardID& card, const FileInfo& info, FileOpenMode mode) {
    StartPublic(mTaskOpen, [&](TaskOpen& t) {
        t.mCard = card;
        // The address is stored, not the description, so the caller's FileInfo must stay alive
        // while the task uses it.
        t.mInfo = &info;
        t.mMode = mode;
    });
}

void GCInterface::CloseFile(OpenFileDescriptor* file) {
    StartPublic(mTaskClose, [&](TaskFile& t) { t.mFile = file; });
}

void GCInterface::DeleteFile(const CardID& card, const char*, const char* name) {
    StartPublic(mTaskDelete, [&](TaskNamed& t) {
        t.mCard = card;
        // The name is copied into the task, so the caller's string is not needed after the call.
        CopyName(t.mName, name);
    });
}

void GCInterface::Seek(OpenFileDescriptor* file, int offset, SeekFrom from) {
    StartPublic(mTaskSeek, [&](TaskSeek& t) {
        t.mFile = file;
        t.mOffset = offset;
        t.mFrom = from;
    });
}

void GCInterface::Read(OpenFileDescriptor* file, void* buffer, int bytes) {
    StartPublic(mTaskRead, [&](TaskTransfer& t) {
        t.mFile = file;
        // The data goes to the caller's memory later, on the card thread, so the buffer must stay
        // alive until the operation has completed.
        t.mBuffer = buffer;
        t.mLength = bytes;
    });
}

void GCInterface::Write(OpenFileDescriptor* file, void* buffer, int bytes) {
    StartPublic(mTaskWrite, [&](TaskTransfer& t) {
        t.mFile = file;
        // Not copied here, so the bytes must stay alive and unchanged until the write has
        // completed.
        t.mBuffer = buffer;
        t.mLength = bytes;
    });
}

void GCInterface::Flush(OpenFileDescriptor* file) {
    StartPublic(mTaskFlush, [&](TaskFile& t) { t.mFile = file; });
}

void GCInterface::SetFileAttribute(const CardID& card, const char*, const char* name, FileAttribute attribute) {
    StartPublic(mTaskSetAttribute, [&](TaskNamed& t) {
        t.mCard = card;
        // Copied like the name in DeleteFile, as the step runs after this call has returned.
        CopyName(t.mName, name);
        t.mAttribute = attribute;
    });
}

void GCInterface::FindFile(const CardID& card, const char*, const char* pattern) {
    StartPublic(mTaskFind, [&](TaskFind& t) {
        t.mCard = card;
        CopyName(t.mPattern, pattern);
        // The task object is reused between searches, so the count starts again from 0.
        t.mFound = 0;
    });
}

} // namespace Realmc
