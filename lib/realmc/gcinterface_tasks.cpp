// The card thread's steps of the plain operations, the file search and the card name. Every step
// runs under the library lock.

#include "lib/realmc/gcinterface.h"

#include "platform/os/os.h"

#include <algorithm>
#include <cstring>

namespace Realmc {

namespace {

// A driver result and the operation's code for it; results not listed give RESULT_FAILED.
struct ResultRow {
    s32 driver;
    s32 code;
};

// The row count comes from the array's type, so a table needs no end marker. Rows are tried in
// order and the first match wins.
template <size_t N> s32 MapResult(s32 driver, const ResultRow (&rows)[N]) {
    for (const ResultRow& row : rows)
        if (row.driver == driver) return row.code;
    return RESULT_FAILED;
}

// For operations that report only success or failure: every other driver result, DRV_NOCARD
// included, comes out as RESULT_FAILED.
constexpr ResultRow kOnlyReady[] = {{DRV_READY, RESULT_OK}};
// DRV_BROKEN and DRV_ENCODING share one code because formatting is the answer to both; opening a
// file reports DRV_BROKEN as RESULT_BROKEN instead.
constexpr ResultRow kMountRows[] = {{DRV_READY, RESULT_OK},          {DRV_NOCARD, RESULT_NO_CARD},
                                    {DRV_WRONGDEVICE, RESULT_WRONG_DEVICE}, {DRV_BROKEN, RESULT_MUST_FORMAT},
                                    {DRV_ENCODING, RESULT_MUST_FORMAT}, {DRV_OTHER, RESULT_IO_ERROR}};
constexpr ResultRow kUnmountRows[] = {{DRV_READY, RESULT_OK}, {DRV_NOCARD, RESULT_NO_CARD}};
constexpr ResultRow kOpenRows[] = {{DRV_READY, RESULT_OK},
                                   {DRV_NOFILE, RESULT_NOT_FOUND},
                                   {DRV_IOERROR, RESULT_IO_ERROR},
                                   {DRV_BROKEN, RESULT_BROKEN}};
constexpr ResultRow kDeleteRows[] = {{DRV_READY, RESULT_OK},
                                     {DRV_NOCARD, RESULT_NO_CARD},
                                     {DRV_NOFILE, RESULT_NOT_FOUND},
                                     {DRV_IOERROR, RESULT_IO_ERROR},
                                     {DRV_NOPERM, RESULT_NO_PERMISSION}};
constexpr ResultRow kAttributeRows[] = {{DRV_READY, RESULT_OK},
                                        {DRV_NOCARD, RESULT_NO_CARD},
                                        {DRV_NOFILE, RESULT_NOT_FOUND},
                                        {DRV_NOPERM, RESULT_NO_PERMISSION}};
constexpr ResultRow kSeekRows[] = {{DRV_READY, RESULT_OK}, {DRV_LIMIT, RESULT_LIMIT}};
// DRV_NOFILE becomes RESULT_FILE_GONE here, not RESULT_NOT_FOUND as for open and delete, since a
// transfer works on a file that was already opened.
constexpr ResultRow kTransferRows[] = {
    {DRV_READY, RESULT_OK},         {DRV_WRONGDEVICE, RESULT_WRONG_DEVICE}, {DRV_NOCARD, RESULT_NO_CARD},
    {DRV_NOFILE, RESULT_FILE_GONE}, {DRV_IOERROR, RESULT_IO_ERROR},         {DRV_BROKEN, RESULT_BROKEN},
    {DRV_NOENT, RESULT_NO_ENTRY},   {DRV_INSSPACE, RESULT_NO_SPACE},        {DRV_NOPERM, RESULT_NO_PERMISSION},
    {DRV_LIMIT, RESULT_LIMIT}};

} // namespace

// Sets only the kind and the result; fields special to an operation are filled in by its step
// afterwards.
void GCInterface::Post(Task* task, MessageKind kind, s32 result) {
    if (!task->mNotify) return;
    mTaskMsg.kind = kind;
    mTaskMsg.result = result;
}

// The result is kept in the task too, so it is recorded even when `mNotify` is off and Post writes
// nothing. Steps add their own message fields after this returns; the library lock, held for the
// whole step, keeps the game from fetching a half-filled message.
void GCInterface::Finish(Task* task, MessageKind kind, s32 result) {
    task->mResult = result;
    mTaskManager.EndTask(task);
    Post(task, kind, result);
}

// --- plain operations: one driver call, one message -----------------------------------------------

void GCInterface::UpdateTaskCardExists() {
    GcTask& t = mTaskCardExists;
    s32 r = mpDriver->CardExists(t.mCard);
    // MapResult does not fit here: its fallback is RESULT_FAILED, while this check reports
    // anything but DRV_READY, such as a wrong device, as no card.
    Finish(&t, MSG_CARD_EXISTS, r == DRV_READY ? RESULT_OK : RESULT_NO_CARD);
    mTaskMsg.card = t.mCard;
}

void GCInterface::UpdateTaskGetCardInfo() {
    GcTask& t = mTaskGetCardInfo;
    // Zeroed so that the message carries defined figures even if the driver fails without setting
    // them.
    int blocks = 0, files = 0;
    s32 r = mpDriver->GetFreeCardSpace(t.mCard, &blocks, &files);
    Finish(&t, MSG_GET_CARD_INFO, MapResult(r, kOnlyReady));
    mTaskMsg.freeBlocks = u32(blocks);
    mTaskMsg.freeFiles = u32(files);
}

void GCInterface::UpdateTaskMount() {
    GcTask& t = mTaskMount;
    Finish(&t, MSG_MOUNT, MapResult(mpDriver->Mount(t.mCard), kMountRows));
}

void GCInterface::UpdateTaskUnmount() {
    GcTask& t = mTaskUnmount;
    Finish(&t, MSG_UNMOUNT, MapResult(mpDriver->Unmount(t.mCard), kUnmountRows));
}

void GCInterface::UpdateTaskOpen() {
    TaskOpen& t = mTaskOpen;
    OpenFileDescriptor* file = nullptr;
    s32 r = mpDriver->OpenFile(t.mCard, t.mInfo, t.mMode, &file);
    Finish(&t, MSG_OPEN, MapResult(r, kOpenRows));
    mTaskMsg.openFile = file;
    // The message holds a pointer to the name, not a copy, so the name must stay valid until the
    // game has read the message.
    mTaskMsg.fileName = t.mInfo ? t.mInfo->name : nullptr;
}

void GCInterface::UpdateTaskClose() {
    TaskFile& t = mTaskClose;
    Finish(&t, MSG_CLOSE, MapResult(mpDriver->CloseFile(t.mFile), kOnlyReady));
}

void GCInterface::UpdateTaskDelete() {
    TaskNamed& t = mTaskDelete;
    // The driver takes a FileInfo, so the name is wrapped in a temporary one that lives only until
    // this step returns.
    FileInfo info{};
    info.name = t.mName;
    Finish(&t, MSG_DELETE, MapResult(mpDriver->DeleteFile(t.mCard, &info), kDeleteRows));
}

void GCInterface::UpdateTaskSetAttribute() {
    TaskNamed& t = mTaskSetAttribute;
    Finish(&t, MSG_SET_ATTRIBUTE, MapResult(mpDriver->SetAttributes(t.mCard, t.mName, t.mAttribute), kAttributeRows));
}

void GCInterface::UpdateTaskSeek() {
    TaskSeek& t = mTaskSeek;
    Finish(&t, MSG_SEEK, MapResult(mpDriver->Seek(t.mFile, t.mOffset, t.mFrom), kSeekRows));
}

void GCInterface::UpdateTaskRead() {
    TaskTransfer& t = mTaskRead;
    int done = 0;
    s32 code = MapResult(mpDriver->ReadFile(t.mFile, t.mBuffer, t.mLength, &done), kTransferRows);
    // Any code but RESULT_OK sets the flag, RESULT_LIMIT included, and a later good read does not
    // reset it here.
    if (code != RESULT_OK) mReadFailed = 1;
    Finish(&t, MSG_READ, code);
    mTaskMsg.bytesRead = done;
}

void GCInterface::UpdateTaskWrite() {
    TaskTransfer& t = mTaskWrite;
    int done = 0;
    s32 code = MapResult(mpDriver->WriteFile(t.mFile, t.mBuffer, t.mLength, &done), kTransferRows);
    if (code != RESULT_OK) mWriteFailed = 1;
    Finish(&t, MSG_WRITE, code);
    // The count is reported on failure as well, and stays 0 if the driver never set it.
    mTaskMsg.bytesWritten = done;
}

void GCInterface::UpdateTaskFlush() {
    TaskFile& t = mTaskFlush;
    Finish(&t, MSG_FLUSH, MapResult(mpDriver->FlushWriteBuffer(t.mFile), kOnlyReady));
}

// --- the rule-following tasks ---------------------------------------------------------------------

// Their rules are not built yet: such a task ends at its first step, as a failure.
void GCInterface::UpdateTaskTrc(TaskTrc* task) {
    OSReport("Realmc: task %d is not available; it ends as a failure\n", int(task->mTaskId));
    Finish(task, CompletionKind(task->mTaskId), RESULT_FAILED);
}

// --- the file search ------------------------------------------------------------------------------

FindResult* GCInterface::Find(const CardID& card, const char* pattern, bool first) {
    // The driver's place in the directory between calls.
    static FindInfoStruct sFind{};
    GCMessage& m = mFindResult.message;
    m.Clear();
    m.kind = MSG_FOUND;
    // Assumed until a match proves otherwise. Any driver result but DRV_READY ends the loop, so a
    // driver error looks the same to the caller as running out of files.
    m.result = RESULT_NOT_FOUND;
    std::memset(mFindResult.name, 0, sizeof mFindResult.name);
    // FindNext gets no struct, yet `sFind` is read after it: the driver goes on filling the one
    // given to FindFirst, which is why it must be static. A new first search therefore replaces
    // the one in progress.
    s32 r = first ? mpDriver->FindFirst(card, &sFind) : mpDriver->FindNext();
    for (; r == DRV_READY; r = mpDriver->FindNext()) {
        // Zero means a match. `continue` still runs the loop's FindNext, so non-matching entries
        // are skipped within one call.
        if (WildCardCompare(pattern, sFind.name) != 0) continue;
        m.result = RESULT_OK;
        CopyName(mFindResult.name, sFind.name);
        // Points at the copy because `sFind.name` changes with the next FindNext.
        m.foundFile.name = mFindResult.name;
        m.foundFile.length = sFind.length;
        m.foundFile.time = sFind.time;
        std::memcpy(m.foundFile.makerCode, sFind.makerCode, sizeof m.foundFile.makerCode);
        std::memcpy(m.foundFile.gameCode, sFind.gameCode, sizeof m.foundFile.gameCode);
        break;
    }
    return &mFindResult;
}

void GCInterface::UpdateTaskFindFile() {
    TaskFind& t = mTaskFind;
    // `continue` enters the next state within the same step; `return` ends the step. With two
    // matching files, step one goes 0, 10 and posts the first, step two posts the second from
    // state 11, and step three finds nothing, moves to 121 and finishes.
    for (;;) {
        switch (t.mState) {
        case 0:
            t.mState = 10;
            t.mStep = 0;
            continue;
        case 10:
        case 11: {
            // One found file per step: the next is looked for after the game fetched this one.
            FindResult* found = Find(t.mCard, t.mPattern, t.mState == 10);
            if (found->message.result != RESULT_OK) {
                t.mState = 121;
                t.mStep = 0;
                continue;
            }
            ++t.mFound;
            if (t.mNotify) mTaskMsg.CopyFrom(found->message);
            t.mState = 11;
            t.mStep = 0;
            return;
        }
        default:
            // A search without any match also ends in RESULT_OK; the game then gets MSG_FIND_DONE
            // with no MSG_FOUND before it.
            Finish(&t, MSG_FIND_DONE, RESULT_OK);
            return;
        }
    }
}

// --- the card name --------------------------------------------------------------------------------

const u16* GCInterface::GetCardName(const CardID& card) {
    // Shared by all slots, so a returned name lasts only until the next call. It holds 96 units:
    // 95 characters and the terminator.
    static u16 sCardName[192 / sizeof(u16)];
    return GetCardName(card, sCardName, int(sizeof sCardName));
}

const u16* GCInterface::GetCardName(const CardID& card, u16* buffer, int bytes) {
    MUTEX_lock(&mMutex);
    // Clearing the whole buffer supplies the terminator for the copy below, and leaves an empty
    // name when there is no text.
    if (buffer && bytes > 0) std::memset(buffer, 0, size_t(bytes));
    // Channel 0 gives "A" and channel 1 gives "B", as a terminated wide string.
    const u16 letter[2] = {u16('A' + card.channel), 0};
    const u16* text = mpLocale->GetString(TEXT_SLOT, "s", letter);
    if (text && buffer && bytes >= int(sizeof(u16))) {
        // One unit is held back for the terminator: 10 or 11 bytes leave room for 4 characters.
        // The size test above keeps this from reaching -1, which the cast to size_t would turn
        // into a huge length.
        int units = std::min(Locale::GetWstrLength(text), bytes / int(sizeof(u16)) - 1);
        std::memcpy(buffer, text, size_t(units) * sizeof(u16));
    }
    MUTEX_unlock(&mMutex);
    return buffer;
}

} // namespace Realmc
