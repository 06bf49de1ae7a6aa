// The message queue and its delivery, the package commands, and what a package leaving the
// active list takes with it.
#include "source/FEEngine/feengine.h"

#include "source/FEEngine/felistbox.h"
#include "source/input/inputmanager.h"
#include "source/system/debugmsg.h"

#include <vector>

namespace fe_engine_messages {

constexpr u32 kScrollRight = 0x030471AC; // "Scroll Right"
constexpr u32 kScrollDown = 0xE10814A6;  // "Scroll Down"
constexpr u32 kScrollLeft = 0xE10C4AF9;  // "Scroll Left"
constexpr u32 kScrollUp = 0xFB814F13;    // "Scroll Up"

// The columns and rows a scroll message moves; false for any other message.
bool scroll_step(unsigned long message, long& dx, long& dy) {
    // Cleared first, so the outputs are defined even when the result is false.
    dx = dy = 0;
    switch (message) {
    case kScrollRight: dx = 1; return true;
    case kScrollDown: dy = 1; return true;
    case kScrollLeft: dx = -1; return true;
    case kScrollUp: dy = -1; return true;
    default: return false;
    }
}

// Compares addresses only and never reads through the sought pointer. Once found is set it stays
// set, whatever objects the callback is given afterwards.
struct FindPointer final : FEObjectCallback {
    explicit FindPointer(const FEObject* sought) : object(sought) {}
    bool Callback(FEObject* o) override {
        found = found || o == object;
        return !found;
    }
    const FEObject* object;
    bool found = false;
};

// True when the object is one of the package's (by address; target codes are not).
bool package_holds(FEPackage* package, const FEObject* object) {
    if (!object || FEIsTargetCode(object)) return false;
    FindPointer finder(object);
    package->ForAllObjects(finder);
    return finder.found;
}

} // namespace fe_engine_messages

// --- queueing ----------------------------------------------------------------------------------

void FEEngine::QueueMessage(unsigned long message, FEObject* from, FEPackage* package, FEObject* target,
                            unsigned long controlMask) {
    // The queue owns the node until ProcessMessageQueue or ForgetPackage deletes it. The from,
    // target and package pointers are borrowed, which is why ForgetPackage has to purge the nodes
    // of a package that leaves.
    auto* node = FE_NEW(FEMessageNode);
    node->from = from;
    node->target = target;
    node->package = package;
    node->message = static_cast<u32>(message);
    node->controlMask = static_cast<u32>(controlMask);
    if (debugHooks && gameInterface) gameInterface->DebugMessageQueued(message, from, package, target, controlMask);
    // Added at the tail, so messages are handled in the order they were queued; nothing is
    // delivered here.
    messageQueue.AddTail(node);
}

void FEEngine::SendMessageToGame(unsigned long message, FEObject* from, FEPackage* package,
                                 unsigned long controlMask) {
    if (gameInterface) gameInterface->NotificationMessage(message, from, controlMask, package);
}

// --- delivery ----------------------------------------------------------------------------------

