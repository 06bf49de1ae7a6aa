#pragma once
// A render method for the props of the command tests, "Test_CptProbe": fields 0 "Parameters" 16,
// 1 "Coordinates" 12 (f32 xyz), 2 "Colours" 4, 3 "State" 60, 4 "ModelMatrix" 64 (bound to the
// graphics library's model matrix). Its block notes, for every primitive it draws, the model matrix
// and the global colour modifier in force, then submits the primitive.

#include "lib/prism/prism_types.h"
#include "platform/types.h"
#include "source/display/fog.h"

#include <vector>

namespace compartment_test {

struct ProbeDraw {
    MATRIX4 model;
    CNormColor scale, offset;
};
std::vector<ProbeDraw>& ProbeDraws();

// A model object whose one model `name` draws one primitive of the probe with `vertices` vertices,
// and carries a modifiable "ComputationIndex::ComputationIndex" variable of 4 bytes set to `computation`.
std::vector<u8> ProbePropObject(const char* name, u16 computation);

} // namespace compartment_test
