#pragma once
// A character for the choreography layer's tests: a `ChoreographerClient` that records every call
// (root motion summed and per call, headings, animation callbacks, cycle ends), answers named values
// a test sets and hands out a skeleton a test binds; and an opcode handler that records the opcodes
// it is given.

#include "source/Character/choreographer.h"

#include <map>
#include <string>
#include <vector>

namespace character_test {

class RecordingClient : public Norv::Character::ChoreographerClient {
public:
    struct Move {
        COORD3 translation;
        float heading;
    };

    void MoveTo(const COORD3& translation, float heading) override;
    Norv::Character::Skeleton* GetSkeleton() override { return skeleton; }
    COORD3 GetPosition() override { return position; }
    float GetRotation() override { return rotation; }
    void SetPosition(const COORD3& p) override { position = p; }
    void SetRotation(const float& heading) override;
    void StartAnimCallback(const float& duration) override { durations.push_back(duration); }
    void UpdateAnimCallback(const float& dt) override { updates.push_back(dt); }
    float GetValue(const char* name) override;
    int EvaluateScript(const char*, unsigned int, const char* name) override;
    void OnCycleEnd() override { ++cycleEnds; }

    Norv::Character::Skeleton* skeleton = nullptr;
    COORD3 position = {0, 0, 0};
    float rotation = 0.0f;
    std::map<std::string, float> values; // named values; others answer 0
    std::vector<Move> moves;
    COORD3 travelled = {0, 0, 0}; // sum of the translations
    float turned = 0.0f;          // sum of the headings
    std::vector<float> rotations; // SetRotation, in order
    std::vector<float> durations;
    std::vector<float> updates;
    std::vector<std::string> scripts;
    int cycleEnds = 0;
};

class RecordingHandler : public Norv::Character::Opcode::Handler {
public:
    bool Execute(Norv::Character::Opcode& op) override;
    std::vector<Norv::Character::Opcode> opcodes;
    // The codes in order.
    std::vector<unsigned> Codes() const;
};

} // namespace character_test
