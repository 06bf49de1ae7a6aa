#pragma once
// The sample disc's level script: the class "SampleScript" of level 1_1 and the rows of its bif
// file. One machine with one global, one root state. Its start handler (event 41) calls
// `RegisterTimerEvent(30, 100, 0)`, shows the number 1944 (`DisplayPromptInteger(1944, 1)`) and
// sets a second timer, `RegisterTimerEvent(150, 101, 0)`. Its event-100 handler counts its runs in
// global 0, reports the count to the row `SampleTimer` (a name no engine built-in has) and, until it
// has run three times, sets the timer again. Its event-101 handler lights the level's animated
// light of id 7 (`ActivateAnimatedLightByID(7)`) and sets `RegisterTimerEvent(60, 102, 0)`, whose
// handler puts it out again (`DeactivateAnimatedLightByID(7)`). The start handler also sets
// `RegisterTimerEvent(60, 103, 0)`, whose handler streams compartment 2 in beside the start
// compartments (`LoadCompartment(0, 1, 2, 2)`). Its event-262 handler (the player
// enters the class's trigger) calls the row `SampleEnter`, unknown to the engine. The class
// "SamplePlayer" is the child script of the level's player start: its start handler calls the row
// `SampleStart` (P 1, A 1), unknown to the engine too. The prop's and the tank's triggers run
// "SamplePropTrigger" and "SampleTankTrigger", whose start handlers ask for their children
// (`CreateChild(0, 1, "SampleProp")`, `CreateChildRootHierObject(0, 0, "SampleTank")`); the children's
// scripts, "SamplePropScript" and "SampleTankScript", only take their start event. Host tool code.

#include "tools/script/bif_writer.h"
#include "tools/script/class_writer.h"

namespace tools::script {

constexpr const char* kSampleScriptName = "SampleScript";
constexpr const char* kSamplePlayerClassName = "SamplePlayer";
constexpr const char* kSamplePropTriggerClass = "SamplePropTrigger";
constexpr const char* kSampleTankTriggerClass = "SampleTankTrigger";
constexpr const char* kSamplePropChildClass = "SamplePropScript";
constexpr const char* kSampleTankChildClass = "SampleTankScript";
constexpr const char* kSamplePropAsset = "SampleProp"; // the sample objects' names (tools/objects)
constexpr const char* kSampleTankAsset = "SampleTank";
constexpr uint16_t kSampleTimerEvent = 100;
constexpr int32_t kSampleTimerTicks = 30;
constexpr int32_t kSampleTimerRuns = 3;
constexpr int32_t kSamplePromptNumber = 1944;
constexpr uint16_t kSampleLightOnEvent = 101;
constexpr uint16_t kSampleLightOffEvent = 102;
constexpr int32_t kSampleLightOnTicks = 150;  // after the start
constexpr int32_t kSampleLightOffTicks = 60;  // after the light went on
constexpr int32_t kSampleLightId = 7;
constexpr uint16_t kSampleEnterEvent = 262; // the player enters the class's trigger
constexpr uint16_t kSampleStreamEvent = 103;
constexpr int32_t kSampleStreamTicks = 60; // after the start

// The view's script: a second machine of "SampleScript" whose start handler calls `BreakPoint`
// and sets a timer; 240 ticks into the level the field of view widens to 60 degrees and holds
// (`SetGameFOV(60, 1)`), 60 ticks later it goes back to 35 (`SetGameFOV(35, 0)`).
constexpr uint16_t kSampleWideViewEvent = 130;
constexpr uint16_t kSampleNarrowViewEvent = 131;
constexpr int32_t kSampleWideViewTicks = 240;  // after the start
constexpr int32_t kSampleNarrowViewTicks = 60; // after the view widened
constexpr float kSampleWideView = 60.0f;
constexpr float kSampleNormalView = 35.0f;

struct LevelScript {
    ClassModel model;
    ClassModel player; // the player start's child script
    std::vector<ClassModel> objects; // the prop's and the tank's trigger and child scripts
    // Rows: RegisterTimerEvent (P 3, A 3), DisplayPromptInteger (P 2, A 2), SampleTimer (P 1, A 1),
    // ActivateAnimatedLightByID and DeactivateAnimatedLightByID (P 1, A 1), SampleEnter (P 1, A 1),
    // SampleStart (P 1, A 1), CreateChild and CreateChildRootHierObject (P 3, A 3), LoadCompartment
    // (P 4, A 4), BreakPoint (P 0, A 0), SetGameFOV (P 2, A 2).
    BifTable bifs;
};
LevelScript sample_level_script();
// Adds the view's machine to the level script's class.
void add_view_rows(LevelScript& s);

} // namespace tools::script
