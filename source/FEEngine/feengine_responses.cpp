// Running a response list.
#include "source/FEEngine/feengine.h"

#include "source/FEEngine/fepackage.h"
#include "source/FEEngine/feresponse.h"

namespace fe_responses {

// A button change: the object with that GUID highlighted, or for GUID 0 no button, silently.
void set_button(FEEngine* engine, FEPackage* package, u32 guid) {
    if (guid == 0) {
        package->SetCurrentButton(engine, nullptr, false);
        return;
    }
    // An unknown GUID leaves the selection as it is.
    if (FEObject* button = package->FindObjectByGUID(guid)) package->SetCurrentButton(engine, button, true);
}

// False for an object without a current script, so an IF on it takes the branch and an IF_NOT runs
// on.
bool current_script_is(const FEObject* object, u32 hash) {
    return object->currentScript && object->currentScript->nameHash == hash;
}

} // namespace fe_responses

void FEEngine::ProcessResponses(FEMessageResponse* list, FEObject* object, FEPackage* package,
                                unsigned long controlMask) {
    using namespace fe_responses;
    if (!list || !package) return;
    const u32 mask = static_cast<u32>(controlMask);
    // The condition cases assign i, and the loop's increment still follows: if the branch target
    // is 5, the next response run is number 6.
    for (unsigned long i = 0; i < list->count; ++i) {
        const FEResponse& r = list->responses[i];
        switch (r.type) {
        case FE_RESPONSE_SET_SCRIPT:
            if (!object) break; // not in a package's own list
            if (FEScript* script = object->FindScript(r.param)) {
                object->SetCurrentScript(script);
                // Rewinds the script, so setting the one already current plays it from the start.
                script->currentTime = 0;
            }
            break;
        case FE_RESPONSE_MESSAGE: {
            FEObject* target;
            if (r.target == FE_TARGET_GAME || r.target == FE_TARGET_PACKAGE)
                target = FEMessageTarget(r.target);
            else
                target = package->FindObjectByGUID(static_cast<u32>(r.target)); // none: every package
            // Only queued: the rest of this list runs before the message is delivered.
            QueueMessage(r.param, object, package, target, mask);
            break;
        }
        case FE_RESPONSE_MESSAGE_TO_GAME:
            QueueMessage(r.param, object, package, FEMessageTarget(FE_TARGET_GAME), mask);
            break;
        case FE_RESPONSE_SOUND:
            QueueMessage(r.param, object, package, FEMessageTarget(FE_TARGET_SOUND), mask);
            break;
        case FE_RESPONSE_SET_BUTTON:
            set_button(this, package, r.param);
            break;
        case FE_RESPONSE_ENABLE_INPUTS:
            // Works at once, not through the queue, and any parameter other than 1 disables
            // inputs.
            inputsEnabled = r.param == 1;
            break;
        case FE_RESPONSE_RECORD_BUTTON:
            // GUID 0 records that no button was current.
            RecordLastPackageButton(package->GetNameHash(), package->currentButton ? package->currentButton->guid : 0);
            break;
        case FE_RESPONSE_RECALL_BUTTON: {
            const unsigned long guid = RecallLastPackageButton(package->GetNameHash());
            // The fallback covers both nothing recorded and a recorded button that is no longer
            // found. It uses the response's parameter, where 0 clears the selection.
            if (FEObject* button = guid ? package->FindObjectByGUID(guid) : nullptr)
                package->SetCurrentButton(this, button, true);
            else
                set_button(this, package, r.param);
            break;
        }
        case FE_RESPONSE_USERS_TO_CHILD:
            QueuePackageUserTransfer(package, true, mask);
            break;
        case FE_RESPONSE_ALL_USERS_TO_CHILD:
            // 255 is cut down to the package's actual users when the command is queued.
            QueuePackageUserTransfer(package, true, 255);
            break;
        case FE_RESPONSE_USERS_TO_PARENT:
            QueuePackageUserTransfer(package, false, mask);
            break;
        case FE_RESPONSE_ALL_USERS_TO_PARENT:
            QueuePackageUserTransfer(package, false, 255);
            break;
        // A name type without a name queues nothing.
        case FE_RESPONSE_SWITCH_PACKAGE:
            if (r.GetText()) QueuePackageSwitch(r.GetText(), package);
            break;
        case FE_RESPONSE_PUSH_PACKAGE:
            // Hands over all the package's users, not just those who sent the message.
            if (r.GetText()) QueuePackagePush(r.GetText(), package, package->controlMask);
            break;
        case FE_RESPONSE_PUSH_PER_USER:
            if (!r.GetText()) break;
            // Queues one push per user, each with a single bit: mask 5 gives two pushes of the
            // same package, for 1 and 4.
            for (u32 j = 0; j < 8; ++j)
                if (mask & (1u << j)) QueuePackagePush(r.GetText(), package, 1u << j);
            break;
        case FE_RESPONSE_POP_PACKAGE:
            QueuePackagePop(package);
            break;
        case FE_RESPONSE_PUSH_NO_USERS:
            // With mask 0 the pushing package keeps its users and the new one starts with none.
            if (r.GetText()) QueuePackagePush(r.GetText(), package, 0);
            break;
        case FE_RESPONSE_RECORD_MARKER:
            RecordPackageMarker(package->GetName());
            break;
        case FE_RESPONSE_RECALL_MARKER:
            if (const char* name = RecallPackageMarker()) QueuePackageSwitch(name, package);
            break;
        case FE_RESPONSE_CLEAR_MARKERS:
            ClearPackageMarkers();
            break;
        case FE_RESPONSE_IF:
            // When the condition fails, control jumps past the if part. Without an object there is
            // no script to test, so the if part runs.
            if (object && !current_script_is(object, r.param)) i = list->FindConditionBranchTarget(i);
            break;
        case FE_RESPONSE_IF_NOT:
            if (object && current_script_is(object, r.param)) i = list->FindConditionBranchTarget(i);
            break;
        case FE_RESPONSE_ELSE:
            // Reached by running on: the if part ran.
            i = list->FindConditionBranchTarget(i);
            break;
        default:
            break; // 260, 1281 and unknown types do nothing here
        }
    }
}
