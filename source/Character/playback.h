#pragma once
// The playback task: the leaf that plays one animation of a state (its animation slot, `State::Cache`)
// a number of times. Each evaluation advances the time, writes the still pose and then the
// animation into the bones under the current mask, turns the root's movement since the last
// evaluation into root motion (also across loop boundaries, reporting each cycle end), and fires
// the opcodes of the animation frames it passed. Loop count 0 holds the last frame for ever.
//
// An animation slot that gives no animation (an id the level bank lacks, a refused entry) plays an
// animation of duration 0: the playback stays busy, writes the still pose and fires nothing; this is
// reported once when it is made. Without a current choreographer or client skeleton at creation the
// root transforms at the start and the end are the identity.
//
// From the pool "Task Pool (Playback)". Main thread, inside a choreographer's evaluation.

#include "source/Character/animation.h"
#include "source/Character/task.h"

#include <cstddef>

namespace Norv {
namespace Character {

struct Opcode;

class Playback : public Task {
public:
    static Resource::Pointer<Playback> Create(Resource::Pointer<State>& state, unsigned int substate, Task* parent,
                                              unsigned int slot, const char* name, float start, unsigned int loops);

    Playback(State* state, unsigned int substate, Task* parent, unsigned int slot, const char* name, float start,
             unsigned int loops);
    ~Playback() override;

    // The opcodes (owned by the operation graph); applies the pose changes of those at frame 0.
    void AssignOpcodes(unsigned int count, Opcode* opcodes);

    bool Busy() override;
    void EvalPose(float dt, float* pose) override;
    // Loop count x duration.
    float GetAnimDuration() override;
    // The root's travel over one cycle.
    COORD3 GetAnimTranslation() override;
    // The signed angle about z between the root's x axis at the start and at the end.
    float GetTotalRootZAxisRotation() override;
    void Dump(unsigned int depth) override;

    // A pose-change opcode sets the core pose and tells the parent.
    void CheckForPoseChange(Opcode& op);
    void HandleOpcodes();

    float GetTime() const { return m_time; }
    float GetCycleTime() const { return m_cycleTime; }
    float GetEndTime() const { return m_endTime; }
    float GetDuration() const { return m_duration; }
    Animation* GetAnimation() const { return m_animation.Get(); }
    unsigned int GetSlot() const { return m_slot; }
    // The name given at creation, kept for debugging.
    const char* GetName() const { return m_name; }

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p, std::size_t size) noexcept;

private:
    void FireOpcode(Opcode& op);

    Resource::Pointer<Animation> m_animation;
    float m_time;
    float m_cycleTime = 0.0f;
    float m_endTime = 0.0f;
    float m_duration = 0.0f;
    unsigned int m_loops;
    unsigned int m_slot;
    const char* m_name;
    COORD3 m_t0 = {0, 0, 0}, m_t1 = {0, 0, 0}, m_tp = {0, 0, 0};
    COORD4 m_q0 = {0, 0, 0, 1}, m_q1 = {0, 0, 0, 1}, m_qp = {0, 0, 0, 1};
    COORD4 m_q0Inverse = {0, 0, 0, 1}, m_qpInverse = {0, 0, 0, 1};
    COORD4 m_cycleRotation = {0, 0, 0, 1};
    unsigned int m_opcodeCount = 0;
    Opcode* m_pOpcodes = nullptr;
    float m_lastOpcodeTime;
    int m_opcodesStarted = 0;
};

} // namespace Character
} // namespace Norv
