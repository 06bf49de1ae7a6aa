// The rule-following tasks' shared steps, the two mount sub-tasks (with the no-card, wrong-device,
// damaged-card and formatting prompts) and the card checks. Every step runs on the card thread
// under the library lock.
//
// States are numbers: 0 the start, 99 the mount, 116 the card-removed recovery, 121 the finish and
// 122 the report; a task's step counts within a state and is 0 on every change of state. A prompt
// stays up until the player answers one of the options it offers; only where the rules say so does
// a pulled card move a waiting task on.

#include "lib/realmc/gcinterface.h"

#include "platform/os/os.h"

namespace Realmc {

// Prompt text ids of the mount and the card checks.
namespace trc_mount_text {
constexpr s32 NO_CARD = 11;
constexpr s32 WRONG_DEVICE = 12;
constexpr s32 MUST_FORMAT = 13;
constexpr s32 DAMAGED = 14;
constexpr s32 FORMAT_ERASES = 26;
constexpr s32 FORMATTING = 27;
constexpr s32 FORMAT_CARD_PULLED = 35;
} // namespace trc_mount_text

// Scans of the slots before the mount operation gives up on finding a card.
constexpr int TRC_MOUNT_SCAN_PASSES = 5;

// --- shared steps ---------------------------------------------------------------------------------

void GCInterface::GoTo(Task* task, s32 state) {
    task->mState = state;
    task->mStep = 0;
}

bool GCInterface::StartSubTask(Task* sub) {
    if (mTaskManager.StartTask(sub)) return true;
    OSReport("Realmc: task %d could not start its sub-task %d; it ends as a failure\n",
             mTaskManager.mCurrent ? int(mTaskManager.mCurrent->mTaskId) : 0, int(sub->mTaskId));
    return false;
}

bool GCInterface::StartTrcMount(Task* parent) {
    TaskTrcMount& m = mTaskTrcMount;
    m.Init(false);
    m.mCard = parent->mCard;
    m.mCallerId = parent->mTaskId;
    return StartSubTask(&m);
}

TextArgument GCInterface::SlotArgument(const CardID& card) {
    return reinterpret_cast<TextArgument>(GCMessage::LcGetSlotString(card.channel));
}

void GCInterface::PostPrompt(Task* task, s32 textId, int flags, TaskID optionTask, const char* types,
                             std::initializer_list<TextArgument> arguments) {
    mTaskMsg.Clear();
    mTaskMsg.kind = MSG_PROMPT;
    mTaskMsg.result = RESULT_OK;
    mTaskMsg.textId = textId;
    mTaskMsg.card = task->mCard;
    int n = 0;
    for (TextArgument a : arguments)
        if (n < MESSAGE_ARGUMENTS) mTaskMsg.arguments[n++] = a;
    mTaskMsg.argumentCount = n;
    mTaskMsg.LC_SetOptions(flags, int(optionTask), types);
    mUserMsg = UMSG_NONE;
}

int GCInterface::TakeAnswer(int flags, TaskID optionTask) {
    if (mUserMsg == UMSG_NONE) return 0;
    UserMessage answer = mUserMsg;
    mUserMsg = UMSG_NONE;
    int option = ConvertUmsgToOption(answer, flags, optionTask);
    if (!option)
        OSReport("Realmc: answer %d names none of the options offered (0x%x); the prompt keeps waiting\n",
                 int(answer), flags);
    return option;
}

void GCInterface::PostFileMessage(TaskTrc* task, MessageKind kind, const char* fileName) {
    mTaskMsg.Clear();
    mTaskMsg.kind = kind;
    mTaskMsg.result = RESULT_OK;
    mTaskMsg.card = task->mCard;
    mTaskMsg.openFile = task->mFile;
    mTaskMsg.fileName = fileName;
}

void GCInterface::UnmountIfMounted(TaskTrc* task) {
    if (!task->mMounted) return;
    mpDriver->Unmount(task->mCard);
    task->mMounted = 0;
}

s32 GCInterface::CloseIfOpen(TaskTrc* task) {
    if (!task->mFileOpen) return DRV_READY;
    s32 r = mpDriver->CloseFile(task->mFile);
    task->mFileOpen = 0;
    task->mFile = nullptr;
    return r;
}

// --- the mount operation (task 9) -----------------------------------------------------------------

void GCInterface::UpdateTaskTrcMountOperation() {
    namespace text = trc_mount_text;
    TaskTrcMountOperation& t = mTaskTrcMountOperation;
    const int flags = OPTION_RETRY | OPTION_CANCEL;
    switch (t.mState) {
    case 0: {
        // Find a card: the card's own slot, or both slots for a start-game check that asks so.
        int first = t.mCard.channel, last = t.mCard.channel;
        if (t.mCallerId == TASK_TRC_START_GAME && mTaskTrcStartGame.mInfo.searchBothSlots) {
            first = 0;
            last = 1;
        }
        int wrongSlot = -1;
        for (int pass = 0; pass < TRC_MOUNT_SCAN_PASSES && !t.mFound; ++pass) {
            for (int slot = first; slot <= last && !t.mFound; ++slot) {
                s32 r = mpDriver->CardExists(CardID{u16(slot), FILE_CLASS_ORDINARY});
                if (r == DRV_READY) {
                    t.mFound = 1;
                    t.mCard.channel = u16(slot);
                } else if (r == DRV_WRONGDEVICE) {
                    t.mWrongDevice = 1;
                    wrongSlot = slot;
                }
            }
        }
        // Something that is not a usable card is reported even when the other slot holds a card,
        // and the prompt names the slot it sits in.
        if (t.mWrongDevice) {
            t.mCard.channel = u16(wrongSlot);
            t.mReason = DRV_WRONGDEVICE;
            PostPrompt(&t, text::WRONG_DEVICE, flags, t.mCallerId, "s", {SlotArgument(t.mCard)});
            GoTo(&t, 105);
        } else if (t.mFound) {
            GoTo(&t, 99);
        } else {
            t.mReason = DRV_NOCARD;
            PostPrompt(&t, text::NO_CARD, flags, t.mCallerId, "s", {SlotArgument(t.mCard)});
            GoTo(&t, 105);
        }
        return;
    }
    case 105: {
        int answer = TakeAnswer(flags, t.mCallerId);
        if (!answer) {
            // The foreign device was pulled out: look again without an answer.
            if (t.mReason == DRV_WRONGDEVICE && mpDriver->CardExists(t.mCard) == DRV_NOCARD) {
                t.mOutcome = OPTION_RETRY;
                GoTo(&t, 121);
            }
            return;
        }
        t.mOutcome = answer;
        GoTo(&t, 121);
        return;
    }
    case 99: {
        // The prompts here take their option texts as the save's.
        s32 r = mpDriver->Mount(t.mCard);
        t.mReason = r;
        switch (r) {
        case DRV_IOERROR:
        case DRV_OTHER:
            t.mIoError = 1;
            PostPrompt(&t, text::DAMAGED, flags, TASK_TRC_SAVE, "s", {SlotArgument(t.mCard)});
            GoTo(&t, 106);
            return;
        case DRV_WRONGDEVICE:
            t.mWrongDevice = 1;
            PostPrompt(&t, text::WRONG_DEVICE, flags, TASK_TRC_SAVE, "s", {SlotArgument(t.mCard)});
            GoTo(&t, 106);
            return;
        case DRV_BROKEN:
        case DRV_ENCODING:
            t.mMounted = 1; // mounted, so that it can be formatted
            PostPrompt(&t, text::MUST_FORMAT, flags | OPTION_FORMAT, TASK_TRC_SAVE, "s",
                       {SlotArgument(t.mCard)});
            GoTo(&t, 106);
            return;
        case DRV_NOCARD:
            t.mOutcome = OPTION_RETRY;
            t.mFound = 0;
            GoTo(&t, 121);
            return;
        default:
            t.mMountedOk = 1;
            t.mMounted = 1;
            t.mOutcome = 0;
            GoTo(&t, 121);
            return;
        }
    }
    case 106: {
        int offered = t.mReason == DRV_BROKEN || t.mReason == DRV_ENCODING ? flags | OPTION_FORMAT : flags;
        int answer = TakeAnswer(offered, TASK_TRC_SAVE);
        if (!answer) {
            if (mpDriver->CardExists(t.mCard) == DRV_NOCARD) {
                t.mOutcome = OPTION_RETRY;
                GoTo(&t, 121);
            }
            return;
        }
        t.mOutcome = answer;
        GoTo(&t, 121);
        return;
    }
    default:
        t.mResult = RESULT_OK;
        mTaskManager.EndTask(&t);
        return;
    }
}

// --- the mount card sub-task (task 8) -------------------------------------------------------------

void GCInterface::UpdateTaskTrcMount() {
    namespace text = trc_mount_text;
    TaskTrcMount& t = mTaskTrcMount;
    const int retryOrGiveUp = OPTION_RETRY | OPTION_CANCEL;
    const int giveUpOrFormat = OPTION_CANCEL | OPTION_FORMAT2;
    for (;;) {
        switch (t.mState) {
        case 0:
            GoTo(&t, 99);
            return;
        case 99: {
            UnmountIfMounted(&t);
            TaskTrcMountOperation& op = mTaskTrcMountOperation;
            op.Init(false);
            op.mCard = t.mCard;
            op.mCallerId = t.mCallerId;
            if (!StartSubTask(&op)) {
                t.mResult = TRC_FAILED;
                mTaskManager.EndTask(&t);
                return;
            }
            GoTo(&t, 100);
            return;
        }
        case 100: {
            const TaskTrcMountOperation& op = mTaskTrcMountOperation;
            t.mMounted = op.mMounted;
            t.mKeepMounted = op.mMountedOk;
            t.mOutcome = op.mOutcome;
            t.mCard = op.mCard;
            // Whether the card is gone right after this mount (an earlier pass's finding does
            // not count: a card put in and retried is there).
            t.mCardMissing = CheckCard(t.mCard) == DRV_NOCARD ? 1 : 0;
            if (t.mOutcome == OPTION_FORMAT) {
                PostPrompt(&t, text::FORMAT_ERASES, giveUpOrFormat, t.mCallerId);
                GoTo(&t, 63);
                return;
            }
            if (t.mOutcome == OPTION_CANCEL) {
                GoTo(&t, 121);
                return;
            }
            if (t.mOutcome == OPTION_RETRY) {
                GoTo(&t, 99);
                return;
            }
            GoTo(&t, 101);
            return;
        }
        case 63: {
            int answer = TakeAnswer(giveUpOrFormat, t.mCallerId);
            if (!answer) {
                if (CheckCard(t.mCard) == DRV_NOCARD) GoTo(&t, 116);
                return;
            }
            if (answer == OPTION_FORMAT2) {
                PostPrompt(&t, text::FORMATTING, 0, t.mCallerId, "s", {SlotArgument(t.mCard)});
                StartMsgTimer();
                // Formatting holds the card thread until it is done.
                t.mFormatResult = mpDriver->FormatCard(t.mCard);
                GoTo(&t, 59);
                return;
            }
            t.mOutcome = answer;
            GoTo(&t, 121);
            return;
        }
        case 59:
            if (!PassMsgTimerGate()) return;
            if (t.mFormatResult == DRV_READY) {
                t.mKeepMounted = 1;
                t.mOutcome = 0;
                GoTo(&t, 121);
            } else if (t.mFormatResult == DRV_NOCARD) {
                GoTo(&t, 116);
            } else {
                PostPrompt(&t, text::DAMAGED, retryOrGiveUp, t.mCallerId, "s", {SlotArgument(t.mCard)});
                GoTo(&t, 104);
            }
            return;
        case 104: {
            int answer = TakeAnswer(retryOrGiveUp, t.mCallerId);
            if (!answer) {
                if (CheckCard(t.mCard) == DRV_NOCARD) GoTo(&t, 99);
                return;
            }
            t.mOutcome = answer;
            GoTo(&t, 101);
            return;
        }
        case 101:
            GoTo(&t, t.mOutcome == OPTION_RETRY ? 99 : 121);
            return;
        case 116:
            PostPrompt(&t, text::FORMAT_CARD_PULLED, OPTION_CONTINUE, t.mCallerId, "s",
                       {SlotArgument(t.mCard)});
            GoTo(&t, 117);
            return;
        case 117:
            if (TakeAnswer(OPTION_CONTINUE, t.mCallerId)) GoTo(&t, 99);
            return;
        default: // 121
            if (t.mMounted && !t.mKeepMounted) UnmountIfMounted(&t);
            t.mResult = t.mOutcome != 0 ? TRC_WITHOUT_CARD : t.mCardMissing ? TRC_CARD_PULLED : TRC_OK;
            mTaskManager.EndTask(&t);
            return;
        }
    }
}

// --- the card checks (tasks 2 and 3) --------------------------------------------------------------

void GCInterface::UpdateTaskTrcCardExists() {
    TaskTrc& t = mTaskTrcCardExists;
    for (;;) {
        switch (t.mState) {
        case 0:
            t.mMounted = 0;
            GoTo(&t, 99);
            continue;
        case 99:
            if (!StartTrcMount(&t)) {
                t.mResult = TRC_FAILED;
                GoTo(&t, 122);
                continue;
            }
            GoTo(&t, 103);
            return;
        case 103: {
            s32 mountResult = mTaskTrcMount.mResult;
            t.mMounted = mountResult == TRC_OK || mountResult == TRC_CARD_PULLED ? 1 : 0;
            t.mResult = mountResult;
            GoTo(&t, 122);
            continue;
        }
        default: // 122
            UnmountIfMounted(&t);
            Finish(&t, MSG_TRC_CARD_EXISTS, t.mResult);
            mTaskMsg.card = t.mCard;
            return;
        }
    }
}

void GCInterface::UpdateTaskTrcGetCardInfo() {
    TaskTrcGetCardInfo& t = mTaskTrcGetCardInfo;
    for (;;) {
        switch (t.mState) {
        case 0:
            t.mMounted = 0;
            GoTo(&t, 99);
            continue;
        case 99:
            if (!StartTrcMount(&t)) {
                t.mResult = TRC_FAILED;
                GoTo(&t, 122);
                continue;
            }
            GoTo(&t, 103);
            return;
        case 103: {
            s32 mountResult = mTaskTrcMount.mResult;
            t.mResult = mountResult;
            if (mountResult != TRC_OK && mountResult != TRC_CARD_PULLED) {
                t.mMounted = 0;
                GoTo(&t, 122);
                continue;
            }
            t.mMounted = 1;
            GoTo(&t, 21);
            continue;
        }
        case 21: {
            int blocks = 0, files = 0;
            // On a failure the mount's result and the cleared figures stay.
            if (mpDriver->GetFreeCardSpace(t.mCard, &blocks, &files) == DRV_READY) {
                t.mFreeBlocks = u32(blocks);
                t.mFreeFiles = u32(files);
                t.mResult = TRC_OK;
            }
            GoTo(&t, 122);
            continue;
        }
        default: // 122
            UnmountIfMounted(&t);
            Finish(&t, MSG_TRC_GET_CARD_INFO, t.mResult);
            mTaskMsg.card = t.mCardCopy;
            mTaskMsg.freeBlocks = t.mFreeBlocks;
            mTaskMsg.freeFiles = t.mFreeFiles;
            return;
        }
    }
}

} // namespace Realmc
