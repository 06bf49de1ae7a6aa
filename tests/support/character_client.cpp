// The recording character of the choreography tests.
#include "tests/support/character_client.h"

namespace character_test {

void RecordingClient::MoveTo(const COORD3& translation, float heading) {
    moves.push_back({translation, heading});
    // Adds the translation as given, not turned by the heading; position stays as it was, so
    // GetPosition does not follow the root motion.
    travelled = {travelled.x + translation.x, travelled.y + translation.y, travelled.z + translation.z};
    turned += heading;
}

void RecordingClient::SetRotation(const float& heading) {
    rotations.push_back(heading);
    rotation = heading;
}

float RecordingClient::GetValue(const char* name) {
    // A null name is looked up as the empty string, and find, unlike operator[], adds no entry for
    // a name the test never set.
    auto it = values.find(name ? name : "");
    return it == values.end() ? 0.0f : it->second;
}

int RecordingClient::EvaluateScript(const char*, unsigned int, const char* name) {
    scripts.push_back(name ? name : "");
    return 0;
}

bool RecordingHandler::Execute(Norv::Character::Opcode& op) {
    // Stores a copy, so later changes to op do not alter the record.
    opcodes.push_back(op);
    return true;
}

std::vector<unsigned> RecordingHandler::Codes() const {
    std::vector<unsigned> codes;
    for (const auto& op : opcodes)
        codes.push_back(op.code);
    return codes;
}

} // namespace character_test
