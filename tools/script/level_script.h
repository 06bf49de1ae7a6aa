#pragma once
// The sample disc's level script: the class "SampleScript" of level 1_1 and the rows of its bif
// file. One machine with one global, one root state. Its start handler (event 41) calls
// `RegisterTimerEvent(30, 100, 0)`; its event-100 handler counts its runs in global 0, reports the
// count to the row `SampleTimer` (a name no engine built-in has) and, until it has run three times,
// sets the timer again. Its event-262 handler (the player enters the class's trigger) calls the row
// `SampleEnter`, equally unknown to the engine. Host tool code.

#include "tools/script/bif_writer.h"
#include "tools/script/class_writer.h"

namespace tools::script {

constexpr const char* kSampleScriptName = "SampleScript";
constexpr uint16_t kSampleTimerEvent = 100;
constexpr int32_t kSampleTimerTicks = 30;
constexpr int32_t kSampleTimerRuns = 3;
constexpr uint16_t kSampleEnterEvent = 262; // the player enters the class's trigger

struct LevelScript {
    ClassModel model;
    // Row 0 RegisterTimerEvent (P 3, A 3), row 1 SampleTimer (P 1, A 1), row 2 SampleEnter (P 1, A 1).
    BifTable bifs;
};
LevelScript sample_level_script();

} // namespace tools::script
