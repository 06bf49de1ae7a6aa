// The rule-following file tasks: load (4), save (5), delete (6) and file list (7). The payload
// never passes through the library: the load and the save ask the game to call `Read` or `Write`
// on the open file and wait for its acknowledgement. Every step runs on the card thread under the
// library lock, and first waits for a progress prompt's minimum time.

#include "lib/realmc/gcinterface.h"

#include "platform/os/os.h"

#include <cstring>

namespace Realmc {

// Prompt text ids of the file tasks.
namespace trc_file_text {
// Goes up when the driver answered `DRV_IOERROR`, so the card itself is in doubt. `FILE_DAMAGED`
// is for a readable card whose one file is broken or was rejected by the game.
constexpr s32 DAMAGED = 14;
constexpr s32 OVERWRITE = 18;
constexpr s32 READY_TO_SAVE = 19;
constexpr s32 SAVING = 20;
constexpr s32 SAVE_FAILED = 21;
constexpr s32 FILE_DAMAGED = 22;
constexpr s32 READY_TO_LOAD = 23;
constexpr s32 LOADING = 24;
constexpr s32 LOAD_FAILED = 25;
constexpr s32 DELETE_ERASES = 28;
constexpr s32 DELETING = 29;
constexpr s32 DELETE_FAILED = 30;
} // namespace trc_file_text

namespace {

// A pulled card counts as mounted here. The load and the save then carry on to states whose
// `CheckCard` finds out whether a card is there now, and `mMounted` stays set so that the unmount
// still runs.
bool TrcFileMounted(s32 mountResult) {
    return mountResult == TRC_OK || mountResult == TRC_CARD_PULLED;
}

} // namespace

// --- load (task 4) --------------------------------------------------------------------------------

void GCInterface::UpdateTaskTrcLoadFile() {
    namespace text = trc_file_text;
    // A good load runs 99 (mount), 98 (ready prompt), 79 (open), 75 (read), 77 (the game checks
    // the data), 121 (finish). Failures of the file go to 112, from where a damaged one can be
    // deleted through 85 and 87, with 114 for a failed delete. States that find the card gone go
    // to 116.
    TaskTrcLoadFile& t = mTaskTrcLoadFile;
    // Each mask is given both to `PostPrompt` and to the matching `TakeAnswer`, so the choices
    // shown and the answers accepted have to change together.
    const int retryOrGiveUp = OPTION_RETRY | OPTION_CANCEL;
    const int damagedChoices = OPTION_RETRY | OPTION_CANCEL | OPTION_DELETE;
    const int deleteChoices = OPTION_CANCEL | OPTION_DELETE;
    if (!PassMsgTimerGate()) return;
    // `continue` runs the next state within the same call, while `return` leaves it to the next
    // call. `mStep` tells a state's first pass, when it is 0, from its later ones, so every state
    // relies on `GoTo` leaving `mStep` at 0.
    for (;;) {
        switch (t.mState) {
        case 0:
            // Must be cleared before 99, which unmounts before it mounts because a retry comes
            // back there with the card still mounted.
            t.mMounted = 0;
            GoTo(&t, 99);
            continue;
        case 99:
            if (t.mStep == 0) {
                t.mResult = RESULT_PENDING;
                UnmountIfMounted(&t);
                if (!StartTrcMount(&t)) {
                    t.mResult = TRC_FAILED;
                    GoTo(&t, 121);
                    continue;
                }
                // The next pass reads `mTaskTrcMount.mResult` without asking whether the mount is
                // over. This relies on the task not being stepped again until its mount subtask
                // has ended.
                t.mStep = 103;
                return;
            }
            if (TrcFileMounted(mTaskTrcMount.mResult)) {
                t.mMounted = 1;
                GoTo(&t, 98);
            } else {
                t.mResult = mTaskTrcMount.mResult;
                t.mMounted = 0;
                GoTo(&t, 121);
            }
            return;
        case 98:
            // Tested on every pass, before the prompt goes up and while it waits, so pulling the
            // card ends the wait even if nobody answers.
            if (CheckCard(t.mCard) == DRV_NOCARD) {
                GoTo(&t, 116);
                return;
            }
            if (t.mStep == 0) {
                PostPrompt(&t, text::READY_TO_LOAD, OPTION_CONTINUE, TASK_TRC_LOAD, "s",
                           {SlotArgument(t.mCard)});
                t.mStep = 95;
                return;
            }
            if (TakeAnswer(OPTION_CONTINUE, TASK_TRC_LOAD)) GoTo(&t, 79);
            return;
        case 79: {
            t.mFileOpen = 0;
            OpenFileDescriptor* file = nullptr;
            s32 r = mpDriver->OpenFile(t.mCard, &t.mInfo, OPEN_READ, &file);
            // The file may exist only as the temporary copy of a save whose rename was cut off.
            const TaskTrcStartGame& config = mTaskTrcStartGame;
            // The load has no temporary name of its own and borrows the start-game check's. A game
            // loading the temporary name itself is kept out, since copy and file would be the
            // same. When recovery returns false, `r` stays `DRV_NOFILE` and the load ends with
            // `TRC_NO_FILE`.
            if (r == DRV_NOFILE && config.UseTemporaryCopy() &&
                std::strcmp(config.mTemporaryName, t.mName) != 0 &&
                RecoverTemporaryCopy(t.mCard, t.mName, config.mTemporaryName))
                r = mpDriver->OpenFile(t.mCard, &t.mInfo, OPEN_READ, &file);
            if (r == DRV_READY) {
                // Recorded before the size is checked, because a file with an unusable size is
                // already open and state 112 has to close it.
                t.mFileOpen = 1;
                t.mFile = file;
                if (mpDriver->GetOpenFileSize(file) == 0xFFFFFFFFu) {
                    t.mResult = TRC_DAMAGED;
                    GoTo(&t, 112);
                    return;
                }
                PostFileMessage(&t, MSG_OPEN, t.mName);
                GoTo(&t, 75);
                return;
            }
            if (r == DRV_NOFILE) {
                t.mResult = TRC_NO_FILE;
                GoTo(&t, 121);
                return;
            }
            // Only `DRV_BROKEN` becomes `TRC_DAMAGED`, and that result is what makes state 112
            // offer to delete the file. Other driver errors offer just retry and cancel.
            t.mResult = r == DRV_BROKEN ? TRC_DAMAGED : TRC_FAILED;
            GoTo(&t, 112);
            return;
        }
        case 75:
            if (t.mStep == 0) {
                PostPrompt(&t, text::LOADING, 0, TASK_TRC_LOAD, "s", {SlotArgument(t.mCard)});
                StartMsgTimer();
                t.mStep = 74;
                return;
            }
            // The state takes three passes: 0 shows the prompt, 74 asks the game to read, 75 waits
            // for it. The timer started with the prompt holds back the request, so the prompt is
            // seen even when the read is quick.
            if (t.mStep == 74) {
                PostFileMessage(&t, MSG_REQUEST_READ, t.mName);
                // Whatever an earlier transfer left in `mUserMsg` or `mReadFailed` would otherwise
                // end this one at once, before the game had read anything.
                mUserMsg = UMSG_NONE;
                mReadFailed = 0;
                t.mStep = 75;
                return;
            }
            // The failure flag is tested first, so a read that failed is not taken as good even if
            // the game also reports it done.
            if (mReadFailed) {
                t.mResult = TRC_READ_FAILED;
                GoTo(&t, 112);
            } else if (mUserMsg == UMSG_READ_DONE) {
                GoTo(&t, 77);
            }
            return;
        case 77:
            if (t.mStep == 0) {
                // The library can't judge the contents, so the game decides. The file stays open
                // meanwhile, and is closed in 121 when the data is valid or in 112 when it is
                // damaged.
                PostFileMessage(&t, MSG_REQUEST_VERIFY, t.mName);
                mUserMsg = UMSG_NONE;
                t.mStep = 78;
                return;
            }
            if (mUserMsg == UMSG_DATA_VALID) {
                t.mResult = TRC_OK;
                GoTo(&t, 121);
            } else if (mUserMsg == UMSG_DATA_DAMAGED) {
                t.mResult = TRC_DAMAGED;
                GoTo(&t, 112);
            }
            return;
        case 112: {
            if (CheckCard(t.mCard) == DRV_NOCARD) {
                GoTo(&t, 116);
                return;
            }
            // Worked out again on each pass. `mResult` does not change while the prompt is up, so
            // the mask matches the one that was posted.
            const int offered = t.mResult == TRC_DAMAGED ? damagedChoices : retryOrGiveUp;
            if (t.mStep == 0) {
                CloseIfOpen(&t);
                if (t.mResult == TRC_DAMAGED)
                    PostPrompt(&t, text::FILE_DAMAGED, offered, TASK_TRC_LOAD, "sss",
                               {reinterpret_cast<TextArgument>(t.mInfo.displayName),
                                reinterpret_cast<TextArgument>(t.mInfo.displayString2),
                                SlotArgument(t.mCard)});
                else
                    PostPrompt(&t, text::LOAD_FAILED, offered, TASK_TRC_LOAD, "s", {SlotArgument(t.mCard)});
                t.mStep = 113;
                return;
            }
            int answer = TakeAnswer(offered, TASK_TRC_LOAD);
            if (answer == OPTION_CANCEL) {
                // Giving up replaces the failure: the game hears `TRC_WITHOUT_CARD`, not why the
                // load failed.
                t.mResult = TRC_WITHOUT_CARD;
                GoTo(&t, 121);
            } else if (answer == OPTION_RETRY) {
                // A retry starts over from the mount, not from the open, so a card swapped while
                // the prompt was up is picked up.
                GoTo(&t, 99);
            } else if (answer == OPTION_DELETE) {
                GoTo(&t, 85);
            }
            return;
        }
        case 85:
            if (CheckCard(t.mCard) == DRV_NOCARD) {
                GoTo(&t, 116);
                return;
            }
            if (t.mStep == 0) {
                PostPrompt(&t, text::DELETE_ERASES, deleteChoices, TASK_TRC_DELETE);
                t.mStep = 86;
                return;
            }
            switch (TakeAnswer(deleteChoices, TASK_TRC_DELETE)) {
            case OPTION_CANCEL:
                t.mResult = TRC_WITHOUT_CARD;
                GoTo(&t, 121);
                break;
            case OPTION_DELETE:
                GoTo(&t, 87);
                break;
            default:
                break;
            }
            return;
        case 87: {
            PostPrompt(&t, text::DELETING, 0, TASK_TRC_LOAD, "s", {SlotArgument(t.mCard)});
            // The delete runs in this same pass, right after the timer starts. The wait comes on
            // the next call, where the gate at the top holds back the outcome until the prompt has
            // been up long enough.
            StartMsgTimer();
            s32 r = mpDriver->DeleteFile(t.mCard, &t.mInfo);
            if (r == DRV_READY) {
                // A result of its own, so that the game can tell a file deleted during a load from
                // a file loaded.
                t.mResult = TRC_DELETED;
                GoTo(&t, 121);
            } else {
                t.mResult = r == DRV_IOERROR ? TRC_IO_ERROR : TRC_FAILED;
                GoTo(&t, 114);
            }
            return;
        }
        case 114:
            if (CheckCard(t.mCard) == DRV_NOCARD) {
                GoTo(&t, 116);
                return;
            }
            if (t.mStep == 0) {
                if (t.mResult == TRC_IO_ERROR)
                    PostPrompt(&t, text::DAMAGED, retryOrGiveUp, TASK_TRC_LOAD, "s", {SlotArgument(t.mCard)});
                else
                    PostPrompt(&t, text::DELETE_FAILED, retryOrGiveUp, TASK_TRC_DELETE, "s",
                               {SlotArgument(t.mCard)});
                t.mStep = 115;
                return;
            }
            if (int answer = TakeAnswer(retryOrGiveUp, TASK_TRC_LOAD)) {
                if (answer == OPTION_CANCEL) {
                    t.mResult = TRC_FAILED;
                    GoTo(&t, 121);
                } else {
                    GoTo(&t, 99);
                }
            }
            return;
        case 116:
            if (t.mStep == 0) {
                UnmountIfMounted(&t);
                if (!StartTrcMount(&t)) {
                    t.mResult = TRC_FAILED;
                    GoTo(&t, 121);
                    continue;
                }
                t.mStep = 103;
                return;
            }
            t.mMounted = TrcFileMounted(mTaskTrcMount.mResult) ? 1 : 0;
            // Both outcomes end the load without data. `TRC_AGAIN` means a card could be mounted
            // once more, `TRC_WITHOUT_CARD` that none could.
            t.mResult = t.mMounted ? TRC_AGAIN : TRC_WITHOUT_CARD;
            GoTo(&t, 121);
            return;
        default: // 121
            // The file has to be closed while its card is still mounted, and both must be done
            // before `Finish` reports the result.
            CloseIfOpen(&t);
            UnmountIfMounted(&t);
            Finish(&t, MSG_TRC_LOAD, t.mResult);
            return;
        }
    }
}

// --- save (task 5) --------------------------------------------------------------------------------

void GCInterface::UpdateTaskTrcSaveFile() {
    namespace text = trc_file_text;
    // A good save runs 99 (mount), 24 (space check), 60 (overwrite prompt, if the file exists),
    // 108 (ready prompt), 79 (open), 66 (write), 121 (close and replace), 122 (finish). Unlike in
    // the load, 121 is not the end: it settles the result and sends failures to the retry prompt
    // in 69.
    TaskTrcSaveFile& t = mTaskTrcSaveFile;
    const int retryOrGiveUp = OPTION_RETRY | OPTION_CANCEL;
    const int overwriteChoices = OPTION_CANCEL | OPTION_OVERWRITE;
    if (!PassMsgTimerGate()) return;
    for (;;) {
        switch (t.mState) {
        case 0:
            t.mMounted = 0;
            GoTo(&t, 99);
            continue;
        case 99:
            if (t.mStep == 0) {
                t.mResult = RESULT_PENDING;
                UnmountIfMounted(&t);
                if (!StartTrcMount(&t)) {
                    t.mResult = TRC_FAILED;
                    GoTo(&t, 121);
                    continue;
                }
                t.mStep = 103;
                return;
            }
            if (TrcFileMounted(mTaskTrcMount.mResult)) {
                t.mMounted = 1;
                GoTo(&t, 24);
            } else {
                t.mResult = mTaskTrcMount.mResult;
                t.mMounted = 0;
                GoTo(&t, 121);
            }
            return;
        case 24:
            if (t.mStep == 0) {
                TaskTrcCheckSpace& space = mTaskTrcCheckSpace;
                space.Init(false); // files found are not put to the game: its own file counts as free
                space.mCard = t.mCard;
                space.SetFile(t.mInfo);
                space.mCallerId = TASK_TRC_SAVE;
                space.mUseTemporaryCopy = t.mUseTemporaryCopy;
                CopyName(space.mTemporaryName, t.mTemporaryName);
                space.mExtraBlocks = t.mTemporaryBlocksNeeded;
                if (!StartSubTask(&space)) {
                    t.mResult = TRC_FAILED;
                    GoTo(&t, 121);
                    continue;
                }
                t.mStep = 25;
                return;
            } else {
                const TaskTrcCheckSpace& space = mTaskTrcCheckSpace;
                t.mResult = space.mResult;
                // The outcome is read before the result, because the space check turns a retry
                // into `TRC_FAILED` in `mResult`. A retry also comes back, with no prompt shown,
                // when the card's free space could not be read.
                if (space.mOutcome == OPTION_RETRY) {
                    GoTo(&t, 99);
                } else if (space.mOutcome == OPTION_CANCEL) {
                    t.mResult = TRC_WITHOUT_CARD;
                    GoTo(&t, 121);
                } else if (space.mOutcome != 0) {
                    t.mResult = TRC_FAILED;
                    GoTo(&t, 121);
                } else if (space.mResult == TRC_CARD_PULLED) {
                    GoTo(&t, 116);
                } else {
                    // The save can fit while the copy does not. Say the file needs 8 blocks, the
                    // old one holds 8, 3 are free and the copy needs 8: nothing more is needed for
                    // the file, so the check passes, but 3 is less than 8 and `mCopyRoom` is
                    // false.
                    if (t.mUseTemporaryCopy && !space.mCopyRoom) {
                        OSReport(
                            "Realmc: no room for the temporary copy %s beside %s; the save writes the file "
                            "in place\n",
                            t.mTemporaryName, t.mFinalName);
                        t.mUseTemporaryCopy = 0;
                    }
                    GoTo(&t, space.mOwnFileExists ? 60 : 108);
                }
                return;
            }
        case 60:
            if (CheckCard(t.mCard) == DRV_NOCARD) {
                GoTo(&t, 116);
                return;
            }
            if (t.mStep == 0) {
                PostPrompt(&t, text::OVERWRITE, overwriteChoices, TASK_TRC_SAVE, "ssss",
                           {reinterpret_cast<TextArgument>(t.mInfo.displayName),
                            reinterpret_cast<TextArgument>(t.mInfo.displayString1),
                            reinterpret_cast<TextArgument>(t.mInfo.displayString2), SlotArgument(t.mCard)});
                t.mStep = 61;
                return;
            }
            switch (TakeAnswer(overwriteChoices, TASK_TRC_SAVE)) {
            case OPTION_CANCEL:
                t.mResult = TRC_WITHOUT_CARD;
                GoTo(&t, 121);
                break;
            case OPTION_OVERWRITE:
                GoTo(&t, 108);
                break;
            default:
                break;
            }
            return;
        case 108:
            if (CheckCard(t.mCard) == DRV_NOCARD) {
                GoTo(&t, 116);
                return;
            }
            if (t.mStep == 0) {
                PostPrompt(&t, text::READY_TO_SAVE, OPTION_CONTINUE, TASK_TRC_SAVE, "s",
                           {SlotArgument(t.mCard)});
                t.mStep = 95;
                return;
            }
            if (TakeAnswer(OPTION_CONTINUE, TASK_TRC_SAVE)) GoTo(&t, 79);
            return;
        case 79: {
            if (t.mStep == 0) {
                PostPrompt(&t, text::SAVING, 0, TASK_TRC_SAVE, "s", {SlotArgument(t.mCard)});
                StartMsgTimer();
                // The pass ends here so that the prompt is up before the card is touched. The open
                // follows once the prompt's minimum time is over.
                t.mStep = 79;
                return;
            }
            // With the temporary copy the new data goes under the temporary name; the open for
            // writing replaces a file of the name it opens.
            t.mOpenInfo = t.mInfo;
            // Only the copied info gets the temporary name. `mInfo` keeps the real one, which
            // state 121 needs to delete the old file.
            if (t.mUseTemporaryCopy) t.mOpenInfo.name = t.mTemporaryName;
            OpenFileDescriptor* file = nullptr;
            s32 r = mpDriver->OpenFile(t.mCard, &t.mOpenInfo, OPEN_CREATE, &file);
            // Kept apart from `mResult` so that state 69 can still tell an I/O error at the open
            // from other failures when it picks its prompt.
            t.mOpenResult = r;
            if (r == DRV_READY) {
                t.mFile = file;
                t.mFileOpen = 1;
                PostFileMessage(&t, MSG_OPEN, t.mOpenInfo.name);
                t.mResult = TRC_OK;
                GoTo(&t, 66);
                return;
            }
            t.mResult = r == DRV_IOERROR ? TRC_IO_ERROR : TRC_FAILED;
            // Clears away what the failed open may have left under the temporary name. Without the
            // copy, `mOpenInfo` names the player's own file, which must not be deleted here.
            if (t.mUseTemporaryCopy) mpDriver->DeleteFile(t.mCard, &t.mOpenInfo);
            GoTo(&t, 121);
            return;
        }
        case 66:
            if (t.mStep == 0) {
                PostFileMessage(&t, MSG_REQUEST_WRITE, t.mOpenInfo.name);
                // Cleared for each new request, or a retried save could take the previous
                // attempt's answer for its own.
                mUserMsg = UMSG_NONE;
                mWriteFailed = 0;
                t.mStep = 67;
                return;
            }
            if (mWriteFailed) {
                t.mResult = TRC_FAILED;
                GoTo(&t, 121);
            } else if (mUserMsg == UMSG_WRITE_DONE) {
                // Provisional: it says only that the game has finished writing. State 121 can
                // still turn it into a failure when the close or the replacement goes wrong.
                t.mResult = TRC_OK;
                GoTo(&t, 121);
            }
            return;
        case 121: {
            // The save is done only when its last sector reached the card and the file closed.
            const bool opened = t.mFileOpen != 0;
            // The close comes first in the condition so that it runs whatever the result is. With
            // the operands swapped, a failed write would leave the file open.
            if (CloseIfOpen(&t) != DRV_READY && t.mResult == TRC_OK) {
                OSReport("Realmc: %s did not close; the save failed\n", t.mOpenInfo.name);
                t.mResult = TRC_FAILED;
            }
            if (t.mResult != TRC_OK && opened && t.mUseTemporaryCopy) {
                // A copy whose writing failed holds no save: closed, it would pass for a whole one
                // and become the file.
                mpDriver->DeleteFile(t.mCard, &t.mOpenInfo);
            }
            if (t.mResult == TRC_OK && t.mUseTemporaryCopy) {
                // Only now does the old file give way to the copy; either step failing keeps the
                // copy, which the next space check or load makes the file.
                s32 r = mpDriver->DeleteFile(t.mCard, &t.mInfo);
                // A missing old file is no error, as a first save has none to replace. If the work
                // is cut off between delete and rename, only the closed copy is left, and
                // `RecoverTemporaryCopy` gives it the final name later.
                if (r == DRV_READY || r == DRV_NOFILE)
                    r = mpDriver->RenameFile(t.mCard, &t.mOpenInfo, t.mFinalName);
                if (r != DRV_READY) {
                    OSReport("Realmc: the copy %s could not replace %s (%d); the save failed\n",
                             t.mTemporaryName, t.mFinalName, int(r));
                    t.mResult = TRC_FAILED;
                }
            }
            // These three need no further answer from the player. Any other result, a failed mount
            // included, goes to the retry prompt first.
            bool reported = t.mResult == TRC_OK || t.mResult == TRC_WITHOUT_CARD || t.mResult == TRC_AGAIN;
            GoTo(&t, reported ? 122 : 69);
            return;
        }
        case 69:
            if (CheckCard(t.mCard) == DRV_NOCARD) {
                GoTo(&t, 116);
                return;
            }
            if (t.mStep == 0) {
                PostPrompt(&t, t.mOpenResult == DRV_IOERROR ? text::DAMAGED : text::SAVE_FAILED,
                           retryOrGiveUp, TASK_TRC_SAVE, "s", {SlotArgument(t.mCard)});
                t.mStep = 70;
                return;
            }
            if (int answer = TakeAnswer(retryOrGiveUp, TASK_TRC_SAVE))
                GoTo(&t, answer == OPTION_CANCEL ? 122 : 99);
            return;
        case 116:
            if (t.mStep == 0) {
                UnmountIfMounted(&t);
                if (!StartTrcMount(&t)) {
                    t.mResult = TRC_FAILED;
                    // Goes past 121 on purpose: from there `TRC_FAILED` would lead to 69, which
                    // finds the card still gone and comes straight back to 116.
                    GoTo(&t, 122);
                    continue;
                }
                t.mStep = 103;
                return;
            }
            t.mMounted = TrcFileMounted(mTaskTrcMount.mResult) ? 1 : 0;
            t.mResult = t.mMounted ? TRC_AGAIN : TRC_WITHOUT_CARD;
            GoTo(&t, 121);
            return;
        default: // 122
            UnmountIfMounted(&t);
            Finish(&t, MSG_TRC_SAVE, t.mResult);
            return;
        }
    }
}

// --- delete (task 6) ------------------------------------------------------------------------------

void GCInterface::UpdateTaskTrcDeleteFile() {
    namespace text = trc_file_text;
    // A good delete runs 99 (mount), 85 (confirm), 87 (delete), 121 (sort the result), 122
    // (finish). No file is ever opened, so ending needs only the unmount. Failed deletes go to the
    // retry prompt in 114, a missing card to 116.
    TaskTrcDeleteFile& t = mTaskTrcDeleteFile;
    const int retryOrGiveUp = OPTION_RETRY | OPTION_CANCEL;
    const int deleteChoices = OPTION_CANCEL | OPTION_DELETE;
    if (!PassMsgTimerGate()) return;
    for (;;) {
        switch (t.mState) {
        case 0:
            t.mMounted = 0;
            GoTo(&t, 99);
            continue;
        case 99:
            if (t.mStep == 0) {
                t.mResult = RESULT_PENDING;
                UnmountIfMounted(&t);
                if (!StartTrcMount(&t)) {
                    t.mResult = TRC_FAILED;
                    GoTo(&t, 122);
                    continue;
                }
                t.mStep = 103;
                return;
            }
            if (mTaskTrcMount.mResult == TRC_OK) {
                t.mMounted = 1;
                GoTo(&t, 85);
            } else if (mTaskTrcMount.mResult == TRC_CARD_PULLED) {
                // Unlike the load and the save, a card pulled during the mount ends the delete
                // through 116. The flag is set so that 116 unmounts before it mounts again.
                t.mMounted = 1;
                GoTo(&t, 116);
            } else {
                t.mResult = mTaskTrcMount.mResult;
                t.mMounted = 0;
                GoTo(&t, 122);
            }
            return;
        case 85:
            if (CheckCard(t.mCard) == DRV_NOCARD) {
                GoTo(&t, 116);
                return;
            }
            if (t.mStep == 0) {
                PostPrompt(&t, text::DELETE_ERASES, deleteChoices, TASK_TRC_DELETE);
                t.mStep = 86;
                return;
            }
            switch (TakeAnswer(deleteChoices, TASK_TRC_DELETE)) {
            case OPTION_CANCEL:
                t.mResult = TRC_WITHOUT_CARD;
                GoTo(&t, 121);
                break;
            case OPTION_DELETE:
                GoTo(&t, 87);
                break;
            default:
                break;
            }
            return;
        case 87: {
            PostPrompt(&t, text::DELETING, 0, TASK_TRC_DELETE, "s", {SlotArgument(t.mCard)});
            StartMsgTimer();
            s32 r = mpDriver->DeleteFile(t.mCard, &t.mInfo);
            // A missing file is a failure here, though the save accepts it when it clears the old
            // file. A missing card gets the same result, but state 114 checks the card before it
            // prompts and turns to 116.
            t.mResult = r == DRV_READY                       ? TRC_OK
                        : r == DRV_NOCARD || r == DRV_NOFILE ? TRC_NO_FILE
                        : r == DRV_IOERROR                   ? TRC_IO_ERROR
                                                             : TRC_FAILED;
            GoTo(&t, 121);
            return;
        }
        case 121: // the deleting prompt has been up long enough
            GoTo(&t,
                 t.mResult == TRC_OK || t.mResult == TRC_WITHOUT_CARD || t.mResult == TRC_AGAIN ? 122 : 114);
            return;
        case 114:
            if (CheckCard(t.mCard) == DRV_NOCARD) {
                GoTo(&t, 116);
                return;
            }
            if (t.mStep == 0) {
                if (t.mResult == TRC_IO_ERROR)
                    PostPrompt(&t, text::DAMAGED, retryOrGiveUp, TASK_TRC_SAVE, "s", {SlotArgument(t.mCard)});
                else
                    PostPrompt(&t, text::DELETE_FAILED, retryOrGiveUp, TASK_TRC_DELETE, "s",
                               {SlotArgument(t.mCard)});
                t.mStep = 115;
                return;
            }
            if (int answer = TakeAnswer(retryOrGiveUp, TASK_TRC_DELETE)) {
                if (answer == OPTION_CANCEL) {
                    // Giving up after a failed delete is reported just like declining it in state
                    // 85.
                    t.mResult = TRC_WITHOUT_CARD;
                    GoTo(&t, 122);
                } else {
                    GoTo(&t, 99);
                }
            }
            return;
        case 116:
            if (t.mStep == 0) {
                UnmountIfMounted(&t);
                if (!StartTrcMount(&t)) {
                    t.mResult = TRC_FAILED;
                    // Straight to the end, as in the save: through 121 and 114 a missing card
                    // would lead back here.
                    GoTo(&t, 122);
                    continue;
                }
                t.mStep = 103;
                return;
            }
            t.mMounted = TrcFileMounted(mTaskTrcMount.mResult) ? 1 : 0;
            t.mResult = t.mMounted ? TRC_AGAIN : TRC_WITHOUT_CARD;
            GoTo(&t, 121);
            return;
        default: // 122
            UnmountIfMounted(&t);
            Finish(&t, MSG_TRC_DELETE, t.mResult);
            return;
        }
    }
}

// --- file list (task 7) ---------------------------------------------------------------------------

void GCInterface::UpdateTaskTrcListFiles() {
    // The list mounts once and shows no prompts of its own, so it has no retry path. Anything but
    // `TRC_OK` from the mount, a pulled card included, ends it with that result.
    TaskTrcListFiles& t = mTaskTrcListFiles;
    if (!PassMsgTimerGate()) return;
    for (;;) {
        switch (t.mState) {
        case 0:
            t.mResult = RESULT_PENDING;
            t.mMounted = 0;
            GoTo(&t, 99);
            continue;
        case 99:
            if (t.mStep == 0) {
                if (!StartTrcMount(&t)) {
                    t.mResult = TRC_FAILED;
                    GoTo(&t, 121);
                    continue;
                }
                t.mStep = 103;
                return;
            }
            t.mResult = mTaskTrcMount.mResult;
            if (t.mResult == TRC_OK) {
                t.mMounted = 1;
                GoTo(&t, 12);
            } else {
                GoTo(&t, 121);
            }
            return;
        case 12: {
            // One found file per step, each after the game fetched the one before.
            FindResult* found = Find(t.mCard, t.mName, t.mStep == 0);
            // A failed find is also how the list ends. With two matches, the first pass and the
            // second each hand over a file, and the third finds nothing and finishes with `TRC_OK`
            // from the mount. Only when the very first find fails does the result become
            // `TRC_NO_MATCH`.
            if (found->message.result != RESULT_OK) {
                if (t.mStep == 0) t.mResult = TRC_NO_MATCH;
                GoTo(&t, 121);
                return;
            }
            mTaskMsg.CopyFrom(found->message);
            // Any value but 0 makes the next `Find` continue this search. At 0 it would start over
            // and return the first file again.
            t.mStep = 11;
            return;
        }
        default: // 121
            UnmountIfMounted(&t);
            Finish(&t, MSG_TRC_LIST, t.mResult);
            return;
        }
    }
}

} // namespace Realmc