void FEEngine::ProcessMessageQueue() {
    // Runs until the queue is empty, including messages that responses add along the way. The node
    // is unlinked before it is handled, so a nested run or a purge by ForgetPackage can't delete
    // the one in hand.
    while (auto* node = static_cast<FEMessageNode*>(messageQueue.RemHead())) {
        const u32 message = node->message;
        const u32 mask = node->controlMask;
        FEPackage* package = node->package;
        if (debugHooks && gameInterface)
            gameInterface->DebugMessageProcessed(message, node->target, node->from, package, mask);
        if (!FEIsTargetCode(node->target)) {
            ProcessObjectMessage(node->target, package, message, mask);
        } else {
            // The target field holds either an object's address or a small code stored as a
            // pointer, and the cast brings the code back.
            switch (static_cast<s32>(reinterpret_cast<intptr_t>(node->target))) {
            case FE_TARGET_ALL_PACKAGES:
                // The successor is read before delivery, because responses may take p off the
                // list.
                for (FEPackage *p = activePackages.GetFirst(), *next; p; p = next) {
                    next = FENextPackage(p);
                    DeliverToPackage(p, message, mask);
                }
                break;
            case FE_TARGET_GAME:
                SendMessageToGame(message, node->from, package, mask);
                break;
            case FE_TARGET_ALL_OWN:
                // Only the packages' own response lists run here; unlike FE_TARGET_ALL_PACKAGES,
                // objects registered as targets for the message get nothing.
                for (FEPackage *p = activePackages.GetFirst(), *next; p; p = next) {
                    next = FENextPackage(p);
                    ProcessGlobalMessage(p, message, mask);
                }
                break;
            case FE_TARGET_OWN_PACKAGE:
                if (package) ProcessGlobalMessage(package, message, mask);
                break;
            case FE_TARGET_PACKAGE:
                // Membership is tested at delivery time, since the message may have waited while
                // the list of active packages changed.
                if (package && activePackages.Contains(package)) DeliverToPackage(package, message, mask);
                break;
            case FE_TARGET_SOUND:
                if (gameInterface) gameInterface->NotifySoundMessage(message, node->from, mask, package);
                break;
            case FE_TARGET_ENGINE:
                // Takes effect in the middle of the input functions, which test the flag again
                // after draining the queue. Other messages to the engine are dropped.
                if (message == FE_MSG_ENABLE_ALL_INPUTS)
                    inputsEnabled = 1;
                else if (message == FE_MSG_DISABLE_ALL_INPUTS)
                    inputsEnabled = 0;
                break;
            default:
                break;
            }
        }
        delete node;
    }
}

// The package's own responses run first. The target list is looked up only afterwards, so it
// reflects whatever those responses changed.
void FEEngine::DeliverToPackage(FEPackage* package, unsigned long message, unsigned long controlMask) {
    ProcessGlobalMessage(package, message, controlMask);
    if (const FEMsgTargetList* targets = package->GetMessageTargets(message))
        for (u32 i = 0; i < targets->count; ++i)
            ProcessObjectMessage(targets->targets[i], package, message, controlMask);
}

void FEEngine::ProcessGlobalMessage(FEPackage* package, unsigned long message, unsigned long controlMask) {
    // The null object tells ProcessResponses that this is a package's own list: script changes are
    // skipped and conditions aren't tested.
    if (FEMessageResponse* response = package->FindResponse(message))
        ProcessResponses(response, nullptr, package, controlMask);
}

void FEEngine::ProcessObjectMessage(FEObject* object, FEPackage* package, unsigned long message,
                                    unsigned long controlMask) {
    if (!object) return;
    // A list box that takes a scroll message uses it up, and its response list is not searched for
    // that message.
    if (ProcessListBoxResponses(object, package, message) || ProcessCodeListBoxResponses(object, package, message))
        return;
    if (FEMessageResponse* response = object->FindResponse(message))
        ProcessResponses(response, object, package, controlMask);
}

bool FEEngine::ProcessListBoxResponses(FEObject* object, FEPackage*, unsigned long message) {
    FEListBox* box = object->AsListBox();
    long dx, dy;
    // The box test comes first, so dx and dy are set whenever they are used. A "Scroll Down"
    // message, for example, moves the selection by 0 columns and 1 row.
    if (!box || !fe_engine_messages::scroll_step(message, dx, dy)) return false;
    box->ScrollSelection(dx, dy);
    return true;
}

bool FEEngine::ProcessCodeListBoxResponses(FEObject* object, FEPackage*, unsigned long message) {
    FECodeListBox* box = object->AsCodeListBox();
    long dx, dy;
    if (!box || !fe_engine_messages::scroll_step(message, dx, dy)) return false;
    box->ScrollSelection(dx, dy);
    return true;
}

// --- package commands --------------------------------------------------------------------------

