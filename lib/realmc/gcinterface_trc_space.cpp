// The start-game check (task 1) and the space check (task 29), and what a save that did not finish
// left behind: the temporary copy. Every step runs on the card thread under the library lock.

#include "lib/realmc/gcinterface.h"

#include "platform/os/os.h"

#include <cstring>

namespace Realmc {

// Prompt text ids of the space check: not enough room (short form, with the temporary copy's
// needs, plain).
namespace trc_space_text {
constexpr s32 NO_ROOM = 15;
constexpr s32 NO_ROOM_WITH_COPY = 16;
constexpr s32 NO_ROOM_SHORT = 17;
} // namespace trc_space_text

// --- the temporary copy ---------------------------------------------------------------------------

bool GCInterface::RecoverTemporaryCopy(const CardID& card, const char* finalName, const char* temporaryName) {
    if (!finalName || !temporaryName || !temporaryName[0]) return false;
    CARDStat copy{}, finalStat{};
    s32 copyState = mpDriver->GetFileStatus(card, temporaryName, &copy);
    if (std::strpbrk(finalName, "*?")) {
        // A pattern names no one file whose copy this could be. A copy that was never closed holds
        // no save of anyone's and goes; a closed one is a whole save whose rename was cut off, and
        // stays for the load or the next save of its own file.
        if (copyState == DRV_READY && copy.commentAddr == CARD_NO_ADDRESS) {
            OSReport("Realmc: the temporary copy %s was never finished; it is deleted\n", temporaryName);
            FileInfo copyInfo{};
            copyInfo.name = temporaryName;
            mpDriver->DeleteFile(card, &copyInfo);
        }
        return false;
    }
    s32 finalState = mpDriver->GetFileStatus(card, finalName, &finalStat);
    if (copyState == DRV_NOFILE) return finalState == DRV_READY;
    if (copyState != DRV_READY || (finalState != DRV_READY && finalState != DRV_NOFILE)) {
        OSReport("Realmc: the temporary copy %s of %s is left alone: the card answers %d and %d\n",
                 temporaryName, finalName, int(copyState), int(finalState));
        return finalState == DRV_READY;
    }
    FileInfo copyInfo{};
    copyInfo.name = temporaryName;
    if (finalState == DRV_READY) {
        // The file is whole; the copy is what a save that failed left.
        mpDriver->DeleteFile(card, &copyInfo);
        return true;
    }
    if (copy.commentAddr == CARD_NO_ADDRESS) {
        // Never closed: its writing was cut off, and it holds no save.
        OSReport("Realmc: the temporary copy %s was never finished; it is deleted\n", temporaryName);
        mpDriver->DeleteFile(card, &copyInfo);
        return false;
    }
    // A complete save whose rename was cut off: it becomes the file.
    s32 r = mpDriver->RenameFile(card, &copyInfo, finalName);
    OSReport("Realmc: the temporary copy %s %s %s\n", temporaryName,
             r == DRV_READY ? "becomes" : "could not be renamed to", finalName);
    return r == DRV_READY;
}

// --- the space check (task 29) --------------------------------------------------------------------

void GCInterface::UpdateTaskTrcCheckSpace() {
    namespace text = trc_space_text;
    TaskTrcCheckSpace& t = mTaskTrcCheckSpace;
    const int flags = OPTION_RETRY | OPTION_CANCEL | OPTION_CARD_SCREEN;
    for (;;) {
        switch (t.mState) {
        case 0:
            t.mOutcome = 0;
            if (t.mCallerId == TASK_TRC_START_GAME) {
                t.mBlocksNeeded = mTaskTrcStartGame.mInfo.blocksNeeded;
                t.mFilesNeeded = mTaskTrcStartGame.mInfo.filesNeeded;
            } else {
                t.mBlocksNeeded = mpDriver->GetFileBlocks(t.mCard, &t.mInfo);
                t.mFilesNeeded = 1;
            }
            t.mStillBlocks = t.mBlocksNeeded;
            t.mStillFiles = t.mFilesNeeded;
            if (t.mUseTemporaryCopy) {
                t.mExtraFiles = 1; // the caller set the copy's blocks
                GoTo(&t, 92);
            } else {
                GoTo(&t, 18);
            }
            return;
        case 92:
            RecoverTemporaryCopy(t.mCard, t.mName, t.mTemporaryName);
            GoTo(&t, 18);
            continue;
        case 18: {
            int blocks = 0, files = 0;
            if (mpDriver->GetFreeCardSpace(t.mCard, &blocks, &files) != DRV_READY) {
                t.mOutcome = OPTION_RETRY;
                GoTo(&t, 121);
                return;
            }
            t.mFreeBlocks = u32(blocks);
            t.mFreeFiles = u32(files);
            GoTo(&t, 10);
            continue;
        }
        case 10:
        case 11: {
            // One found file per step.
            FindResult* found = Find(t.mCard, t.mName, t.mState == 10);
            GoTo(&t, found->message.result == RESULT_OK ? 13 : 24);
            return;
        }
        case 13: {
            const char* name = mFindResult.name;
            bool exact = std::strncmp(name, t.mName, NAME_BUFFER) == 0;
            if (exact) t.mOwnFileExists = 1;
            t.mFoundLength = mFindResult.message.foundFile.length;
            if (t.mNotify) {
                // The game says whether the file's space may count as free.
                mTaskMsg.CopyFrom(mFindResult.message);
                mTaskMsg.kind = MSG_SPACE_QUESTION;
                mTaskMsg.result = RESULT_OK;
                mUserMsg = UMSG_NONE;
                GoTo(&t, 5);
            } else {
                GoTo(&t, exact ? 109 : 11);
            }
            return;
        }
        case 5: {
            int answer = TakeAnswer(OPTION_YES | OPTION_NO, t.mCallerId);
            if (!answer) return;
            GoTo(&t, answer == OPTION_YES ? 109 : 11);
            return;
        }
        case 109: {
            u32 sectorSize = mpDriver->GetSectorSize(t.mCard);
            if (sectorSize != 0) {
                t.mCountedBlocks += u32((u64(t.mFoundLength) + sectorSize - 1) / sectorSize);
                t.mCountedFiles += 1;
            } else {
                OSReport("Realmc: the card's sector size is unknown; a found file's space is not counted\n");
            }
            GoTo(&t, 11);
            return;
        }
        case 24: {
            t.mOutcome = 0;
            t.mStillBlocks = t.mCountedBlocks < t.mBlocksNeeded ? t.mBlocksNeeded - t.mCountedBlocks : 0;
            t.mStillFiles = t.mCountedFiles < t.mFilesNeeded ? t.mFilesNeeded - t.mCountedFiles : 0;
            if (CheckCard(t.mCard) == DRV_NOCARD) {
                t.mResult = TRC_CARD_PULLED;
                GoTo(&t, 121);
                return;
            }
            // The card can take the save when the file fits, its own old space counted as free.
            // The temporary copy is written while the old file still stands, so it needs room of
            // its own beside it; without that room the save still fits, written in place.
            const bool enough = t.mFreeBlocks >= t.mStillBlocks && t.mFreeFiles >= t.mStillFiles;
            t.mCopyRoom =
                t.mUseTemporaryCopy && t.mFreeBlocks >= t.mExtraBlocks && t.mFreeFiles >= t.mExtraFiles;
            if (enough) {
                t.mResult = TRC_OK;
                GoTo(&t, 121);
                return;
            }
            // The prompts show the file's whole needs, not what is missing.
            TextArgument slot = SlotArgument(t.mCard);
            TextArgument name = reinterpret_cast<TextArgument>(t.mInfo.displayName);
            if (t.mInfo.shortSpacePrompt) {
                PostPrompt(&t, text::NO_ROOM_SHORT, flags, t.mCallerId, "ss", {slot, name});
            } else if (t.mUseTemporaryCopy) {
                PostPrompt(&t, text::NO_ROOM_WITH_COPY, flags, t.mCallerId, "ssddsdd",
                           {slot, name, TextArgument(t.mFilesNeeded), TextArgument(t.mBlocksNeeded),
                            reinterpret_cast<TextArgument>(t.mInfo.displayString1),
                            TextArgument(t.mExtraFiles), TextArgument(t.mExtraBlocks)});
            } else {
                PostPrompt(&t, text::NO_ROOM, flags, t.mCallerId, "ssdd",
                           {slot, name, TextArgument(t.mFilesNeeded), TextArgument(t.mBlocksNeeded)});
            }
            GoTo(&t, 28);
            return;
        }
        case 28: {
            int answer = TakeAnswer(flags, t.mCallerId);
            if (!answer) {
                if (CheckCard(t.mCard) == DRV_NOCARD) {
                    t.mResult = TRC_CARD_PULLED;
                    GoTo(&t, 121);
                }
                return;
            }
            t.mOutcome = answer;
            GoTo(&t, 121);
            continue;
        }
        default: // 121
            if (t.mOutcome == OPTION_CANCEL)
                t.mResult = TRC_NO_ROOM;
            else if (t.mOutcome == OPTION_CARD_SCREEN)
                t.mResult = TRC_CARD_SCREEN;
            else if (t.mOutcome != 0)
                t.mResult = TRC_FAILED;
            mTaskManager.EndTask(&t);
            return;
        }
    }
}

// --- the start-game check (task 1) ----------------------------------------------------------------

void GCInterface::UpdateTaskTrcStartGame() {
    TaskTrcStartGame& t = mTaskTrcStartGame;
    if (!PassMsgTimerGate()) return;
    for (;;) {
        switch (t.mState) {
        case 0:
            t.mMounted = 0;
            GoTo(&t, 99);
            continue;
        case 99:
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
            t.mResult = mTaskTrcMount.mResult;
            if (t.mResult == TRC_OK || t.mResult == TRC_CARD_PULLED) {
                t.mMounted = 1;
                t.mCard = mTaskTrcMount.mCard; // the slot the search settled on
                GoTo(&t, 24);
            } else {
                t.mMounted = 0;
                GoTo(&t, 121);
            }
            return;
        case 24:
            if (t.mStep == 0) {
                TaskTrcCheckSpace& space = mTaskTrcCheckSpace;
                space.Init(true); // every file found is put to the game
                space.mCard = t.mCard;
                space.SetFile(t.mInfo.file);
                space.mCallerId = TASK_TRC_START_GAME;
                if (t.UseTemporaryCopy()) {
                    space.mUseTemporaryCopy = 1;
                    CopyName(space.mTemporaryName, t.mTemporaryName);
                    space.mExtraBlocks = t.mInfo.temporaryBlocksNeeded;
                }
                if (!StartSubTask(&space)) {
                    t.mResult = TRC_FAILED;
                    GoTo(&t, 121);
                    continue;
                }
                t.mStep = 25;
                return;
            }
            {
                const TaskTrcCheckSpace& space = mTaskTrcCheckSpace;
                t.mResult = space.mResult;
                bool pulled = space.mResult == TRC_CARD_PULLED &&
                              (space.mOutcome == 0 || space.mOutcome == OPTION_CANCEL ||
                               space.mOutcome == OPTION_CARD_SCREEN);
                GoTo(&t, space.mOutcome == OPTION_RETRY || pulled ? 99 : 121);
            }
            return;
        default: // 121
            UnmountIfMounted(&t);
            Finish(&t, MSG_TRC_START_GAME, t.mResult);
            mTaskMsg.card = t.mCard;
            return;
        }
    }
}

} // namespace Realmc
