// The per-object script step: the clock and its end, events, and track evaluation.
#include "source/FEEngine/fepackage.h"

#include "source/FEEngine/feengine.h"

#include <algorithm>
#include <climits>

namespace fe_script_step {

// A clock value held in 32 bits.
s32 clock_value(long long t) {
    // Saturates instead of wrapping, so a sum past the 32-bit range stays at its limit and keeps
    // its sign.
    return static_cast<s32>(std::clamp<long long>(t, INT_MIN, INT_MAX));
}

// The finished mark of a play-once script: length + 1.
s32 finished_mark(s32 length) {
    // The addition is done unsigned because a length of INT_MAX would overflow as a signed sum.
    return static_cast<s32>(static_cast<u32>(length) + 1u);
}

// Setting bits always asks for a redraw as well. Clearing goes through ClearHeldFlags instead,
// which may keep the bits.
void set_flags(FEObject* object, u32 bits) {
    object->flags |= bits | FE_OBJ_REDRAW;
}

} // namespace fe_script_step

void FEPackage::UpdateObject(FEObject* object, long stepTicks) {
    UpdateObjectScript(object, stepTicks);
}

// Moves the clock first, then handles the end and the events, and evaluates the tracks last, so
// that they see the final clock and script of the step.
bool FEPackage::UpdateObjectScript(FEObject* object, long stepTicks) {
    using namespace fe_script_step;
    FEScript* script = object->currentScript;
    if (!script) return false;
    const s32 L = script->length;
    const s32 t0 = script->currentTime;
    // The sum is made in 64 bits and a negative result becomes 0, so negative ticks cannot take
    // the clock below the start.
    const s32 t = clock_value(std::max<long long>(0, static_cast<long long>(t0) + stepTicks));
    script->currentTime = t;

    if (executing) {
        const u32 mode = script->GetPlayMode();
        if (t < L) {
            if (mode != FE_SCRIPT_INERT && script->events.count) {
                // A loop clock that moved backwards counts as a wrap through the end. With length
                // 100, a step from 90 to 10 fires [90, 100] and then [0, 10).
                if (mode == FE_SCRIPT_LOOP && t < t0) {
                    IssueScriptMessages(engine, object, script, t0, L);
                    IssueScriptMessages(engine, object, script, 0, t);
                } else if (mode == FE_SCRIPT_PINGPONG && t0 >= L) {
                    IssueScriptMessages(engine, object, script, 0, t);
                } else {
                    // If the clock moved backwards here, the interval is reversed and
                    // IssueScriptMessages fires nothing.
                    IssueScriptMessages(engine, object, script, t0, t);
                }
            }
        } else if (FEScript* next = script->nextScript) {
            // The follow-on takes over with the time left past the end.
            UpdateObjectTracks(object, script);
            // The old script is rewound before its last events go out, and after its tracks were
            // evaluated at the clock past the end. Swapping these would leave the object with the
            // values of time 0.
            script->currentTime = 0;
            IssueScriptMessages(engine, object, script, t0, L);
            object->SetCurrentScript(next);
            // With length 100, a step of 10 from 95 ends at 105, so the follow-on starts at 5 and
            // fires its events up to there. Its own end, if already reached, waits for the next
            // step.
            next->currentTime = clock_value(static_cast<long long>(t) - L);
            IssueScriptMessages(engine, object, next, 0, next->currentTime);
        } else {
            switch (mode) {
            case FE_SCRIPT_PLAY_ONCE:
                IssueScriptMessages(engine, object, script, t0, L);
                // The mark lies past the length, so the next step starts its interval beyond the
                // end and fires nothing. With length 100, a step from 95 fires [95, 100] and
                // stores 101; the interval from 101 to 100 is then empty.
                script->currentTime = finished_mark(L);
                break;
            case FE_SCRIPT_LOOP:
                // A length of 0 would divide by zero below, so such a loop just rests at its
                // length.
                if (L > 0) {
                    IssueScriptMessages(engine, object, script, t0, L);
                    // A long step fires one wrap only: from 90 to 250 with length 100, the events
                    // of [90, 100] and [0, 50) go out, and the full pass between them adds none.
                    script->currentTime = t % L;
                    IssueScriptMessages(engine, object, script, 0, script->currentTime);
                    object->SetupMoveToTracks();
                } else {
                    script->currentTime = L;
                }
                break;
            case FE_SCRIPT_PINGPONG:
                // The clock covers a forward and a backward pass, 0 to 2L - 1. With length 100,
                // 150 stays as it is and 210 becomes 10. The 64-bit factor keeps 2L from
                // overflowing.
                script->currentTime = L > 0 ? clock_value(t % (2LL * L)) : L;
                break;
            default:
                break;
            }
        }
    }

    // A finished play-once script costs nothing until the object is changed from outside.
    const bool finished = executing && object->currentScript == script && t0 == finished_mark(L) &&
                          script->currentTime == finished_mark(L);
    // The step that reaches the end still evaluates, because its clock started below the mark. The
    // current script is read again here, as a follow-on or an event handler may have replaced it.
    if (!finished || (object->flags & FE_OBJ_CHANGED)) UpdateObjectTracks(object, object->currentScript);
    return finished;
}

