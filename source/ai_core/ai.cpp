// The AI's level calls.
#include "source/ai_core/ai.h"

#include "source/ai_core/aiareapathfinding.h"
#include "source/ai_core/aibehaviors.h"
#include "source/ai_core/aipathfinding.h"
#include "source/ai_core/aitargeting.h"
#include "source/ai_core/grenaderesponse.h"
#include "source/ai_script/alarms.h"

#include <cstdarg>
#include <cstdio>

namespace ai_level {

// What restart and shutdown share, around the grenade tables' own step.
void UnregisterLevelObjects() {
    UnregisterAllNavPoints();
    CScriptedGag::UnregisterAllGagActions();
    CMountedMachineGunBehavior::DeregisterAllGuns();
    CMountedMachineGunBehavior::DeregisterAllFeeders();
    CMountedMachineGunBehavior::DeregisterMMGTriggers();
}

void ResetLevelTables() {
    ResetAlarms();
    CCoverpointBehavior::ResetCoverpoints();
    CAITargeting::ResetLocationTargets();
    CAIAreaPathFinding::ResetAStarVolumes();
    AIPathFinding::ResetAreaPathNodes();
}

} // namespace ai_level

namespace AI {
SCounts g_counts;

void Initialize() {
    ++g_counts.initialize;
    CGrenadeResponseBehavior::Initialize();
    ResetSearchNodePool();
    // Of the tables that ResetLevelTables covers, only the alarms are reset here; Restart and
    // Shutdown reset them all.
    ResetAlarms();
}

void Restart() {
    ++g_counts.restart;
    ai_level::UnregisterLevelObjects();
    CGrenadeResponseBehavior::Initialize();
    ai_level::ResetLevelTables();
}

void Shutdown() {
    ++g_counts.shutdown;
    ai_level::UnregisterLevelObjects();
    // Only a shutdown clears these triggers; Restart leaves them registered.
    CBuddyLeadBehavior::ClearBuddyLeadTriggers();
    CGrenadeResponseBehavior::Shutdown();
    ai_level::ResetLevelTables();
}

namespace {
LogSink g_logSink = nullptr;
}

LogSink SetLogSink(LogSink sink) {
    // Handing back the old sink lets a caller restore it when done.
    const LogSink old = g_logSink;
    g_logSink = sink;
    return old;
}

void Log(CAIObject* object, const char* format, ...) {
    // Without a sink the arguments are not even formatted, which keeps unused diagnostics cheap.
    if (!g_logSink) return;
    char line[512];
    va_list args;
    va_start(args, format);
    // Bounded by the buffer size and terminated, so a long message is cut rather than written past
    // the end.
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // The line lives on this stack frame, so a sink that keeps the text must copy it before
    // returning.
    g_logSink(object, line);
}

} // namespace AI