void FEEngine::QueuePackagePush(const char* name, FEPackage* from, unsigned long controlMask) {
    // The push itself waits for ProcessPackageCommands, which also frees the command.
    auto* command = FE_NEW(FEPackageCommand);
    command->SetName(name);
    command->commands = FE_PACKAGE_PUSH;
    command->controlMask = static_cast<u32>(controlMask);
    command->package = from;
    commandQueue.AddTail(command);
    // The users leave the pushing package at once, so their pads stop driving it while the push
    // waits. With a control mask of 3 and a push for 1, the package keeps 2.
    if (from) from->controlMask &= ~static_cast<u32>(controlMask);
}

void FEEngine::QueuePackageSwitch(const char* name, FEPackage* from) {
    if (!from) {
        DebugMsg("FEEngine::QueuePackageSwitch: no package to switch for \"%s\"\n", name ? name : "");
        return;
    }
    auto* command = FE_NEW(FEPackageCommand);
    command->SetName(name);
    // Both flags together mark a switch, which ProcessPackageCommands treats differently from a
    // removal followed by a separate push.
    command->commands = FE_PACKAGE_REMOVE | FE_PACKAGE_PUSH;
    // Saved before the mask is cleared below; the command is then the only record of who
    // controlled the package.
    command->controlMask = from->controlMask;
    command->package = from;
    commandQueue.AddTail(command);
    from->controlMask = 0;
}

void FEEngine::QueuePackagePop(FEPackage* from) {
    if (!from) {
        DebugMsg("FEEngine::QueuePackagePop: no package\n");
        return;
    }
    auto* command = FE_NEW(FEPackageCommand);
    command->commands = FE_PACKAGE_REMOVE;
    // The saved users are handed to the parent when the command runs.
    command->controlMask = from->controlMask;
    command->package = from;
    commandQueue.AddTail(command);
    from->controlMask = 0;
}

void FEEngine::QueuePackageUserTransfer(FEPackage* from, bool toChild, unsigned long controlMask) {
    if (!from) return;
    auto* command = FE_NEW(FEPackageCommand);
    command->commands = toChild ? FE_PACKAGE_USERS_TO_CHILD : FE_PACKAGE_USERS_TO_PARENT;
    // Limits the request to users the package really has: 255 against a control mask of 5 gives 5.
    // Unlike the push and pop commands, this leaves the mask alone until the command runs.
    command->controlMask = static_cast<u32>(controlMask) & from->controlMask;
    command->package = from;
    commandQueue.AddTail(command);
}

