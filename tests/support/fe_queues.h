/*
 * Copies the engine's message and package-command queues into vectors, walking each from head to
 * tail, so that a test can compare the contents in queue order. Nothing is removed or run, and an
 * empty queue gives an empty vector. The object and package pointers are copied as they stand and
 * own nothing.
 */
#pragma once
// Reading the front-end engine's message and package-command queues in tests.

#include "source/FEEngine/feengine.h"

#include <string>
#include <vector>

namespace fe_test {

struct QueuedMessage {
    u32 message;
    FEObject* from;
    FEPackage* package;
    FEObject* target;
    u32 controlMask;
};
inline std::vector<QueuedMessage> QueuedMessages(const FEEngine& engine) {
    std::vector<QueuedMessage> out;
    for (FEMinNode* n = engine.messageQueue.head; n; n = n->next) {
        // The list links plain FEMinNode, so the cast relies on this queue holding only
        // FEMessageNode.
        const auto* m = static_cast<const FEMessageNode*>(n);
        out.push_back({m->message, m->from, m->package, m->target, m->controlMask});
    }
    return out;
}
inline std::vector<u32> QueuedMessageHashes(const FEEngine& engine) {
    std::vector<u32> out;
    for (const QueuedMessage& m : QueuedMessages(engine))
        out.push_back(m.message);
    return out;
}

struct QueuedCommand {
    bool hasName;
    std::string name;
    u32 commands;
    u32 controlMask;
    FEPackage* package;
};
inline std::vector<QueuedCommand> QueuedCommands(const FEEngine& engine) {
    std::vector<QueuedCommand> out;
    for (FEMinNode* n = engine.commandQueue.head; n; n = n->next) {
        const auto* c = static_cast<const FEPackageCommand*>(n);
        // A std::string cannot be built from null, so a missing name becomes empty text and
        // hasName tells the two apart.
        out.push_back({c->GetName() != nullptr, c->GetName() ? c->GetName() : "", c->commands, c->controlMask, c->package});
    }
    return out;
}

} // namespace fe_test