void FEPackage::UpdateObjectTracks(FEObject* object, FEScript* script) {
    using fe_script_step::set_flags;
    if (!script) return;
    const long t = script->currentTime;
    const auto evaluate = [&](FEKeyTrack& track) {
        if (!track.FitsDataBlock(object->dataSize)) return; // reads and writes nothing
        void* out = object->data + track.GetByteOffset();
        if (executing)
            FEKeyInterpFast(&track, t, out);
        else
            FEKeyInterp(&track, t, out);
    };

    // The colour first: an invisible object animates nothing else.
    FEKeyTrack* colour = script->trackCount > 0 && script->tracks[0].dataOffset == 0 ? &script->tracks[0] : nullptr;
    if (colour) {
        // Asked before the evaluation, so a track that this evaluation finishes still counts as
        // animating for the step.
        const bool wasDone = colour->IsDone();
        evaluate(*colour);
        if (executing) {
            if (wasDone)
                ClearHeldFlags(object, FE_OBJ_COLOR_ANIMATING);
            else
                set_flags(object, FE_OBJ_COLOR_ANIMATING);
        }
    } else if (executing) {
        ClearHeldFlags(object, FE_OBJ_COLOR_ANIMATING);
    }

    bool transform = false;
    // The alpha is read after the colour track has written it. At 0 the other tracks are skipped
    // and the transform flag is treated as not animating.
    if (object->GetColor().a != 0) {
        for (s32 i = 0; i < script->trackCount; ++i) {
            FEKeyTrack& track = script->tracks[i];
            // Colour, pivot, position, rotation and size lie in words 0 to 15.
            if (!track.IsDone() && track.dataOffset >= 0 && track.dataOffset < 16) transform = true;
            evaluate(track);
        }
    }
    if (executing) {
        if (transform)
            set_flags(object, FE_OBJ_TRANSFORM_ANIMATING);
        else
            ClearHeldFlags(object, FE_OBJ_TRANSFORM_ANIMATING);
    }
}

void FEPackage::IssueScriptMessages(FEEngine* eng, FEObject* object, FEScript* script, long from, long to) {
    // An empty interval with from equal to to still passes, because it can hold an event exactly
    // at the script's length.
    if (!eng || !script || to < from) return;
    const bool throughEnd = to == script->length;
    const auto before_end = [&](u32 time) {
        return throughEnd ? time <= static_cast<u32>(to) : time < static_cast<u32>(to);
    };
    // Event times compare unsigned. The list is re-read at every event: the game may change the
    // script while it handles one.
    s32 i = 0;
    // Both loops rely on the events being in ascending time order: this one skips to the first in
    // range, the next stops at the first one past it.
    while (i < script->events.count && script->events.events[i].time < static_cast<u32>(from))
        ++i;
    for (; i < script->events.count && before_end(script->events.events[i].time); ++i) {
        // A copy, because the handler called below may change the list this event came from.
        const FEEvent event = script->events.events[i];
        switch (event.target) {
        case FE_TARGET_GAME:
            eng->SendMessageToGame(event.message, object, this, controlMask);
            break;
        case FE_TARGET_PACKAGE:
        case FE_TARGET_SOUND:
        case FE_TARGET_ENGINE:
            eng->QueueMessage(event.message, object, this, FEMessageTarget(event.target), controlMask);
            break;
        default: {
            // 0 or the GUID of an object of this package.
            const u32 guid = static_cast<u32>(event.target);
            // Takes effect at once instead of being queued. A GUID that is not found leaves the
            // package without a current button.
            if (event.message == FE_MSG_SET_CURRENT_BUTTON) {
                SetCurrentButton(eng, FindObjectByGUID(guid), true);
                break;
            }
            FEObject* target = event.target == 0 ? nullptr : FindObjectByGUID(guid);
            eng->QueueMessage(event.message, object, this, target, controlMask); // unknown: all packages
            break;
        }
        }
    }
}