void FEEngine::ProcessPackageCommands() {
    // The command is unlinked before it is carried out, so a purge of the queue for its package
    // can't delete it while it is in use.
    while (auto* command = static_cast<FEPackageCommand*>(commandQueue.RemHead())) {
        FEPackage* const from = command->package;
        const u32 mask = command->controlMask;
        const bool isSwitch = (command->commands & (FE_PACKAGE_REMOVE | FE_PACKAGE_PUSH)) ==
                              (FE_PACKAGE_REMOVE | FE_PACKAGE_PUSH);
        // The new package is pushed at level + 1. Without a source that is 0; pushed from level 2
        // it is 3; a switch at level 2 first drops to 1 and so lands on 2 again.
        long level = from ? from->level : -1;
        bool removed = false;
        FEPackage* removedParent = nullptr;
        std::vector<FEPackage*> orphans; // the switched package's children, for its replacement

        if ((command->commands & FE_PACKAGE_REMOVE) && from) {
            removedParent = from->parent;
            // The children are collected before unloading, because their parent links no longer
            // point to this package afterwards.
            if (isSwitch)
                for (FEPackage* p = activePackages.GetFirst(); p; p = FENextPackage(p))
                    if (p->parent == from) orphans.push_back(p);
            // Parent, users and level are all taken from the package before UnloadPackage, after
            // which it must not be read.
            if (from->parent) from->parent->controlMask |= mask;
            level = from->level - 1;
            // Unloading gives the children the parent; a switch hands them to the replacement below.
            UnloadPackage(from);
            removed = true;
        }

        FEPackage* pushed = nullptr;
        if (command->commands & FE_PACKAGE_PUSH) {
            pushed = PushPackage(command->GetName(), static_cast<unsigned char>(level + 1), mask);
            if (pushed) {
                bool portStep = true;
                if (isSwitch && removed) {
                    pushed->parent = removedParent;
                    // Membership is checked before the parent is read, as a child may have left
                    // the list. Only children that now hang from the removed package's parent are
                    // moved to the replacement.
                    for (FEPackage* orphan : orphans)
                        if (activePackages.Contains(orphan) && orphan->parent == removedParent) orphan->parent = pushed;
                } else if (from) {
                    pushed->parent = from;
                    // QueuePackagePush already took these bits; clearing them again covers users
                    // who came back while the command was waiting.
                    from->controlMask &= ~mask;
                } else {
                    pushed->parent = nullptr;
                    portStep = false;
                }
                // The pad of a single user: masks 1, 2, 4 and 8 give pads 0 to 3.
                const u32 k = mask >> 1;
                // Masks such as 6 or 15 give 3 or 7 and leave the port untouched.
                if (portStep && (k <= 2 || k == 4))
                    pushed->port = static_cast<u8>(g_inputMgr.GetPortNum(k == 4 ? 3 : static_cast<unsigned char>(k)));
            }
        }

        // After a removal from is a stale pointer, so the transfers below must not use it.
        const bool stillThere = from && !removed;
        if ((command->commands & FE_PACKAGE_USERS_TO_PARENT) && stillThere && from->parent) {
            // Cut down again, because the control mask may have changed since the transfer was
            // queued. The bits leave one package and enter the other, so no user is lost.
            const u32 bits = from->controlMask & mask;
            from->controlMask &= ~bits;
            from->parent->controlMask |= bits;
            QueueMessage(FE_MSG_USERS_TRANSFERRED, nullptr, from->parent, FEMessageTarget(FE_TARGET_PACKAGE), mask);
        }
        if ((command->commands & FE_PACKAGE_USERS_TO_CHILD) && stillThere) {
            FEPackage* child = activePackages.GetFirst();
            // With several children the first in list order gets the users; with none they stay
            // where they are.
            while (child && child->parent != from)
                child = FENextPackage(child);
            if (child) {
                const u32 bits = from->controlMask & mask;
                from->controlMask &= ~bits;
                child->controlMask |= bits;
                QueueMessage(FE_MSG_USERS_TRANSFERRED, nullptr, child, FEMessageTarget(FE_TARGET_PACKAGE), mask);
            }
        }
        delete command;
    }
}

// --- a package leaving ---------------------------------------------------------------------------

void FEEngine::ForgetPackage(FEPackage* package) {
    using fe_engine_messages::package_holds;
    for (FEMinNode *n = commandQueue.head, *next; n; n = next) {
        // Read before the node may be deleted; the loop over messages does the same.
        next = n->next;
        if (static_cast<FEPackageCommand*>(n)->package == package) delete commandQueue.RemNode(n);
    }
    for (FEMinNode *n = messageQueue.head, *next; n; n = next) {
        next = n->next;
        const auto* message = static_cast<FEMessageNode*>(n);
        // A message goes if it names the package or if its sender or target is one of the
        // package's objects. The search walks those objects, so this must run while they still
        // exist.
        if (message->package == package || package_holds(package, message->from) ||
            package_holds(package, message->target))
            delete messageQueue.RemNode(n);
    }
    // Otherwise a later release could be compared with the address of an object that is gone.
    for (FEObject*& pressed : pressedObject)
        if (package_holds(package, pressed)) pressed = nullptr;
    // Children move up to the package's own parent, so no link to the leaving package remains.
    activePackages.ReplaceParentLinks(package, package->parent);
}
