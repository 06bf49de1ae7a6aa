#pragma once
// A choreographer double that replays scripted frames to its client: each `EvalPose` delivers the
// next frame's animation starts (`StartAnimCallback`), opcodes (the registered opcode handler),
// cycle ends (`OnCycleEnd`) and root motion (`MoveTo`), then `UpdateAnimCallback` with the
// evaluation's seconds, in the order a real evaluation reports them. Past the last frame it
// delivers the last frame's root motion again (`repeatLast`) or nothing. States asked of it are
// recorded, not played, with the partition they were asked on; partitions switched on and off are
// recorded. Plug it in with `CAnimObject::UseChoreographer`.

#include "source/Character/choreographer.h"

#include <string>
#include <vector>

namespace replay_test {

class ReplayChoreographer : public Norv::Character::Choreographer {
public:
    struct Frame {
        std::vector<float> starts; // animation durations, seconds
        std::vector<Norv::Character::Opcode> opcodes;
        int cycleEnds = 0;
        bool moves = true;
        COORD3 delta = {0.0f, 0.0f, 0.0f}; // root motion in the character's frame
        float turn = 0.0f;                 // radians
    };
    struct StateRequest {
        std::string name;
        Norv::Task* task;
        float blend;
        const Norv::Character::Skeleton::Partition* partition = nullptr; // null: the whole body
    };

    explicit ReplayChoreographer(Norv::Character::ChoreographerClient* client) : Choreographer(client) {}

    // A frame that only moves.
    static Frame Move(float x, float y, float z = 0.0f, float turn = 0.0f) {
        Frame f;
        f.delta = {x, y, z};
        f.turn = turn;
        return f;
    }
    static Norv::Character::Opcode Op(u16 code, u32 argument = 0, u16 arg2 = 0) {
        Norv::Character::Opcode op{};
        op.code = code;
        op.argLow = static_cast<u16>(argument & 0xFFFFu);
        op.argHigh = static_cast<u16>(argument >> 16);
        op.arg2 = arg2;
        return op;
    }

    void EvalPose(float dt) override {
        ++evaluations;
        seconds.push_back(dt);
        Norv::Character::ChoreographerClient* client = GetClient();
        const Frame* frame = nullptr;
        if (next < frames.size())
            frame = &frames[next++];
        else if (repeatLast && !frames.empty())
            frame = &repeated;
        if (frame && client) {
            for (float duration : frame->starts)
                client->StartAnimCallback(duration);
            for (Norv::Character::Opcode op : frame->opcodes)
                if (Norv::Character::Opcode::Handler* handler = GetOpcodeHandler()) handled.push_back(handler->Execute(op));
            for (int i = 0; i < frame->cycleEnds; ++i)
                client->OnCycleEnd();
            if (frame->moves) client->MoveTo(frame->delta, frame->turn);
        }
        if (next == frames.size() && !frames.empty()) {
            repeated = Move(frames.back().delta.x, frames.back().delta.y, frames.back().delta.z, frames.back().turn);
            repeated.moves = frames.back().moves;
        }
        if (client) client->UpdateAnimCallback(dt);
    }
    void SetState(const char* name, Norv::Task* task, float blend,
                  const Norv::Character::Skeleton::Partition* partition) override {
        states.push_back({name ? name : "", task, blend, partition});
    }
    // Partitions switched on and off are recorded too (and switched as the real one does).
    void Enable(Norv::Character::Skeleton::Partition* partition) override {
        enabled.push_back(partition);
        Choreographer::Enable(partition);
    }
    void Disable(Norv::Character::Skeleton::Partition* partition) override {
        disabled.push_back(partition);
        Choreographer::Disable(partition);
    }

    std::vector<Frame> frames;
    size_t next = 0;
    bool repeatLast = false;
    Frame repeated;
    int evaluations = 0;
    std::vector<float> seconds;
    std::vector<bool> handled;
    std::vector<StateRequest> states;
    std::vector<const Norv::Character::Skeleton::Partition*> enabled, disabled;
};

} // namespace replay_test
