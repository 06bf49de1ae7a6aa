#pragma once
// Set-up of the task kinds' tests: a three-bone skeleton (root, "JO_a", "JO_b"), a recording
// character with its choreographer current for the whole test, a root task that records what climbs
// the tree (and hands it on to the choreographer, as a state iterator does), banks of tracks made
// into states, and a task that writes a fixed pose.

#include "tests/character/character_fixture.h"

#include "lib/prismanim/animbank.h"
#include "source/Character/choreographer.h"
#include "source/Character/posebuffer.h"
#include "source/Character/state.h"
#include "source/Character/task.h"
#include "tests/support/character_client.h"
#include "tools/anim/track_writer.h"

#include <memory>
#include <string>
#include <vector>

namespace character_test {

using Norv::Character::Task;
using TaskPtr = Norv::Resource::Pointer<Task>;
using StatePtr = Norv::Resource::Pointer<Norv::Character::State>;

// The root of a test tree: records notifications and promotions, and passes notifications on to
// the current choreographer.
class RootTask : public Task {
public:
    RootTask() : Task(nullptr, 0, nullptr) {}
    void Dump(unsigned int depth) override { DumpPrefix(depth); }
    void HandleMessage() override { log.push_back("message"); }
    void HandleOpcode(Norv::Character::Opcode& op) override {
        log.push_back("opcode " + std::to_string(op.code));
        if (auto* c = Norv::Character::Choreographer::Current()) c->HandleOpcode(op);
    }
    void HandlePose(unsigned int pose) override {
        Task::HandlePose(pose);
        log.push_back("pose " + std::to_string(pose));
    }
    void HandleRotation(float angle) override {
        rotations.push_back(angle);
        if (auto* c = Norv::Character::Choreographer::Current()) c->HandleRotation(angle);
    }
    void HandleCycleEnd() override { ++cycleEnds; }
    void HandleAnimDuration(float d) override { durations.push_back(d); }
    void Promote(TaskPtr& task) override {
        promoted.push_back(task.Get());
        held = task;
        if (task) task->Reparent(this);
    }

    std::vector<std::string> log;
    std::vector<float> rotations;
    std::vector<float> durations;
    std::vector<Task*> promoted;
    TaskPtr held;
    int cycleEnds = 0;
};

// Writes the same record into every bone it is given (masked by the choreographer); counts its
// evaluations with and without a pose; its busy answer is set by the test; it can raise a message
// or a pose change, or promote a task, while it is evaluated.
class PoseTask : public Task {
public:
    explicit PoseTask(Task* parent, float translationX = 0.0f, const float* rotation = nullptr)
        : Task(nullptr, 0, parent) {
        sqt[8] = translationX;
        if (rotation)
            for (int k = 0; k < 4; ++k)
                sqt[4 + k] = rotation[k];
    }
    void Dump(unsigned int depth) override;
    bool Busy() override { return busy; }
    void EvalPose(float dt, float* pose) override;

    float sqt[12] = {1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    bool busy = true;
    int withPose = 0;
    int withoutPose = 0;
    float time = 0.0f;
    bool raiseMessage = false;
    int raisePose = -1;
    TaskPtr promote; // handed to the parent's Promote at the next evaluation
};

class TaskTest : public CharacterTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A state over a bank of the tracks (animation i is slot i); the bank lives until the test ends.
    StatePtr TrackState(const std::vector<tools::anim::Track>& tracks);

    // A fresh output pose of the still skeleton, evaluated by `task` over `dt`.
    float* Evaluate(Task& task, float dt);

    RecordingClient client;
    RecordingHandler handler;
    Norv::Character::Skeleton skeleton;
    std::unique_ptr<Norv::Character::Choreographer> choreographer;
    std::unique_ptr<Norv::Character::ChoreoContext::Scope> current;
    Norv::Resource::Pointer<RootTask> root;

private:
    std::vector<u8> m_skeletonObject;
    std::vector<std::unique_ptr<tools::anim::PlacedImage>> m_banks;
    std::vector<PrismAnim::AnimBank*> m_constructed;
};

// The rotation about z by `angle` radians (x, y, z, w).
std::vector<float> RotationZ(float angle);
// The angle about z of a rotation about z (sign of w folded in).
float AngleZ(const float* q);

} // namespace character_test
