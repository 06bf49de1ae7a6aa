#pragma once
// Authored-state images (".aso"), as `Norv::Character::State::Load` restores them
// (source/Character/state.h gives the layout, source/Character/operation.h the record classes): the
// State header, substate records with their names, records of every operation, operator and operand
// class, and optionally the state's own bank object, placed on a 16-byte boundary at the end. Every
// call appends a record and answers its offset, which later records and substates point at (one
// record may be named by several pointers). The hostile images break one thing each.

#include "tools/serialimage/serial_image.h"

#include <string>
#include <vector>

namespace tools::anim {

struct AsoOpcode {
    u16 frame = 0;
    u16 code = 0;
    u16 argLow = 0;
    u16 argHigh = 0;
    u16 arg2 = 0;
};

struct AsoRegion {
    u32 a, b, c;
};

struct AsoRange {
    float low, high;
};

class AsoWriter {
public:
    explicit AsoWriter(u32 substateCount);

    // Substate i's record: its root operation (0 = none) and name (empty: unnamed).
    void Substate(u32 i, u32 operation, const std::string& name = "");

    // Operations.
    u32 Animation(u32 slot, u32 minLoops = 1, u32 maxLoops = 1, const std::string& name = "",
                  const std::vector<AsoOpcode>& opcodes = {});
    u32 Message();
    u32 Transition(u32 target, u32 blendFrames, const std::string& name = "");
    u32 Compound(u32 op, const std::vector<u32>& operands);

    // Operators.
    u32 SequenceOperator();
    u32 RandomOperator();
    u32 SelectionOperator(const std::string& valueName);
    u32 TurnOperator(const std::string& valueName);
    u32 ScriptOperator(const std::string& text);
    u32 AuthoredTransitionOperator(u32 from, u32 to);
    u32 MatrixBlendOperator(const std::string& x, const std::string& y, const std::vector<AsoRegion>& regions);
    u32 LinearBlendOperator(const std::string& valueName, const std::vector<AsoRange>& ranges);

    // Operands.
    u32 SimpleOperand(u32 operation);
    u32 WeightedOperand(u32 operation, u32 weight);
    u32 MatrixBlendOperand(u32 operation, float x, float y);
    u32 TurnOperand(u32 operation, float turn, bool cached = false, float angle = 0.0f);

    // A compound of the operator over simple operands of the operations.
    u32 Sequence(const std::vector<u32>& operations);

    // The state's own bank (a bank object, anim_objects.h), written at the end.
    void Bank(const std::vector<u8>& bankObject) { m_bank = bankObject; }

    tools::serialimage::Writer& writer() { return m_writer; }
    std::vector<u8> Take();

private:
    u32 Name(u32 record, u32 pointerAt, const std::string& name);

    tools::serialimage::Writer m_writer;
    u32 m_count;
    std::vector<u8> m_bank;
};

// A state with every operation, operator and operand class (substates "all", "walk", "blend",
// "turn", "pick", "authored", "jump"; animations are slots 0 and 1 of the bank given, or ids in the
// level bank without one).
std::vector<u8> AsoEveryClass(const std::vector<u8>& bankObject = {});

struct HostileAso {
    std::string what;
    std::vector<u8> bytes;
};
// One image per refusal of the loader.
std::vector<HostileAso> HostileAsoImages();

} // namespace tools::anim
